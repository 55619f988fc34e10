// SPDX-License-Identifier: MIT
#include "platform/core/unicode_table.h"

#include <algorithm>
#include <iterator>

namespace {

struct Range {
  char32_t first;
  char32_t last;
  int columns;
};

// Sorted and disjoint; every code point outside them takes one column.
constexpr Range kRanges[] = {
#include "platform/core/unicode_table.inc"
};

}  // namespace

int TableColumns(char32_t code) {
  const Range* at = std::upper_bound(
      std::begin(kRanges), std::end(kRanges), code,
      [](char32_t point, const Range& range) { return point < range.first; });
  if (at == std::begin(kRanges)) return 1;
  --at;
  return code <= at->last ? at->columns : 1;
}

std::size_t TableDecodeUtf8(std::string_view text, char32_t& code) {
  if (text.empty()) return 0;
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t point = 0;
  char32_t least = 0;  // the smallest code point of that length
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, point = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, point = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, point = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != 0x80) return 0;
    point = (point << 6) | (byte & 0x3F);
  }
  if (point < least || point > 0x10FFFF ||
      (point >= 0xD800 && point <= 0xDFFF)) {
    return 0;
  }
  code = point;
  return length;
}
