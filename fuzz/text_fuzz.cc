// SPDX-License-Identifier: MIT
// Names made safe to show, on any bytes.
//
// Input: one byte whose lowest bit says UTF-8, then the name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/input.h"
#include "platform/core/text.h"

namespace {

// Code points that must never reach the terminal raw in UTF-8: the C1
// controls and those that reorder a line (bidirectional marks, embeddings,
// overrides, isolates) or end it (line and paragraph separators).
bool Forbidden(char32_t code) {
  return (code >= 0x80 && code <= 0x9F) || code == 0x061C || code == 0x200E ||
         code == 0x200F || (code >= 0x2028 && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

// Checks that `text` is well-formed UTF-8 free of forbidden characters.
void CheckUtf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    char32_t code = lead;
    unsigned char low = 0x80, high = 0xBF;
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      FUZZ_CHECK(!"a byte that starts no UTF-8 character");
    }
    FUZZ_CHECK(text.size() - at >= length);
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      FUZZ_CHECK(next >= low && next <= high);
      low = 0x80;
      high = 0xBF;
      code = (code << 6) | (next & 0x3F);
    }
    FUZZ_CHECK(!Forbidden(code));
    at += length;
  }
}

// The UTF-8 bytes of `code`.
std::string Utf8(char32_t code) {
  std::string bytes;
  if (code < 0x80) {
    bytes += static_cast<char>(code);
  } else if (code < 0x800) {
    bytes += static_cast<char>(0xC0 | (code >> 6));
    bytes += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    bytes += static_cast<char>(0xE0 | (code >> 12));
    bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    bytes += static_cast<char>(0xF0 | (code >> 18));
    bytes += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (code & 0x3F));
  }
  return bytes;
}

// The name read back from what was shown, undoing the escapes: \\, \xHH,
// \uHHHH and \UHHHHHHHH, upper-case hex. Any other backslash fails.
std::string ReadBack(std::string_view shown) {
  std::string name;
  std::size_t at = 0;
  while (at < shown.size()) {
    if (shown[at] != '\\') {
      name += shown[at++];
      continue;
    }
    FUZZ_CHECK(at + 1 < shown.size());
    const char kind = shown[at + 1];
    if (kind == '\\') {
      name += '\\';
      at += 2;
      continue;
    }
    FUZZ_CHECK(kind == 'x' || kind == 'u' || kind == 'U');
    const std::size_t digits = kind == 'x' ? 2 : kind == 'u' ? 4 : 8;
    FUZZ_CHECK(at + 2 + digits <= shown.size());
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      const char digit = shown[at + 2 + i];
      FUZZ_CHECK((digit >= '0' && digit <= '9') ||
                 (digit >= 'A' && digit <= 'F'));
      value = value * 16 + static_cast<std::uint32_t>(
                               digit <= '9' ? digit - '0' : digit - 'A' + 10);
    }
    name += kind == 'x' ? std::string(1, static_cast<char>(value))
                        : Utf8(static_cast<char32_t>(value));
    at += 2 + digits;
  }
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool utf8 = (data[0] & 1) != 0;
  const fuzz::Exact name(
      std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

  const ShownText shown = SafeText(name.View(), utf8);
  const fuzz::Exact text(shown.text);

  for (const char c : text.View()) {
    const auto byte = static_cast<unsigned char>(c);
    FUZZ_CHECK(byte >= 0x20 && byte != 0x7F);
    if (!utf8) FUZZ_CHECK(byte <= 0x7E);
  }
  if (utf8) CheckUtf8(text.View());
  FUZZ_CHECK(shown.columns == DisplayWidth(text.View(), utf8));
  // The name can be read back from what is shown: no two names look alike.
  FUZZ_CHECK(ReadBack(text.View()) == name.View());
  return 0;
}
