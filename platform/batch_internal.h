// SPDX-License-Identifier: MIT
// The look-ahead of a batched search (SEARCHREC::batched): FINDNEXT,
// OpenCheck and EraseFile hand a batched record's files over to it. It reads
// the directory by the search's rules and checks by the file steps' own.
#ifndef ZAP_PLATFORM_BATCH_INTERNAL_H
#define ZAP_PLATFORM_BATCH_INTERNAL_H

#include <string_view>

#include "platform/dir_internal.h"
#include "platform/files.h"
#include "platform/search.h"

// Whether a search for `pattern` delivers `entry`: no name beginning with
// ".", listed as a regular file or without a type, and matching. Nothing
// but the entry is looked at.
bool Offered(const DirEntry& entry, std::string_view pattern, bool utf8);

// Forgets all that `rec` knew of the file it delivered but its name: SIZE
// and TIME 0, the identity unknown.
void ForgetDetails(SEARCHREC& rec);

// The check OpenCheck makes, of `name` in the directory `dirfd`: against
// the identity `expected` the search read, or (nullptr) of the file the name
// leads to now. Returns 0 with `target` bound, kVanished or an error number;
// `status` holds what the status of the name said, when it could be read.
int CheckName(int dirfd, const char* name, const FileHandle* expected,
              FileHandle& target, NameStatus& status);

// What NextBatched gives when the search goes on file by file instead: one
// core, or no thread could be started.
inline constexpr int kUnbatched = -2;

// FINDNEXT of a batched record: 0 with the next file delivered, an error
// number, or kUnbatched.
int NextBatched(SEARCHREC& rec);

// The check of `found` made ahead: true with `result` (and `target` when it
// is 0) set; false when `found` is not the file its batch delivered last.
bool CheckedAhead(const SEARCHREC& found, int& result, FileHandle& target);

// The erase of `found` as its batch makes it: true with `result` set; false
// when it is to be erased as any other file.
bool ErasedAhead(const SEARCHREC& found, const FileHandle& target, int& result);

#endif
