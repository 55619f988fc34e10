# SPDX-License-Identifier: MIT
# Cross-building the Windows program with Debian's mingw-w64, and running
# what was built (tests, test discovery) under Wine:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The -posix compilers have the thread support GoogleTest needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZAP_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZAP_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZAP_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZAP_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZAP_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Nothing but the system's DLLs: the C++ run time and winpthreads linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(ZAP_WINE wine)
if(ZAP_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZAP_WINE})
endif()

# Tests are listed when ctest runs, not while building, so that a build
# needs no Wine.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
