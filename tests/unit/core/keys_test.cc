// SPDX-License-Identifier: MIT
#include "platform/core/keys.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

static void PrintTo(const Keystroke& key, std::ostream* out) {
  *out << "{" << unsigned{key.character} << "," << unsigned{key.code} << "}";
}

namespace {

using Keystrokes = std::vector<Keystroke>;

Keystroke Char(unsigned char character) { return Keystroke{character, 0}; }
Keystroke Code(uint8_t code) { return Keystroke{0, code}; }

const Keystroke kEscKey = Char(27);
const Keystroke kUnknownKey = Code(keycode::kUnknown);

// Every key the decoder gives until it has no whole key left.
Keystrokes Drain(KeyDecoder& decoder, bool waited) {
  Keystrokes keys;
  while (auto key = decoder.Next(waited)) keys.push_back(*key);
  return keys;
}

struct CASE {
  std::string bytes;
  Keystrokes keys;
};

// Input that is whole without a wait: what it gives must not depend on how
// it is split, nor on whether the wait ran out afterwards.
const std::vector<CASE> kWhole = {
    // Plain bytes, each a key of its own.
    {"a", {Char('a')}},
    {"\r", {Char(13)}},
    {"\t\x7f", {Char(9), Char(127)}},
    {"\xc3\xa9", {Char(0xc3), Char(0xa9)}},
    // Ctrl+@ sends NUL: a key without a character, never character 0 and code
    // 0.
    {std::string(1, '\0'), {Code(keycode::kCtrl2)}},
    {"Q~5", {Char('Q'), Char('~'), Char('5')}},

    // CSI with a final letter, bare and with modifiers.
    {"\x1b[A", {Code(keycode::kUp)}},
    {"\x1b[B", {Code(keycode::kDown)}},
    {"\x1b[C", {Code(keycode::kRight)}},
    {"\x1b[D", {Code(keycode::kLeft)}},
    {"\x1b[H", {Code(keycode::kHome)}},
    {"\x1b[F", {Code(keycode::kEnd)}},
    {"\x1b[Z", {Code(keycode::kShiftTab)}},
    {"\x1b[1;5A", {Code(keycode::kUp)}},
    {"\x1b[1;2B", {Code(keycode::kDown)}},
    {"\x1b[1;3C", {Code(keycode::kRight)}},
    {"\x1b[1;6D", {Code(keycode::kLeft)}},
    {"\x1b[1;5H", {Code(keycode::kHome)}},
    {"\x1b[1;2P", {Code(59)}},
    {"\x1b[1;5Q", {Code(60)}},
    {"\x1b[1;3R", {Code(61)}},
    {"\x1b[S", {Code(62)}},

    // CSI with a number and "~".
    {"\x1b[1~", {Code(keycode::kHome)}},
    {"\x1b[7~", {Code(keycode::kHome)}},
    {"\x1b[2~", {Code(keycode::kIns)}},
    {"\x1b[3~", {Code(keycode::kDel)}},
    {"\x1b[4~", {Code(keycode::kEnd)}},
    {"\x1b[8~", {Code(keycode::kEnd)}},
    {"\x1b[5~", {Code(keycode::kPgUp)}},
    {"\x1b[6~", {Code(keycode::kPgDn)}},
    {"\x1b[11~", {Code(59)}},
    {"\x1b[12~", {Code(60)}},
    {"\x1b[13~", {Code(61)}},
    {"\x1b[14~", {Code(62)}},
    {"\x1b[15~", {Code(63)}},
    {"\x1b[17~", {Code(64)}},
    {"\x1b[18~", {Code(65)}},
    {"\x1b[19~", {Code(66)}},
    {"\x1b[20~", {Code(67)}},
    {"\x1b[21~", {Code(68)}},
    {"\x1b[23~", {Code(keycode::kF11)}},
    {"\x1b[24~", {Code(keycode::kF12)}},
    {"\x1b[3;5~", {Code(keycode::kDel)}},
    {"\x1b[6;2~", {Code(keycode::kPgDn)}},
    {"\x1b[24;8~", {Code(keycode::kF12)}},
    {"\x1b[15:2~", {Code(63)}},
    // rxvt's modified editing and function keys.
    {"\x1b[3$", {Code(keycode::kDel)}},
    {"\x1b[5^", {Code(keycode::kPgUp)}},
    {"\x1b[23@", {Code(keycode::kF11)}},
    {"\x1b[3$x", {Code(keycode::kDel), Char('x')}},

    // Whole CSI sequences without a name: one unknown key, nothing left.
    {"\x1b[16~", {kUnknownKey}},
    {"\x1b[22~", {kUnknownKey}},
    {"\x1b[25~", {kUnknownKey}},
    {"\x1b[0~", {kUnknownKey}},
    {"\x1b[99999999999~", {kUnknownKey}},
    {"\x1b[~", {kUnknownKey}},
    {"\x1b[;5~", {kUnknownKey}},
    {"\x1b[E", {kUnknownKey}},
    {"\x1b[a", {kUnknownKey}},
    {"\x1b[97;5u", {kUnknownKey}},
    {"\x1b[<0;12;5M", {kUnknownKey}},
    {"\x1b[?1A", {kUnknownKey}},
    {"\x1b[1 q", {kUnknownKey}},
    {"\x1b[1;2$y", {kUnknownKey}},
    {"\x1b[" + std::string(200, '1') + "~", {kUnknownKey}},
    {"\x1b[" + std::string(200, ';') + "Az", {kUnknownKey, Char('z')}},
    {"\x1b[" + std::string(40, '1') + ";$A", {kUnknownKey}},

    // The linux console's function keys.
    {"\x1b[[A", {Code(59)}},
    {"\x1b[[B", {Code(60)}},
    {"\x1b[[C", {Code(61)}},
    {"\x1b[[D", {Code(62)}},
    {"\x1b[[E", {Code(63)}},
    {"\x1b[[F", {kUnknownKey}},
    {"\x1b[[~x", {kUnknownKey, Char('x')}},

    // SS3.
    {"\x1bOA", {Code(keycode::kUp)}},
    {"\x1bOB", {Code(keycode::kDown)}},
    {"\x1bOC", {Code(keycode::kRight)}},
    {"\x1bOD", {Code(keycode::kLeft)}},
    {"\x1bOH", {Code(keycode::kHome)}},
    {"\x1bOF", {Code(keycode::kEnd)}},
    {"\x1bOP", {Code(59)}},
    {"\x1bOQ", {Code(60)}},
    {"\x1bOR", {Code(61)}},
    {"\x1bOS", {Code(62)}},
    {"\x1bO5A", {Code(keycode::kUp)}},
    {"\x1bOZ", {kUnknownKey}},
    {"\x1bOM", {kUnknownKey}},
    {"\x1bOpq", {kUnknownKey, Char('q')}},
    {"\x1bO3~", {kUnknownKey}},

    // Alt and a key.
    {"\x1bq", {Code(16)}},
    {"\x1bp", {Code(25)}},
    {"\x1bl", {Code(38)}},
    {"\x1bM", {Code(50)}},
    {"\x1b"
     "1",
     {Code(120)}},
    {"\x1b"
     "9",
     {Code(128)}},
    {"\x1b"
     "0",
     {Code(129)}},
    {"\x1b-", {Code(130)}},
    {"\x1b=", {Code(131)}},
    {"\x1b\x1b", {Code(keycode::kAltEsc)}},
    {"\x1b\x1b\x1b[A", {Code(keycode::kAltEsc), Code(keycode::kUp)}},
    {"\x1b\r", {kUnknownKey}},
    {"\x1b]", {kUnknownKey}},
    {"\x1b\x01", {kUnknownKey}},
    {"\x1b\xc3\xa9", {kUnknownKey, Char(0xa9)}},

    // A sequence cut short by a byte that cannot continue it: the bytes
    // before are one key, the byte starts afresh.
    {"\x1b[1\x01", {kUnknownKey, Char(1)}},
    {"\x1b[12;5\x7f", {kUnknownKey, Char(127)}},
    {"\x1b[2\xc3", {kUnknownKey, Char(0xc3)}},
    {"\x1b[1\x1b[B", {kUnknownKey, Code(keycode::kDown)}},
    {"\x1b[\r", {Code(26), Char(13)}},
    {"\x1bO\x1bOP", {Code(24), Code(59)}},
    {"\x1b[[\x1b[6~", {kUnknownKey, Code(keycode::kPgDn)}},
    {"\x1bO5\t", {kUnknownKey, Char(9)}},

    // Sequences among other keys.
    {"x\x1b[Ay\x1b[6~Q",
     {Char('x'), Code(keycode::kUp), Char('y'), Code(keycode::kPgDn),
      Char('Q')}},
    {"\x1b[20~C\x1b[1;5D5",
     {Code(67), Char('C'), Code(keycode::kLeft), Char('5')}},

    // Pasted text is dropped whatever it holds; keys after it are kept.
    {"\x1b[200~hello\r\x1b[A\x1b[201~x", {Char('x')}},
    {"a\x1b[200~\x1b[201~b", {Char('a'), Char('b')}},
    {"\x1b[200~\x1b[200~in\x1b[201~out", {Char('o'), Char('u'), Char('t')}},
    {"\x1b[200~\x1b[20x\x1b[201\x1b\x1b[201~z", {Char('z')}},
    {"\x1b[200~\x1b\x1b[\x1b[201~\x1b[B", {Code(keycode::kDown)}},
    {"\x1b[200~a\x1b[201~\x1b[200~b\x1b[201~c", {Char('c')}},
    // An end marker with no paste open is no key either.
    {"\x1b[201~k", {Char('k')}},
};

TEST(KeyDecoder, WholeInputGivesItsKeysHoweverItIsFed) {
  for (const CASE& c : kWhole) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    {
      KeyDecoder decoder;
      decoder.Feed(c.bytes);
      EXPECT_EQ(Drain(decoder, false), c.keys) << "fed at once";
      EXPECT_FALSE(decoder.Pending());
      EXPECT_FALSE(decoder.InPaste());
    }
    {
      KeyDecoder decoder;
      decoder.Feed(c.bytes);
      EXPECT_EQ(Drain(decoder, true), c.keys) << "fed at once, after the wait";
      EXPECT_FALSE(decoder.Pending());
    }
    {
      KeyDecoder decoder;
      Keystrokes keys;
      for (char byte : c.bytes) {
        decoder.Feed(std::string(1, byte));
        for (const Keystroke& key : Drain(decoder, false)) keys.push_back(key);
      }
      EXPECT_EQ(keys, c.keys) << "fed a byte at a time";
      EXPECT_FALSE(decoder.Pending());
      EXPECT_FALSE(decoder.InPaste());
    }
  }
}

