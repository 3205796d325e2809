# Cross build for 32-bit x86 Linux with Debian's g++-i686-linux-gnu. A 64-bit
# x86 host runs the static executables natively, so no emulator is needed.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(SYS2TXT_CROSS_TRIPLET i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
