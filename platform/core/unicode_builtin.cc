// SPDX-License-Identifier: MIT
// The Unicode data from the table kept in the tree, where libutf8proc can't
// be linked (no mingw build of it is packaged).
#include "platform/core/text.h"
#include "platform/core/unicode.h"
#include "platform/core/unicode_table.h"

int CharacterColumns(char32_t code) { return TableColumns(code); }

std::size_t DecodeUtf8(std::string_view text, char32_t& code) {
  return TableDecodeUtf8(text, code);
}
