# WebAssembly with Debian's Emscripten, every program run by node: the unit
# and in-process tests, the fuzz seed replays and the generators of the
# committed files. CTest runs them, and gtest_discover_tests lists them,
# through CMAKE_CROSSCOMPILING_EMULATOR.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# node itself: the emulator that emcmake would name passes a flag that
# node 20 rejects.
find_program(SYS2TXT_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${SYS2TXT_NODE})

# The in-memory file services end a run by throwing, through the conversion
# code, to the test that started it: catching needs exception support in
# every object, and Emscripten leaves catching off unless asked. The link
# is given the compile flags too, and so takes the C++ runtime built for it.
set(CMAKE_CXX_FLAGS_INIT "-fexceptions")
# Each link option, for a program run by node:
#   WASM_ASYNC_COMPILATION=0  loads the .wasm beside the .js synchronously
#                             (node 20's fetch takes no file path);
#   NODERAWFS=1               the real file system, as a native program sees
#                             it: seeds are read, samples and seeds written;
#   EXIT_RUNTIME=1            exit flushes the streams and runs what atexit
#                             registered, as a native exit does (without it,
#                             what is left in a stream's buffer is lost);
#   ALLOW_MEMORY_GROWTH=1     the heap can grow past its first 16 MiB, as a
#                             native program's can (today's tests fit in it).
set(CMAKE_EXE_LINKER_FLAGS_INIT
  "-sWASM_ASYNC_COMPILATION=0 -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1")
# The code is optimised when it is compiled; at -O3 the link would also run
# the whole of the post-link optimiser, some 15 s of CPU for each test
# program (25 s against 1.4 s for one link here), to gain a few per cent of
# size and of speed that a test run does not need.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-O1")
