// SPDX-License-Identifier: MIT
// Staging the program's circumstances for the end-to-end tests: run as an
// unprivileged user, or under strace's fault injection. Each helper says
// why it can't stage, so that the case is skipped with that message.
#ifndef ZAP_TESTS_E2E_STAGING_H
#define ZAP_TESTS_E2E_STAGING_H

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mounts.h"
#include "pty_driver.h"

namespace e2e::hardening {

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
    if (Emulated()) {
      return std::string(
          "under an emulator strace sees the emulator's calls, not the "
          "program's");
    }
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

}  // namespace e2e::hardening

#endif
