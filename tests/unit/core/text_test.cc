// SPDX-License-Identifier: MIT
#include "platform/core/text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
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

TEST(SafeText, HostileCharactersEscapedInBothModes) {
  // clang-format off
  const ShowCase cases[] = {
      {"\x1b[31mred", false, "\\u001B[31mred", 13},
      {"\x1b[31mred", true, "\\u001B[31mred", 13},
      {"\x1b]0;title\x07", true, "\\u001B]0;title\\u0007", 20},
      {"a\nb", true, "a\\u000Ab", 8},
      {"a\rb", false, "a\\u000Db", 8},
      {"bell\a", true, "bell\\u0007", 10},
      {"del\x7f", true, "del\\u007F", 9},
      {"tab\there", true, "tab\\u0009here", 13},
      {std::string_view("nul\0x", 5), true, "nul\\u0000x", 10},
      // C1 controls: raw bytes are invalid UTF-8, encoded ones are controls,
      // one escape for the character.
      {"\x9b" "31m", true, "\\x9B31m", 7},
      {"\x9b" "31m", false, "\\x9B31m", 7},
      {"\xc2\x9b" "31m", true, "\\u009B31m", 9},
      {"\xc2\x9b" "31m", false, "\\xC2\\x9B31m", 11},
      {"\xc2\x85" "x", true, "\\u0085x", 7},
      // Reordering and line-ending characters.
      {"txt.\xe2\x80\xae" "exe", true, "txt.\\u202Eexe", 13},
      {"a\xe2\x80\xa8" "b", true, "a\\u2028b", 8},
      {"a\xe2\x80\xa9" "b", true, "a\\u2029b", 8},
      {"\xe2\x80\x8e\xe2\x80\x8f", true, "\\u200E\\u200F", 12},
      {"\xe2\x81\xa6x\xe2\x81\xa9", true, "\\u2066x\\u2069", 13},
      {"\xd8\x9cx", true, "\\u061Cx", 7},
      {"\xef\xbb\xbfname", true, "\\uFEFFname", 10},
      // The name's own backslashes are doubled, so that nothing in a name
      // can pass for an escape.
      {"a\\b", true, "a\\\\b", 4},
      {"a\\b", false, "a\\\\b", 4},
      {"\\x41", true, "\\\\x41", 5},
      {"\\u0085", false, "\\\\u0085", 7},
  };
  // clang-format on
  for (const ShowCase& c : cases) ExpectShown(c);
}

TEST(SafeText, InvalidUtf8GivesOneEscapePerByte) {
  // clang-format off
  const ShowCase cases[] = {
      {"\x80", true, "\\x80", 4},                       // lone continuation
      {"a\xbf\xbf" "b", true, "a\\xBF\\xBFb", 10},
      {"caf\xc3", true, "caf\\xC3", 7},                 // cut off at the end
      {"\xe6\x97" "x", true, "\\xE6\\x97x", 9},         // cut off before ASCII
      {"\xf0\x9f\x98", true, "\\xF0\\x9F\\x98", 12},    // cut off at the end
      {"\xe6\x97\xe6\x97\xa5", true, "\\xE6\\x97\xe6\x97\xa5", 10},  // then a good one
      {"\xc0\xaf", true, "\\xC0\\xAF", 8},              // overlong "/"
      {"\xe0\x80\xaf", true, "\\xE0\\x80\\xAF", 12},    // overlong, three bytes
      {"\xf0\x80\x80\xaf", true, "\\xF0\\x80\\x80\\xAF", 16},  // four bytes
      {"\xed\xa0\x80", true, "\\xED\\xA0\\x80", 12},    // surrogate
      {"\xf4\x90\x80\x80", true, "\\xF4\\x90\\x80\\x80", 16},  // past U+10FFFF
      {"\xf5\x80\x80\x80", true, "\\xF5\\x80\\x80\\x80", 16},
      {"\xfe\xff", true, "\\xFE\\xFF", 8},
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
      {"caf\xc3\xa9.txt", false, "caf\\xC3\\xA9.txt", 15},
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
      {"\xed\x9e\xa4", true, "\\uD7A4", 6},         // U+D7A4, unassigned
      {"\xef\xbd\xa0", true, "\xef\xbd\xa0", 2},    // U+FF60
      {"\xef\xbd\xa1", true, "\xef\xbd\xa1", 1},    // U+FF61 halfwidth
      {"\xf0\xaa\x9b\x9f", true, "\xf0\xaa\x9b\x9f", 2},  // U+2A6DF
      {"\xf0\xaf\xbf\xbd", true, "\\U0002FFFD", 10},    // U+2FFFD, unassigned
      {"\xf0\xaf\xbf\xbe", true, "\\U0002FFFE", 10},    // U+2FFFE, noncharacter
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
  int columns;  // its own width; -1: must not be shown, one escape for it
};

// The escape of a code point that may not be shown.
std::string Escape(char32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, code > 0xFFFF ? "\\U%08X" : "\\u%04X",
                static_cast<unsigned>(code));
  return text;
}

