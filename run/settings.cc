// SPDX-License-Identifier: MIT
#include "run/settings.h"

// Starting values: no specs counted, asking on, report lines shown.
PARMLIST FILEPARMS;
unsigned PARMCOUNT = 0;
bool CONFIRM = true;
bool SILENT = false;
