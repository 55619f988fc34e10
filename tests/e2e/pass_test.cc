// SPDX-License-Identifier: MIT
// The command line, the help text and the deletion pass, run for real: the
// built binary in a pseudo-terminal against files in a private directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pty_driver.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Ends in CR LF because it is compared with the raw bytes written. Being a string_view, it is
// turned into a std::string before it is joined to other text with +.
constexpr std::string_view kUnknown = "Unknown parameter - ignored\r\n";

// Compared byte for byte, on a terminal and through a pipe alike, so blank lines, spacing and the
// final CR LF all count.
const std::string kHelp =
    "zapFiles v1.0 - delete all files specified.\r\n"
    "usage: zapFiles [-d] [-s] filespec1 [filespec2 ... filespecN]\r\n"
    "   -d = dangerous mode (no confirm)\r\n"
    "   -s = silent mode (no report as files are deleted)\r\n"
    "        defaults : confirm and not silent\r\n"
    "\r\n"
    "Revision level = 0, Release date = 12/18/91.\r\n";

// The lines of `text`, each ended by CR LF, sorted; a last line without its
// end is kept with a marker so that it shows in a comparison.
std::vector<std::string> SortedLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    // For "a\r\nb" the first turn stores "a" and leaves "b"; the second finds no line end and
    // stores "b<no CR LF>". A bare LF doesn't end a line here, so it stays inside the line and
    // makes the comparison fail.
    const std::size_t end = text.find("\r\n");
    if (end == std::string_view::npos) {
      lines.push_back(std::string(text) + "<no CR LF>");
      break;
    }
    lines.emplace_back(text.substr(0, end));
    // The 2 steps over the CR LF itself. A text that ends with one is then empty, so the loop
    // stops without adding an empty last line.
    text.remove_prefix(end + 2);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Counts the names directly in `dir`, whatever their kind, dot-files and subdirectories included,
// without going into subdirectories. The iterator leaves out "." and "..", so an emptied directory
// gives 0.
std::size_t Entries(const fs::path& dir) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// Runs to the end with no keys typed.
struct Result {
  int status;
  std::string written;  // what reached the terminal
  std::string stdout_text;
};

// Waits for the end before it takes the screen, so the text is complete. Output from a terminal
// goes through Written() first; output from a pipe is handed on as it came. The text is copied
// into the result before `run` is destroyed.
Result RunToEnd(Options options) {
  Session run(options);
  const int status = run.Wait();
  const std::string& screen = run.Screen();
  return {status, options.terminal ? Written(screen) : screen, run.Stdout()};
}

// ---------------------------------------------------------------------------
// Status 1: the help text.

struct HelpCase {
  // Given to SCOPED_TRACE, so that a failure inside the loop names its case.
  std::string what;
  std::vector<std::string> args;
  std::string expected;  // every byte written
};

std::vector<std::string> Times(unsigned n, const std::string& arg) {
  return std::vector<std::string>(n, arg);
}

// Each case gets a directory of its own holding keep.o, the very name that the long lists pass as
// a spec. If the program started deleting instead of refusing the command line, the last check
// would miss the file.
TEST(Help, CommandLinesThatCantBeUsed) {
  // 49 specs and the two options inserted below make 51 parameters, though fewer than 51 are
  // specs. The case expects the help text alone, with no line about "-x", which shows that the
  // count is checked before any parameter is looked at.
  std::vector<std::string> fifty_one = Times(49, "keep.o");
  fifty_one.insert(fifty_one.begin(), {"-x", "-d"});
  // In the case with "-x", "-d" and "-?", two of the three options are unknown, so two report
  // lines come before the help text. The known "-d" adds none.
  const HelpCase cases[] = {
      {"no parameters", {}, kHelp},
      {"only an option", {"-d"}, kHelp},
      {"only options", {"-", "-s", "-D"}, kHelp},
      {"unknown options are reported first",
       {"-x", "-d", "-?"},
       std::string(kUnknown) + std::string(kUnknown) + kHelp},
      {"51 file specs", Times(51, "keep.o"), kHelp},
      {"51 parameters with options: none looked at", fifty_one, kHelp},
  };
  for (const HelpCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.File("keep.o", 3);
    const Result result = RunToEnd({.args = c.args, .cwd = dir.path()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.written, c.expected);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"keep.o"});
  }
}

