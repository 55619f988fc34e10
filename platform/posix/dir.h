// SPDX-License-Identifier: MIT
// The directory of a search and the status of a name in it: what the search,
// the file steps and the bulk erase need of the system where Linux and other
// POSIX systems differ. dir_linux.cc builds it on getdents64 and statx,
// dir_portable.cc on readdir and fstatat; CMake picks one.
#ifndef ZAP_PLATFORM_POSIX_DIR_H
#define ZAP_PLATFORM_POSIX_DIR_H

#include <cstdint>
#include <memory>

#include "platform/core/pattern.h"
#include "platform/search.h"

struct DirStream;

// A time as nanoseconds since the epoch, for telling readings apart. Past
// 2262 the count no longer fits in 64 bits: it wraps (unsigned, so defined)
// and still tells apart any two times less than 584 years from each other.
inline std::int64_t Nanoseconds(std::int64_t seconds,
                                std::int64_t nanoseconds) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(seconds) *
                                       1000000000U +
                                   static_cast<std::uint64_t>(nanoseconds));
}

// One entry of a directory as the directory lists it.
struct DirEntry {
  const char* name = nullptr;  // valid until the stream is read again
  // Listed as a regular file, or listed without a type: a hint only, since
  // the name may lead elsewhere by the time it is looked at.
  bool maybe_regular = false;
  std::uint64_t resume = 0;  // where reading goes on after this entry
};

// Whether the search `rec` offers `entry`, by what the directory lists
// alone: an entry listed as a regular file or without a type, hidden (a name
// beginning with ".") only where the search's mask names kHidden, and
// matching the search's pattern. Nothing but the entry is looked at.
inline bool Offered(const SEARCHREC& rec, const DirEntry& entry) {
  return entry.maybe_regular &&
         Offers(rec.ATTR, entry.name[0] == '.' ? kHidden : 0) &&
         MatchName(rec.pattern, entry.name, rec.utf8);
}

// What NextDirEntry gives at the end of the directory.
inline constexpr int kEndOfDirectory = -1;

// Opens the directory `path` for a search; 0, or an errno value. With
// `listed` false it is opened for calls relative to it only, never read
// (NextDirEntry fails), which needs no permission to list it: for a search
// that looks up one name.
int OpenDirStream(const char* path, bool listed,
                  std::shared_ptr<DirStream>& stream);

// The open directory, for calls relative to it.
int DirectoryFd(const DirStream& stream);

// The entry after position `resume` (0: the first one), wherever another
// record sharing the stream left it: 0 with `entry` filled,
// kEndOfDirectory, or an errno value (a read that failed is made again by
// the next call). Memory does not grow with the directory.
int NextDirEntry(DirStream& stream, std::uint64_t resume, DirEntry& entry);

// The status of a name, as one call reads it.
struct NameStatus {
  bool regular = false;
  bool write_bits = false;  // any of the write permission bits is set
  // An attribute that refuses a write open whoever asks, and that no access
  // check reports; false where the system's status call does not tell it.
  bool append_only = false;
  // The name is where something else is mounted (an erase fails); false
  // where the system's status call does not tell.
  bool mount_root = false;
  FileIdentity identity;
  FileLook look;
  std::int64_t time = 0;  // last change, seconds since the epoch
};

// How a status reading is made.
enum class Reading {
  // As the system's status call answers by default: a FUSE or network mount
  // may answer from an attribute cache. Nothing is opened.
  kCached,
  // For a file that is shown, or judged by how it was shown: asked of the
  // file system itself (Linux: AT_STATX_FORCE_SYNC, the default where that
  // is refused), so that a change made behind a FUSE or network mount is
  // seen; and for a regular file, its inode generation where the file
  // system gives one (Linux: FS_IOC_GETVERSION), read through a read-only,
  // non-blocking open of the name that follows no link and copies nothing
  // up on overlayfs. The portable build reads as kCached.
  kFresh,
};

// The status of `name` in the directory `dirfd`: no link followed, no
// automount set off. 0, or an errno value.
int NameStatusOf(int dirfd, const char* name, NameStatus& status,
                 Reading reading = Reading::kCached);

#endif
