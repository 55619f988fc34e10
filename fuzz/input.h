// SPDX-License-Identifier: MIT
// Helpers shared by the fuzz targets.
#ifndef ZAP_FUZZ_INPUT_H
#define ZAP_FUZZ_INPUT_H

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace fuzz {

// A copy of some input in a heap block of exactly its size, so that the
// address sanitizer catches a read one byte past its end; a std::string,
// with its terminating NUL and spare capacity, would hide one.
class Exact {
 public:
  explicit Exact(std::string_view text)
      : size_(text.size()), bytes_(new char[text.size()]) {
    if (size_ != 0) std::memcpy(bytes_.get(), text.data(), size_);
  }
  std::string_view View() const { return {bytes_.get(), size_}; }

 private:
  std::size_t size_;
  std::unique_ptr<char[]> bytes_;
};

// Ends the run as a crash that libFuzzer records with the input.
[[noreturn]] inline void Broken(const char* rule, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: rule broken: %s\n", file, line, rule);
  std::abort();
}

}  // namespace fuzz

#define FUZZ_CHECK(rule) \
  ((rule) ? static_cast<void>(0) : ::fuzz::Broken(#rule, __FILE__, __LINE__))

#endif
