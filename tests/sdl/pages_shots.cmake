# Pictures of the promotion page, the offer page and the series page with a game downloading,
# painted by the desktop renderer from a headless hub at both phone sizes (scripts/page-shots
# keeps them in build/shots/pages-<size>/).
if(TARGET platform_sdl AND TARGET hub AND TARGET platform_headless_host)
  hub_add_test(pages_shots_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/pages_shots_test.cpp
    LIBS hub platform_sdl platform_headless_scene platform_headless_host platform_headless_http)
endif()