// No terminal stands between the program and the test here, so the CR LF line ends in kHelp must
// come from the program itself.
TEST(Help, WithoutTerminalGoesToStandardOutput) {
  TempDir dir;
  const Result result =
      RunToEnd({.cwd = dir.path(), .terminal = false, .closed_stdin = true});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.written, kHelp);  // the pipe: exactly the program's bytes
}

// ---------------------------------------------------------------------------
// Status 0: runs that go through every file spec without asking.

struct RunCase {
  std::string what;
  std::vector<std::string> files;  // created under the temp dir
  std::vector<std::string> args;   // a leading "@" stands for the temp dir
  std::vector<std::string> gone;   // the files the run deletes
  // Written without CR LF, as SortedLines returns them. Repeats count: a line expected twice has
  // to be written twice.
  std::vector<std::string> lines;  // every line written, in any order
  // Has a default and stands last, so that a case can leave it out; empty means that the run
  // starts in the temp dir itself.
  std::string cwd = {};            // relative to the temp dir
};

// Builds the report lines a run should write: {"a.o"} gives "  deleting a.o". Names are taken as
// they are, so a case whose file name is shown escaped has to pass the escaped form.
std::vector<std::string> Deleting(std::initializer_list<std::string> names) {
  std::vector<std::string> lines;
  for (const std::string& name : names) lines.push_back("  deleting " + name);
  return lines;
}

// Runs one case in a fresh directory and checks three things: status 0, exactly the expected
// lines, and exactly the expected files left. No key is typed, so the cases all carry some form of
// the dangerous switch.
void CheckRun(const RunCase& c) {
  SCOPED_TRACE(c.what);
  TempDir dir;
  for (const std::string& file : c.files) dir.File(file, 1);
  std::vector<std::string> args;
  for (const std::string& arg : c.args) {
    args.push_back(arg.starts_with("@") ? dir.path().string() + arg.substr(1)
                                        : arg);
  }
  // The starting directory has to exist by now, so a case that sets `cwd` also lists a file below
  // it: "w" comes into being with "w/a".
  const fs::path cwd = c.cwd.empty() ? dir.path() : dir.path() / c.cwd;
  const Result result = RunToEnd({.args = args, .cwd = cwd});
  EXPECT_EQ(result.status, 0);
  std::vector<std::string> expected_lines = c.lines;
  // Both sides are sorted because a directory search hands out names in no fixed order.
  std::sort(expected_lines.begin(), expected_lines.end());
  EXPECT_EQ(SortedLines(result.written), expected_lines);
  std::vector<std::string> left = c.files;
  // What should be left is the created files less those in `gone`. A file deleted by mistake and
  // one wrongly kept both show up as a difference in the last check.
  std::erase_if(left, [&](const std::string& f) {
    return std::find(c.gone.begin(), c.gone.end(), f) != c.gone.end();
  });
  std::sort(left.begin(), left.end());
  EXPECT_EQ(RegularFiles(dir.path()), left);
}

TEST(Pass, Modes) {
  const std::vector<std::string> objects = {"a.o", "b.o", "c.c"};
  const std::vector<std::string> both = {"a.o", "b.o"};
  // c.c matches none of the specs and has to outlive every case. "-dangerous" accounts for the
  // single unknown-parameter line in its case, so "-dd" is taken as a switch. In the last case
  // four specs cover a.o, yet one line is expected for it, since the file is gone when the later
  // specs are searched.
  const RunCase cases[] = {
      {"dangerous reports each file",
       objects,
       {"-d", "*.o"},
       both,
       Deleting({"a.o", "b.o"})},
      {"silent and dangerous write nothing",
       objects,
       {"-d", "-s", "*.o"},
       both,
       {}},
      {"capitals", objects, {"-S", "-D", "*.o"}, both, {}},
      {"-ds is dangerous, not silent",
       objects,
       {"-ds", "*.o"},
       both,
       Deleting({"a.o", "b.o"})},
      {"-dangerous is no switch, -dd is",
       objects,
       {"-dangerous", "-dd", "*.o"},
       both,
       {"Unknown parameter - ignored", "  deleting a.o", "  deleting b.o"}},
      {"options after the specs", objects, {"*.o", "-s", "-d"}, both, {}},
      {"unknown options reported, the run goes on",
       objects,
       {"-x", "-d", "-zz", "*.o"},
       both,
       {"Unknown parameter - ignored", "Unknown parameter - ignored",
        "  deleting a.o", "  deleting b.o"}},
      {"unknown options in silent mode still reported",
       objects,
       {"-d", "-s", "-q", "*.o"},
       both,
       {"Unknown parameter - ignored"}},
      {"lone dash says nothing",
       objects,
       {"-", "-d", "*.o"},
       both,
       Deleting({"a.o", "b.o"})},
      {"a spec that matches nothing, then one that does",
       objects,
       {"-d", "*.none", "*.o"},
       both,
       Deleting({"a.o", "b.o"})},
      {"a file matched by two specs is deleted once",
       objects,
       {"-d", "a.o", "*.o", "a.o", "*.o"},
       both,
       Deleting({"a.o", "b.o"})},
  };
  for (const RunCase& c : cases) CheckRun(c);
}

