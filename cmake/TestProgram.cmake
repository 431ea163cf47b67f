# qvr_add_test(<name> SOURCES <files...> [LIBS <targets...>] [DEPENDS <targets...>])
#   One GoogleTest program, run by ctest from the binary folder, where the
#   libraries under test lie, with the environment in QVR_WINE_ENV (under Wine
#   in the Windows build; the sanitizer settings in the native one). A program
#   linking the engine or needing a development library takes the library
#   key's lock.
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
    foreach(target IN LISTS ARG_LIBS ARG_DEPENDS)
        if(target MATCHES "^(RD0|rawdev_engine$)")
            qvr_uses_library_key(${name})
            break()
        endif()
    endforeach()
endfunction()

# qvr_uses_library_key(<test>...)
#   The development libraries read their parameter key and ParamsLocal from
#   the libraries' registry key, which the engine's own tests set and remove:
#   a test that develops through a library runs while none of those does.
function(qvr_uses_library_key)
    set_tests_properties(${ARGN} PROPERTIES RESOURCE_LOCK rawdev_library_key)
endfunction()
