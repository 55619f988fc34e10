// SPDX-License-Identifier: MIT
// The Unicode data that showing a name needs: how many columns a character
// takes, and UTF-8 decoding (DecodeUtf8, in text.h). Pure. Built on
// libutf8proc (unicode_utf8proc.cc); where it can't be linked, as in the
// Windows build, on a table made from it (unicode_builtin.cc).
#ifndef ZAP_PLATFORM_CORE_UNICODE_H
#define ZAP_PLATFORM_CORE_UNICODE_H

// The columns `code` takes on a terminal, or -1 for a character that must
// never reach it raw: controls and the line and paragraph separators (they
// move the cursor or end the line), format and other default-ignorable
// characters (they show nothing or reorder what follows, so a name holding
// one would look like another name), surrogates, and unassigned code points
// and noncharacters (no agreed look or width: a terminal may draw them in
// any number of columns).
int CharacterColumns(char32_t code);

#endif
