// SPDX-License-Identifier: MIT
#include "platform/bulk/pool/steering.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

struct Window {
  double rate;
  double cpu = 10;  // processor microseconds per file
};

// The window after a change, still filling up: were it judged, every step
// would look worse than the one before.
constexpr Window kSettling{1, 100};

struct Case {
  const char* label;
  bool in_order = false;
  unsigned cores = 15;
  std::vector<Window> windows;
  PoolStep step;  // where it runs after them
};

constexpr PoolStep kOne{1, false};
constexpr PoolStep kInTurn{2, true};
constexpr PoolStep kTwo{2, false};
constexpr PoolStep kThree{3, false, true};
constexpr PoolStep kFour{4, false};
constexpr PoolStep kSix{6, false, true};
constexpr PoolStep kEight{8, false};

// Two in turn did 100, two side by side 120 and four no better, nor three
// after them: held at two, then `then`.
std::vector<Window> HeldAtTwo(std::initializer_list<Window> then) {
  std::vector<Window> windows = {{100},     kSettling, {120},    {120},
                                 kSettling, {120},     {120},    kSettling,
                                 {120},     {120},     kSettling};
  windows.insert(windows.end(), then);
  return windows;
}

// Held at two, then two collapses and two in turn are tried: `then` are
// their windows.
std::vector<Window> HeldAtTwoThenCollapsed(std::initializer_list<Window> then) {
  std::vector<Window> windows = HeldAtTwo({{50}, {50}, {50}, kSettling});
  windows.insert(windows.end(), then);
  return windows;
}

// Past the window that settles the start, where the second thread
// starts and checks its first chunk.
Steering Started(bool in_order, unsigned cores) {
  Steering steering(in_order, cores);
  if (cores > 1) steering.Measured(kSettling.rate, kSettling.cpu * 1e-6);
  return steering;
}

class Steer : public testing::TestWithParam<Case> {};

TEST_P(Steer, EndsAtTheStepThatPays) {
  const Case& c = GetParam();
  Steering steering = Started(c.in_order, c.cores);
  EXPECT_EQ(steering.Now(), c.cores > 1 ? kInTurn : kOne);
  for (const Window& w : c.windows) {
    const PoolStep before = steering.Now();
    const bool changed = steering.Measured(w.rate, w.cpu * 1e-6);
    EXPECT_EQ(changed, !(steering.Now() == before));
    EXPECT_LE(steering.Now().threads, c.cores);
  }
  EXPECT_EQ(steering.Now(), c.step)
      << steering.Now().threads << " threads, serial " << steering.Now().serial;
}

