hub_add_test(platform_scene_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/scene_graph_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scene_time_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scene_input_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scene_layout_test.cpp
  LIBS platform_headless_scene)
