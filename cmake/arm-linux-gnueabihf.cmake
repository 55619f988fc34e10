# SPDX-License-Identifier: MIT
# Cross-building for 32-bit Arm with hardware floating point (armhf) with
# Debian's g++-arm-linux-gnueabihf, and running what was built (tests, test
# discovery) under qemu-arm:
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
set(ZAP_CROSS_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(ZAP_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
