// SPDX-License-Identifier: MIT
// Memory that runs out: under an address-space limit swept over the range
// where the program starts but can't finish, every run ends with status 0
// or with a run-time error line and its number (008 for memory), never by
// a signal, and every file a line reported deleted is gone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "hardening_support.h"
#include "pty_driver.h"

namespace e2e::hardening {
namespace {

constexpr std::size_t kPage = 4096;

std::vector<std::string> Limited(std::size_t bytes) {
  return {"/usr/bin/prlimit", "--as=" + std::to_string(bytes)};
}

// The smallest limit, in pages between `low` and `high`, at which `works`
// holds, given that it holds at `high`.
std::size_t Smallest(std::size_t low, std::size_t high,
                     const std::function<bool(std::size_t)>& works) {
  while (high - low > kPage) {
    const std::size_t middle = low + (high - low) / 2 / kPage * kPage;
    (works(middle) ? high : low) = middle;
  }
  return high;
}

struct Job {
  const char* label;
  std::vector<std::string> args;
  std::string keys;  // standard input: no terminal, so nothing is discarded
  unsigned files;    // in each of the two directories
  bool reports;      // a line for each file deleted
};

void PrintTo(const Job& job, std::ostream* out) { *out << job.label; }

// Two specs, so that the second one's search starts after the first one's
// files went; the listing runs a search of its own beside the pass's.
const Job kJobs[] = {
    {"ListedAndAnswered",
     {"one/*.tmp", "two/*.tmp"},
     "l" + std::string(8, 'y'),
     4,
     true},
    {"Dangerous", {"-d", "one/*.tmp", "two/*.tmp"}, "", 4, true},
    // Enough files for the search to check and erase on threads.
    {"DangerousSilent", {"-d", "-s", "one/*.tmp", "two/*.tmp"}, "", 300, false},
};

struct Outcome {
  int status = -1;
  int signal = 0;
  std::string output;
  std::vector<std::string> left;  // files not deleted, "one/a.tmp"
};

Outcome RunLimited(const Job& job, std::size_t limit) {
  TempDir dir;
  NumberedFiles(dir.path() / "one", "a%03u.tmp", 0, job.files);
  NumberedFiles(dir.path() / "two", "b%03u.tmp", 0, job.files);
  Session session({.args = job.args,
                   .cwd = dir.path(),
                   .terminal = false,
                   .input = job.keys,
                   .wrapper = Limited(limit)});
  Outcome outcome;
  outcome.status = session.Wait(30s);
  outcome.signal = session.EndSignal();
  outcome.output = session.Screen();
  outcome.left = RegularFiles(dir.path());
  return outcome;
}

class MemoryLimit : public testing::TestWithParam<Job> {};

TEST_P(MemoryLimit, RunEndsWithItsStatusOrARuntimeError) {
  if (ZAP_SANITIZED) {
    GTEST_SKIP() << "the sanitizers reserve more address space than any "
                    "limit swept here";
  }
  if (Emulated()) {
    GTEST_SKIP() << "the emulator reserves the address space of the program "
                    "it runs, whatever its limit";
  }
  if (access("/usr/bin/prlimit", X_OK) != 0) {
    GTEST_SKIP() << "needs /usr/bin/prlimit (util-linux)";
  }
  const Job& job = GetParam();
  constexpr std::size_t kHigh = std::size_t{256} << 20;
  // From the smallest limit at which the program's own code runs (below
  // it, the loader gives up): its help text (1), or a start-up that ran out
  // of memory (8).
  const std::size_t starts = Smallest(0, kHigh, [](std::size_t limit) {
    Session help({.terminal = false, .wrapper = Limited(limit)});
    const int status = help.Wait();
    return status == 1 || status == 8;
  });
  const std::size_t finishes = Smallest(starts, kHigh, [&](std::size_t limit) {
    return RunLimited(job, limit).status == 0;
  });
  const std::size_t step =
      std::max(kPage, (finishes - starts) / 96 / kPage * kPage);
  unsigned ran_out = 0;
  for (std::size_t limit = starts; limit <= finishes; limit += step) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    const Outcome outcome = RunLimited(job, limit);
    ASSERT_EQ(outcome.signal, 0) << outcome.output;
    std::size_t reported = 0;
    for (std::size_t at = outcome.output.find("  deleting ");
         at != std::string::npos;
         at = outcome.output.find("  deleting ", at + 1)) {
      ++reported;
    }
    const std::size_t all = 2 * std::size_t{job.files};
    if (job.reports) {
      EXPECT_EQ(all - outcome.left.size(), reported) << outcome.output;
    }
    if (outcome.status == 0) {
      EXPECT_EQ(outcome.left, std::vector<std::string>{});
      continue;
    }
    ++ran_out;
    char line[64];
    std::snprintf(line, sizeof line, "Runtime error %03d at ", outcome.status);
    EXPECT_NE(outcome.output.find(line), std::string::npos)
        << "status " << outcome.status << ": " << outcome.output;
  }
  EXPECT_GT(ran_out, 0u) << "no limit between " << starts << " and " << finishes
                         << " ran out";
}

INSTANTIATE_TEST_SUITE_P(Jobs, MemoryLimit, testing::ValuesIn(kJobs),
                         [](const testing::TestParamInfo<Job>& info) {
                           return info.param.label;
                         });

}  // namespace
}  // namespace e2e::hardening
