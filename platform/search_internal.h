// The inside of a directory search, shared by the search and the file
// operations that work relative to the same open directory.
#ifndef ZAP_PLATFORM_SEARCH_INTERNAL_H
#define ZAP_PLATFORM_SEARCH_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct DIRSTREAM {
  DIRSTREAM() = default;
  DIRSTREAM(const DIRSTREAM&) = delete;
  DIRSTREAM& operator=(const DIRSTREAM&) = delete;
  ~DIRSTREAM();

  int FD = -1;                 // the directory, opened when the search began
  std::uint64_t DEVICE = 0;    // the device it is on
  std::uint64_t POSITION = 0;  // the directory's position after BUFFER[USED]
  std::vector<char> BUFFER;    // entries read and not yet looked at
  std::size_t USED = 0;
  std::size_t FILLED = 0;
  bool ATEND = false;
};

#endif
