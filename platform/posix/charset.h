// SPDX-License-Identifier: MIT
// The character set of a locale, read by the locale's own conversion
// (mbrtowc, iswprint and wcwidth under its LC_CTYPE): the set the console
// shows names in, where the environment names no UTF-8 locale.
#ifndef ZAP_PLATFORM_POSIX_CHARSET_H
#define ZAP_PLATFORM_POSIX_CHARSET_H

#include <memory>

#include "platform/core/text.h"

// The character set of the locale `name` ("": the one LC_ALL, LC_CTYPE and
// LANG name), or nullptr when it can't be loaded. A UTF-8 locale reads as
// Utf8Charset and a plain ASCII one (C, POSIX) as AsciiCharset, whatever
// the C library makes of them; any other converts by the locale, and shows
// a character only where the locale takes it for printable, with a width,
// and where the program's Unicode data would show it too. A character that
// does not convert back to the very bytes it was read from reads as no
// character, so that two spellings never look alike.
std::unique_ptr<const Charset> LocaleCharset(const char* name);

#endif
