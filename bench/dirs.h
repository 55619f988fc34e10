// SPDX-License-Identifier: MIT
// The benchmark's directories: made full of empty files just before a run,
// removed after it, and all removed on every way out.
#ifndef ZAP_BENCH_DIRS_H
#define ZAP_BENCH_DIRS_H

#include <string>
#include <vector>

// Ends the benchmark with status 2 after a failed `what`, removing what it
// made.
[[noreturn]] void Die(const std::string& what);

// Catches the interrupting signals; CheckStop, called between runs, then
// removes what was made and ends.
void CatchStops();
void CheckStop();

// Whether `dirs` directories of `count` files each fit on the file system of
// `base` with room to spare (tmpfs has few inodes: four directories of a
// million files do not fit on a 24 GB one).
bool Fits(const std::string& base, long count, int dirs);

// What the file system of `path` is: the type its mount lists (tmpfs, ext4,
// xfs, btrfs, fuse.gocryptfs, ...).
std::string FsName(const std::string& path);

// `dirs` fresh directories under `base`, each holding `count` empty files
// f0000001.tmp, f0000002.tmp, ..., synced.
std::vector<std::string> MakeDirs(const std::string& base, long count,
                                  int dirs);

// Removes what a run left (nothing, normally) and the directory; returns the
// number of entries that were left, or -1 when the directory could not be
// removed.
long RemoveDir(const std::string& dir);

#endif
