// SPDX-License-Identifier: MIT
// Asking about one file before it is deleted.
#ifndef ZAP_RUN_PROMPT_H
#define ZAP_RUN_PROMPT_H

#include <array>
#include <string_view>

#include "platform/search.h"

// What a key answers at the prompt; kRedraw asks again without an answer.
enum class Answer { kNone, kYes, kNo, kQuit, kAll, kList, kHelp, kRedraw };

// The answer a key gives, letters in either case; kNone for every key that
// is not an answer. `key` is a character from READKEY, never a key code.
// Pure.
Answer AnswerFor(int key);

// The answer of a key without a character, by the code READKEY gave after
// its 0: never one of the answers, whatever letter the code equals; a
// continue after a stop writes the file line and the question again. Pure.
Answer AnswerForCode(int code);

inline constexpr std::string_view kPromptText = " : delete (y/N/q/c/l/?) ";

inline constexpr std::array<std::string_view, 5> kMiniHelpText = {
    " y - yes, delete file",
    " n - no, do not delete file",
    " q - no, do not delete file and terminate the program",
    " c - yes, delete file and continue without further confirmation",
    " l - list remaining files which will be deleted",
};

// Writes the question that follows the file line.
void WRITEPROMPT();

// Ends the question's line and writes the list of answers and an empty line.
void MINIHELP();

// Shows FOUND and waits until a key answers; "l" lists what is still to
// come from FOUND on, "?" shows the answers, and both ask again, as does a
// continue after a stop. Leaves the
// answer in DELETEIT and QUITNOW (and "c" switches CONFIRM off), then writes
// a line end.
void ConfirmFile(const SEARCHREC& FOUND, unsigned PARMINDEX, bool& DELETEIT,
                 bool& QUITNOW);

#endif
