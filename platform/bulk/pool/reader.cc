// SPDX-License-Identifier: MIT
#include "platform/bulk/pool/reader.h"

bool Reader::Fill(Chunk& chunk) {
  chunk.Clear();
  std::uint64_t place = 0;
  bool end = false;
  const std::size_t files = chunk_files_.load(std::memory_order_relaxed);
  while (chunk.count < files) {
    const int got = work_.Next(name_, place);
    if (got <= 0) {
      end = true;
      chunk.read_error = -got;
      break;
    }
    chunk.Add(name_, place);
  }
  const bool any = chunk.count != 0 || chunk.read_error != 0;
  if (any) chunk.number = numbered_.fetch_add(1);
  // After the numbering: the one eraser, seeing the end, knows how many
  // chunks there are.
  if (end) ended_.store(true);
  return any;
}
