# The club: a message sent until its own bubble is drawn, through a local Prosody, against a
# bare libstrophe client's round trip; a burst of 1,000 messages against an idle frame
# (bench/club_bench.cpp).
if(TARGET hub AND TARGET platform_chat AND TARGET platform_headless_host
   AND TARGET platform_headless_http)
  if(NOT TARGET PkgConfig::HUB_STROPHE)
    pkg_check_modules(HUB_STROPHE REQUIRED IMPORTED_TARGET libstrophe)
  endif()
  hub_add_bench(club_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/club_bench.cpp
    LIBS hub platform_chat platform_headless_scene platform_headless_host platform_headless_http
         PkgConfig::HUB_STROPHE)
  # The hub's platform composition is shared with the tests (tests/hub/live_platform.h).
  target_include_directories(club_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()
