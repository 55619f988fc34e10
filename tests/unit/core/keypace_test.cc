// SPDX-License-Identifier: MIT
#include "platform/core/keypace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A question shown at 1000 ms, then keys read at the times given, each
// with what becomes of it.
struct Keys {
  const char* what;
  std::vector<std::int64_t> at;
  std::vector<KeyPace> pace;
};

constexpr auto kAnswers = KeyPace::kAnswers;
constexpr auto kSoon = KeyPace::kTooSoon;
constexpr auto kClose = KeyPace::kTooClose;

TEST(KeyClock, AKeyAnswersOnceReadAndApart) {
  const std::int64_t shown = 1000;
  const std::int64_t read = shown + kReadingTimeMs;
  const Keys cases[] = {
      {"once the question could be read", {read}, {kAnswers}},
      {"a moment too soon", {read - 1}, {kSoon}},
      {"at once", {shown}, {kSoon}},
      {"typed ahead, then a key of its own",
       {shown + 5, read + kKeyGapMs},
       {kSoon, kAnswers}},
      {"a burst: its first key only",
       {read, read + 1, read + 8, read + 20},
       {kAnswers, kClose, kClose, kClose}},
      {"a held key's repeats, however long",
       {read, read + 40, read + 80, read + 120, read + 160, read + 200,
        read + 240},
       {kAnswers, kClose, kClose, kClose, kClose, kClose, kClose}},
      {"two keys pressed one after the other",
       {read, read + kKeyGapMs},
       {kAnswers, kAnswers}},
      {"a burst that began too soon answers nothing",
       {read - 10, read + 20, read + 50},
       {kSoon, kClose, kClose}},
  };
  for (const Keys& c : cases) {
    SCOPED_TRACE(c.what);
    KeyClock clock;
    clock.Shown(shown);
    for (std::size_t i = 0; i < c.at.size(); ++i) {
      EXPECT_EQ(clock.AtQuestion(c.at[i]), c.pace[i]) << "key " << i;
    }
  }
}

// A key's repeats go on from one question to the next: the next question's
// reading time passes while they come, but they still come too close.
TEST(KeyClock, RepeatsAnswerNoLaterQuestion) {
  KeyClock clock;
  clock.Shown(0);
  EXPECT_EQ(clock.AtQuestion(kReadingTimeMs), kAnswers);
  clock.Shown(kReadingTimeMs + 1);
  for (std::int64_t t = kReadingTimeMs + 40; t < 3000; t += 40) {
    EXPECT_NE(clock.AtQuestion(t), kAnswers) << t;
  }
}

// Keys at a pause always go on, and count as the keys before the next: a
// key held through a listing answers nothing at the question after it.
TEST(KeyClock, KeysAtAPauseCountForTheGap) {
  KeyClock clock;
  clock.Shown(0);
  std::int64_t t = 500;
  for (; t <= 1500; t += 40) clock.AtPause(t);
  clock.Shown(1500);
  for (; t <= 3000; t += 40) EXPECT_NE(clock.AtQuestion(t), kAnswers) << t;
  EXPECT_EQ(clock.AtQuestion(t + kKeyGapMs), kAnswers);
}

}  // namespace
