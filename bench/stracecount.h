// SPDX-License-Identifier: MIT
// Reading the summary table `strace -c` writes.
#ifndef ZAP_BENCH_STRACECOUNT_H
#define ZAP_BENCH_STRACECOUNT_H

#include <optional>
#include <string>

// Total calls from the summary in the file `path`; `table` gets the whole
// summary, indented.
std::optional<long> StraceTotal(const std::string& path, std::string* table);

// The calls, or the failed calls, of the system call `name` in a table
// StraceTotal kept.
long StraceCalls(const std::string& table, const std::string& name);
long StraceErrors(const std::string& table, const std::string& name);

#endif
