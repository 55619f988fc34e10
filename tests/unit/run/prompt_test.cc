// SPDX-License-Identifier: MIT
#include "run/prompt.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/console.h"

namespace {

// Checks the mapping from key presses to prompt answers by walking all 256 byte values, once as
// characters against a table of expected answers and once as codes of keys that have no character.
TEST(AnswerFor, OnlyTheAnswerKeysAnswerAmongAllByteValues) {
  const std::map<int, Answer> answers = {
      {'y', Answer::kYes},  {'Y', Answer::kYes},  {'n', Answer::kNo},
      {'N', Answer::kNo},   {13, Answer::kNo},    {'q', Answer::kQuit},
      {'Q', Answer::kQuit}, {27, Answer::kQuit},  {'c', Answer::kAll},
      {'C', Answer::kAll},  {'l', Answer::kList}, {'L', Answer::kList},
      {'?', Answer::kHelp},
  };
  for (int key = 0; key < 256; ++key) {
    SCOPED_TRACE(key);
    const auto found = answers.find(key);
    // A key missing from the table must give kNone, so 'a' (97) fails if it ever starts answering.
    const Answer expected =
        found == answers.end() ? Answer::kNone : found->second;
    EXPECT_EQ(AnswerFor(key), expected);
  }
}

TEST(AnswerForCode, KeysWithoutACharacterNeverAnswer) {
  // Their codes equal letters (PgDn 81 "Q", F9 67 "C", 89 "Y").
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(AnswerForCode(code), Answer::kNone);
  }
  // This code must lie outside 0 to 255, since the loop expects kNone for each of those.
  EXPECT_EQ(AnswerForCode(kKeyContinued), Answer::kRedraw);
}

}  // namespace
