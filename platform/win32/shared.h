// SPDX-License-Identifier: MIT
// What the Windows console, search and file steps share: the directory a
// search opened, and text and names between UTF-16 and bytes.
#ifndef ZAP_PLATFORM_WIN32_SHARED_H
#define ZAP_PLATFORM_WIN32_SHARED_H

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/utf16.h"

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

// A file time (100 ns ticks since 1601) as nanoseconds since the epoch.
inline std::int64_t EpochNanoseconds(std::int64_t ticks) {
  return (ticks - 116444736000000000LL) * 100;
}

// Names as the program holds them (UTF-8, lone surrogates kept) and as
// Windows has them; see platform/utf16.h. wchar_t is UTF-16 here.
static_assert(sizeof(wchar_t) == sizeof(char16_t));
inline std::u16string_view Units(std::wstring_view wide) {
  return {reinterpret_cast<const char16_t*>(wide.data()), wide.size()};
}
inline std::string NarrowName(std::wstring_view wide) {
  return Utf8FromUtf16(Units(wide));
}
inline std::wstring WideName(std::string_view narrow) {
  const std::u16string units = Utf16FromUtf8(narrow);
  return {units.begin(), units.end()};
}

#endif
