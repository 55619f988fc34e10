// SPDX-License-Identifier: MIT
#include "pty_driver.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "e2e_program.h"

#ifndef ZAPFILES_BINARY
#error "ZAPFILES_BINARY must name the binary under test"
#endif

namespace e2e {

// Starts a program as a child on a pseudo-terminal or on pipes and lets a test type into it, read
// what it wrote and learn how it ended. A Session forks in its constructor, and no thread works
// for it afterwards: output is collected when a method calls Pump, which appends to screen_ and
// stdout_. The end is noticed when Running reaps the child and moves status_ away from -2. The
// waiting methods alternate between these two until a deadline passes. The helpers at the end make
// temporary files, set inode flags and list directories, and work without a Session.
std::vector<std::string> ProgramCommand() {
  return {ZAP_E2E_EMULATOR_WORDS ZAPFILES_BINARY};
}

// The program is the last word of the command, so a second word means that an emulator stands in
// front of it.
bool Emulated() { return ProgramCommand().size() > 1; }

std::string EmulatorHidesSignal(int sig) {
  if (!Emulated()) return {};
  switch (sig) {
    case SIGQUIT:
    case SIGILL:
    case SIGTRAP:
    case SIGABRT:
    case SIGBUS:
    case SIGFPE:
    case SIGSEGV:
      return std::string(
                 "qemu-user writes \"qemu: uncaught target signal\" "
                 "to the terminal after the program ends by ") +
             strsignal(sig);
    default:
      break;
  }
  // Tested apart from the switch because the C library works out SIGRTMIN at run time, so it can't
  // be a case label.
  if (sig == SIGRTMIN) {
    return "qemu-user keeps SIGRTMIN for itself: sent to it, the signal "
           "does not reach the program";
  }
  return {};
}

namespace {

std::vector<std::string> Environment(const Options& options) {
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TERM=xterm", "TZ=UTC0",
                                  "LANG=C.UTF-8"};
  for (const std::string& entry : options.env) {
    // The "=" stays in the name: "LANG=C" gives "LANG=", which removes "LANG=C.UTF-8" but would
    // leave "LANGUAGE=de" alone. When a name is given twice, the later entry wins.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(env,
                  [&](const std::string& e) { return e.starts_with(name); });
    env.push_back(entry);
  }
  return env;
}

// Runs in the forked child and ends it with _exit on failure, so that the copied test runner
// doesn't flush its buffers or run its exit handlers a second time. Wait then reports 126 when the
// directory can't be entered and 127 when the command can't be started.
[[noreturn]] void Exec(const Options& options) {
  // The test runner's signal settings must not leak into the program.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // An ignored signal stays ignored across execve, so each is put back to its default. The call
  // fails for SIGKILL and SIGSTOP, which can't be changed anyway.
  for (int sig = 1; sig < NSIG; ++sig) {
    signal(sig, SIG_DFL);
  }
  if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) {
    _exit(126);
  }
  // The order is wrapper, program, arguments. execve doesn't search PATH, so whichever word comes
  // first must be a path.
  std::vector<std::string> args = options.wrapper;
  for (const std::string& word : ProgramCommand()) args.push_back(word);
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  // The pointers refer into the strings of args, which must not change from here until execve.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = Environment(options);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

// Reads until nothing is left, an error comes or the other end has closed. The descriptor must be
// non-blocking, or the last read would hang.
void ReadAvailable(int fd, std::string& into) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      into.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    return;
  }
}

}  // namespace

