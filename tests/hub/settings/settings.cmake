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

if(TARGET hub AND TARGET devserver AND TARGET platform_headless_scene
   AND TARGET platform_headless_host AND TARGET platform_headless_http)
  set(hub_settings_live_libs hub platform_headless_scene platform_headless_host
      platform_headless_http devserver)
  add_executable(hub_settings_child ${CMAKE_CURRENT_LIST_DIR}/settings_child.cpp)
  target_link_libraries(hub_settings_child PRIVATE ${hub_settings_live_libs} platform_headless)
  target_include_directories(hub_settings_child PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  hub_add_test(hub_settings_live_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_live_test.cpp
    LIBS ${hub_settings_live_libs}
    LABELS hub integration)
  target_compile_definitions(hub_settings_live_test
    PRIVATE HUB_SETTINGS_CHILD="$<TARGET_FILE:hub_settings_child>")
  add_dependencies(hub_settings_live_test hub_settings_child)
endif()
