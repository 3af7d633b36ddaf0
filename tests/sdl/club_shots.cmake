# Pictures of the club with a conversation between two players, painted by the desktop renderer
# from a headless hub at both phone sizes (scripts/club-shots keeps them in
# build/shots/club-<size>/).
if(TARGET platform_sdl AND TARGET hub AND TARGET platform_headless_host)
  hub_add_test(club_shots_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/club_shots_test.cpp
    LIBS hub platform_sdl platform_headless_scene platform_headless_host platform_headless_http)
endif()
