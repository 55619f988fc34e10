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

// The lower-case letters and digits of a codeset's name, so that "UTF-8",
// "utf8" and "Utf_8" all read "utf8".
std::string NormalCodeset(std::string_view codeset);

// One character of text as a character set reads it.
struct CharRead {
  // The bytes it takes; 0 when the bytes at the start convert to no
  // character of the set (then one byte is taken, as shown by its escape).
  std::size_t length = 0;
  char32_t code = 0;  // its code point, where it has one
  // The columns it takes on the screen; -1 for a character that must never
  // reach the terminal raw (a control, a format character, ...).
  int columns = -1;
};

// A character set: how the bytes of a name read as characters. Read is
// given non-empty text and looks at nothing before it, so that the same
// bytes always read the same way. A set must read every character it
// converts from one spelling only (no two byte sequences for one code
// point): the escapes below rely on it.
class Charset {
 public:
  Charset() = default;
  Charset(const Charset&) = delete;
  Charset& operator=(const Charset&) = delete;
  virtual ~Charset() = default;
  virtual CharRead Read(std::string_view text) const = 0;
};

// UTF-8, by the program's own decoder (DecodeUtf8) and Unicode data
// (CharacterColumns, in unicode.h): the controls (C0, DEL, C1), the format
// characters (among them the marks, embeddings, overrides and isolates that
// reorder a line, the byte order mark and the zero-width space and
// joiners), the other default-ignorable characters, the line and paragraph
// separators, and code points that are unassigned or noncharacters may not
// be shown.
const Charset& Utf8Charset();
// Plain ASCII: the printable characters 0x20 to 0x7E are shown, the controls
// are not, and no byte above 0x7F converts.
const Charset& AsciiCharset();

// A name as it may be shown. Every character the set reads that may be
// shown is kept as it is; everything else is written in one escaped form,
// in ASCII:
//   \\          a backslash of the name itself
//   \xHH        a byte that converts to no character (HH in upper-case hex)
//   \uHHHH      a character that may not be shown, code point below 0x10000
//   \UHHHHHHHH  one at 0x10000 or above
// so a backslash on the screen always begins an escape, and the name can be
// read back from what is shown: two different names never look the same,
// and the same name always looks the same. One escape per character, never
// per byte. columns is its width on the screen: the set's widths (2 for
// wide characters and emoji, 0 for combining marks), one for each character
// of an escape.
struct ShownText {
  std::string text;
  std::size_t columns = 0;
};
ShownText SafeText(std::string_view name, const Charset& charset);
// The same in UTF-8 (Utf8Charset) or in plain ASCII.
ShownText SafeText(std::string_view name, bool utf8);

// Display columns of text that is already safe to show (a backslash counts
// one column, as on the screen).
std::size_t DisplayWidth(std::string_view safe, bool utf8);

// The light horizontal box-drawing line: U+2500 in UTF-8, else "-".
std::string_view BoxChar(bool utf8);

#endif
