// SPDX-License-Identifier: MIT
// Silent dangerous runs over directories of many files, whose files after
// the first the bulk step checks ahead and erases on a pool of threads:
// what the run shows and leaves must be what erasing one file after the
// other gives, with threads and with every thread refused.
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "hardening_support.h"
#include "pty_driver.h"

namespace e2e::hardening {
namespace {

// This test program, started with kRefuseThreads in its environment, is the
// wrapper that refuses threads: before its tests are looked at, it installs
// a seccomp filter under which clone3 is not there (ENOSYS) and clone may
// start processes but no threads (EPERM), as a seccomp profile or an old
// kernel would, then runs the command it was given.
constexpr const char* kRefuseThreads = "ZAP_E2E_REFUSE_THREADS";

// The filter's view of this processor: its audit number, and which of
// clone's arguments holds the flags (the second on s390, the first
// elsewhere). The Debian release architectures; elsewhere nothing is
// refused and the cases are skipped.
#if defined(__x86_64__) && !defined(__ILP32__)
#define ZAP_AUDIT_ARCH AUDIT_ARCH_X86_64
#elif defined(__i386__)
#define ZAP_AUDIT_ARCH AUDIT_ARCH_I386
#elif defined(__aarch64__) && !defined(__AARCH64EB__)
#define ZAP_AUDIT_ARCH AUDIT_ARCH_AARCH64
#elif defined(__arm__) && !defined(__ARMEB__)
#define ZAP_AUDIT_ARCH AUDIT_ARCH_ARM
#elif defined(__s390x__)
#define ZAP_AUDIT_ARCH AUDIT_ARCH_S390X
#define ZAP_CLONE_FLAGS_ARG 1
#elif defined(__powerpc64__) && defined(__LITTLE_ENDIAN__)
#define ZAP_AUDIT_ARCH AUDIT_ARCH_PPC64LE
#elif defined(__riscv) && __riscv_xlen == 64
#define ZAP_AUDIT_ARCH AUDIT_ARCH_RISCV64
#elif defined(__mips64) && defined(__MIPSEL__) && _MIPS_SIM == _ABI64
#define ZAP_AUDIT_ARCH AUDIT_ARCH_MIPSEL64
#endif
#ifndef ZAP_CLONE_FLAGS_ARG
#define ZAP_CLONE_FLAGS_ARG 0
#endif

#if defined(ZAP_AUDIT_ARCH)
constexpr bool kCanRefuseThreads = true;

// The filter compares 32-bit words: the low half of an argument is its
// first word on a little-endian processor, its second on a big-endian one.
constexpr std::uint32_t kCloneFlagsOffset =
    offsetof(seccomp_data, args) + 8 * ZAP_CLONE_FLAGS_ARG +
    (std::endian::native == std::endian::big ? 4 : 0);

[[maybe_unused]] const bool kWrapped = [] {
  if (std::getenv(kRefuseThreads) == nullptr) return false;
  static sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ZAP_AUDIT_ARCH, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kCloneFlagsOffset),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  static sock_fprog program = {
      .len = static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
      .filter = filter};
  // The command is this program's own arguments.
  std::vector<char*> args;
  FILE* cmdline = std::fopen("/proc/self/cmdline", "rb");
  static std::string all;
  for (int c; cmdline != nullptr && (c = std::fgetc(cmdline)) != EOF;) {
    all.push_back(static_cast<char>(c));
  }
  if (cmdline != nullptr) std::fclose(cmdline);
  for (std::size_t at = 0; at < all.size(); at = all.find('\0', at) + 1) {
    args.push_back(all.data() + at);
  }
  args.push_back(nullptr);
  if (args.size() < 3 || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    std::_Exit(97);
  }
  execv(args[1], args.data() + 1);
  std::_Exit(96);
}();
#else
constexpr bool kCanRefuseThreads = false;
#endif

constexpr unsigned kFiles = 10000;  // enough for the pool to add threads
constexpr unsigned kAt = 6000;      // the file that stops the run

// kFiles empty files m00000.dat, ... in `big`, in directory order.
std::vector<std::string> MakeFiles(const fs::path& big) {
  NumberedFiles(big, "m%05u.dat", 0, kFiles);
  return DirectoryOrder(big);
}

std::vector<std::string> From(const std::vector<std::string>& names,
                              std::size_t at) {
  return {names.begin() + static_cast<std::ptrdiff_t>(at), names.end()};
}

// With threads, or with every thread refused: then the run goes file by
// file.
class Bulk : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    refused_ = GetParam();
    if (refused_ && !kCanRefuseThreads) {
      GTEST_SKIP() << "no seccomp filter to refuse threads on this machine";
    }
    if (refused_ && Emulated()) {
      GTEST_SKIP() << "qemu-user starts threads of its own, which the filter "
                      "refuses: it stops before the program starts";
    }
  }

  Options Run(const fs::path& cwd, const std::string& spec) const {
    Options options{.args = {"-d", "-s", spec}, .cwd = cwd};
    if (refused_) {
      options.env = {std::string(kRefuseThreads) + "=1"};
      options.wrapper = {fs::read_symlink("/proc/self/exe").string()};
    }
    return options;
  }

  bool refused_ = false;
};

