// SPDX-License-Identifier: MIT
// The character set names are shown in on Windows: the console takes
// UTF-16, which the program writes from UTF-8, so names read as UTF-8
// whatever the code page. A lone surrogate of a name, kept as its own three
// bytes (utf16.h), is one unit of the name: it reads as one character that
// may not be shown, so that it is escaped as one (its code point, U+D800 to
// U+DFFF), not byte by byte.
#include <string_view>

#include "platform/console.h"
#include "platform/core/text.h"

namespace {

class NameSet final : public Charset {
 public:
  CharRead Read(std::string_view text) const override {
    CharRead read = Utf8Charset().Read(text);
    if (read.length == 0 && text.size() >= 3) {
      const auto lead = static_cast<unsigned char>(text[0]);
      const auto second = static_cast<unsigned char>(text[1]);
      const auto third = static_cast<unsigned char>(text[2]);
      if (lead == 0xED && second >= 0xA0 && second <= 0xBF && third >= 0x80 &&
          third <= 0xBF) {
        read.length = 3;
        read.code = 0xD000 | ((second & 0x3F) << 6) | (third & 0x3F);
        read.columns = -1;
      }
    }
    return read;
  }
};

}  // namespace

const Charset& ConsoleCharset() {
  static const NameSet kSet;
  return kSet;
}
