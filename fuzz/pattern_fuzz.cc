// SPDX-License-Identifier: MIT
// Wildcard matching and the splitting of file specs on any bytes, by the
// POSIX rules and by Windows's.
//
// Input: one byte whose lowest bit says UTF-8, then the pattern, a NUL and
// the name (no NUL: the name is the pattern itself). The pattern is also
// split as a file spec, both ways, and the bytes taken as UTF-16 go to
// UTF-8 and back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/input.h"
#include "platform/core/pattern.h"
#include "platform/core/utf16.h"
#include "platform/core/winspec.h"

namespace {

// The length of the well-formed UTF-8 character at the start of `text`, 0
// when there is none (overlong forms, surrogates, beyond U+10FFFF, cut off).
std::size_t Utf8Length(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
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
  }
  return length;
}

// The characters of `text`: single bytes, or whole UTF-8 characters when
// `utf8`; empty when `utf8` and the text is not well-formed throughout.
std::vector<std::string_view> Characters(std::string_view text, bool utf8,
                                         bool& wellformed) {
  std::vector<std::string_view> characters;
  wellformed = true;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = utf8 ? Utf8Length(text.substr(at)) : 1;
    if (length == 0) {
      wellformed = false;
      return {};
    }
    characters.push_back(text.substr(at, length));
    at += length;
  }
  return characters;
}

// Matching by the table of every pattern prefix against every name prefix,
// with "*" and "?" as whole characters.
bool Reference(const std::vector<std::string_view>& pattern,
               const std::vector<std::string_view>& name) {
  std::vector<char> row(name.size() + 1, 0), next(name.size() + 1, 0);
  row[0] = 1;
  for (const std::string_view p : pattern) {
    next.assign(name.size() + 1, 0);
    for (std::size_t n = 0; n <= name.size(); ++n) {
      if (p == "*") {
        next[n] = row[n] || (n > 0 && next[n - 1]);
      } else if (n > 0) {
        next[n] = row[n - 1] && (p == "?" || p == name[n - 1]);
      }
    }
    row.swap(next);
  }
  return row[name.size()] != 0;
}

bool HasWildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

void CheckSplit(std::string_view spec) {
  const SpecParts parts = SplitSpec(spec);
  const std::size_t slash = spec.rfind('/');
  const std::string pattern(parts.pattern);
  const std::string directory(parts.directory);
  FUZZ_CHECK(pattern.find('/') == std::string::npos);
  if (slash == std::string_view::npos) {
    FUZZ_CHECK(directory == ".");
    FUZZ_CHECK(pattern == spec);
    return;
  }
  // The parts are the spec itself, cut at its last "/"; a spec directly
  // under the root keeps that "/" as its directory.
  if (slash == 0) {
    FUZZ_CHECK(directory == "/");
    FUZZ_CHECK("/" + pattern == spec);
  } else {
    FUZZ_CHECK(directory + "/" + pattern == spec);
  }
  FUZZ_CHECK(parts.directory.data() == spec.data());
  FUZZ_CHECK(parts.pattern.data() + parts.pattern.size() ==
             spec.data() + spec.size());
}

// Windows's rules on the same pattern and name, as UTF-16.
void CheckWindows(std::string_view p, std::string_view n, bool wellformed) {
  const std::u16string name = Utf16FromUtf8(n);
  FUZZ_CHECK(MatchWindowsName(u"*", name));
  FUZZ_CHECK(MatchWindowsName(u"*.*", name));
  // "*." is the names without an extension: no dot, or one at the end.
  const std::size_t dot = name.rfind(u'.');
  FUZZ_CHECK(MatchWindowsName(u"*.", name) ==
             (dot == std::u16string::npos || dot + 1 == name.size()));
  // Without dots the rules are MatchName's.
  if (wellformed && p.find('.') == std::string_view::npos &&
      n.find('.') == std::string_view::npos) {
    FUZZ_CHECK(MatchWindowsName(Utf16FromUtf8(p), name) ==
               MatchName(p, n, true));
  }
  const WindowsSpecParts parts = SplitWindowsSpec(p);
  FUZZ_CHECK(parts.pattern.find_first_of("\\/") == std::string::npos);
  FUZZ_CHECK(!parts.directory.empty());
}

// The bytes as UTF-16 units (pairs, little-endian) survive UTF-8.
void CheckUtf16(std::string_view bytes) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units.push_back(
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                              (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  FUZZ_CHECK(Utf16FromUtf8(Utf8FromUtf16(units)) == units);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool utf8 = (data[0] & 1) != 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1,
                              size - 1);
  const std::size_t cut = rest.find('\0');
  const fuzz::Exact pattern(rest.substr(0, cut));
  const fuzz::Exact name(cut == std::string_view::npos ? rest
                                                       : rest.substr(cut + 1));
  const std::string_view p = pattern.View();
  const std::string_view n = name.View();

  const bool matched = MatchName(p, n, utf8);
  FUZZ_CHECK(MatchName("*", n, utf8));
  FUZZ_CHECK(MatchName(n, n, utf8) || HasWildcards(n));
  // Without wildcards a pattern matches only itself.
  if (!HasWildcards(p)) FUZZ_CHECK(matched == (p == n));
  // A name of plain ASCII matches the same in both character sets.
  if (std::all_of(n.begin(), n.end(), [](char c) { return c >= 0; })) {
    FUZZ_CHECK(matched == MatchName(p, n, !utf8));
  }
  // Where both are well-formed, the answer is that of the reference (kept
  // to sizes where its table stays small).
  if (p.size() * n.size() <= (1u << 16)) {
    bool pgood = false, ngood = false;
    const auto pchars = Characters(p, utf8, pgood);
    const auto nchars = Characters(n, utf8, ngood);
    if (pgood && ngood) FUZZ_CHECK(matched == Reference(pchars, nchars));
  }
  bool pwell = false, nwell = false;
  Characters(p, true, pwell);
  Characters(n, true, nwell);
  if (p.size() * n.size() <= (1u << 16)) CheckWindows(p, n, pwell && nwell);
  CheckUtf16(rest);

  CheckSplit(p);
  return 0;
}
