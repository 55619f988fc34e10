// SPDX-License-Identifier: MIT
// The listing of the files still to come, screen page by screen page.
#ifndef ZAP_RUN_LISTING_H
#define ZAP_RUN_LISTING_H

#include <string>
#include <string_view>

#include "platform/search.h"
#include "run/settings.h"

// The most lines a page holds before the listing pauses, for a screen of
// `rows` lines (25 when unknown): the first pause comes after rows - 2 file
// lines, later ones after every rows - 1. Pure.
unsigned PAGELIMIT(unsigned rows);

// A box line of 41 columns: `left` box characters, the text, `right` box
// characters. Pure.
std::string BOXLINE(unsigned left, std::string_view text, unsigned right,
                    bool utf8);

// Lists CURRENTFILE and every file the pass would still reach after it:
// the rest of its own search, then the specs after STARTPARM searched
// afresh. Works on its own copies, so the pass's search is undisturbed.
// Returns at the end, or at once when Esc is pressed at a pause.
void LISTREMAININGFILES(const SEARCHREC& CURRENTFILE, unsigned STARTPARM,
                        PARMLIST SPECS);

#endif
