// SPDX-License-Identifier: MIT
// The table the Windows build shows names by agrees with libutf8proc, which
// the other builds use: the columns of every code point, and the decoding of
// UTF-8.
#include "platform/core/unicode_table.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/text.h"
#include "platform/core/unicode.h"

namespace {

TEST(UnicodeTable, ColumnsOfEveryCodePointAreLibutf8procs) {
  unsigned differing = 0;
  for (char32_t code = 0; code <= 0x10FFFF; ++code) {
    if (TableColumns(code) != CharacterColumns(code) && ++differing <= 5) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(code)
                    << ": table " << TableColumns(code) << ", libutf8proc "
                    << CharacterColumns(code);
    }
  }
  EXPECT_EQ(differing, 0u) << "run tools/unicode-table to make the table anew";
}

// Every sequence of one to three bytes, and four-byte ones around every
// boundary that matters: the lead bytes, the least and the greatest code
// point of each length, surrogates, past U+10FFFF, cut short.
TEST(UnicodeTable, DecodesAsLibutf8procDoes) {
  const auto same = [](const std::string& bytes) {
    char32_t table = 0, library = 0;
    const std::size_t a = TableDecodeUtf8(bytes, table);
    const std::size_t b = DecodeUtf8(bytes, library);
    return a == b && (a == 0 || table == library);
  };
  unsigned differing = 0;
  std::string bytes(3, '\0');
  for (unsigned value = 0; value < (1u << 24); ++value) {
    bytes[0] = static_cast<char>(value >> 16);
    bytes[1] = static_cast<char>(value >> 8);
    bytes[2] = static_cast<char>(value);
    for (std::size_t length = 1; length <= 3; ++length) {
      if ((length == 3 || (value & ((1u << (8 * (3 - length))) - 1)) == 0) &&
          !same(bytes.substr(0, length)) && ++differing <= 5) {
        ADD_FAILURE() << "bytes " << std::hex << value << " length " << length;
      }
    }
  }
  for (unsigned lead = 0xF0; lead <= 0xFF; ++lead) {
    for (unsigned second = 0; second <= 0xFF; ++second) {
      for (const unsigned third : {0x80u, 0xBFu, 0x41u}) {
        for (const unsigned fourth : {0x80u, 0xBFu, 0xC0u}) {
          const std::string four = {
              static_cast<char>(lead), static_cast<char>(second),
              static_cast<char>(third), static_cast<char>(fourth)};
          if (!same(four) && ++differing <= 5) {
            ADD_FAILURE() << std::hex << lead << " " << second << " " << third
                          << " " << fourth;
          }
        }
      }
    }
  }
  EXPECT_EQ(differing, 0u);
}

}  // namespace
