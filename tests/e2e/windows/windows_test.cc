// SPDX-License-Identifier: MIT
// The Windows program at a console: run under Wine in a pseudo-terminal,
// which Wine's console draws on. Wine draws with cursor switches and
// erases, so the screen is compared as the console shows it, line by line.
// Under Wine a crash can end with status 0 or 5, so every case checks what
// was shown as well as the status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "pty_driver.h"

#ifndef ZAP_WINE
#error "ZAP_WINE must name the wine program"
#endif

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr std::string_view kQuestion = " : delete (y/N/q/c/l/?)";

// What Wine cannot show: the cases for it are kept, and skipped with this.
#define SKIP_UNDER_WINE(why) GTEST_SKIP() << "Wine cannot show this: " << why

// The console's lines: escape sequences taken out (a cursor move to the
// right counts as that many spaces, which is how the console writes a
// trailing space), CRs dropped, spaces at line ends dropped.
Lines Shown(std::string_view screen) {
  std::string text;
  for (std::size_t i = 0; i < screen.size(); ++i) {
    if (screen[i] != '\x1b') {
      if (screen[i] != '\r') text.push_back(screen[i]);
      continue;
    }
    if (i + 1 < screen.size() && screen[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < screen.size() && (screen[end] < 0x40 || screen[end] > 0x7E))
        ++end;
      if (end < screen.size() && screen[end] == 'C') {
        const std::string count(screen.substr(i + 2, end - i - 2));
        text.append(count.empty() ? 1 : std::stoul(count), ' ');
      }
      i = end;
    } else {
      ++i;
    }
  }
  Lines lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (end == std::string::npos) {
      if (!line.empty()) lines.push_back(line);
      return lines;
    }
    lines.push_back(line);
    start = end + 1;
  }
}

std::size_t CountShown(Session& run, std::string_view text) {
  std::size_t n = 0;
  for (const std::string& line : Shown(run.Screen())) {
    for (std::size_t at = line.find(text); at != std::string::npos;
         at = line.find(text, at + 1)) {
      ++n;
    }
  }
  return n;
}

