// SPDX-License-Identifier: MIT
// The system refuses: an erase in an append-only or immutable directory, an
// open of an immutable, append-only or read-only-mounted file, a spec whose
// directory leads nowhere. Each refusal ends the run the way it must, and
// nothing is deleted that should not be.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "hardening_support.h"
#include "pty_driver.h"

namespace e2e::hardening {
namespace {

// One refused run: where an inode flag is set, the command line, and what the run must then show
// and return. A false separate_stdout leaves stdout_text unchecked, so such a row has to list the
// error line in lines instead.
struct Refusal {
  const char* label;
  bool on_directory;  // else on the file
  int flag;
  std::vector<std::string> args;  // "y" typed at the prompt when no "-d"
  bool separate_stdout;
  std::vector<std::string> lines;  // on the terminal, after the prompt
  std::string stdout_text;
  int status;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
  *out << refusal.label;
}

// Compared with the raw text of standard output, so the line ending is part of it; the rows' lines
// carry none because they are compared after Lines has split the screen.
const std::string kRuntime005 = "Runtime error 005 at 0001:0002.\r\n";

// Where the flag sits decides the ending. On the directory the refusal comes at the erase, after
// the "deleting" line, and gives error 005 and status 5. On the file it comes earlier, so "Cannot
// find" stands in place of that line and the status is 6. With "-s" the "deleting" line goes but
// the error stays.
const Refusal kRefusals[] = {
    {"AppendOnlyDirectory",
     true,
     FS_APPEND_FL,
     {"-d", "victim.txt"},
     true,
     {"  deleting victim.txt"},
     kRuntime005,
     5},
    {"AppendOnlyDirectorySilent",
     true,
     FS_APPEND_FL,
     {"-d", "-s", "victim.txt"},
     true,
     {},
     kRuntime005,
     5},
    {"AppendOnlyDirectoryAnswered",
     true,
     FS_APPEND_FL,
     {"victim.txt"},
     true,
     {"  deleting victim.txt"},
     kRuntime005,
     5},
    // Standard output on the terminal too: the error line comes after
    // everything the console wrote.
    {"AppendOnlyDirectoryOneScreen",
     true,
     FS_APPEND_FL,
     {"-d", "victim.txt"},
     false,
     {"  deleting victim.txt", "Runtime error 005 at 0001:0002."},
     "",
     5},
    {"ImmutableDirectory",
     true,
     FS_IMMUTABLE_FL,
     {"-d", "victim.txt"},
     true,
     {"  deleting victim.txt"},
     kRuntime005,
     5},
    {"ImmutableFile",
     false,
     FS_IMMUTABLE_FL,
     {"-d", "victim.txt"},
     true,
     {"Cannot find victim.txt"},
     "",
     6},
    {"AppendOnlyFile",
     false,
     FS_APPEND_FL,
     {"-d", "victim.txt"},
     true,
     {"Cannot find victim.txt"},
     "",
     6},
    {"AppendOnlyFileAnswered",
     false,
     FS_APPEND_FL,
     {"victim.txt"},
     true,
     {"Cannot find victim.txt"},
     "",
     6},
};

class Refused : public testing::TestWithParam<Refusal> {};

TEST_P(Refused, EndsTheRunAndKeepsTheFile) {
  const Refusal& refusal = GetParam();
  TempDir dir;
  Put(dir.path() / "victim.txt", "victim");
  Put(dir.path() / "probe.dat", "probe");
  if (kPortablePath && refusal.flag == FS_APPEND_FL && !refusal.on_directory) {
    GTEST_SKIP() << "the portable status call can't tell an append-only "
                    "file on Linux (the erase then fails instead)";
  }
  const fs::path target =
      refusal.on_directory ? dir.path() : dir.path() / "victim.txt";
  // Comes after both Put calls because an immutable directory takes no new files. Declared after
  // dir, it is also destroyed before it, as locals go in reverse order.
  InodeFlag flag(target, refusal.flag);
  if (!flag.set()) {
    GTEST_SKIP() << "can't set inode flags here (needs root and a file "
                    "system that has them, such as ext4)";
  }
  // Check that the system really refuses before blaming the program.
  if (refusal.on_directory) {
    // The trial erase is spent on probe.dat because victim.txt must still be there for the run
    // itself.
    if (unlink((dir.path() / "probe.dat").c_str()) == 0) {
      GTEST_SKIP() << "the flag set does not stop an erase here";
    }
  } else {
    // Opened without O_APPEND, since an append-only file may still be opened for appending, and
    // without O_TRUNC, so that an open that succeeds leaves the content alone.
    const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
      close(fd);
      GTEST_SKIP() << "the flag set does not stop an open for writing here";
    }
  }

