# What the native build puts in place of the Windows tool chain's parts:
# string tables of .rc files, export lists of .def files, the loader's call of
# DllMain, the test registration and the fuzz targets.

set(QVR_NATIVE_GENERATED ${CMAKE_BINARY_DIR}/generated)

# Environment of every test and fuzz run; the sanitizer settings are built
# into the programs (testkit/standins/win32/SanitizerDefaults.cpp).
set(QVR_NATIVE_ENV "QVR_NATIVE=1")

# qvr_add_test: the same test programs as the Windows build's.
include(${CMAKE_CURRENT_LIST_DIR}/../TestProgram.cmake)

# The checks of a Windows library's file mean nothing for an ELF library.
function(qvr_check_library target)
endfunction()

# The string tables of an .rc file as a C++ source that registers them with
# the compatibility layer for the module it is linked into.  Understands the
# forms the project's .rc files use: LANGUAGE statements and STRINGTABLE
# blocks of "<id> "text"" lines.
function(native_string_table target rc)
    get_filename_component(stem ${rc} NAME_WE)
    set(out ${QVR_NATIVE_GENERATED}/${target}_${stem}_strings.cpp)
    file(STRINGS ${rc} lines)
    set(language "MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)")
    set(includes "")
    set(rows "")
    set(inTable FALSE)
    foreach(line IN LISTS lines)
        if(line MATCHES "^[ \t]*#include[ \t]+\"([^\"]+)\"")
            get_filename_component(dir ${rc} DIRECTORY)
            string(APPEND includes "#include \"${dir}/${CMAKE_MATCH_1}\"\n")
        elseif(line MATCHES "^[ \t]*LANGUAGE[ \t]+([A-Za-z_0-9]+)[ \t]*,[ \t]*([A-Za-z_0-9]+)")
            set(language "MAKELANGID(${CMAKE_MATCH_1}, ${CMAKE_MATCH_2})")
        elseif(line MATCHES "^[ \t]*STRINGTABLE")
            set(inTable TRUE)
        elseif(inTable AND line MATCHES "^[ \t]*END")
            set(inTable FALSE)
        elseif(inTable AND line MATCHES "^[ \t]*([A-Za-z_0-9]+)[ \t]*,?[ \t]*\"(.*)\"[ \t]*$")
            set(id ${CMAKE_MATCH_1})
            string(REPLACE "\"\"" "\\\"" text "${CMAKE_MATCH_2}")
            string(APPEND rows "    {${language}, ${id}, \"${text}\"},\n")
        endif()
    endforeach()
    set(content "// Generated from ${rc} by the native build.\n#include <windows.h>\n\n#include \"Win32Native.h\"\n${includes}\n")
    if(rows STREQUAL "")
        string(APPEND content "// No string table.\n")
    else()
        string(APPEND content
            "namespace {\n\nconst Win32StringResource kStrings[] = {\n${rows}};\n\n"
            "struct Registration {\n"
            "    Registration() { win32RegisterStrings(kStrings, kStrings, sizeof kStrings / sizeof kStrings[0]); }\n"
            "    ~Registration() { win32UnregisterStrings(kStrings); }\n"
            "} registration;\n\n}  // namespace\n")
    endif()
    file(CONFIGURE OUTPUT ${out} CONTENT "${content}" @ONLY)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${rc})
    target_sources(${target} PRIVATE ${out})
endfunction()

