#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows program: cross-built with mingw-w64 in build-win, its unit
# tests run there under Wine; its end-to-end cases, and the unit cases that
# need a console, run under Wine from a Linux build (build-win-e2e) that
# drives them in a pseudo-terminal; and
# clang-tidy over its Win32 sources, with the cross build's compile
# commands. Wine gets a prefix of its own (build-win/wine), initialised once
# before tests run in parallel, and a persistent server for the tests
# (without one every start waits for a new server), stopped on every way
# out. Skipped, with a message, only where mingw-w64 or Wine is missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc 2>/dev/null || echo 2)
cxx=x86_64-w64-mingw32-g++-posix
tidy=${CLANG_TIDY:-clang-tidy}

missing=()
command -v "$cxx" >/dev/null || missing+=("$cxx (g++-mingw-w64-x86-64)")
for tool in wine wineserver wineboot; do
  command -v "$tool" >/dev/null || missing+=("$tool (wine)")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Windows build skipped: not installed: ${missing[*]}"
  exit 0
fi

mkdir -p build-win
export WINEPREFIX="$PWD/build-win/wine"
# Wine puts the user's folders under HOME, which a CI job may not set.
export HOME="${HOME:-$PWD/build-win}"
export WINEDEBUG=-all
# No .NET or HTML engine: console programs need neither, and without a
# display Wine would only ask for them.
export WINEDLLOVERRIDES="mscoree,mshtml="
stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT
trap 'exit 130' INT TERM HUP

# A server of this prefix left from an earlier run would never let the
# wait below end.
stop_wine
wineboot -i >/dev/null 2>&1
wineserver -w
wineserver -p
# The first program starts Wine's own services, which live as long as the
# server and keep whatever they inherited: started here, they hold no
# test's output open.
wine cmd.exe /c exit </dev/null >/dev/null 2>&1

cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build-win -j "$jobs"
ctest --test-dir build-win --output-on-failure -j "$jobs"

cmake -S . -B build-win-e2e -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBUILD_TESTING=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  -DZAP_WINDOWS_PROGRAM="$PWD/build-win/zapFiles.exe" \
  -DZAP_WINDOWS_UNIT_TESTS="$PWD/build-win/tests/unit_tests.exe"
cmake --build build-win-e2e -j "$jobs" --target windows_e2e_tests
ctest --test-dir build-win-e2e --output-on-failure -j "$jobs" -R '^wine\.'

# clang-tidy reads the cross compiler's commands; it is told the target,
# and where that compiler keeps its C++ headers.
tidy_args=(--quiet --extra-arg-before=--target=x86_64-w64-mingw32)
while read -r dir; do
  tidy_args+=("--extra-arg=-isystem$dir")
done < <(echo | "$cxx" -xc++ -E -v - 2>&1 |
  sed -n '/#include <...> search starts here/,/End of search/p' |
  sed -n 's/^ \(.*c++.*\)$/\1/p')
mapfile -d '' sources < <(find platform/win32 -name '*.cc' -print0 | sort -z)
log=$(mktemp)
if ! "$tidy" -p build-win "${tidy_args[@]}" "${sources[@]}" >"$log" 2>&1 ||
  grep -qE '(warning|error):' "$log"; then
  cat "$log"
  rm -f "$log"
  echo "clang-tidy found problems in the Windows sources"
  exit 1
fi
rm -f "$log"
echo "Windows build, tests under Wine and clang-tidy clean (${#sources[@]} files)"