  // Only the first argument is looked at: a row that runs without a prompt must put "-d" first, as
  // in "-d", "-s", "victim.txt", and no row may have empty args.
  const bool prompt = refusal.args.front() != "-d";
  Session run({.args = refusal.args,
               .cwd = dir.path(),
               .separate_stdout = refusal.separate_stdout});
  if (prompt) {
    ASSERT_TRUE(run.WaitFor(kPasteOn) && run.AwaitKeyRead()) << run.Screen();
    run.Type("y");
  }
  EXPECT_EQ(run.Wait(3s), refusal.status);
  std::vector<std::string> lines = Lines(run.Screen());
  if (prompt) {
    // Must be fatal: front() and erase() below are undefined on an empty vector.
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.front().ends_with(kPrompt)) << lines.front();
    // With the question's line gone, an answered row expects the same lines as its "-d" twin, here
    // just "  deleting victim.txt".
    lines.erase(lines.begin());
  }
  EXPECT_EQ(lines, refusal.lines);
  if (refusal.separate_stdout) {
    EXPECT_EQ(run.Stdout(), refusal.stdout_text);
  }
  EXPECT_EQ(Content(dir.path() / "victim.txt"), "victim");
}

INSTANTIATE_TEST_SUITE_P(BySystem, Refused, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) {
                           return info.param.label;
                         });

// The file's directory mounted read-only in a mount namespace of the run's
// own, so that nothing outside the run sees the mount.
class ReadOnlyMount : public testing::TestWithParam<std::vector<std::string>> {
};