// A file named like a switch, which an unquoted glob hands over among the
// names, is no switch: the run reports it and asks about every file.
TEST(Pass, ANameLikeASwitchFromTheShellStillAsks) {
  TempDir dir;
  for (const char* name : {"-d.bak", "a.bak", "b.bak"}) dir.File(name, 1);
  // In `sh -c`, the word after the script becomes $0, so "sh" fills that place and the words after
  // it become "$@". The shell expands *.bak in the run's directory and hands over three names.
  // With exec the program replaces the shell, so the status is its own.
  Session run({.cwd = dir.path(),
               .wrapper = {"/bin/sh", "-c", "exec \"$@\" *.bak", "sh"}});
  ASSERT_TRUE(run.AwaitPrompt(1)) << run.Screen();
  // "n" keeps the first file and leads to the second prompt; "q" there ends the run with status 5.
  // Had "-d.bak" counted as a switch, no prompt would have come.
  run.Type("n");
  ASSERT_TRUE(run.AwaitPrompt(2)) << run.Screen();
  run.Type("q");
  EXPECT_EQ(run.Wait(), 5);
  EXPECT_EQ(run.Count("Unknown parameter - ignored"), 1u);
  EXPECT_EQ(run.Count("  deleting "), 0u);
  EXPECT_EQ(Names(dir.path()),
            (std::vector<std::string>{"-d.bak", "a.bak", "b.bak"}));
}

TEST(Pass, SpecsInCommandLineOrder) {
  TempDir dir;
  dir.File("a.o", 1);
  dir.File("b.c", 1);
  const Result result =
      RunToEnd({.args = {"-d", "b.c", "a.o", "b.c"}, .cwd = dir.path()});
  EXPECT_EQ(result.status, 0);
  // Compared unsorted, unlike in CheckRun, because the order is the point: b.c comes before a.o as
  // on the command line. The second "b.c" finds nothing and writes nothing.
  EXPECT_EQ(result.written, "  deleting b.c\r\n  deleting a.o\r\n");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{});
}

TEST(Pass, WildcardRules) {
  const RunCase cases[] = {
      {"*.* only names with a dot",
       {"a.b", "x.tar.gz", "README", "Makefile", "end."},
       {"-d", "*.*"},
       {"a.b", "x.tar.gz", "end."},
       Deleting({"a.b", "x.tar.gz", "end."})},
      {"* matches every name",
       {"a", "b.c"},
       {"-d", "*"},
       {"a", "b.c"},
       Deleting({"a", "b.c"})},
      {"? is one character, a UTF-8 one whole",
       {"a.c", "ab.c", "\xc3\xa9.c", "x.cc"},
       {"-d", "?.c"},
       {"a.c", "\xc3\xa9.c"},
       Deleting({"a.c", "\xc3\xa9.c"})},
      {"[ is an ordinary character",
       {"[ab]", "a", "b"},
       {"-d", "[ab]"},
       {"[ab]"},
       Deleting({"[ab]"})},
      {"backslash is an ordinary character",
       {"a\\b", "ab"},
       {"-d", "a\\b"},
       {"a\\b"},
       Deleting({"a\\\\b"})},
      {"case-sensitive",
       {"a.o", "B.O", "Makefile"},
       {"-d", "*.O", "makefile", "MAKEFILE"},
       {"B.O"},
       Deleting({"B.O"})},
      {"the whole name must match",
       {"main.o", "main.obj", "xmain.o"},
       {"-d", "main.o"},
       {"main.o"},
       Deleting({"main.o"})},
      {"names with any bytes: the real one erased, shown harmless",
       {"esc\x1b[2Jname", "nl\nname", "ok"},
       {"-d", "*name"},
       {"esc\x1b[2Jname", "nl\nname"},
       Deleting({"esc\\u001B[2Jname", "nl\\u000Aname"})},
  };
  for (const RunCase& c : cases) CheckRun(c);
}

