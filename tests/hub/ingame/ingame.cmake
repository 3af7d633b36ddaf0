# The in-game dialogs over a game the hub launched, on the headless platform: their hosting and
# layout basis, the age confirmation, the sign-in and sign-up forms and the terms reader.
if(TARGET hub AND TARGET platform_headless_scene AND TARGET platform_headless_host
   AND TARGET platform_headless_http)
  hub_add_test(hub_ingame_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/hosting_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/age_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/forms_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/terms_test.cpp
    LIBS hub platform_headless_scene platform_headless_host platform_headless_http
    LABELS hub)
endif()
