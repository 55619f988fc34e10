// SPDX-License-Identifier: MIT
// The inside of a directory search, shared by the search and the file
// operations that work relative to the same open directory.
#ifndef ZAP_PLATFORM_SEARCH_INTERNAL_H
#define ZAP_PLATFORM_SEARCH_INTERNAL_H

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// A time as nanoseconds since the epoch, the unit of SEARCHREC's BIRTH and
// BORNBY.
inline std::int64_t NANOSECONDS(std::int64_t seconds, std::int64_t nanos) {
  return seconds * 1000000000LL + nanos;
}

// The creation time of a file in nanoseconds since the epoch, -1 when the
// file system does not keep it.
inline std::int64_t BIRTHTIME(const struct statx& st) {
  if ((st.stx_mask & STATX_BTIME) == 0) {
    return -1;
  }
  return NANOSECONDS(st.stx_btime.tv_sec, st.stx_btime.tv_nsec);
}

struct DIRSTREAM {
  DIRSTREAM() = default;
  DIRSTREAM(const DIRSTREAM&) = delete;
  DIRSTREAM& operator=(const DIRSTREAM&) = delete;
  ~DIRSTREAM();

  int FD = -1;                 // the directory, opened when the search began
  std::uint64_t DEVICE = 0;    // the device it is on
  std::uint64_t POSITION = 0;  // the directory's position after BUFFER[USED]
  std::int64_t READTIME = -1;  // when BUFFER was read, as BORNBY
  std::vector<char> BUFFER;    // entries read and not yet looked at
  std::size_t USED = 0;
  std::size_t FILLED = 0;
  bool ATEND = false;
};

#endif