TEST_P(Bulk, ErasesEveryMatchAndNothingElse) {
  TempDir dir;
  const fs::path big = dir.path() / "big";
  MakeFiles(big);
  Put(big / "keep.txt", "keep");
  Put(big / ".hidden.dat", "hidden");
  fs::create_directory(big / "sub.dat");
  Session run(Run(dir.path(), "big/*.dat"));
  EXPECT_EQ(run.Wait(60s), 0);
  EXPECT_EQ(run.Screen(), "");
  EXPECT_EQ(Snapshot(big), (Tree{{".hidden.dat", "file:hidden"},
                                 {"keep.txt", "file:keep"},
                                 {"sub.dat", "dir"}}));
}

// A read-only file deep in the directory: "Cannot find" it, status 6, every
// file before it gone and every file from it on still there.
TEST_P(Bulk, RefusalLeavesEveryLaterFile) {
  TempDir dir;
  const fs::path big = dir.path() / "big";
  const std::vector<std::string> names = MakeFiles(big);
  ASSERT_EQ(names.size(), kFiles);
  ASSERT_EQ(chmod((big / names[kAt]).c_str(), 0444), 0);
  Session run(Run(dir.path(), "big/*.dat"));
  EXPECT_EQ(run.Wait(60s), 6);
  EXPECT_EQ(Lines(run.Screen()),
            std::vector<std::string>{"Cannot find " + names[kAt]});
  EXPECT_EQ(DirectoryOrder(big), From(names, kAt));
}

INSTANTIATE_TEST_SUITE_P(Threads, Bulk, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Refused" : "Started";
                         });

// A file deep in the directory that something is mounted on, which no
// check refuses but whose erase fails: foreseen (from Linux's status call),
// so the files of its chunk are erased one by one and in order, and no later
// chunk is erased before. The files before it are gone, the failure is the
// run-time error, and every file after it is still there.
TEST(BulkMountPoint, FailedEraseLeavesEveryLaterFile) {
  if (access("/usr/bin/unshare", X_OK) != 0) {
    GTEST_SKIP() << "no /usr/bin/unshare to make a private mount namespace";
  }
  TempDir dir;
  const fs::path big = dir.path() / "big";
  const std::vector<std::string> names = MakeFiles(big);
  ASSERT_EQ(names.size(), kFiles);
  const std::string script =
      "mount --bind \"$1\" \"$1\" || exit 97\n"
      "echo staged\n"
      "shift && exec \"$@\"\n";
  Session run({.args = {"-d", "-s", "big/*.dat"},
               .cwd = dir.path(),
               .env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"},
               .wrapper = {"/usr/bin/unshare", "-m", "sh", "-c", script, "sh",
                           (big / names[kAt]).string()}});
  const int status = run.Wait(60s);
  std::vector<std::string> lines = Lines(run.Screen());
  if (lines.empty() || lines.front() != "staged") {
    GTEST_SKIP() << "can't bind-mount a file in a private mount namespace "
                    "(needs root): status "
                 << status << ", " << testing::PrintToString(run.Screen());
  }
  lines.erase(lines.begin());
  ASSERT_EQ(lines.size(), 1u) << run.Screen();
  EXPECT_TRUE(lines[0].starts_with("Runtime error ") &&
              lines[0].ends_with(" at 0001:0002."))
      << lines[0];
  EXPECT_NE(status, 0);
  // Outside the run's namespace the mount is gone and the file is there.
  // The portable status calls don't tell a mount point of the directory's
  // own file system: there later files that passed their checks may be
  // gone.
  const std::vector<std::string> left = DirectoryOrder(big);
  if (kPortablePath) {
    ASSERT_FALSE(left.empty());
    EXPECT_EQ(left.front(), names[kAt]);
  } else {
    EXPECT_EQ(left, From(names, kAt));
  }
}

}  // namespace
}  // namespace e2e::hardening
