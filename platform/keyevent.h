// SPDX-License-Identifier: MIT
// A Windows console key event, as plain numbers, into the key it stands for.
//
// Pure: the console reads the record and hands its fields over; nothing here
// knows the console.
#ifndef ZAP_PLATFORM_KEYEVENT_H
#define ZAP_PLATFORM_KEYEVENT_H

#include <cstdint>
#include <optional>

#include "platform/keys.h"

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

#endif
