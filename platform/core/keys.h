// SPDX-License-Identifier: MIT
// Decoding the bytes a terminal sends into keys.
//
// The decoder is pure: the console feeds it the bytes it read and tells it
// when a short wait passed with nothing more arriving; it never reads a
// descriptor itself.
#ifndef ZAP_PLATFORM_CORE_KEYS_H
#define ZAP_PLATFORM_CORE_KEYS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One key. A key with a character of its own has character set and code 0; a
// key without one (cursor and function keys, Alt+key) has character 0 and a
// non-zero code, using the PC scan codes where one exists (Up 72, PgDn 81, F1
// 59 ...).
struct Keystroke {
  uint8_t character = 0;
  uint8_t code = 0;
  bool operator==(const Keystroke&) const = default;
};

// Codes given to keys without a character, where PC scan codes exist.
namespace keycode {
inline constexpr uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75,
                         kRight = 77, kEnd = 79, kDown = 80, kPgDn = 81,
                         kIns = 82, kDel = 83, kF1 = 59, kF10 = 68, kF11 = 133,
                         kF12 = 134, kShiftTab = 15, kAltEsc = 1, kCtrl2 = 3;
// Any other sequence: never 0.
inline constexpr uint8_t kUnknown = 255;
}  // namespace keycode

class KeyDecoder {
 public:
  // Appends bytes read from the terminal.
  void Feed(std::string_view bytes);

  // The next whole key, if the bytes fed so far make one. With `waited` true
  // the caller says that the short wait for more bytes ran out, so an Esc
  // that starts no complete sequence is taken as it stands (a lone Esc, or
  // the bytes so far as one unknown key). Every byte of a decoded key is
  // consumed. Text between the bracketed-paste markers ESC [ 200 ~ and
  // ESC [ 201 ~ is discarded and never becomes a key.
  std::optional<Keystroke> Next(bool waited);

  // True when bytes are held that make no key yet: the caller should wait a
  // short while for more, then call Next(true).
  bool Pending() const { return !buffer_.empty(); }

  // True while inside a pasted text.
  bool InPaste() const { return inpaste_; }

  // Drops the bytes held, which no key read has taken yet. Inside a pasted
  // text the rest of it is still passed over up to its end marker: what
  // was pasted never answers.
  void Discard() { buffer_.clear(); }

  // Ends a pasted text whose end marker never came (a terminal or a
  // multiplexer lost it): the caller waited long enough. What it held is
  // dropped and answers nothing; what comes next is keys again.
  void EndPaste() {
    buffer_.clear();
    inpaste_ = false;
  }

 private:
  std::string buffer_;
  bool inpaste_ = false;
};

#endif
