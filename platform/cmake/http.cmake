# The HTTP client: the interface with its real libcurl implementation, and the scripted
# double that tests use in its place.
add_library(platform_http ${HUB_LIBRARY_KIND}
  ${CMAKE_CURRENT_LIST_DIR}/../src/http_types.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/http_curl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/url.cpp
)
target_include_directories(platform_http PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../include)
target_link_libraries(platform_http PUBLIC platform_core PRIVATE CURL::libcurl)

add_library(platform_headless_http STATIC
  ${CMAKE_CURRENT_LIST_DIR}/../headless/scripted_http.cpp
)
target_include_directories(platform_headless_http PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../headless/include)
target_link_libraries(platform_headless_http PUBLIC platform_http)
