#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds zapFiles and the benchmark programs optimised (Release) and runs the
# bulk-deletion benchmark. Options go to zapbench, for instance
#   bench/run.sh --reps-small 5 --reps-large 3 --fs /dev/shm,/var/tmp
# BUILD picks the build directory (default build-bench).
# Needs cmake, g++, make, libutf8proc-dev, strace and find (findutils).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build-bench}

for tool in cmake g++ make strace find; do
  command -v "$tool" >/dev/null || { echo "bench/run.sh: $tool is missing" >&2; exit 2; }
done
# The tests stay as the build directory has them (off in a new one, so that
# GoogleTest is not needed).
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZAP_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target zapFiles floor zapbench alloccount peakrss >/dev/null
build=$(cd "$build" && pwd)

echo "zapFiles bulk-deletion benchmark, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'),"\
     "kernel $(uname -r), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
exec "$build/bench/zapbench" --zap "$build/zapFiles" --floor "$build/bench/floor" \
  --peakrss "$build/bench/peakrss" --alloccount "$build/bench/liballoccount.so" "$@"
