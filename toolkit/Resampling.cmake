# The resamplers and their tests.  They use standard C++ and the framework's
# header-only object base (and its one source file), so the native sanitizer
# build (cmake/native/) includes this file as well as toolkit/CMakeLists.txt:
# there every row the resamplers read or write is checked.
qvr_add_test(toolkit_resampler_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/tests/ResamplerTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ByteImage.cpp
        ${QVR_ROOT}/framework/Object.cpp)
target_include_directories(toolkit_resampler_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${QVR_ROOT}/framework)
