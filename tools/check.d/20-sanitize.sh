#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole test suite again, on a build with AddressSanitizer (leaks
# included) and UndefinedBehaviorSanitizer, in build-asan. The end-to-end
# tests then drive the sanitized zapFiles.
#
# The end-to-end driver starts zapFiles with a clean environment, so
# ASAN_OPTIONS set here never reaches it. The options are therefore also
# built into every sanitized executable (__asan_default_options and
# __ubsan_default_options, linked in from a small object made here):
#  - a finding ends the process with status 213, which zapFiles never gives
#    (0, 1, 5, 6, 255, an error number, 128 + a signal), so a test checking
#    the status fails; the sanitizers' own default status, 1, is the help
#    text's and would pass unseen;
#  - every report is written to a file under build-asan/sanitizer-logs, and
#    any file there fails this stage, so a finding in a run whose status no
#    test checks is caught as well.
# CXX picks the compiler: clang++ by default, since g++'s UBSan ignores
# log_path and writes its reports to the terminal only.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc 2>/dev/null || echo 2)
build=$PWD/build-asan
logs=$build/sanitizer-logs
cxx=${CXX:-clang++}

mkdir -p "$build"
common="log_path=$logs/report:exitcode=213"
cat >"$build/sanitizer-defaults.cc" <<CC
// Made by tools/check.d/20-sanitize.sh; options for every sanitized run.
extern "C" const char* __asan_default_options() {
  return "$common:print_suppressions=0:detect_leaks=1:halt_on_error=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1";
}
extern "C" const char* __ubsan_default_options() {
  return "$common:halt_on_error=1:print_stacktrace=1";
}
extern "C" const char* __lsan_default_options() {
  return "$common:print_suppressions=0";
}
// The C library's newlocale keeps its copy of LOCPATH for good when that is
// set (the locale tests make their ISO-8859-1 locale in a private directory
// found by it): one allocation per locale loaded, not the program's. The
// suppression is not reported either (print_suppressions=0), since any
// report fails the stage.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:argz_add_sep\\n";
}
CC
"$cxx" -c -O1 "$build/sanitizer-defaults.cc" -o "$build/sanitizer-defaults.o"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$cxx" -DZAP_SANITIZE=ON -DBUILD_TESTING=ON \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  -DCMAKE_EXE_LINKER_FLAGS="$build/sanitizer-defaults.o"
cmake --build "$build" -j "$jobs"

# The test binaries themselves read these; zapFiles gets the built-in ones.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1:exitcode=213:log_path=$logs/report}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:exitcode=213:print_stacktrace=1:log_path=$logs/report}"

rm -rf "$logs"
mkdir -p "$logs"
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" || status=$?

reports=("$logs"/report*)
if [ -e "${reports[0]}" ]; then
  echo "sanitizer reports (${#reports[@]}):"
  for report in "${reports[@]}"; do
    echo "--- ${report##*/}"
    cat "$report"
  done
  status=1
fi
if [ "$status" -ne 0 ]; then
  echo "sanitized suite FAILED"
  exit "$status"
fi
echo "sanitized suite passed"
