// SPDX-License-Identifier: MIT
// File names are outside input: whatever bytes they hold, they are shown
// without reaching the terminal raw, and the real name is the one erased.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

#include "hardening_support.h"
#include "pty_driver.h"

namespace e2e::hardening {
namespace {

struct HostileName {
  const char* label;
  std::string name;
  std::string shown;  // in a UTF-8 locale
  std::string plain;  // in the C locale, where it differs
  const std::string& ShownIn(bool utf8) const {
    return utf8 || plain.empty() ? shown : plain;
  }
};

void PrintTo(const HostileName& name, std::ostream* out) { *out << name.label; }

const std::vector<HostileName> kHostile = {
    {"ClearScreen", "esc\x1b[2Jclear.txt", "esc\\u001B[2Jclear.txt", ""},
    {"WindowTitle", "osc\x1b]0;x\x07title.txt",
     "osc\\u001B]0;x\\u0007title.txt", ""},
    {"Newline", "new\nline.txt", "new\\u000Aline.txt", ""},
    {"Bell", "bel\x07.txt", "bel\\u0007.txt", ""},
    {"CarriageReturn", "cr\rreturn.txt", "cr\\u000Dreturn.txt", ""},
    {"Backspace", "bs\b\b\bok.txt", "bs\\u0008\\u0008\\u0008ok.txt", ""},
    {"Delete", "del\x7f.txt", "del\\u007F.txt", ""},
    // U+009B, the one-character CSI, well-formed in UTF-8: one escape for
    // the character, or one for each byte where it is no character.
    {"C1Csi",
     "csi\xc2\x9b"
     "31m.txt",
     "csi\\u009B31m.txt", "csi\\xC2\\x9B31m.txt"},
    {"EightBitCsi",
     "raw\x9b"
     "31m.txt",
     "raw\\x9B31m.txt", ""},
    {"InvalidUtf8", "bad\xff\xfe.txt", "bad\\xFF\\xFE.txt", ""},
    {"CutUtf8", "cut\xe2\x82.txt", "cut\\xE2\\x82.txt", ""},
    // U+202E turns the rest of the line around.
    {"RightToLeftOverride",
     "rlo\xe2\x80\xae"
     "txt.exe.txt",
     "rlo\\u202Etxt.exe.txt", "rlo\\xE2\\x80\\xAEtxt.exe.txt"},
    // A name's own backslash is doubled, so that a name spelling an escape
    // does not look like the name it spells.
    {"Backslash", "back\\slash.txt", "back\\\\slash.txt", ""},
    {"SpelledEscape", "bell\\u0007.txt", "bell\\\\u0007.txt", ""},
    {"Longest", std::string(251, 'L') + ".txt", std::string(251, 'L') + ".txt",
     ""},
};

// Names that look like options, given as ./NAME so that they are specs.
const std::vector<std::string> kDashed = {"-d", "-x"};

// Every byte on the screen, the bracketed-paste switches apart, is a
// printable ASCII character or a line end: none of these names holds a
// character that may be shown as it is, so nothing else may get through.
testing::AssertionResult AllSafe(const std::string& screen) {
  const std::string text = WithoutPasteMarkers(screen);
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if ((byte < 0x20 && byte != '\r' && byte != '\n') || byte > 0x7E) {
      return testing::AssertionFailure()
             << "byte " << static_cast<int>(byte) << " at " << at << " in "
             << testing::PrintToString(text);
    }
  }
  return testing::AssertionSuccess();
}

// The name on a file line that ends with the prompt: spaces, the name,
// spaces and the size, the date and time; empty when the line is not one.
std::string PromptedName(const std::string& line) {
  if (!line.ends_with(kPrompt)) return "";
  const std::size_t start = line.find_first_not_of(' ');
  const std::size_t end = line.find(' ', start);
  if (start == std::string::npos || end == std::string::npos) return "";
  const std::string rest = line.substr(end, line.size() - kPrompt.size() - end);
  constexpr std::string_view kStamp = "  00/00/0000 00:00:00 ";
  if (rest.size() < kStamp.size() + 2) return "";
  const std::string size = rest.substr(0, rest.size() - kStamp.size());
  const std::string stamp = rest.substr(size.size());
  const std::size_t digits = size.find_first_not_of(' ');
  if (digits == 0 || digits == std::string::npos ||
      size.find_first_not_of("0123456789", digits) != std::string::npos) {
    return "";
  }
  for (std::size_t i = 0; i < kStamp.size(); ++i) {
    const bool digit = stamp[i] >= '0' && stamp[i] <= '9';
    if (kStamp[i] == '0' ? !digit : stamp[i] != kStamp[i]) return "";
  }
  return line.substr(start, end - start);
}

struct Mode {
  const char* label;
  bool dangerous;
  const char* lang;
};

void PrintTo(const Mode& mode, std::ostream* out) { *out << mode.label; }

class HostileNames : public testing::TestWithParam<Mode> {};

TEST_P(HostileNames, ShownSafelyAndErasedByTheirRealNames) {
  const Mode& mode = GetParam();
  TempDir dir;
  std::multiset<std::string> expected;
  const bool utf8 = std::string_view(mode.lang) != "C";
  for (const HostileName& hostile : kHostile) {
    Put(dir.path() / hostile.name, hostile.label);
    expected.insert(hostile.ShownIn(utf8));
  }
  std::vector<std::string> args = {"*.txt"};
  for (const std::string& dashed : kDashed) {
    Put(dir.path() / dashed, dashed);
    args.push_back("./" + dashed);
    expected.insert(dashed);
  }
  // What the specs must leave: no match, and the dashed names undashed.
  Put(dir.path() / "keep.dat", "keep");
  Put(dir.path() / "x", "x");
  Put(dir.path() / "d", "d");
  if (mode.dangerous) args.insert(args.begin(), "-d");

  Session run({.args = args,
               .cwd = dir.path(),
               .env = {std::string("LANG=") + mode.lang}});
  if (!mode.dangerous) {
    for (std::size_t n = 1; n <= expected.size(); ++n) {
      ASSERT_TRUE(run.AwaitPrompt(n)) << run.Screen();
      run.Type("y");
    }
  }
  EXPECT_EQ(run.Wait(3s), 0);

  const std::string& screen = run.Screen();
  EXPECT_TRUE(AllSafe(screen));
  std::multiset<std::string> shown;
  std::multiset<std::string> erased;
  for (const std::string& line : Lines(screen)) {
    if (line.starts_with("  deleting ")) {
      erased.insert(line.substr(11));
    } else if (!mode.dangerous && !PromptedName(line).empty()) {
      shown.insert(PromptedName(line));
    } else {
      ADD_FAILURE() << "unexpected line " << testing::PrintToString(line);
    }
  }
  EXPECT_EQ(erased, expected);
  if (!mode.dangerous) {
    EXPECT_EQ(shown, expected);
  }
  EXPECT_EQ(Names(dir.path()),
            (std::vector<std::string>{"d", "keep.dat", "x"}));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, HostileNames,
    testing::Values(Mode{"Prompt", false, "C.UTF-8"},
                    Mode{"PromptPlainLocale", false, "C"},
                    Mode{"Dangerous", true, "C.UTF-8"},
                    Mode{"DangerousPlainLocale", true, "C"}),
    [](const testing::TestParamInfo<Mode>& info) { return info.param.label; });

// The line that reports a vanished file shows its name as safely.
class HostileNameVanishes : public testing::TestWithParam<HostileName> {};

TEST_P(HostileNameVanishes, CannotFindLineIsSafe) {
  const HostileName& hostile = GetParam();
  TempDir dir;
  Put(dir.path() / hostile.name, hostile.label);
  Session run({.args = {"*"}, .cwd = dir.path()});
  ASSERT_TRUE(run.AwaitPrompt()) << run.Screen();
  fs::remove(dir.path() / hostile.name);
  run.Type("y");
  EXPECT_EQ(run.Wait(3s), 6);
  EXPECT_TRUE(AllSafe(run.Screen()));
  const std::vector<std::string> lines = Lines(run.Screen());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Cannot find " + hostile.ShownIn(true));
}

INSTANTIATE_TEST_SUITE_P(Names, HostileNameVanishes,
                         testing::ValuesIn(kHostile),
                         [](const testing::TestParamInfo<HostileName>& info) {
                           return info.param.label;
                         });

// Whether the C library reads "\xe9" as U+00E9 in the ISO-8859-1 locale
// made under `dir`.
bool Latin1Converts(const fs::path& dir) {
  const char* before = std::getenv("LOCPATH");
  const std::string saved = before != nullptr ? before : "";
  setenv("LOCPATH", dir.c_str(), 1);
  const locale_t locale =
      newlocale(LC_CTYPE_MASK, "en_US.ISO-8859-1", locale_t{});
  if (before != nullptr) {
    setenv("LOCPATH", saved.c_str(), 1);
  } else {
    unsetenv("LOCPATH");
  }
  if (locale == locale_t{}) return false;
  const locale_t previous = uselocale(locale);
  std::mbstate_t state{};
  wchar_t wide = 0;
  const std::size_t got = std::mbrtowc(&wide, "\xe9", 1, &state);
  uselocale(previous);
  freelocale(locale);
  return got == 1 && wide == 0xE9;
}

// In a Latin-1 locale, names are read by the locale: a Latin-1 name shows as
// itself, and UTF-8 names, each byte a Latin-1 character there, show their
// C1 bytes escaped, so two such names never look alike (once both were
// "????????????.x"). The locale is made for the test in a private directory.
TEST(LocaleNames, Latin1LocaleShowsLatin1NamesAsThemselves) {
  if (Emulated()) {
    GTEST_SKIP() << "the locale is made for this machine's C library, which "
                    "the emulated program may not read (byte order)";
  }
  TempDir locales;
  const std::string made = "localedef -i en_US -f ISO-8859-1 '" +
                           (locales.path() / "en_US.ISO-8859-1").string() +
                           "' >/dev/null 2>&1";
  if (std::system(made.c_str()) != 0) {
    GTEST_SKIP() << "no ISO-8859-1 locale can be made with localedef";
  }
  if (!Latin1Converts(locales.path())) {
    GTEST_SKIP() << "the C library has no converter for ISO-8859-1 (a C "
                    "library built for another machine may lack them)";
  }
  const std::string cjk = "\xe6\x96\x87\xe4\xbb\xb6\xe5\x90\x8d\xe5\x89\x8d.x";
  const std::string emoji =
      "\xf0\x9f\x98\x80\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd.x";
  TempDir dir;
  Put(dir.path() / "caf\xe9-latin1.x", "latin1");
  Put(dir.path() / cjk, "cjk");
  Put(dir.path() / emoji, "emoji");
  Session run(
      {.args = {"*.x"},
       .cwd = dir.path(),
       .env = {"LANG=en_US.ISO-8859-1", "LOCPATH=" + locales.path().string()}});
  for (std::size_t n = 1; n <= 3; ++n) {
    ASSERT_TRUE(run.AwaitPrompt(n)) << run.Screen();
    run.Type("n");
  }
  EXPECT_EQ(run.Wait(3s), 0);
  std::set<std::string> shown;
  for (const std::string& line : Lines(run.Screen())) {
    if (!PromptedName(line).empty()) shown.insert(PromptedName(line));
  }
  EXPECT_EQ(shown,
            (std::set<std::string>{
                "caf\xe9-latin1.x",
                "\xe6\\u0096\\u0087\xe4\xbb\xb6\xe5\\u0090\\u008D\xe5\\u0089"
                "\\u008D.x",
                "\xf0\\u009F\\u0098\\u0080\xf0\\u009F\\u0091\\u008D\xf0"
                "\\u009F\\u008F\xbd.x",
            }));
  // Nothing but printable Latin-1 and line ends reached the terminal.
  for (const char c : WithoutPasteMarkers(run.Screen())) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte == '\r' || byte == '\n' ||
                (byte >= 0x20 && byte != 0x7F && (byte < 0x80 || byte >= 0xA0)))
        << "byte " << static_cast<int>(byte);
  }
  EXPECT_EQ(Names(dir.path()).size(), 3u);
}

}  // namespace
}  // namespace e2e::hardening
