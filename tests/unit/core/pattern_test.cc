// SPDX-License-Identifier: MIT
#include "platform/core/pattern.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Table-driven checks of MatchName, SplitSpec and MatchWindowsName, each row giving the input and
// the expected result. MatchName is also run against ReferenceMatch, a plain recursive matcher,
// over all short lists drawn from two small alphabets: AllSequences makes the lists, Joined turns
// them into the strings that MatchName takes, and Bytes splits them so that the same reference
// serves byte mode. Further tests use long names with many stars, where a matcher that backtracks
// through every split would not finish. The tests share no state and can run in any order.
struct MatchCase {
  std::string_view pattern;
  std::string_view name;
  bool utf8;
  bool matches;
};

TEST(MatchName, Wildcards) {
  const MatchCase cases[] = {
      {"*", "a", false, true},
      {"*", ".profile", false, true},
      {"*", "", false, true},
      {"*.*", "readme", false, false},
      {"*.*", "readme.txt", false, true},
      {"*.*", "a.b.c", false, true},
      {"*.*", ".", false, true},
      {"*.o", "main.o", false, true},
      {"*.o", "main.c", false, false},
      {"*.o", "main.obj", false, false},
      {"*.o", ".o", false, true},
      {"a*", "a", false, true},
      {"a*b", "axxbxxb", false, true},
      {"a*b", "axxbxxc", false, false},
      {"*ab", "aab", false, true},
      {"*aab", "aaab", false, true},
      {"**", "abc", false, true},
      {"a**b", "ab", false, true},
      {"?", "a", false, true},
      {"?", "", false, false},
      {"?", "ab", false, false},
      {"??.c", "ab.c", false, true},
      {"??.c", "a.c", false, false},
      {"?*", "", false, false},
      {"*?", "x", false, true},
      {"*?", "", false, false},
      {"a?c*", "abcdef", false, true},
      // Exact, case-sensitive bytes; no classes, no escapes.
      {"Makefile", "Makefile", false, true},
      {"Makefile", "makefile", false, false},
      {"A*", "abc", false, false},
      {"[ab]", "a", false, false},
      {"[ab]", "[ab]", false, true},
      {"a\\*", "a\\bc", false, true},
      {"a\\*", "a*", false, false},
      {"abc", "ab", false, false},
      {"ab", "abc", false, false},
      {"", "", false, true},
      {"", "a", false, false},
  };
  for (const MatchCase& c : cases) {
    // Each row runs in both modes and its own utf8 field is not read. One expected result serves
    // both because the patterns and names here are pure ASCII, where a byte and a character are
    // the same thing. A row with a byte of 0x80 or above belongs in the next test, which does read
    // the field.
    for (const bool utf8 : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "pattern \"" << c.pattern << "\" name \"" << c.name
                   << "\"" << (utf8 ? " utf8" : " bytes"));
      EXPECT_EQ(MatchName(c.pattern, c.name, utf8), c.matches);
    }
  }
}