// Every byte of `bytes` escaped.
std::string ByteEscapes(std::string_view bytes) {
  std::string text;
  for (const char byte : bytes) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%02X",
                  static_cast<unsigned>(static_cast<unsigned char>(byte)));
    text += escape;
  }
  return text;
}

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
      const std::string hidden = Escape(c.code);
      ExpectShown({name, true, "a" + hidden + "b", 2 + hidden.size()});
    } else {
      ExpectShown({name, true, name, 2 + static_cast<std::size_t>(c.columns)});
    }
    // Without UTF-8 every byte of it is escaped.
    const std::string bytes = ByteEscapes(character);
    ExpectShown({name, false, "a" + bytes + "b", 2 + bytes.size()});
  }
}

// Sequences a terminal draws as one picture are shown by their parts: the
// joiner and the selector are invisible and are escaped.
TEST(SafeText, EmojiSequencesShowTheirJoinersEscaped) {
  const std::string family =
      Utf8(U'\U0001F468') + Utf8(U'\u200D') + Utf8(U'\U0001F469');
  ExpectShown({family, true,
               Utf8(U'\U0001F468') + "\\u200D" + Utf8(U'\U0001F469'), 10});
  const std::string heart = Utf8(U'\u2764') + Utf8(U'\uFE0F');
  ExpectShown({heart, true, Utf8(U'\u2764') + "\\uFE0F", 7});
}

TEST(SafeText, LongNamesKeptWhole) {
  const std::string plain(255, 'x');
  ExpectShown({plain, true, plain, 255});
  ExpectShown({plain, false, plain, 255});

  std::string wide;  // 85 ideographs, 255 bytes
  for (int i = 0; i < 85; ++i) wide += "\xe6\x97\xa5";
  ExpectShown({wide, true, wide, 170});
  ExpectShown({wide, false, ByteEscapes(wide), 1020});

  const std::string hostile(255, '\x1b');
  std::string escaped;
  for (int i = 0; i < 255; ++i) escaped += "\\u001B";
  ExpectShown({hostile, true, escaped, 1530});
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

// The name read back from what SafeText showed, undoing its escapes; false
// when the text holds a backslash that begins no escape of the form shown.
bool ReadBack(std::string_view shown, std::string& name) {
  name.clear();
  for (std::size_t at = 0; at < shown.size();) {
    if (shown[at] != '\\') {
      name += shown[at++];
      continue;
    }
    if (at + 1 >= shown.size()) return false;
    const char kind = shown[at + 1];
    if (kind == '\\') {
      name += '\\';
      at += 2;
      continue;
    }
    const std::size_t digits = kind == 'x' ? 2 : kind == 'u' ? 4 : 8;
    if ((kind != 'x' && kind != 'u' && kind != 'U') ||
        at + 2 + digits > shown.size()) {
      return false;
    }
    const std::string hex(shown.substr(at + 2, digits));
    if (hex.find_first_not_of("0123456789ABCDEF") != std::string::npos) {
      return false;
    }
    const auto value = static_cast<char32_t>(std::stoul(hex, nullptr, 16));
    name +=
        kind == 'x' ? std::string(1, static_cast<char>(value)) : Utf8(value);
    at += 2 + digits;
  }
  return true;
}

// Every name, however made: nothing unsafe is left, the name can be read
// back from what is shown (so no two names look alike), and its width is
// columns.
void CheckSafe(std::string_view name, bool utf8) {
  const ShownText shown = SafeText(name, utf8);
  std::string back;
  const bool good = ReadBack(shown.text, back) && back == name &&
                    !HasUnsafeBytes(shown.text, utf8) &&
                    DisplayWidth(shown.text, utf8) == shown.columns &&
                    shown.columns <= 10 * name.size();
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

TEST(DisplayWidth, CountsColumnsOfSafeText) {
  EXPECT_EQ(DisplayWidth("caf\xc3\xa9", true), 4u);
  EXPECT_EQ(DisplayWidth("caf\\xC3\\xA9", false), 11u);
  // A backslash takes one column on the screen.
  EXPECT_EQ(DisplayWidth("a\\\\b", false), 4u);
  EXPECT_EQ(DisplayWidth("", true), 0u);
}

TEST(BoxChar, LightHorizontalLineOneColumnWide) {
  EXPECT_EQ(BoxChar(true), "\xe2\x94\x80");
  EXPECT_EQ(BoxChar(false), "-");
  EXPECT_EQ(DisplayWidth(BoxChar(true), true), 1u);
}

}  // namespace
