// SPDX-License-Identifier: MIT
// Helpers shared by the end-to-end tests that attack the program: what a
// directory tree holds, byte for byte, the screen cut into lines, and a
// file refused.
#ifndef ZAP_TESTS_E2E_HARDENING_SUPPORT_H
#define ZAP_TESTS_E2E_HARDENING_SUPPORT_H

#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pty_driver.h"

namespace e2e::hardening {

namespace fs = std::filesystem;

inline constexpr std::string_view kPausing = " pausing - press a key ";

// Built on the portable directory and status calls, which on Linux give no
// creation times and no immutable or append-only flags.
inline constexpr bool kPortablePath = ZAP_PORTABLE_PATH;

// Writes `content` to `file`, replacing what was there; directories made.
inline void Put(const fs::path& file, std::string_view content) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
}

inline std::string Content(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Everything under a directory, by path relative to it: "dir", "fifo",
// "file:" and the content, "link:" and the target, or "other". Links are
// listed, never followed.
using Tree = std::map<std::string, std::string>;

inline Tree Snapshot(const fs::path& root) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).string();
    switch (entry.symlink_status().type()) {
      case fs::file_type::directory:
        tree[name] = "dir";
        break;
      case fs::file_type::regular:
        tree[name] = "file:" + Content(entry.path());
        break;
      case fs::file_type::symlink:
        tree[name] = "link:" + fs::read_symlink(entry.path()).string();
        break;
      case fs::file_type::fifo:
        tree[name] = "fifo";
        break;
      default:
        tree[name] = "other";
        break;
    }
  }
  return tree;
}

// `base` with entries replaced or added; an empty value removes the entry.
inline Tree Changed(
    Tree base,
    const std::vector<std::pair<std::string, std::string>>& changes) {
  for (const auto& [name, value] : changes) {
    if (value.empty()) {
      base.erase(name);
    } else {
      base[name] = value;
    }
  }
  return base;
}

// The screen as lines: switches taken out, every CR dropped (the terminal
// adds its own to each line end), split at LF. A last line without its end
// is kept.
inline std::vector<std::string> Lines(std::string_view screen) {
  std::string text = WithoutPasteMarkers(screen);
  std::erase(text, '\r');
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Runs the program on `name` in `dir`, with -d or answering y, and checks
// that it refuses the file: status 6, "Cannot find NAME" last.
inline void ExpectRefused(const fs::path& dir, const std::string& name,
                          bool dangerous) {
  using std::chrono_literals::operator""s;
  std::vector<std::string> args = {name};
  if (dangerous) args.push_back("-d");
  Session run({.args = args, .cwd = dir});
  if (!dangerous) {
    ASSERT_TRUE(run.AwaitPrompt()) << run.Screen();
    run.Type("y");
  }
  EXPECT_EQ(run.Wait(10s), 6);
  const std::vector<std::string> lines = Lines(run.Screen());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Cannot find " + name);
}

}  // namespace e2e::hardening

#endif
