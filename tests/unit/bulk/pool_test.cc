// SPDX-License-Identifier: MIT
// The bulk step's worker pool over a made-up directory whose erases take a
// while, so that the pool climbs to several threads: whatever the threads
// do, every erase comes after every earlier file has passed its check, and
// the step ends at the first file that fails, in directory order.
#include "platform/bulk/pool/pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"

namespace {

constexpr unsigned kFiles = 4000;
constexpr unsigned kAt = 3000;  // where a case's failure is
constexpr int kRefusal = 5;
constexpr int kEraseError = 162;

struct Case {
  const char* label;
  int refused = -1;       // the file that fails its check
  int risky = -1;         // the file whose erase is foreseen to fail
  int fails = -1;         // the file whose erase fails
  unsigned vanish = 0;    // every vanish-th file is gone at its check
  int read_error = 0;     // the directory can't be read on after the last
  bool in_order = false;  // erases foreseen to fail everywhere
  unsigned files = kFiles;
  PoolOutcome::Kind kind = PoolOutcome::kDone;
  int stop = -1;  // the file the outcome names
};

class FakeWork : public PoolWork {
 public:
  explicit FakeWork(const Case& c)
      : case_(c), checked_(c.files), erased_(c.files) {
    for (auto& at : checked_) at.store(kNever);
    for (auto& at : erased_) at.store(kNever);
  }

  int Next(std::string& name, std::uint64_t& place) override {
    if (next_ == case_.files) return -case_.read_error;
    name = Name(next_);
    place = ++next_;
    return 1;
  }

  int Check(const char* name, bool& risky) override {
    const unsigned i = Index(name);
    risky = static_cast<int>(i) == case_.risky;
    int result = 0;
    if (static_cast<int>(i) == case_.refused) {
      result = kRefusal;
    } else if (case_.vanish != 0 && i % case_.vanish == 0) {
      result = kVanished;
    }
    if (result != kRefusal) checked_[i].store(clock_++);
    return result;
  }

  int Erase(const char* name) override {
    const unsigned i = Index(name);
    erased_[i].store(clock_++);
    // Long enough that more threads erase more files in a window.
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    return static_cast<int>(i) == case_.fails ? kEraseError : 0;
  }

  static std::string Name(unsigned i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%06u", i);
    return name;
  }

  // The files erased, in the order of their names.
  std::vector<unsigned> Erased() const {
    std::vector<unsigned> erased;
    for (unsigned i = 0; i < case_.files; ++i) {
      if (erased_[i].load() != kNever) erased.push_back(i);
    }
    return erased;
  }

  // The first file erased before some earlier file had passed its check,
  // or -1.
  int FirstEarly() const {
    std::uint64_t latest = 0;  // the last check of the files before
    for (unsigned i = 0; i < case_.files; ++i) {
      const std::uint64_t erased = erased_[i].load();
      // A file before it that never passed makes `latest` kNever.
      if (erased != kNever && erased < latest) return static_cast<int>(i);
      latest = std::max(latest, checked_[i].load());
    }
    return -1;
  }

 private:
  static constexpr std::uint64_t kNever = ~std::uint64_t{0};

  static unsigned Index(const char* name) {
    return static_cast<unsigned>(std::strtoul(name + 1, nullptr, 10));
  }

