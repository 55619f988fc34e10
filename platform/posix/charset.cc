// SPDX-License-Identifier: MIT
#include "platform/posix/charset.h"

#include <langinfo.h>

#include <climits>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/core/text.h"
#include "platform/core/unicode.h"

namespace {

// A locale's own conversion. The locale is made current only for the calls
// that read by it, on the calling thread alone: nothing else of the program
// (messages, numbers) follows it.
class LocaleSet final : public Charset {
 public:
  explicit LocaleSet(locale_t locale) : locale_(locale) {}
  LocaleSet(const LocaleSet&) = delete;
  LocaleSet& operator=(const LocaleSet&) = delete;
  ~LocaleSet() override { freelocale(locale_); }

  CharRead Read(std::string_view text) const override {
    const locale_t previous = uselocale(locale_);
    const CharRead read = Convert(text);
    uselocale(previous);
    return read;
  }

 private:
  static CharRead Convert(std::string_view text) {
    CharRead read;
    std::mbstate_t state{};
    wchar_t wide = 0;
    const std::size_t got =
        std::mbrtowc(&wide, text.data(), text.size(), &state);
    if (got == 0) {  // a NUL, which no name holds
      read.length = 1;
      return read;
    }
    if (got > text.size()) return read;  // (size_t)-1 or -2: no character
    // The one spelling of the character in this set: what converts back
    // to other bytes (a second spelling, or a byte the library maps to a
    // stand-in) is taken byte by byte.
    char back[MB_LEN_MAX];
    std::mbstate_t out{};
    const std::size_t made = std::wcrtomb(back, wide, &out);
    const auto code = static_cast<char32_t>(wide);
    if (made != got || std::memcmp(back, text.data(), got) != 0 ||
        (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
      return read;
    }
    read.length = got;
    read.code = code;
    const int width = ::wcwidth(wide);
    bool shown =
        std::iswprint(static_cast<std::wint_t>(wide)) != 0 && width >= 0;
#if defined(__STDC_ISO_10646__)
    // Wide characters are Unicode code points: what the program's own data
    // keeps off the terminal (format characters that reorder a line, say)
    // stays off it in every set.
    shown = shown && CharacterColumns(code) >= 0;
#endif
    read.columns = shown ? width : -1;
    return read;
  }

  locale_t locale_;
};

// One of the program's own sets, held as a locale's.
class BuiltinSet final : public Charset {
 public:
  explicit BuiltinSet(const Charset& set) : set_(set) {}
  CharRead Read(std::string_view text) const override {
    return set_.Read(text);
  }

 private:
  const Charset& set_;
};

}  // namespace

std::unique_ptr<const Charset> LocaleCharset(const char* name) {
  const locale_t locale = newlocale(LC_CTYPE_MASK, name, locale_t{});
  if (locale == locale_t{}) return nullptr;
  const std::string codeset = NormalCodeset(nl_langinfo_l(CODESET, locale));
  if (codeset == "utf8" || codeset == "ansix341968" || codeset == "ascii" ||
      codeset == "usascii") {
    freelocale(locale);
    return std::make_unique<BuiltinSet>(codeset == "utf8" ? Utf8Charset()
                                                          : AsciiCharset());
  }
  return std::make_unique<LocaleSet>(locale);
}

// A locale named UTF-8 is read as UTF-8 even where it is not installed;
// any other is read by the locale itself, and as plain ASCII where it can't
// be loaded.
const Charset& ConsoleCharset() {
  static const std::unique_ptr<const Charset> kLocale =
      ConsoleUtf8() ? nullptr : LocaleCharset("");
  if (ConsoleUtf8()) return Utf8Charset();
  return kLocale != nullptr ? *kLocale : AsciiCharset();
}