TEST(MatchName, QuestionMarkTakesOneCharacter) {
  const MatchCase cases[] = {
      {"?", "\xc3\xa9", true, true},  // é
      {"?", "\xc3\xa9", false, false},
      {"??", "\xc3\xa9", true, false},
      {"??", "\xc3\xa9", false, true},
      {"caf?.txt", "caf\xc3\xa9.txt", true, true},
      {"caf?.txt", "caf\xc3\xa9.txt", false, false},
      {"?", "\xe6\x97\xa5", true, true},      // 日
      {"?", "\xf0\x9f\x98\x80", true, true},  // U+1F600
      {"*?", "\xf0\x9f\x98\x80", true, true},
      {"*??", "\xf0\x9f\x98\x80", true, false},
      {"?\xc3\xa9", "a\xc3\xa9", true, true},
      {"*\xc3\xa9", "\xc3\xa9\xc3\xa9", true, true},
      // A "*" grows by whole characters: it never leaves the tail of one
      // for "?" to take as stray bytes.
      {"*??ab",
       "\xe6\x97\xa5"
       "ab",
       true, false},
      {"*??ab",
       "\xe6\x97\xa5"
       "ab",
       false, true},
      // Each byte of invalid UTF-8 is a character of its own.
      {"?", "\xff", true, true},
      {"?", "\x80", true, true},
      {"?", "\xc3", true, true},
      {"??", "\xe6\x97", true, true},  // cut-off sequence
      {"?", "\xe6\x97", true, false},
      {"??x", "\xe6\x97x", true, true},
      {"???", "\xe6\x97\xe6\x97\xa5", true, true},  // two strays, then 日
      {"??", "\xc0\xaf", true, true},               // overlong
      {"?", "\xc0\xaf", true, false},
      {"???", "\xe0\x80\xaf", true, true},
      {"????", "\xf0\x80\x80\xaf", true, true},
      {"???", "\xed\xa0\x80", true, true},       // surrogate
      {"????", "\xf4\x90\x80\x80", true, true},  // beyond U+10FFFF
      {"*", "\xff\xfe", true, true},
      {"\xff*", "\xff\x80", true, true},
  };
  for (const MatchCase& c : cases) {
    // The strings go through PrintToString since many hold bytes that are not valid text and would
    // garble the failure message.
    SCOPED_TRACE(testing::Message()
                 << "pattern " << testing::PrintToString(std::string(c.pattern))
                 << " name " << testing::PrintToString(std::string(c.name))
                 << (c.utf8 ? " utf8" : " bytes"));
    EXPECT_EQ(MatchName(c.pattern, c.name, c.utf8), c.matches);
  }
}

TEST(MatchName, ManyStarsStayFast) {
  // Recursion that tries every split would take years on these.
  const std::string name(255, 'a');
  // The name has no "b", so the last character of the pattern can never match and the matcher has
  // to give up on every star before it answers. Only the results are asserted; a slow matcher
  // shows as a test that does not end.
  EXPECT_FALSE(MatchName("*a*a*a*a*a*a*b", name, false));
  EXPECT_FALSE(MatchName("*a*a*a*a*a*a*a*a*a*a*a*a*b", name, true));
  EXPECT_FALSE(MatchName("*?*?*?*?*?*?*?*?*?*?*?*?b", name, true));
  EXPECT_TRUE(MatchName("*a*a*a*a*a*a*a", name, false));
  // As many stars as the name has characters: most of them have to match nothing.
  EXPECT_TRUE(MatchName(std::string(255, '*'), name, false));
}

// Tries every way of matching: a plain reference for the greedy matcher.
// Both sides are lists of characters; "*" and "?" in the pattern are the
// wildcards.
bool ReferenceMatch(const std::vector<std::string>& pattern, std::size_t p,
                    const std::vector<std::string>& name, std::size_t n) {
  // The pattern is used up, so this is a match only if the name is too; "ab" against "abc" fails
  // here.
  if (p == pattern.size()) return n == name.size();
  if (pattern[p] == "*") {
    // Starts at n, where the star takes nothing, and includes name.size(), where it takes all the
    // rest. Without that last value "*" would not match "a".
    for (std::size_t taken = n; taken <= name.size(); ++taken) {
      if (ReferenceMatch(pattern, p + 1, name, taken)) return true;
    }
    return false;
  }
  // This has to come after the star case, since a star can still match when no name is left: "a*"
  // against "a" reaches the star with n == 1 == name.size() and succeeds.
  if (n == name.size()) return false;
  // Elements are compared whole, so what counts as one character is decided by how the caller cut
  // up the lists.
  if (pattern[p] != "?" && pattern[p] != name[n]) return false;
  return ReferenceMatch(pattern, p + 1, name, n + 1);
}

std::vector<std::string> Bytes(const std::vector<std::string>& characters) {
  std::vector<std::string> bytes;
  for (const std::string& c : characters) {
    for (const char b : c) bytes.push_back(std::string(1, b));
  }
  return bytes;
}

std::string Joined(const std::vector<std::string>& characters) {
  std::string text;
  for (const std::string& c : characters) text += c;
  return text;
}

