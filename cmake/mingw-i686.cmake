# Cross-compiling for Windows (i686) with Debian's MinGW-w64, POSIX thread model.
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