TEST_P(ReadOnlyMount, OpenFailsAndTheFileStays) {
  if (access("/usr/bin/unshare", X_OK) != 0) {
    GTEST_SKIP() << "no /usr/bin/unshare to make a private mount namespace";
  }
  TempDir dir;
  Put(dir.path() / "victim.txt", "victim");
  // $1 is the directory; the "sh" before it in the wrapper is $0. The bind and the read-only
  // remount are two steps because a plain bind mount does not take the ro option. The touch proves
  // the mount refuses writes before "staged" is printed. The cd has to follow the mount, or the
  // working directory would stay on the writable directory underneath. After shift, exec puts the
  // program in the shell's place, so the status is the program's own.
  const std::string script =
      "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" || exit "
      "97\n"
      "if touch \"$1/probe\" 2>/dev/null; then exit 98; fi\n"
      "echo staged\n"
      "cd \"$1\" && shift && exec \"$@\"\n";
  Session run({.args = GetParam(),
               .env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"},
               .wrapper = {"/usr/bin/unshare", "-m", "sh", "-c", script, "sh",
                           dir.path().string()}});
  const int status = run.Wait();
  const std::string& screen = run.Screen();
  std::vector<std::string> lines = Lines(screen);
  // Statuses 97 and 98, or a failing unshare, come without a leading "staged", which keeps a
  // failed setup from being taken for the program's result.
  if (lines.empty() || lines.front() != "staged") {
    GTEST_SKIP() << "can't mount the directory read-only in a private mount "
                    "namespace (needs root): status "
                 << status << ", " << testing::PrintToString(screen);
  }
  lines.erase(lines.begin());
  EXPECT_EQ(status, 6);
  // Expected in both modes: "-s" does not silence this message.
  EXPECT_EQ(lines, std::vector<std::string>{"Cannot find victim.txt"});
  EXPECT_EQ(Snapshot(dir.path()), (Tree{{"victim.txt", "file:victim"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ReadOnlyMount,
    testing::Values(std::vector<std::string>{"-d", "victim.txt"},
                    std::vector<std::string>{"-d", "-s", "victim.txt"}),
    [](const testing::TestParamInfo<std::vector<std::string>>& info) {
      // Names the rows by argument count: two is "Listed", three is "Silent". Another row of three
      // would get a duplicate name.
      return info.param.size() == 2 ? "Listed" : "Silent";
    });

// A spec whose directory leads nowhere (missing, not a directory, a link
// loop, a name too long) matches nothing, silently, and the next spec runs;
// a directory that exists but can't be read is a failure
// (search_failures_test.cc).
struct BadDirectory {
  const char* label;
  // Builds the bad directory under the test's root; empty where its absence is the case itself.
  std::function<void(const fs::path&)> stage;
  std::string spec;
};

void PrintTo(const BadDirectory& bad, std::ostream* out) { *out << bad.label; }

// The last row's 300 characters exceed the 255 bytes Linux allows in one name, so the open fails
// whatever is on disk.
const BadDirectory kBadDirectories[] = {
    {"Missing", [](const fs::path&) {}, "missing/*.txt"},
    {"RegularFile",
     [](const fs::path& root) { Put(root / "plain.txt", "plain"); },
     "plain.txt/*.txt"},
    // Opening it as a directory must not wait for a writer.
    {"Fifo",
     [](const fs::path& root) {
       // A fatal assertion in a lambda leaves only the lambda, so the test body still goes on
       // after a failure here.
       ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0644), 0);
     },
     "fifo/*.txt"},
    {"LinkLoop",
     [](const fs::path& root) { fs::create_symlink("loop", root / "loop"); },
     "loop/*.txt"},
    {"DanglingLink",
     [](const fs::path& root) {
       fs::create_symlink("nowhere", root / "dangling");
     },
     "dangling/*.txt"},
    {"NameTooLong", [](const fs::path&) {}, std::string(300, 'd') + "/*.txt"},
};

class SkippedDirectory : public testing::TestWithParam<BadDirectory> {};

TEST_P(SkippedDirectory, NextSpecRuns) {
  TempDir dir;
  GetParam().stage(dir.path());
  Put(dir.path() / "good/a.txt", "a");
  // Taken after staging, so that whatever stage made must also still be there at the end.
  const Tree before = Snapshot(dir.path());
  // The bad spec comes first: good/a.txt goes only if the run gets past it.
  Session run(
      {.args = {"-d", GetParam().spec, "good/*.txt"}, .cwd = dir.path()});
  // An open that waited for the fifo's writer would run into this time limit.
  EXPECT_EQ(run.Wait(3s), 0);
  // Exactly one line, which also proves that nothing was said about the skipped spec.
  EXPECT_EQ(Lines(run.Screen()), std::vector<std::string>{"  deleting a.txt"});
  // An empty value in Changed stands for an entry that is gone.
  EXPECT_EQ(Snapshot(dir.path()), Changed(before, {{"good/a.txt", ""}}));
}

INSTANTIATE_TEST_SUITE_P(Specs, SkippedDirectory,
                         testing::ValuesIn(kBadDirectories),
                         [](const testing::TestParamInfo<BadDirectory>& info) {
                           return info.param.label;
                         });

// The second spec's directory goes while the first spec's prompt waits.
class VanishedDirectory : public testing::TestWithParam<BadDirectory> {};

TEST_P(VanishedDirectory, IsSkippedSilently) {
  TempDir dir;
  Put(dir.path() / "first/a.txt", "a");
  Put(dir.path() / "second/b.txt", "b");
  Session run({.args = {"first/*.txt", "second/*.txt"}, .cwd = dir.path()});
  ASSERT_TRUE(run.WaitFor(kPasteOn) && run.AwaitKeyRead()) << run.Screen();
  // Both specs were good at the start; the run is held at the first prompt while this happens. The
  // name must be free before stage can put a fifo or a file there.
  fs::remove_all(dir.path() / "second");
  GetParam().stage(dir.path());
  // Has to precede the "y", while first/a.txt still exists, so that its erase is the one change
  // expected.
  const Tree before = Snapshot(dir.path());
  run.Type("y");
  EXPECT_EQ(run.Wait(3s), 0);
  const std::vector<std::string> lines = Lines(run.Screen());
  // Two lines, the answered question and the report, leave no room for a message about the second
  // directory. Fatal because both are indexed below.
  ASSERT_EQ(lines.size(), 2u) << run.Screen();
  EXPECT_TRUE(lines[0].ends_with(kPrompt)) << lines[0];
  EXPECT_EQ(lines[1], "  deleting a.txt");
  EXPECT_EQ(Snapshot(dir.path()), Changed(before, {{"first/a.txt", ""}}));
}

// The spec stays empty because this test names its own specs and uses only label and stage.
const BadDirectory kVanished[] = {
    {"Removed", [](const fs::path&) {}, ""},
    {"ReplacedByFifo",
     [](const fs::path& root) {
       ASSERT_EQ(mkfifo((root / "second").c_str(), 0644), 0);
     },
     ""},
    {"ReplacedByFile",
     [](const fs::path& root) { Put(root / "second", "file"); }, ""},
};

INSTANTIATE_TEST_SUITE_P(DuringTheRun, VanishedDirectory,
                         testing::ValuesIn(kVanished),
                         [](const testing::TestParamInfo<BadDirectory>& info) {
                           return info.param.label;
                         });

}  // namespace
}  // namespace e2e::hardening