// Waits until `text` was shown `n` times in all; false on time-out or when
// the program ended without showing it.
bool WaitShown(Session& run, std::string_view text, std::size_t n = 1,
               std::chrono::milliseconds timeout = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (CountShown(run, text) >= n) return true;
    if (!run.Running()) {
      std::this_thread::sleep_for(50ms);
      return CountShown(run, text) >= n;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
}

// Waits until `text` was shown `n` times and Wine's console has the
// terminal in its own mode (a key typed before that would be echoed by the
// terminal), and then as long as a person takes to read it: the program
// drops the keys waiting once its question or pause line is out, and
// there is no telling from here when it has (Wine's process waits in its
// server, not in a call of its own).
bool ReadyFor(Session& run, std::string_view text, std::size_t n) {
  if (!WaitShown(run, text, n)) return false;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while ((run.Settings().c_lflag & (ECHO | ICANON)) != 0) {
    if (!run.Running() || std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(1ms);
  }
  std::this_thread::sleep_for(150ms);
  return run.Running();
}

// The n-th question, ready for its answer.
bool AtQuestion(Session& run, std::size_t n = 1) {
  return ReadyFor(run, kQuestion, n);
}

// The n-th pause of a listing, ready for its key.
bool AtPause(Session& run, std::size_t n = 1) {
  return ReadyFor(run, " pausing - press a key ", n);
}

// Wine's prefix and settings, passed on to the program.
std::vector<std::string> WineEnvironment() {
  std::vector<std::string> env = {"WINEDEBUG=-all"};
  for (const char* name : {"WINEPREFIX", "HOME", "WINESERVER"}) {
    if (const char* value = std::getenv(name)) {
      env.push_back(std::string(name) + "=" + value);
    }
  }
  return env;
}

Options UnderWine(const TempDir& dir, std::vector<std::string> args) {
  Options options;
  options.wrapper = {ZAP_WINE};
  options.args = std::move(args);
  options.cwd = dir.path();
  options.env = WineEnvironment();
  return options;
}

void SetTime(const fs::path& file, std::time_t when) {
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  utimensat(AT_FDCWD, file.c_str(), times, 0);
}

constexpr std::time_t kLeapDay = 1709118153;  // 28/02/2024 11:02:33 UTC

std::string FileLine(const std::string& name, std::size_t size) {
  std::string line(name.size() < 12 ? 12 - name.size() : 0, ' ');
  line += name;
  const std::string digits = std::to_string(size);
  line.append(digits.size() < 8 ? 8 - digits.size() : 0, ' ');
  line += digits + "  28/02/2024 11:02:33";
  return line;
}

const Lines kHelpLines = {
    " y - yes, delete file",
    " n - no, do not delete file",
    " q - no, do not delete file and terminate the program",
    " c - yes, delete file and continue without further confirmation",
    " l - list remaining files which will be deleted",
    "",
};

// The README's session, line for line: help, the listing, and answers.
TEST(WindowsConsole, ASessionShowsWhatTheReadmeShows) {
  TempDir dir;
  dir.File("notes.bak", 512);
  dir.File("report.bak", 20480);
  dir.File("draft.bak", 1834);
  dir.File("keep.txt", 1);
  for (const char* name : {"notes.bak", "report.bak", "draft.bak"}) {
    SetTime(dir.path() / name, kLeapDay);
  }
  auto sized = [](const std::string& name) {
    return name == "notes.bak" ? 512 : name == "report.bak" ? 20480 : 1834;
  };

  Session run(UnderWine(dir, {"*.bak"}));
  const char answers[] = {'?', 'l', 'y', 'n', 'y'};
  for (std::size_t i = 0; i < sizeof answers; ++i) {
    ASSERT_TRUE(AtQuestion(run, i + 1)) << run.Screen();
    run.Type(std::string(1, answers[i]));
  }
  EXPECT_EQ(run.Wait(20s), 0);

  // Files come in the order the directory gives them (Wine sorts them by
  // name), which the listing shows.
  const Lines shown = Shown(run.Screen());
  std::vector<std::string> order;
  for (const std::string name : {"draft.bak", "notes.bak", "report.bak"}) {
    const auto at =
        std::find(shown.begin(), shown.end(), FileLine(name, sized(name)));
    ASSERT_NE(at, shown.end()) << run.Screen();
    order.push_back(name);
  }
  std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    return std::find(shown.begin(), shown.end(), FileLine(a, sized(a))) <
           std::find(shown.begin(), shown.end(), FileLine(b, sized(b)));
  });
  Lines expected;
  const std::string first = FileLine(order[0], sized(order[0]));
  const std::string ask = std::string(kQuestion);
  expected.push_back(first + " " + ask);
  expected.insert(expected.end(), kHelpLines.begin(), kHelpLines.end());
  expected.push_back(first + " " + ask);
  std::string start, end;
  for (int i = 0; i < 13; ++i) start += "\xE2\x94\x80";
  expected.push_back(start + " Start of List " + start);
  for (const std::string& name : order) {
    expected.push_back(FileLine(name, sized(name)));
  }
  for (int i = 0; i < 14; ++i) end += "\xE2\x94\x80";
  expected.push_back(end + " End of List " + end);
  expected.push_back(first + " " + ask);
  expected.push_back("  deleting " + order[0]);
  expected.push_back(FileLine(order[1], sized(order[1])) + " " + ask);
  expected.push_back(FileLine(order[2], sized(order[2])) + " " + ask);
  expected.push_back("  deleting " + order[2]);
  EXPECT_EQ(shown, expected) << run.Screen();
  EXPECT_EQ(Names(dir.path()),
            (std::vector<std::string>{"keep.txt", order[1]}));
}

// Keys without a character are read whole: their codes (F9 is "C", PgDn
// "Q", Del "S") never answer, and neither do Alt and a key, Ctrl-C or
// characters beyond ASCII.
TEST(WindowsConsole, KeysWithoutACharacterNeverAnswer) {
  TempDir dir;
  dir.File("a.tmp");
  Session run(UnderWine(dir, {"*.tmp"}));
  ASSERT_TRUE(AtQuestion(run)) << run.Screen();
  for (const char* key : {"\x1b[A", "\x1b[B", "\x1b[6~", "\x1b[5~", "\x1b[3~",
                          "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~",
                          "\x1bOP", "\x1bOQ", "\x1bx", "\x1bq",
                          "\x1b"
                          "c",
                          "\xC3\xA9", "\x05", "k"}) {
    run.Type(key);
    std::this_thread::sleep_for(100ms);
  }
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(run.Running());
  EXPECT_TRUE(fs::exists(dir.path() / "a.tmp"));
  EXPECT_EQ(CountShown(run, kQuestion), 1U) << run.Screen();
  run.Type("y");
  EXPECT_EQ(run.Wait(20s), 0);
  EXPECT_EQ(Shown(run.Screen()).back(), "  deleting a.tmp") << run.Screen();
  EXPECT_FALSE(fs::exists(dir.path() / "a.tmp"));
}

