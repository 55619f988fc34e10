// SPDX-License-Identifier: MIT
#include "platform/posix/charset.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/text.h"

namespace {

namespace fs = std::filesystem;

// Whether the C library itself reads `bytes` as the one character `code` in
// the locale `name`.
bool Converts(const char* name, const char* bytes, wchar_t code) {
  const locale_t locale = newlocale(LC_CTYPE_MASK, name, locale_t{});
  if (locale == locale_t{}) return false;
  const locale_t previous = uselocale(locale);
  std::mbstate_t state{};
  wchar_t wide = 0;
  const std::size_t got =
      std::mbrtowc(&wide, bytes, std::strlen(bytes), &state);
  uselocale(previous);
  freelocale(locale);
  return got == std::strlen(bytes) && wide == code;
}

// An ISO-8859-1 locale made for the tests in a private directory, found by
// LOCPATH: no system directory is touched.
class LocaleCharsetTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern =
        (fs::temp_directory_path() / "zap-locale-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    dir_ = new fs::path(pattern);
    const std::string command = "localedef -i en_US -f ISO-8859-1 '" +
                                (*dir_ / "en_US.ISO-8859-1").string() +
                                "' >/dev/null 2>&1";
    made_ = std::system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    if (dir_ == nullptr) return;
    std::error_code ignored;
    fs::remove_all(*dir_, ignored);
    delete dir_;
    dir_ = nullptr;
  }

  // The Latin-1 set, or nullptr (the case is skipped) where it can't be
  // made here.
  static std::unique_ptr<const Charset> Latin1() {
    if (!made_) return nullptr;
    const char* before = std::getenv("LOCPATH");
    const std::string saved = before != nullptr ? before : "";
    setenv("LOCPATH", dir_->c_str(), 1);
    std::unique_ptr<const Charset> set = LocaleCharset("en_US.ISO-8859-1");
    // A C library built for another machine may load the locale but lack
    // its converter (gconv modules), and then reads nothing past ASCII.
    if (!Converts("en_US.ISO-8859-1", "\xe9", 0xE9)) set = nullptr;
    if (before != nullptr) {
      setenv("LOCPATH", saved.c_str(), 1);
    } else {
      unsetenv("LOCPATH");
    }
    return set;
  }

  static fs::path* dir_;
  static bool made_;
};

fs::path* LocaleCharsetTest::dir_ = nullptr;
bool LocaleCharsetTest::made_ = false;

// Names that tell the sets apart: a Latin-1 name, UTF-8 names (CJK, emoji),
// names that differ only in a byte or a character that can't be shown,
// controls, and the escape's own characters in real names.
const std::vector<std::string> kNames = {
    "caf\xe9-latin1.x",
    "caf\xc3\xa9-utf8.x",
    "\xe6\x96\x87\xe4\xbb\xb6\xe5\x90\x8d\xe5\x89\x8d.x",  // 文件名前.x
    "\xf0\x9f\x98\x80\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd.x",  // 😀👍🏽.x
    "a\x81z",
    "a\x82z",
    "a\x85z",
    "a\xc2\x85z",
    "a\x1bz",
    "a\x7fz",
    "a\xadz",  // soft hyphen in Latin-1
    "a\\z",
    "a\\\\z",
    "a\\x81z",
    "a\\u0085z",
    "a?z",
    "a??z",
};

struct SetCase {
  const char* what;
  const std::string_view name;
  std::string_view shown;
};

void ExpectShown(const Charset& set, const std::vector<SetCase>& cases) {
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SafeText(c.name, set).text, c.shown);
  }
}

// The rule, pairwise: the same name always looks the same, two different
// names never look the same, and nothing a terminal acts on is left.
void ExpectTellsApart(const Charset& set, bool high_bytes_shown) {
  std::set<std::string> seen;
  for (const std::string& name : kNames) {
    SCOPED_TRACE(testing::PrintToString(name));
    const ShownText shown = SafeText(name, set);
    EXPECT_EQ(SafeText(name, set).text, shown.text);
    EXPECT_TRUE(seen.insert(shown.text).second) << shown.text;
    for (const char c : shown.text) {
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_TRUE((byte >= 0x20 && byte < 0x7F) ||
                  (high_bytes_shown && byte >= 0x80))
          << "byte " << static_cast<int>(byte);
    }
  }
}

TEST_F(LocaleCharsetTest, PlainLocaleShowsAsciiAndEscapesTheRest) {
  const std::unique_ptr<const Charset> set = LocaleCharset("C");
  ASSERT_NE(set, nullptr);
  ExpectShown(*set, {
                        {"Latin-1", "caf\xe9-latin1.x", "caf\\xE9-latin1.x"},
                        {"a control", "a\x1bz", "a\\u001Bz"},
                        {"a backslash", "a\\z", "a\\\\z"},
                    });
  ExpectTellsApart(*set, false);
}

TEST_F(LocaleCharsetTest, Utf8LocaleShowsUnicode) {
  const std::unique_ptr<const Charset> set = LocaleCharset("C.UTF-8");
  if (set == nullptr) GTEST_SKIP() << "no C.UTF-8 locale here";
  ExpectShown(
      *set,
      {
          {"Latin-1 is no UTF-8", "caf\xe9-latin1.x", "caf\\xE9-latin1.x"},
          {"UTF-8", "caf\xc3\xa9-utf8.x", "caf\xc3\xa9-utf8.x"},
          {"CJK", kNames[2], kNames[2]},
          {"one escape for a C1 control", "a\xc2\x85z", "a\\u0085z"},
          {"a raw C1 byte", "a\x85z", "a\\x85z"},
      });
  ExpectTellsApart(*set, true);
  EXPECT_EQ(SafeText(kNames[2], *set).columns, 10u);
}

TEST_F(LocaleCharsetTest, Latin1LocaleShowsLatin1AsItself) {
  const std::unique_ptr<const Charset> set = Latin1();
  if (set == nullptr) {
    GTEST_SKIP() << "no ISO-8859-1 locale could be made with localedef, or "
                    "the C library has no converter for it";
  }
  ExpectShown(*set,
              {
                  {"Latin-1", "caf\xe9-latin1.x", "caf\xe9-latin1.x"},
                  // Each byte of a UTF-8 name is a Latin-1 character, and
                  // those in 0x80-0x9F are C1 controls.
                  {"UTF-8", "caf\xc3\xa9-utf8.x", "caf\xc3\xa9-utf8.x"},
                  {"CJK", kNames[2],
                   "\xe6\\u0096\\u0087\xe4\xbb\xb6\xe5\\u0090\\u008D"
                   "\xe5\\u0089\\u008D.x"},
                  {"a C1 control", "a\x85z", "a\\u0085z"},
                  {"the soft hyphen shows nothing", "a\xadz", "a\\u00ADz"},
              });
  ExpectTellsApart(*set, true);
  EXPECT_EQ(SafeText("caf\xe9-latin1.x", *set).columns, 13u);
}

TEST_F(LocaleCharsetTest, UnknownLocaleIsNotLoaded) {
  EXPECT_EQ(LocaleCharset("xx_NOWHERE.ISO-8859-77"), nullptr);
}

}  // namespace
