# The document store (SQLite), the secret store and the device identity.
add_library(platform_store ${HUB_LIBRARY_KIND}
  ${CMAKE_CURRENT_LIST_DIR}/../src/store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/secret_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/device_identity.cpp
)
target_include_directories(platform_store PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../include)
target_link_libraries(platform_store PUBLIC platform_core PRIVATE SQLite::SQLite3)
target_link_libraries(platform INTERFACE platform_store)