// The answers and their statuses, upper and lower case.
TEST(WindowsConsole, AnswersEndTheRunWithTheirStatuses) {
  const struct {
    std::string keys;
    int status;
    std::vector<std::string> left;
    std::string last;  // the last line shown
  } cases[] = {
      {"q", 5, {"a.tmp", "b.tmp"}, ""},    {"Q", 5, {"a.tmp", "b.tmp"}, ""},
      {"\x1b", 5, {"a.tmp", "b.tmp"}, ""}, {"nN", 0, {"a.tmp", "b.tmp"}, ""},
      {"\r\r", 0, {"a.tmp", "b.tmp"}, ""}, {"c", 0, {}, "  deleting "},
      {"yY", 0, {}, "  deleting "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("keys " + c.keys);
    TempDir dir;
    dir.File("a.tmp");
    dir.File("b.tmp");
    Session run(UnderWine(dir, {"*.tmp"}));
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      ASSERT_TRUE(AtQuestion(run, i + 1)) << run.Screen();
      run.Type(c.keys.substr(i, 1));
    }
    EXPECT_EQ(run.Wait(20s), c.status);
    EXPECT_EQ(Names(dir.path()), c.left);
    const Lines lines = Shown(run.Screen());
    ASSERT_FALSE(lines.empty());
    if (c.last.empty()) {
      EXPECT_NE(lines.back().find(kQuestion), std::string::npos)
          << run.Screen();
    } else {
      EXPECT_TRUE(lines.back().starts_with(c.last)) << run.Screen();
    }
  }
}

// The listing pauses after a window's worth of lines (its height read when
// it starts), any key going on and Esc ending it; a key with no character
// is read whole there too.
TEST(WindowsConsole, ListingPausesByTheWindowsHeight) {
  TempDir dir;
  for (int i = 0; i < 20; ++i) dir.File("f" + std::to_string(i) + ".tmp");
  Options options = UnderWine(dir, {"*.tmp"});
  options.rows = 10;
  Session run(options);
  ASSERT_TRUE(AtQuestion(run)) << run.Screen();
  run.Type("l");
  ASSERT_TRUE(AtPause(run)) << run.Screen();
  Lines lines = Shown(run.Screen());
  // The first pause comes after rows - 2 file lines, the next after
  // rows - 1.
  ASSERT_GE(lines.size(), 11U);
  EXPECT_NE(lines[lines.size() - 10].find("Start of List"), std::string::npos)
      << run.Screen();
  run.Type("\x1b[6~");  // PgDn: its code must not answer the question
  ASSERT_TRUE(AtPause(run, 2)) << run.Screen();
  lines = Shown(run.Screen());
  EXPECT_NE(lines[lines.size() - 11].find("pausing"), std::string::npos)
      << run.Screen();
  run.Type("\x1b");
  ASSERT_TRUE(WaitShown(run, kQuestion, 2)) << run.Screen();
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(run.Running());
  EXPECT_EQ(CountShown(run, "End of List"), 0U);
  run.Type("q");
  EXPECT_EQ(run.Wait(20s), 5);
  EXPECT_EQ(Names(dir.path()).size(), 20U);
}

TEST(WindowsConsole, ReadOnlyFilesAreRefused) {
  TempDir dir;
  const fs::path file = dir.File("ro.tmp", 3);
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read |
                            fs::perms::others_read);
  for (const std::string mode : {"", "-d"}) {
    SCOPED_TRACE("mode " + mode);
    std::vector<std::string> args = {"*.tmp"};
    if (!mode.empty()) args.insert(args.begin(), mode);
    Session run(UnderWine(dir, args));
    if (mode.empty()) {
      ASSERT_TRUE(AtQuestion(run)) << run.Screen();
      run.Type("y");
    }
    EXPECT_EQ(run.Wait(20s), 6);
    EXPECT_EQ(Shown(run.Screen()).back(), "Cannot find ro.tmp") << run.Screen();
    EXPECT_TRUE(fs::exists(file));
  }
}