Session::Session(const Options& options) {
  int out[2] = {-1, -1};
  int in[2] = {-1, -1};
  if (options.terminal) {
    struct winsize size {};
    size.ws_row = options.rows;
    size.ws_col = options.cols;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
      throw std::runtime_error("openpty failed");
    }
    if (options.separate_stdout && pipe2(out, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe failed");
    }
  } else {
    // The copies dup2 makes don't inherit O_CLOEXEC, so the program keeps those and loses the
    // originals. Without the flag it would hold a write end of its own standard input and never
    // see that input end.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe failed");
    }
  }
  pid_ = fork();
  if (pid_ < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    // A new session has no controlling terminal. That is what TIOCSCTTY needs in order to take the
    // slave, and what a run without a terminal is meant to have.
    setsid();
    if (options.terminal) {
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, 0);
      dup2(options.separate_stdout ? out[1] : slave_, 1);
      dup2(slave_, 2);
    } else {
      if (options.closed_stdin) {
        close(0);
      } else {
        dup2(in[0], 0);
      }
      dup2(out[1], 1);
      dup2(out[1], 2);
    }
    Exec(options);
  }
  // Wakes the waits below when the program ends; without it they find the
  // end on their next look.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  if (options.terminal) {
    fcntl(master_, F_SETFL, O_NONBLOCK);
  } else {
    // With the test's read end gone, writing to a program that has ended fails with EPIPE.
    close(in[0]);
    // A program that ended before it read all of its input must not end
    // the test with a SIGPIPE.
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);
    const char* data = options.input.data();
    std::size_t left = options.input.size();
    while (left > 0) {
      const ssize_t done = write(in[1], data, left);
      if (done <= 0) break;
      data += done;
      left -= static_cast<std::size_t>(done);
    }
    sigaction(SIGPIPE, &before, nullptr);
    // Tells the program that its input is complete.
    close(in[1]);
  }
  if (out[1] >= 0) {
    // While the test held this write end, the pipe would never report its end to the reader.
    close(out[1]);
    out_pipe_ = out[0];
    if (options.stdout_closed_pipe) {
      // Nobody can read the pipe now, so a write by the program raises SIGPIPE, or fails with
      // EPIPE if it ignores that signal.
      close(out_pipe_);
      out_pipe_ = -1;
    } else {
      fcntl(out_pipe_, F_SETFL, O_NONBLOCK);
    }
  }
  terminal_ = options.terminal;
}

Session::~Session() {
  // -2 means not yet reaped. After reaping, the system may give the number to another process,
  // which must not be killed.
  if (status_ == -2 && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {master_, slave_, out_pipe_, pidfd_}) {
    if (fd >= 0) close(fd);
  }
}

void Session::Pump(std::chrono::milliseconds wait) {
  struct pollfd fds[3];
  int count = 0;
  if (master_ >= 0) fds[count++] = {master_, POLLIN, 0};
  if (out_pipe_ >= 0) fds[count++] = {out_pipe_, POLLIN, 0};
  // A pidfd stays readable after the end, so it is left out once the status is known; otherwise
  // poll would return at once each time.
  if (pidfd_ >= 0 && status_ == -2) fds[count++] = {pidfd_, POLLIN, 0};
  if (count == 0) {
    std::this_thread::sleep_for(wait);
    return;
  }
  poll(fds, static_cast<nfds_t>(count), static_cast<int>(wait.count()));
  const std::size_t before = screen_.size();
  if (master_ >= 0) ReadAvailable(master_, screen_);
  // Without a terminal the pipe is the only output and counts as the screen; with one, it carries
  // the separate standard output.
  if (out_pipe_ >= 0) ReadAvailable(out_pipe_, terminal_ ? stdout_ : screen_);
  // Text on a separate standard output doesn't count as a change of the screen, so it doesn't
  // delay typing.
  if (screen_.size() != before) shown_at_ = std::chrono::steady_clock::now();
}

// No waiting needed: a read of the terminal that finds nothing first waits
// for what is still on its way to it, so reading until nothing is left gets
// all that an ended program wrote; a pipe has it all at once.
void Session::Drain() { Pump(0ms); }

// A person reads what came on the screen before answering, and presses
// one key a while after the other.
void Session::WaitAsAPerson() {
  Pump(0ms);
  const auto now = std::chrono::steady_clock::now();
  // The later of the two pauses decides: a screen change at 100 ms and a key at 200 ms give
  // max(340, 380), so the next key goes at 380 ms.
  const auto ready = std::max(shown_at_ + kReadingPause, typed_at_ + kKeyPause);
  if (ready > now) std::this_thread::sleep_for(ready - now);
}

void Session::Type(std::string_view bytes) {
  WaitAsAPerson();
  TypeNow(bytes);
}

