# Cross build for big-endian 64-bit Linux (IBM Z) with Debian's
# g++-s390x-linux-gnu. The static executables run under qemu-user: CTest runs
# the tests through CMAKE_CROSSCOMPILING_EMULATOR, and the tests that start the
# program start it through the same emulator.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(SYS2TXT_CROSS_TRIPLET s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
find_program(SYS2TXT_QEMU_S390X NAMES qemu-s390x qemu-s390x-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${SYS2TXT_QEMU_S390X})
