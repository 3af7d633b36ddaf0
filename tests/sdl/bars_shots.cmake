# Pictures of the bars, the link bar, the popup, the terms overlay and the age confirmation,
# painted by the desktop renderer from a headless hub at both phone sizes (scripts/bar-shots
# keeps them in build/shots/bars-<size>/).
if(TARGET platform_sdl AND TARGET hub AND TARGET platform_headless_host)
  hub_add_test(bars_shots_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bars_shots_test.cpp
    LIBS hub platform_sdl platform_headless_scene platform_headless_host platform_headless_http)
endif()
