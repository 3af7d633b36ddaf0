# The interface widgets on the headless platform: the on-screen keyboard (hub_keyboard_test)
# and the form dialogs on the dialog layer (hub_forms_test) and their rules (hub_form_rules_test).
if(TARGET hub AND TARGET platform_headless_scene AND TARGET platform_headless_host
   AND TARGET platform_headless_http)
  hub_add_test(hub_keyboard_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/keyboard_test.cpp
    LIBS hub platform_headless_scene platform_headless_host platform_headless_http
    LABELS hub)
  hub_add_test(hub_forms_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/forms_test.cpp
    LIBS hub platform_headless_scene platform_headless_host platform_headless_http
    LABELS hub)
  hub_add_test(hub_form_rules_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/form_rules_test.cpp
    LIBS hub
    LABELS hub)
endif()