# The exports of a .def file as a linker version script: only they are
# visible, so the library binds every other symbol to its own definition.
# "Name = Other" exports Other's address under a second name as well.
function(native_export_list target def)
    get_filename_component(stem ${def} NAME_WE)
    set(out ${QVR_NATIVE_GENERATED}/${target}_${stem}.map)
    file(STRINGS ${def} lines)
    set(names "")
    set(inExports FALSE)
    foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        if(line MATCHES "^EXPORTS")
            set(inExports TRUE)
        elseif(inExports AND line MATCHES "^([A-Za-z_][A-Za-z_0-9]*)[ \t]*=[ \t]*([A-Za-z_][A-Za-z_0-9]*)")
            # An export under a second name: the same address.
            string(APPEND names "        ${CMAKE_MATCH_1};\n")
            target_link_options(${target} PRIVATE "LINKER:--defsym=${CMAKE_MATCH_1}=${CMAKE_MATCH_2}")
        elseif(inExports AND line MATCHES "^([A-Za-z_][A-Za-z_0-9]*)")
            string(APPEND names "        ${CMAKE_MATCH_1};\n")
        endif()
    endforeach()
    file(CONFIGURE OUTPUT ${out} CONTENT "{\n    global:\n${names}    local: *;\n};\n" @ONLY)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})
    target_link_options(${target} PRIVATE "LINKER:--version-script=${out}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${out})
endfunction()

function(native_collect_targets dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        native_collect_targets(${sub} more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Gives every program and shared library of the modules what the Windows tool
# chain gives it: the compatibility layer, its string tables and, for a
# shared library, its export list and the DllMain call.
function(native_finish_targets)
    native_collect_targets(${CMAKE_SOURCE_DIR} targets)
    foreach(t IN LISTS targets)
        get_target_property(type ${t} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$" OR t STREQUAL "qvrwin")
            continue()
        endif()
        set_property(TARGET ${t} APPEND PROPERTY LINK_LIBRARIES qvrwin)
        get_target_property(sources ${t} SOURCES)
        foreach(s IN LISTS sources)
            get_target_property(dir ${t} SOURCE_DIR)
            if(NOT IS_ABSOLUTE ${s})
                set(s ${dir}/${s})
            endif()
            if(s MATCHES "\\.rc$")
                native_string_table(${t} ${s})
            elseif(s MATCHES "\\.def$" AND NOT type STREQUAL "EXECUTABLE")
                native_export_list(${t} ${s})
            endif()
        endforeach()
        if(type STREQUAL "EXECUTABLE")
            target_sources(${t} PRIVATE ${QVR_WIN32_STANDIN_DIR}/SanitizerDefaults.cpp)
        else()
            target_sources(${t} PRIVATE ${QVR_WIN32_STANDIN_DIR}/ModuleEntry.cpp)
        endif()
    endforeach()
endfunction()

# One libFuzzer program per source file in <module>/tests/fuzz, named fuzz_<stem in
# snake case> (QvrHeader.cpp: fuzz_qvr_header), with a short run registered
# in ctest (label "fuzz").  Each program writes its own seed corpus when run
# with --make-seeds=<folder>.
function(native_add_fuzz_targets module)
    cmake_parse_arguments(ARG "" "" "LIBS;SOURCES;INCLUDES" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${QVR_ROOT}/${module}/tests/fuzz/*.cpp)
    foreach(src IN LISTS sources)
        get_filename_component(stem ${src} NAME_WE)
        string(REGEX REPLACE "([a-z0-9])([A-Z])" "\\1_\\2" snake ${stem})
        string(TOLOWER ${snake} snake)
        set(name fuzz_${snake})
        add_executable(${name} ${src} ${ARG_SOURCES})
        target_include_directories(${name} PRIVATE ${QVR_ROOT}/${module}/tests/fuzz ${QVR_FUZZ_SUPPORT_DIR} ${ARG_INCLUDES})
        target_link_libraries(${name} PRIVATE ${ARG_LIBS})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        set_target_properties(${name} PROPERTIES SUFFIX "" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz/bin)
        set_property(GLOBAL APPEND PROPERTY QVR_FUZZ_TARGETS ${name})
        add_test(NAME ${name}
            COMMAND bash ${QVR_FUZZ_SUPPORT_DIR}/run_fuzz.sh $<TARGET_FILE:${name}>
                    ${CMAKE_BINARY_DIR}/fuzz/seeds/${name} ${CMAKE_BINARY_DIR}/fuzz/short/${name}
                    ${QVR_FUZZ_SECONDS})
        set_tests_properties(${name} PROPERTIES
            ENVIRONMENT "${QVR_NATIVE_ENV}" LABELS fuzz TIMEOUT 600)
    endforeach()
endfunction()
