# The club's chat model on the scripted chat service and scripted hosts (hub_club_test).
if(TARGET hub AND TARGET platform_headless_scene AND TARGET platform_headless_host
   AND TARGET platform_headless_http)
  hub_add_test(hub_club_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/club_model_test.cpp
    LIBS hub platform_headless_scene platform_headless_host platform_headless_http
    LABELS hub)
endif()
