# A chain of small GETs through the HTTP client against a bare libcurl loop on one handle
# (bench/http_bench.cpp).
if(NOT TARGET PkgConfig::HUB_BENCH_HTTPLIB)
  pkg_check_modules(HUB_BENCH_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()

hub_add_bench(http_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/http_bench.cpp
  LIBS platform_http PkgConfig::HUB_BENCH_HTTPLIB CURL::libcurl)
