# The scene graph, timers, animation, pointer input, engine tick, layouts and text metrics.
add_library(platform_scene ${HUB_LIBRARY_KIND}
  ${CMAKE_CURRENT_LIST_DIR}/../src/scene.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/scene_objects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/animation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/text_metrics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/layout_loader.cpp
)
target_include_directories(platform_scene PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../include)
# The name and id tables are absl's flat hash maps (Debian's libabsl-dev).
find_package(absl REQUIRED CONFIG)
target_link_libraries(platform_scene PUBLIC platform_core absl::flat_hash_map absl::hash)
target_link_libraries(platform INTERFACE platform_scene)

# The headless test engine: virtual clock, engine, scene, bus and trace in one object.
add_library(platform_headless_scene STATIC ${CMAKE_CURRENT_LIST_DIR}/../headless/test_engine.cpp)
target_include_directories(platform_headless_scene PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../headless/include)
target_link_libraries(platform_headless_scene PUBLIC platform_scene platform_headless)
