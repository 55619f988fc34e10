// SPDX-License-Identifier: MIT
#include "platform/keys.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

static void PrintTo(const KEY& key, std::ostream* out) {
  *out << "{" << unsigned{key.CHAR} << "," << unsigned{key.CODE} << "}";
}

namespace {

using KEYS = std::vector<KEY>;

KEY CH(unsigned char character) { return KEY{character, 0}; }
KEY CODE(uint8_t code) { return KEY{0, code}; }

const KEY ESCKEY = CH(27);
const KEY UNKNOWN = CODE(keycode::UNKNOWN);

// Every key the decoder gives until it has no whole key left.
KEYS DRAIN(KEYDECODER& decoder, bool waited) {
  KEYS keys;
  while (auto key = decoder.NEXT(waited)) keys.push_back(*key);
  return keys;
}

struct CASE {
  std::string bytes;
  KEYS keys;
};

// Input that is whole without a wait: what it gives must not depend on how
// it is split, nor on whether the wait ran out afterwards.
const std::vector<CASE> WHOLE = {
    // Plain bytes, each a key of its own.
    {"a", {CH('a')}},
    {"\r", {CH(13)}},
    {"\t\x7f", {CH(9), CH(127)}},
    {"\xc3\xa9", {CH(0xc3), CH(0xa9)}},
    // Ctrl+@ sends NUL: a key without a character, never CHAR 0 and CODE 0.
    {std::string(1, '\0'), {CODE(keycode::CTRL2)}},
    {"Q~5", {CH('Q'), CH('~'), CH('5')}},

    // CSI with a final letter, bare and with modifiers.
    {"\x1b[A", {CODE(keycode::UP)}},
    {"\x1b[B", {CODE(keycode::DOWN)}},
    {"\x1b[C", {CODE(keycode::RIGHT)}},
    {"\x1b[D", {CODE(keycode::LEFT)}},
    {"\x1b[H", {CODE(keycode::HOME)}},
    {"\x1b[F", {CODE(keycode::END)}},
    {"\x1b[Z", {CODE(keycode::SHIFTTAB)}},
    {"\x1b[1;5A", {CODE(keycode::UP)}},
    {"\x1b[1;2B", {CODE(keycode::DOWN)}},
    {"\x1b[1;3C", {CODE(keycode::RIGHT)}},
    {"\x1b[1;6D", {CODE(keycode::LEFT)}},
    {"\x1b[1;5H", {CODE(keycode::HOME)}},
    {"\x1b[1;2P", {CODE(59)}},
    {"\x1b[1;5Q", {CODE(60)}},
    {"\x1b[1;3R", {CODE(61)}},
    {"\x1b[S", {CODE(62)}},

    // CSI with a number and "~".
    {"\x1b[1~", {CODE(keycode::HOME)}},
    {"\x1b[7~", {CODE(keycode::HOME)}},
    {"\x1b[2~", {CODE(keycode::INS)}},
    {"\x1b[3~", {CODE(keycode::DEL)}},
    {"\x1b[4~", {CODE(keycode::END)}},
    {"\x1b[8~", {CODE(keycode::END)}},
    {"\x1b[5~", {CODE(keycode::PGUP)}},
    {"\x1b[6~", {CODE(keycode::PGDN)}},
    {"\x1b[11~", {CODE(59)}},
    {"\x1b[12~", {CODE(60)}},
    {"\x1b[13~", {CODE(61)}},
    {"\x1b[14~", {CODE(62)}},
    {"\x1b[15~", {CODE(63)}},
    {"\x1b[17~", {CODE(64)}},
    {"\x1b[18~", {CODE(65)}},
    {"\x1b[19~", {CODE(66)}},
    {"\x1b[20~", {CODE(67)}},
    {"\x1b[21~", {CODE(68)}},
    {"\x1b[23~", {CODE(keycode::F11)}},
    {"\x1b[24~", {CODE(keycode::F12)}},
    {"\x1b[3;5~", {CODE(keycode::DEL)}},
    {"\x1b[6;2~", {CODE(keycode::PGDN)}},
    {"\x1b[24;8~", {CODE(keycode::F12)}},
    {"\x1b[15:2~", {CODE(63)}},
    // rxvt's modified editing and function keys.
    {"\x1b[3$", {CODE(keycode::DEL)}},
    {"\x1b[5^", {CODE(keycode::PGUP)}},
    {"\x1b[23@", {CODE(keycode::F11)}},
    {"\x1b[3$x", {CODE(keycode::DEL), CH('x')}},

    // Whole CSI sequences without a name: one unknown key, nothing left.
    {"\x1b[16~", {UNKNOWN}},
    {"\x1b[22~", {UNKNOWN}},
    {"\x1b[25~", {UNKNOWN}},
    {"\x1b[0~", {UNKNOWN}},
    {"\x1b[99999999999~", {UNKNOWN}},
    {"\x1b[~", {UNKNOWN}},
    {"\x1b[;5~", {UNKNOWN}},
    {"\x1b[E", {UNKNOWN}},
    {"\x1b[a", {UNKNOWN}},
    {"\x1b[97;5u", {UNKNOWN}},
    {"\x1b[<0;12;5M", {UNKNOWN}},
    {"\x1b[?1A", {UNKNOWN}},
    {"\x1b[1 q", {UNKNOWN}},
    {"\x1b[1;2$y", {UNKNOWN}},
    {"\x1b[" + std::string(200, '1') + "~", {UNKNOWN}},
    {"\x1b[" + std::string(200, ';') + "Az", {UNKNOWN, CH('z')}},
    {"\x1b[" + std::string(40, '1') + ";$A", {UNKNOWN}},

    // The linux console's function keys.
    {"\x1b[[A", {CODE(59)}},
    {"\x1b[[B", {CODE(60)}},
    {"\x1b[[C", {CODE(61)}},
    {"\x1b[[D", {CODE(62)}},
    {"\x1b[[E", {CODE(63)}},
    {"\x1b[[F", {UNKNOWN}},
    {"\x1b[[~x", {UNKNOWN, CH('x')}},

    // SS3.
    {"\x1bOA", {CODE(keycode::UP)}},
    {"\x1bOB", {CODE(keycode::DOWN)}},
    {"\x1bOC", {CODE(keycode::RIGHT)}},
    {"\x1bOD", {CODE(keycode::LEFT)}},
    {"\x1bOH", {CODE(keycode::HOME)}},
    {"\x1bOF", {CODE(keycode::END)}},
    {"\x1bOP", {CODE(59)}},
    {"\x1bOQ", {CODE(60)}},
    {"\x1bOR", {CODE(61)}},
    {"\x1bOS", {CODE(62)}},
    {"\x1bO5A", {CODE(keycode::UP)}},
    {"\x1bOZ", {UNKNOWN}},
    {"\x1bOM", {UNKNOWN}},
    {"\x1bOpq", {UNKNOWN, CH('q')}},
    {"\x1bO3~", {UNKNOWN}},

    // Alt and a key.
    {"\x1bq", {CODE(16)}},
    {"\x1bp", {CODE(25)}},
    {"\x1bl", {CODE(38)}},
    {"\x1bM", {CODE(50)}},
    {"\x1b"
     "1",
     {CODE(120)}},
    {"\x1b"
     "9",
     {CODE(128)}},
    {"\x1b"
     "0",
     {CODE(129)}},
    {"\x1b-", {CODE(130)}},
    {"\x1b=", {CODE(131)}},
    {"\x1b\x1b", {CODE(keycode::ALTESC)}},
    {"\x1b\x1b\x1b[A", {CODE(keycode::ALTESC), CODE(keycode::UP)}},
    {"\x1b\r", {UNKNOWN}},
    {"\x1b]", {UNKNOWN}},
    {"\x1b\x01", {UNKNOWN}},
    {"\x1b\xc3\xa9", {UNKNOWN, CH(0xa9)}},

    // A sequence cut short by a byte that cannot continue it: the bytes
    // before are one key, the byte starts afresh.
    {"\x1b[1\x01", {UNKNOWN, CH(1)}},
    {"\x1b[12;5\x7f", {UNKNOWN, CH(127)}},
    {"\x1b[2\xc3", {UNKNOWN, CH(0xc3)}},
    {"\x1b[1\x1b[B", {UNKNOWN, CODE(keycode::DOWN)}},
    {"\x1b[\r", {CODE(26), CH(13)}},
    {"\x1bO\x1bOP", {CODE(24), CODE(59)}},
    {"\x1b[[\x1b[6~", {UNKNOWN, CODE(keycode::PGDN)}},
    {"\x1bO5\t", {UNKNOWN, CH(9)}},

    // Sequences among other keys.
    {"x\x1b[Ay\x1b[6~Q",
     {CH('x'), CODE(keycode::UP), CH('y'), CODE(keycode::PGDN), CH('Q')}},
    {"\x1b[20~C\x1b[1;5D5", {CODE(67), CH('C'), CODE(keycode::LEFT), CH('5')}},

    // Pasted text is dropped whatever it holds; keys after it are kept.
    {"\x1b[200~hello\r\x1b[A\x1b[201~x", {CH('x')}},
    {"a\x1b[200~\x1b[201~b", {CH('a'), CH('b')}},
    {"\x1b[200~\x1b[200~in\x1b[201~out", {CH('o'), CH('u'), CH('t')}},
    {"\x1b[200~\x1b[20x\x1b[201\x1b\x1b[201~z", {CH('z')}},
    {"\x1b[200~\x1b\x1b[\x1b[201~\x1b[B", {CODE(keycode::DOWN)}},
    {"\x1b[200~a\x1b[201~\x1b[200~b\x1b[201~c", {CH('c')}},
    // An end marker with no paste open is no key either.
    {"\x1b[201~k", {CH('k')}},
};

TEST(KEYDECODER, WholeInputGivesItsKeysHoweverItIsFed) {
  for (const CASE& c : WHOLE) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    {
      KEYDECODER decoder;
      decoder.FEED(c.bytes);
      EXPECT_EQ(DRAIN(decoder, false), c.keys) << "fed at once";
      EXPECT_FALSE(decoder.PENDING());
      EXPECT_FALSE(decoder.INPASTE());
    }
    {
      KEYDECODER decoder;
      decoder.FEED(c.bytes);
      EXPECT_EQ(DRAIN(decoder, true), c.keys) << "fed at once, after the wait";
      EXPECT_FALSE(decoder.PENDING());
    }
    {
      KEYDECODER decoder;
      KEYS keys;
      for (char byte : c.bytes) {
        decoder.FEED(std::string(1, byte));
        for (const KEY& key : DRAIN(decoder, false)) keys.push_back(key);
      }
      EXPECT_EQ(keys, c.keys) << "fed a byte at a time";
      EXPECT_FALSE(decoder.PENDING());
      EXPECT_FALSE(decoder.INPASTE());
    }
  }
}

