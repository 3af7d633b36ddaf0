# The hub's sounds and the desktop sound player: the sound files in the tree are what the
# generator makes, and the SDL2_mixer player plays them (on SDL's dummy audio driver) or, with
# no device, plays nothing.
if(TARGET soundgen_lib AND TARGET platform_sound_sdl)
  hub_add_test(sound_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_test.cpp
    LIBS soundgen_lib platform_sound_sdl)
endif()
