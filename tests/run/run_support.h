// SPDX-License-Identifier: MIT
// What the run's unit tests share: a run's screen as a short transcript,
// and the check of how a run ended.
#ifndef ZAP_TESTS_RUN_RUN_SUPPORT_H
#define ZAP_TESTS_RUN_RUN_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "fake/fake_platform.h"
#include "run/prompt.h"

namespace runtest {

// The name at the start of a file line: its first twelve columns, spaces
// taken off.
inline std::string NameOf(std::string_view line) {
  std::string_view name = line.substr(0, 12);
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  return std::string(name);
}

// The screen as one entry a line: "ask NAME" (a file line and the
// question), "deleting NAME", "Cannot find NAME", "help" (the list of
// answers), "start", "list NAME", "pause", "end" (the listing), "unknown"
// (an unknown option); empty lines and the rest of the list of answers
// are left out.
inline std::vector<std::string> Transcript() {
  std::vector<std::string> out;
  for (const std::string& line : fake::Lines()) {
    if (line.empty()) continue;
    if (line.ends_with(kPromptText)) {
      out.push_back("ask " + NameOf(line));
    } else if (line.starts_with("  deleting ")) {
      out.push_back("deleting " + line.substr(11));
    } else if (line.starts_with("Cannot find ")) {
      out.push_back(line);
    } else if (line == kMiniHelpText[0]) {
      out.push_back("help");
    } else if (line.starts_with(" ") && line.size() > 2 && line[2] == ' ' &&
               line[3] == '-') {
      continue;  // the rest of the list of answers
    } else if (line.find(" Start of List ") != std::string::npos) {
      out.push_back("start");
    } else if (line.find(" pausing - press a key ") != std::string::npos) {
      out.push_back("pause");
    } else if (line.find(" End of List ") != std::string::npos) {
      out.push_back("end");
    } else if (line == "Unknown parameter - ignored") {
      out.push_back("unknown");
    } else {
      out.push_back("list " + NameOf(line));
    }
  }
  return out;
}

// Steps that type each character of `keys`.
inline std::vector<fake::Step> Keys(std::string_view keys) {
  std::vector<fake::Step> steps;
  for (const char key : keys) {
    steps.push_back(fake::Key(static_cast<unsigned char>(key)));
  }
  return steps;
}

// What a run of the program with `args` must end with: its status, its
// run-time error line, the files erased, and the screen's transcript.
struct Outcome {
  int status;
  const std::string& stdout_text;
  const std::vector<std::string>& erased;
  const std::vector<std::string>& transcript;
};

// Runs the program with `args` on the staged tree and checks `expected`.
inline void ExpectRun(const std::vector<std::string>& args,
                      const Outcome& expected) {
  const std::vector<std::string_view> views(args.begin(), args.end());
  const fake::Ended ended = fake::Run(views);
  EXPECT_EQ(ended.status, expected.status);
  EXPECT_EQ(ended.stdout_text, expected.stdout_text);
  EXPECT_EQ(fake::Erased(), expected.erased);
  EXPECT_EQ(Transcript(), expected.transcript) << fake::Screen();
}

}  // namespace runtest

#endif