void Session::TypeNow(std::string_view bytes) {
  typed_at_ = std::chrono::steady_clock::now();
  while (!bytes.empty()) {
    const ssize_t done = write(master_, bytes.data(), bytes.size());
    if (done < 0) {
      // EAGAIN means that the terminal takes no more input for now. Pump empties its output
      // meanwhile, so a program stuck in writing can go on and read its keys.
      if (errno == EAGAIN || errno == EINTR) {
        Pump(1ms);
        continue;
      }
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
}

bool Session::WaitFor(std::string_view text, std::chrono::milliseconds timeout,
                      std::size_t from) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    Pump(0ms);
    if (screen_.find(text, std::min(from, screen_.size())) !=
        std::string::npos) {
      return true;
    }
    // The program may have written the text between the last read and its end, so the screen is
    // searched once more after draining.
    if (!Running()) {
      Drain();
      return screen_.find(text, std::min(from, screen_.size())) !=
             std::string::npos;
    }
    // Checked after the search, so even a zero timeout looks once.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Pump(10ms);
  }
}

// Occurrences don't overlap: "aa" counts once in "aaa". The text must not be empty, as the search
// would not advance.
std::size_t Session::Count(std::string_view text) {
  Pump(0ms);
  std::size_t n = 0;
  for (std::size_t at = screen_.find(text); at != std::string::npos;
       at = screen_.find(text, at + text.size())) {
    ++n;
  }
  return n;
}

bool Session::WaitForCount(std::string_view text, std::size_t n,
                           std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The count covers the whole screen since the start, so n is a total and not the number of new
    // occurrences.
    if (Count(text) >= n) return true;
    if (!Running()) {
      Drain();
      return Count(text) >= n;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Pump(10ms);
  }
}

bool WaitsForInput(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string number, fds, count, limit;
  // The line holds the system call's number and then its arguments in hexadecimal, or the word
  // "running". ppoll's third argument points to its time limit, so "0x0" there means that it waits
  // for ever.
  if (!(in >> number)) return true;
  if (number == "running" || !(in >> fds >> count >> limit)) return false;
  return number == std::to_string(SYS_ppoll) && limit == "0x0";
}

namespace {

// True when `pid` or a process it started waits for input as a key read
// does: the program may run under a wrapper (strace, setpriv's exec is the
// program itself).
bool TreeWaitsForInput(pid_t pid) {
  if (WaitsForInput(pid)) return true;
  // Lists the children started by the process's main thread. If it can't be opened, the loop finds
  // none.
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" +
                         std::to_string(pid) + "/children");
  for (pid_t child = 0; children >> child;) {
    if (TreeWaitsForInput(child)) return true;
  }
  return false;
}

}  // namespace

bool Session::AwaitKeyRead(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The terminal is set before the question is written, so output that
  // comes is the moment to look again. Keys typed before the key read has
  // begun to wait would be dropped as typed ahead of the question.
  for (auto pause = 1ms;; pause = std::min(pause * 2, 16ms)) {
    // Both conditions are needed, since the terminal is set before the key read begins to wait.
    // Running has the last word because WaitsForInput also answers true when the process's entry
    // can't be read, as after its end.
    if (ReadsAKey(Settings()) && TreeWaitsForInput(pid_)) return Running();
    if (!Running() || std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    Pump(pause);
  }
}

bool Session::AwaitPrompt(std::size_t n, std::chrono::milliseconds timeout) {
  // Each of the two waits gets the full timeout, so the default of 5 s can last 10 s in all.
  return WaitForCount(kPrompt, n, timeout) && AwaitKeyRead(timeout);
}

// The reference is to the live buffer, which grows with later calls; copy it to compare before and
// after.
const std::string& Session::Screen() {
  Pump(0ms);
  return screen_;
}

const std::string& Session::Stdout() {
  Pump(0ms);
  return stdout_;
}

bool Session::Running() {
  if (status_ != -2) return false;
  int raw = 0;
  // Stops and continuations are reported too, but count as running. Only an exit or a fatal signal
  // sets the status.
  const pid_t done = waitpid(pid_, &raw, WNOHANG | WUNTRACED | WCONTINUED);
  if (done == pid_ && (WIFEXITED(raw) || WIFSIGNALED(raw))) {
    // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 128 + 9 = 137.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    end_signal_ = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
    return false;
  }
  return true;
}

int Session::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Running()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      // Marks the child as reaped, so neither Running nor the destructor touches its number again.
      // EndSignal stays 0 after a time-out.
      status_ = -1;
      break;
    }
    Pump(5ms);
  }
  Drain();
  return status_;
}

// Reaches the one process that was forked, not its group: a wrapper that doesn't exec the program
// gets the signal itself.
void Session::Signal(int sig) { kill(pid_, sig); }

