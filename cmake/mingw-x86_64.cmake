# Cross-compiling for Windows (x86_64) with Debian's MinGW-w64, POSIX thread model.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
