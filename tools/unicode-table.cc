// SPDX-License-Identifier: MIT
// Prints platform/core/unicode_table.inc: the ranges of code points whose
// columns (CharacterColumns, from libutf8proc) are not 1. Built and run by
// tools/unicode-table.
#include <cstdio>

#include "platform/core/unicode.h"

int main() {
  std::printf(
      "// SPDX-License-Identifier: MIT\n"
      "// Made by tools/unicode-table from libutf8proc: {first, last, "
      "columns}\n"
      "// for every run of code points whose columns are not 1.\n");
  char32_t first = 0;
  int columns = CharacterColumns(0);
  for (char32_t code = 1; code <= 0x110000; ++code) {
    const int now = code <= 0x10FFFF ? CharacterColumns(code) : 1;
    if (now == columns && code <= 0x10FFFF) continue;
    if (columns != 1) {
      std::printf("{0x%X, 0x%X, %d},\n", static_cast<unsigned>(first),
                  static_cast<unsigned>(code - 1), columns);
    }
    first = code;
    columns = now;
  }
  return 0;
}
