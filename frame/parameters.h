// SPDX-License-Identifier: MIT
// Reading the command line into the settings of the run.
#ifndef ZAP_FRAME_PARAMETERS_H
#define ZAP_FRAME_PARAMETERS_H

#include <span>
#include <string_view>

#include "run/settings.h"

// What a command line says. Pure.
struct Parameters {
  bool show_help = false;  // the help text must be shown instead of a run
  unsigned unknowns = 0;   // "Unknown parameter - ignored" lines to write
  PARMLIST FILEPARMS;
  unsigned PARMCOUNT = 0;
  bool CONFIRM = true;
  bool SILENT = false;
};

// Options start with "-". One made of switch letters only ("s", "S", "d",
// "D") is a switch, and only its second character counts ("s" or "S"
// silent, "d" or "D" dangerous: -ds is dangerous only); a lone "-" is
// nothing; any other (-x, -dry-run, -d.bak, --help) is unknown. Every other
// parameter is a file spec, kept whole. More than MAXPARMS parameters, or
// no file spec, asks for the help text; with more than MAXPARMS no option
// is looked at.
Parameters ReadParameters(std::span<const std::string_view> args);

// Reads the command line into FILEPARMS, PARMCOUNT, CONFIRM and SILENT,
// writing a line for each unknown option; shows the help text and ends the
// program when the command line can't be used, or when its one parameter
// is the system's own way of asking for it (AsksForHelp).
void GETPARAMETERS(std::span<const std::string_view> args);

#endif
