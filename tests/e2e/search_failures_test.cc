// SPDX-License-Identifier: MIT
// Searches that fail are failures: as an ordinary user, a directory that
// may be searched but not read ends the run with the run-time error of the
// refusal, one that may be read but not searched refuses its files; a
// literal name is looked up, so it is found where the directory can't be
// listed, and as the file system resolves it. A directory with a damaged
// block ends the run with a run-time error once the names before the
// damage were handled.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hardening_support.h"
#include "mounts.h"
#include "pty_driver.h"
#include "staging.h"

namespace e2e::hardening {
namespace {

const std::string kSearchRefused = "Runtime error 005 at 0001:0003.\r\n";

struct AsUser {
  const char* label;
  fs::perms mode;                  // of the directory `d`, the superuser's
  std::vector<std::string> args;   // "y" typed at each question
  std::vector<std::string> lines;  // on the terminal, questions left out
  std::string stdout_text;
  int status;
  std::vector<std::string> left;  // the files still there after the run
};

void PrintTo(const AsUser& run, std::ostream* out) { *out << run.label; }

constexpr fs::perms k0711 =
    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec;
constexpr fs::perms k0733 = fs::perms::owner_all | fs::perms::group_write |
                            fs::perms::group_exec | fs::perms::others_write |
                            fs::perms::others_exec;
constexpr fs::perms k0744 =
    fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read;

// Every case has d/a.tmp, d/r.x and, beside it, ok/b.tmp, all nobody's.
const std::vector<std::string> kAll = {"d/a.tmp", "d/r.x", "ok/b.tmp"};

const AsUser kAsUser[] = {
    // Searchable, not readable: the search fails, with the refusal's
    // number, after the files of the specs before it went.
    {"Unreadable", k0711, {"d/*.tmp"}, {}, kSearchRefused, 5, kAll},
    {"UnreadableDangerous",
     k0711,
     {"-d", "d/*.tmp"},
     {},
     kSearchRefused,
     5,
     kAll},
    {"UnreadableSilent",
     k0711,
     {"-d", "-s", "d/*.tmp"},
     {},
     kSearchRefused,
     5,
     kAll},
    {"UnreadableAfterAnother",
     k0711,
     {"-d", "ok/*.tmp", "d/*.tmp", "ok/*.tmp"},
     {"  deleting b.tmp"},
     kSearchRefused,
     5,
     {"d/a.tmp", "d/r.x"}},
    // A literal name needs no listing.
    {"LiteralInUnlistable",
     k0733,
     {"d/r.x"},
     {"  deleting r.x"},
     "",
     0,
     {"d/a.tmp", "ok/b.tmp"}},
    {"LiteralInUnlistableDangerous",
     k0733,
     {"-d", "d/r.x"},
     {"  deleting r.x"},
     "",
     0,
     {"d/a.tmp", "ok/b.tmp"}},
    // Readable, not searchable: the names are listed, their status can't
    // be read, and the check refuses the first one, before any question.
    {"Unsearchable", k0744, {"d/*.tmp"}, {"Cannot find a.tmp"}, "", 6, kAll},
    {"UnsearchableDangerous",
     k0744,
     {"-d", "d/*.tmp"},
     {"Cannot find a.tmp"},
     "",
     6,
     kAll},
    {"UnsearchableSilent",
     k0744,
     {"-d", "-s", "d/*.tmp"},
     {"Cannot find a.tmp"},
     "",
     6,
     kAll},
};

class AsOrdinaryUser : public testing::TestWithParam<AsUser> {};

TEST_P(AsOrdinaryUser, SearchFailureIsReported) {
  if (const std::string why = CannotRunAsNobody(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const AsUser& run = GetParam();
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec |
                                  fs::perms::others_exec);
  for (const std::string& name : kAll) Put(dir.path() / name, name);
  GiveToNobody(dir.path() / "ok");
  GiveToNobody(dir.path() / "d");
  ASSERT_EQ(chown((dir.path() / "d").c_str(), 0, 0), 0);
  fs::permissions(dir.path() / "d", run.mode);
  Session session({.args = run.args,
                   .cwd = dir.path(),
                   .separate_stdout = true,
                   .wrapper = AsNobody()});
  const bool asks = run.args.front() != "-d";
  for (std::size_t n = 1; asks && session.AwaitPrompt(n, 2s); ++n) {
    session.Type("y");
  }
  EXPECT_EQ(session.Wait(), run.status) << session.Screen();
  std::vector<std::string> lines;
  for (const std::string& line : Lines(session.Screen())) {
    if (!line.ends_with(kPrompt)) lines.push_back(line);
  }
  EXPECT_EQ(lines, run.lines) << session.Screen();
  EXPECT_EQ(session.Stdout(), run.stdout_text);
  fs::permissions(dir.path() / "d", fs::perms::owner_all);
  EXPECT_EQ(RegularFiles(dir.path()), run.left);
}

INSTANTIATE_TEST_SUITE_P(Directories, AsOrdinaryUser,
                         testing::ValuesIn(kAsUser),
                         [](const testing::TestParamInfo<AsUser>& info) {
                           return info.param.label;
                         });

// The names a read of `dir` gets before it ends; `error` gets the errno
// value it ended with (0 at the end of the directory).
std::set<std::string> Readable(const fs::path& dir, int& error) {
  std::set<std::string> names;
  error = 0;
  DIR* stream = opendir(dir.c_str());
  if (stream == nullptr) {
    error = errno;
    return names;
  }
  for (;;) {
    errno = 0;
    const struct dirent* entry = readdir(stream);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(stream);
  return names;
}

// An ext4 image whose directory d holds `count` files, one of its leaf
// blocks in the middle overwritten so that its checksum fails: a read of
// the directory stops there ("Bad message"). Mounted at `mnt`; "" or why
// it could not be staged.
std::string DamagedExt4(const fs::path& root, const fs::path& mnt,
                        unsigned count, Mounts& mounts) {
  if (const std::string why = CannotMount(); !why.empty()) return why;
  if (!Have("mkfs.ext4") || !Have("debugfs")) {
    return "needs mkfs.ext4 and debugfs (e2fsprogs)";
  }
  if (access("/dev/loop-control", F_OK) != 0) return "no loop devices here";
  const fs::path image = root / "ext4.img", blocks = root / "blocks";
  fs::create_directories(mnt);
  if (!Sh("truncate -s 32M " + Quoted(image) + " && mkfs.ext4 -q -F -b 4096 " +
          Quoted(image))) {
    return "can't make an ext4 image";
  }
  {
    Mounts first;
    if (!first.Mount("mount -o loop " + Quoted(image) + " " + Quoted(mnt),
                     mnt)) {
      return "can't mount an ext4 image on a loop device";
    }
    NumberedFiles(mnt / "d", "f%05u.tmp", 0, count);
  }
  if (!Sh("debugfs -R 'blocks /d' " + Quoted(image) + " >" + Quoted(blocks))) {
    return "debugfs can't list the directory's blocks";
  }
  std::vector<long> numbers;
  std::ifstream list(blocks);
  for (long number = 0; list >> number;) numbers.push_back(number);
  if (numbers.size() < 4) return "the directory has too few blocks";
  // Past the index block, in the middle of the entries.
  const long damaged = numbers[numbers.size() / 2];
  std::fstream disk(image, std::ios::in | std::ios::out | std::ios::binary);
  disk.seekp(damaged * 4096 + 512);
  disk << std::string(64, '\xa5');
  disk.close();
  if (!mounts.Mount(
          "mount -o loop,errors=continue " + Quoted(image) + " " + Quoted(mnt),
          mnt)) {
    return "can't mount the damaged ext4 image";
  }
  return "";
}

class DamagedDirectory
    : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(DamagedDirectory, NamesBeforeTheDamageGoThenARuntimeError) {
  TempDir dir;
  const fs::path mnt = dir.path() / "mnt";
  constexpr unsigned kFiles = 2000;
  Mounts mounts;
  if (const std::string why = DamagedExt4(dir.path(), mnt, kFiles, mounts);
      !why.empty()) {
    GTEST_SKIP() << why;
  }
  int error = 0;
  const std::set<std::string> readable = Readable(mnt / "d", error);
  if (error == 0 || readable.size() >= kFiles) {
    GTEST_SKIP() << "the damaged block did not stop the directory's read";
  }
  std::vector<std::string> args = GetParam();
  args.push_back("d/*.tmp");
  Session session({.args = args, .cwd = mnt, .separate_stdout = true});
  EXPECT_EQ(session.Wait(30s), 162);
  EXPECT_EQ(session.Stdout(), "Runtime error 162 at 0001:0003.\r\n");
  unsigned gone = 0;
  for (unsigned n = 0; n < kFiles; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "f%05u.tmp", n);
    struct stat st {};
    const bool exists = lstat((mnt / "d" / name).c_str(), &st) == 0;
    const bool missing = !exists && errno == ENOENT;
    // Every readable name went; no other name did.
    EXPECT_EQ(missing, readable.contains(name)) << name;
    gone += missing ? 1 : 0;
  }
  EXPECT_EQ(gone, readable.size());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, DamagedDirectory,
    testing::Values(std::vector<std::string>{"-d"},
                    std::vector<std::string>{"-d", "-s"}),
    [](const testing::TestParamInfo<std::vector<std::string>>& info) {
      return info.param.size() == 1 ? "Listed" : "Silent";
    });

// On a file system that ignores case (exFAT through FUSE), a literal name
// is found as the system resolves it, as `ls NOTES.BAK` finds notes.bak.
TEST(LiteralName, FoundAsTheFileSystemResolvesIt) {
  if (const std::string why = CannotMount(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  if (!Have("mkfs.exfat") || !Have("mount.exfat-fuse") || !Have("losetup")) {
    GTEST_SKIP() << "needs exfatprogs, exfat-fuse and losetup";
  }
  TempDir dir;
  const fs::path image = dir.path() / "exfat.img", mnt = dir.path() / "mnt",
                 device = dir.path() / "device";
  fs::create_directories(mnt);
  Mounts mounts;
  if (!Sh("truncate -s 16M " + Quoted(image) + " && mkfs.exfat " +
          Quoted(image)) ||
      !mounts.Mount(
          "losetup -f --show " + Quoted(image) + " >" + Quoted(device),
          "losetup -d \"$(cat " + Quoted(device) + ")\"") ||
      !mounts.Mount(
          "mount.exfat-fuse \"$(cat " + Quoted(device) + ")\" " + Quoted(mnt),
          mnt)) {
    GTEST_SKIP() << "can't mount exFAT through FUSE on a loop device";
  }
  Put(mnt / "notes.bak", "notes");
  Session run({.args = {"NOTES.BAK"}, .cwd = mnt});
  ASSERT_TRUE(run.AwaitPrompt()) << run.Screen();
  run.Type("y");
  EXPECT_EQ(run.Wait(), 0);
  const std::vector<std::string> lines = Lines(run.Screen());
  ASSERT_EQ(lines.size(), 2u) << run.Screen();
  EXPECT_TRUE(lines[0].starts_with("   NOTES.BAK")) << lines[0];
  EXPECT_EQ(lines[1], "  deleting NOTES.BAK");
  EXPECT_EQ(RegularFiles(mnt), std::vector<std::string>{});
}

}  // namespace
}  // namespace e2e::hardening
