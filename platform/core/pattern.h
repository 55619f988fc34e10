// SPDX-License-Identifier: MIT
// Wildcard matching of one file name. Pure.
#ifndef ZAP_PLATFORM_CORE_PATTERN_H
#define ZAP_PLATFORM_CORE_PATTERN_H

#include <string_view>

// True when the whole of `name` matches `pattern`: "*" matches any run of
// characters (none included, dots included), "?" exactly one character (one
// whole UTF-8 character when `utf8`, a stray byte of invalid UTF-8 counting as
// one), every other byte itself, case-sensitively.
bool MatchName(std::string_view pattern, std::string_view name, bool utf8);

// True when `pattern` has no "*" and no "?": it matches one name only,
// itself, which can be looked up instead of searched for.
constexpr bool IsLiteral(std::string_view pattern) {
  return pattern.find_first_of("*?") == std::string_view::npos;
}

// The Windows rules for one file name, as its directory search has them:
// "*" and "?" as above, "?" taking one whole character (a surrogate pair is
// one, a lone surrogate one too), with what Windows adds for names with and
// without an extension:
//   - a "*" before a "." never takes the name's last dot, so "*." and "*.x"
//     look at the extension itself;
//   - a "." before a "*", or at the end of the pattern, also matches the end
//     of a name that has no more dots: "*.*" matches every name, "*." the
//     names without an extension, "readme.*" the name "readme".
// Units compare as they are: the caller folds case on both sides first.
bool MatchWindowsName(std::u16string_view pattern, std::u16string_view name);

// A file spec split at its last "/": the directory part, taken literally
// ("." when the spec has none, "/" for a spec directly under the root), and
// the name pattern (empty for a spec that ends in "/", which matches nothing).
struct SpecParts {
  std::string_view directory;
  std::string_view pattern;
};
SpecParts SplitSpec(std::string_view spec);

#endif
