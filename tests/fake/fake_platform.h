// SPDX-License-Identifier: MIT
// A fake platform for the run's unit tests, linked in place of platform/'s
// system sources: an in-memory directory tree behind FINDFIRST, FINDNEXT and
// the file steps (what it lists, the statuses and refusals of its files),
// and a scripted console behind the console's functions. What the platform
// decides from those (which entries a search offers, the bulk erase of the
// rest of a search) is the platform's own code.
//
// The program's ends (EndProgram, RuntimeError) are thrown as fake::Ended,
// so that a test can run the program's main body and look at how it ended;
// the real ones end the process.
#ifndef ZAP_TESTS_FAKE_FAKE_PLATFORM_H
#define ZAP_TESTS_FAKE_FAKE_PLATFORM_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fake {

struct File {
  std::string name;
  std::int64_t size = 0;
  std::int64_t time = 0;    // seconds since the epoch, shown as UTC
  bool regular = true;      // false: a directory, a link or the like
  int refusal = 0;          // the error number the check gives; 0 for none
  int erase_error = 0;      // the error number the erase gives; 0 for none
  bool unreadable = false;  // listed, but its status can't be read
  // The directory can't be read on from here: a search that gets to this
  // entry gives this error number (each time), and never delivers it.
  int read_error = 0;
};

// A fresh run: no files, nothing written, no script, 25 rows of 80
// columns, UTF-8.
void Reset();

// Adds a file to directory `dir` ("." for the current one), after the
// files already there: directories deliver files in the order they came.
void Add(const std::string& dir, const File& file);
// The directory exists but can't be opened: a search of it gives `error`.
void FailOpen(const std::string& dir, int error);
// Gives the file of that name new details, in its place and with its
// identity.
void Update(const std::string& dir, const File& file);
// Removes a file; the name may come again later.
void Remove(const std::string& dir, const std::string& name);
// Puts a new file (another identity, the same name and details) in the
// place of `name`, as a remove and create would.
void Replace(const std::string& dir, const std::string& name);
bool Exists(const std::string& dir, const std::string& name);
// The files erased, as "dir/name", in the order they went.
const std::vector<std::string>& Erased();
// The files whose erase was told that the program may have waited since
// their check (so that their name is looked at again), as "dir/name".
const std::vector<std::string>& LookedAgain();

// A step of the console's script: a key that READKEY gives, keys typed
// ahead, or something done just before the next key is read.
struct Step {
  int key = -1;
  std::function<void()> act;
  std::string ahead;
  int after_ms = -1;  // for a key: how long after the key before it
};
// A key pressed once the program waits for it, at a person's pace: once
// the line asking for it has been on the screen for the reading time and
// a while after the key before it.
Step Key(int key);
// A key pressed `ms` after the key before it (or after the line asking
// for it, when that came later), however soon that is: a key of a burst,
// a held key's repeat.
Step KeyAfter(int key, int ms);
Step Do(std::function<void()> act);
// Keys typed while the program was busy, before what the next key read puts
// on the screen got there: at a terminal that read drops them when it has
// new text to show, as the console does; else they are the next keys read.
Step Ahead(std::string keys);
// READKEY gives the script's keys in order, doing its acts on the way;
// once it runs out it answers Esc, as the console does when no key can be
// read any more.
void Script(std::vector<Step> steps);
// How many keys were read.
unsigned KeysRead();
// The keys typed ahead that key reads dropped, those of each read together.
const std::vector<std::string>& Dropped();
// With `on` false the keys come from a pipe, and none is dropped.
void SetTerminal(bool on);
// The console's clock, in milliseconds: it moves as keys are pressed.
std::int64_t Now();
// Called each time a search delivers a file, with its name.
void OnFound(std::function<void(const std::string& name)> found);
// Called each time a file passes the check before its erase, with its name.
void OnChecked(std::function<void(const std::string& name)> checked);
// The rows and columns of the screen from now on.
void SetRows(unsigned rows);
void SetCols(unsigned cols);

// Everything written to the console, with CR LF line ends.
const std::string& Screen();
// The lines of the screen, split at CR LF; a last line without an end is
// kept.
std::vector<std::string> Lines();

struct Ended {
  int status = 0;
  std::string stdout_text;  // the run-time error line
};

// Runs the program's main body with `args` as its parameters (settings
// read, the pass, the end) and returns how it ended.
Ended Run(std::vector<std::string_view> args);

}  // namespace fake

#endif
