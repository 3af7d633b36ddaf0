# A large answer decoded a slice at a time against one whole parse (bench/json_bench.cpp).
hub_add_bench(json_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/json_bench.cpp
  LIBS platform_http)
