// SPDX-License-Identifier: MIT
#include "platform/core/text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace {

struct CharsetCase {
  const char* lcall;
  const char* lcctype;
  const char* lang;
  bool utf8;
};

TEST(CharsetIsUtf8, FirstSetVariableDecidesByItsCodeset) {
  const CharsetCase cases[] = {
      {nullptr, nullptr, nullptr, false},
      {"", "", "", false},
      {"C.UTF-8", nullptr, nullptr, true},
      {nullptr, "en_US.utf8", nullptr, true},
      {nullptr, nullptr, "de_DE.UTF-8@euro", true},
      {nullptr, nullptr, "en_US.Utf-8", true},
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, "POSIX", false},
      {nullptr, nullptr, "en_US.ISO-8859-1", false},
      {nullptr, nullptr, "en_US", false},
      {nullptr, nullptr, "en_US.UTF-16", false},
      {nullptr, nullptr, "sr_RS@latin", false},
      // A codeset mentioned only in the modifier is no codeset.
      {nullptr, nullptr, "en_US@UTF-8", false},
      {nullptr, nullptr, "UTF-8", true},
      // The first variable that is set wins, even over a UTF-8 one later on.
      {"C", "en_US.UTF-8", "en_US.UTF-8", false},
      {nullptr, "POSIX", "en_US.UTF-8", false},
      {"", "C", "en_US.UTF-8", false},
      {"", "", "en_US.UTF-8", true},
      {"en_US.UTF-8", "C", "C", true},
  };
  for (const CharsetCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "LC_ALL=" << (c.lcall ? c.lcall : "(unset)")
                 << " LC_CTYPE=" << (c.lcctype ? c.lcctype : "(unset)")
                 << " LANG=" << (c.lang ? c.lang : "(unset)"));
    EXPECT_EQ(CharsetIsUtf8(c.lcall, c.lcctype, c.lang), c.utf8);
  }
}

struct ShowCase {
  std::string_view name;
  bool utf8;
  std::string_view text;
  std::size_t columns;
};

void ExpectShown(const ShowCase& c) {
  SCOPED_TRACE(testing::Message()
               << "name " << testing::PrintToString(std::string(c.name))
               << (c.utf8 ? " utf8" : " bytes"));
  const ShownText shown = SafeText(c.name, c.utf8);
  EXPECT_EQ(shown.text, c.text);
  EXPECT_EQ(shown.columns, c.columns);
  EXPECT_EQ(DisplayWidth(shown.text, c.utf8), c.columns);
}

TEST(SafeText, HostileBytesBecomeQuestionMarksInBothModes) {
  // clang-format off
  const ShowCase cases[] = {
      {"\x1b[31mred", false, "?[31mred", 8},
      {"\x1b[31mred", true, "?[31mred", 8},
      {"\x1b]0;title\x07", true, "?]0;title?", 10},
      {"a\nb", true, "a?b", 3},
      {"a\rb", false, "a?b", 3},
      {"bell\a", true, "bell?", 5},
      {"del\x7f", true, "del?", 4},
      {"tab\there", true, "tab?here", 8},
      {std::string_view("nul\0x", 5), true, "nul?x", 5},
      // C1 controls: raw bytes are invalid UTF-8, encoded ones are controls.
      {"\x9b" "31m", true, "?31m", 4},
      {"\x9b" "31m", false, "?31m", 4},
      {"\xc2\x9b" "31m", true, "??31m", 5},
      {"\xc2\x85" "x", true, "??x", 3},
      // Reordering and line-ending characters.
      {"txt.\xe2\x80\xae" "exe", true, "txt.???exe", 10},
      {"a\xe2\x80\xa8" "b", true, "a???b", 5},
      {"a\xe2\x80\xa9" "b", true, "a???b", 5},
      {"\xe2\x80\x8e\xe2\x80\x8f", true, "??????", 6},
      {"\xe2\x81\xa6x\xe2\x81\xa9", true, "???x???", 7},
      {"\xd8\x9cx", true, "??x", 3},
      {"\xef\xbb\xbfname", true, "???name", 7},
  };
  // clang-format on
  for (const ShowCase& c : cases) ExpectShown(c);
}

