# Game host (downloads against an in-process HTTP server), clocks, sound and the doubles;
# the phone bridge.
if(NOT TARGET PkgConfig::HUB_HOST_TEST_HTTPLIB)
  pkg_check_modules(HUB_HOST_TEST_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()

hub_add_test(platform_host_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/host_download_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/host_test.cpp
  LIBS platform_headless_host PkgConfig::HUB_HOST_TEST_HTTPLIB)

hub_add_test(platform_bridge_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bridge_test.cpp
  LIBS platform_headless_host)
