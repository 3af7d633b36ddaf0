# Tests of the catalogue's screens on the headless platform (hub_screens_test): the games list
# with its banner carousel, the game page, the promotion, offer and series pages, the
# sign-in and sign-up screens and the account page.
if(TARGET hub AND TARGET platform_headless_scene AND TARGET platform_headless_host
   AND TARGET platform_headless_http)
  hub_add_test(hub_screens_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/gameslist_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/gamedescription_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/pages_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/account_screens_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/stored_flags_test.cpp
    LIBS hub platform_headless_scene platform_headless_host platform_headless_http
    LABELS hub)
endif()

# The main road on screen against the development servers, over real HTTP with the real game
# host (hub_screens_live_test).
if(TARGET hub AND TARGET devserver AND TARGET platform_headless_scene
   AND TARGET platform_headless_host AND TARGET platform_headless_http)
  hub_add_test(hub_screens_live_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/screens_live_test.cpp
    LIBS hub platform_headless_scene platform_headless_host platform_headless_http devserver
    LABELS hub integration)
endif()

# The club screen and its bubbles on a scripted chat service (hub_club_screen_test).
if(TARGET hub AND TARGET platform_headless_scene AND TARGET platform_headless_host
   AND TARGET platform_headless_http)
  hub_add_test(hub_club_screen_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/club_test.cpp
    LIBS hub platform_headless_scene platform_headless_host platform_headless_http
    LABELS hub)
endif()

# The sign-up and the sign-in through the account screens against the development servers,
# typed through the desktop's text input (hub_account_screens_live_test).
if(TARGET hub AND TARGET devserver AND TARGET platform_headless_scene
   AND TARGET platform_headless_host AND TARGET platform_headless_http)
  hub_add_test(hub_account_screens_live_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/account_screens_live_test.cpp
    LIBS hub platform_headless_scene platform_headless_host platform_headless_http devserver
    LABELS hub integration)
endif()