TEST(SafeText, InvalidUtf8GivesOneQuestionMarkPerByte) {
  // clang-format off
  const ShowCase cases[] = {
      {"\x80", true, "?", 1},                        // lone continuation
      {"a\xbf\xbf" "b", true, "a??b", 4},
      {"caf\xc3", true, "caf?", 4},                  // cut off at the end
      {"\xe6\x97" "x", true, "??x", 3},              // cut off before ASCII
      {"\xf0\x9f\x98", true, "???", 3},             // cut off at the end
      {"\xe6\x97\xe6\x97\xa5", true, "??\xe6\x97\xa5", 4},  // then a good one
      {"\xc0\xaf", true, "??", 2},                   // overlong "/"
      {"\xe0\x80\xaf", true, "???", 3},              // overlong, three bytes
      {"\xf0\x80\x80\xaf", true, "????", 4},         // overlong, four bytes
      {"\xed\xa0\x80", true, "???", 3},              // surrogate
      {"\xf4\x90\x80\x80", true, "????", 4},         // beyond U+10FFFF
      {"\xf5\x80\x80\x80", true, "????", 4},
      {"\xfe\xff", true, "??", 2},
  };
  // clang-format on
  for (const ShowCase& c : cases) ExpectShown(c);
}

TEST(SafeText, PrintableCharactersKeptWithTheirColumns) {
  // clang-format off
  const ShowCase cases[] = {
      {"", true, "", 0},
      {"readme.txt", false, "readme.txt", 10},
      {"caf\xc3\xa9.txt", true, "caf\xc3\xa9.txt", 8},
      {"caf\xc3\xa9.txt", false, "caf??.txt", 9},
      {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", true,
       "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 6},  // 日本語
      {"\xed\x95\x9c", true, "\xed\x95\x9c", 2},    // 한
      {"\xef\xbc\xa1", true, "\xef\xbc\xa1", 2},    // fullwidth A
      {"\xf0\x9f\x98\x80", true, "\xf0\x9f\x98\x80", 2},  // U+1F600
      {"\xf0\xa0\x80\x80", true, "\xf0\xa0\x80\x80", 2},  // U+20000
      {"e\xcc\x81", true, "e\xcc\x81", 1},          // e + combining acute
      {"a\xe1\xaa\xb0", true, "a\xe1\xaa\xb0", 1},  // U+1AB0
      {"a\xe2\x83\x90", true, "a\xe2\x83\x90", 1},  // U+20D0
      {"a\xef\xb8\xaf", true, "a\xef\xb8\xaf", 1},  // U+FE2F
      // Edges of the wide ranges; past them, unassigned code points.
      {"\xe1\x85\x9e", true, "\xe1\x85\x9e", 2},    // U+115E
      {"\xe3\x80\xbe", true, "\xe3\x80\xbe", 2},    // U+303E
      {"\xe3\x80\xbf", true, "\xe3\x80\xbf", 1},    // U+303F
      {"\xed\x9e\xa3", true, "\xed\x9e\xa3", 2},    // U+D7A3
      {"\xed\x9e\xa4", true, "???", 3},             // U+D7A4, unassigned
      {"\xef\xbd\xa0", true, "\xef\xbd\xa0", 2},    // U+FF60
      {"\xef\xbd\xa1", true, "\xef\xbd\xa1", 1},    // U+FF61 halfwidth
      {"\xf0\xaa\x9b\x9f", true, "\xf0\xaa\x9b\x9f", 2},  // U+2A6DF
      {"\xf0\xaf\xbf\xbd", true, "????", 4},            // U+2FFFD, unassigned
      {"\xf0\xaf\xbf\xbe", true, "????", 4},            // U+2FFFE, noncharacter
      {"\xc2\xa0", true, "\xc2\xa0", 1},            // U+00A0, first after C1
      {"\xf4\x8f\xbf\xbd", true, "\xf4\x8f\xbf\xbd", 1},  // last plane
  };
  // clang-format on
  for (const ShowCase& c : cases) ExpectShown(c);
}

// The UTF-8 bytes of one code point.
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

struct ClassCase {
  const char* what;
  char32_t code;
  int columns;  // its own width; -1: must not be shown, one "?" a byte
};

// One character of each class between "a" and "b", so that a wrong width
// or a character that swallows its neighbours shows.
TEST(SafeText, EachClassOfCharacterShownAsItShouldBe) {
  const ClassCase cases[] = {
      {"narrow: Latin", U'\u00E9', 1},
      {"narrow: Greek", U'\u03A9', 1},
      {"narrow: private use", U'\uE000', 1},
      {"wide: ideograph", U'\u65E5', 2},
      {"wide: Hangul", U'\uD55C', 2},
      {"wide: fullwidth", U'\uFF21', 2},
      {"emoji: watch", U'\u231A', 2},
      {"emoji: high voltage", U'\u26A1', 2},
      {"emoji: check mark", U'\u2705', 2},
      {"emoji: rocket", U'\U0001F680', 2},
      {"combining: acute", U'\u0301', 0},
      {"combining: Devanagari virama", U'\u094D', 0},
      {"combining: enclosing circle", U'\u20DD', 0},
      {"format: soft hyphen", U'\u00AD', -1},
      {"format: zero-width space", U'\u200B', -1},
      {"format: zero-width non-joiner", U'\u200C', -1},
      {"format: zero-width joiner", U'\u200D', -1},
      {"format: word joiner", U'\u2060', -1},
      {"format: invisible plus", U'\u2064', -1},
      {"format: byte order mark", U'\uFEFF', -1},
      {"format: language tag", U'\U000E0001', -1},
      {"ignorable: variation selector 16", U'\uFE0F', -1},
      {"ignorable: Hangul filler", U'\u3164', -1},
      {"ignorable: combining grapheme joiner", U'\u034F', -1},
      {"unassigned: Greek block", U'\u0378', -1},
      {"unassigned: next to the isolates", U'\u2065', -1},
      {"unassigned: plane 5", U'\U00050000', -1},
      {"noncharacter: U+FDD0", U'\uFDD0', -1},
      {"noncharacter: U+FFFE", 0xFFFE, -1},
      {"noncharacter: U+10FFFF", 0x10FFFF, -1},
      {"bidi: right-to-left override", U'\u202E', -1},
      {"bidi: first strong isolate", U'\u2068', -1},
      {"bidi: right-to-left mark", U'\u200F', -1},
      {"bidi: Arabic letter mark", U'\u061C', -1},
      {"separator: paragraph", U'\u2029', -1},
      {"control: C1 NEL", U'\u0085', -1},
  };
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string character = Utf8(c.code);
    const std::string name = "a" + character + "b";
    if (c.columns < 0) {
      const std::string hidden(character.size(), '?');
      ExpectShown({name, true, "a" + hidden + "b", 2 + character.size()});
    } else {
      ExpectShown({name, true, name, 2 + static_cast<std::size_t>(c.columns)});
    }
    // Without UTF-8 every byte of it is one "?".
    ExpectShown({name, false, "a" + std::string(character.size(), '?') + "b",
                 2 + character.size()});
  }
}