  const Case& case_;
  unsigned next_ = 0;
  std::atomic<std::uint64_t> clock_{0};
  std::vector<std::atomic<std::uint64_t>> checked_;
  std::vector<std::atomic<std::uint64_t>> erased_;
};

std::vector<unsigned> Range(unsigned from, unsigned to, unsigned skip_every) {
  std::vector<unsigned> out;
  for (unsigned i = from; i < to; ++i) {
    if (skip_every == 0 || i % skip_every != 0) out.push_back(i);
  }
  return out;
}

class Pool : public testing::TestWithParam<Case> {};

TEST_P(Pool, ErasesInTurnUpToTheFirstFailure) {
  const Case& c = GetParam();
  FakeWork work(c);
  const PoolOutcome outcome = RunPool(work, c.in_order);
  EXPECT_EQ(outcome.kind, c.kind);
  if (c.stop >= 0) {
    EXPECT_EQ(outcome.name, FakeWork::Name(static_cast<unsigned>(c.stop)));
    EXPECT_EQ(outcome.place, static_cast<std::uint64_t>(c.stop) + 1);
  }
  if (c.kind == PoolOutcome::kRefused) {
    EXPECT_EQ(outcome.error, kRefusal);
  }
  if (c.kind == PoolOutcome::kEraseFailed) {
    EXPECT_EQ(outcome.error, kEraseError);
  }
  if (c.kind == PoolOutcome::kReadFailed) {
    EXPECT_EQ(outcome.error, c.read_error);
  }
  EXPECT_EQ(work.FirstEarly(), -1) << "erased before an earlier file passed";

  const std::vector<unsigned> erased = work.Erased();
  if (c.kind == PoolOutcome::kDone || c.kind == PoolOutcome::kReadFailed) {
    EXPECT_EQ(erased, Range(0, c.files, c.vanish));
    EXPECT_EQ(outcome.files, c.files);
  } else if (c.fails < 0 || c.risky == c.fails || c.in_order) {
    // Refused, or an erase that fails in turn: up to it, and not one after.
    const auto last = static_cast<unsigned>(c.stop) + (c.fails >= 0 ? 1 : 0);
    EXPECT_EQ(erased, Range(0, last, c.vanish));
  } else {
    // An erase that fails unforeseen: every earlier file is gone.
    const std::vector<unsigned> before(
        erased.begin(),
        std::find(erased.begin(), erased.end(), static_cast<unsigned>(c.stop)));
    EXPECT_EQ(before, Range(0, static_cast<unsigned>(c.stop), c.vanish));
  }
  // The erases take long enough that two threads erase more than one.
  if (std::thread::hardware_concurrency() > 1 && c.stop != 0 &&
      c.files == kFiles) {
    EXPECT_GT(outcome.most, 1U);
  }
}

const int kLate = static_cast<int>(kAt);

INSTANTIATE_TEST_SUITE_P(
    Outcomes, Pool,
    testing::Values(Case{.label = "AllErased"},
                    Case{.label = "Empty", .files = 0},
                    // The directory ends in the first chunk, while the
                    // calling thread waits to erase it.
                    Case{.label = "AFewFiles", .files = 3},
                    Case{.label = "VanishedPassedOver", .vanish = 7},
                    Case{.label = "RefusalLeavesLaterFiles",
                         .refused = kLate,
                         .vanish = 7,
                         .kind = PoolOutcome::kRefused,
                         .stop = kLate},
                    Case{.label = "RefusalFirst",
                         .refused = 0,
                         .kind = PoolOutcome::kRefused,
                         .stop = 0},
                    Case{.label = "ForeseenFailureLeavesLaterFiles",
                         .risky = kLate,
                         .fails = kLate,
                         .kind = PoolOutcome::kEraseFailed,
                         .stop = kLate},
                    Case{.label = "ForeseenRiskThatWorks", .risky = kLate},
                    // Within the first window, where the calling thread
                    // erases every file and another checks ahead.
                    Case{.label = "EarlyForeseenFailureLeavesLaterFiles",
                         .risky = 100,
                         .fails = 100,
                         .kind = PoolOutcome::kEraseFailed,
                         .stop = 100},
                    Case{.label = "EarlyReadError",
                         .read_error = 5,
                         .files = 100,
                         .kind = PoolOutcome::kReadFailed},
                    Case{.label = "InOrderFailureLeavesLaterFiles",
                         .fails = kLate,
                         .in_order = true,
                         .kind = PoolOutcome::kEraseFailed,
                         .stop = kLate},
                    Case{.label = "UnforeseenFailure",
                         .fails = kLate,
                         .kind = PoolOutcome::kEraseFailed,
                         .stop = kLate},
                    Case{.label = "ReadErrorAfterTheLast",
                         .read_error = 5,
                         .kind = PoolOutcome::kReadFailed},
                    // The read that fails may start a chunk of its own,
                    // with no file in it.
                    Case{.label = "ReadErrorAfterAWholeChunk",
                         .read_error = 5,
                         .files = 4096,
                         .kind = PoolOutcome::kReadFailed}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.label; });

}  // namespace

namespace {

// Fewer files than the first window measures: no thread is started, and
// the calling thread alone does it all.
TEST(PoolStart, ARunShorterThanTheFirstWindowStartsNoThread) {
  const Case c{.label = "Small", .files = 20};
  FakeWork work(c);
  const PoolOutcome outcome = RunPool(work, false);
  EXPECT_EQ(outcome.kind, PoolOutcome::kDone);
  EXPECT_EQ(outcome.files, 20U);
  EXPECT_EQ(outcome.most, 1U);
  EXPECT_EQ(work.Erased(), Range(0, 20, 0));
}

}  // namespace
