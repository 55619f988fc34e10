#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Other Debian architectures, cross-built with Debian's compilers and the
# toolchain files in cmake/:
#  - i686, 32 bits (build-i686, build-i686-portable): an x86_64 kernel runs
#    its programs as they are; unit, run and end-to-end tests, on the
#    default and on the portable directory and status calls;
#  - s390x, 64-bit big-endian (build-s390x): unit and run tests under
#    qemu-s390x, and the end-to-end cases from a native build of them that
#    starts the s390x zapFiles through qemu (build-s390x-e2e), and again on
#    the portable path (build-s390x-portable, build-s390x-e2e-portable);
#  - aarch64, armhf (32 bits), riscv64 and ppc64el (build-aarch64,
#    build-armhf, build-riscv64, build-ppc64el): unit and run tests under
#    qemu-user; for armhf, a 32-bit program driven by 64-bit cases, also
#    the end-to-end cases through qemu (build-armhf-e2e).
# An architecture whose cross compiler, qemu or GoogleTest's source is not
# installed is skipped with a message; so is i686 on a kernel that runs no
# 32-bit programs.
# What qemu-user itself does differently is skipped by the cases, by name.
#
# Locale files are in the byte order of the machine that made them, so a
# big-endian C library finds no C.UTF-8 on this machine: localedef makes one
# (build-s390x-e2e/locale), and qemu gives the program LOCPATH (-E).
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc 2>/dev/null || echo 2)
start=$SECONDS

common=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
        -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)

# The missing tools of an architecture, as "tool (package)"; none: empty.
missing_for() {
  local triplet=$1 qemu=$2 missing=()
  command -v "$triplet-g++" >/dev/null ||
    missing+=("$triplet-g++ (g++-$triplet)")
  if [ -n "$qemu" ] && ! command -v "$qemu" >/dev/null; then
    missing+=("$qemu (qemu-user)")
  fi
  [ -d /usr/src/googletest ] || missing+=("/usr/src/googletest (googletest)")
  echo "${missing[*]}"
}

cross_build() {  # build directory, triplet, further cmake options
  local build=$1 triplet=$2
  shift 2
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="cmake/$triplet.cmake" \
    "${common[@]}" "$@" >/dev/null
  cmake --build "$build" -j "$jobs"
}

summary=()

# i686.
missing=$(missing_for i686-linux-gnu "")
if [ -n "$missing" ]; then
  summary+=("i686 SKIPPED: not installed: $missing")
else
  cross_build build-i686 i686-linux-gnu
  status=0
  build-i686/zapFiles </dev/null >/dev/null 2>&1 || status=$?
  if [ "$status" -ne 1 ]; then
    summary+=("i686 SKIPPED: this kernel runs no 32-bit x86 programs (zapFiles without parameters: status $status, not 1)")
  else
    ctest --test-dir build-i686 --output-on-failure -j "$jobs"
    cross_build build-i686-portable i686-linux-gnu -DZAP_PORTABLE_POSIX=ON
    ctest --test-dir build-i686-portable --output-on-failure -j "$jobs"
    summary+=("i686: unit, run and end-to-end tests passed, on the default and the portable path")
  fi
fi

# s390x.
missing=$(missing_for s390x-linux-gnu qemu-s390x)
if [ -n "$missing" ]; then
  summary+=("s390x SKIPPED: not installed: $missing")
else
  cross_build build-s390x s390x-linux-gnu
  ctest --test-dir build-s390x --output-on-failure -j "$jobs"
  locales=$PWD/build-s390x-e2e/locale
  rm -rf "$locales"
  mkdir -p "$locales"
  if ! localedef --big-endian -c -i C -f UTF-8 "$locales/C.UTF-8" \
    >"$locales/localedef.log" 2>&1 || [ ! -e "$locales/C.UTF-8/LC_CTYPE" ]; then
    cat "$locales/localedef.log"
    summary+=("s390x: unit and run tests under qemu passed; end-to-end SKIPPED: localedef made no big-endian C.UTF-8 (needs the locales package)")
  else
    # The end-to-end cases on both paths: the program built for each, and
    # native cases built to match.
    cmake -S . -B build-s390x-portable -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake \
      "${common[@]}" -DBUILD_TESTING=OFF -DZAP_PORTABLE_POSIX=ON >/dev/null
    cmake --build build-s390x-portable -j "$jobs" --target zapFiles
    for path in default portable; do
      program=$PWD/build-s390x/zapFiles
      e2e=build-s390x-e2e
      portable=OFF
      if [ "$path" = portable ]; then
        program=$PWD/build-s390x-portable/zapFiles
        e2e=build-s390x-e2e-portable
        portable=ON
      fi
      cmake -S . -B "$e2e" "${common[@]}" -DZAP_PORTABLE_POSIX=$portable \
        -DZAP_E2E_PROGRAM="$program" \
        -DZAP_E2E_EMULATOR="qemu-s390x;-L;/usr/s390x-linux-gnu;-E;LOCPATH=$locales" \
        >/dev/null
      cmake --build "$e2e" -j "$jobs" --target e2e_tests
      ctest --test-dir "$e2e" --output-on-failure -j "$jobs" -E '_NOT_BUILT$'
    done
    summary+=("s390x: unit and run tests under qemu, end-to-end cases through qemu on the default and the portable path passed")
  fi
fi

# The architectures tested by their unit and run tests: Debian's name, the
# toolchain's triplet, qemu-user's program.
for arch in "aarch64 aarch64-linux-gnu qemu-aarch64" \
  "armhf arm-linux-gnueabihf qemu-arm" \
  "riscv64 riscv64-linux-gnu qemu-riscv64" \
  "ppc64el powerpc64le-linux-gnu qemu-ppc64le"; do
  read -r name triplet qemu <<<"$arch"
  missing=$(missing_for "$triplet" "$qemu")
  if [ -n "$missing" ]; then
    summary+=("$name SKIPPED: not installed: $missing")
    continue
  fi
  arch_start=$SECONDS
  cross_build "build-$name" "$triplet"
  ctest --test-dir "build-$name" --output-on-failure -j "$jobs"
  tested="unit and run tests"
  if [ "$name" = armhf ]; then
    cmake -S . -B build-armhf-e2e "${common[@]}" \
      -DZAP_E2E_PROGRAM="$PWD/build-armhf/zapFiles" \
      -DZAP_E2E_EMULATOR="$qemu;-L;/usr/$triplet" >/dev/null
    cmake --build build-armhf-e2e -j "$jobs" --target e2e_tests
    ctest --test-dir build-armhf-e2e --output-on-failure -j "$jobs" -E '_NOT_BUILT$'
    tested="unit, run and end-to-end tests"
  fi
  summary+=("$name: $tested under qemu passed ($((SECONDS - arch_start)) s)")
done

printf '%s\n' "${summary[@]}"
echo "architectures checked in $((SECONDS - start)) s"
