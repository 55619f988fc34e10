// SPDX-License-Identifier: MIT
#include "platform/core/errors.h"

#include <cerrno>
#include <string>

int ErrorNumber(int systemerror) {
  switch (systemerror) {
    case ENOENT:
      return doserror::kNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return doserror::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return doserror::kTooManyOpen;
    case EACCES:
    case EPERM:
    case EBUSY:
    case ETXTBSY:
    case EISDIR:
      return doserror::kRefused;
    case ENOMEM:
      return doserror::kNoMemory;
    case EROFS:
      return doserror::kReadOnlyFs;
    default:
      // Whatever else went wrong was the medium's or the system's fault.
      return doserror::kDiskFault;
  }
}

namespace {

// Appends `value` in base `base`, padded with leading zeros to at least
// `digits` digits and never cut, upper-case; returns the new end.
char* Digits(char* at, unsigned long long value, unsigned base,
             std::size_t digits) {
  char reversed[24];
  std::size_t count = 0;
  do {
    reversed[count++] = "0123456789ABCDEF"[value % base];
    value /= base;
  } while (value != 0);
  for (std::size_t pad = count; pad < digits; ++pad) *at++ = '0';
  while (count > 0) *at++ = reversed[--count];
  return at;
}

char* Text(char* at, const char* text) {
  while (*text != '\0') *at++ = *text++;
  return at;
}

}  // namespace

std::size_t RuntimeErrorLine(int number, Location where,
                             char (&line)[kRuntimeErrorLineSize]) {
  // A number past 999 keeps all its digits; a negative one (none is ever
  // raised) shows its sign before the three digits.
  const long long wide = number;
  char* at = Text(line, "Runtime error ");
  if (wide < 0) *at++ = '-';
  at = Digits(at, static_cast<unsigned long long>(wide < 0 ? -wide : wide), 10,
              3);
  at = Text(at, " at ");
  at = Digits(at, where.segment, 16, 4);
  *at++ = ':';
  at = Digits(at, where.offset, 16, 4);
  at = Text(at, ".\r\n");
  *at = '\0';
  return static_cast<std::size_t>(at - line);
}

std::string RuntimeErrorLine(int number, Location where) {
  char line[kRuntimeErrorLineSize];
  const std::size_t size = RuntimeErrorLine(number, where, line);
  return {line, size};
}
