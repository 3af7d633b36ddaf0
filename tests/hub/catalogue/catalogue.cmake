# Tests of the catalogue models: unit tests on the headless platform with scripted HTTP and a
# scripted game host (hub_catalogue_test), and integration tests against the development
# servers with the real HTTP client, store and game host (hub_catalogue_integration_test,
# which also starts hub_catalogue_child and kills it mid-download).
if(TARGET hub AND TARGET platform_headless_scene AND TARGET platform_headless_host
   AND TARGET platform_headless_http)
  set(hub_catalogue_test_libs hub platform_headless_scene platform_headless_host
      platform_headless_http)
  hub_add_test(hub_catalogue_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/catalogue_sync_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/catalogue_queries_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/catalogue_installer_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/catalogue_orphans_test.cpp
    LIBS ${hub_catalogue_test_libs} SQLite::SQLite3
    LABELS hub)
  if(TARGET devserver)
    add_executable(hub_catalogue_child ${CMAKE_CURRENT_LIST_DIR}/catalogue_child.cpp)
    target_link_libraries(hub_catalogue_child PRIVATE ${hub_catalogue_test_libs} platform_headless)
    target_include_directories(hub_catalogue_child PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    hub_add_test(hub_catalogue_integration_test
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalogue_integration_test.cpp
      LIBS ${hub_catalogue_test_libs} devserver
      LABELS hub integration)
    target_compile_definitions(hub_catalogue_integration_test
      PRIVATE HUB_CATALOGUE_CHILD="$<TARGET_FILE:hub_catalogue_child>")
    add_dependencies(hub_catalogue_integration_test hub_catalogue_child)
  endif()
endif()
