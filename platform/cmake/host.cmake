# The game host, the phone bridge, the chat service interface, sound and the clocks.
add_library(platform_host ${HUB_LIBRARY_KIND}
  ${CMAKE_CURRENT_LIST_DIR}/../src/game_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/phone_bridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/phone_bridge_desktop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/sound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/server_clock.cpp
)
target_include_directories(platform_host PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../include)
target_link_libraries(platform_host PUBLIC platform_core PRIVATE CURL::libcurl)

# Doubles for tests: scripted host, recording bridge, scripted chat.
add_library(platform_headless_host STATIC
  ${CMAKE_CURRENT_LIST_DIR}/../headless/scripted_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../headless/recording_bridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../headless/scripted_chat.cpp
)
target_include_directories(platform_headless_host PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../headless/include)
target_link_libraries(platform_headless_host PUBLIC platform_host platform_headless)
