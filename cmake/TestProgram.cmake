# qvr_add_test(<name> SOURCES <files...> [LIBS <targets...>] [DEPENDS <targets...>])
#   One GoogleTest program, run by ctest from the binary folder, where the
#   libraries under test lie, with the environment in QVR_WINE_ENV (under Wine
#   in the Windows build; the sanitizer settings in the native one).
function(qvr_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;DEPENDS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QVR_BIN_DIR})
    if(ARG_DEPENDS)
        add_dependencies(${name} ${ARG_DEPENDS})
    endif()
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no WORKING_DIRECTORY ${QVR_BIN_DIR})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${QVR_WINE_ENV}" TIMEOUT 900 LABELS unit)
endfunction()
