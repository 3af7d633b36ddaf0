# The art generator and the art in the tree: every image a layout names exists, and every
# image under assets/vazevev/resources/ is what assets/art/sprites.json makes.
if(TARGET artgen_lib)
  hub_add_test(art_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/art_test.cpp
    LIBS artgen_lib)
endif()
