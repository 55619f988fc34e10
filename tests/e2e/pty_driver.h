// SPDX-License-Identifier: MIT
// Runs the built zapFiles in a pseudo-terminal that is its controlling
// terminal, types keys into it and reads back what it wrote.
#ifndef ZAP_TESTS_E2E_PTY_DRIVER_H
#define ZAP_TESTS_E2E_PTY_DRIVER_H

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;

// How long a person waits after the screen changed before typing, and
// between two keys: a little over the program's reading time and least
// gap between keys (platform/core/keypace.h), which keys typed sooner
// don't answer.
inline constexpr std::chrono::milliseconds kReadingPause{240};
inline constexpr std::chrono::milliseconds kKeyPause{180};

// The question asked about each file, after its file line.
inline constexpr std::string_view kPrompt = " : delete (y/N/q/c/l/?) ";
// The switches of bracketed paste, written around every key read.
inline constexpr std::string_view kPasteOn = "\x1b[?2004h";
inline constexpr std::string_view kPasteOff = "\x1b[?2004l";
// What "?" shows at the question before asking it again, as written.
inline constexpr std::string_view kAnswers =
    "\r\n"
    " y - yes, delete file\r\n"
    " n - no, do not delete file\r\n"
    " q - no, do not delete file and terminate the program\r\n"
    " c - yes, delete file and continue without further confirmation\r\n"
    " l - list remaining files which will be deleted\r\n"
    "\r\n";
inline constexpr std::string_view kLastAnswerLine =
    " l - list remaining files which will be deleted";

struct Options {
  std::vector<std::string> args;        // after the program name
  std::filesystem::path cwd;            // where it runs
  unsigned short rows = 25, cols = 80;  // the terminal's window
  std::vector<std::string> env;         // NAME=VALUE added to a clean set
  bool terminal = true;       // false: no controlling terminal (setsid, pipes)
  std::string input;          // without a terminal: all of standard input
  bool closed_stdin = false;  // without a terminal: no standard input at all
  bool stdout_closed_pipe = false;  // standard output a pipe nobody reads
  // With a terminal: standard output a pipe of its own (Stdout()), so that
  // what goes there is told apart from what goes to the terminal.
  bool separate_stdout = false;
  // A command run in front of the program, which it must end by running
  // the program with its arguments (a full path first: ProgramCommand()),
  // e.g. a shell script that sets something up and then does `exec "$@"`.
  std::vector<std::string> wrapper;
};

// The command that starts the program under test, without its arguments:
// its full path, behind the emulator the build names (ZAP_E2E_EMULATOR) if
// any, which must run the program with the arguments that follow.
std::vector<std::string> ProgramCommand();

// Whether the program runs under an emulator (qemu-user, for a program
// built for another processor). The cases that meet what the emulator
// itself does not do as the kernel would are skipped there, by name.
bool Emulated();

// Why the emulator keeps a run that `sig` ends from looking as it would on
// the machine itself; empty when it does not (or there is no emulator).
// qemu-user writes a line of its own to the terminal after a signal that
// dumps core has ended the program, and it keeps SIGRTMIN for itself.
std::string EmulatorHidesSignal(int sig);

// Exit status as a shell shows it: the status, or 128 + signal.
class Session {
 public:
  explicit Session(const Options& options);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Types bytes into the terminal, as a person does: once what came on the
  // screen last has been there for the program's reading time, and a while
  // after the keys typed before (kReadingPause, kKeyPause), all in one
  // write (one key, or the bytes of one key's sequence).
  void Type(std::string_view bytes);
  // Types bytes into the terminal at once, in one write: type-ahead, a key
  // of a burst or of a held key.
  void TypeNow(std::string_view bytes);
  // Waits as Type does before it types.
  void WaitAsAPerson();

  // Waits until the screen (everything written since the start) contains
  // `text` after position `from`; false on time-out or when the program
  // ended without writing it.
  bool WaitFor(std::string_view text, std::chrono::milliseconds timeout = 5s,
               std::size_t from = 0);
  // Counts occurrences of `text` on the screen so far.
  std::size_t Count(std::string_view text);
  // Waits until `text` has appeared `n` times.
  bool WaitForCount(std::string_view text, std::size_t n,
                    std::chrono::milliseconds timeout = 5s);

  // Waits until the program reads a key: the terminal is set for it (no
  // echo, no line editing, no signals from keys) and the program waits for
  // input, so that what is typed next meets the key read, not the
  // terminal's line editing nor the dropping of keys typed ahead. False on
  // time-out or when the program ended. Checks when output comes, else after
  // pauses growing from 1 ms.
  bool AwaitKeyRead(std::chrono::milliseconds timeout = 5s);
  // Waits for the `n`th question (counted from 1) and then for its key read.
  bool AwaitPrompt(std::size_t n = 1, std::chrono::milliseconds timeout = 5s);

