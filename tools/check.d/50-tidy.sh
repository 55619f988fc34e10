#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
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
  ! -path 'platform/win32/*' -print0 | sort -z)
if [ "${#files[@]}" -eq 0 ]; then
  echo "no sources found" >&2
  exit 1
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
printf '%s\0' "${files[@]}" |
  xargs -0 -P "$jobs" -I{} sh -c \
    '"$1" -p "$2" --quiet --extra-arg=-Wno-unknown-warning-option "$3" >"$4/$(echo "$3" | tr / _).log" 2>&1 || exit 1' \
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

# clang-tidy's CamelCase takes an ALL-CAPITAL name too. The design's names,
# listed in .clang-tidy, are the only ALL-CAPITAL functions and types:
# clang-query finds any other in frame/, platform/ and run/.
design=$(grep -A1 -E 'naming\.(Function|Struct)IgnoredRegexp' .clang-tidy |
  sed -n "s/.*value: '\^(\(.*\))\$'/\1/p" | paste -sd '|')
query=$out/names.query
cat >"$query" <<QUERY
set output diag
match namedDecl(anyOf(functionDecl(), recordDecl(), enumDecl(), typedefNameDecl()), matchesName("::[A-Z][A-Z0-9]+\$"), unless(matchesName("::($design)\$")), isExpansionInFileMatching("/(frame|platform|run)/"))
QUERY
printf '%s\0' "${files[@]}" |
  xargs -0 -P "$jobs" -I{} sh -c \
    'clang-query -p "$1" -f "$2" --extra-arg=-Wno-unknown-warning-option "$3" 2>/dev/null | grep -A1 "binds here" || true' \
    sh "$build" "$query" {} >"$out/names.log"
if [ -s "$out/names.log" ]; then
  sort -u "$out/names.log"
  echo "ALL-CAPITAL names that are not the design's (Google style wanted)"
  exit 1
fi
echo "names: only the design's are ALL-CAPITAL"
