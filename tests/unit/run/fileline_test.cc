// SPDX-License-Identifier: MIT
#include "run/fileline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/text.h"

namespace {

// Checks the text of one file line, from its two-digit numbers up to the whole. A raw name goes
// through SafeText, which escapes what can't be shown and counts columns; FileLine takes the text
// and that count, then adds size, date and time. ShownName is checked by itself with bytes that a
// terminal would act on.
TEST(LeadingZero, SingleDigitsGetAZeroInFront) {
  const struct {
    int n;
    std::string_view text;
  } cases[] = {
      {0, "00"},  {5, "05"},    {9, "09"},      {10, "10"},     {12, "12"},
      {59, "59"}, {100, "100"}, {1980, "1980"}, {2107, "2107"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(LEADINGZERO(c.n), c.text);
  }
}

// line is the complete expected text, with the space at its end.
struct LineCase {
  const char* what;
  std::string_view name;  // as found: made safe here as the console does
  std::int64_t size;
  DATETIME when;
  std::string_view line;
};

// The 42 columns are 12 for the name, 8 for the size, 2 spaces, 10 for the date, a space, 8 for
// the time and a last space. From eight digits on, the name is set right in 11 columns and one
// space follows: README with 12345678 still makes 42, while nine digits make 43 and ten make 44.
TEST(FileLine, FieldsAndWidths) {
  // Day, month, hour, minute and second have one digit each and differ, so a lost zero or two
  // swapped fields would show.
  const DATETIME march{1980, 3, 5, 9, 7, 2};
  const DATETIME midnight{1980, 1, 1, 0, 0, 0};
  const DATETIME late{2024, 12, 31, 23, 59, 58};
  const LineCase cases[] = {
      {"the 42-column example", "README", 512, march,
       "      README     512  05/03/1980 09:07:02 "},
      {"a 12-character name fills its field", "ABCDEFGH.TXT", 512, march,
       "ABCDEFGH.TXT     512  05/03/1980 09:07:02 "},
      {"size 0", "README", 0, march,
       "      README       0  05/03/1980 09:07:02 "},
      {"seven digits touch nothing", "ABCDEFGH.TXT", 1234567, march,
       "ABCDEFGH.TXT 1234567  05/03/1980 09:07:02 "},
      // A size that fills its field is kept one space from the name, in
      // the name's field where it has room, else pushing the line right.
      {"eight digits, a short name", "README", 12345678, march,
       "     README 12345678  05/03/1980 09:07:02 "},
      {"eight digits, an 11-character name", "ABCDEFG.TXT", 12345678, march,
       "ABCDEFG.TXT 12345678  05/03/1980 09:07:02 "},
      {"eight digits, a 12-character name", "ABCDEFGH.TXT", 12345678, march,
       "ABCDEFGH.TXT 12345678  05/03/1980 09:07:02 "},
      {"nine digits", "report.bak", 123456789, march,
       " report.bak 123456789  05/03/1980 09:07:02 "},
      {"nine digits, a 12-character name", "ABCDEFGH.TXT", 123456789, march,
       "ABCDEFGH.TXT 123456789  05/03/1980 09:07:02 "},
      {"ten digits", "a.x", 1234567890, march,
       "        a.x 1234567890  05/03/1980 09:07:02 "},
      {"midnight on 1 January 1980", "README", 1, midnight,
       "      README       1  01/01/1980 00:00:00 "},
      {"the last second of a year", "README", 1, late,
       "      README       1  31/12/2024 23:59:58 "},
      {"3 GiB is not cut to 32 bits", "big.iso", 3221225472LL, march,
       "    big.iso 3221225472  05/03/1980 09:07:02 "},
      {"past 4 GiB is not cut to 32 bits", "big.iso", 4294967297LL, march,
       "    big.iso 4294967297  05/03/1980 09:07:02 "},
      {"a name longer than the field is never cut", "a-rather-long-name.txt", 7,
       march, "a-rather-long-name.txt       7  05/03/1980 09:07:02 "},
      {"widths count columns, not bytes", "caf\xc3\xa9.txt", 7, march,
       "    caf\xc3\xa9.txt       7  05/03/1980 09:07:02 "},
      {"an escape sequence is escaped", "a\x1b[2Jb", 7, march,
       " a\\u001B[2Jb       7  05/03/1980 09:07:02 "},
      {"a line end can't fake a line", "x\r\ny", 7, march,
       "x\\u000D\\u000Ay       7  05/03/1980 09:07:02 "},
      {"invalid UTF-8 byte by byte", "\xff\xfe.txt", 7, march,
       "\\xFF\\xFE.txt       7  05/03/1980 09:07:02 "},
      {"a cut-off UTF-8 character", "caf\xc3", 7, march,
       "     caf\\xC3       7  05/03/1980 09:07:02 "},
      {"escapes count in the width", "\\xFF", 12345678, march,
       "      \\\\xFF 12345678  05/03/1980 09:07:02 "},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The column count travels beside the text because its length in bytes can be larger: the name
    // with the accented e has 9 bytes but 8 columns, so four spaces fill its field.
    const ShownText shown = SafeText(c.name, true);
    EXPECT_EQ(FileLine(shown.text, shown.columns, c.size, c.when), c.line);
  }
}

TEST(FileLine, LineIs42ColumnsWhileTheSizeHasAtMostSevenDigits) {
  const DATETIME when{1999, 10, 9, 8, 7, 6};
  // 9999999 is the largest size that leaves the space before it inside its own field.
  for (const std::int64_t size : {0LL, 9LL, 9999999LL}) {
    for (const std::string_view name : {"A", "README.TXT", "ABCDEFGH.TXT"}) {
      SCOPED_TRACE(testing::Message() << name << " " << size);
      // These names are plain ASCII, so their size in bytes is also their width.
      const std::string line = FileLine(name, name.size(), size, when);
      // Asserted before the fields are cut out, since substr throws when it starts past the end.
      ASSERT_EQ(line.size(), 42u);
      // Name ends in column 12, size in 20, date in 23-32, time in 34-41.
      EXPECT_EQ(line.substr(12 - name.size(), name.size()), name);
      EXPECT_EQ(line.substr(20, 2), "  ");
      // Offsets count from 0, so the date in column 23 starts at 22.
      EXPECT_EQ(line.substr(22, 10), "09/10/1999");
      EXPECT_EQ(line.substr(32, 1), " ");
      EXPECT_EQ(line.substr(33, 8), "08:07:06");
      EXPECT_EQ(line.substr(41), " ");
    }
  }
}

// The last name is split into two literals because a hex escape takes in every hex digit after it,
// and the 31 would become part of the byte.
TEST(ShownName, HostileBytesAreEscaped) {
  // What the console is bound to decides the character set; the bytes below
  // are unsafe in either, and every one of them is escaped.
  for (const std::string_view name :
       {std::string_view("\x1b]0;title\x07"), std::string_view("a\nb"),
        std::string_view("\x7f"),
        std::string_view("\x9b"
                         "31m")}) {
    const std::string shown = ShownName(name);
    SCOPED_TRACE(testing::PrintToString(std::string(name)));
    // An escape is longer than the byte it replaces, so a name with at least one must grow.
    EXPECT_GT(shown.size(), name.size());
    for (const char byte : shown) {
      // char may be signed, and a byte from 0x80 up would then be reported as a negative number.
      const auto u = static_cast<unsigned char>(byte);
      EXPECT_TRUE(u >= 0x20 && u < 0x7f) << "byte " << int(u);
    }
  }
}

}  // namespace
