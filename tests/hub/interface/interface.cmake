# The interface model, the waiting indicator and the dialog layer with its kinds, on the
# headless platform (hub_interface_test), and the offline road against the development servers
# over real HTTP (hub_interface_integration_test).
if(TARGET hub AND TARGET platform_headless_scene AND TARGET platform_headless_host
   AND TARGET platform_headless_http)
  hub_add_test(hub_interface_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/dialog_layer_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/dialog_kinds_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/interface_model_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/waiting_test.cpp
    LIBS hub platform_headless_scene platform_headless_host platform_headless_http
    LABELS hub)
  if(TARGET devserver)
    hub_add_test(hub_interface_integration_test
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/reconnect_integration_test.cpp
      LIBS hub platform_headless_scene platform_headless_host platform_headless_http devserver
      LABELS hub integration)
  endif()
endif()