TEST(KEYDECODER, AltLettersHaveTheirScanCodesInEitherCase) {
  // The PC keyboard's letter rows and the scan code each row starts at.
  const struct {
    std::string_view row;
    uint8_t first;
  } rows[] = {{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}};
  for (const auto& r : rows) {
    for (std::size_t at = 0; at < r.row.size(); ++at) {
      for (char letter : {r.row[at], char(r.row[at] - 'a' + 'A')}) {
        SCOPED_TRACE(std::string("Alt+") + letter);
        KEYDECODER decoder;
        decoder.FEED(std::string("\x1b") + letter);
        // ESC "O" may begin SS3, so Alt+Shift+O is known only after the wait.
        EXPECT_EQ(DRAIN(decoder, letter == 'O'), KEYS{CODE(r.first + at)});
      }
    }
  }
}

TEST(KEYDECODER, LoneEscIsAKeyOnlyAfterTheWait) {
  KEYDECODER decoder;
  EXPECT_FALSE(decoder.PENDING());
  EXPECT_EQ(decoder.NEXT(true), std::nullopt);

  decoder.FEED("\x1b");
  EXPECT_EQ(decoder.NEXT(false), std::nullopt);
  EXPECT_TRUE(decoder.PENDING());
  EXPECT_EQ(decoder.NEXT(true), ESCKEY);
  EXPECT_FALSE(decoder.PENDING());

  // Esc and then a letter typed after the wait are two keys, not Alt.
  decoder.FEED("\x1b");
  EXPECT_EQ(decoder.NEXT(false), std::nullopt);
  EXPECT_EQ(decoder.NEXT(true), ESCKEY);
  decoder.FEED("x");
  EXPECT_EQ(DRAIN(decoder, false), KEYS{CH('x')});

  // Keys before a trailing Esc come out at once; the Esc waits.
  decoder.FEED("ab\x1b");
  EXPECT_EQ(DRAIN(decoder, false), (KEYS{CH('a'), CH('b')}));
  EXPECT_TRUE(decoder.PENDING());
  EXPECT_EQ(DRAIN(decoder, true), KEYS{ESCKEY});
}

