# Tests of the hub core: start-up, the model root and scene stack, the view root and its
# buttons, the timers and sizes (hub_core_test), the module table (hub_registry_test), and the
# toolkit (hub_toolkit_test).
if(TARGET hub AND TARGET platform_headless_scene AND TARGET platform_headless_host
   AND TARGET platform_headless_http)
  set(hub_test_libs hub platform_headless_scene platform_headless_host platform_headless_http)
  hub_add_test(hub_core_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/core_startup_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/core_scenes_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/core_buttons_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/core_timers_test.cpp
    LIBS ${hub_test_libs}
    LABELS hub)
  # A binary of its own: it registers a screen of its own besides the hub's.
  hub_add_test(hub_registry_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_registry_test.cpp
    LIBS ${hub_test_libs}
    LABELS hub)
  hub_add_test(hub_toolkit_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/toolkit_lists_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/toolkit_validators_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/toolkit_dates_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/toolkit_tap_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/toolkit_scene_test.cpp
    LIBS ${hub_test_libs}
    LABELS hub)
endif()
