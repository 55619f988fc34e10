// Text as it is shown on the console: names made safe, display widths, the
// box-drawing character. Pure: the character set is passed in.
#ifndef ZAP_PLATFORM_TEXT_H
#define ZAP_PLATFORM_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>

// True when the locale named by the environment (LC_ALL, then LC_CTYPE, then
// LANG; the first one set and not empty counts) uses UTF-8. Null pointers
// stand for unset variables.
bool CHARSETISUTF8(const char* lcall, const char* lcctype, const char* lang);

// A name as it may be shown: every byte that is not part of a printable
// character of the character set (control characters, DEL, C1 controls,
// invalid UTF-8, and in UTF-8 the characters that reorder or break lines)
// becomes "?". COLUMNS is its width on the screen.
struct SHOWNTEXT {
  std::string TEXT;
  std::size_t COLUMNS = 0;
};
SHOWNTEXT SAFETEXT(std::string_view name, bool utf8);

// Display columns of text that is already safe to show.
std::size_t DISPLAYWIDTH(std::string_view safe, bool utf8);

// The light horizontal box-drawing line: U+2500 in UTF-8, else "-".
std::string_view BOXCHAR(bool utf8);

#endif
