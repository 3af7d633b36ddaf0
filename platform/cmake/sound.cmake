# The desktop sound player on SDL2_mixer (platform_sound_sdl). Without SDL2_mixer the desktop
# runner keeps the silent recording player.
pkg_check_modules(SDL2_MIXER IMPORTED_TARGET SDL2_mixer)
if(TARGET PkgConfig::SDL2 AND TARGET PkgConfig::SDL2_MIXER)
  add_library(platform_sound_sdl ${HUB_LIBRARY_KIND} ${CMAKE_CURRENT_LIST_DIR}/../sdl/mixer_sound.cpp)
  target_include_directories(platform_sound_sdl PUBLIC
    ${CMAKE_CURRENT_LIST_DIR}/../include
    ${CMAKE_CURRENT_LIST_DIR}/../sdl/include)
  target_link_libraries(platform_sound_sdl PUBLIC platform_host platform_core PkgConfig::SDL2_MIXER
                        PkgConfig::SDL2)
endif()
