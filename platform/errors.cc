// SPDX-License-Identifier: MIT
#include "platform/errors.h"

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

// `value` in base `base`, padded with leading zeros to at least `digits`
// digits and never cut, upper-case.
std::string Digits(unsigned long long value, unsigned base,
                   std::size_t digits) {
  std::string text;
  do {
    text.insert(text.begin(), "0123456789ABCDEF"[value % base]);
    value /= base;
  } while (value != 0);
  if (text.size() < digits) text.insert(0, digits - text.size(), '0');
  return text;
}

}  // namespace

std::string RuntimeErrorLine(int number, Location where) {
  // A number past 999 keeps all its digits; a negative one (none is ever
  // raised) shows its sign before the three digits.
  const long long wide = number;
  std::string line = "Runtime error ";
  if (wide < 0) line += '-';
  line +=
      Digits(static_cast<unsigned long long>(wide < 0 ? -wide : wide), 10, 3);
  line += " at ";
  line += Digits(where.segment, 16, 4);
  line += ':';
  line += Digits(where.offset, 16, 4);
  line += ".\r\n";
  return line;
}
