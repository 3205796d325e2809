# The part common to the Linux cross builds with Debian's cross compilers: the
# including toolchain file sets SYS2TXT_CROSS_TRIPLET (the compilers' prefix)
# and CMAKE_SYSTEM_PROCESSOR.
#
# Executables are linked statically, so that they run with no library of the
# target beside them: natively when the host can execute them, otherwise under
# the emulator that the toolchain file names.
set(CMAKE_SYSTEM_NAME Linux)

find_program(CMAKE_C_COMPILER NAMES ${SYS2TXT_CROSS_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${SYS2TXT_CROSS_TRIPLET}-g++ REQUIRED)

# Libraries and headers come from the cross environment only; programs from
# the host.
set(CMAKE_FIND_ROOT_PATH /usr/${SYS2TXT_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
