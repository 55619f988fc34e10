// SPDX-License-Identifier: MIT
// What the Windows console, search and file steps share: the directory a
// search opened, and text and names between UTF-16 and bytes.
#ifndef ZAP_PLATFORM_WIN32_INTERNAL_H
#define ZAP_PLATFORM_WIN32_INTERNAL_H

#include <cstdint>
#include <string>
#include <string_view>

struct DirStream;

// Handles cross the platform's headers as integers; this turns one back.
inline void* AsHandle(std::uintptr_t handle) {
  return reinterpret_cast<void*>(handle);  // NOLINT(performance-no-int-to-ptr)
}

// The open directory of a search (a HANDLE), for opens relative to it.
std::uintptr_t DirectoryHandle(const DirStream& stream);

// Opens `name` (a bare name; empty: the directory itself) relative to the
// open `directory`, as NtOpenFile does with that access, sharing and open
// options. 0 with `handle` set, or a Windows error value; a directory where
// only a file was asked for gives ERROR_DIRECTORY (267).
unsigned long OpenRelative(std::uintptr_t directory, std::wstring_view name,
                           unsigned long access, unsigned long share,
                           unsigned long options, std::uintptr_t& handle);

// Names are UTF-16 on Windows, and not always well-formed: a lone surrogate
// is a valid name unit. NAME holds them as UTF-8 with lone surrogates kept
// as their own three bytes (which no UTF-8 reader takes for a character, so
// they are shown as "?"), and turns back into the very same units.
std::string NarrowName(std::wstring_view wide);
std::wstring WideName(std::string_view narrow);

// Text in the code page `codepage` (CP_ACP, CP_UTF8) as UTF-16, as the
// system converts it.
std::wstring Widen(std::string_view bytes, unsigned codepage);

#endif
