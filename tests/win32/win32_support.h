// SPDX-License-Identifier: MIT
// What the Windows platform tests share: a private directory, files made
// in it, and whether the tests run under Wine.
#ifndef ZAP_TESTS_WIN32_WIN32_SUPPORT_H
#define ZAP_TESTS_WIN32_WIN32_SUPPORT_H

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace win32test {

namespace fs = std::filesystem;

// Wine answers to a function of its own in ntdll.
inline bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr &&
         GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A path as the program takes it, in UTF-8.
inline std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

// A private temporary directory, removed with everything in it (attributes
// that would refuse that taken off first).
class TempDir {
 public:
  TempDir() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      path_ = fs::temp_directory_path() /
              ("zapfiles-win32-" + std::to_string(random()));
      if (CreateDirectoryW(path_.c_str(), nullptr) != 0) return;
    }
    throw std::runtime_error("no temporary directory");
  }
  ~TempDir() {
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return path_; }
  std::string Spec(const std::string& pattern) const {
    return Utf8(path_) + "\\" + pattern;
  }
  fs::path File(const std::string& name, const std::string& content = {}) {
    const fs::path file = path_ / name;
    std::ofstream out(file, std::ios::binary);
    out << content;
    return file;
  }

 private:
  fs::path path_;
};

}  // namespace win32test

#endif