// A file replaced or written to while its question waits is not the file
// shown: it is refused and left alone, whatever took its name or changed.
TEST(WindowsConsole, AFileChangedWhileTheQuestionWaitsIsLeftAlone) {
  const struct {
    const char* what;
    void (*change)(TempDir&);
    std::uintmax_t size;
  } cases[] = {
      {"replaced",
       [](TempDir& dir) {
         dir.File("new", 20);
         fs::rename(dir.path() / "new", dir.path() / "a.tmp");
       },
       20},
      {"appended to",
       [](TempDir& dir) {
         std::ofstream(dir.path() / "a.tmp", std::ios::app) << "more";
       },
       14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.File("a.tmp", 10);
    Session run(UnderWine(dir, {"*.tmp"}));
    ASSERT_TRUE(AtQuestion(run)) << run.Screen();
    c.change(dir);
    run.Type("y");
    EXPECT_EQ(run.Wait(20s), 6);
    EXPECT_EQ(Shown(run.Screen()).back(), "Cannot find a.tmp") << run.Screen();
    ASSERT_TRUE(fs::exists(dir.path() / "a.tmp"));
    EXPECT_EQ(fs::file_size(dir.path() / "a.tmp"), c.size);
  }
}

// The spec's directory as Windows users type it; names without regard to
// case; no directories, hidden files (Wine hides names beginning with a
// dot) or names that match only by their short form.
TEST(WindowsConsole, SpecsAndNamesAsOnWindows) {
  TempDir dir;
  dir.File("sub/one.BAK");
  dir.File("sub/two.bak");
  dir.File("sub/x.bakx");
  dir.File("sub/.hidden.bak");
  dir.File("sub/averyverylongname.bak");
  fs::create_directory(dir.path() / "sub" / "dir.bak");
  for (const std::string spec : {"sub\\*.bak", "sub/*.BAK", "SUB\\*.*"}) {
    SCOPED_TRACE(spec);
    Session run(UnderWine(dir, {"-d", spec}));
    EXPECT_EQ(run.Wait(20s), 0);
    Lines deleted = Shown(run.Screen());
    std::sort(deleted.begin(), deleted.end());
    const Lines expected =
        spec == "SUB\\*.*"
            ? Lines{"  deleting averyverylongname.bak", "  deleting one.BAK",
                    "  deleting two.bak", "  deleting x.bakx"}
            : Lines{"  deleting averyverylongname.bak", "  deleting one.BAK",
                    "  deleting two.bak"};
    EXPECT_EQ(deleted, expected) << run.Screen();
    EXPECT_TRUE(fs::exists(dir.path() / "sub" / ".hidden.bak"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "sub" / "dir.bak"));
    for (const char* name : {"one.BAK", "two.bak", "averyverylongname.bak"}) {
      dir.File(std::string("sub/") + name);
    }
    if (spec == "SUB\\*.*") dir.File("sub/x.bakx");
  }
}

TEST(WindowsConsole, DangerousAndSilentModes) {
  const struct {
    std::vector<std::string> args;
    std::size_t lines;
  } cases[] = {
      {{"-d", "*.tmp"}, 3},
      {{"-D", "-s", "*.tmp"}, 0},
      {{"-ss", "-dd", "*.tmp"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    TempDir dir;
    for (const char* name : {"a.tmp", "b.tmp", "c.tmp", "keep"}) {
      dir.File(name);
    }
    Session run(UnderWine(dir, c.args));
    EXPECT_EQ(run.Wait(20s), 0);
    const Lines lines = Shown(run.Screen());
    EXPECT_EQ(lines.size(), c.lines) << run.Screen();
    for (const std::string& line : lines) {
      EXPECT_TRUE(line.starts_with("  deleting ")) << line;
    }
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"keep"}));
  }
}

TEST(WindowsConsole, HelpAndUnknownParameters) {
  TempDir dir;
  {
    Session run(UnderWine(dir, {}));
    EXPECT_EQ(run.Wait(20s), 1);
    const Lines lines = Shown(run.Screen());
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.front().starts_with("zapFiles ")) << run.Screen();
    EXPECT_EQ(CountShown(run, "usage: zapFiles [-d] [-s] filespec1"), 1U);
  }
  {
    // The Windows way of asking for it.
    Session run(UnderWine(dir, {"/?"}));
    EXPECT_EQ(run.Wait(20s), 1);
    EXPECT_EQ(CountShown(run, "usage: zapFiles [-d] [-s] filespec1"), 1U)
        << run.Screen();
  }
  {
    dir.File("a.tmp");
    Session run(UnderWine(dir, {"-x", "-d", "*.tmp"}));
    EXPECT_EQ(run.Wait(20s), 0);
    EXPECT_EQ(Shown(run.Screen()),
              (Lines{"Unknown parameter - ignored", "  deleting a.tmp"}))
        << run.Screen();
  }
}

