hub_add_bench(engine_tick_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_tick_bench.cpp
  LIBS platform_scene)
