# SPDX-License-Identifier: MIT
# What the Linux cross builds share; cmake/<triplet>.cmake sets
# ZAP_CROSS_TRIPLET, CMAKE_SYSTEM_PROCESSOR and, where the target's programs
# need one, ZAP_CROSS_QEMU first. Debian's cross compiler
# (g++-<triplet>) and the target's C and C++ libraries that come with it,
# under /usr/<triplet>, and nothing else of the target: without the
# target's libutf8proc the built-in Unicode table serves, and GoogleTest is
# built from Debian's source package (googletest, tests/CMakeLists.txt).
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${ZAP_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ZAP_CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${ZAP_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs of another processor run under Debian's qemu-user, which finds
# the target's loader and libraries under /usr/<triplet> (-L). A build may
# name an emulator of its own (-DCMAKE_CROSSCOMPILING_EMULATOR=...), for
# instance with options that set the target's environment (-E NAME=VALUE).
if(ZAP_CROSS_QEMU AND NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(ZAP_QEMU ${ZAP_CROSS_QEMU})
  if(ZAP_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ZAP_QEMU} -L /usr/${ZAP_CROSS_TRIPLET})
  endif()
endif()

# Tests are listed when ctest runs, not while building, so that a build
# needs no emulator.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
