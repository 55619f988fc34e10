// SPDX-License-Identifier: MIT
#include "platform/core/winspec.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The position just after the separator that ends the name starting at
// `from`; the end of `text` when none does.
std::size_t PastName(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (IsSeparator(text[i])) return i + 1;
  }
  return text.size();
}

bool IsDevicePath(std::string_view spec) {
  return spec.size() >= 4 && IsSeparator(spec[0]) && IsSeparator(spec[1]) &&
         (spec[2] == '?' || spec[2] == '.') && IsSeparator(spec[3]);
}

bool IsUncName(std::string_view spec, std::size_t at) {
  return spec.size() >= at + 4 && (spec[at] == 'U' || spec[at] == 'u') &&
         (spec[at + 1] == 'N' || spec[at + 1] == 'n') &&
         (spec[at + 2] == 'C' || spec[at + 2] == 'c') &&
         IsSeparator(spec[at + 3]);
}

bool IsShare(std::string_view spec) {
  return spec.size() >= 2 && IsSeparator(spec[0]) && IsSeparator(spec[1]);
}

bool IsDriveAbsolute(std::string_view spec) {
  return spec.size() >= 3 && spec[1] == ':' && IsSeparator(spec[2]);
}

// UTF-16 units of UTF-8 text: one per character, two for those beyond the
// first plane (a four-byte sequence).
std::size_t Utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++units;
    if (byte >= 0xF0) ++units;
  }
  return units;
}

}  // namespace

std::size_t SpecRoot(std::string_view spec) {
  if (IsDevicePath(spec)) {
    if (IsUncName(spec, 4)) {
      return PastName(spec, PastName(spec, 8));
    }
    return PastName(spec, 4);
  }
  if (IsShare(spec)) {
    return PastName(spec, PastName(spec, 2));
  }
  if (spec.size() >= 2 && spec[1] == ':') {
    return IsDriveAbsolute(spec) ? 3 : 2;
  }
  return !spec.empty() && IsSeparator(spec[0]) ? 1 : 0;
}

WindowsSpecParts SplitWindowsSpec(std::string_view spec) {
  const std::size_t root = SpecRoot(spec);
  std::size_t slash = spec.find_last_of("\\/");
  WindowsSpecParts parts;
  if (slash == std::string_view::npos || slash < root) {
    parts.directory = root == 0 ? "." : spec.substr(0, root);
    parts.pattern = spec.substr(root);
  } else {
    parts.directory = spec.substr(0, slash);
    parts.pattern = spec.substr(slash + 1);
  }
  if ((IsDriveAbsolute(parts.directory) ||
       (IsShare(parts.directory) && !IsDevicePath(parts.directory))) &&
      Utf16Length(parts.directory) >= kLongDirectory) {
    parts.directory = LongPathForm(parts.directory);
  }
  return parts;
}

std::string LongPathForm(std::string_view directory) {
  std::string form;
  std::size_t rest = 0;
  if (IsDriveAbsolute(directory)) {
    form = R"(\\?\)";
    form.append(directory.substr(0, 2));
    rest = 3;
  } else if (IsShare(directory) && !IsDevicePath(directory)) {
    // The server and the share are names, not steps: kept as they are.
    form = R"(\\?\UNC)";
    rest = 2;
    for (int name = 0; name < 2 && rest < directory.size(); ++name) {
      const std::size_t end = PastName(directory, rest);
      form.push_back('\\');
      form.append(directory.substr(rest, end - rest));
      if (IsSeparator(form.back())) form.pop_back();
      rest = end;
    }
  } else {
    return std::string(directory);
  }
  const std::size_t root = form.size();
  std::vector<std::size_t> names;  // where each name kept starts in `form`
  while (rest < directory.size()) {
    const std::size_t end = PastName(directory, rest);
    std::string_view name = directory.substr(rest, end - rest);
    if (!name.empty() && IsSeparator(name.back())) name.remove_suffix(1);
    rest = end;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!names.empty()) {
        form.resize(names.back());
        names.pop_back();
      }
      continue;
    }
    names.push_back(form.size());
    form.push_back('\\');
    form.append(name);
  }
  if (form.size() == root) form.push_back('\\');
  return form;
}