// Names beyond ASCII and the box line show as they are, whatever the
// console's code page.
TEST(WindowsConsole, UnicodeNamesAndTheBoxLineShowRight) {
  TempDir dir;
  dir.File("caf\xC3\xA9.bak", 4);
  dir.File(
      "\xE2\x82\xAC"
      "100.bak",
      5);
  Session run(UnderWine(dir, {"*.bak"}));
  ASSERT_TRUE(AtQuestion(run)) << run.Screen();
  run.Type("l");
  ASSERT_TRUE(AtQuestion(run, 2)) << run.Screen();
  run.Type("q");
  EXPECT_EQ(run.Wait(20s), 5);
  EXPECT_EQ(CountShown(run, "    caf\xC3\xA9.bak       4  "), 2U + 1U)
      << run.Screen();
  EXPECT_EQ(CountShown(run,
                       "    \xE2\x82\xAC"
                       "100.bak       5  "),
            1U)
      << run.Screen();
  EXPECT_EQ(CountShown(run, "\xE2\x94\x80\xE2\x94\x80 Start of List"), 1U);
}

// Specs beyond ASCII, as the command line brings them, match those names.
TEST(WindowsConsole, SpecsBeyondAsciiMatch) {
  TempDir dir;
  dir.File("caf\xC3\xA9.bak");
  dir.File("\xD0\xB4\xD0\xBE\xD0\xBC.bak");  // Cyrillic
  dir.File("cafe.bak");
  Session run(UnderWine(dir, {"-d", "CAF\xC3\x89*", "\xD0\x94\xD0\xBE?.bak"}));
  EXPECT_EQ(run.Wait(20s), 0);
  EXPECT_EQ(Shown(run.Screen()),
            (Lines{"  deleting caf\xC3\xA9.bak",
                   "  deleting \xD0\xB4\xD0\xBE\xD0\xBC.bak"}))
      << run.Screen();
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"cafe.bak"}));
}

// Specs reach the search exactly as typed, whatever the code page lacks:
// each deletes its own names and nothing else (no look-alike, no "?" in
// place of a character, no folder whose name is the spec's without its
// accent).
TEST(WindowsConsole, SpecsBeyondTheCodePageDeleteOnlyTheirNames) {
  TempDir dir;
  for (const char* name : {"\xD0\x96x.txt", "ax.txt", "bx.txt",  // Жx
                           "\xE6\xBC\xA2\xE5\xAD\x97.txt",
                           "\xC3\xA9"
                           "1.txt",  // 漢字, é1
                           "\xC3\x89"
                           "2.txt",
                           "\xEF\xBC\x8A.txt", "keep.txt",    // É2, ＊
                           "z\xC5\x82/a.tmp", "zl/b.tmp"}) {  // zł, zl
    dir.File(name);
  }
  Session run(
      UnderWine(dir, {"-d", "\xD0\x96x.txt", "\xE6\xBC\xA2\xE5\xAD\x97.txt",
                      "\xEF\xBC\x8A.txt", "z\xC5\x82\\*.tmp"}));
  EXPECT_EQ(run.Wait(20s), 0);
  EXPECT_EQ(Shown(run.Screen()),
            (Lines{"  deleting \xD0\x96x.txt",
                   "  deleting \xE6\xBC\xA2\xE5\xAD\x97.txt",
                   "  deleting \xEF\xBC\x8A.txt", "  deleting a.tmp"}))
      << run.Screen();
  EXPECT_EQ(
      RegularFiles(dir.path()),
      (std::vector<std::string>{"ax.txt", "bx.txt", "keep.txt", "zl/b.tmp",
                                "\xC3\x89"
                                "2.txt",
                                "\xC3\xA9"
                                "1.txt"}));
}

// "*.*" is every name, as Windows has it; "*." the names without an
// extension.
TEST(WindowsConsole, StarDotStarIsEveryNameAndStarDotNoExtension) {
  TempDir dir;
  for (const char* name : {"README", "Makefile", "a.txt", "b.c.d"}) {
    dir.File(name);
  }
  {
    Session run(UnderWine(dir, {"-d", "*."}));
    EXPECT_EQ(run.Wait(20s), 0);
    Lines shown = Shown(run.Screen());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (Lines{"  deleting Makefile", "  deleting README"}))
        << run.Screen();
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"a.txt", "b.c.d"}));
  }
  dir.File("NOTES");
  {
    Session run(UnderWine(dir, {"-d", "-s", "*.*"}));
    EXPECT_EQ(run.Wait(20s), 0);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{});
  }
}

