# The loopback development servers, over real HTTP on 127.0.0.1 (free ports).
hub_add_test(devserver_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/devserver_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fixture_test.cpp
  LIBS devserver devserver_httplib)
# The password records are checked through the library's own header.
target_include_directories(devserver_test PRIVATE ${CMAKE_SOURCE_DIR}/devserver)

# The hub's HTTP client against the development servers.
hub_add_test(http_devserver_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/http_client_test.cpp
  LIBS devserver platform_http)