// Sequences a terminal draws as one picture are shown by their parts: the
// joiner and the selector are invisible and become "?".
TEST(SafeText, EmojiSequencesShowTheirJoinersAsQuestionMarks) {
  const std::string family =
      Utf8(U'\U0001F468') + Utf8(U'\u200D') + Utf8(U'\U0001F469');
  ExpectShown(
      {family, true, Utf8(U'\U0001F468') + "???" + Utf8(U'\U0001F469'), 7});
  const std::string heart = Utf8(U'\u2764') + Utf8(U'\uFE0F');
  ExpectShown({heart, true, Utf8(U'\u2764') + "???", 4});
}

TEST(SafeText, LongNamesKeptWhole) {
  const std::string plain(255, 'x');
  ExpectShown({plain, true, plain, 255});
  ExpectShown({plain, false, plain, 255});

  std::string wide;  // 85 ideographs, 255 bytes
  for (int i = 0; i < 85; ++i) wide += "\xe6\x97\xa5";
  ExpectShown({wide, true, wide, 170});
  ExpectShown({wide, false, std::string(255, '?'), 255});

  const std::string hostile(255, '\x1b');
  ExpectShown({hostile, true, std::string(255, '?'), 255});
}

// True when `text` holds a byte sequence that must never reach the terminal.
bool HasUnsafeBytes(std::string_view text, bool utf8) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7f) return true;
    if (!utf8 && b >= 0x80) return true;
  }
  if (!utf8) return false;
  static constexpr std::string_view kForbidden[] = {
      "\xe2\x80\x8e", "\xe2\x80\x8f", "\xe2\x80\xa8", "\xe2\x80\xa9",
      "\xe2\x80\xaa", "\xe2\x80\xab", "\xe2\x80\xac", "\xe2\x80\xad",
      "\xe2\x80\xae", "\xe2\x81\xa6", "\xe2\x81\xa7", "\xe2\x81\xa8",
      "\xe2\x81\xa9", "\xd8\x9c",     "\xef\xbb\xbf", "\xe2\x80\x8b",
      "\xe2\x80\x8c", "\xe2\x80\x8d", "\xe2\x81\xa0", "\xe2\x81\xa4",
      "\xc2\xad",     "\xef\xbf\xbe", "\xef\xbf\xbf", "\xef\xb7\x90",
  };
  for (std::string_view forbidden : kForbidden) {
    if (text.find(forbidden) != std::string_view::npos) return true;
  }
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i + 1]);
    if (text[i] == '\xc2' && b >= 0x80 && b <= 0x9f) return true;  // C1
  }
  return false;
}

