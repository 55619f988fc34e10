#include "platform/text.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

namespace {

// A closed range of code points.
struct Range {
  char32_t first;
  char32_t last;
};

// Characters that are well-formed and not controls, yet must not reach the
// terminal raw: the bidirectional marks, embeddings, overrides and isolates
// (they reorder the rest of the line, so a name could show as another name),
// the line and paragraph separators (some terminals end the line on them),
// the deprecated shaping and swapping controls next to the isolates, and the
// zero-width no-break space (a byte order mark at the start of a name would
// make it look like a name without one).
constexpr Range kUnsafe[] = {
    {0x061C, 0x061C},  // Arabic letter mark
    {0x200E, 0x200F},  // left-to-right and right-to-left marks
    {0x2028, 0x202E},  // line and paragraph separators, embeddings, overrides
    {0x2066, 0x206F},  // isolates, deprecated format controls
    {0xFEFF, 0xFEFF},  // zero-width no-break space
};

// Characters that take no column of their own: the common combining marks
// (they sit on the character before) and the zero-width space and joiners.
// A mark missing here counts one column, which at worst makes a line a
// column wider than it looks.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF},
    {0x05C1, 0x05C2}, {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A},
    {0x064B, 0x065F}, {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x06DF, 0x06E4},
    {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A},
    {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200D},
    {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xE0100, 0xE01EF},
};

// East Asian wide and fullwidth characters, and the emoji blocks terminals
// draw two columns wide.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},
    {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
    {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <std::size_t N>
bool InRanges(const Range (&ranges)[N], char32_t code) {
  // The first range that does not end before `code`.
  const Range* found = std::lower_bound(
      std::begin(ranges), std::end(ranges), code,
      [](const Range& range, char32_t c) { return range.last < c; });
  return found != std::end(ranges) && found->first <= code;
}

// The length of the well-formed UTF-8 sequence at the start of `text`, its
// code point in `code`; 0 when the bytes there are not one. Overlong forms,
// surrogates, code points beyond U+10FFFF and cut-off sequences are not
// well-formed: the bounds on the second byte rule out the first three.
std::size_t DecodeUtf8(std::string_view text, char32_t& code) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if (next < low || next > high) return 0;
    low = 0x80;
    high = 0xBF;
    value = (value << 6) | (next & 0x3F);
  }
  code = value;
  return length;
}

// Columns of a character that may be shown; -1 for one that may not.
int CharacterWidth(char32_t code) {
  if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) return -1;
  if (InRanges(kUnsafe, code)) return -1;
  if (InRanges(kZeroWidth, code)) return 0;
  if (InRanges(kWide, code)) return 2;
  return 1;
}

// Walks `name` as SAFETEXT does, building the text only when `build` is set.
// Whatever may not be shown is replaced byte by byte: a byte that does not
// start a well-formed sequence becomes one "?" and the walk goes on at the
// next byte, so a broken sequence gives as many "?" as it has bytes and a
// good character after it is never swallowed; a well-formed character that
// may not be shown gives one "?" per byte as well. The text thus always has
// the length of the name, and every "?" is one column.
SHOWNTEXT Show(std::string_view name, bool utf8, bool build) {
  SHOWNTEXT shown;
  if (build) shown.TEXT.reserve(name.size());
  std::size_t at = 0;
  while (at < name.size()) {
    std::size_t length = 1;
    int width = -1;
    if (utf8) {
      char32_t code = 0;
      const std::size_t decoded = DecodeUtf8(name.substr(at), code);
      if (decoded != 0) {
        length = decoded;
        width = CharacterWidth(code);
      }
    } else {
      const auto byte = static_cast<unsigned char>(name[at]);
      if (byte >= 0x20 && byte <= 0x7E) width = 1;
    }
    if (width < 0) {
      if (build) shown.TEXT.append(length, '?');
      shown.COLUMNS += length;
    } else {
      if (build) shown.TEXT.append(name.substr(at, length));
      shown.COLUMNS += static_cast<std::size_t>(width);
    }
    at += length;
  }
  return shown;
}

// Lower-case letters and digits of a codeset name, so that "UTF-8", "utf8"
// and "Utf_8" all read "utf8".
std::string NormalCodeset(std::string_view codeset) {
  std::string normal;
  for (const char c : codeset) {
    if (c >= 'A' && c <= 'Z') {
      normal += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      normal += c;
    }
  }
  return normal;
}

}  // namespace

bool CHARSETISUTF8(const char* lcall, const char* lcctype, const char* lang) {
  const char* chosen = nullptr;
  for (const char* value : {lcall, lcctype, lang}) {
    if (value != nullptr && value[0] != '\0') {
      chosen = value;
      break;
    }
  }
  if (chosen == nullptr) return false;
  // language[_territory][.codeset][@modifier]. A name without a dot is taken
  // as a codeset of its own, as in the bare "UTF-8" some systems set.
  std::string_view locale(chosen);
  locale = locale.substr(0, locale.find('@'));
  const std::size_t dot = locale.find('.');
  const std::string_view codeset =
      dot == std::string_view::npos ? locale : locale.substr(dot + 1);
  return NormalCodeset(codeset) == "utf8";
}

SHOWNTEXT SAFETEXT(std::string_view name, bool utf8) {
  return Show(name, utf8, true);
}

// Safe text is its own SAFETEXT, so its width is the one SAFETEXT gives; for
// text that is not safe it is the width of what SAFETEXT would make of it.
std::size_t DISPLAYWIDTH(std::string_view safe, bool utf8) {
  return Show(safe, utf8, false).COLUMNS;
}

// U+2500 spelled as its bytes, whatever the compiler takes the source for.
std::string_view BOXCHAR(bool utf8) { return utf8 ? "\xE2\x94\x80" : "-"; }
