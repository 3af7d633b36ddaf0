hub_add_test(platform_core_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/bus_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/value_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stepped_json_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/digest_test.cpp
  LIBS platform)
