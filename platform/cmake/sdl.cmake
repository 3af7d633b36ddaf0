# The desktop side of the platform: the SDL2 scene renderer (window or offscreen surface),
# fonts and text metrics from SDL_ttf, image decoding and remote images, input translation.
if(TARGET PkgConfig::SDL2)
  add_library(platform_sdl ${HUB_LIBRARY_KIND}
    ${CMAKE_CURRENT_LIST_DIR}/../sdl/draw_list.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../sdl/events.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../sdl/fonts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../sdl/images.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../sdl/renderer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../sdl/targets.cpp
  )
  target_include_directories(platform_sdl PUBLIC
    ${CMAKE_CURRENT_LIST_DIR}/../include
    ${CMAKE_CURRENT_LIST_DIR}/../sdl/include)
  target_link_libraries(platform_sdl PUBLIC platform_scene platform_http platform_core
                        PkgConfig::SDL2)
endif()