TEST(Pass, DirectoryParts) {
  // Its first 12 characters are also created as a file of their own. If the name were cut to 12
  // characters, the wrong file would go and the check of what is left would fail.
  const std::string long_name(200, 'n');
  const RunCase cases[] = {
      {"relative directory",
       {"a.o", "sub/a.o", "sub/b.c"},
       {"-d", "sub/*.o"},
       {"sub/a.o"},
       Deleting({"a.o"})},
      {"deeper, longer than 12 characters",
       {"projects/build/a.o", "projects/build/b.c", "projects/bui",
        "projects/bui.o", "a.o"},
       {"-d", "projects/build/*.o"},
       {"projects/build/a.o"},
       Deleting({"a.o"})},
      {"a long name is not cut",
       {"verylongname_abc.txt", "verylongname", "verylongname_abd.txt"},
       {"-d", "verylongname_abc.txt"},
       {"verylongname_abc.txt"},
       Deleting({"verylongname_abc.txt"})},
      {"a 200-byte name",
       {long_name, long_name.substr(0, 12)},
       {"-d", long_name},
       {long_name},
       Deleting({long_name})},
      {"absolute path",
       {"a.o", "sub/a.o"},
       {"-d", "@/sub/*.o"},
       {"sub/a.o"},
       Deleting({"a.o"})},
      {"parent directory",
       {"x/a", "x/b.c", "w/a"},
       {"-d", "../x/*"},
       {"x/a", "x/b.c"},
       Deleting({"a", "b.c"}),
       "w"},
      {"dot directory",
       {"a.o", "sub/a.o"},
       {"-d", "./*.o"},
       {"a.o"},
       Deleting({"a.o"})},
      {"no subdirectories searched",
       {"a.o", "sub/b.o"},
       {"-d", "*.o"},
       {"a.o"},
       Deleting({"a.o"})},
      {"wildcards in the directory part are literal",
       {"sub/a.o", "s*/b.o"},
       {"-d", "s*/*.o"},
       {"s*/b.o"},
       Deleting({"b.o"})},
  };
  for (const RunCase& c : cases) CheckRun(c);
}

// Specs whose directory leads nowhere find nothing, silently; the next goes
// on.
TEST(Pass, SpecsThatFindNothing) {
  const std::vector<std::string> files = {"a.o", "file.txt", "sub/a.o"};
  // 5000 bytes is more than the 4096 Linux allows for a path, and the 300 used below is more than
  // the usual 255 for one name, so the system refuses these rather than just not finding them.
  const std::string huge_dir = std::string(5000, 'd') + "/*";
  const std::string huge_name(5000, 'n');
  const std::string long_component = "sub/" + std::string(300, 'n');
  // In every case but the last, "*.o" follows the bad spec, and a.o going proves that the run went
  // on. The last has no usable spec at all and still has to end with status 0 and no output.
  const RunCase cases[] = {
      {"missing directory",
       files,
       {"-d", "nodir/*", "*.o"},
       {"a.o"},
       Deleting({"a.o"})},
      {"a regular file as directory",
       files,
       {"-d", "file.txt/*", "*.o"},
       {"a.o"},
       Deleting({"a.o"})},
      {"5000-byte directory part",
       files,
       {"-d", huge_dir, "*.o"},
       {"a.o"},
       Deleting({"a.o"})},
      {"5000-byte name",
       files,
       {"-d", huge_name, "*.o"},
       {"a.o"},
       Deleting({"a.o"})},
      {"name longer than a name may be",
       files,
       {"-d", long_component, "*.o"},
       {"a.o"},
       Deleting({"a.o"})},
      {"spec ending in /",
       files,
       {"-d", "sub/", "*.o"},
       {"a.o"},
       Deleting({"a.o"})},
      {"spec ending in //",
       files,
       {"-d", "sub//", "*.o"},
       {"a.o"},
       Deleting({"a.o"})},
      {"empty parameter", files, {"-d", "", "*.o"}, {"a.o"}, Deleting({"a.o"})},
      {"only bad specs", files, {"-d", "", "nodir/*", "sub/"}, {}, {}},
  };
  for (const RunCase& c : cases) CheckRun(c);
}

