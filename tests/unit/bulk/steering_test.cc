// SPDX-License-Identifier: MIT
#include "platform/bulk/pool/steering.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {

// Processor seconds per file of one thread in these cases.
constexpr double kCpu = 1e-5;

struct JudgeCase {
  const char* label;
  std::vector<Window> trial;
  Verdict verdict;
};

// Against a step that does 100 files a second at one thread's processor
// time, with the default margins (10 %, and 30 % for one window alone) and
// budget (twice one thread's).
class JudgeTable : public testing::TestWithParam<JudgeCase> {};

TEST_P(JudgeTable, GivesTheVerdict) {
  const JudgeCase& c = GetParam();
  EXPECT_EQ(Judge(SteeringParams{}, c.trial, 100, kCpu), c.verdict);
}

INSTANTIATE_TEST_SUITE_P(
    Verdicts, JudgeTable,
    testing::Values(
        JudgeCase{"NothingYet", {}, Verdict::kUndecided},
        JudgeCase{"OneFasterWindowWaitsForTheNext",
                  {{120, kCpu}},
                  Verdict::kUndecided},
        JudgeCase{"AClearGainDecidesAlone", {{130, kCpu}}, Verdict::kBetter},
        JudgeCase{"NoFasterIsLeftAtOnce", {{100, kCpu}}, Verdict::kWorse},
        JudgeCase{"ASecondWindowNoFasterIsLeftAtOnce",
                  {{150, kCpu}, {99, kCpu}},
                  Verdict::kWorse},
        JudgeCase{
            "FasterByTheMargin", {{112, kCpu}, {110, kCpu}}, Verdict::kBetter},
        JudgeCase{"FasterButNotByTheMargin",
                  {{105, kCpu}, {108, kCpu}},
                  Verdict::kWorse},
        JudgeCase{"FasterAtMoreThanTheBudget",
                  {{150, 2.5 * kCpu}, {150, 2.5 * kCpu}},
                  Verdict::kTooDear},
        // One window of a busy machine may cost far more than the others:
        // neither too dear alone nor a clear gain.
        JudgeCase{"OneDearWindowIsNotTooDear",
                  {{150, 2.5 * kCpu}},
                  Verdict::kUndecided},
        JudgeCase{"ADearWindowAndACheapOneWithinBudget",
                  {{150, 2.8 * kCpu}, {150, kCpu}},
                  Verdict::kBetter},
        JudgeCase{
            "SlowerAndDearIsWorseAtOnce", {{80, 3 * kCpu}}, Verdict::kWorse}),
    [](const testing::TestParamInfo<JudgeCase>& info) {
      return info.param.label;
    });

constexpr PoolStep kOne{1, false};
constexpr PoolStep kInTurn{2, true};
constexpr PoolStep kTwo{2, false};
constexpr PoolStep kThree{3, false};
constexpr PoolStep kFour{4, false};

// A window, and the step the steering runs at after it.
struct Beat {
  double rate;  // files a second; 0: the window after a change
  PoolStep then;
  double cpu = kCpu;
};

// The window after a change says nothing of the step: were it judged, it
// would look slow and dear.
constexpr double kSettling = 0;

struct Script {
  const char* label;
  std::vector<Beat> beats;
  bool in_order = false;
  unsigned cores = 15;
};

class Policy : public testing::TestWithParam<Script> {};

TEST_P(Policy, StepsAsScripted) {
  const Script& s = GetParam();
  Steering steering(s.in_order, s.cores);
  EXPECT_EQ(steering.Now(), kOne);
  int beat = 0;
  for (const Beat& b : s.beats) {
    const PoolStep before = steering.Now();
    const bool changed = b.rate == kSettling
                             ? steering.Measured({1, 100 * kCpu})
                             : steering.Measured({b.rate, b.cpu});
    EXPECT_EQ(changed, !(steering.Now() == before)) << "beat " << beat;
    EXPECT_EQ(steering.Now(), b.then)
        << "beat " << beat << ": " << steering.Now().threads << " threads";
    if (changed) {
      EXPECT_FALSE(steering.Trace().empty()) << "beat " << beat;
    }
    ++beat;
  }
}

// The start up the ladder while every step pays: one thread did 100, two in
// turn 120, two side by side 140, three 160.
const std::vector<Beat> kToThree = {
    {100, kInTurn}, {kSettling, kInTurn}, {120, kInTurn},
    {120, kTwo},    {kSettling, kTwo},    {140, kTwo},
    {140, kThree},  {kSettling, kThree},  {160, kThree},
};