// A drive of Wine's mapped to a private directory for as long as the guard
// lives: a letter no drive has, linked in the prefix's dosdevices.
class MappedDrive {
 public:
  explicit MappedDrive(const fs::path& target) {
    const char* prefix = std::getenv("WINEPREFIX");
    const char* home = std::getenv("HOME");
    const fs::path devices = prefix != nullptr ? fs::path(prefix) / "dosdevices"
                             : home != nullptr
                                 ? fs::path(home) / ".wine" / "dosdevices"
                                 : fs::path();
    std::error_code error;
    if (devices.empty() || !fs::is_directory(devices, error)) return;
    for (char letter = 'y'; letter >= 'm'; --letter) {
      const fs::path link = devices / (std::string(1, letter) + ":");
      if (fs::symlink_status(link, error).type() != fs::file_type::not_found) {
        continue;
      }
      fs::create_directory_symlink(target, link, error);
      if (error) return;
      link_ = link;
      letter_ = static_cast<char>(letter - 'a' + 'A');
      return;
    }
  }
  ~MappedDrive() {
    std::error_code ignored;
    if (!link_.empty()) fs::remove(link_, ignored);
  }
  MappedDrive(const MappedDrive&) = delete;
  MappedDrive& operator=(const MappedDrive&) = delete;
  char letter() const { return letter_; }

 private:
  fs::path link_;
  char letter_ = 0;
};