struct termios Session::Settings() const {
  struct termios now {};
  tcgetattr(slave_, &now);
  return now;
}

void Session::Resize(unsigned short rows, unsigned short cols) {
  struct winsize size {};
  size.ws_row = rows;
  size.ws_col = cols;
  // When the size really changes, the kernel sends SIGWINCH to the terminal's foreground process
  // group.
  ioctl(master_, TIOCSWINSZ, &size);
}

bool ReadsAKey(const struct termios& settings) {
  return (settings.c_lflag & (ECHO | ICANON | ISIG)) == 0;
}

std::string WithoutPasteMarkers(std::string_view screen) {
  std::string text(screen);
  for (const std::string_view marker : {kPasteOn, kPasteOff}) {
    for (std::size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at)) {
      text.erase(at, marker.size());
    }
  }
  return text;
}

std::string Written(std::string_view screen) {
  const std::string text = WithoutPasteMarkers(screen);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Drops just the CR directly before an LF: "a\r\r\n" on the screen becomes "a\r\n", as the
    // first CR is followed by another CR and stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

// The settings are all zero if no pseudo-terminal can be opened.
struct termios FreshSettings() {
  struct termios settings {};
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(slave, &settings);
    close(slave);
    close(master);
  }
  return settings;
}

bool SameSettings(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TempDir::TempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "zapfiles-test-XXXXXX")
          .string();
  // mkdtemp replaces the X's in place, so pattern then holds the real name. The directory is open
  // to its owner alone; a test that runs the program as another user must widen that.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The overload with an error code doesn't throw for a failed removal, which would be fatal in a
  // destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::File(const std::string& name, std::size_t size) {
  const std::filesystem::path file = path_ / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << std::string(size, 'x');
  return file;
}

InodeFlag::InodeFlag(std::filesystem::path path, int flag)
    : path_(std::move(path)), flag_(flag) {
  set_ = Change(true);
}

InodeFlag::~InodeFlag() {
  // Clears the flag only if setting it succeeded. It doesn't remember whether the flag was there
  // before.
  if (set_) Change(false);
}

bool InodeFlag::Change(bool on) {
  // Read-only, because an immutable file can't be opened for writing and its flag must still be
  // cleared later. O_NONBLOCK keeps a FIFO from blocking the open.
  const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error_ = std::string("open: ") + std::strerror(errno);
    return false;
  }
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    // The flags are read first and written back whole, so the file's other flags survive.
    flags = on ? (flags | flag_) : (flags & ~flag_);
    done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  if (!done) error_ = std::string("inode flags: ") + std::strerror(errno);
  close(fd);
  return done;
}

std::vector<std::string> NumberedFiles(const std::filesystem::path& dir,
                                       const char* format, unsigned first,
                                       unsigned count,
                                       std::size_t (*size)(unsigned)) {
  std::filesystem::create_directories(dir);
  const int dirfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) {
    throw std::runtime_error(dir.string() + ": " + std::strerror(errno));
  }
  std::vector<std::string> names;
  names.reserve(count);
  for (unsigned n = first; n < first + count; ++n) {
    char name[256];
    std::snprintf(name, sizeof name, format, n);
    // Opening relative to dirfd spares resolving the directory's path again for each file.
    const int fd =
        openat(dirfd, name, O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    const std::string content(size == nullptr ? 0 : size(n), 'x');
    const bool written = fd >= 0 && write(fd, content.data(), content.size()) ==
                                        static_cast<ssize_t>(content.size());
    // Saved before the close calls, which may overwrite errno.
    const int error = errno;
    if (fd >= 0) close(fd);
    if (!written) {
      close(dirfd);
      throw std::runtime_error(std::string(name) + ": " + std::strerror(error));
    }
    names.emplace_back(name);
  }
  close(dirfd);
  return names;
}

std::vector<std::string> DirectoryOrder(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

std::vector<std::string> Names(const std::filesystem::path& dir) {
  std::vector<std::string> names = DirectoryOrder(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> RegularFiles(const std::filesystem::path& root) {
  std::vector<std::string> files;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(root)) {
    // is_regular_file looks through a link at its target, so links need the second test to be left
    // out.
    if (entry.is_regular_file() && !entry.is_symlink()) {
      files.push_back(std::filesystem::relative(entry.path(), root).string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace e2e
