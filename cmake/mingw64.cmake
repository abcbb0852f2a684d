# Cross-compiles for 64-bit Windows (x86_64) with MinGW-w64, posix threads
# variant like the 32-bit build (cmake/mingw32.cmake). The top
# CMakeLists.txt configures the tree with it as its 64-bit sub-build
# (build/x64, -DTARNIX_X64=ON).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)

# Every test executable runs through Wine, in the tree's 64-bit prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine64-exec)