// Every list of up to `longest` characters drawn from `alphabet`.
std::vector<std::vector<std::string>> AllSequences(
    const std::vector<std::string>& alphabet, std::size_t longest) {
  std::vector<std::vector<std::string>> all{{}};
  // The list grows while it is walked, so the loop uses an index and reads size() afresh each
  // time; iterators would be invalidated by push_back. It ends because lists of the full length
  // are not extended.
  for (std::size_t from = 0; from < all.size(); ++from) {
    if (all[from].size() == longest) continue;
    for (const std::string& c : alphabet) {
      // A copy, not a reference, because the shorter list must stay in the result as it is.
      std::vector<std::string> longer = all[from];
      longer.push_back(c);
      all.push_back(longer);
    }
  }
  return all;
}

TEST(MatchName, AgreesWithTryingEverySplit) {
  // "\x80" after any of these is a stray byte, so each entry is exactly one
  // character in UTF-8.
  const auto patterns = AllSequences({"*", "?", "a", "\xc3\xa9"}, 4);
  // Four entries and lengths 0 to 4 give 1 + 4 + 16 + 64 + 256 = 341 lists on each side, or
  // 116,281 pairs. A longer limit or a larger alphabet multiplies that quickly.
  const auto names = AllSequences({"a", "\xc3\xa9", "\x80", "\xe6\x97\xa5"}, 4);
  for (const auto& pattern : patterns) {
    const std::string joinedPattern = Joined(pattern);
    const auto patternBytes = Bytes(pattern);
    for (const auto& name : names) {
      const std::string joinedName = Joined(name);
      const bool utf8 = ReferenceMatch(pattern, 0, name, 0);
      const bool bytes = ReferenceMatch(patternBytes, 0, Bytes(name), 0);
      // Reports only on a disagreement, with both expected results in one message. ADD_FAILURE
      // does not stop the test, so the remaining pairs are still tried.
      if (MatchName(joinedPattern, joinedName, true) != utf8 ||
          MatchName(joinedPattern, joinedName, false) != bytes) {
        ADD_FAILURE() << "pattern " << testing::PrintToString(joinedPattern)
                      << " name " << testing::PrintToString(joinedName)
                      << ": expected " << utf8 << " in UTF-8, " << bytes
                      << " in bytes";
      }
    }
  }
}

struct SplitCase {
  std::string_view spec;
  std::string_view directory;
  std::string_view pattern;
};

TEST(SplitSpec, AtTheLastSlash) {
  // Only the last slash is dropped: "a//b" is cut at index 2, which leaves "a/" and "b". Two cases
  // have no text before that slash to use: a spec without a slash gets ".", and "/x" keeps "/" so
  // that it still means the root.
  const SplitCase cases[] = {
      {"*.o", ".", "*.o"},
      {"", ".", ""},
      {"/x", "/", "x"},
      {"/", "/", ""},
      {"a/b/*.o", "a/b", "*.o"},
      {"a/", "a", ""},
      {"./x", ".", "x"},
      {"../*", "..", "*"},
      {"a//b", "a/", "b"},
      {"//x", "/", "x"},
      {"/usr/lib/*.so", "/usr/lib", "*.so"},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "spec \"" << c.spec << "\"");
    const SpecParts parts = SplitSpec(c.spec);
    EXPECT_EQ(parts.directory, c.directory);
    EXPECT_EQ(parts.pattern, c.pattern);
  }
}

TEST(SplitSpec, PartsAreViewsIntoTheSpec) {
  const std::string spec = "dir/sub/*.txt";
  const SpecParts parts = SplitSpec(spec);
  // Compares addresses, not text, so a copy with equal contents would fail. The pattern starts at
  // 8, just after "dir/sub/" (3 + 1 + 3 + 1). Views like these are valid only as long as the
  // spec's own storage, which is why the spec is a named string here.
  EXPECT_EQ(parts.directory.data(), spec.data());
  EXPECT_EQ(parts.pattern.data(), spec.data() + 8);
  const std::string bare = "name";
  // Only the pattern is checked, as the "." given for the directory does not occur in "name".
  EXPECT_EQ(SplitSpec(bare).pattern.data(), bare.data());
}

struct WindowsCase {
  std::u16string pattern;
  std::u16string name;
  bool matches;
};

