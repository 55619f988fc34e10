// SPDX-License-Identifier: MIT
#include "platform/core/pattern.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/core/text.h"
#include "platform/core/utf16.h"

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

namespace {

// One step of a Windows pattern.
enum class Step : unsigned char {
  kLiteral,  // one character, itself
  kAny,      // "?"
  kStar,     // "*"
  kStarDot,  // "*" before ".": never the name's last dot
  kDot,      // "." before "*" or at the end: a dot, or the end of the name
};

struct PatternStep {
  Step step;
  char32_t character;
};

}  // namespace

// Every way of matching at once: `reach` holds the steps the name read so
// far can have led to, so the work stays within pattern length times name
// length however many stars there are.
bool MatchWindowsName(std::u16string_view pattern, std::u16string_view name) {
  std::vector<PatternStep> steps;
  steps.reserve(pattern.size());
  for (std::size_t at = 0, length = 0; at < pattern.size(); at += length) {
    const char32_t c = Utf16CharacterAt(pattern, at, length);
    const bool last = at + length == pattern.size();
    const char32_t next = last ? 0 : pattern[at + length];
    Step step = Step::kLiteral;
    if (c == '*') {
      step = next == '.' ? Step::kStarDot : Step::kStar;
    } else if (c == '?') {
      step = Step::kAny;
    } else if (c == '.' && (last || next == '*')) {
      step = Step::kDot;
    }
    steps.push_back({step, c});
  }
  const std::size_t last_dot = name.rfind(u'.');
  std::vector<bool> reach(steps.size() + 1, false);
  std::vector<bool> next(steps.size() + 1, false);
  // A star may take nothing; at the end of the name a dot step may too.
  auto close = [&](std::vector<bool>& states, bool at_end) {
    for (std::size_t s = 0; s < steps.size(); ++s) {
      const Step step = steps[s].step;
      if (states[s] && (step == Step::kStar || step == Step::kStarDot ||
                        (at_end && step == Step::kDot))) {
        states[s + 1] = true;
      }
    }
  };
  reach[0] = true;
  close(reach, name.empty());
  for (std::size_t at = 0, length = 0; at < name.size(); at += length) {
    const char32_t c = Utf16CharacterAt(name, at, length);
    std::fill(next.begin(), next.end(), false);
    for (std::size_t s = 0; s < steps.size(); ++s) {
      if (!reach[s]) continue;
      switch (steps[s].step) {
        case Step::kStar:
          next[s] = true;
          break;
        case Step::kStarDot:
          if (c != '.' || at != last_dot) next[s] = true;
          break;
        case Step::kAny:
          next[s + 1] = true;
          break;
        case Step::kDot:
          if (c == '.') next[s + 1] = true;
          break;
        case Step::kLiteral:
          if (c == steps[s].character) next[s + 1] = true;
          break;
      }
    }
    reach.swap(next);
    close(reach, at + length == name.size());
  }
  return reach[steps.size()];
}
