# The desktop renderer and its pieces (fonts, images, input translation), drawn offscreen.
if(TARGET platform_sdl)
  hub_add_test(platform_sdl_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/draw_list_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/events_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/media_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/render_test.cpp
    LIBS platform_sdl platform_headless_scene platform_headless_http)
endif()

# The desktop runner's pieces and whole headless runs of it.
if(TARGET hub_runner)
  hub_add_test(hub_runner_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/runner_test.cpp
    LIBS hub_runner platform_headless_scene SQLite::SQLite3)
  # The dialogs' shots over the embedded development servers, in real time.
  hub_add_test(hub_dialog_shots_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog_shots_test.cpp
    LIBS hub_runner platform_headless_scene
    LABELS integration)
  # The settings screen and the clear-data questions (scripts/settings-shots).
  hub_add_test(hub_settings_shots_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_shots_test.cpp
    LIBS hub_runner platform_headless_scene
    LABELS integration)
endif()

# scripts/form-shots run with the desktop runner: the form dialogs and the on-screen keyboard.
if(TARGET hub_app)
  hub_add_test(hub_form_shots_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/form_shots_test.cpp
    LIBS platform_sdl platform_headless_scene
    LABELS integration)
  add_dependencies(hub_form_shots_test hub_app)
  target_compile_definitions(hub_form_shots_test PRIVATE
    HUB_PROGRAM="$<TARGET_FILE:hub_app>" HUB_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
# scripts/ingame-shots run with the desktop runner: the in-game dialogs over the stand-in game.
if(TARGET hub_app)
  hub_add_test(hub_ingame_shots_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ingame_shots_test.cpp
    LIBS platform_sdl platform_headless_scene
    LABELS integration)
  add_dependencies(hub_ingame_shots_test hub_app)
  target_compile_definitions(hub_ingame_shots_test PRIVATE
    HUB_PROGRAM="$<TARGET_FILE:hub_app>" HUB_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
# The in-game dialogs end to end with the desktop runner against its development servers.
if(TARGET hub_app AND TARGET platform_store)
  hub_add_test(hub_ingame_e2e_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ingame_e2e_test.cpp
    LIBS platform_store platform_sdl platform_headless_scene
    LABELS integration)
  add_dependencies(hub_ingame_e2e_test hub_app)
  target_compile_definitions(hub_ingame_e2e_test PRIVATE
    HUB_PROGRAM="$<TARGET_FILE:hub_app>" HUB_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

# scripts/account-shots run with the desktop runner: the sign-in and sign-up screens and the
# account page, a guest's and a signed-up player's.
if(TARGET hub_app)
  hub_add_test(hub_account_shots_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/account_shots_test.cpp
    LIBS platform_sdl platform_headless_scene
    LABELS integration)
  add_dependencies(hub_account_shots_test hub_app)
  target_compile_definitions(hub_account_shots_test PRIVATE
    HUB_PROGRAM="$<TARGET_FILE:hub_app>" HUB_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
