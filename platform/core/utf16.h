// SPDX-License-Identifier: MIT
// Windows names and command lines, UTF-16, as the UTF-8 the program uses,
// and back. Pure.
//
// UTF-16 from Windows is not always well-formed: a lone surrogate is a valid
// unit of a file name. It is kept as its own three UTF-8 bytes (which no
// UTF-8 reader takes for a character; the Windows console shows it escaped
// as one unit, by its code point), and turns back
// into the very same unit: Utf16FromUtf8(Utf8FromUtf16(x)) == x for every x.
#ifndef ZAP_PLATFORM_CORE_UTF16_H
#define ZAP_PLATFORM_CORE_UTF16_H

#include <cstddef>
#include <string>
#include <string_view>

std::string Utf8FromUtf16(std::u16string_view wide);

// The inverse of Utf8FromUtf16 on whatever it made. Other bytes turn into
// units too, never into nothing: a byte that starts no sequence becomes the
// unit of its own value, and a sequence cut off at the end is dropped.
std::u16string Utf16FromUtf8(std::string_view narrow);

// The character at `at` in `text` and, in `length`, the units it takes: a
// surrogate pair is one character, any other unit (a lone surrogate too)
// one of its own.
char32_t Utf16CharacterAt(std::u16string_view text, std::size_t at,
                          std::size_t& length);

#endif