// Only regular files are offered: never dot-files, directories, links (not
// even to a regular file), FIFOs or sockets, whatever the spec.
TEST(Pass, NeverOfferedKinds) {
  TempDir dir;
  const fs::path k = dir.path() / "k";
  dir.File("target.txt", 4);
  dir.File("k/plain.o", 1);
  dir.File("k/.hidden", 1);
  dir.File("k/.profile.o", 1);
  fs::create_directory(k / "sub.o");
  dir.File("k/sub.o/inner.o", 1);
  fs::create_symlink("../target.txt", k / "link.o");
  fs::create_symlink("nowhere", k / "dangling.o");
  fs::create_directory_symlink("sub.o", k / "dirlink.o");
  ASSERT_EQ(mkfifo((k / "fifo.o").c_str(), 0644), 0) << std::strerror(errno);
  const std::string socket_path = (k / "sock.o").string();
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  bool have_socket = false;
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  // A socket address has room for a short path only, and the strict comparison leaves a byte for
  // the closing NUL. With a longer temp path, or if bind fails, the socket is left out and its
  // check below is skipped.
  if (sock >= 0 && socket_path.size() < sizeof address.sun_path) {
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    have_socket = bind(sock, reinterpret_cast<struct sockaddr*>(&address),
                       sizeof address) == 0;
  }
  // Closing the descriptor doesn't remove the name that bind created, so the socket file stays for
  // the run to meet.
  if (sock >= 0) close(sock);

  Session run({.args = {"-d", "k/*", "k/.*", "k/.hidden", "k/sub.o", "k/link.o",
                        "k/fifo.o", "k/sock.o", "k/*.o"},
               .cwd = dir.path()});
  // Opening a FIFO can block until another process opens its other end, hence the short time
  // allowed.
  ASSERT_EQ(run.Wait(5s), 0) << "a FIFO or a link must not stop the run";
  EXPECT_EQ(Written(run.Screen()), "  deleting plain.o\r\n");

  EXPECT_FALSE(fs::exists(k / "plain.o"));
  for (const char* name : {".hidden", ".profile.o", "sub.o/inner.o"}) {
    // symlink_status looks at the name itself. A status that follows links would describe the
    // target instead, and fail to find one for dangling.o.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(k / name))) << name;
  }
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(k / "sub.o")));
  for (const char* name : {"link.o", "dangling.o", "dirlink.o"}) {
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(k / name))) << name;
  }
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(k / "fifo.o")));
  if (have_socket) {
    EXPECT_TRUE(fs::is_socket(fs::symlink_status(k / "sock.o")));
  }
  // The size as well as the presence of the file is checked: the target of link.o must be neither
  // deleted nor emptied through the link.
  EXPECT_EQ(fs::file_size(dir.path() / "target.txt"), 4u);
}

TEST(Pass, StandardOutputRedirectedChangesNothing) {
  TempDir dir;
  dir.File("a.o", 1);
  Session run(
      {.args = {"-d", "a.o"}, .cwd = dir.path(), .separate_stdout = true});
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(Written(run.Screen()), "  deleting a.o\r\n");
  // The report line appears on the terminal even though standard output goes elsewhere, and
  // nothing reaches the redirected stream.
  EXPECT_EQ(run.Stdout(), "");
  EXPECT_FALSE(fs::exists(dir.path() / "a.o"));
}