// Names with and without an extension as Windows searches them; otherwise
// the rules of MatchName, "?" one whole character.
TEST(MatchWindowsName, DotsAndExtensionsAsWindowsHasThem) {
  // The dot is where this differs from MatchName: "*.*" matches "README", which has no dot, and
  // "readme.*" matches "readme". A final dot in the pattern asks for a name without an extension,
  // so "*." takes "README" but not "a.txt" or ".profile". The dot is not optional everywhere:
  // "*.txt" does not match "txt", nor "a.*b" match "ab".
  const WindowsCase cases[] = {
      {u"*.*", u"README", true},
      {u"*.*", u"a.txt", true},
      {u"*.*", u"a.b.c", true},
      {u"*.*", u".profile", true},
      {u"*.", u"README", true},
      {u"*.", u"Makefile", true},
      {u"*.", u"a.txt", false},
      {u"*.", u"a.b.c", false},
      {u"*.", u".profile", false},
      {u"read*.", u"readme", true},
      {u"read*.", u"readme.txt", false},
      {u"readme.*", u"readme", true},
      {u"readme.*", u"readme.txt", true},
      {u"readme.*", u"readmex", false},
      {u"readme.", u"readme", true},
      {u"readme.", u"readme.txt", false},
      {u"a*.*", u"abc", true},
      {u"a*.*", u"bc", false},
      {u"*.txt", u"a.txt", true},
      {u"*.txt", u"a.b.txt", true},
      {u"*.txt", u"a.txt.bak", false},
      {u"*.txt", u"txt", false},
      {u"*.txt", u"a.txtx", false},
      {u"*.t*", u"a.b.tx", true},
      {u"*.t*", u"a.t.b", true},
      {u"a.*b", u"ab", false},
      {u"a.*b", u"a.xb", true},
      // The rest as MatchName has it.
      {u"*", u"", true},
      {u"*", u"anything.at.all", true},
      {u"?", u"", false},
      {u"?.txt", u"a.txt", true},
      {u"?.txt", u".txt", false},
      {u"??.txt", u"a.txt", false},
      {u"a?c", u"abc", true},
      {u"a*b*c", u"axxbyyc", true},
      {u"a*b*c", u"axxbyy", false},
      {u"abc", u"abcd", false},
      {u"", u"", true},
      {u"", u"a", false},
  };
  for (const WindowsCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "pattern " << testing::PrintToString(c.pattern) << " name "
                 << testing::PrintToString(c.name));
    EXPECT_EQ(MatchWindowsName(c.pattern, c.name), c.matches);
  }
}

// "?" takes a character beyond the first plane (two units) whole, and a lone
// surrogate as one; a full-width "＊" is a character like any other.
TEST(MatchWindowsName, CharactersNotUnits) {
  const std::u16string emoji = u"\U0001F600.txt";
  const std::u16string lone{char16_t{0xD800}, u'.', u't'};
  const WindowsCase cases[] = {
      {u"?.txt", emoji, true},
      {u"??.txt", emoji, false},
      {u"*?.txt", emoji, true},
      {u"?.t", lone, true},
      {u"\uFF0A.txt", u"a.txt", false},
      {u"\uFF0A.txt", u"\uFF0A.txt", true},
      {u"\u0416x.txt", u"\u0416x.txt", true},
      {u"\u0416x.txt", u"ax.txt", false},
  };
  for (const WindowsCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "pattern " << testing::PrintToString(c.pattern) << " name "
                 << testing::PrintToString(c.name));
    EXPECT_EQ(MatchWindowsName(c.pattern, c.name), c.matches);
  }
}

TEST(MatchWindowsName, ManyStarsStayFast) {
  const std::u16string name(255, u'a');
  EXPECT_FALSE(MatchWindowsName(u"*a*a*a*a*a*a*a*a*a*a*a*a*b", name));
  // The name ends in "x" and the pattern in "b", so this fails however the stars are placed, with
  // a dot in the name for the extension rules to deal with.
  EXPECT_FALSE(MatchWindowsName(u"*.*.*.*.*.*.*.*.*.*.*.*.b", name + u".x"));
  EXPECT_TRUE(MatchWindowsName(std::u16string(255, u'*'), name));
}

}  // namespace
