# SPDX-License-Identifier: MIT
# Cross-building for 64-bit big-endian IBM Z with Debian's
# g++-s390x-linux-gnu, and running what was built (tests, test discovery)
# under qemu-s390x:
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
set(ZAP_CROSS_TRIPLET s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(ZAP_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
