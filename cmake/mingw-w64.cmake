# Cross build of the core and its unit tests for 64-bit Windows with
# mingw-w64 (Debian: g++-mingw-w64-x86-64), run under Wine (wine64):
#
#   cmake -S . -B build-mingw -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DQUARVEL_GTEST_SOURCE=/usr/src/googletest
#   ninja -C build-mingw && WINEDEBUG=-all WINEPREFIX=$PWD/build-mingw/wine ctest --test-dir build-mingw
#
# It catches what only shows on Windows: a 32-bit `long`, text-mode I/O,
# path forms. Executables are linked statically, so Wine needs no mingw DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
# The posix flavour: the win32 one lacks std::thread and friends in older releases.
find_program(CMAKE_CXX_COMPILER NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++ REQUIRED)
# GoogleTest also enables C.
find_program(CMAKE_C_COMPILER NAMES x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-gcc REQUIRED)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
find_program(QUARVEL_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(QUARVEL_WINE NAMES wine64 wine)
if(QUARVEL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUARVEL_WINE})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
