# mirelda's reading of the embedded JPEG's place in a raw file's header and
# the size of the block it reads, with its tests.  Standard C++ only, so the
# native sanitizer build (cmake/native/) includes this file as well as
# tools/CMakeLists.txt.
add_library(mirelda_place STATIC ${CMAKE_CURRENT_LIST_DIR}/JpegPlace.cpp)
target_include_directories(mirelda_place PUBLIC ${CMAKE_CURRENT_LIST_DIR})

qvr_add_test(mirelda_place_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/JpegPlaceTest.cpp
    LIBS mirelda_place)
