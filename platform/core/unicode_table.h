// SPDX-License-Identifier: MIT
// Character columns and UTF-8 decoding without a library, for builds that
// can't link libutf8proc: a table of the code points whose columns are not
// 1, made from libutf8proc by tools/unicode-table and kept in
// unicode_table.inc, and a strict decoder. Pure. The unit tests compare both
// with libutf8proc wherever it is there, so the table can't fall behind it
// unseen.
#ifndef ZAP_PLATFORM_CORE_UNICODE_TABLE_H
#define ZAP_PLATFORM_CORE_UNICODE_TABLE_H

#include <cstddef>
#include <string_view>

// As CharacterColumns (unicode.h), from the table.
int TableColumns(char32_t code);

// As DecodeUtf8 (text.h): the length of the well-formed UTF-8 sequence at
// the start of `text` with `code` set, or 0 (no overlong forms, surrogates
// or code points past U+10FFFF).
std::size_t TableDecodeUtf8(std::string_view text, char32_t& code);

#endif
