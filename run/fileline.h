// SPDX-License-Identifier: MIT
// The one-line description of a found file: name, size, date and time.
#ifndef ZAP_RUN_FILELINE_H
#define ZAP_RUN_FILELINE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/text.h"
#include "platform/search.h"

// The decimal text of n, with a "0" in front when it is a single digit.
std::string LEADINGZERO(int n);

// The file line, without a line end: the name right-aligned in 12 columns,
// the size right-aligned in 8, two spaces, day/month/year, a space,
// hour:minute:second, a space. A longer name or size takes the room it needs.
// A size of eight digits or more, which fills its field, is kept apart from
// the name by one space: the name's field gives up a column for it where the
// name is shorter than 12, else the line grows by one.
// `name` must already be safe to show; `namecolumns` is its width. Pure.
std::string FileLine(std::string_view name, std::size_t namecolumns,
                     std::int64_t size, const DATETIME& when);

// The file line of `entry`, its name made safe in the console's character
// set `charset`, with its display columns in `columns`.
std::string ShownFileLine(const SEARCHREC& entry, const Charset& charset,
                          std::size_t& columns);

// Writes the file line of `entry` to the console, its name made safe.
void WRITEFILEDATA(const SEARCHREC& entry);

// A name as it may be written to the console.
std::string ShownName(std::string_view name);

#endif
