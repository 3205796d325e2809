# Cross build for 64-bit Windows with the MinGW-w64 GCC of a Linux host.
#
# The executable is linked statically, runtime libraries included, so that it
# runs on a Windows machine (or under Wine) with no DLL beside it beyond the
# system's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SYS2TXT_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${SYS2TXT_MINGW_PREFIX}-gcc-posix ${SYS2TXT_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${SYS2TXT_MINGW_PREFIX}-g++-posix ${SYS2TXT_MINGW_PREFIX}-g++ REQUIRED)

# Libraries and headers come from the cross environment only; programs
# (the code generators of a build, if any) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${SYS2TXT_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
