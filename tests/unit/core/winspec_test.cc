// SPDX-License-Identifier: MIT
#include "platform/core/winspec.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

struct SplitCase {
  std::string spec;
  std::string directory;
  std::string pattern;
};

void ExpectSplits(const SplitCase& c) {
  SCOPED_TRACE("spec " + c.spec);
  const WindowsSpecParts parts = SplitWindowsSpec(c.spec);
  EXPECT_EQ(parts.directory, c.directory);
  EXPECT_EQ(parts.pattern, c.pattern);
}

// Every root Windows has, each kept whole with its separator, so that the
// name after it is searched in the root itself and not in what lies before
// it (\\?\C: is the volume, \\server\share's parent is no directory).
TEST(SplitWindowsSpec, AtTheRealRoot) {
  const SplitCase cases[] = {
      {"*.txt", ".", "*.txt"},
      {"", ".", ""},
      {"sub\\*.txt", "sub", "*.txt"},
      {"a/b\\*.o", "a/b", "*.o"},
      {"..\\*.o", "..", "*.o"},
      {"\\*.txt", "\\", "*.txt"},
      {"/*.txt", "/", "*.txt"},
      {"C:*.bak", "C:", "*.bak"},
      {"C:sub\\*.bak", "C:sub", "*.bak"},
      {"C:\\*.txt", "C:\\", "*.txt"},
      {"c:/x/*.txt", "c:/x", "*.txt"},
      {"C:\\dir\\", "C:\\dir", ""},
      {"\\\\?\\C:\\*.txt", "\\\\?\\C:\\", "*.txt"},
      {"\\\\?\\C:\\dir\\*.txt", "\\\\?\\C:\\dir", "*.txt"},
      {"\\\\?\\C:", "\\\\?\\C:", ""},
      {"\\\\?\\C:*.txt", "\\\\?\\C:*.txt", ""},
      {"\\\\.\\C:\\*.txt", "\\\\.\\C:\\", "*.txt"},
      {"//?/C:/*.txt", "//?/C:/", "*.txt"},
      {"\\\\?\\Volume{1b2c}\\*.txt", "\\\\?\\Volume{1b2c}\\", "*.txt"},
      {"\\\\?\\UNC\\srv\\share\\*.txt", "\\\\?\\UNC\\srv\\share\\", "*.txt"},
      {"\\\\?\\unc\\srv\\share\\d\\*.txt", "\\\\?\\unc\\srv\\share\\d",
       "*.txt"},
      {"\\\\?\\UNC\\srv\\share", "\\\\?\\UNC\\srv\\share", ""},
      {"\\\\srv\\share\\*.txt", "\\\\srv\\share\\", "*.txt"},
      {"//srv/share/d/*.txt", "//srv/share/d", "*.txt"},
      {"\\\\srv\\share", "\\\\srv\\share", ""},
      {"\\\\srv\\*.txt", "\\\\srv\\*.txt", ""},
      // Names beyond ASCII are bytes here like any other.
      {"z\xC5\x82\\*.tmp", "z\xC5\x82", "*.tmp"},
  };
  for (const SplitCase& c : cases) ExpectSplits(c);
}

// An absolute directory long enough to need it is given the long-path form,
// after what the system would have done to it: separators made "\" and
// single, "." dropped, ".." taking the name before it but never the root.
TEST(SplitWindowsSpec, LongAbsoluteDirectoriesGetTheLongPathForm) {
  const std::string name(60, 'd');
  const std::string deep =
      name + "\\" + name + "\\" + name + "\\" + name + "\\" + name;
  const SplitCase cases[] = {
      {"C:\\" + deep + "\\*.txt", "\\\\?\\C:\\" + deep, "*.txt"},
      {"C:/" + name + "//./x/../" + deep + "\\*.txt",
       "\\\\?\\C:\\" + name + "\\" + deep, "*.txt"},
      {"C:\\..\\..\\" + deep + "\\*", "\\\\?\\C:\\" + deep, "*"},
      {"\\\\srv\\share\\" + deep + "\\*", "\\\\?\\UNC\\srv\\share\\" + deep,
       "*"},
      {"//srv/share/" + deep + "/../*",
       "\\\\?\\UNC\\srv\\share\\" + deep.substr(0, deep.size() - 61), "*"},
      // Already in a device form, relative or drive-relative: as typed.
      {"\\\\?\\C:\\" + deep + "\\*", "\\\\?\\C:\\" + deep, "*"},
      {deep + "\\*", deep, "*"},
      {"C:" + deep + "\\*", "C:" + deep, "*"},
      {"\\" + deep + "\\*", "\\" + deep, "*"},
  };
  for (const SplitCase& c : cases) ExpectSplits(c);
}

// The limit counts UTF-16 units: a character beyond the first plane is two.
TEST(SplitWindowsSpec, TheLimitCountsUtf16Units) {
  const std::string short_enough =
      "C:\\" + std::string(kLongDirectory - 4, 'd');
  ExpectSplits({short_enough + "\\*", short_enough, "*"});
  const std::string at_limit = short_enough + "e";
  ExpectSplits({at_limit + "\\*", "\\\\?\\" + at_limit, "*"});
  // 246 units, then "ł" (two bytes, one unit: 247, short) or U+1F600 (four
  // bytes, two units: 248, long).
  const std::string wide = "C:\\" + std::string(kLongDirectory - 5, 'd');
  ExpectSplits({wide + "\xC5\x82\\*", wide + "\xC5\x82", "*"});
  ExpectSplits({wide + "\xF0\x9F\x98\x80\\*",
                "\\\\?\\" + wide + "\xF0\x9F\x98\x80", "*"});
}

TEST(LongPathForm, RootsAlone) {
  EXPECT_EQ(LongPathForm("C:\\"), "\\\\?\\C:\\");
  EXPECT_EQ(LongPathForm("C:\\.."), "\\\\?\\C:\\");
  EXPECT_EQ(LongPathForm("\\\\srv\\share"), "\\\\?\\UNC\\srv\\share\\");
  EXPECT_EQ(LongPathForm("relative\\dir"), "relative\\dir");
}

}  // namespace