TEST(KEYDECODER, UnfinishedSequenceIsOneKeyAfterTheWait) {
  const std::vector<CASE> cases = {
      {"\x1b[", {CODE(26)}},
      {"\x1bO", {CODE(24)}},
      {"\x1b[1", {UNKNOWN}},
      {"\x1b[1;5", {UNKNOWN}},
      {"\x1b[20", {UNKNOWN}},
      {"\x1b[3 ", {UNKNOWN}},
      {"\x1b[[", {UNKNOWN}},
      {"\x1bO5", {UNKNOWN}},
      {"\x1b[" + std::string(500, '9'), {UNKNOWN}},
      {"a\x1b[1", {CH('a'), UNKNOWN}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    KEYDECODER decoder;
    KEYS keys;
    for (char byte : c.bytes) {
      decoder.FEED(std::string(1, byte));
      for (const KEY& key : DRAIN(decoder, false)) keys.push_back(key);
    }
    EXPECT_TRUE(decoder.PENDING());
    for (const KEY& key : DRAIN(decoder, true)) keys.push_back(key);
    EXPECT_EQ(keys, c.keys);
    EXPECT_FALSE(decoder.PENDING());
    // What comes after the wait starts afresh.
    decoder.FEED("~");
    EXPECT_EQ(DRAIN(decoder, false), KEYS{CH('~')});
  }
}

TEST(KEYDECODER, PasteIsDroppedAcrossFeedsAndWaits) {
  KEYDECODER decoder;
  decoder.FEED("k\x1b[20");
  EXPECT_EQ(DRAIN(decoder, false), KEYS{CH('k')});
  EXPECT_FALSE(decoder.INPASTE());
  decoder.FEED("0~some text");
  EXPECT_EQ(DRAIN(decoder, false), KEYS{});
  EXPECT_TRUE(decoder.INPASTE());

  // Waits inside the paste end nothing, not even at an Esc or a part of the
  // end marker.
  for (std::string piece : {"\x1b", "[", "2", "0", "1"}) {
    decoder.FEED(piece);
    EXPECT_EQ(DRAIN(decoder, true), KEYS{});
    EXPECT_TRUE(decoder.INPASTE());
  }
  decoder.FEED("~\x1b[Bn");
  EXPECT_EQ(DRAIN(decoder, false), (KEYS{CODE(keycode::DOWN), CH('n')}));
  EXPECT_FALSE(decoder.INPASTE());
  EXPECT_FALSE(decoder.PENDING());
}

TEST(KEYDECODER, PasteHoldsOnlyWhatMayStartItsEnd) {
  KEYDECODER decoder;
  decoder.FEED("\x1b[200~");
  EXPECT_EQ(decoder.NEXT(false), std::nullopt);
  ASSERT_TRUE(decoder.INPASTE());

  // Fed without asking for keys in between: nothing of the text is held.
  const std::string chunk(4096, 'x');
  for (int i = 0; i < 1000; ++i) {
    decoder.FEED(chunk);
    ASSERT_FALSE(decoder.PENDING());
  }
  decoder.FEED("abc\x1b[2");
  EXPECT_TRUE(decoder.PENDING());
  decoder.FEED("x\x1b[20");
  decoder.FEED("1~z");
  EXPECT_FALSE(decoder.INPASTE());
  EXPECT_EQ(DRAIN(decoder, false), KEYS{CH('z')});
}

TEST(KEYDECODER, LongRunLeavesNothingOver) {
  const std::string pattern =
      "a\x1b[6~\x1b[1;5A\x1bOQ\x1b[[C\x1bx\x1b[20~\x1b[200~junk\x1b[201~\r";
  const KEYS patternkeys = {CH('a'),           CODE(keycode::PGDN),
                            CODE(keycode::UP), CODE(60),
                            CODE(61),          CODE(45),
                            CODE(67),          CH(13)};
  std::string bytes;
  KEYS expected;
  for (int i = 0; i < 2000; ++i) {
    bytes += pattern;
    expected.insert(expected.end(), patternkeys.begin(), patternkeys.end());
  }

  // Pieces of changing sizes, so that every kind of split comes up.
  KEYDECODER decoder;
  KEYS keys;
  std::size_t size = 1;
  for (std::size_t at = 0; at < bytes.size();
       at += size, size = size % 13 + 1) {
    decoder.FEED(std::string_view(bytes).substr(at, size));
    for (const KEY& key : DRAIN(decoder, false)) keys.push_back(key);
  }
  EXPECT_EQ(keys, expected);
  EXPECT_FALSE(decoder.PENDING());
  EXPECT_FALSE(decoder.INPASTE());
}

}  // namespace
