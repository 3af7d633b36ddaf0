# The catalogue: a sync of 1,000 games against a bare libcurl loop, and the store write per
# download report against a bare prepared SQLite statement (bench/catalogue_bench.cpp).
if(TARGET hub AND TARGET platform_headless_host AND TARGET platform_headless_http)
  if(NOT TARGET PkgConfig::HUB_BENCH_HTTPLIB)
    pkg_check_modules(HUB_BENCH_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  endif()
  hub_add_bench(catalogue_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalogue_bench.cpp
    LIBS hub platform_headless_scene platform_headless_host platform_headless_http
         PkgConfig::HUB_BENCH_HTTPLIB CURL::libcurl SQLite::SQLite3)
  # The hub's platform composition is shared with the tests (tests/hub/live_platform.h).
  target_include_directories(catalogue_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()