// The first window judged is two threads' erasing in turn; every later step is
// judged on the two after the one that settles it, or on the first of them
// alone where that does far better or far worse than the step it came
// from.
INSTANTIATE_TEST_SUITE_P(
    Climbs, Steer,
    testing::Values(
        Case{.label = "ClimbsWhileItPaysThenGoesBack",
             .windows = {{100},
                         kSettling,
                         {120},
                         {120},
                         kSettling,
                         {140},
                         {140},
                         kSettling,
                         {145},
                         {140},
                         kSettling,
                         {140},
                         {140}},
             .step = kFour},
        // Four go no faster than two, or faster at more than twice the
        // processor time: three, halfway, are tried before going back.
        Case{.label = "FourNoFasterThreeIs",
             .windows = {{100},
                         kSettling,
                         {120},
                         {120},
                         kSettling,
                         {120},
                         {120},
                         kSettling,
                         {140},
                         {140}},
             .step = kThree},
        Case{.label = "FourTooDearThreeIsNot",
             .windows = {{100, 10},
                         kSettling,
                         {120, 10},
                         {120, 10},
                         kSettling,
                         {150, 25},
                         {150, 25},
                         kSettling,
                         {140, 18},
                         {140, 18}},
             .step = kThree},
        Case{.label = "OneWindowAloneDoesNotDecide",
             .windows = {{100}, kSettling, {100}, {130}},
             .step = kFour},
        Case{.label = "AClearGainDecidesAlone",
             .windows = {{100}, kSettling, {140}},
             .step = kFour},
        Case{.label = "TwoSideBySideDontPayInTurnStay",
             .windows = {{100}, kSettling, {70}, kSettling, {100}, {100}},
             .step = kInTurn},
        Case{.label = "InTurnCollapsedBackToOne",
             .windows = {{100},
                         kSettling,
                         {70},
                         kSettling,
                         {40},
                         {40},
                         {40},
                         kSettling,
                         {90},
                         {90}},
             .step = kOne},
        Case{.label = "ProcessorTimeBlocksAStep",
             .windows = {{100, 10}, kSettling, {150, 25}, {150, 25}},
             .step = kInTurn},
        Case{.label = "OneDearWindowAloneDoesNotBlock",
             .windows = {{100, 10}, kSettling, {150, 28}, {150, 10}},
             .step = kFour},
        Case{.label = "CollapseHeldTriesAStepDown",
             .windows = HeldAtTwoThenCollapsed({{100}}),
             .step = kInTurn},
        Case{.label = "CollapseWhereBelowIsNoBetterComesBack",
             .windows = HeldAtTwoThenCollapsed({{45}, {45}}),
             .step = kTwo},
        // Two side by side did well at first, then sink below what two in
        // turn did (work put off by the file system and caught up with
        // later).
        Case{.label = "SinkingBelowTheStepUnderLooksDown",
             .windows = HeldAtTwo({{95}, {95}, {95}, kSettling, {110}, {110}}),
             .step = kInTurn},
        // Where the two in turn do no better now, two side by side stay,
        // and the step under is not looked at again until they sink below
        // what it did just now.
        Case{.label = "SinkingWhereBelowIsNoBetterStays",
             .windows = HeldAtTwo({{95},
                                   {95},
                                   {95},
                                   kSettling,
                                   {90},
                                   {90},
                                   kSettling,
                                   {95},
                                   {95},
                                   {95},
                                   {95}}),
             .step = kTwo},
        // A step held is judged on its last windows, not on its last two:
        // three windows below what two in turn did, after a hold at 120,
        // and two in turn doing no better than two did over the hold;
        // and a look up after two windows that were low.
        Case{.label = "AStepDownIsJudgedAgainstTheHold",
             .windows = HeldAtTwo({{120},
                                   {120},
                                   {120},
                                   {120},
                                   {120},
                                   {95},
                                   {95},
                                   {95},
                                   kSettling,
                                   {105},
                                   {105}}),
             .step = kTwo},
        Case{.label = "ALookUpIsJudgedAgainstTheHold",
             .windows = HeldAtTwo({{130},
                                   {130},
                                   {130},
                                   {130},
                                   {130},
                                   {130},
                                   {110},
                                   {110},
                                   kSettling,
                                   {125},
                                   {125},
                                   kSettling,
                                   {125},
                                   {125}}),
             .step = kTwo},
        Case{.label = "ErasesFailingForeseenStayInTurn",
             .in_order = true,
             .windows = {{100}, {120}, {300}, {300}},
             .step = kInTurn},
        Case{.label = "OneCoreOneThread",
             .cores = 1,
             .windows = {{100}, {200}, {300}},
             .step = kOne},
        Case{.label = "NoMoreThanTheCores",
             .cores = 3,
             .windows = {{100},
                         kSettling,
                         {120},
                         {120},
                         kSettling,
                         {140},
                         {140},
                         {300},
                         {300}},
             .step = {3, false}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.label; });

void Feed(Steering& steering, std::initializer_list<double> rates) {
  for (const double rate : rates) steering.Measured(rate, 1e-5);
}

void FeedSame(Steering& steering, int windows, double rate) {
  for (int i = 0; i < windows; ++i) steering.Measured(rate, 1e-5);
}

// Held at four (eight did no better, nor six halfway): eight is looked at
// again after eight windows, and after a second look that did not pay after
// four times as many; a step down that paid looks up again after eight.
TEST(Steering, HeldStepLooksUpNowAndThen) {
  Steering steering = Started(false, 8);
  Feed(steering, {100, 1, 120, 120, 1, 140, 140, 1, 140, 140, 1, 140, 140, 1});
  ASSERT_EQ(steering.Now(), kFour);
  FeedSame(steering, 7, 140);
  EXPECT_EQ(steering.Now(), kFour);
  FeedSame(steering, 1, 140);
  ASSERT_EQ(steering.Now(), kEight);
  Feed(steering, {1, 140, 140, 1, 140, 140, 1});
  ASSERT_EQ(steering.Now(), kFour);
  FeedSame(steering, 31, 140);
  EXPECT_EQ(steering.Now(), kFour);
  FeedSame(steering, 1, 140);
  ASSERT_EQ(steering.Now(), kEight);
  // Eight pays now, then collapses; six, the step under it, does far better
  // and is held, but only for eight windows before eight is looked at
  // again.
  Feed(steering, {1, 160, 160, 70, 70, 70, 1, 150});
  ASSERT_EQ(steering.Now(), kSix);
  FeedSame(steering, 7, 150);
  EXPECT_EQ(steering.Now(), kSix);
  FeedSame(steering, 1, 150);
  EXPECT_EQ(steering.Now(), kEight);
}

// Held at four, whose looks up to eight did not pay twice (the next waits
// 128 windows), four collapses and three, the step under it, is held: a
// look up from three that does not pay puts off three's next look, not by
// what four's looks have come to.
TEST(Steering, EachStepPutsOffItsOwnLooksUp) {
  Steering steering = Started(false, 8);
  Feed(steering, {100, 1, 120, 120, 1, 140, 140, 1, 140, 140, 1, 140, 140, 1});
  ASSERT_EQ(steering.Now(), kFour);
  for (const int hold : {8, 32}) {
    FeedSame(steering, hold, 140);
    ASSERT_EQ(steering.Now(), kEight);
    Feed(steering, {1, 140, 140, 1, 140, 140, 1});
    ASSERT_EQ(steering.Now(), kFour);
  }
  Feed(steering, {50, 50, 50, 1, 130});
  ASSERT_EQ(steering.Now(), kThree);
  FeedSame(steering, 8, 130);
  ASSERT_EQ(steering.Now(), kFour);
  Feed(steering, {1, 120, 120, 1});
  ASSERT_EQ(steering.Now(), kThree);
  FeedSame(steering, 7, 130);
  EXPECT_EQ(steering.Now(), kThree);
  FeedSame(steering, 1, 130);
  EXPECT_EQ(steering.Now(), kFour);
}

void Measure(Steering& steering, std::initializer_list<Window> windows) {
  for (const Window& w : windows) steering.Measured(w.rate, w.cpu * 1e-6);
}

// Two in turn did 100 and two side by side 120, at 10 microseconds a file;
// four at `four_cpu` and then three at `three_cpu` did no better: held at
// two.
Steering HeldAtTwoAfter(double four_cpu, double three_cpu) {
  Steering steering = Started(false, 15);
  Measure(steering, {{100, 10},
                     kSettling,
                     {120, 10},
                     {120, 10},
                     kSettling,
                     {120, four_cpu},
                     {120, four_cpu},
                     kSettling,
                     {120, three_cpu},
                     {120, three_cpu},
                     kSettling});
  return steering;
}

// Windows of `held` while the steering stays at `step`, up to `most`.
void HoldWhileAt(Steering& steering, const PoolStep& step, Window held,
                 int most) {
  for (int i = 0; i < most && steering.Now() == step; ++i) {
    Measure(steering, {held});
  }
}

// Four cost too much and go no faster than two, and three did not pay on
// its first trial: the look up from two goes to three, not to four, which
// is never looked at again.
TEST(Steering, HalfwayUnderAStepTooDearIsLookedAtAgain) {
  Steering steering = HeldAtTwoAfter(25, 15);
  ASSERT_EQ(steering.Now(), kTwo);
  HoldWhileAt(steering, kTwo, {120, 10}, 40);
  ASSERT_EQ(steering.Now(), kThree);
  Measure(steering, {kSettling, {140, 15}, {140, 15}});
  EXPECT_EQ(steering.Now(), kThree);
  for (int i = 0; i < 200; ++i) {
    Measure(steering, {{140, 15}});
    ASSERT_NE(steering.Now(), kFour) << "after " << i + 1 << " windows";
  }
}

// A look up from two to four meets a stall: one window far slower, at four
// times the processor time. That alone does not put four out of reach: the
// next look up from two goes to four again, not to three halfway. A second
// such window does: the look after it goes to three.
TEST(Steering, OneStalledWindowDoesNotEndTheClimb) {
  Steering steering = HeldAtTwoAfter(15, 12);
  ASSERT_EQ(steering.Now(), kTwo);
  for (const int hold : {40, 200}) {
    HoldWhileAt(steering, kTwo, {120, 10}, hold);
    ASSERT_EQ(steering.Now(), kFour);
    Measure(steering, {kSettling, {40, 40}});
    ASSERT_EQ(steering.Now(), kThree);
    Measure(steering, {kSettling, {120, 12}, {120, 12}});
    ASSERT_EQ(steering.Now(), kTwo);
  }
  HoldWhileAt(steering, kTwo, {120, 10}, 800);
  EXPECT_EQ(steering.Now(), kThree);
}

// Two side by side cost too much processor time per file in both their
// windows and go no faster: the two in turn are held, and two side by side
// never looked at again.
TEST(Steering, AStepTooDearIsNotTriedAgain) {
  Steering steering = Started(false, 15);
  Measure(steering, {{100, 10}, kSettling, {100, 25}, {100, 25}, kSettling});
  ASSERT_EQ(steering.Now(), kInTurn);
  for (int i = 0; i < 200; ++i) {
    Measure(steering, {{120, 10}});
    ASSERT_EQ(steering.Now(), kInTurn) << "after " << i + 1 << " windows";
  }
}

// Two side by side go faster but cost too much processor time: they are
// looked at again after the two in turn have been held a while, and then
// they pay.
TEST(Steering, AStepFasterButTooDearIsTriedAgain) {
  Steering steering = Started(false, 15);
  Measure(steering, {{100, 10}, kSettling, {150, 25}, {150, 25}, kSettling});
  ASSERT_EQ(steering.Now(), kInTurn);
  HoldWhileAt(steering, kInTurn, {120, 10}, 40);
  ASSERT_EQ(steering.Now(), kTwo);
  Measure(steering, {kSettling, {150, 15}, {150, 15}});
  EXPECT_EQ(steering.Now(), kFour);
}

// The start's first window, slow and dear, is not what later steps are
// held to: two side by side at two and a half times the processor time of
// the start's second window are too dear.
TEST(Steering, TheStartsFirstWindowIsPassedOver) {
  Steering steering(false, 15);
  Measure(steering, {{50, 40}, {100, 10}, kSettling, {150, 25}, {150, 25}});
  EXPECT_EQ(steering.Now(), kInTurn);
}

TEST(Steering, LimitGoesBackAndStopsClimbing) {
  Steering steering = Started(false, 15);
  steering.Measured(100, 1e-5);
  ASSERT_EQ(steering.Now(), kTwo);
  steering.Measured(1, 1e-4);
  steering.Measured(180, 1e-5);
  ASSERT_EQ(steering.Now(), kFour);
  // Only three threads could be had: back to two, and no step asks for
  // more than three again.
  steering.Limit(3);
  EXPECT_EQ(steering.Now(), kTwo);
  for (int i = 0; i < 40; ++i) {
    steering.Measured(180, 1e-5);
    EXPECT_LE(steering.Now().threads, 3U);
  }
}

}  // namespace