// Confirm mode: the answer "y" deletes the file shown.
TEST(Pass, ConfirmedFileIsDeleted) {
  TempDir dir;
  dir.File("a.o", 1);
  dir.File("b.c", 1);
  Session run({.args = {"a.o"}, .cwd = dir.path()});
  ASSERT_TRUE(run.AwaitPrompt());
  // Looked at while the program still waits for its answer, so a file missing here went without
  // consent.
  EXPECT_TRUE(fs::exists(dir.path() / "a.o")) << "deleted before the answer";
  run.Type("y");
  EXPECT_EQ(run.Wait(), 0);
  const std::string written = Written(run.Screen());
  // The prompt stands before this on the screen, so the report line is searched for rather than
  // compared whole. The leading CR LF shows that it starts on a line of its own.
  EXPECT_NE(written.find("\r\n  deleting a.o\r\n"), std::string::npos)
      << written;
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"b.c"});
}

// ---------------------------------------------------------------------------
// Status 6: a file that can't be opened for reading and writing.

TEST(CannotFind, ReadOnlyFileEndsTheRun) {
  // Mode 0444 is refused for the superuser too.
  TempDir dir;
  dir.File("before.o", 1);
  const fs::path readonly = dir.File("ro.txt", 1);
  fs::permissions(readonly, fs::perms::owner_read | fs::perms::group_read |
                                fs::perms::others_read);
  // after.o and later/x.o come after the read-only file on the command line. Both being left shows
  // that the whole run ends there, not just the current spec.
  dir.File("after.o", 1);
  dir.File("later/x.o", 1);
  const Result result =
      RunToEnd({.args = {"-d", "before.o", "ro.txt", "after.o", "later/*"},
                .cwd = dir.path()});
  EXPECT_EQ(result.status, 6);
  EXPECT_EQ(result.written, "  deleting before.o\r\nCannot find ro.txt\r\n");
  EXPECT_EQ(RegularFiles(dir.path()),
            (std::vector<std::string>{"after.o", "later/x.o", "ro.txt"}));
}

TEST(CannotFind, ReadOnlyFileInSilentMode) {
  TempDir dir;
  const fs::path readonly = dir.File("ro.txt", 1);
  fs::permissions(readonly, fs::perms::owner_read);
  const Result result =
      RunToEnd({.args = {"-d", "-s", "ro.txt"}, .cwd = dir.path()});
  EXPECT_EQ(result.status, 6);
  // Silent mode holds back the report lines but not this one.
  EXPECT_EQ(result.written, "Cannot find ro.txt\r\n");
  EXPECT_TRUE(fs::exists(readonly));
}

TEST(CannotFind, ReadOnlyFileConfirmed) {
  TempDir dir;
  const fs::path readonly = dir.File("ro.txt", 1);
  fs::permissions(readonly, fs::perms::owner_read);
  dir.File("after.o", 1);
  Session run({.args = {"ro.txt", "after.o"}, .cwd = dir.path()});
  ASSERT_TRUE(run.AwaitPrompt());
  run.Type("y");
  EXPECT_EQ(run.Wait(), 6);
  const std::string written = Written(run.Screen());
  EXPECT_NE(written.find("\r\nCannot find ro.txt\r\n"), std::string::npos)
      << written;
  // The refusal comes before any report line for the file, and after.o is never even asked about.
  EXPECT_EQ(written.find("deleting"), std::string::npos) << written;
  EXPECT_EQ(written.find("after.o"), std::string::npos) << written;
  EXPECT_EQ(RegularFiles(dir.path()),
            (std::vector<std::string>{"after.o", "ro.txt"}));
}

// ---------------------------------------------------------------------------
// The run-time error exit: an erase the system refuses.

