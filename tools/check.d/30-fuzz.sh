#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets (fuzz/) with clang++ in build-fuzz and runs
# each for a bounded time, FUZZ_SECONDS (default 60). A crash, a sanitizer
# report or a broken rule in any target fails the stage; the input that did
# it is kept under build-fuzz/fuzz-runs/<target>/artifacts and shown.
#
# The seed corpus in fuzz/corpus/<target> is only read: libFuzzer writes
# the inputs it finds to the first corpus directory it is given, so each run
# gets an empty scratch directory first and the seeds second.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc 2>/dev/null || echo 2)
build=$PWD/build-fuzz
runs=$build/fuzz-runs
seconds=${FUZZ_SECONDS:-60}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="${FUZZ_CXX:-clang++}" -DZAP_FUZZ=ON \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build "$build" --target fuzzers -j "$jobs"

targets=()
for source in fuzz/*_fuzz.cc; do
  name=${source##*/}
  targets+=("${name%_fuzz.cc}")
done

export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

# One target: its status, its wall time and its libFuzzer output in $runs.
fuzz_one() {
  local target=$1 dir=$runs/$1 start end status=0
  mkdir -p "$dir/new" "$dir/artifacts"
  local seeds=()
  [ -d "fuzz/corpus/$target" ] && seeds=("fuzz/corpus/$target")
  start=$(date +%s.%N)
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=25 \
    -print_final_stats=1 -artifact_prefix="$dir/artifacts/" \
    "$dir/new" "${seeds[@]}" >"$dir/log" 2>&1 || status=$?
  end=$(date +%s.%N)
  echo "$status" >"$dir/status"
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f\n", e - s }' >"$dir/seconds"
}

rm -rf "$runs"
mkdir -p "$runs"
# All at once where there are cores enough, else one after the other.
if [ "$jobs" -ge "${#targets[@]}" ]; then
  for target in "${targets[@]}"; do fuzz_one "$target" & done
  wait
else
  for target in "${targets[@]}"; do fuzz_one "$target"; done
fi

stat() {  # the value of one of libFuzzer's final stats
  awk -v key="stat::$2:" '$1 == key { print $2 }' "$runs/$1/log"
}

failed=0
printf '%-12s %12s %8s %10s %8s  %s\n' target executions seconds new_units rss_mb result
for target in "${targets[@]}"; do
  dir=$runs/$target
  status=$(cat "$dir/status")
  artifacts=("$dir/artifacts"/*)
  result=ok
  if [ "$status" -ne 0 ] || [ -e "${artifacts[0]}" ]; then
    result="FAILED (status $status)"
    failed=1
  fi
  printf '%-12s %12s %8s %10s %8s  %s\n' "$target" \
    "$(stat "$target" number_of_executed_units)" "$(cat "$dir/seconds")" \
    "$(stat "$target" new_units_added)" "$(stat "$target" peak_rss_mb)" "$result"
done

for target in "${targets[@]}"; do
  dir=$runs/$target
  artifacts=("$dir/artifacts"/*)
  if [ "$(cat "$dir/status")" -ne 0 ] || [ -e "${artifacts[0]}" ]; then
    echo "== fuzz_$target"
    # The report, from the first line of the finding on.
    awk '/rule broken|==[0-9]+==ERROR|runtime error|ERROR: libFuzzer/ { found = 1 }
         found' "$dir/log" | head -60
    for artifact in "${artifacts[@]}"; do
      [ -e "$artifact" ] || continue
      echo "-- input $artifact (replay: $build/fuzz/fuzz_$target $artifact)"
      od -A d -t x1z -v "$artifact" | head -20
    done
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "fuzzing FAILED"
  exit 1
fi
echo "fuzzing passed"
