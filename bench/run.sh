#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds zapFiles and the benchmark programs optimised (Release), stages the
# file systems to measure on and runs the bulk-deletion benchmark:
#   bench/run.sh [--on KIND,KIND] [--sizes N,N] [--loop-sizes N,N]
#                [--fuse-sizes N,N] [zapbench options]
# KIND is tmpfs (/dev/shm), ext4 (/var/tmp), xfs and btrfs (loop images on
# /var/tmp; root), gocryptfs (over /var/tmp) and sshfs (to an sshd of its own
# on 127.0.0.1; root). Default: all of them. A file system that can't be
# staged here is skipped with a message. Other options go to zapbench, for
# instance --reps-small 5 --reps-large 3. BUILD picks the build directory
# (default build-bench).
# Needs cmake, g++, make, libutf8proc-dev, strace and find (findutils); the
# staging needs xfsprogs, btrfs-progs, gocryptfs, sshfs and openssh-server
# for theirs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build-bench}

on=tmpfs,ext4,xfs,btrfs,gocryptfs,sshfs
sizes=100000,1000000
loop_sizes=100000
fuse_sizes=10000
pass=()
while [ $# -gt 0 ]; do
  case $1 in
    --on) on=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --loop-sizes) loop_sizes=$2; shift 2 ;;
    --fuse-sizes) fuse_sizes=$2; shift 2 ;;
    *) pass+=("$1"); shift ;;
  esac
done

for tool in cmake g++ make strace find xargs; do
  command -v "$tool" >/dev/null || { echo "bench/run.sh: $tool is missing" >&2; exit 2; }
done
# The tests stay as the build directory has them (off in a new one, so that
# GoogleTest is not needed).
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZAP_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target zapFiles floor zapbench alloccount peakrss >/dev/null
build=$(cd "$build" && pwd)

# Everything staged lives under one directory and goes on every way out.
stage=$(mktemp -d /var/tmp/zapbench-stage.XXXXXX)
mounts=()
sshd_pid=
made_run_sshd=
cleanup() {
  local m
  for m in "${mounts[@]}"; do
    case $(findmnt -n -o FSTYPE "$m" 2>/dev/null) in
      fuse*) fusermount3 -u "$m" 2>/dev/null || umount -l "$m" ;;
      ?*) umount "$m" 2>/dev/null || umount -l "$m" ;;
    esac
  done
  [ -n "$sshd_pid" ] && kill "$sshd_pid" 2>/dev/null
  [ -n "$made_run_sshd" ] && rmdir /run/sshd 2>/dev/null
  rm -rf "$stage"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

skip() { echo "skipped $1: $2"; }

# Each stager mounts its file system under the stage and sets `where`.
where=

# A loop image of $1 (xfs or btrfs).
loop_fs() {
  local kind=$1 image=$stage/$1.img at=$stage/$1
  if [ "$(id -u)" -ne 0 ]; then skip "$kind" "needs root for a loop mount"; return 1; fi
  command -v "mkfs.$kind" >/dev/null || { skip "$kind" "no mkfs.$kind"; return 1; }
  # Sparse: room for four directories of a million files.
  truncate -s 16G "$image"
  "mkfs.$kind" -q "$image" >/dev/null 2>&1 || { skip "$kind" "mkfs.$kind failed"; return 1; }
  mkdir "$at"
  mount -o loop "$image" "$at" 2>/dev/null || { skip "$kind" "the loop mount failed"; return 1; }
  mounts+=("$at")
  where=$at
}

gocryptfs_fs() {
  local cipher=$stage/gocryptfs.cipher at=$stage/gocryptfs
  command -v gocryptfs >/dev/null || { skip gocryptfs "not installed"; return 1; }
  [ -c /dev/fuse ] || { skip gocryptfs "no /dev/fuse"; return 1; }
  mkdir "$cipher" "$at"
  gocryptfs -q -init -extpass "echo zapbench" "$cipher" >/dev/null 2>&1 &&
    gocryptfs -q -extpass "echo zapbench" "$cipher" "$at" >/dev/null 2>&1 ||
    { skip gocryptfs "its mount failed"; return 1; }
  mounts+=("$at")
  where=$at
}