// The device form of a path splits at the drive's root, not at the volume
// before it; the plain form goes on working beside it.
TEST(WindowsConsole, DevicePathsAtTheRootOfADrive) {
  TempDir dir;
  const MappedDrive drive(dir.path());
  if (drive.letter() == 0) GTEST_SKIP() << "no drive letter to map in Wine";
  const std::string root = std::string(1, drive.letter()) + ":\\";
  const struct {
    std::string spec;
    Lines deleted;
  } cases[] = {
      {"\\\\?\\" + root + "*.txt", {"  deleting a.txt"}},
      {"\\\\?\\" + root + "sub\\*.txt", {"  deleting b.txt"}},
      {root + "*.txt", {"  deleting a.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    dir.File("a.txt");
    dir.File("sub/b.txt");
    dir.File("c.tmp");
    Session run(UnderWine(dir, {"-d", c.spec}));
    EXPECT_EQ(run.Wait(20s), 0);
    EXPECT_EQ(Shown(run.Screen()), c.deleted) << run.Screen();
    EXPECT_TRUE(fs::exists(dir.path() / "c.tmp"));
  }
}

// Text pasted at the question, bracketed or not, and keys that come in one
// burst answer nothing; a key pressed alone afterwards does.
TEST(WindowsConsole, PastesAndBurstsNeverAnswer) {
  TempDir dir;
  dir.File("a.tmp");
  dir.File("b.tmp");
  Session run(UnderWine(dir, {"*.tmp"}));
  ASSERT_TRUE(AtQuestion(run)) << run.Screen();
  for (const char* burst : {"\x1b[200~cd C:\\temp\r\x1b[201~",
                            "\x1b[200~y\x1b[201~", "nyy", "cd ..\r", "yy"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(burst)));
    run.Type(burst);
    std::this_thread::sleep_for(400ms);
    EXPECT_TRUE(run.Running());
    EXPECT_EQ(CountShown(run, kQuestion), 1U) << run.Screen();
  }
  EXPECT_EQ(Names(dir.path()).size(), 2U);
  run.Type("n");
  ASSERT_TRUE(AtQuestion(run, 2)) << run.Screen();
  run.Type("y");
  EXPECT_EQ(run.Wait(20s), 0);
  EXPECT_EQ(Names(dir.path()).size(), 1U);
}

// A key typed before the program asked anything (while the shell still
// ran something in front of it) answers nothing: it is discarded when the
// question is on the screen.
TEST(WindowsConsole, KeysTypedAheadOfTheQuestionNeverAnswer) {
  SKIP_UNDER_WINE(
      "its console reads the terminal only some time after the program "
      "switched it to single keys, so keys typed before reach the program "
      "after its question (KeysTypedBetweenQuestionsNeverAnswer and the "
      "console's own cases, ConsoleCasesInATerminal, show the discard)");
  TempDir dir;
  dir.File("a.tmp");
  Options options = UnderWine(dir, {"*.tmp"});
  options.wrapper = {"/bin/sh", "-c", "sleep 1; exec \"$@\"", "sh", ZAP_WINE};
  Session run(options);
  std::this_thread::sleep_for(300ms);
  run.Type("y");
  ASSERT_TRUE(AtQuestion(run)) << run.Screen();
  std::this_thread::sleep_for(600ms);
  EXPECT_TRUE(run.Running());
  EXPECT_TRUE(fs::exists(dir.path() / "a.tmp"));
  run.Type("n");
  EXPECT_EQ(run.Wait(20s), 0);
  EXPECT_TRUE(fs::exists(dir.path() / "a.tmp"));
}

// A key typed while the run is busy between two questions (here reading
// past many names that do not match) answers nothing: it was typed before
// the second question was on the screen.
TEST(WindowsConsole, KeysTypedBetweenQuestionsNeverAnswer) {
  TempDir dir;
  dir.File("a.tmp");
  NumberedFiles(dir.path(), "b%06u.x", 0, 100000);
  dir.File("c.tmp");
  Session run(UnderWine(dir, {"*.tmp"}));
  ASSERT_TRUE(AtQuestion(run)) << run.Screen();
  // Time for the program to empty the console's input after the question.
  std::this_thread::sleep_for(500ms);
  run.Type("n");
  // Past the pause that ends a burst, and before the next question.
  std::this_thread::sleep_for(120ms);
  if (CountShown(run, kQuestion) > 1) {
    GTEST_SKIP() << "the run reached the next question before the key";
  }
  run.Type("y");
  const bool early = CountShown(run, kQuestion) == 1;
  // Wine reads the 100,000 names in 5 to 15 seconds alone, and more than
  // the usual 20 beside the other cases.
  if (!WaitShown(run, kQuestion, 2, 60s) && run.Running() &&
      fs::exists(dir.path() / "a.tmp")) {
    // Still at the first question. On a loaded machine Wine can put the
    // question on the screen well before the program empties the console's
    // input, which then takes both keys as typed ahead of it: a key now
    // tells.
    run.Type("n");
    if (WaitShown(run, kQuestion, 2, 60s)) {
      GTEST_SKIP() << "the first answer was typed before the program read "
                      "keys (a loaded machine)";
    }
  }
  ASSERT_TRUE(AtQuestion(run, 2)) << run.Screen();
  if (!early) GTEST_SKIP() << "the key came after the next question";
  std::this_thread::sleep_for(600ms);
  EXPECT_TRUE(run.Running());
  EXPECT_TRUE(fs::exists(dir.path() / "c.tmp"));
  EXPECT_EQ(CountShown(run, kQuestion), 2U) << run.Screen();
  run.Type("n");
  EXPECT_EQ(run.Wait(20s), 0);
  EXPECT_TRUE(fs::exists(dir.path() / "c.tmp"));
}

#ifdef ZAP_WINDOWS_UNIT_TESTS
// The console's key read with keys put into its input (tests/win32/
// console_test.cc) needs a console, which Wine gives a program only in a
// terminal: run here in one.
TEST(WindowsConsole, ConsoleCasesInATerminal) {
  TempDir dir;
  Options options = UnderWine(dir, {});
  // The program the driver adds after the wrapper is not the one run here.
  options.wrapper = {"/bin/sh",
                     "-c",
                     "exec \"$1\" \"$2\" --gtest_filter='Win32Console.*' "
                     "--gtest_color=no",
                     "sh",
                     ZAP_WINE,
                     ZAP_WINDOWS_UNIT_TESTS};
  Session run(options);
  EXPECT_EQ(run.Wait(60s), 0) << run.Screen();
  EXPECT_EQ(CountShown(run, "[  PASSED  ] 3 tests."), 1U) << run.Screen();
}
#endif

// Output redirected still goes to the console; only the run-time error line
// goes to standard output.
TEST(WindowsConsole, RedirectedOutputStillGoesToTheConsole) {
  TempDir dir;
  dir.File("a.tmp");
  Options options = UnderWine(dir, {"*.tmp"});
  options.separate_stdout = true;
  Session run(options);
  ASSERT_TRUE(AtQuestion(run)) << run.Screen();
  run.Type("y");
  EXPECT_EQ(run.Wait(20s), 0);
  EXPECT_EQ(Shown(run.Screen()).back(), "  deleting a.tmp");
  EXPECT_EQ(run.Stdout(), "");
}

// Without a console, text goes to standard output and keys come from
// standard input; at its end the run stops with status 5.
TEST(WindowsConsole, WithoutAConsoleStandardHandlesServe) {
  TempDir dir;
  dir.File("a.tmp");
  dir.File("b.tmp");
  Options options = UnderWine(dir, {"*.tmp"});
  options.terminal = false;
  options.input = "y";
  Session run(options);
  EXPECT_EQ(run.Wait(20s), 5);
  const Lines lines = Shown(run.Screen());
  ASSERT_EQ(lines.size(), 3U) << run.Screen();
  EXPECT_TRUE(lines[1].starts_with("  deleting ")) << run.Screen();
  EXPECT_EQ(Names(dir.path()).size(), 1U);
}

// Ctrl-C while the question waits is a key (3) that answers nothing.
TEST(WindowsConsole, CtrlCAtTheQuestionIsAKeyThatNeverAnswers) {
  TempDir dir;
  dir.File("a.tmp");
  Session run(UnderWine(dir, {"*.tmp"}));
  ASSERT_TRUE(AtQuestion(run)) << run.Screen();
  run.Type("\x03");
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(run.Running());
  run.Type("n");
  EXPECT_EQ(run.Wait(20s), 0);
  EXPECT_EQ(CountShown(run, kQuestion), 1U) << run.Screen();
  EXPECT_TRUE(fs::exists(dir.path() / "a.tmp"));
}

// A break outside a key read ends the run at once with status 255 and
// writes nothing; in a silent dangerous run there is no key read at all.
TEST(WindowsConsole, CtrlCOutsideAKeyReadEndsWithStatus255) {
  TempDir dir;
  NumberedFiles(dir.path(), "f%u.tmp", 0, 20000);
  Session run(UnderWine(dir, {"-d", "-s", "*.tmp"}));
  // Sent once the run is deleting: earlier, Wine itself may still be
  // starting, and what a break does to it then is no promise of ours.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (Names(dir.path()).size() == 20000 && run.Running() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(2ms);
  }
  run.Signal(SIGINT);
  const int status = run.Wait(60s);
  if (status == 0 && Names(dir.path()).empty()) {
    GTEST_SKIP() << "the run was over before the break arrived";
  }
  EXPECT_EQ(status, 255);
  EXPECT_EQ(Shown(run.Screen()), Lines{}) << run.Screen();
}

