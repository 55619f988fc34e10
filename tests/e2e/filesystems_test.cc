// SPDX-License-Identifier: MIT
// The file systems people use: overlayfs as in every container, with its
// layers on one file system or two, a small upper layer, an ext4 image with
// creation times from a clock that ran ahead, FUSE with and without inode
// numbers in its directory entries. Every matched file the user may write
// goes, in both modes, and nothing is copied or written on the way.
//
// Mounts need the superuser; each case mounts in its own temporary
// directory, in a mount namespace of the test process's own, and unmounts
// on every way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "hardening_support.h"
#include "mounts.h"
#include "pty_driver.h"

namespace e2e::hardening {
namespace {

// A staged file system: where the files to delete are, the spec's directory.
struct Staged {
  fs::path dir;
  std::string skip;  // why it could not be staged
};

struct Case {
  const char* name;
  // Mounts what the case needs under `root` and makes its files.
  std::function<Staged(const fs::path& root, Mounts&)> stage;
  std::vector<std::string> files;  // the names in `dir`, all to go
};

// An overlay of `root`/lower under `root`/merged with the given options;
// `lower_fs` and `upper_fs` mount a tmpfs of that size (e.g. "16m") for the
// layer first, "" keeps it on the test's own file system. The lower layer
// gets a.dat and b.dat; c.dat is made through the overlay, in the upper
// layer.
std::function<Staged(const fs::path&, Mounts&)> Overlay(
    std::string options, std::string lower_fs = "", std::string upper_fs = "",
    std::size_t big_lower = 0) {
  return [=](const fs::path& root, Mounts& mounts) -> Staged {
    const fs::path lower = root / "lower", layer = root / "layer",
                   merged = root / "merged";
    for (const fs::path& dir : {lower, layer, merged}) {
      fs::create_directories(dir);
    }
    if (!lower_fs.empty() &&
        !mounts.Mount(
            "mount -t tmpfs -o size=" + lower_fs + " tmp " + Quoted(lower),
            lower)) {
      return {{}, "can't mount a tmpfs for the lower layer"};
    }
    if (!upper_fs.empty() &&
        !mounts.Mount(
            "mount -t tmpfs -o size=" + upper_fs + " tmp " + Quoted(layer),
            layer)) {
      return {{}, "can't mount a tmpfs for the upper layer"};
    }
    fs::create_directories(layer / "upper");
    fs::create_directories(layer / "work");
    Put(lower / "a.dat", "lower a");
    Put(lower / "b.dat", "lower b");
    if (big_lower > 0) {
      fs::resize_file(root / "lower" / "b.dat", big_lower);
    }
    std::string all = "lowerdir=" + lower.string() +
                      ",upperdir=" + (layer / "upper").string() +
                      ",workdir=" + (layer / "work").string();
    if (!options.empty()) all += "," + options;
    if (!mounts.Mount(
            "mount -t overlay overlay -o " + all + " " + Quoted(merged),
            merged)) {
      return {{},
              "can't mount overlayfs with " +
                  (options.empty() ? "default options" : options)};
    }
    Put(merged / "c.dat", "upper c");
    return {merged, ""};
  };
}

// An overlay whose lower layer is an erofs image, as container images are
// built: statx reports every erofs file immutable, and overlayfs passes that
// up, yet the overlay deletes its files (with a whiteout in the upper layer).
Staged ErofsLowerOverlay(const fs::path& root, Mounts& mounts) {
  if (!Have("mkfs.erofs")) return {{}, "needs mkfs.erofs (erofs-utils)"};
  const fs::path source = root / "source", image = root / "lower.erofs",
                 lower = root / "lower", layer = root / "layer",
                 merged = root / "merged";
  for (const fs::path& dir : {lower, layer / "upper", layer / "work", merged}) {
    fs::create_directories(dir);
  }
  Put(source / "a.dat", "lower a");
  Put(source / "b.dat", "lower b");
  if (!Sh("mkfs.erofs --quiet " + Quoted(image) + " " + Quoted(source))) {
    return {{}, "can't make an erofs image"};
  }
  if (!mounts.Mount(
          "mount -t erofs -o loop " + Quoted(image) + " " + Quoted(lower),
          lower)) {
    return {{}, "can't mount an erofs image (no erofs in the kernel?)"};
  }
  if (!mounts.Mount("mount -t overlay overlay -o lowerdir=" + lower.string() +
                        ",upperdir=" + (layer / "upper").string() +
                        ",workdir=" + (layer / "work").string() + " " +
                        Quoted(merged),
                    merged)) {
    return {{}, "can't mount overlayfs over erofs"};
  }
  Put(merged / "c.dat", "upper c");
  return {merged, ""};
}

// An ext4 image on a loop device whose files were created "in 2030", as on
// a disk written by a machine whose clock ran ahead.
Staged FutureExt4(const fs::path& root, Mounts& mounts) {
  if (!Have("mkfs.ext4") || !Have("debugfs")) {
    return {{}, "needs mkfs.ext4 and debugfs (e2fsprogs)"};
  }
  const fs::path image = root / "ext4.img", dir = root / "mnt";
  fs::create_directories(dir);
  if (!Sh("truncate -s 32M " + Quoted(image) + " && mkfs.ext4 -q -F " +
          Quoted(image))) {
    return {{}, "can't make an ext4 image"};
  }
  {
    Mounts first;
    if (!first.Mount("mount -o loop " + Quoted(image) + " " + Quoted(dir),
                     dir)) {
      return {{}, "can't mount an ext4 image on a loop device"};
    }
    Put(dir / "a.dat", "a");
    Put(dir / "b.dat", "b");
  }
  for (const char* name : {"a.dat", "b.dat"}) {
    if (!Sh("debugfs -w -R 'set_inode_field /" + std::string(name) +
            " crtime 20300101000000' " + Quoted(image))) {
      return {{}, "debugfs can't set a creation time"};
    }
  }
  if (!mounts.Mount("mount -o loop " + Quoted(image) + " " + Quoted(dir),
                    dir)) {
    return {{}, "can't mount the ext4 image again"};
  }
  struct statx st {};
  if (statx(AT_FDCWD, (dir / "a.dat").c_str(), 0, STATX_BTIME, &st) != 0 ||
      (st.stx_mask & STATX_BTIME) == 0 ||
      st.stx_btime.tv_sec < 1893456000) {  // 2030-01-01
    return {{}, "the creation time did not take"};
  }
  return {dir, ""};
}

// exFAT through FUSE on a loop device: its directory entries carry no inode
// numbers.
Staged ExfatFuse(const fs::path& root, Mounts& mounts) {
  if (!Have("mkfs.exfat") || !Have("mount.exfat-fuse") || !Have("losetup")) {
    return {{}, "needs exfatprogs, exfat-fuse and losetup"};
  }
  const fs::path image = root / "exfat.img", dir = root / "mnt",
                 device = root / "device";
  fs::create_directories(dir);
  if (!Sh("truncate -s 16M " + Quoted(image) + " && mkfs.exfat " +
          Quoted(image))) {
    return {{}, "can't make an exFAT image"};
  }
  if (!mounts.Mount(
          "losetup -f --show " + Quoted(image) + " >" + Quoted(device),
          "losetup -d \"$(cat " + Quoted(device) + ")\"")) {
    return {{}, "no loop device for the exFAT image"};
  }
  if (!mounts.Mount(
          "mount.exfat-fuse \"$(cat " + Quoted(device) + ")\" " + Quoted(dir),
          dir)) {
    return {{}, "can't mount exFAT through FUSE (no /dev/fuse?)"};
  }
  Put(dir / "a.dat", "a");
  Put(dir / "b.dat", "b");
  return {dir, ""};
}

// bindfs: FUSE with inode numbers.
Staged Bindfs(const fs::path& root, Mounts& mounts) {
  if (!Have("bindfs")) return {{}, "needs bindfs"};
  const fs::path source = root / "source", dir = root / "mnt";
  fs::create_directories(source);
  fs::create_directories(dir);
  Put(source / "a.dat", "a");
  Put(source / "b.dat", "b");
  if (!mounts.Mount("bindfs " + Quoted(source) + " " + Quoted(dir), dir)) {
    return {{}, "can't mount bindfs (no /dev/fuse?)"};
  }
  return {dir, ""};
}

const std::vector<std::string> kOverlayFiles = {"a.dat", "b.dat", "c.dat"};
const std::vector<std::string> kTwoFiles = {"a.dat", "b.dat"};

const Case kCases[] = {
    {"OverlayOneFileSystem", Overlay(""), kOverlayFiles},
    {"OverlayIndex", Overlay("index=on"), kOverlayFiles},
    {"OverlayMetacopy", Overlay("metacopy=on"), kOverlayFiles},
    {"OverlayTwoFileSystems", Overlay("", "64m"), kOverlayFiles},
    {"OverlayTwoFileSystemsXinoOn", Overlay("xino=on", "64m"), kOverlayFiles},
    {"OverlayTwoFileSystemsXinoOff", Overlay("xino=off", "64m"), kOverlayFiles},
    // A lower file four times the size of the whole upper layer: a copy up
    // could not even be made.
    {"OverlaySmallUpperBigLower", Overlay("", "", "16m", 64 << 20),
     kOverlayFiles},
    {"OverlayErofsLower", ErofsLowerOverlay, kOverlayFiles},
    {"Ext4CreatedInTheFuture", FutureExt4, kTwoFiles},
    {"FuseWithoutInodeNumbers", ExfatFuse, kTwoFiles},
    {"FuseWithInodeNumbers", Bindfs, kTwoFiles},
};

struct FsRun {
  Case fs;
  bool dangerous;
};

void PrintTo(const FsRun& run, std::ostream* out) {
  *out << run.fs.name << (run.dangerous ? " -d" : " answered");
}

class FileSystems : public testing::TestWithParam<FsRun> {};

TEST_P(FileSystems, EveryMatchGoesAndNothingIsCopiedUp) {
  if (const std::string why = CannotMount(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const FsRun& param = GetParam();
  TempDir root;
  Mounts mounts;
  const Staged staged = param.fs.stage(root.path(), mounts);
  if (!staged.skip.empty()) GTEST_SKIP() << staged.skip;
  const bool overlay = fs::exists(root.path() / "lower");
  const std::vector<std::string> lower_before =
      overlay ? RegularFiles(root.path() / "lower")
              : std::vector<std::string>{};

  std::vector<std::string> args = {"*.dat"};
  if (param.dangerous) args.push_back("-d");
  Session run({.args = args, .cwd = staged.dir});
  if (!param.dangerous) {
    for (std::size_t i = 1; i <= param.fs.files.size(); ++i) {
      ASSERT_TRUE(run.AwaitPrompt(i)) << run.Screen();
      run.Type("y");
    }
  }
  EXPECT_EQ(run.Wait(60s), 0) << run.Screen();
  EXPECT_EQ(run.Screen().find("Cannot find"), std::string::npos)
      << run.Screen();
  for (const std::string& name : param.fs.files) {
    EXPECT_FALSE(fs::exists(staged.dir / name)) << name;
  }
  EXPECT_EQ(run.Count("  deleting "), param.fs.files.size());

  if (overlay) {
    // The lower layer is as it was, and the upper one holds no file: a
    // write open would have copied each lower file up first.
    EXPECT_EQ(RegularFiles(root.path() / "lower"), lower_before);
    EXPECT_EQ(RegularFiles(root.path() / "layer" / "upper"),
              std::vector<std::string>{});
  }
}

std::vector<FsRun> AllRuns() {
  std::vector<FsRun> runs;
  for (const Case& c : kCases) {
    runs.push_back({c, true});
    runs.push_back({c, false});
  }
  return runs;
}

INSTANTIATE_TEST_SUITE_P(BothModes, FileSystems, testing::ValuesIn(AllRuns()),
                         [](const testing::TestParamInfo<FsRun>& info) {
                           return std::string(info.param.fs.name) +
                                  (info.param.dangerous ? "Dangerous"
                                                        : "Answered");
                         });

// A lower file nobody may write is refused without being copied up.
TEST(OverlayReadOnlyLowerFile, IsRefusedAndStaysInTheLowerLayer) {
  if (const std::string why = CannotMount(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  for (const bool dangerous : {true, false}) {
    SCOPED_TRACE(dangerous ? "-d" : "answered y");
    TempDir root;
    Mounts mounts;
    const Staged staged = Overlay("")(root.path(), mounts);
    if (!staged.skip.empty()) GTEST_SKIP() << staged.skip;
    // Only the read-only file matches.
    Put(root.path() / "lower" / "ro.txt", "read-only");
    fs::permissions(
        root.path() / "lower" / "ro.txt",
        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ExpectRefused(staged.dir, "ro.txt", dangerous);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(fs::exists(staged.dir / "ro.txt"));
    EXPECT_EQ(RegularFiles(root.path() / "layer" / "upper"),
              std::vector<std::string>{"c.dat"});
  }
}

// A copy of sleep(1) running from `program` while it lives.
class RunningCopy {
 public:
  explicit RunningCopy(const fs::path& program) {
    fs::copy_file("/bin/sleep", program);
    pid_ = fork();
    if (pid_ == 0) {
      execl(program.c_str(), "sleeper", "30", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Running once its text is in use: then a write open is refused.
    for (int i = 0; i < 1000 && pid_ > 0 && !busy_; ++i) {
      const int fd = open(program.c_str(), O_WRONLY | O_CLOEXEC);
      busy_ = fd < 0 && errno == ETXTBSY;
      if (fd >= 0) close(fd);
      if (!busy_) usleep(2000);
    }
  }
  ~RunningCopy() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  RunningCopy(const RunningCopy&) = delete;
  RunningCopy& operator=(const RunningCopy&) = delete;
  bool busy() const { return busy_; }

 private:
  pid_t pid_ = -1;
  bool busy_ = false;
};

// A program that is running may be deleted, as on every Unix: only a write
// open of it would be refused.
class RunningProgram : public testing::TestWithParam<bool> {};

TEST_P(RunningProgram, IsDeleted) {
  const bool dangerous = GetParam();
  TempDir dir;
  const fs::path program = dir.path() / "sleeper.bin";
  RunningCopy running(program);
  if (!running.busy()) GTEST_SKIP() << "the running copy never showed busy";
  std::vector<std::string> args = {"*.bin"};
  if (dangerous) args.push_back("-d");
  Session run({.args = args, .cwd = dir.path()});
  if (!dangerous) {
    ASSERT_TRUE(run.AwaitPrompt()) << run.Screen();
    run.Type("y");
  }
  EXPECT_EQ(run.Wait(10s), 0) << run.Screen();
  EXPECT_FALSE(fs::exists(program));
}

INSTANTIATE_TEST_SUITE_P(BothModes, RunningProgram, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Dangerous" : "Answered";
                         });

}  // namespace
}  // namespace e2e::hardening
