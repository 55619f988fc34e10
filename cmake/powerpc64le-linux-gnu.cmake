# SPDX-License-Identifier: MIT
# Cross-building for 64-bit little-endian POWER (ppc64el) with Debian's g++-powerpc64le-linux-gnu, and
# running what was built (tests, test discovery) under qemu-ppc64le:
#   cmake -S . -B build-ppc64el -DCMAKE_TOOLCHAIN_FILE=cmake/powerpc64le-linux-gnu.cmake
set(ZAP_CROSS_TRIPLET powerpc64le-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(ZAP_CROSS_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
