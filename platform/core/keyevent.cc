// SPDX-License-Identifier: MIT
#include "platform/core/keyevent.h"

#include <optional>
#include <string_view>

namespace {

// Virtual-key codes the mapping needs.
namespace vk {
constexpr std::uint16_t kBack = 0x08, kTab = 0x09, kReturn = 0x0D,
                        kShift = 0x10, kControl = 0x11, kMenu = 0x12,
                        kCapital = 0x14, kEscape = 0x1B, kPrior = 0x21,
                        kNext = 0x22, kEnd = 0x23, kHome = 0x24, kLeft = 0x25,
                        kUp = 0x26, kRight = 0x27, kDown = 0x28, kInsert = 0x2D,
                        kDelete = 0x2E, kLeftWin = 0x5B, kRightWin = 0x5C,
                        kF1 = 0x70, kF10 = 0x79, kF11 = 0x7A, kF12 = 0x7B,
                        kNumLock = 0x90, kScroll = 0x91, kLeftShift = 0xA0,
                        kRightMenu = 0xA5;
}  // namespace vk

bool ModifierOnly(std::uint16_t key) {
  return key == vk::kShift || key == vk::kControl || key == vk::kMenu ||
         key == vk::kCapital || key == vk::kLeftWin || key == vk::kRightWin ||
         key == vk::kNumLock || key == vk::kScroll ||
         (key >= vk::kLeftShift && key <= vk::kRightMenu);
}

// The character of the keys that type a control character of their own.
std::uint16_t CharacterOf(std::uint16_t key) {
  switch (key) {
    case vk::kBack:
      return 8;
    case vk::kTab:
      return 9;
    case vk::kReturn:
      return 13;
    case vk::kEscape:
      return 27;
    default:
      return 0;
  }
}

// The PC code of a key that types no character, by its virtual key: the
// cursor block and the keypad give the same codes, as on a PC, and F11 and
// F12 have codes of their own that are not their scan codes.
std::uint8_t CodeOf(const KeyEvent& event) {
  switch (event.virtual_key) {
    case vk::kUp:
      return keycode::kUp;
    case vk::kDown:
      return keycode::kDown;
    case vk::kLeft:
      return keycode::kLeft;
    case vk::kRight:
      return keycode::kRight;
    case vk::kHome:
      return keycode::kHome;
    case vk::kEnd:
      return keycode::kEnd;
    case vk::kPrior:
      return keycode::kPgUp;
    case vk::kNext:
      return keycode::kPgDn;
    case vk::kInsert:
      return keycode::kIns;
    case vk::kDelete:
      return keycode::kDel;
    case vk::kF11:
      return keycode::kF11;
    case vk::kF12:
      return keycode::kF12;
    default:
      break;
  }
  if (event.virtual_key >= vk::kF1 && event.virtual_key <= vk::kF10) {
    return static_cast<std::uint8_t>(keycode::kF1 + event.virtual_key -
                                     vk::kF1);
  }
  if (event.scan_code > 0 && event.scan_code < keycode::kUnknown) {
    return static_cast<std::uint8_t>(event.scan_code);
  }
  return keycode::kUnknown;
}

// Alt and a key: the key's scan code, except on the digit row, where the PC
// gives Alt+1 to Alt+= the codes 120 to 131.
std::uint8_t AltCode(const KeyEvent& event) {
  if (event.virtual_key == vk::kEscape) return keycode::kAltEsc;
  if (event.scan_code >= 2 && event.scan_code <= 13) {
    return static_cast<std::uint8_t>(event.scan_code + 118);
  }
  return CodeOf(event);
}

}  // namespace

std::optional<Keystroke> KeyFromEvent(const KeyEvent& event) {
  if (!event.down || ModifierOnly(event.virtual_key)) {
    return std::nullopt;
  }
  if (event.virtual_key == 0 && event.scan_code == 0 && event.character == 0) {
    return std::nullopt;
  }
  const std::uint32_t state = event.control_state;
  const bool alt = (state & (keystate::kLeftAlt | keystate::kRightAlt)) != 0;
  const bool ctrl = (state & (keystate::kLeftCtrl | keystate::kRightCtrl)) != 0;
  // AltGr is Right Alt and Ctrl together, and types characters.
  const bool altgr = (state & keystate::kRightAlt) != 0 && ctrl;
  if (alt && !altgr) {
    return Keystroke{0, AltCode(event)};
  }
  std::uint16_t character = event.character;
  // Wine's console leaves the character of these keys out.
  if (character == 0 && !ctrl) {
    character = CharacterOf(event.virtual_key);
  }
  if (character == 9 && (state & keystate::kShift) != 0) {
    return Keystroke{0, keycode::kShiftTab};
  }
  if (character == 0 && ctrl && event.virtual_key == '2') {
    return Keystroke{0, keycode::kCtrl2};
  }
  if (character >= 0x80) {
    return Keystroke{0, keycode::kUnknown};
  }
  if (character != 0) {
    return Keystroke{static_cast<std::uint8_t>(character), 0};
  }
  return Keystroke{0, CodeOf(event)};
}

void KeyBurst::Count(const Keystroke& key) {
  if (keys_++ == 0) first_ = key;
}

void KeyBurst::Add(const KeyEvent& event, unsigned repeat) {
  if (!event.down) return;
  if (event.virtual_key == 0 && event.scan_code == 0 && event.character == 0) {
    Count(Keystroke{0, keycode::kUnknown});
    return;
  }
  const bool alt =
      (event.control_state & (keystate::kLeftAlt | keystate::kRightAlt)) != 0;
  const bool ctrl =
      (event.control_state & (keystate::kLeftCtrl | keystate::kRightCtrl)) != 0;
  const bool altgr = (event.control_state & keystate::kRightAlt) != 0 && ctrl;
  const bool terminal_byte = sequences_ && event.character != 0 &&
                             event.character < 0x80 && (!alt || altgr);
  for (unsigned n = 0; n < repeat || n == 0; ++n) {
    if (terminal_byte) {
      const char byte = static_cast<char>(event.character);
      decoder_.Feed(std::string_view(&byte, 1));
      while (const auto key = decoder_.Next(false)) Count(*key);
    } else if (const auto key = KeyFromEvent(event)) {
      // Inside a pasted text every key is part of it.
      if (!decoder_.InPaste()) Count(*key);
    }
  }
}

std::optional<Keystroke> KeyBurst::End() {
  while (const auto key = decoder_.Next(true)) Count(*key);
  const unsigned keys = keys_;
  keys_ = 0;
  if (keys != 1) return std::nullopt;
  return first_;
}

void KeyBurst::Clear() {
  decoder_ = KeyDecoder{};
  keys_ = 0;
}
