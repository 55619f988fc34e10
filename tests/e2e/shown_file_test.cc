// SPDX-License-Identifier: MIT
// A file shown at the question must still look as it was shown when its
// answer comes: one written to, or removed and made again with the same
// size and modification time while the question waits, is refused
// ("Cannot find", status 6) and kept. On the test's own file system; on
// ext4, which hands a freed inode number out again at once; through
// gocryptfs, FUSE that passes the backing file system's inode numbers on
// and gives no creation time; and where the kernel refuses statx.
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "hardening_support.h"
#include "mounts.h"
#include "pty_driver.h"

namespace e2e::hardening {
namespace {

// Where the file is: its directory, the command the program runs under,
// or why it can't be staged.
struct Place {
  fs::path dir;
  std::vector<std::string> wrapper;
  std::string skip;
  std::vector<std::string> env = {};
};

using Stager = std::function<Place(const fs::path& root, Mounts& mounts)>;

Place Plain(const fs::path& root, Mounts& /*mounts*/) {
  fs::create_directories(root / "files");
  return {root / "files", {}, ""};
}

// An ext4 image on a loop device, with inodes large enough for times in
// nanoseconds and creation times.
Place Ext4(const fs::path& root, Mounts& mounts) {
  if (const std::string why = CannotMount(); !why.empty()) {
    return {{}, {}, why};
  }
  if (!Have("mkfs.ext4")) return {{}, {}, "needs mkfs.ext4 (e2fsprogs)"};
  const fs::path image = root / "ext4.img", dir = root / "ext4";
  fs::create_directories(dir);
  if (!Sh("truncate -s 32M " + Quoted(image) + " && mkfs.ext4 -q -F -I 256 " +
          Quoted(image))) {
    return {{}, {}, "can't make an ext4 image"};
  }
  if (!mounts.Mount("mount -o loop " + Quoted(image) + " " + Quoted(dir),
                    dir)) {
    return {{}, {}, "can't mount an ext4 image on a loop device"};
  }
  return {dir, {}, ""};
}

// gocryptfs over the ext4 image, with a throwaway password.
Place Gocryptfs(const fs::path& root, Mounts& mounts) {
  if (!Have("gocryptfs")) return {{}, {}, "needs gocryptfs"};
  Place backing = Ext4(root, mounts);
  if (!backing.skip.empty()) return backing;
  const fs::path cipher = backing.dir / "cipher", plain = root / "plain";
  fs::create_directories(cipher);
  fs::create_directories(plain);
  const std::string password = " -extpass 'echo throwaway'";
  if (!Sh("gocryptfs -q -init -scryptn 10" + password + " " + Quoted(cipher))) {
    return {{}, {}, "gocryptfs can't make an encrypted directory"};
  }
  if (!mounts.Mount("gocryptfs -q" + password + " " + Quoted(cipher) + " " +
                        Quoted(plain),
                    plain)) {
    return {{}, {}, "can't mount gocryptfs (no FUSE here?)"};
  }
  return {plain, {}, ""};
}

// Whether the program under test is a 32-bit one, by its ELF class: it
// may be another architecture's build than these cases' own, run through
// an emulator (ZAP_E2E_PROGRAM).
bool ProgramIs32Bit() {
  std::ifstream program(ProgramCommand().back(), std::ios::binary);
  char ident[EI_NIDENT] = {};
  program.read(ident, sizeof ident);
  return program && ident[EI_CLASS] == ELFCLASS32;
}

// The test's own file system, with statx refused by the kernel as an old
// one or a seccomp filter refuses it (EPERM: the C library makes up
// for ENOSYS itself). strace runs the program in its own
// process, as a grandchild's tracee.
Place StatxRefused(const fs::path& root, Mounts& mounts) {
  if (!Have("strace")) return {{}, {}, "needs strace"};
  if (ProgramIs32Bit()) {
    return {{},
            {},
            "a 32-bit C library with 64-bit times reads every status "
            "through statx: with it refused, neither its loader nor "
            "any status call works"};
  }
  Place place = Plain(root, mounts);
  place.wrapper = {"/usr/bin/strace",
                   "-D",
                   "-qq",
                   "-o",
                   "/dev/null",
                   "-e",
                   "trace=statx",
                   "-e",
                   "inject=statx:error=EPERM"};
  // A sanitized build's leak check can't run under a tracer.
  place.env = {"ASAN_OPTIONS=detect_leaks=0"};
  return place;
}

enum class Change { kAppended, kRecreated };

// Changes `file` as another program would while the question waits.
void ChangeIt(const fs::path& file, Change change) {
  if (change == Change::kAppended) {
    std::ofstream(file, std::ios::app) << " and more";
    return;
  }
  struct stat shown {};
  ASSERT_EQ(stat(file.c_str(), &shown), 0);
  fs::remove(file);
  Put(file, "SHOWN");
  const struct timespec times[2] = {shown.st_atim, shown.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

struct ChangeCase {
  const char* where;
  Stager stage;
  Change change;
};

void PrintTo(const ChangeCase& c, std::ostream* out) {
  *out << c.where << (c.change == Change::kAppended ? " appended" : " remade");
}

class ShownFile : public testing::TestWithParam<ChangeCase> {};

TEST_P(ShownFile, ChangedWhileAskedIsKept) {
  const ChangeCase& c = GetParam();
  TempDir root;
  Mounts mounts;
  const Place place = c.stage(root.path(), mounts);
  if (!place.skip.empty()) GTEST_SKIP() << place.skip;
  const fs::path file = place.dir / "a.dat";
  Put(file, "shown");
  Session run({.args = {"a.dat"},
               .cwd = place.dir,
               .env = place.env,
               .wrapper = place.wrapper});
  ASSERT_TRUE(run.AwaitPrompt(1, 10s)) << run.Screen();
  ChangeIt(file, c.change);
  run.Type("y");
  EXPECT_EQ(run.Wait(10s), 6) << run.Screen();
  const std::vector<std::string> lines = Lines(run.Screen());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Cannot find a.dat");
  EXPECT_EQ(Content(file),
            c.change == Change::kAppended ? "shown and more" : "SHOWN");
}

struct PlaceCase {
  const char* where;
  Stager stage;
};

const PlaceCase kPlaces[] = {{"OwnFileSystem", Plain},
                             {"Ext4", Ext4},
                             {"Gocryptfs", Gocryptfs},
                             {"StatxRefused", StatxRefused}};

std::vector<ChangeCase> Cases() {
  std::vector<ChangeCase> cases;
  for (const PlaceCase& place : kPlaces) {
    for (const Change change : {Change::kAppended, Change::kRecreated}) {
      cases.push_back({place.where, place.stage, change});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Places, ShownFile, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<ChangeCase>& info) {
                           return std::string(info.param.where) +
                                  (info.param.change == Change::kAppended
                                       ? "Appended"
                                       : "Remade");
                         });

void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.where; }

class Unchanged : public testing::TestWithParam<PlaceCase> {};

// Nothing changed: the file goes, in both modes.
TEST_P(Unchanged, FileGoes) {
  for (const bool dangerous : {false, true}) {
    SCOPED_TRACE(dangerous ? "-d" : "answered");
    TempDir root;
    Mounts mounts;
    const Place place = GetParam().stage(root.path(), mounts);
    if (!place.skip.empty()) GTEST_SKIP() << place.skip;
    Put(place.dir / "a.dat", "shown");
    std::vector<std::string> args = {"a.dat"};
    if (dangerous) args.push_back("-d");
    Session run({.args = args,
                 .cwd = place.dir,
                 .env = place.env,
                 .wrapper = place.wrapper});
    if (!dangerous) {
      ASSERT_TRUE(run.AwaitPrompt(1, 10s)) << run.Screen();
      run.Type("y");
    }
    EXPECT_EQ(run.Wait(10s), 0) << run.Screen();
    EXPECT_FALSE(fs::exists(place.dir / "a.dat"));
  }
}

INSTANTIATE_TEST_SUITE_P(Places, Unchanged, testing::ValuesIn(kPlaces),
                         [](const testing::TestParamInfo<PlaceCase>& info) {
                           return std::string(info.param.where);
                         });

}  // namespace
}  // namespace e2e::hardening
