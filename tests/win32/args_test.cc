// SPDX-License-Identifier: MIT
// The Windows way of asking for the help text: "/?" and nothing like it.
#include "platform/args.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(AsksForHelp, OnlySlashQuestionMark) {
  const struct {
    std::string_view arg;
    bool help;
  } cases[] = {
      {"/?", true},   {"-?", false}, {"/?x", false}, {"/h", false},
      {"?", false},   {"/", false},  {"\\?", false}, {" /?", false},
      {"*.?", false}, {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AsksForHelp(c.arg), c.help) << "'" << c.arg << "'";
  }
}

}  // namespace
