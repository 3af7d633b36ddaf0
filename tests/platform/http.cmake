# The HTTP client against in-process loopback servers, and its scripted double.
if(NOT TARGET PkgConfig::HUB_HTTP_TEST_HTTPLIB)
  pkg_check_modules(HUB_HTTP_TEST_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()

hub_add_test(platform_http_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/http_curl_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_scripted_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/url_test.cpp
  LIBS platform_http platform_headless_http PkgConfig::HUB_HTTP_TEST_HTTPLIB)
