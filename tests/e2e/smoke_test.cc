/*
 * Starts the program without arguments in an empty directory, expecting usage text and status 1.
 */
#include <gtest/gtest.h>

#include "pty_driver.h"

namespace e2e {
namespace {

TEST(Smoke, NoParametersShowHelp) {
  TempDir dir;
  Session run({.cwd = dir.path()});
  EXPECT_EQ(run.Wait(), 1);
  EXPECT_NE(run.Screen().find("usage: zapFiles"), std::string::npos);
}

}  // namespace
}  // namespace e2e
