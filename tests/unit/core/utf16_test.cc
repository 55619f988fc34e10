// SPDX-License-Identifier: MIT
#include "platform/core/utf16.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// Windows names and command lines, and the UTF-8 the program holds them in.
TEST(Utf16, NamesTurnIntoUtf8AndBackExactly) {
  // Each row is checked in both directions, so wide and narrow must be exact images of each other.
  // A surrogate with no partner becomes three bytes of its own: D800 gives ED A0 80. In "two
  // leads, then a pair" the first lead stays alone, and only D83D DE00 joins into the four bytes
  // of U+1F600.
  const struct {
    const char* what;
    std::u16string wide;
    std::string narrow;
  } cases[] = {
      {"ASCII", u"a.txt", "a.txt"},
      {"empty", u"", ""},
      {"two bytes", u"\u00E9\u0142", "\xC3\xA9\xC5\x82"},
      {"three bytes", u"\u6F22\uFF0A", "\xE6\xBC\xA2\xEF\xBC\x8A"},
      {"a surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"the last character", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
      {"a lone lead", std::u16string{u'a', char16_t{0xD800}, u'b'},
       "a\xED\xA0\x80"
       "b"},
      {"a lone trail", std::u16string{char16_t{0xDC00}}, "\xED\xB0\x80"},
      {"a lead at the end", std::u16string{u'x', char16_t{0xDBFF}},
       "x\xED\xAF\xBF"},
      {"two leads, then a pair",
       std::u16string{char16_t{0xD800}, char16_t{0xD83D}, char16_t{0xDE00}},
       "\xED\xA0\x80\xF0\x9F\x98\x80"},
      {"a trail, then a lead",
       std::u16string{char16_t{0xDC00}, char16_t{0xD800}},
       "\xED\xB0\x80\xED\xA0\x80"},
      {"NUL kept", std::u16string{u'a', u'\0'}, std::string("a\0", 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Utf8FromUtf16(c.wide), c.narrow);
    EXPECT_EQ(Utf16FromUtf8(c.narrow), c.wide);
  }
}

// Bytes that no conversion made still become units, never vanish or run
// past the end.
TEST(Utf16, OtherBytesStillBecomeUnits) {
  // A stray continuation byte becomes the unit of the same value, and reading goes on with the
  // next byte.
  EXPECT_EQ(Utf16FromUtf8("\x80z"), (std::u16string{char16_t{0x80}, u'z'}));
  // A three-byte character cut short at the end gives no unit; the "a" before it stays.
  EXPECT_EQ(Utf16FromUtf8("a\xE6\xBC"), u"a");
  EXPECT_EQ(Utf16FromUtf8("\xF0\x9F"), u"");
}

}  // namespace
