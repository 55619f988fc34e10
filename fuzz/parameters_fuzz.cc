// SPDX-License-Identifier: MIT
// The command line reader on any arguments.
//
// Input: the arguments, separated by NUL bytes (an empty input is no
// argument at all).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "frame/parameters.h"
#include "fuzz/input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<fuzz::Exact> copies;
  if (!input.empty()) {
    for (std::size_t at = 0;;) {
      const std::size_t end = input.find('\0', at);
      copies.emplace_back(input.substr(at, end - at));
      if (end == std::string_view::npos) break;
      at = end + 1;
    }
  }
  std::vector<std::string_view> args;
  for (const fuzz::Exact& copy : copies) args.push_back(copy.View());

  const Parameters read = ReadParameters(args);

  FUZZ_CHECK(read.PARMCOUNT <= MAXPARMS);
  FUZZ_CHECK(read.show_help == (read.PARMCOUNT == 0 || args.size() > MAXPARMS));
  if (args.size() > MAXPARMS) {
    // Too many: nothing else is looked at.
    FUZZ_CHECK(read.PARMCOUNT == 0 && read.unknowns == 0);
    FUZZ_CHECK(read.CONFIRM && !read.SILENT);
    return 0;
  }
  // What each argument is: a switch is "-" and switch letters only, and
  // its second character counts.
  std::vector<std::string_view> specs;
  unsigned unknowns = 0;
  bool confirm = true;
  bool silent = false;
  for (const std::string_view arg : args) {
    if (arg.empty() || arg[0] != '-') {
      specs.push_back(arg);
    } else if (arg.size() >= 2 &&
               arg.find_first_not_of("dDsS", 1) != std::string_view::npos) {
      ++unknowns;
    } else if (arg.size() >= 2) {
      const char second = arg[1];
      if (second == 's' || second == 'S') {
        silent = true;
      } else if (second == 'd' || second == 'D') {
        confirm = false;
      } else {
        ++unknowns;
      }
    }
  }
  FUZZ_CHECK(read.PARMCOUNT == specs.size());
  FUZZ_CHECK(read.unknowns == unknowns);
  FUZZ_CHECK(read.CONFIRM == confirm);
  FUZZ_CHECK(read.SILENT == silent);
  // The specs whole, in their order, and nothing after them.
  for (unsigned i = 1; i <= MAXPARMS; ++i) {
    if (i <= specs.size()) {
      FUZZ_CHECK(read.FILEPARMS[i] == specs[i - 1]);
    } else {
      FUZZ_CHECK(read.FILEPARMS[i].empty());
    }
  }
  return 0;
}
