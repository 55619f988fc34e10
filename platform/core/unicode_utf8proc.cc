// SPDX-License-Identifier: MIT
#include <utf8proc.h>

#include <cstddef>
#include <string_view>

#include "platform/core/text.h"
#include "platform/core/unicode.h"

int CharacterColumns(char32_t code) {
  if (code >= 0x20 && code < 0x7F) return 1;
  const auto point = static_cast<utf8proc_int32_t>(code);
  const utf8proc_property_t* property = utf8proc_get_property(point);
  switch (property->category) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CN:  // utf8proc counts noncharacters here
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return -1;
    default:
      break;
  }
  if (property->ignorable != 0) return -1;
  return utf8proc_charwidth(point);
}

std::size_t DecodeUtf8(std::string_view text, char32_t& code) {
  if (text.empty()) return 0;
  utf8proc_int32_t point = 0;
  const utf8proc_ssize_t length =
      utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                       static_cast<utf8proc_ssize_t>(text.size()), &point);
  if (length <= 0) return 0;
  code = static_cast<char32_t>(point);
  return static_cast<std::size_t>(length);
}
