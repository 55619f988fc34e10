// SPDX-License-Identifier: MIT
// The settings of a run: the table of file specs and the two switches.
// Filled once from the command line; only the answer "c" changes CONFIRM.
#ifndef ZAP_RUN_SETTINGS_H
#define ZAP_RUN_SETTINGS_H

#include <array>
#include <string>

// The most parameters a command line may have, options and specs together.
inline constexpr unsigned MAXPARMS = 50;

// MAXPARMS file specs, indexed from 1, each kept whole as typed.
struct PARMLIST {
  std::array<std::string, MAXPARMS> entries;
  std::string& operator[](unsigned index) { return entries.at(index - 1); }
  const std::string& operator[](unsigned index) const {
    return entries.at(index - 1);
  }
};

extern PARMLIST FILEPARMS;
extern unsigned PARMCOUNT;  // file specs held in FILEPARMS
extern bool CONFIRM;        // ask before each file
extern bool SILENT;         // no "  deleting " lines

#endif
