// SPDX-License-Identifier: MIT
// System calls that a signal interrupts are made again, on POSIX.
#ifndef ZAP_PLATFORM_POSIX_RETRY_H
#define ZAP_PLATFORM_POSIX_RETRY_H

#include <cerrno>

// Makes `call` (a system call giving a negative value and errno on failure)
// again for as long as a signal interrupts it: an interrupted call is no
// failure (NFS, FUSE and any call a signal handler cuts short give EINTR).
// Safe in a signal handler.
template <typename Call>
auto Retried(const Call& call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) {
      return result;
    }
  }
}

#endif
