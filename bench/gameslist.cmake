# The games list with 1,000 games: its first build against bare scene objects, and a frame
# while it scrolls against an idle frame (bench/gameslist_bench.cpp).
if(TARGET hub AND TARGET platform_headless_host AND TARGET platform_headless_http)
  hub_add_bench(gameslist_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/gameslist_bench.cpp
    LIBS hub platform_headless_scene platform_headless_host platform_headless_http)
  # The hub's platform composition is shared with the tests (tests/hub/live_platform.h).
  target_include_directories(gameslist_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()
