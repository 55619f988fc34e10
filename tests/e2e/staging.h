// SPDX-License-Identifier: MIT
// Staging what a machine allows for the end-to-end tests: shell commands,
// mounts in a mount namespace of the test's own, the program run as an
// unprivileged user, under strace's fault injection or under a memory
// limit. Each helper says why it can't stage, so the case is skipped with
// that message.
#ifndef ZAP_TESTS_E2E_STAGING_H
#define ZAP_TESTS_E2E_STAGING_H

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pty_driver.h"

namespace e2e::staging {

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

// The user the program runs as where permissions matter: nobody.
inline constexpr int kNobody = 65534;

// A wrapper that runs the program as nobody, with no groups.
inline std::vector<std::string> AsNobody() {
  return {"/usr/bin/setpriv", "--reuid=" + std::to_string(kNobody),
          "--regid=" + std::to_string(kNobody), "--clear-groups"};
}

// Why the program can't be run as nobody here, or "" when it can: it needs
// the superuser, setpriv, and a program nobody may run (its help text,
// status 1).
inline std::string CannotRunAsNobody() {
  static const std::string reason = [] {
    if (geteuid() != 0) {
      return std::string("dropping to another user needs the superuser");
    }
    if (access("/usr/bin/setpriv", X_OK) != 0) {
      return std::string("needs /usr/bin/setpriv (util-linux)");
    }
    Session help({.wrapper = AsNobody()});
    if (help.Wait() != 1) {
      return std::string(
          "nobody can't run the built program here (a directory on its "
          "path may be closed to other users)");
    }
    return std::string();
  }();
  return reason;
}

// Gives `path` to nobody, and everything under it.
inline void GiveToNobody(const fs::path& path) {
  if (chown(path.c_str(), kNobody, kNobody) != 0) return;
  if (fs::is_directory(fs::symlink_status(path))) {
    for (const auto& entry : fs::recursive_directory_iterator(path)) {
      if (lchown(entry.path().c_str(), kNobody, kNobody) != 0) return;
    }
  }
}

// A wrapper that runs the program under strace with `inject` (strace's
// -e inject= syntax, "statx:error=EINTR:when=2"), following its threads
// and writing strace's own output nowhere. With `path`, only the calls on
// that path (or on a descriptor of it, as the dirfd of the *at calls) are
// counted and injected: not the dynamic loader's, which come first, nor a
// sanitizer's own.
inline std::vector<std::string> Injecting(const std::string& inject,
                                          const fs::path& path = {}) {
  std::vector<std::string> wrapper = {
      "/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e",
      "inject=" + inject};
  if (!path.empty()) {
    wrapper.insert(wrapper.end(), {"-P", path.string()});
  }
  return wrapper;
}

// What a program run under strace needs in its environment: a sanitized
// build's leak check can't run under a tracer.
inline const std::vector<std::string> kTracedEnv = {
    "ASAN_OPTIONS=detect_leaks=0"};

// Why strace can't inject faults here, or "" when it can.
inline std::string CannotInject() {
  static const std::string reason = [] {
    if (access("/usr/bin/strace", X_OK) != 0) {
      return std::string("needs /usr/bin/strace");
    }
    if (!Sh("/usr/bin/strace -qq -o /dev/null -e inject=getpid:error=EINTR "
            "/bin/true")) {
      return std::string("strace can't trace here (ptrace refused?)");
    }
    return std::string();
  }();
  return reason;
}

}  // namespace e2e::staging

#endif
