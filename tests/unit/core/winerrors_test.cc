// SPDX-License-Identifier: MIT
#include "platform/core/winerrors.h"

#include <gtest/gtest.h>

namespace {

TEST(Win32ErrorNumber, WindowsErrorsMapToTheirNumbers) {
  const struct {
    unsigned long systemerror;
    int number;
  } cases[] = {
      {2, 2},      // file not found
      {303, 2},    // delete pending: the file is on its way out
      {3, 3},      // path not found
      {15, 3},     // invalid drive
      {123, 3},    // invalid name
      {206, 3},    // name too long
      {267, 3},    // not a directory
      {1921, 3},   // too many links to follow
      {4, 4},      // too many open files
      {5, 5},      // access denied
      {32, 5},     // sharing violation: a running program, say
      {33, 5},     // lock violation
      {1224, 5},   // mapped into another process
      {8, 8},      // not enough memory
      {14, 8},     // out of memory
      {19, 150},   // write-protected
      {21, 152},   // drive not ready
      {23, 154},   // CRC error
      {27, 158},   // sector not found
      {31, 162},   // general failure
      {112, 162},  // disk full
      {0, 162},   {0xFFFFFFFFUL, 162},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Win32ErrorNumber(c.systemerror), c.number)
        << "error " << c.systemerror;
  }
}

}  // namespace
