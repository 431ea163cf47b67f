# GoogleTest from Debian's sources, built with the cross compiler; tests run
# under Wine with the build tree's private prefix.
set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Which Windows this build is for: the 32-bit product or the 64-bit test build.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(QVR_ARCH x86_64)
    set(QVR_WINEARCH win64)
else()
    set(QVR_ARCH i686)
    set(QVR_WINEARCH win32)
endif()

# Environment of every test: the emulator (scripts/winexec) starts the test
# programs; scripts that start Windows programs themselves call QVR_WINEXEC.
set(QVR_WINE_ENV
    "QVR_ARCH=${QVR_ARCH}"
    "QVR_WINEXEC=${CMAKE_CROSSCOMPILING_EMULATOR}"
    "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix"
    "WINEARCH=${QVR_WINEARCH}"
    "WINEDEBUG=-all"
    "WINEDLLOVERRIDES=mscoree,mshtml="
    "DISPLAY=")

include(${CMAKE_CURRENT_LIST_DIR}/TestProgram.cmake)

# qvr_check_library(<target> DEF <file> IMPORTS <dll...> [STDCALL <bytes>])
#   Checks of a built library that start no Windows program, so they run on
#   every host (label static): its export table holds exactly the .def file's
#   names, it imports exactly the DLLs named (no compiler runtime DLL), and in
#   the 32-bit build every __stdcall export removes its own <bytes> of
#   arguments (read from the code).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
function(qvr_check_library target)
    cmake_parse_arguments(ARG "" "DEF;STDCALL" "IMPORTS" ${ARGN})
    set(stdcall "")
    if(ARG_STDCALL AND QVR_ARCH STREQUAL "i686")
        set(stdcall --stdcall ${ARG_STDCALL})
    endif()
    add_test(NAME ${target}_binary
        COMMAND ${Python3_EXECUTABLE} ${QVR_ROOT}/testkit/tools/pe_check.py ${QVR_OBJDUMP}
                $<TARGET_FILE:${target}> --def ${ARG_DEF} --imports ${ARG_IMPORTS} ${stdcall})
    set_tests_properties(${target}_binary PROPERTIES LABELS static TIMEOUT 120)
endfunction()

# qvr_runs_suite_program(<test>...)
#   A test that starts one of the suite's window programs in the build's
#   prefix: the converters are single-instance, every program takes the
#   suite-wide busy lock and hands its results to the host viewer registered
#   for the run, and the converters develop through the libraries (whose
#   registry key the engine's tests change).  Such tests run one at a time and
#   while no test of the library key runs; the tests that take those names
#   in-process run alone (RUN_SERIAL).
function(qvr_runs_suite_program)
    set_tests_properties(${ARGN} PROPERTIES RESOURCE_LOCK "suite_programs;rawdev_library_key")
endfunction()
