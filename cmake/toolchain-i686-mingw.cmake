# The product: 32-bit Windows, mingw-w64 for i686.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QVR_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
