# The club's chat model on the scripted chat service and scripted hosts (hub_club_test).
if(TARGET hub AND TARGET platform_headless_scene AND TARGET platform_headless_host
   AND TARGET platform_headless_http)
  hub_add_test(hub_club_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/club_model_test.cpp
    LIBS hub platform_headless_scene platform_headless_host platform_headless_http
    LABELS hub)
endif()

# End to end against the development servers and a local chat server (hub_club_live_test).
if(TARGET hub AND TARGET devserver AND TARGET platform_chat AND TARGET platform_headless_scene
   AND TARGET platform_headless_host AND TARGET platform_headless_http)
  hub_add_test(hub_club_live_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/club_live_test.cpp
    LIBS hub platform_headless_scene platform_headless_host platform_headless_http devserver
         platform_chat
    LABELS hub integration)
endif()
