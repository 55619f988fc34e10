// SPDX-License-Identifier: MIT
#include "platform/core/text.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/unicode.h"

namespace {

// Walks `name` as SafeText does, building the text only when `build` is set.
// Whatever may not be shown is replaced byte by byte: a byte that does not
// start a well-formed sequence becomes one "?" and the walk goes on at the
// next byte, so a broken sequence gives as many "?" as it has bytes and a
// good character after it is never swallowed; a well-formed character that
// may not be shown gives one "?" per byte as well. The text thus always has
// the length of the name, and every "?" is one column.
ShownText Show(std::string_view name, bool utf8, bool build) {
  ShownText shown;
  if (build) shown.text.reserve(name.size());
  std::size_t at = 0;
  while (at < name.size()) {
    std::size_t length = 1;
    int width = -1;
    if (utf8) {
      char32_t code = 0;
      const std::size_t decoded = DecodeUtf8(name.substr(at), code);
      if (decoded != 0) {
        length = decoded;
        width = CharacterColumns(code);
      }
    } else {
      const auto byte = static_cast<unsigned char>(name[at]);
      if (byte >= 0x20 && byte <= 0x7E) width = 1;
    }
    if (width < 0) {
      if (build) shown.text.append(length, '?');
      shown.columns += length;
    } else {
      if (build) shown.text.append(name.substr(at, length));
      shown.columns += static_cast<std::size_t>(width);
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

bool CharsetIsUtf8(const char* lcall, const char* lcctype, const char* lang) {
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

ShownText SafeText(std::string_view name, bool utf8) {
  return Show(name, utf8, true);
}

// Safe text is its own SafeText, so its width is the one SafeText gives; for
// text that is not safe it is the width of what SafeText would make of it.
std::size_t DisplayWidth(std::string_view safe, bool utf8) {
  return Show(safe, utf8, false).columns;
}

// U+2500 spelled as its bytes, whatever the compiler takes the source for.
std::string_view BoxChar(bool utf8) { return utf8 ? "\xE2\x94\x80" : "-"; }
