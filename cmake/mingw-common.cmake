# What both MinGW-w64 toolchain files share; CMAKE_SYSTEM_PROCESSOR picks the target.
set(CMAKE_SYSTEM_NAME Windows)
set(RONDEX_TRIPLET ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${RONDEX_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RONDEX_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${RONDEX_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${RONDEX_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# One executable with libstdc++, libgcc and winpthread inside.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
