# The server client and the loader screen: unit tests on the headless platform with scripted
# hosts (hub_net_test, hub_loader_test) and integration tests against the development servers
# over real HTTP on loopback (hub_net_integration_test).
if(TARGET hub AND TARGET platform_headless_scene AND TARGET platform_headless_host
   AND TARGET platform_headless_http)
  set(hub_net_test_libs hub platform_headless_scene platform_headless_host platform_headless_http)
  hub_add_test(hub_net_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/net_requests_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/net_session_test.cpp
    LIBS ${hub_net_test_libs}
    LABELS hub)
  hub_add_test(hub_loader_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/loader_test.cpp
    LIBS ${hub_net_test_libs}
    LABELS hub)
  if(TARGET devserver)
    hub_add_test(hub_net_integration_test
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/net_integration_test.cpp
      LIBS ${hub_net_test_libs} devserver
      LABELS hub integration)
  endif()
endif()
