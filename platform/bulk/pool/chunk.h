// SPDX-License-Identifier: MIT
// A chunk of the bulk step's pool: the next few names of the directory,
// numbered in directory order, with where reading goes on after each and
// the result of each one's check. Its memory is reserved once and kept
// from chunk to chunk, so that the threads allocate nothing of their own.
#ifndef ZAP_PLATFORM_BULK_POOL_CHUNK_H
#define ZAP_PLATFORM_BULK_POOL_CHUNK_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Chunk {
  // The most names a chunk holds, and the longest name a directory entry
  // holds (NAME_MAX on Linux and the BSDs).
  static constexpr std::size_t kMostFiles = 256;
  static constexpr std::size_t kLongestName = 255;

  Chunk() {
    names.reserve(kMostFiles * (kLongestName + 1));
    starts.reserve(kMostFiles);
    places.reserve(kMostFiles);
    results.reserve(kMostFiles);
  }

  void Clear() {
    count = 0;
    read_error = 0;
    names.clear();
    starts.clear();
    places.clear();
  }

  void Add(const std::string& name, std::uint64_t place) {
    starts.push_back(names.size());
    places.push_back(place);
    names.append(name);
    names.push_back('\0');
    ++count;
  }

  const char* Name(std::size_t i) const { return names.c_str() + starts[i]; }

  std::uint64_t number = 0;  // in directory order
  std::size_t count = 0;
  int read_error = 0;  // the directory could not be read on after it
  std::string names;   // each ended by a NUL
  std::vector<std::size_t> starts;
  std::vector<std::uint64_t> places;
  std::vector<int> results;
  bool queued = false;  // with the one eraser (EraserQueue)
};

#endif
