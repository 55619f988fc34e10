// SPDX-License-Identifier: MIT
// Staging file systems for the end-to-end tests: shell commands, mounts
// undone on every way out, and a mount namespace of the test's own.
#ifndef ZAP_TESTS_E2E_MOUNTS_H
#define ZAP_TESTS_E2E_MOUNTS_H

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace e2e::hardening {

namespace fs = std::filesystem;

// Runs a shell command line, its output kept out of the test's; true when
// it succeeded.
inline bool Sh(const std::string& command) {
  const std::string line = "(" + command + ") >/dev/null 2>&1";
  return std::system(line.c_str()) == 0;
}

inline std::string Quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

inline bool Have(const char* program) {
  return Sh(std::string("command -v ") + program);
}

// The mounts of one case, undone in reverse order when it ends.
class Mounts {
 public:
  Mounts() = default;
  ~Mounts() {
    for (auto undo = undo_.rbegin(); undo != undo_.rend(); ++undo) {
      Sh(*undo);
    }
  }
  Mounts(const Mounts&) = delete;
  Mounts& operator=(const Mounts&) = delete;

  // Mounts with `command`; `undo` is run at the end either way, since a
  // failed mount command may have done half of its work.
  bool Mount(const std::string& command, const std::string& undo) {
    undo_.push_back(undo);
    return Sh(command);
  }
  bool Mount(const std::string& command, const fs::path& at) {
    return Mount(command, "umount -l " + Quoted(at));
  }

 private:
  std::vector<std::string> undo_;
};

// Why mounts can't be staged here, or "" when they can. The first call puts
// the test process into a mount namespace of its own, so that what a case
// mounts is seen by it and the program it runs, and by nothing else.
inline std::string CannotMount() {
  static const std::string reason = [] {
    if (geteuid() != 0) return std::string("mounting needs the superuser");
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("no mount namespace of its own for the test");
    }
    return std::string();
  }();
  return reason;
}

}  // namespace e2e::hardening

#endif
