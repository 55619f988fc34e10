// SPDX-License-Identifier: MIT
// Decoding the bytes a terminal sends into keys.
//
// The decoder is pure: the console feeds it the bytes it read and tells it
// when a short wait passed with nothing more arriving; it never reads a
// descriptor itself.
#ifndef ZAP_PLATFORM_KEYS_H
#define ZAP_PLATFORM_KEYS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One key. A key with a character of its own has CHAR set and CODE 0; a key
// without one (cursor and function keys, Alt+key) has CHAR 0 and a non-zero
// CODE, using the PC scan codes where one exists (Up 72, PgDn 81, F1 59 ...).
struct KEY {
  uint8_t CHAR = 0;
  uint8_t CODE = 0;
  bool operator==(const KEY&) const = default;
};

// Codes given to keys without a character, where PC scan codes exist.
namespace keycode {
inline constexpr uint8_t HOME = 71, UP = 72, PGUP = 73, LEFT = 75, RIGHT = 77,
                         END = 79, DOWN = 80, PGDN = 81, INS = 82, DEL = 83,
                         F1 = 59, F10 = 68, F11 = 133, F12 = 134, SHIFTTAB = 15,
                         ALTESC = 1, CTRL2 = 3;
// Any other sequence: never 0.
inline constexpr uint8_t UNKNOWN = 255;
}  // namespace keycode

class KEYDECODER {
 public:
  // Appends bytes read from the terminal.
  void FEED(std::string_view bytes);

  // The next whole key, if the bytes fed so far make one. With `waited` true
  // the caller says that the short wait for more bytes ran out, so an Esc
  // that starts no complete sequence is taken as it stands (a lone Esc, or
  // the bytes so far as one unknown key). Every byte of a decoded key is
  // consumed. Text between the bracketed-paste markers ESC [ 200 ~ and
  // ESC [ 201 ~ is discarded and never becomes a key.
  std::optional<KEY> NEXT(bool waited);

  // True when bytes are held that make no key yet: the caller should wait a
  // short while for more, then call NEXT(true).
  bool PENDING() const { return !buffer_.empty(); }

  // True while inside a pasted text.
  bool INPASTE() const { return inpaste_; }

 private:
  std::string buffer_;
  bool inpaste_ = false;
};

#endif
