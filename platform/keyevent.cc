// SPDX-License-Identifier: MIT
#include "platform/keyevent.h"

namespace {

// Virtual-key codes the mapping needs.
namespace vk {
constexpr std::uint16_t BACK = 0x08, TAB = 0x09, RETURN = 0x0D, SHIFT = 0x10,
                        CONTROL = 0x11, MENU = 0x12, CAPITAL = 0x14,
                        ESCAPE = 0x1B, PRIOR = 0x21, NEXT = 0x22, END = 0x23,
                        HOME = 0x24, LEFT = 0x25, UP = 0x26, RIGHT = 0x27,
                        DOWN = 0x28, INSERT = 0x2D, DELETE = 0x2E, LWIN = 0x5B,
                        RWIN = 0x5C, F1 = 0x70, F10 = 0x79, F11 = 0x7A,
                        F12 = 0x7B, NUMLOCK = 0x90, SCROLL = 0x91,
                        LSHIFT = 0xA0, RMENU = 0xA5;
}  // namespace vk

bool ModifierOnly(std::uint16_t key) {
  return key == vk::SHIFT || key == vk::CONTROL || key == vk::MENU ||
         key == vk::CAPITAL || key == vk::LWIN || key == vk::RWIN ||
         key == vk::NUMLOCK || key == vk::SCROLL ||
         (key >= vk::LSHIFT && key <= vk::RMENU);
}

// The character of the keys that type a control character of their own.
std::uint16_t CharacterOf(std::uint16_t key) {
  switch (key) {
    case vk::BACK:
      return 8;
    case vk::TAB:
      return 9;
    case vk::RETURN:
      return 13;
    case vk::ESCAPE:
      return 27;
    default:
      return 0;
  }
}

// The PC code of a key that types no character, by its virtual key: the
// cursor block and the keypad give the same codes, as on a PC, and F11 and
// F12 have codes of their own that are not their scan codes.
std::uint8_t CodeOf(const KEYEVENT& event) {
  switch (event.VIRTUALKEY) {
    case vk::UP:
      return keycode::UP;
    case vk::DOWN:
      return keycode::DOWN;
    case vk::LEFT:
      return keycode::LEFT;
    case vk::RIGHT:
      return keycode::RIGHT;
    case vk::HOME:
      return keycode::HOME;
    case vk::END:
      return keycode::END;
    case vk::PRIOR:
      return keycode::PGUP;
    case vk::NEXT:
      return keycode::PGDN;
    case vk::INSERT:
      return keycode::INS;
    case vk::DELETE:
      return keycode::DEL;
    case vk::F11:
      return keycode::F11;
    case vk::F12:
      return keycode::F12;
    default:
      break;
  }
  if (event.VIRTUALKEY >= vk::F1 && event.VIRTUALKEY <= vk::F10) {
    return static_cast<std::uint8_t>(keycode::F1 + event.VIRTUALKEY - vk::F1);
  }
  if (event.SCANCODE > 0 && event.SCANCODE < keycode::UNKNOWN) {
    return static_cast<std::uint8_t>(event.SCANCODE);
  }
  return keycode::UNKNOWN;
}

// Alt and a key: the key's scan code, except on the digit row, where the PC
// gives Alt+1 to Alt+= the codes 120 to 131.
std::uint8_t AltCode(const KEYEVENT& event) {
  if (event.VIRTUALKEY == vk::ESCAPE) return keycode::ALTESC;
  if (event.SCANCODE >= 2 && event.SCANCODE <= 13) {
    return static_cast<std::uint8_t>(event.SCANCODE + 118);
  }
  return CodeOf(event);
}

}  // namespace

std::optional<KEY> KEYFROMEVENT(const KEYEVENT& event) {
  if (!event.DOWN || ModifierOnly(event.VIRTUALKEY)) {
    return std::nullopt;
  }
  if (event.VIRTUALKEY == 0 && event.SCANCODE == 0 && event.CHARACTER == 0) {
    return std::nullopt;
  }
  const std::uint32_t state = event.CONTROLSTATE;
  const bool alt = (state & (keystate::LEFTALT | keystate::RIGHTALT)) != 0;
  const bool ctrl = (state & (keystate::LEFTCTRL | keystate::RIGHTCTRL)) != 0;
  // AltGr is Right Alt and Ctrl together, and types characters.
  const bool altgr = (state & keystate::RIGHTALT) != 0 && ctrl;
  if (alt && !altgr) {
    return KEY{0, AltCode(event)};
  }
  std::uint16_t character = event.CHARACTER;
  // Wine's console leaves the character of these keys out.
  if (character == 0 && !ctrl) {
    character = CharacterOf(event.VIRTUALKEY);
  }
  if (character == 9 && (state & keystate::SHIFT) != 0) {
    return KEY{0, keycode::SHIFTTAB};
  }
  if (character == 0 && ctrl && event.VIRTUALKEY == '2') {
    return KEY{0, keycode::CTRL2};
  }
  if (character >= 0x80) {
    return KEY{0, keycode::UNKNOWN};
  }
  if (character != 0) {
    return KEY{static_cast<std::uint8_t>(character), 0};
  }
  return KEY{0, CodeOf(event)};
}
