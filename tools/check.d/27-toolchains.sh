#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Other compilers and C++ libraries than the main build's, each in a build
# of its own with every warning an error: the program, its unit tests and
# the run's tests (run here), not the end-to-end suite, which the main
# build runs:
#  - build-gcc11: the oldest g++ the project supports (11);
#  - build-clang: the newest clang the distribution has (22, in Debian 12's
#    security suite), with libstdc++;
#  - build-libcxx: clang with its own C++ library, libc++, and GoogleTest
#    built from its source with it (Debian's prebuilt one is built against
#    libstdc++). Clang 19, the newest whose libc++ Debian 12 has whole:
#    libc++-22-dev goes with the run-time library of 19, which lacks what
#    its headers call;
#  - build-static: the program linked statically (libutf8proc's archive),
#    which must show its help text.
# A compiler that is not installed is skipped with a message naming its
# package; CLANG_VERSION and LIBCXX_CLANG_VERSION pick other clangs.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc 2>/dev/null || echo 2)
clang_version=${CLANG_VERSION:-22}
libcxx_version=${LIBCXX_CLANG_VERSION:-19}

# Builds in $1 with the CMake arguments after it, then runs its tests.
build_and_test() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" --target zapFiles unit_tests run_tests \
    >"$dir/build.log" 2>&1 || {
    cat "$dir/build.log"
    echo "toolchains: the build in $dir failed"
    exit 1
  }
  for tests in unit_tests run_tests; do
    "$dir/tests/$tests" --gtest_brief=1 >"$dir/$tests.log" 2>&1 || {
      cat "$dir/$tests.log"
      echo "toolchains: $tests failed in $dir"
      exit 1
    }
  done
  echo "$dir: built, unit and run tests passed"
}

skipped=()
if command -v g++-11 >/dev/null; then
  build_and_test build-gcc11 -DCMAKE_CXX_COMPILER=g++-11
else
  skipped+=("g++ 11 (g++-11)")
fi
if command -v "clang++-$clang_version" >/dev/null; then
  build_and_test build-clang -DCMAKE_CXX_COMPILER="clang++-$clang_version"
else
  skipped+=("clang $clang_version (clang-$clang_version)")
fi
if command -v "clang++-$libcxx_version" >/dev/null &&
  [ -d "/usr/lib/llvm-$libcxx_version/include/c++/v1" ] &&
  [ -d /usr/src/googletest ]; then
  build_and_test build-libcxx -DCMAKE_CXX_COMPILER="clang++-$libcxx_version" \
    -DCMAKE_C_COMPILER="clang-$libcxx_version" \
    -DCMAKE_CXX_FLAGS=-stdlib=libc++ -DCMAKE_EXE_LINKER_FLAGS=-stdlib=libc++ \
    -DZAP_GOOGLETEST_FROM_SOURCE=ON
else
  skipped+=("clang $libcxx_version with libc++ (clang-$libcxx_version, libc++-$libcxx_version-dev, libc++abi-$libcxx_version-dev, googletest)")
fi

cmake -S . -B build-static -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_EXE_LINKER_FLAGS=-static \
  >/dev/null
cmake --build build-static -j "$jobs" --target zapFiles >/dev/null
file -b build-static/zapFiles | grep -q 'statically linked' ||
  { echo "toolchains: build-static/zapFiles is not linked statically"; exit 1; }
status=0
setsid -w build-static/zapFiles </dev/null >build-static/help.out 2>&1 ||
  status=$?
if [ "$status" -ne 1 ] || ! grep -q '^usage: zapFiles' build-static/help.out; then
  cat build-static/help.out
  echo "toolchains: the static zapFiles did not show its help text ($status)"
  exit 1
fi
echo "build-static: linked statically, shows its help text"

for what in "${skipped[@]}"; do echo "SKIPPED: not installed: $what"; done
