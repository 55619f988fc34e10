// SPDX-License-Identifier: MIT
// A file shown is judged by what the file system itself says: a change made
// behind a FUSE mount (on the directory it shows) a moment before the
// answer is seen past the mount's attribute cache, and a new file under a
// reused inode number, created in the same second with the same size and
// time on a file system without sub-second times or creation times, is told
// by its inode generation. Either is refused as the shown file gone, and the
// changed file stays.
//
// Mounts need the superuser; each case mounts in its own temporary
// directory, in a mount namespace of the test process's own, and unmounts
// on every way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "hardening_support.h"
#include "mounts.h"
#include "pty_driver.h"

namespace e2e::hardening {
namespace {

using std::chrono_literals::operator""ms;
using std::chrono_literals::operator""s;

constexpr std::time_t kShownTime = 1600000000;

// Sets the last change of `file` to `when`, whole seconds.
void SetTime(const fs::path& file, std::time_t when) {
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

// Asks about a.dat in `dir`, calls `change` once the question is on the
// screen, waits a moment and answers y: the file must be refused as gone,
// "Cannot find a.dat" and status 6.
void ExpectChangeSeen(const fs::path& dir,
                      const std::function<void()>& change) {
  Session run({.args = {"a.dat"}, .cwd = dir});
  ASSERT_TRUE(run.AwaitPrompt()) << run.Screen();
  change();
  std::this_thread::sleep_for(300ms);
  run.Type("y");
  EXPECT_EQ(run.Wait(10s), 6) << run.Screen();
  const std::vector<std::string> lines = Lines(run.Screen());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Cannot find a.dat");
}

struct Change {
  const char* name;
  // Changes `file` behind the mount; the content it leaves.
  std::string (*make)(const fs::path& file);
};

void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }

const Change kChanges[] = {
    {"Appended",
     [](const fs::path& file) {
       std::ofstream(file, std::ios::binary | std::ios::app) << "more";
       return std::string("shown aloudmore");
     }},
    // Another file of the same size and the same time takes the name.
    {"ReplacedSameSizeAndTime",
     [](const fs::path& file) {
       const fs::path other = file.string() + ".new";
       Put(other, "SHOWN ALOUD");
       SetTime(other, kShownTime);
       fs::rename(other, file);
       return std::string("SHOWN ALOUD");
     }},
};

class BehindFuse : public testing::TestWithParam<Change> {};

// bindfs shows the directory `source` at `mnt`; changed in `source`, the
// file a moment later still looks unchanged through the attribute cache.
TEST_P(BehindFuse, AChangeOnTheBackingDirectoryIsSeen) {
  if (const std::string why = CannotMount(); !why.empty()) GTEST_SKIP() << why;
  if (!Have("bindfs")) GTEST_SKIP() << "needs bindfs";
  if (kPortablePath) {
    GTEST_SKIP() << "the portable path has no way to ask past a cache";
  }
  TempDir root;
  const fs::path source = root.path() / "source", mnt = root.path() / "mnt";
  fs::create_directories(source);
  fs::create_directories(mnt);
  Put(source / "a.dat", "shown aloud");
  SetTime(source / "a.dat", kShownTime);
  Mounts mounts;
  if (!mounts.Mount("bindfs " + Quoted(source) + " " + Quoted(mnt), mnt)) {
    GTEST_SKIP() << "can't mount bindfs (no /dev/fuse?)";
  }
  std::string left;
  ExpectChangeSeen(mnt, [&] { left = GetParam().make(source / "a.dat"); });
  EXPECT_EQ(Content(source / "a.dat"), left);
}

INSTANTIATE_TEST_SUITE_P(Changes, BehindFuse, testing::ValuesIn(kChanges),
                         [](const testing::TestParamInfo<Change>& info) {
                           return info.param.name;
                         });

// sshfs keeps what it knows of a file (its size, its times) until the file
// is opened: changed on the server a moment before the answer, the file
// still reads unchanged by its name. The reading is finished through the
// opened file, so the change is seen at the check, before anything is
// written about the file; the same-size replacement sshfs can't tell at all
// (it makes inode numbers up and gives no status change time of its own).
// The server is sftp-server run in place of ssh, on a directory of the
// test's own.
TEST(BehindSftp, AChangeOnTheServerIsSeenAtTheCheck) {
  if (const std::string why = CannotMount(); !why.empty()) GTEST_SKIP() << why;
  if (!Have("sshfs")) GTEST_SKIP() << "needs sshfs";
  const fs::path server = "/usr/lib/openssh/sftp-server";
  if (!fs::exists(server)) GTEST_SKIP() << "needs " << server;
  if (kPortablePath) {
    GTEST_SKIP() << "the portable path has no way to ask past a cache";
  }
  const struct {
    const char* what;
    void (*change)(const fs::path& file);
    std::string left;
  } cases[] = {
      {"appended",
       [](const fs::path& file) {
         std::ofstream(file, std::ios::binary | std::ios::app) << "more";
       },
       "shown aloudmore"},
      {"replaced by a longer file",
       [](const fs::path& file) {
         const fs::path other = file.string() + ".new";
         Put(other, "another, longer file");
         fs::rename(other, file);
       },
       "another, longer file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root;
    const fs::path source = root.path() / "source", mnt = root.path() / "mnt";
    const fs::path ssh = root.path() / "ssh";
    fs::create_directories(source);
    fs::create_directories(mnt);
    Put(ssh, "#!/bin/sh\nexec " + server.string() + "\n");
    fs::permissions(ssh, fs::perms::owner_all);
    Mounts mounts;
    if (!mounts.Mount(
            "sshfs -o ssh_command=" + Quoted(ssh) +
                " localhost:" + Quoted(source) + " " + Quoted(mnt),
            "fusermount -u " + Quoted(mnt) + " || umount -l " + Quoted(mnt))) {
      GTEST_SKIP() << "can't mount sshfs (no /dev/fuse?)";
    }
    // Written through the mount, so that sshfs knows the file as it was.
    Put(mnt / "a.dat", "shown aloud");
    ASSERT_EQ(Content(mnt / "a.dat"), "shown aloud");
    Session run({.args = {"a.dat"}, .cwd = mnt});
    ASSERT_TRUE(run.AwaitPrompt()) << run.Screen();
    c.change(source / "a.dat");
    std::this_thread::sleep_for(300ms);
    run.Type("y");
    EXPECT_EQ(run.Wait(10s), 6) << run.Screen();
    const std::vector<std::string> lines = Lines(run.Screen());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Cannot find a.dat") << run.Screen();
    EXPECT_EQ(Written(run.Screen()).find("deleting"), std::string::npos);
    EXPECT_EQ(Content(source / "a.dat"), c.left);
  }
}

// ext4 with 128-byte inodes keeps whole seconds and no creation time: a
// file removed and made again in the same second, with the same size and
// time, may get the same inode number and look the same in every other
// way. Its inode generation differs.
TEST(SmallInodes, ASameSecondRecreateIsRefused) {
  if (const std::string why = CannotMount(); !why.empty()) GTEST_SKIP() << why;
  if (!Have("mkfs.ext4")) GTEST_SKIP() << "needs mkfs.ext4 (e2fsprogs)";
  if (kPortablePath) GTEST_SKIP() << "the portable path reads no generation";
  TempDir root;
  const fs::path image = root.path() / "ext4.img", dir = root.path() / "mnt";
  fs::create_directories(dir);
  if (!Sh("truncate -s 32M " + Quoted(image) + " && mkfs.ext4 -q -F -I 128 " +
          Quoted(image))) {
    GTEST_SKIP() << "can't make an ext4 image with 128-byte inodes";
  }
  Mounts mounts;
  if (!mounts.Mount("mount -o loop " + Quoted(image) + " " + Quoted(dir),
                    dir)) {
    GTEST_SKIP() << "can't mount an ext4 image on a loop device";
  }
  const fs::path file = dir / "a.dat";
  // The inode number is handed out again often, not always; the status
  // change must fall in the same second too.
  for (int attempt = 0; attempt < 20; ++attempt) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::this_thread::sleep_for(1s - (now % 1s) + 20ms);
    Put(file, "old!");
    SetTime(file, kShownTime);
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    Session run({.args = {"a.dat"}, .cwd = dir});
    ASSERT_TRUE(run.AwaitPrompt()) << run.Screen();
    fs::remove(file);
    Put(file, "new!");
    SetTime(file, kShownTime);
    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    if (after.st_ino != before.st_ino ||
        after.st_ctim.tv_sec != before.st_ctim.tv_sec) {
      run.Type("q");
      EXPECT_EQ(run.Wait(10s), 5);
      continue;
    }
    run.Type("y");
    EXPECT_EQ(run.Wait(10s), 6) << run.Screen();
    const std::vector<std::string> lines = Lines(run.Screen());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Cannot find a.dat");
    EXPECT_EQ(Content(file), "new!");
    return;
  }
  GTEST_SKIP() << "the inode number was never handed out again in a second";
}

}  // namespace
}  // namespace e2e::hardening
