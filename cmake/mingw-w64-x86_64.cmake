# SPDX-License-Identifier: MIT
# Cross build for 64-bit Windows with Debian's mingw-w64 compiler
# (package g++-mingw-w64-x86-64): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TI_MINGW_PREFIX x86_64-w64-mingw32)
# The POSIX threads flavour of the compiler: std::thread and friends need it, and its
# run-time is linked in statically like the rest.
find_program(CMAKE_CXX_COMPILER NAMES ${TI_MINGW_PREFIX}-g++-posix ${TI_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${TI_MINGW_PREFIX}-gcc-posix ${TI_MINGW_PREFIX}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${TI_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TI_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# zlib from Debian's libz-mingw-w64-dev, linked in as the rest is: its static archive,
# not the import library of a DLL.
set(ZLIB_USE_STATIC_LIBS ON)

# Every program stands alone: no libstdc++, libgcc or winpthread DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The tests run under Wine when there is one (Debian keeps the 64-bit loader out of PATH).
find_program(TI_WINE NAMES wine64 wine PATHS /usr/lib/wine /usr/lib64/wine)
if(TI_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TI_WINE})
endif()