TEST(KeyDecoder, AltLettersHaveTheirScanCodesInEitherCase) {
  // The PC keyboard's letter rows and the scan code each row starts at.
  const struct {
    std::string_view row;
    uint8_t first;
  } rows[] = {{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}};
  for (const auto& r : rows) {
    for (std::size_t at = 0; at < r.row.size(); ++at) {
      for (char letter : {r.row[at], char(r.row[at] - 'a' + 'A')}) {
        SCOPED_TRACE(std::string("Alt+") + letter);
        KeyDecoder decoder;
        decoder.Feed(std::string("\x1b") + letter);
        // ESC "O" may begin SS3, so Alt+Shift+O is known only after the wait.
        EXPECT_EQ(Drain(decoder, letter == 'O'),
                  Keystrokes{Code(r.first + at)});
      }
    }
  }
}

TEST(KeyDecoder, LoneEscIsAKeyOnlyAfterTheWait) {
  KeyDecoder decoder;
  EXPECT_FALSE(decoder.Pending());
  EXPECT_EQ(decoder.Next(true), std::nullopt);

  decoder.Feed("\x1b");
  EXPECT_EQ(decoder.Next(false), std::nullopt);
  EXPECT_TRUE(decoder.Pending());
  EXPECT_EQ(decoder.Next(true), kEscKey);
  EXPECT_FALSE(decoder.Pending());

  // Esc and then a letter typed after the wait are two keys, not Alt.
  decoder.Feed("\x1b");
  EXPECT_EQ(decoder.Next(false), std::nullopt);
  EXPECT_EQ(decoder.Next(true), kEscKey);
  decoder.Feed("x");
  EXPECT_EQ(Drain(decoder, false), Keystrokes{Char('x')});

  // Keys before a trailing Esc come out at once; the Esc waits.
  decoder.Feed("ab\x1b");
  EXPECT_EQ(Drain(decoder, false), (Keystrokes{Char('a'), Char('b')}));
  EXPECT_TRUE(decoder.Pending());
  EXPECT_EQ(Drain(decoder, true), Keystrokes{kEscKey});
}

