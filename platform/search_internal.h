// The inside of a directory search, shared by the search and the file
// operations that work relative to the same open directory.
#ifndef ZAP_PLATFORM_SEARCH_INTERNAL_H
#define ZAP_PLATFORM_SEARCH_INTERNAL_H

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// The creation time of a file in nanoseconds since the epoch, SEARCHREC's
// BIRTH; -1 when the file system does not keep it.
inline std::int64_t BIRTHTIME(const struct statx& st) {
  if ((st.stx_mask & STATX_BTIME) == 0) {
    return -1;
  }
  return st.stx_btime.tv_sec * 1000000000LL + st.stx_btime.tv_nsec;
}

struct DIRSTREAM {
  DIRSTREAM() = default;
  DIRSTREAM(const DIRSTREAM&) = delete;
  DIRSTREAM& operator=(const DIRSTREAM&) = delete;
  ~DIRSTREAM();

  int FD = -1;                 // the directory, opened when the search began
  std::uint64_t POSITION = 0;  // the directory's position after BUFFER[USED]
  std::vector<char> BUFFER;    // entries read and not yet looked at
  std::size_t USED = 0;
  std::size_t FILLED = 0;
  bool ATEND = false;
};

#endif
