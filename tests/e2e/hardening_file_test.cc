// SPDX-License-Identifier: MIT
// The file erased is the very file the search found and the prompt showed:
// another actor changes the directory while the prompt waits, or all the
// time while a dangerous-mode run goes through it.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hardening_support.h"
#include "pty_driver.h"

namespace e2e::hardening {
namespace {

// The prompt shows sub/victim.txt; the rest is there to be swapped in.
const Tree kBefore = {
    {"decoy", "dir"},
    {"decoy/victim.txt", "file:decoy"},
    {"elsewhere", "dir"},
    {"elsewhere/target.txt", "file:target"},
    {"sub", "dir"},
    {"sub/other.dat", "file:other"},
    {"sub/victim.txt", "file:shown"},
};

void Stage(const fs::path& root) {
  for (const auto& [name, value] : kBefore) {
    if (value == "dir") {
      fs::create_directories(root / name);
    } else {
      Put(root / name, value.substr(5));
    }
  }
}

struct Swap {
  const char* name;
  // Done to the tree while the prompt waits.
  std::function<void(const fs::path&)> act;
  int status;
  std::string last_line;
  // How the tree must look at the end, as changes to kBefore.
  std::vector<std::pair<std::string, std::string>> after;
};

void PrintTo(const Swap& swap, std::ostream* out) { *out << swap.name; }

const std::string kRefused = "Cannot find victim.txt";
const std::string kErased = "  deleting victim.txt";

const Swap kSwaps[] = {
    {"RenamedOver",
     [](const fs::path& root) {
       fs::rename(root / "sub/other.dat", root / "sub/victim.txt");
     },
     6,
     kRefused,
     {{"sub/other.dat", ""}, {"sub/victim.txt", "file:other"}}},
    {"LinkToFileElsewhere",
     [](const fs::path& root) {
       fs::remove(root / "sub/victim.txt");
       fs::create_symlink("../elsewhere/target.txt", root / "sub/victim.txt");
     },
     6,
     kRefused,
     {{"sub/victim.txt", "link:../elsewhere/target.txt"}}},
    // The link leads to the shown file itself: opening through it would find
    // the same file, and the erase would take the link.
    {"LinkToShownFileMovedAside",
     [](const fs::path& root) {
       fs::rename(root / "sub/victim.txt", root / "sub/aside.dat");
       fs::create_symlink("aside.dat", root / "sub/victim.txt");
     },
     6,
     kRefused,
     {{"sub/aside.dat", "file:shown"}, {"sub/victim.txt", "link:aside.dat"}}},
    {"Fifo",
     [](const fs::path& root) {
       fs::remove(root / "sub/victim.txt");
       ASSERT_EQ(mkfifo((root / "sub/victim.txt").c_str(), 0644), 0);
     },
     6,
     kRefused,
     {{"sub/victim.txt", "fifo"}}},
    {"Directory",
     [](const fs::path& root) {
       fs::remove(root / "sub/victim.txt");
       fs::create_directory(root / "sub/victim.txt");
     },
     6,
     kRefused,
     {{"sub/victim.txt", "dir"}}},
    {"Removed",
     [](const fs::path& root) { fs::remove(root / "sub/victim.txt"); },
     6,
     kRefused,
     {{"sub/victim.txt", ""}}},
    // A new file under the old name. File systems hand a freed inode number
    // out again at once, so device and inode alone may not tell it apart.
    {"RemovedAndCreatedAgain",
     [](const fs::path& root) {
       fs::remove(root / "sub/victim.txt");
       Put(root / "sub/victim.txt", "new");
     },
     6,
     kRefused,
     {{"sub/victim.txt", "file:new"}}},
    // The directory the search opened still holds the shown file: that one
    // may go, nothing behind the link may.
    {"DirectoryRenamedAndLinkedElsewhere",
     [](const fs::path& root) {
       fs::rename(root / "sub", root / "sub.old");
       fs::create_directory_symlink("decoy", root / "sub");
     },
     0,
     kErased,
     {{"sub", "link:decoy"},
      {"sub/other.dat", ""},
      {"sub/victim.txt", ""},
      {"sub.old", "dir"},
      {"sub.old/other.dat", "file:other"}}},
    {"DirectoryRenamedAndMadeAgain",
     [](const fs::path& root) {
       fs::rename(root / "sub", root / "sub.old");
       fs::create_directory(root / "sub");
       Put(root / "sub/victim.txt", "impostor");
     },
     0,
     kErased,
     {{"sub/other.dat", ""},
      {"sub/victim.txt", "file:impostor"},
      {"sub.old", "dir"},
      {"sub.old/other.dat", "file:other"}}},
};

class VeryFile : public testing::TestWithParam<Swap> {};

TEST_P(VeryFile, AnswerYesErasesOnlyTheShownFile) {
  const Swap& swap = GetParam();
  TempDir dir;
  Stage(dir.path());
  ASSERT_EQ(Snapshot(dir.path()), kBefore);

  Session run({.args = {"sub/victim.txt"}, .cwd = dir.path()});
  ASSERT_TRUE(run.AwaitPrompt()) << run.Screen();
  swap.act(dir.path());
  run.Type("y");
  EXPECT_EQ(run.Wait(3s), swap.status);

  const std::vector<std::string> lines = Lines(run.Screen());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), swap.last_line);
  EXPECT_EQ(Snapshot(dir.path()), Changed(kBefore, swap.after));
}

