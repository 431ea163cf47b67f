# The tone curves and their tests.  They use standard C++ and the framework's
# header-only lists only, so the native sanitizer build (cmake/native/)
# includes this file as well as converter/core/CMakeLists.txt.
set(CONVERTER_CURVE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/settings/ToneCurve.cpp
    ${CMAKE_CURRENT_LIST_DIR}/settings/NewtonCurve.cpp
    ${CMAKE_CURRENT_LIST_DIR}/settings/SplineCurve.cpp)
add_library(converter_curves STATIC ${CONVERTER_CURVE_SOURCES})
target_include_directories(converter_curves PUBLIC ${CMAKE_CURRENT_LIST_DIR}/settings ${QVR_ROOT}/framework)

# The test program compiles the curves itself, with the standard library's
# checks of indexes and ranges on (they keep its binary interface).
qvr_add_test(converter_curves_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ToneCurveTest.cpp ${CONVERTER_CURVE_SOURCES})
target_include_directories(converter_curves_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/settings ${QVR_ROOT}/framework)
target_compile_definitions(converter_curves_tests PRIVATE _GLIBCXX_ASSERTIONS)
