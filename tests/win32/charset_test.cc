// SPDX-License-Identifier: MIT
// The character set the Windows console shows names in: UTF-8, whatever the
// code page, with a lone surrogate of a name (kept as its own three bytes)
// escaped as the one unit it is.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/core/text.h"

namespace {

TEST(Win32Charset, NamesReadAsUtf8ALoneSurrogateAsOneUnit) {
  const struct {
    std::string_view name, shown;
  } cases[] = {
      {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
      {"\xe6\x97\xa5.txt", "\xe6\x97\xa5.txt"},
      {"a\xed\xa0\x80z", "a\\uD800z"},
      {"a\xed\xbf\xbfz", "a\\uDFFFz"},
      {"a\xed\xa0z", "a\\xED\\xA0z"},  // cut off: byte by byte
      {"a\x1bz", "a\\u001Bz"},
      {"a\xffz", "a\\xFFz"},
      {"a\\z", "a\\\\z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.name)));
    EXPECT_EQ(SafeText(c.name, ConsoleCharset()).text, c.shown);
  }
}

}  // namespace
