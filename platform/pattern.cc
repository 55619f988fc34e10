// SPDX-License-Identifier: MIT
#include "platform/pattern.h"

#include <cstddef>
#include <string_view>

#include "platform/text.h"

namespace {

// The bytes of the character at `at`: one whole well-formed UTF-8 sequence,
// or a single byte when the bytes there are not one (or `utf8` is false).
std::size_t CharacterLength(std::string_view text, std::size_t at, bool utf8) {
  if (!utf8 || static_cast<unsigned char>(text[at]) < 0x80) return 1;
  char32_t code = 0;
  const std::size_t length = DecodeUtf8(text.substr(at), code);
  return length == 0 ? 1 : length;
}

}  // namespace

// Greedy matching that only ever returns to the last "*" seen: when the
// pattern after it fails, that "*" takes one more character and the rest is
// tried again. An earlier "*" never needs to take more, since the later one
// can absorb whatever it would have, so the work stays within pattern length
// times name length instead of growing with every "*". The "*" grows by whole
// characters so that a "?" after it never starts inside one.
bool MatchName(std::string_view pattern, std::string_view name, bool utf8) {
  constexpr std::size_t kNoStar = std::string_view::npos;
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = kNoStar;  // the pattern position of the last "*"
  std::size_t star_name = 0;   // where the name part after that "*" starts
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_name = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += CharacterLength(name, n, utf8);
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (star != kNoStar) {
      p = star + 1;
      star_name += CharacterLength(name, star_name, utf8);
      n = star_name;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

SpecParts SplitSpec(std::string_view spec) {
  const std::size_t slash = spec.rfind('/');
  if (slash == std::string_view::npos) return {".", spec};
  // "/x": the directory is the root, kept as the spec's own "/".
  const std::size_t end = slash == 0 ? 1 : slash;
  return {spec.substr(0, end), spec.substr(slash + 1)};
}