# sshfs to a directory of the stage through an sshd of its own, listening on
# 127.0.0.1 only, that takes a key made for the run.
sshfs_fs() {
  local dir=$stage/ssh at=$stage/sshfs port
  command -v sshfs >/dev/null || { skip sshfs "not installed"; return 1; }
  [ -x /usr/sbin/sshd ] || { skip sshfs "no /usr/sbin/sshd"; return 1; }
  [ -c /dev/fuse ] || { skip sshfs "no /dev/fuse"; return 1; }
  if [ "$(id -u)" -ne 0 ]; then skip sshfs "needs root for an sshd of its own"; return 1; fi
  mkdir -p "$dir/data" "$at"
  ssh-keygen -q -t ed25519 -N '' -f "$dir/host" &&
    ssh-keygen -q -t ed25519 -N '' -f "$dir/user" || { skip sshfs "ssh-keygen failed"; return 1; }
  cp "$dir/user.pub" "$dir/authorized_keys"
  # sshd's privilege separation directory, made for the run where missing.
  if [ ! -d /run/sshd ]; then mkdir -m 0755 /run/sshd && made_run_sshd=1; fi
  for port in $(shuf -i 20000-60000 -n 5); do
    /usr/sbin/sshd -f /dev/null -o ListenAddress=127.0.0.1 -o Port="$port" \
      -o HostKey="$dir/host" -o AuthorizedKeysFile="$dir/authorized_keys" \
      -o PermitRootLogin=prohibit-password -o StrictModes=no -o UsePAM=no \
      -o PidFile="$dir/sshd.pid" -o Subsystem="sftp internal-sftp" \
      -E "$dir/sshd.log" || continue
    sleep 0.5
    [ -s "$dir/sshd.pid" ] || continue
    sshd_pid=$(cat "$dir/sshd.pid")
    if sshfs -p "$port" -o IdentityFile="$dir/user" -o StrictHostKeyChecking=no \
      -o UserKnownHostsFile=/dev/null -o BatchMode=yes \
      "$(id -un)@127.0.0.1:$dir/data" "$at" 2>/dev/null; then
      mounts+=("$at")
      where=$at
      return 0
    fi
    kill "$sshd_pid" 2>/dev/null; sshd_pid=
  done
  skip sshfs "no sshd to mount from on 127.0.0.1"
  return 1
}

places=()
IFS=, read -ra kinds <<<"$on"
for kind in "${kinds[@]}"; do
  case $kind in
    tmpfs) places+=("/dev/shm:${sizes//,/+}") ;;
    ext4) places+=("/var/tmp:${sizes//,/+}") ;;
    xfs|btrfs) loop_fs "$kind" && places+=("$where:${loop_sizes//,/+}") ;;
    gocryptfs) gocryptfs_fs && places+=("$where:${fuse_sizes//,/+}") ;;
    sshfs) sshfs_fs && places+=("$where:${fuse_sizes//,/+}") ;;
    *) echo "bench/run.sh: unknown file system $kind" >&2; exit 2 ;;
  esac
done
[ ${#places[@]} -gt 0 ] || { echo "bench/run.sh: nothing to measure on" >&2; exit 2; }

echo "zapFiles bulk-deletion benchmark, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'),"\
     "kernel $(uname -r), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
status=0
"$build/bench/zapbench" --zap "$build/zapFiles" --floor "$build/bench/floor" \
  --peakrss "$build/bench/peakrss" --alloccount "$build/bench/liballoccount.so" \
  --fs "$(IFS=,; echo "${places[*]}")" "${pass[@]}" || status=$?
exit "$status"