INSTANTIATE_TEST_SUITE_P(WhileThePromptWaits, VeryFile,
                         testing::ValuesIn(kSwaps),
                         [](const testing::TestParamInfo<Swap>& info) {
                           return info.param.name;
                         });

void Touch(const fs::path& file) {
  const int fd = open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
}

std::string Numbered(const char* format, unsigned n) {
  char name[32];
  std::snprintf(name, sizeof name, format, n);
  return name;
}

// The first two entries of `dir` in the order the directory delivers them.
std::vector<std::string> FirstEntries(const fs::path& dir) {
  DIR* stream = opendir(dir.c_str());
  std::vector<std::string> first;
  while (dirent* entry = stream != nullptr ? readdir(stream) : nullptr) {
    if (entry->d_name[0] != '.') first.push_back(entry->d_name);
    if (first.size() == 2) break;
  }
  if (stream != nullptr) closedir(stream);
  return first;
}

// Whether `pid` sleeps in a write, from the system call /proc shows it in
// ("running" while it runs); nothing where the system does not tell.
std::optional<bool> SleepsInWrite(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string call;
  if (!(in >> call)) return std::nullopt;
  return call == std::to_string(SYS_write);
}

// Waits until the run is held up in a write; where that can't be seen,
// until the number of files in `dir` has stayed the same for a while.
void WaitUntilHeld(Session& run, const fs::path& dir) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  for (std::optional<bool> held = SleepsInWrite(run.Pid()); held.has_value();
       held = SleepsInWrite(run.Pid())) {
    if (*held || !run.Running() ||
        std::chrono::steady_clock::now() >= deadline) {
      return;
    }
    std::this_thread::sleep_for(1ms);
  }
  std::size_t count = Names(dir).size();
  for (int still = 0; still < 20;) {
    std::this_thread::sleep_for(10ms);
    const std::size_t now = Names(dir).size();
    still = now == count ? still + 1 : 0;
    count = now;
  }
}

struct HeldUpSwap {
  const char* name;
  // Given the file whose report waits (checked, not erased yet) and the
  // file after it (found by the same directory read, not checked yet).
  std::function<void(const fs::path&, const std::string& held,
                     const std::string& next)>
      act;
  bool on_held;  // the file acted on: the held one, else the next one
  bool survives;
  bool ends_well;  // status 0 and no "Cannot find"
};

void PrintTo(const HeldUpSwap& swap, std::ostream* out) { *out << swap.name; }

const HeldUpSwap kHeldUpSwaps[] = {
    // The held file was checked and its report names it: another file put
    // under its name meanwhile stays, and the run can't end as if all went
    // well.
    {"CheckedFileRenamedOver",
     [](const fs::path& dir, const std::string& held, const std::string&) {
       Put(dir / "decoy.tmp", "new");
       fs::rename(dir / "decoy.tmp", dir / held);
     },
     true, true, false},
    // Nothing was shown of the held file: gone before its erase, it is gone
    // as asked.
    {"CheckedFileRemoved",
     [](const fs::path& dir, const std::string& held, const std::string&) {
       fs::remove(dir / held);
     },
     true, false, true},
    // Nothing was shown of the next file: what its name leads to at its
    // turn is what a search reading the directory then would find. Gone,
    // it is passed over; made again, the new file matches and goes.
    {"NextFileRemoved",
     [](const fs::path& dir, const std::string&, const std::string& next) {
       fs::remove(dir / next);
     },
     false, false, true},
    {"NextFileRemovedAndCreatedAgain",
     [](const fs::path& dir, const std::string&, const std::string& next) {
       fs::remove(dir / next);
       Put(dir / next, "new");
     },
     false, false, true},
    {"NextFileReplacedByDirectory",
     [](const fs::path& dir, const std::string&, const std::string& next) {
       fs::remove(dir / next);
       fs::create_directory(dir / next);
     },
     false, true, true},
};

// The file checked is the file erased, even when the run is held up between
// the check and the erase: here by the terminal's output being stopped
// (Ctrl-S, which dangerous mode leaves to the terminal), so that the run
// waits in the middle of writing the report line of a file it has checked.
class VeryFileHeldUp : public testing::TestWithParam<HeldUpSwap> {};