TEST(KeyDecoder, UnfinishedSequenceIsOneKeyAfterTheWait) {
  const std::vector<CASE> cases = {
      {"\x1b[", {Code(26)}},
      {"\x1bO", {Code(24)}},
      {"\x1b[1", {kUnknownKey}},
      {"\x1b[1;5", {kUnknownKey}},
      {"\x1b[20", {kUnknownKey}},
      {"\x1b[3 ", {kUnknownKey}},
      {"\x1b[[", {kUnknownKey}},
      {"\x1bO5", {kUnknownKey}},
      {"\x1b[" + std::string(500, '9'), {kUnknownKey}},
      {"a\x1b[1", {Char('a'), kUnknownKey}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    KeyDecoder decoder;
    Keystrokes keys;
    for (char byte : c.bytes) {
      decoder.Feed(std::string(1, byte));
      for (const Keystroke& key : Drain(decoder, false)) keys.push_back(key);
    }
    EXPECT_TRUE(decoder.Pending());
    for (const Keystroke& key : Drain(decoder, true)) keys.push_back(key);
    EXPECT_EQ(keys, c.keys);
    EXPECT_FALSE(decoder.Pending());
    // What comes after the wait starts afresh.
    decoder.Feed("~");
    EXPECT_EQ(Drain(decoder, false), Keystrokes{Char('~')});
  }
}

TEST(KeyDecoder, PasteIsDroppedAcrossFeedsAndWaits) {
  KeyDecoder decoder;
  decoder.Feed("k\x1b[20");
  EXPECT_EQ(Drain(decoder, false), Keystrokes{Char('k')});
  EXPECT_FALSE(decoder.InPaste());
  decoder.Feed("0~some text");
  EXPECT_EQ(Drain(decoder, false), Keystrokes{});
  EXPECT_TRUE(decoder.InPaste());

  // Waits inside the paste end nothing, not even at an Esc or a part of the
  // end marker.
  for (std::string piece : {"\x1b", "[", "2", "0", "1"}) {
    decoder.Feed(piece);
    EXPECT_EQ(Drain(decoder, true), Keystrokes{});
    EXPECT_TRUE(decoder.InPaste());
  }
  decoder.Feed("~\x1b[Bn");
  EXPECT_EQ(Drain(decoder, false),
            (Keystrokes{Code(keycode::kDown), Char('n')}));
  EXPECT_FALSE(decoder.InPaste());
  EXPECT_FALSE(decoder.Pending());
}

TEST(KeyDecoder, PasteHoldsOnlyWhatMayStartItsEnd) {
  KeyDecoder decoder;
  decoder.Feed("\x1b[200~");
  EXPECT_EQ(decoder.Next(false), std::nullopt);
  ASSERT_TRUE(decoder.InPaste());

  // Fed without asking for keys in between: nothing of the text is held.
  const std::string chunk(4096, 'x');
  for (int i = 0; i < 1000; ++i) {
    decoder.Feed(chunk);
    ASSERT_FALSE(decoder.Pending());
  }
  decoder.Feed("abc\x1b[2");
  EXPECT_TRUE(decoder.Pending());
  decoder.Feed("x\x1b[20");
  decoder.Feed("1~z");
  EXPECT_FALSE(decoder.InPaste());
  EXPECT_EQ(Drain(decoder, false), Keystrokes{Char('z')});
}

TEST(KeyDecoder, LongRunLeavesNothingOver) {
  const std::string pattern =
      "a\x1b[6~\x1b[1;5A\x1bOQ\x1b[[C\x1bx\x1b[20~\x1b[200~junk\x1b[201~\r";
  const Keystrokes patternkeys = {Char('a'),          Code(keycode::kPgDn),
                                  Code(keycode::kUp), Code(60),
                                  Code(61),           Code(45),
                                  Code(67),           Char(13)};
  std::string bytes;
  Keystrokes expected;
  for (int i = 0; i < 2000; ++i) {
    bytes += pattern;
    expected.insert(expected.end(), patternkeys.begin(), patternkeys.end());
  }

  // Pieces of changing sizes, so that every kind of split comes up.
  KeyDecoder decoder;
  Keystrokes keys;
  std::size_t size = 1;
  for (std::size_t at = 0; at < bytes.size();
       at += size, size = size % 13 + 1) {
    decoder.Feed(std::string_view(bytes).substr(at, size));
    for (const Keystroke& key : Drain(decoder, false)) keys.push_back(key);
  }
  EXPECT_EQ(keys, expected);
  EXPECT_FALSE(decoder.Pending());
  EXPECT_FALSE(decoder.InPaste());
}

}  // namespace
