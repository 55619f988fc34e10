// SPDX-License-Identifier: MIT
// A Windows console key event, as plain numbers, into the key it stands for,
// and the keys of the events that arrive together.
//
// Pure: the console reads the records and hands their fields over; nothing
// here knows the console.
#ifndef ZAP_PLATFORM_CORE_KEYEVENT_H
#define ZAP_PLATFORM_CORE_KEYEVENT_H

#include <cstdint>
#include <optional>

#include "platform/core/keys.h"

// The fields of a key event record that decide the key.
struct KeyEvent {
  bool down = true;
  std::uint16_t virtual_key = 0;  // the virtual-key code
  std::uint16_t scan_code = 0;    // the keyboard's scan code
  std::uint16_t character = 0;    // the UTF-16 unit the key typed, or 0
  std::uint32_t control_state = 0;
};

// Bits of control_state.
namespace keystate {
inline constexpr std::uint32_t kRightAlt = 0x0001, kLeftAlt = 0x0002,
                               kRightCtrl = 0x0004, kLeftCtrl = 0x0008,
                               kShift = 0x0010;
}

// The key of a key-down event: its character (Enter 13, Esc 27, Ctrl-C 3),
// or 0 and a code for a key with none, with the PC scan codes of the cursor
// and function keys (Up 72, PgDn 81, F1-F10 59-68, F11 133, F12 134), Alt
// and a key as 0 and the key's Alt code (Alt+letter its scan code, Alt+1 to
// Alt+0 120 to 129), Shift+Tab 0 and 15. A character beyond ASCII is 0 and
// keycode::kUnknown, never cut to a byte that could answer. Nothing for
// key-up events, modifier keys alone and events with neither a character
// nor a scan code.
std::optional<Keystroke> KeyFromEvent(const KeyEvent& event);

// The keys of one burst of console input: the key events that arrived
// together, with no pause between them. A key pressed by hand comes alone;
// a burst of more than one key is pasted text, keys typed ahead or a key
// held down, and answers nothing: it is dropped whole.
//
// With `sequences` on (the console's virtual-terminal input) the events'
// ASCII characters are the bytes a terminal sends, decoded as on POSIX
// (KeyDecoder): a cursor key's sequence is one key, and text between the
// bracketed-paste markers is dropped whatever bursts it comes in. Other
// events (Alt and a key, characters beyond ASCII, keys the console sends as
// key codes anyway) are taken by KeyFromEvent in both modes. A key-down
// event that stands for no key at all (Wine's console makes one of every
// terminal sequence it does not know, the paste markers among them) counts
// as a key that answers nothing, so a paste it came with is still more
// than one key.
class KeyBurst {
 public:
  void SetSequences(bool on) { sequences_ = on; }

  // Adds one key event record, which stands for `repeat` presses.
  void Add(const KeyEvent& event, unsigned repeat);

  // The pause after the burst came: its key when it made exactly one.
  // The next burst starts empty.
  std::optional<Keystroke> End();

  // Forgets everything added since the last End, a pasted text begun too:
  // the console's waiting input was discarded.
  void Clear();

  // True while inside a pasted text; EndPaste ends one whose end marker
  // never came (KeyDecoder::EndPaste).
  bool InPaste() const { return decoder_.InPaste(); }
  void EndPaste() { decoder_.EndPaste(); }

 private:
  void Count(const Keystroke& key);

  bool sequences_ = false;
  KeyDecoder decoder_;
  unsigned keys_ = 0;
  Keystroke first_{};
};

#endif
