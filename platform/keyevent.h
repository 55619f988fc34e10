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
struct KEYEVENT {
  bool DOWN = true;
  std::uint16_t VIRTUALKEY = 0;  // the virtual-key code
  std::uint16_t SCANCODE = 0;    // the keyboard's scan code
  std::uint16_t CHARACTER = 0;   // the UTF-16 unit the key typed, or 0
  std::uint32_t CONTROLSTATE = 0;
};

// Bits of CONTROLSTATE.
namespace keystate {
inline constexpr std::uint32_t RIGHTALT = 0x0001, LEFTALT = 0x0002,
                               RIGHTCTRL = 0x0004, LEFTCTRL = 0x0008,
                               SHIFT = 0x0010;
}

// The key of a key-down event: its character (Enter 13, Esc 27, Ctrl-C 3),
// or 0 and a code for a key with none, with the PC scan codes of the cursor
// and function keys (Up 72, PgDn 81, F1-F10 59-68, F11 133, F12 134), Alt
// and a key as 0 and the key's Alt code (Alt+letter its scan code, Alt+1 to
// Alt+0 120 to 129), Shift+Tab 0 and 15. A character beyond ASCII is 0 and
// keycode::UNKNOWN, never cut to a byte that could answer. Nothing for
// key-up events, modifier keys alone and events with neither a character
// nor a scan code.
std::optional<KEY> KEYFROMEVENT(const KEYEVENT& event);

#endif
