if(TARGET platform_sdl)
  hub_add_bench(render_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp
    LIBS platform_sdl)
endif()
