# A 256 MB packet through the game host against the curl command-line tool, same URL, same
# folder, same run.
if(NOT TARGET PkgConfig::HUB_BENCH_HTTPLIB)
  pkg_check_modules(HUB_BENCH_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()

hub_add_bench(download_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/download_bench.cpp
  LIBS platform_host PkgConfig::HUB_BENCH_HTTPLIB)
# The packet hashes, temporary folder and loopback server come from tests/platform/host_fixture.h.
target_include_directories(download_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