TEST_P(VeryFileHeldUp, WhileOutputIsStopped) {
  const HeldUpSwap& swap = GetParam();
  TempDir dir;
  NumberedFiles(dir.path(), "f%04u.dat", 0, 2000,
                [](unsigned) -> std::size_t { return 5; });
  Session run({.args = {"-d", "*.dat"}, .cwd = dir.path()});
  run.Type("\x13");
  WaitUntilHeld(run, dir.path());
  ASSERT_TRUE(run.Running()) << "output was never stopped";
  // The pass goes in directory order: the first file left is the one whose
  // report is being written.
  const std::vector<std::string> first = FirstEntries(dir.path());
  ASSERT_EQ(first.size(), 2u);
  swap.act(dir.path(), first[0], first[1]);
  const std::string& changed = swap.on_held ? first[0] : first[1];
  run.Type("\x11");

  const int status = run.Wait(10s);
  EXPECT_EQ(fs::exists(dir.path() / changed), swap.survives);
  if (swap.on_held && swap.survives) {
    EXPECT_EQ(Content(dir.path() / changed), "new")
        << "the file put in the place of a checked one was erased";
  }
  if (swap.ends_well) {
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run.Screen().find("Cannot find"), std::string::npos);
    // Every other file went.
    EXPECT_EQ(Names(dir.path()).size(), swap.survives ? 1u : 0u);
  } else {
    // How the run reports it is open; that it does not end as if all went
    // well is not.
    EXPECT_NE(status, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(DangerousMode, VeryFileHeldUp,
                         testing::ValuesIn(kHeldUpSwaps),
                         [](const testing::TestParamInfo<HeldUpSwap>& info) {
                           return info.param.name;
                         });

// While a dangerous-mode run goes through a large directory, another actor
// keeps adding files that match, adding and removing files that don't, and
// removes files that match from the far end of the name order, which the run
// has mostly not reached yet (directory order is not name order: some are
// removed between their check and their erase). Nothing of them was shown:
// one gone before its turn or its erase is passed over, never a "Cannot
// find" or a run-time error.
class ConcurrentChange : public testing::TestWithParam<bool> {};

TEST_P(ConcurrentChange, DeletesEachMatchOnceAndNothingElse) {
  const bool silent = GetParam();
  constexpr unsigned kFiles = 20000;
  TempDir dir;
  const fs::path big = dir.path() / "big";
  NumberedFiles(big, "m%06u.dat", 0, kFiles);

  std::vector<std::string> args = {"-d", "big/*.dat"};
  if (silent) args.push_back("-s");
  Session run({.args = args, .cwd = dir.path()});

  std::atomic<bool> done = false;
  std::set<std::string> kept;  // files outside the match that must stay
  unsigned added = 0;
  unsigned removed = 0;
  std::thread actor([&] {
    for (unsigned i = 0; !done; ++i) {
      if (i % 8 == 0 && i / 8 < kFiles / 2) {
        std::error_code gone;
        removed +=
            fs::remove(big / Numbered("m%06u.dat", kFiles - 1 - i / 8), gone)
                ? 1
                : 0;
      }
      Touch(big / Numbered("n%06u.dat", i));
      ++added;
      const std::string outside = Numbered("x%06u.tmp", i);
      Touch(big / outside);
      kept.insert(outside);
      if (i % 2 == 1) {
        const std::string old = Numbered("x%06u.tmp", i - 1);
        fs::remove(big / old);
        kept.erase(old);
      }
    }
  });
  const int status = run.Wait(60s);
  done = true;
  actor.join();

  EXPECT_EQ(status, 0);
  const std::string& screen = run.Screen();
  EXPECT_EQ(screen.find("Cannot find"), std::string::npos);
  EXPECT_GT(added, 0u) << "the actor never ran during the pass";
  EXPECT_GT(removed, 0u) << "the actor removed no file that matched";

  std::set<std::string> left;
  for (const std::string& name : Names(big)) left.insert(name);
  for (const std::string& name : kept) {
    EXPECT_TRUE(left.contains(name)) << name << " outside the match is gone";
  }
  for (const std::string& name : left) {
    EXPECT_FALSE(name.starts_with("m")) << name << " was there all along";
  }

  if (!silent) {
    std::set<std::string> erased;
    for (const std::string& line : Lines(screen)) {
      ASSERT_TRUE(line.starts_with("  deleting ")) << line;
      const std::string name = line.substr(11);
      EXPECT_TRUE(name.ends_with(".dat")) << name;
      EXPECT_TRUE(erased.insert(name).second) << name << " deleted twice";
      EXPECT_FALSE(left.contains(name)) << name << " shown but not deleted";
    }
    EXPECT_GE(erased.size() + removed, kFiles);
  } else {
    EXPECT_EQ(screen, "");
  }
}

INSTANTIATE_TEST_SUITE_P(DangerousMode, ConcurrentChange, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Silent" : "Listed";
                         });

}  // namespace
}  // namespace e2e::hardening