TEST(RuntimeError, RefusedEraseEndsWithItsLine) {
  TempDir dir;
  dir.File("before.o", 1);
  dir.File("locked/x.o", 1);
  dir.File("after.o", 1);
  // An append-only directory accepts new names but refuses to remove any, so x.o can be opened yet
  // not erased. Declared after `dir`, the guard is destroyed before it, while the directory is
  // still there.
  InodeFlag guard(dir.path() / "locked", FS_APPEND_FL);
  if (!guard.set()) {
    GTEST_SKIP() << "can't make " << (dir.path() / "locked")
                 << " append-only (chattr +a needs the superuser and a file "
                    "system with the flag, not tmpfs): "
                 << guard.error();
  }
  // The flag must really refuse the erase, or the case shows nothing.
  {
    const fs::path probe = dir.path() / "locked/probe";
    const int fd = open(probe.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
    if (unlink(probe.c_str()) == 0) {
      GTEST_SKIP() << "append-only does not refuse unlink here";
    }
    // errno still belongs to the unlink above, as no other call comes between. EPERM is the
    // refusal this test depends on.
    ASSERT_EQ(errno, EPERM);
  }

  Session run({.args = {"-d", "before.o", "locked/x.o", "after.o"},
               .cwd = dir.path(),
               .separate_stdout = true});
  EXPECT_EQ(run.Wait(), 5);
  // The number in the line is the exit status padded to three digits, 5 as 005. Standard output is
  // captured apart from the terminal to show which of the two the line goes to.
  EXPECT_EQ(run.Stdout(), "Runtime error 005 at 0001:0002.\r\n");
  // What was written before the failing erase is on the screen; the error
  // line is not.
  const std::string written = Written(run.Screen());
  EXPECT_TRUE(written.starts_with("  deleting before.o\r\n")) << written;
  EXPECT_EQ(written.find("Runtime error"), std::string::npos) << written;
  EXPECT_EQ(written.find("after.o"), std::string::npos) << written;
  EXPECT_FALSE(fs::exists(dir.path() / "before.o"));
  EXPECT_TRUE(fs::exists(dir.path() / "locked/x.o"));
  EXPECT_TRUE(fs::exists(dir.path() / "after.o"));
}

// ---------------------------------------------------------------------------
// Big directories and breaks.

TEST(Pass, SilentDangerousEmptiesHundredThousandFiles) {
  TempDir dir;
  const fs::path big = dir.path() / "big";
  NumberedFiles(big, "f%u", 0, 100000);
  dir.File("keep.txt", 1);
  Session run({.args = {"-d", "-s", "big/*"}, .cwd = dir.path()});
  EXPECT_EQ(run.Wait(60s), 0);
  // The raw screen is compared here, without Written(), so not a single byte may have reached the
  // terminal.
  EXPECT_EQ(run.Screen(), "");
  EXPECT_EQ(Entries(big), 0u);
  EXPECT_TRUE(fs::exists(dir.path() / "keep.txt"));
}

// A SIGINT while the run is busy (here: held up writing its report lines to
// a terminal nobody reads) ends it at once with status 255 and no text of
// its own.
TEST(Break, InterruptDuringDangerousRun) {
  TempDir dir;
  // Each report line takes at least 15 bytes, "  deleting f0" and its CR LF, so 20000 of them come
  // to over 300000 bytes, far more than a terminal holds unread. The program is therefore still
  // writing when the signal arrives.
  constexpr unsigned kFiles = 20000;
  NumberedFiles(dir.path(), "f%u", 0, kFiles);
  Session run({.args = {"-d", "*"}, .cwd = dir.path()});
  ASSERT_TRUE(run.WaitFor("  deleting "));
  run.Signal(SIGINT);
  EXPECT_EQ(run.Wait(), 255);
  const std::string written = Written(run.Screen());
  const std::size_t left = Entries(dir.path());
  // With no file left the run would have finished its work, and the checks below would say nothing
  // about a break.
  EXPECT_GT(left, 0u) << "the run ended before the break";
  // Nothing but report lines, the last perhaps cut short by the break; and
  // no file went without its line.
  std::size_t reported = 0;
  for (std::string_view rest = written; !rest.empty();) {
    const std::size_t end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, end);
    if (end == std::string_view::npos) {
      // A last line without its end may be cut after the prefix, as in "  deleting f12", or within
      // it, as in "  dele"; the two conditions cover one case each.
      EXPECT_TRUE(line.starts_with("  deleting ") ||
                  std::string_view("  deleting ").starts_with(line))
          << "unexpected text at the end: " << line;
      break;
    }
    EXPECT_TRUE(line.starts_with("  deleting f"))
        << "unexpected line: " << line;
    ++reported;
    rest.remove_prefix(end + 2);
  }
  // Equality would be too strict, since the break can fall between a line and its erase. With
  // 19500 files left, 500 were deleted, and at least 500 complete lines must be there; more are
  // allowed, fewer would mean a file went unreported.
  EXPECT_LE(kFiles - left, reported);
}

}  // namespace
}  // namespace e2e
