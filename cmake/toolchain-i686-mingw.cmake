# 32-bit Windows target: mingw-w64 for i686 with the posix thread model.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(QVR_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QVR_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QVR_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QVR_TRIPLE}-windres)
set(CMAKE_AR ${QVR_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${QVR_TRIPLE}-ranlib CACHE FILEPATH "")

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

# Tests and tools run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