TEST(WindowsConsole, LinksAndJunctionsAreNeverOfferedOrFollowed) {
  SKIP_UNDER_WINE(
      "it makes links as host symbolic links, follows them and reports no "
      "reparse points");
  TempDir dir;
  dir.File("target/kept.tmp");
  fs::create_symlink(dir.path() / "target" / "kept.tmp",
                     dir.path() / "link.tmp");
  fs::create_directory_symlink(dir.path() / "target", dir.path() / "junction");
  for (const std::string spec : {"*.tmp", "junction\\*.tmp"}) {
    Session run(UnderWine(dir, {"-d", spec}));
    EXPECT_EQ(run.Wait(20s), 0);
    EXPECT_EQ(Shown(run.Screen()), Lines{}) << run.Screen();
  }
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.tmp"));
  EXPECT_TRUE(fs::exists(dir.path() / "target" / "kept.tmp"));
}

// An erase the system refuses after the check (here: a directory that
// takes no removals) is a run-time error, its line on standard output.
TEST(WindowsConsole, AFailedEraseIsARuntimeError) {
  SKIP_UNDER_WINE(
      "it deletes when the last handle closes and reports no error when "
      "that fails");
  TempDir dir;
  dir.File("locked/a.tmp");
  InodeFlag append(dir.path() / "locked", FS_APPEND_FL);
  if (!append.set()) GTEST_SKIP() << append.error();
  Options options = UnderWine(dir, {"-d", "locked\\*.tmp"});
  options.separate_stdout = true;
  Session run(options);
  EXPECT_EQ(run.Wait(20s), 5);
  EXPECT_EQ(Shown(run.Screen()), Lines{"  deleting a.tmp"}) << run.Screen();
  EXPECT_EQ(run.Stdout(), "Runtime error 005 at 0001:0002.\r\n");
  EXPECT_TRUE(fs::exists(dir.path() / "locked" / "a.tmp"));
}

}  // namespace
}  // namespace e2e
