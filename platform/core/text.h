// SPDX-License-Identifier: MIT
// Text as it is shown on the console: names made safe, display widths, the
// box-drawing character. Pure: the character set is passed in.
#ifndef ZAP_PLATFORM_CORE_TEXT_H
#define ZAP_PLATFORM_CORE_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>

// The length in bytes (1 to 4) of the well-formed UTF-8 character at the
// start of `text`, its code point in `code`. 0 when the bytes there are not
// one: a stray continuation byte, an overlong form, a surrogate, a code point
// beyond U+10FFFF, a sequence cut off, or empty text. The one decoder of the
// program: the name display and the wildcard matching both read UTF-8 by it.
std::size_t DecodeUtf8(std::string_view text, char32_t& code);

// True when the locale named by the environment (LC_ALL, then LC_CTYPE, then
// LANG; the first one set and not empty counts) uses UTF-8. Null pointers
// stand for unset variables.
bool CharsetIsUtf8(const char* lcall, const char* lcctype, const char* lang);

// A name as it may be shown: every byte that is not part of a printable
// character of the character set becomes "?". Without UTF-8 only printable
// ASCII is kept. In UTF-8 the bytes of invalid UTF-8 become "?", and so do
// all the bytes of a character that must not reach the terminal raw: the
// controls (C0, DEL, C1), the format characters (among them the marks,
// embeddings, overrides and isolates that reorder a line, the byte order mark
// and the zero-width space and joiners), the other default-ignorable
// characters, the line and paragraph separators, and code points that are
// unassigned or noncharacters. columns is its width on the screen: the
// Unicode widths (2 for wide characters and emoji, 0 for combining marks),
// 1 for each "?".
struct ShownText {
  std::string text;
  std::size_t columns = 0;
};
ShownText SafeText(std::string_view name, bool utf8);

// Display columns of text that is already safe to show.
std::size_t DisplayWidth(std::string_view safe, bool utf8);

// The light horizontal box-drawing line: U+2500 in UTF-8, else "-".
std::string_view BoxChar(bool utf8);

#endif
