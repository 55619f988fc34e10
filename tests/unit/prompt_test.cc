// SPDX-License-Identifier: MIT
#include "run/prompt.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/console.h"

namespace {

// Checks the two ways a key becomes an ANSWER: by its character, or by its code where it has none.
TEST(AnswerFor, OnlyTheAnswerKeysAnswerAmongAllByteValues) {
  const std::map<int, ANSWER> answers = {
      {'y', ANSWER::YES},  {'Y', ANSWER::YES},  {'n', ANSWER::NO},
      {'N', ANSWER::NO},   {13, ANSWER::NO},    {'q', ANSWER::QUIT},
      {'Q', ANSWER::QUIT}, {27, ANSWER::QUIT},  {'c', ANSWER::ALL},
      {'C', ANSWER::ALL},  {'l', ANSWER::LIST}, {'L', ANSWER::LIST},
      {'?', ANSWER::HELP},
  };
  for (int key = 0; key < 256; ++key) {
    SCOPED_TRACE(key);
    const auto found = answers.find(key);
    // A byte missing from the map must give NONE, so a new answer key fails here until the map has
    // it.
    const ANSWER expected =
        found == answers.end() ? ANSWER::NONE : found->second;
    EXPECT_EQ(ANSWERFOR(key), expected);
  }
}

TEST(AnswerForCode, KeysWithoutACharacterNeverAnswer) {
  // Their codes equal letters (PgDn 81 "Q", F9 67 "C", 89 "Y").
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(ANSWERFORCODE(code), ANSWER::NONE);
  }
  // This code must lie outside 0 to 255, or the loop would demand NONE for it.
  EXPECT_EQ(ANSWERFORCODE(KEYCONTINUED), ANSWER::REDRAW);
}

}  // namespace
