#!/usr/bin/env bash
# The whole test suite again on the portable directory and status calls
# (readdir, fstatat), in build-portable: the path other POSIX systems take,
# kept working on Linux, where it is otherwise never built.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build-portable -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZAP_PORTABLE_POSIX=ON
cmake --build build-portable -j "$jobs"
ctest --test-dir build-portable --output-on-failure -j "$jobs"
