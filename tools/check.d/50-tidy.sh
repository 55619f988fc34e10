#!/usr/bin/env bash
# Static analysis: clang-tidy with the repository's .clang-tidy over the
# program's own sources (frame/, platform/, run/; their headers through the
# config's header filter), with the compile commands of the main build.
# Any finding fails the stage: the config makes every warning an error, and
# the output is checked for warnings as well.
# CLANG_TIDY picks the binary (default clang-tidy); TIDY_BUILD the build
# directory whose compile_commands.json is used (default build).
set -euo pipefail
cd "$(dirname "$0")/../.."
tidy=${CLANG_TIDY:-clang-tidy}
build=${TIDY_BUILD:-build}
jobs=$(nproc 2>/dev/null || echo 2)

if [ ! -f "$build/compile_commands.json" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi

# The Windows sources are checked with the cross build's commands
# (70-windows.sh).
mapfile -d '' files < <(find frame platform run -type f -name '*.cc' \
  ! -name '*-win32.cc' -print0 | sort -z)
if [ "${#files[@]}" -eq 0 ]; then
  echo "no sources found" >&2
  exit 1
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
printf '%s\0' "${files[@]}" |
  xargs -0 -P "$jobs" -I{} sh -c \
    '"$1" -p "$2" --quiet "$3" >"$4/$(echo "$3" | tr / _).log" 2>&1 || exit 1' \
    sh "$tidy" "$build" {} "$out" || status=1
if grep -lE '(warning|error):' "$out"/*.log >/dev/null 2>&1; then
  status=1
fi
if [ "$status" -ne 0 ]; then
  cat "$out"/*.log
  echo "clang-tidy found problems"
  exit 1
fi
echo "clang-tidy clean (${#files[@]} files)"
