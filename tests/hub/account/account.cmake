# The account model and the profile change flows: unit tests on the headless platform with
# scripted hosts (hub_account_test) and end-to-end runs against the development servers over
# real HTTP on loopback (hub_account_integration_test).
if(TARGET hub AND TARGET platform_headless_scene AND TARGET platform_headless_host
   AND TARGET platform_headless_http)
  set(hub_account_test_libs hub platform_headless_scene platform_headless_host
      platform_headless_http)
  hub_add_test(hub_account_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/account_model_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/profile_changes_test.cpp
    LIBS ${hub_account_test_libs}
    LABELS hub)
  if(TARGET devserver)
    hub_add_test(hub_account_integration_test
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/account_integration_test.cpp
      LIBS ${hub_account_test_libs} devserver
      LABELS hub integration)
  endif()
endif()
