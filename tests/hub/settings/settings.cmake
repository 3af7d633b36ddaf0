# The settings screen and model on the headless platform (hub_settings_test), and the clear-data
# road against the development servers over real HTTP with the real stores, including a hub
# killed in the middle (hub_settings_live_test, which starts hub_settings_child).
if(TARGET hub AND TARGET platform_headless_scene AND TARGET platform_headless_host
   AND TARGET platform_headless_http)
  hub_add_test(hub_settings_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_test.cpp
    LIBS hub platform_headless_scene platform_headless_host platform_headless_http
    LABELS hub)
endif()
