// SPDX-License-Identifier: MIT
// The check of a name before its erase, on POSIX: whether the file a name
// leads to in a directory could be opened for reading and writing, judged
// from its status and an access check. The open step (files.cc) and
// the bulk erase (bulk/pool/erase_rest.cc) both check by it.
#ifndef ZAP_PLATFORM_POSIX_NAMECHECK_H
#define ZAP_PLATFORM_POSIX_NAMECHECK_H

#include "platform/files.h"
#include "platform/posix/dir.h"

// The check of `name` in the directory `dirfd`: against the identity and
// the look `expected` the search read, or (nullptr) of the file the name
// leads to now. Returns 0 with `target` bound, kVanished or an error number;
// `status` holds what the status of the name said, when it could be read.
int CheckName(int dirfd, const char* name, const FileHandle* expected,
              FileHandle& target, NameStatus& status);

#endif
