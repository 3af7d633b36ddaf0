# Start-up to the games list with 1,000 stored games against a bare load of those documents,
# and a loader frame against a full-screen fill (bench/startup_bench.cpp).
if(TARGET hub AND TARGET platform_sdl AND TARGET platform_headless_host
   AND TARGET platform_headless_http)
  if(NOT TARGET PkgConfig::HUB_BENCH_HTTPLIB)
    pkg_check_modules(HUB_BENCH_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  endif()
  hub_add_bench(startup_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp
    LIBS hub platform_sdl platform_headless_scene platform_headless_host platform_headless_http
         PkgConfig::HUB_BENCH_HTTPLIB SQLite::SQLite3)
  # The hub's platform composition, the catalogue's scripted servers and the temporary folder
  # are shared with the tests.
  target_include_directories(startup_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()
