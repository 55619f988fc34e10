// SPDX-License-Identifier: MIT
// Files whose date or size does not fit in 32 bits: dates from 2038-01-19
// 03:14:08 UTC on (and past 2262, where nanoseconds since the epoch overflow
// 64 bits) and before 1970, sizes of 4 GiB and more (sparse files).
// A 32-bit build without 64-bit times and offsets shows such dates wrapped
// (13/12/1901 for the first second past 2038) and, on the portable status
// calls, fails to look such files up at all (EOVERFLOW), so that it hides
// them when it asks and refuses them in dangerous mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "hardening_support.h"
#include "pty_driver.h"

namespace e2e::hardening {
namespace {

struct WideFile {
  const char* name;
  std::int64_t size;
  std::int64_t time;  // seconds since the epoch
  const char* line;   // as the program shows it (its runs have TZ=UTC0)
};

constexpr std::int64_t k1980 = 315532800;  // 1980-01-01 00:00:00 UTC

const WideFile kWideFiles[] = {
    {"y2038.dat", 1, 2147483648LL,
     "   y2038.dat       1  19/01/2038 03:14:08 "},
    {"y2106.dat", 2, 4294967296LL,
     "   y2106.dat       2  07/02/2106 06:28:16 "},
    // Past 2262-04-11, nanoseconds since the epoch no longer fit in 64 bits.
    {"y2300.dat", 5, 10413792000LL,
     "   y2300.dat       5  01/01/2300 00:00:00 "},
    {"y1969.dat", 3, -1, "   y1969.dat       3  31/12/1969 23:59:59 "},
    {"y1950.dat", 4, -616852800LL,
     "   y1950.dat       4  15/06/1950 12:00:00 "},
    // One byte past 4 GiB: cut to 32 bits it would read 1.
    {"4gib.dat", 4294967297LL, k1980,
     "   4gib.dat 4294967297  01/01/1980 00:00:00 "},
    {"5gib.dat", 5368709120LL, k1980,
     "   5gib.dat 5368709120  01/01/1980 00:00:00 "},
};

// Makes the files of kWideFiles in `dir`: "" when they are there as
// wanted, else why the file system here can't hold one of them.
std::string MakeWideFiles(const fs::path& dir) {
  for (const WideFile& wide : kWideFiles) {
    const fs::path file = dir / wide.name;
    Put(file, "");
    if (truncate(file.c_str(), static_cast<off_t>(wide.size)) != 0) {
      return "no sparse file of " + std::to_string(wide.size) +
             " bytes can be made in " + dir.string();
    }
    const struct timespec times[2] = {{static_cast<time_t>(wide.time), 0},
                                      {static_cast<time_t>(wide.time), 0}};
    struct stat st {};
    if (utimensat(AT_FDCWD, file.c_str(), times, 0) != 0 ||
        stat(file.c_str(), &st) != 0 || st.st_mtime != wide.time) {
      return "the file system of " + dir.string() + " keeps no date " +
             std::to_string(wide.time);
    }
  }
  return "";
}

std::vector<std::string> SortedWideLines() {
  std::vector<std::string> lines;
  for (const WideFile& wide : kWideFiles) lines.emplace_back(wide.line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Asked about them, each is listed with its date and size; "c" deletes
// them all.
TEST(WideValues, ListedWhole) {
  TempDir dir;
  if (const std::string why = MakeWideFiles(dir.path()); !why.empty()) {
    GTEST_SKIP() << why;
  }
  Session run({.args = {"*.dat"}, .cwd = dir.path(), .rows = 60});
  ASSERT_TRUE(run.AwaitPrompt(1)) << run.Screen();
  run.Type("l");
  ASSERT_TRUE(run.AwaitPrompt(2)) << run.Screen();
  const std::vector<std::string> lines = Lines(run.Screen());
  const auto start = std::find_if(lines.begin(), lines.end(), [](auto& l) {
    return l.find(" Start of List ") != std::string::npos;
  });
  const auto end = std::find_if(start, lines.end(), [](auto& l) {
    return l.find(" End of List ") != std::string::npos;
  });
  ASSERT_NE(end, lines.end()) << run.Screen();
  std::vector<std::string> listed(start + 1, end);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, SortedWideLines());
  run.Type("c");
  EXPECT_EQ(run.Wait(), 0) << run.Screen();
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{});
}

// In dangerous mode, one by one and in the bulk step, each is deleted.
TEST(WideValues, DeletedInDangerousMode) {
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "-d -s" : "-d");
    TempDir dir;
    if (const std::string why = MakeWideFiles(dir.path()); !why.empty()) {
      GTEST_SKIP() << why;
    }
    Options options{.args = {"-d", "*.dat"}, .cwd = dir.path()};
    if (silent) options.args.insert(options.args.begin(), "-s");
    Session run(options);
    EXPECT_EQ(run.Wait(), 0) << run.Screen();
    std::vector<std::string> deleted;
    if (!silent) {
      for (const WideFile& wide : kWideFiles) {
        deleted.push_back(std::string("  deleting ") + wide.name);
      }
      std::sort(deleted.begin(), deleted.end());
    }
    std::vector<std::string> shown = Lines(run.Screen());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, deleted);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace e2e::hardening
