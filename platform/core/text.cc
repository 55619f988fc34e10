// SPDX-License-Identifier: MIT
#include "platform/core/text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/unicode.h"

namespace {

class Utf8Set final : public Charset {
 public:
  CharRead Read(std::string_view text) const override {
    CharRead read;
    read.length = DecodeUtf8(text, read.code);
    if (read.length != 0) read.columns = CharacterColumns(read.code);
    return read;
  }
};

class AsciiSet final : public Charset {
 public:
  CharRead Read(std::string_view text) const override {
    const auto byte = static_cast<unsigned char>(text[0]);
    CharRead read;
    if (byte > 0x7F) return read;
    read.length = 1;
    read.code = byte;
    read.columns = byte >= 0x20 && byte <= 0x7E ? 1 : -1;
    return read;
  }
};

// Appends `digits` upper-case hex digits of `value`.
void AppendHex(std::string& text, std::uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    text.push_back(kHex[(value >> shift) & 0xF]);
  }
}

// Walks `name` as SafeText does, building the text only when `build` is set.
// A byte that converts to no character is escaped alone and the walk goes
// on at the next byte, so a good character after a broken one is never
// swallowed.
ShownText Show(std::string_view name, const Charset& charset, bool build) {
  ShownText shown;
  if (build) shown.text.reserve(name.size());
  std::size_t at = 0;
  while (at < name.size()) {
    const CharRead read = charset.Read(name.substr(at));
    std::string escape;
    if (read.length == 0) {
      escape = "\\x";
      AppendHex(escape, static_cast<unsigned char>(name[at]), 2);
    } else if (read.columns < 0) {
      const bool wide = read.code > 0xFFFF;
      escape = wide ? "\\U" : "\\u";
      AppendHex(escape, read.code, wide ? 8 : 4);
    } else if (read.length == 1 && name[at] == '\\') {
      escape = "\\\\";
    }
    const std::size_t length = read.length == 0 ? 1 : read.length;
    if (!escape.empty()) {
      if (build) shown.text.append(escape);
      shown.columns += escape.size();
    } else {
      if (build) shown.text.append(name.substr(at, length));
      shown.columns += static_cast<std::size_t>(read.columns);
    }
    at += length;
  }
  return shown;
}

}  // namespace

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

const Charset& Utf8Charset() {
  static const Utf8Set kSet;
  return kSet;
}

const Charset& AsciiCharset() {
  static const AsciiSet kSet;
  return kSet;
}

ShownText SafeText(std::string_view name, const Charset& charset) {
  return Show(name, charset, true);
}

ShownText SafeText(std::string_view name, bool utf8) {
  return SafeText(name, utf8 ? Utf8Charset() : AsciiCharset());
}

// Safe text has nothing to escape but its backslashes, each of which took
// one column of the two it became.
std::size_t DisplayWidth(std::string_view safe, bool utf8) {
  const ShownText shown =
      Show(safe, utf8 ? Utf8Charset() : AsciiCharset(), false);
  std::size_t backslashes = 0;
  for (const char c : safe) {
    if (c == '\\') ++backslashes;
  }
  return shown.columns - backslashes;
}

// U+2500 spelled as its bytes, whatever the compiler takes the source for.
std::string_view BoxChar(bool utf8) { return utf8 ? "\xE2\x94\x80" : "-"; }