std::vector<Beat> Then(std::vector<Beat> first, const std::vector<Beat>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

// `beat`, `times` times.
std::vector<Beat> Times(int times, Beat beat) {
  return std::vector<Beat>(static_cast<std::size_t>(times), beat);
}

// Held at three, four not paying, for `windows` windows.
std::vector<Beat> HeldAtThree(int windows) {
  return Then(Then(kToThree, {{160, kFour},
                              {kSettling, kFour},
                              {160, kThree},
                              {kSettling, kThree}}),
              Times(windows, {160, kThree}));
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, Policy,
    testing::Values(
        Script{"ClimbsWhileEachStepPaysNeverPastFour",
               Then(kToThree, {{160, kFour},
                               {kSettling, kFour},
                               {200, kFour},
                               {200, kFour},
                               {200, kFour}})},
        // Four did no better than three in its first window: left at once.
        Script{
            "AStepThatDoesNotPayIsLeftAtOnce",
            Then(kToThree, {{160, kFour}, {kSettling, kFour}, {150, kThree}})},
        Script{"InTurnNoFasterThanOneStaysAtOne",
               {{100, kInTurn},
                {kSettling, kInTurn},
                {95, kOne},
                {kSettling, kOne},
                {100, kOne},
                {100, kOne}}},
        // A busy machine: no step is clearly faster than one thread.
        Script{"NoStepPaysOneThreadHolds",
               {{100, kInTurn},
                {kSettling, kInTurn},
                {105, kInTurn},
                {106, kOne},
                {kSettling, kOne},
                {100, kOne}}},
        Script{"TooDearIsNotTriedAgain",
               Then(Then(kToThree, {{160, kFour},
                                    {kSettling, kFour},
                                    {200, kFour, 3 * kCpu},
                                    {200, kThree, 3 * kCpu},
                                    {kSettling, kThree}}),
                    Times(40, {160, kThree}))},
        // Held, it looks up after eight windows, then after sixteen.
        Script{"LooksUpAgainLessOftenEachTime",
               Then(Then(Then(HeldAtThree(7), {{160, kFour},
                                               {kSettling, kFour},
                                               {160, kThree},
                                               {kSettling, kThree}}),
                         Times(15, {160, kThree})),
                    {{160, kFour}})},
        // Held at two, a look up pays and three climbs on to four, which
        // does not pay: the next look from three comes after sixteen
        // windows, not eight.
        Script{"ALookThatPaysDoesNotStartTheLooksAfresh",
               Then(Then(Then(Then({{100, kInTurn},
                                    {kSettling, kInTurn},
                                    {120, kInTurn},
                                    {120, kTwo},
                                    {kSettling, kTwo},
                                    {140, kTwo},
                                    {140, kThree},
                                    {kSettling, kThree},
                                    {140, kTwo},
                                    {kSettling, kTwo}},
                                   Times(7, {140, kTwo})),
                              {{140, kThree},
                               {kSettling, kThree},
                               {170, kThree},
                               {170, kFour},
                               {kSettling, kFour},
                               {170, kThree},
                               {kSettling, kThree}}),
                         Times(15, {170, kThree})),
                    {{170, kFour}})},
        Script{"ALookUpThatPaysIsKept",
               Then(HeldAtThree(7), {{160, kFour},
                                     {kSettling, kFour},
                                     {190, kFour},
                                     {190, kFour},
                                     {190, kFour}})},
        // Three fall to half what they did: two are tried, do nearly as
        // well, and stay.
        Script{"AFallLooksDownAndFewerStay",
               Then(HeldAtThree(2), {{80, kThree},
                                     {80, kThree},
                                     {80, kThree},
                                     {80, kTwo},
                                     {kSettling, kTwo},
                                     {100, kTwo},
                                     {100, kTwo},
                                     {100, kTwo}})},
        Script{"AFallWhereFewerDoWorseGoesBack",
               Then(HeldAtThree(2), {{80, kThree},
                                     {80, kThree},
                                     {80, kThree},
                                     {80, kTwo},
                                     {kSettling, kTwo},
                                     {50, kTwo},
                                     {50, kThree},
                                     {kSettling, kThree},
                                     {160, kThree}})},
        Script{"ErasesForeseenToFailEndInTurn",
               {{100, kInTurn},
                {kSettling, kInTurn},
                {150, kInTurn},
                {150, kInTurn},
                {150, kInTurn}},
               true},
        Script{"OneProcessorOneThread", {{100, kOne}, {200, kOne}}, false, 1},
        Script{"NoMoreThanTheProcessors",
               Then(kToThree, {{160, kThree}, {300, kThree}}), false, 3}),
    [](const testing::TestParamInfo<Script>& info) {
      return info.param.label;
    });

TEST(Steering, LimitGoesBackAndHolds) {
  Steering steering(false, 15);
  steering.Measured({100, kCpu});
  ASSERT_EQ(steering.Now(), kInTurn);
  steering.Limit(1);
  EXPECT_EQ(steering.Now(), kOne);
  EXPECT_EQ(steering.ModeNow(), Steering::Mode::kHolding);
  EXPECT_FALSE(steering.Trace().empty());
  for (int i = 0; i < 100; ++i) steering.Measured({100, kCpu});
  EXPECT_EQ(steering.Now(), kOne);
}

}  // namespace
