# SPDX-License-Identifier: MIT
# Cross-building for 32-bit x86 with Debian's g++-i686-linux-gnu:
#   cmake -S . -B build-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake
# An x86_64 kernel runs what it builds as it is. The programs are bound to
# the cross C library's own loader and libraries (/usr/i686-linux-gnu/lib),
# which the compiler package brings, so they need no 32-bit libraries of the
# system (libc6-i386) to start.
set(ZAP_CROSS_TRIPLET i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-Wl,--dynamic-linker=/usr/i686-linux-gnu/lib/ld-linux.so.2 -Wl,-rpath,/usr/i686-linux-gnu/lib")
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