  // Everything read from the terminal so far (reads what is ready first).
  const std::string& Screen();
  // Standard output when it is not the terminal (run without a terminal).
  const std::string& Stdout();

  // Waits for the end of the program; its exit status, 128 + signal when a
  // signal ended it, -1 on time-out (the program is then killed).
  int Wait(std::chrono::milliseconds timeout = 10s);
  bool Running();
  // The signal that ended the program, 0 when it exited (or runs still).
  int EndSignal() const { return end_signal_; }

  void Signal(int sig);
  pid_t Pid() const { return pid_; }

  // The terminal's settings now, as the program sees them.
  struct termios Settings() const;
  // Resizes the terminal window.
  void Resize(unsigned short rows, unsigned short cols);

 private:
  // Reads what is ready, first waiting up to `wait` for something to read
  // or for the program to end.
  void Pump(std::chrono::milliseconds wait);
  // Reads the rest of the output once the program has ended.
  void Drain();

  pid_t pid_ = -1;
  int pidfd_ = -1;  // readable once the program has ended
  int master_ = -1;
  int slave_ = -1;     // kept open by the test to read the settings
  int out_pipe_ = -1;  // standard output without a terminal
  int status_ = -2;
  int end_signal_ = 0;
  bool terminal_ = true;
  std::string screen_;
  std::string stdout_;
  // When the screen last changed, and when keys were last typed.
  std::chrono::steady_clock::time_point shown_at_{};
  std::chrono::steady_clock::time_point typed_at_{};
};

// True when `pid` sleeps in a wait for input with no time limit, as a key
// read does once it has dropped the keys typed ahead of its question; also
// true where the system does not tell what a process waits in.
bool WaitsForInput(pid_t pid);

// True when `settings` are those of a key read: no echo, no line editing
// and no signals from keys.
bool ReadsAKey(const struct termios& settings);

// `screen` without the switches of bracketed paste, which set modes and
// write no text.
std::string WithoutPasteMarkers(std::string_view screen);

// The bytes the program wrote, from what the terminal shows: the terminal
// turns every LF written into CR LF, and this undoes exactly that, so a CR LF
// written by the program reads "\r\n" here and a bare LF "\n". The switches
// of bracketed paste are terminal modes, not text, and are left out.
std::string Written(std::string_view screen);

// The settings a new pseudo-terminal starts with: what every session's
// terminal has before the program touches it.
struct termios FreshSettings();

// Compares two sets of terminal settings field by field.
bool SameSettings(const struct termios& a, const struct termios& b);

// A private temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Creates a file `name` (directories made) with `size` bytes of content.
  std::filesystem::path File(const std::string& name, std::size_t size = 0);

 private:
  std::filesystem::path path_;
};

// An inode flag (FS_APPEND_FL, FS_IMMUTABLE_FL from <linux/fs.h>) set on a
// file or directory for as long as the guard lives, so that the temporary
// directory can go afterwards. Setting it needs the superuser and a file
// system that has the flag; set() tells whether it took, error() why not.
class InodeFlag {
 public:
  InodeFlag(std::filesystem::path path, int flag);
  ~InodeFlag();
  InodeFlag(const InodeFlag&) = delete;
  InodeFlag& operator=(const InodeFlag&) = delete;
  bool set() const { return set_; }
  const std::string& error() const { return error_; }

 private:
  bool Change(bool on);

  std::filesystem::path path_;
  int flag_;
  bool set_ = false;
  std::string error_;
};

// Creates `count` files in `dir` (made when missing), named by the printf
// `format` with one unsigned for the numbers `first` on, each of
// size(number) bytes (empty without `size`); their names in that order.
// Quick enough for a hundred thousand.
std::vector<std::string> NumberedFiles(const std::filesystem::path& dir,
                                       const char* format, unsigned first,
                                       unsigned count,
                                       std::size_t (*size)(unsigned) = nullptr);

// The names of the files in `dir`, in the order the directory lists them.
std::vector<std::string> DirectoryOrder(const std::filesystem::path& dir);

// The names of the files in `dir`, sorted.
std::vector<std::string> Names(const std::filesystem::path& dir);

// Every regular file under `root`, as sorted paths relative to it; links
// are not followed.
std::vector<std::string> RegularFiles(const std::filesystem::path& root);

}  // namespace e2e

#endif
