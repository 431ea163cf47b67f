# The same sources for 64-bit Windows, mingw-w64 for x86_64: the build that is
# tested on every host.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QVR_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
