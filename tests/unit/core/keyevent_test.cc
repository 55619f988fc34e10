// SPDX-License-Identifier: MIT
#include "platform/core/keyevent.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

static void PrintTo(const Keystroke& key, std::ostream* out) {
  *out << "{" << unsigned{key.character} << "," << unsigned{key.code} << "}";
}

namespace {

constexpr std::uint32_t NONE = 0, SHIFT = keystate::kShift,
                        LALT = keystate::kLeftAlt, RALT = keystate::kRightAlt,
                        LCTRL = keystate::kLeftCtrl, ENHANCED = 0x0100,
                        NUMLOCK = 0x0020;

Keystroke CH(unsigned char character) { return Keystroke{character, 0}; }
Keystroke code(std::uint8_t code) { return Keystroke{0, code}; }

// Key-down records as a Windows console delivers them for a US layout.
TEST(KeyFromEvent, KeyDownRecordsGiveTheirKeys) {
  const struct {
    const char* what;
    std::uint16_t vk, scan, character;
    std::uint32_t state;
    Keystroke key;
  } cases[] = {
      {"y", 0x59, 21, 'y', NONE, CH('y')},
      {"Y", 0x59, 21, 'Y', SHIFT, CH('Y')},
      {"?", 0xBF, 53, '?', SHIFT, CH('?')},
      {"Enter", 0x0D, 28, 13, NONE, CH(13)},
      {"Esc", 0x1B, 1, 27, NONE, CH(27)},
      // Wine's console gives these keys no character.
      {"Esc without its character", 0x1B, 1, 0, NONE, CH(27)},
      {"Enter without its character", 0x0D, 28, 0, NONE, CH(13)},
      {"Backspace without its character", 0x08, 14, 0, NONE, CH(8)},
      {"Ctrl-C, processed input off", 0x43, 46, 3, LCTRL, CH(3)},
      {"Tab", 0x09, 15, 9, NONE, CH(9)},
      {"Shift+Tab", 0x09, 15, 9, SHIFT, code(keycode::kShiftTab)},
      {"Ctrl+2", 0x32, 3, 0, LCTRL, code(keycode::kCtrl2)},
      {"Up", 0x26, 72, 0, ENHANCED, code(72)},
      {"Up on the keypad", 0x26, 72, 0, NONE, code(72)},
      {"Down", 0x28, 80, 0, ENHANCED, code(80)},
      {"Left", 0x25, 75, 0, ENHANCED, code(75)},
      {"Right", 0x27, 77, 0, ENHANCED, code(77)},
      {"Home", 0x24, 71, 0, ENHANCED, code(71)},
      {"End", 0x23, 79, 0, ENHANCED, code(79)},
      {"PgUp", 0x21, 73, 0, ENHANCED, code(73)},
      {"PgDn", 0x22, 81, 0, ENHANCED, code(81)},
      {"Ins", 0x2D, 82, 0, ENHANCED, code(82)},
      {"Del", 0x2E, 83, 0, ENHANCED, code(83)},
      {"F1", 0x70, 59, 0, NONE, code(59)},
      {"F9", 0x78, 67, 0, NONE, code(67)},
      {"F10", 0x79, 68, 0, NONE, code(68)},
      {"F11, whose scan code is 87", 0x7A, 87, 0, NONE, code(133)},
      {"F12, whose scan code is 88", 0x7B, 88, 0, NONE, code(134)},
      {"keypad 5 without Num Lock", 0x0C, 76, 0, NONE, code(76)},
      {"keypad 5 with Num Lock", 0x65, 76, '5', NUMLOCK, CH('5')},
      {"Alt+X", 0x58, 45, 'x', LALT, code(45)},
      {"Alt+Q", 0x51, 16, 'q', LALT, code(16)},
      {"Right Alt+A", 0x41, 30, 'a', RALT, code(30)},
      {"Alt+1", 0x31, 2, '1', LALT, code(120)},
      {"Alt+0", 0x30, 11, '0', LALT, code(129)},
      {"Alt+=", 0xBB, 13, '=', LALT, code(131)},
      {"Alt+Esc", 0x1B, 1, 27, LALT, code(keycode::kAltEsc)},
      {"AltGr+Q types @ (German)", 0x51, 16, '@', RALT | LCTRL, CH('@')},
      {"a key with neither code nor scan code", 0xFF, 0, 0, NONE,
       code(keycode::kUnknown)},
      // A character past ASCII never answers, whatever its low byte says:
      // U+0151 would be "Q" and U+0179 "y" if cut.
      {"e acute", 0xDE, 40, 0xE9, NONE, code(keycode::kUnknown)},
      {"o double acute", 0xDB, 26, 0x151, NONE, code(keycode::kUnknown)},
      {"Z acute", 0x5A, 44, 0x179, SHIFT, code(keycode::kUnknown)},
      {"half of a surrogate pair", 0, 0, 0xD83D, NONE, code(keycode::kUnknown)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<Keystroke> key =
        KeyFromEvent({true, c.vk, c.scan, c.character, c.state});
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(*key, c.key);
    EXPECT_TRUE(key->character == 0 ? key->code != 0 : key->code == 0);
  }
}

TEST(KeyFromEvent, KeyUpsModifiersAloneAndEmptyEventsGiveNothing) {
  const struct {
    const char* what;
    KeyEvent event;
  } cases[] = {
      {"y released", {false, 0x59, 21, 'y', NONE}},
      {"Up released", {false, 0x26, 72, 0, ENHANCED}},
      {"Shift", {true, 0x10, 42, 0, SHIFT}},
      {"Left Shift", {true, 0xA0, 42, 0, SHIFT}},
      {"Ctrl", {true, 0x11, 29, 0, LCTRL}},
      {"Right Ctrl", {true, 0xA3, 29, 0, keystate::kRightCtrl | ENHANCED}},
      {"Alt", {true, 0x12, 56, 0, LALT}},
      {"Caps Lock", {true, 0x14, 58, 0, NONE}},
      {"Num Lock", {true, 0x90, 69, 0, NUMLOCK}},
      {"Scroll Lock", {true, 0x91, 70, 0, NONE}},
      {"Windows key", {true, 0x5B, 91, 0, ENHANCED}},
      {"an empty event", {true, 0, 0, 0, NONE}},
      {"the character typed with Alt and the keypad, on release",
       {false, 0x12, 56, 0xE9, NONE}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeyFromEvent(c.event), std::nullopt) << c.what;
  }
}

// Events as they come in one burst: what each record is, and the key the
// whole burst gives, if any.
struct Record {
  std::uint16_t vk, scan, character;
  std::uint32_t state;
  bool down = true;
  unsigned repeat = 1;
};

std::optional<Keystroke> BurstOf(const std::vector<Record>& records,
                                 bool sequences) {
  KeyBurst burst;
  burst.SetSequences(sequences);
  for (const Record& r : records) {
    burst.Add(KeyEvent{r.down, r.vk, r.scan, r.character, r.state}, r.repeat);
  }
  return burst.End();
}

// The records of text typed, each character down and up.
std::vector<Record> Typed(std::string_view text) {
  std::vector<Record> records;
  for (const char c : text) {
    records.push_back({0, 0, static_cast<std::uint16_t>(c), NONE});
    records.push_back({0, 0, static_cast<std::uint16_t>(c), NONE, false});
  }
  return records;
}

// A key pressed alone answers; keys that come together never do, in either
// mode: a paste, a burst typed ahead, a key's repeat count, Wine's empty
// events for the paste markers it does not pass on.
TEST(KeyBurst, OnlyAKeyThatComesAloneIsAKey) {
  const Record y{0x59, 21, 'y', NONE};
  const Record y_up{0x59, 21, 'y', NONE, false};
  const Record up{0x26, 72, 0, ENHANCED};
  const Record marker{0, 0, 0, NONE};
  const Record shift{0x10, 42, 0, SHIFT};
  const Record alt_x{0x58, 45, 'x', LALT};
  const Record ctrl_c{0x43, 46, 3, LCTRL};
  const struct {
    const char* what;
    std::vector<Record> records;
    std::optional<Keystroke> key;
  } cases[] = {
      {"y", {y, y_up}, CH('y')},
      {"Shift and Y", {shift, {0x59, 21, 'Y', SHIFT}}, CH('Y')},
      {"Up", {up}, code(72)},
      {"Alt+x", {alt_x}, code(45)},
      {"Ctrl-C", {ctrl_c}, CH(3)},
      {"key-ups only", {y_up, y_up}, std::nullopt},
      {"n y y at once", {{0x4E, 49, 'n', NONE}, y, y}, std::nullopt},
      {"y held", {{0x59, 21, 'y', NONE, true, 3}}, std::nullopt},
      {"Wine's paste of one key", {marker, y, marker}, std::nullopt},
      {"Wine's unknown sequence alone", {marker}, code(255)},
      {"Wine's paste of two", {marker, y, y, marker}, std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    for (const bool sequences : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (sequences ? ", sequences" : ""));
      EXPECT_EQ(BurstOf(c.records, sequences), c.key);
    }
  }
}

// With terminal sequences the characters are a terminal's bytes: a cursor
// key is one key, a lone Esc is Esc once the burst is over, and a bracketed
// paste is dropped even when it holds a single key.
TEST(KeyBurst, SequencesAreDecodedAndPastesDropped) {
  EXPECT_EQ(BurstOf(Typed("\x1b[A"), true), code(72));
  EXPECT_EQ(BurstOf(Typed("\x1b[6~"), true), code(81));
  EXPECT_EQ(BurstOf(Typed("\x1b"), true), CH(27));
  EXPECT_EQ(BurstOf(Typed("\x1b[200~y\x1b[201~"), true), std::nullopt);
  EXPECT_EQ(BurstOf(Typed("\x1b[200~cd C:\\temp\r\x1b[201~"), true),
            std::nullopt);
  // Without them the same bytes are keys, and too many of them.
  EXPECT_EQ(BurstOf(Typed("\x1b[A"), false), std::nullopt);
}

// A paste that comes in several bursts stays a paste until its end marker;
// discarded input forgets a paste begun.
TEST(KeyBurst, APasteSpansBurstsUntilCleared) {
  KeyBurst burst;
  burst.SetSequences(true);
  auto add = [&](std::string_view text) {
    for (const char c : text) {
      burst.Add(KeyEvent{true, 0, 0, static_cast<std::uint16_t>(c), NONE}, 1);
    }
  };
  add("\x1b[200~ab");
  EXPECT_EQ(burst.End(), std::nullopt);
  add("y");
  burst.Add(KeyEvent{true, 0x26, 72, 0, ENHANCED}, 1);  // inside the paste
  EXPECT_EQ(burst.End(), std::nullopt);
  add("\x1b[201~");
  EXPECT_EQ(burst.End(), std::nullopt);
  add("y");
  EXPECT_EQ(burst.End(), CH('y'));
  add("\x1b[200~ab");
  burst.Clear();
  add("n");
  EXPECT_EQ(burst.End(), CH('n'));
}

}  // namespace
