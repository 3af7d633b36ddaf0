hub_add_test(platform_store_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/store_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/store_secrets_test.cpp
  LIBS platform_store SQLite::SQLite3)
