# The split of a plain path list.  Standard C++ only, so the native sanitizer
# build (cmake/native/) includes this file as well as
# converter/core/CMakeLists.txt, and fuzzes it.
set(CONVERTER_PATHLIST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/model/PathListText.cpp)
add_library(converter_pathlist STATIC ${CONVERTER_PATHLIST_SOURCES})
target_include_directories(converter_pathlist PUBLIC ${CMAKE_CURRENT_LIST_DIR}/model)

qvr_add_test(converter_pathlist_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/PathListTextTest.cpp
    LIBS converter_pathlist)
