# The host viewer's file-list format, shared by the converters and the tools,
# and its tests.  Standard C++ only, so the native sanitizer build
# (cmake/native/) includes this file as well as framework/CMakeLists.txt.
set(FRAMEWORK_FILELIST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/FileListFormat.cpp)
add_library(framework_filelist STATIC ${FRAMEWORK_FILELIST_SOURCES})
target_include_directories(framework_filelist PUBLIC ${CMAKE_CURRENT_LIST_DIR})

qvr_add_test(framework_filelist_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/filelist/FileListFormatTest.cpp
    LIBS framework_filelist qvr_testkit)