// Every name, however made: each byte is kept or becomes one "?", nothing
// unsafe is left, the result is its own safe form and its width is columns.
void CheckSafe(std::string_view name, bool utf8) {
  const ShownText shown = SafeText(name, utf8);
  bool good = shown.text.size() == name.size();
  for (std::size_t i = 0; good && i < name.size(); ++i) {
    good = shown.text[i] == name[i] || shown.text[i] == '?';
  }
  good = good && !HasUnsafeBytes(shown.text, utf8) &&
         SafeText(shown.text, utf8).text == shown.text &&
         DisplayWidth(shown.text, utf8) == shown.columns &&
         DisplayWidth(name, utf8) == shown.columns &&
         shown.columns <= 2 * name.size();
  if (!good) {
    ADD_FAILURE() << "name " << testing::PrintToString(std::string(name))
                  << (utf8 ? " utf8" : " bytes") << " shown as "
                  << testing::PrintToString(shown.text) << ", " << shown.columns
                  << " columns";
  }
}

TEST(SafeText, NoByteSequenceSurvivesUnsafe) {
  std::string name;
  for (const bool utf8 : {false, true}) {
    for (int a = 0; a < 256; ++a) {
      for (int b = 0; b < 256; ++b) {
        name = {static_cast<char>(a), static_cast<char>(b)};
        CheckSafe(name, utf8);
      }
    }
  }
  // Every three-byte character and its neighbours (the last byte one short
  // of and one past the continuations), and the four-byte leads with a spread
  // of endings.
  for (int a = 0xe0; a <= 0xef; ++a) {
    for (int b = 0x80; b <= 0xbf; ++b) {
      for (int c = 0x7f; c <= 0xc0; ++c) {
        name = {static_cast<char>(a), static_cast<char>(b),
                static_cast<char>(c)};
        CheckSafe(name, true);
      }
    }
  }
  for (int a = 0xf0; a <= 0xf5; ++a) {
    for (int b = 0x80; b <= 0xbf; ++b) {
      for (int c = 0x80; c <= 0xbf; ++c) {
        for (const int d : {0x41, 0x80, 0xbf, 0xc0}) {
          name = {static_cast<char>(a), static_cast<char>(b),
                  static_cast<char>(c), static_cast<char>(d)};
          CheckSafe(name, true);
        }
      }
    }
  }
}

TEST(DisplayWidth, CountsBytesUnlessUtf8) {
  EXPECT_EQ(DisplayWidth("caf\xc3\xa9", false), 5u);
  EXPECT_EQ(DisplayWidth("caf\xc3\xa9", true), 4u);
  EXPECT_EQ(DisplayWidth("", true), 0u);
}

TEST(BoxChar, LightHorizontalLineOneColumnWide) {
  EXPECT_EQ(BoxChar(true), "\xe2\x94\x80");
  EXPECT_EQ(BoxChar(false), "-");
  EXPECT_EQ(DisplayWidth(BoxChar(true), true), 1u);
}

}  // namespace
