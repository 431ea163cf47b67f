# Windows target through mingw-w64 with the posix thread model; included by
# toolchain-i686-mingw.cmake (the product) and toolchain-x86_64-mingw.cmake
# (the same sources built for 64-bit Windows, so that every test runs on hosts
# that cannot execute 32-bit code).  QVR_TRIPLE and CMAKE_SYSTEM_PROCESSOR are
# set by the including file.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${QVR_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QVR_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QVR_TRIPLE}-windres)
set(CMAKE_AR ${QVR_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${QVR_TRIPLE}-ranlib CACHE FILEPATH "")
set(QVR_OBJDUMP ${QVR_TRIPLE}-objdump CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${QVR_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# SSE2 arithmetic everywhere: the x87 unit rounds doubles differently, and the
# stages round doubles.  No fused multiply-add contraction either.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -ffp-contract=off")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -ffp-contract=off")

# No compiler runtime DLLs under Wine: libgcc, libstdc++ and winpthread linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Tests and tools are started through scripts/winexec, the one place that
# knows how a Windows program of this build runs on the host.
get_filename_component(QVR_TOOLCHAIN_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QVR_TOOLCHAIN_ROOT}/scripts/winexec)
