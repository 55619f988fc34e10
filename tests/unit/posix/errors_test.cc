// SPDX-License-Identifier: MIT
#include "platform/core/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <string>

namespace {

// Checks by table how a system error becomes a number and how that number becomes a printed line.
// ErrorNumber folds many errno values onto a few numbers, and RuntimeErrorLine sets a number and a
// location into one line that ends in CR LF.
TEST(ErrorNumber, SystemErrorsMapToTheirNumbers) {
  const struct {
    int systemerror;
    int number;
  } cases[] = {
      {ENOENT, 2},   {ENOTDIR, 3},   {ENAMETOOLONG, 3}, {ELOOP, 3},
      {EMFILE, 4},   {ENFILE, 4},    {EACCES, 5},       {EPERM, 5},
      {EBUSY, 5},    {ETXTBSY, 5},   {EISDIR, 5},       {ENOMEM, 8},
      {EROFS, 150},  {EBADMSG, 162}, {EUCLEAN, 162},    {ESTALE, 162},
      {EIO, 162},    {ENOSPC, 162},  {EDQUOT, 162},     {ENOTEMPTY, 162},
      {EINVAL, 162}, {0, 162},       {-1, 162},
  };
  // 0 and -1 are no errno that a failed call reports, yet they expect 162 too.
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorNumber(c.systemerror), c.number)
        << "errno " << c.systemerror;
  }
}

TEST(RuntimeErrorLine, ThreeDigitNumberAndHexLocation) {
  const struct {
    int number;
    Location where;
    const char* line;
  } cases[] = {
      {5, kAtErase, "Runtime error 005 at 0001:0002.\r\n"},
      {150, Location{1, 1}, "Runtime error 150 at 0001:0001.\r\n"},
      {162, kAtErase, "Runtime error 162 at 0001:0002.\r\n"},
      {0, {0, 0}, "Runtime error 000 at 0000:0000.\r\n"},
      {999, {0xABCD, 0xEF09}, "Runtime error 999 at ABCD:EF09.\r\n"},
      // Out of range values keep all their digits.
      {1000, {0x12345, 0xFFFFF}, "Runtime error 1000 at 12345:FFFFF.\r\n"},
      {-5, {1, 2}, "Runtime error -005 at 0001:0002.\r\n"},
      {INT_MIN,
       {UINT_MAX, 0},
       "Runtime error -2147483648 at FFFFFFFF:0000.\r\n"},
  };
  // The sign stands outside the three digits, so -5 gives -005. INT_MIN has no positive
  // counterpart in an int: code that negated the number before printing it would overflow on that
  // row.
  for (const auto& c : cases) {
    EXPECT_EQ(RuntimeErrorLine(c.number, c.where), c.line);
  }
}

}  // namespace
