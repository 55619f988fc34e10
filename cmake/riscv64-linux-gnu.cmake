# SPDX-License-Identifier: MIT
# Cross-building for 64-bit RISC-V with Debian's g++-riscv64-linux-gnu, and
# running what was built (tests, test discovery) under qemu-riscv64:
#   cmake -S . -B build-riscv64 -DCMAKE_TOOLCHAIN_FILE=cmake/riscv64-linux-gnu.cmake
set(ZAP_CROSS_TRIPLET riscv64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(ZAP_CROSS_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
