// SPDX-License-Identifier: MIT
// A file spec as Windows reads paths: split at its real root, and its
// directory given the long-path form where it needs one. Pure; UTF-8 in and
// out ("\" and "/" are both separators).
#ifndef ZAP_PLATFORM_CORE_WINSPEC_H
#define ZAP_PLATFORM_CORE_WINSPEC_H

#include <cstddef>
#include <string>
#include <string_view>

// The length of the root of `spec`, the part no split may cut:
//   \\?\X:\  \\.\X:\  \\?\Volume{...}\  (a device path: its first name and
//                                        the separator after it)
//   \\?\UNC\server\share\               (a share through a device path)
//   \\server\share\                     (a share)
//   X:\   X:   \                        (a drive's root, a drive's current
//                                        directory, the current drive's root)
// and 0 for a relative spec. A root's separator is part of it; a root cut
// short (\\server, \\?\UNC\server\share) is the whole spec.
std::size_t SpecRoot(std::string_view spec);

// Directory parts this long (in UTF-16 units) or longer get the long-path
// form: a directory path must leave room for a file name of 8.3 within
// MAX_PATH (260).
inline constexpr std::size_t kLongDirectory = 248;

struct WindowsSpecParts {
  std::string directory;  // as it is to be opened ("." when there is none)
  std::string pattern;    // empty: the spec names no file, matches nothing
};

// `spec` split at its last separator after its root: the directory as typed
// (the root itself, separator kept, when the name follows the root; "."
// without one), and the name pattern. An absolute directory (X:\... or a
// share) of kLongDirectory units or more is given in the long-path form.
WindowsSpecParts SplitWindowsSpec(std::string_view spec);

// An absolute `directory` (X:\... or \\server\share...) in the long-path
// form \\?\X:\... or \\?\UNC\server\share\..., with what the system would
// have done to it first done here, since that form is taken as it stands:
// "/" as "\", runs of separators as one, "." left out and ".." taking the
// name before it (never the root). Anything else is returned as it is.
std::string LongPathForm(std::string_view directory);

#endif
