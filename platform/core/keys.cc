// SPDX-License-Identifier: MIT
#include "platform/core/keys.h"

#include <algorithm>
#include <cstddef>

// The decoder looks only at the front of its buffer: it either makes one key
// of the bytes there, or sees that they may still become one and waits. An
// escape sequence is framed first (where it ends) and named afterwards, so
// that a sequence the decoder has no name for is still taken whole and none
// of its bytes is left over to be read as a key of its own.
//
// Framing follows ECMA-48: ESC "[" (CSI) or ESC "O" (SS3), then bytes
// 0x20-0x3F (parameters and intermediates), then one final byte 0x40-0x7E.
// Two framings terminals use outside it are known as well: the linux console
// sends F1-F5 as ESC "[" "[" and one letter, and rxvt ends shifted editing
// and function keys with "$" (ESC [ 3 $ is Shift+Del), which would otherwise
// be an intermediate and swallow the next key typed as its final byte.

namespace {

constexpr unsigned char kEsc = 27;
constexpr std::string_view kPasteEnd = "\x1b[201~";

// The longest parameter part a sequence keeps. No key sends one this long;
// a longer one is taken as unknown, and the bytes past this length are
// dropped as they arrive, so an endless one cannot fill the memory.
constexpr std::size_t kBodyMax = 32;

// Alt scan codes of the letters, 'a' to 'z'.
constexpr uint8_t kAltLetter[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                    36, 37, 38, 50, 49, 24, 25, 16, 19,
                                    31, 20, 22, 47, 17, 45, 21, 44};

enum class Sort {
  kWait,        // the bytes may still become a key
  kKey,         // a key, made of the first `used` bytes
  kPasteStart,  // the first `used` bytes open a pasted text
  kDrop,        // the first `used` bytes make no key
};

struct Step {
  Sort sort = Sort::kWait;
  std::size_t used = 0;
  Keystroke key{};
};

Step MakeKey(std::size_t used, uint8_t character, uint8_t code) {
  return {Sort::kKey, used, Keystroke{character, code}};
}

bool BodyByte(unsigned char byte) { return byte >= 0x20 && byte <= 0x3F; }
bool FinalByte(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }
bool Digit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

// Alt plus the key that sends `byte`.
uint8_t AltCode(unsigned char byte) {
  if (byte >= 'A' && byte <= 'Z') byte = byte - 'A' + 'a';
  if (byte >= 'a' && byte <= 'z') return kAltLetter[byte - 'a'];
  if (byte >= '1' && byte <= '9') return 120 + (byte - '1');
  switch (byte) {
    case '0':
      return 129;
    case '-':
      return 130;
    case '=':
      return 131;
    case '[':
      return 26;
    case kEsc:
      return keycode::kAltEsc;
    default:
      return keycode::kUnknown;
  }
}

// The keys named by a final letter alone, after CSI or SS3.
uint8_t LetterCode(unsigned char final) {
  switch (final) {
    case 'A':
      return keycode::kUp;
    case 'B':
      return keycode::kDown;
    case 'C':
      return keycode::kRight;
    case 'D':
      return keycode::kLeft;
    case 'H':
      return keycode::kHome;
    case 'F':
      return keycode::kEnd;
    case 'P':
      return keycode::kF1;
    case 'Q':
      return keycode::kF1 + 1;
    case 'R':
      return keycode::kF1 + 2;
    case 'S':
      return keycode::kF1 + 3;
    default:
      return keycode::kUnknown;
  }
}

// The keys named by the number before "~".
uint8_t NumberCode(unsigned number) {
  if (number >= 11 && number <= 15) return keycode::kF1 + (number - 11);
  if (number >= 17 && number <= 21) return keycode::kF1 + 5 + (number - 17);
  switch (number) {
    case 1:
    case 7:
      return keycode::kHome;
    case 2:
      return keycode::kIns;
    case 3:
      return keycode::kDel;
    case 4:
    case 8:
      return keycode::kEnd;
    case 5:
      return keycode::kPgUp;
    case 6:
      return keycode::kPgDn;
    case 23:
      return keycode::kF11;
    case 24:
      return keycode::kF12;
    default:
      return keycode::kUnknown;
  }
}

// The code of a whole sequence. Further parameters only say which modifiers
// were held, and the key is the same whatever they are; a parameter part
// that is not plain numbers (private markers, intermediates) names no key.
uint8_t SequenceCode(bool csi, std::string_view body, unsigned char final) {
  if (body.size() >= kBodyMax) return keycode::kUnknown;
  if (!std::all_of(body.begin(), body.end(), [](unsigned char byte) {
        return Digit(byte) || byte == ';' || byte == ':';
      })) {
    return keycode::kUnknown;
  }
  if (final == '~' || (csi && (final == '$' || final == '^' || final == '@'))) {
    if (!csi || body.empty() || !Digit(body[0])) return keycode::kUnknown;
    unsigned number = 0;
    for (std::size_t at = 0; at < body.size() && Digit(body[at]); ++at) {
      number = std::min(number * 10 + (body[at] - '0'), 1000U);
    }
    return NumberCode(number);
  }
  if (csi && final == 'Z') return keycode::kShiftTab;
  return LetterCode(final);
}

// The step for what starts with ESC "[" or ESC "O".
Step Sequence(std::string& buffer, bool waited) {
  const bool csi = buffer[1] == '[';
  // What an unfinished sequence stands for once no more of it will come:
  // an introducer alone was Alt and that key; anything longer is unknown.
  auto unfinished = [&](std::size_t length) {
    if (length == 2) return MakeKey(2, 0, AltCode(buffer[1]));
    return MakeKey(length, 0, keycode::kUnknown);
  };

  if (csi && buffer.size() >= 3 && buffer[2] == '[') {
    if (buffer.size() == 3) {
      return waited ? unfinished(3) : Step{};
    }
    const unsigned char letter = buffer[3];
    if (letter < 0x20 || letter > 0x7E) return unfinished(3);
    const bool function = letter >= 'A' && letter <= 'E';
    return MakeKey(
        4, 0, function ? keycode::kF1 + (letter - 'A') : keycode::kUnknown);
  }

  std::size_t end = 2;
  bool digits = true;  // the parameters so far are one plain number
  while (end < buffer.size()) {
    const unsigned char byte = buffer[end];
    const bool rxvtend =
        csi && byte == '$' && end > 2 && end - 2 < kBodyMax && digits;
    if (!BodyByte(byte) || rxvtend) break;
    digits = digits && Digit(byte);
    ++end;
  }

  if (end == buffer.size()) {
    if (end - 2 > kBodyMax) {
      buffer.erase(2 + kBodyMax, end - 2 - kBodyMax);
      end = buffer.size();
    }
    return waited ? unfinished(end) : Step{};
  }

  const unsigned char final = buffer[end];
  // A byte that can neither continue nor end the sequence cuts it short:
  // it is taken as if the wait had run out before it, and starts afresh.
  if (!FinalByte(final) && final != '$') return unfinished(end);

  const std::string_view body = std::string_view(buffer).substr(2, end - 2);
  if (csi && final == '~' && body == "200") return {Sort::kPasteStart, end + 1};
  // An end marker outside a pasted text closes nothing and is no key.
  if (csi && final == '~' && body == "201") return {Sort::kDrop, end + 1};
  return MakeKey(end + 1, 0, SequenceCode(csi, body, final));
}

Step Front(std::string& buffer, bool waited) {
  const unsigned char first = buffer[0];
  // Ctrl+@ sends a NUL, which as a character would read as "a code
  // follows"; it is the key without a character that Ctrl+2 is.
  if (first == 0) return MakeKey(1, 0, keycode::kCtrl2);
  if (first != kEsc) return MakeKey(1, first, 0);
  if (buffer.size() == 1) {
    return waited ? MakeKey(1, kEsc, 0) : Step{};
  }
  const unsigned char second = buffer[1];
  if (second == '[' || second == 'O') return Sequence(buffer, waited);
  return MakeKey(2, 0, AltCode(second));
}

// Inside a pasted text: drops everything through the end marker, or, while
// it has not come, everything but the bytes that may be its start.
void SkipPaste(std::string& buffer, bool& inpaste) {
  const std::size_t end = buffer.find(kPasteEnd);
  if (end != std::string::npos) {
    buffer.erase(0, end + kPasteEnd.size());
    inpaste = false;
    return;
  }
  std::size_t keep = std::min(buffer.size(), kPasteEnd.size() - 1);
  while (keep > 0 && !kPasteEnd.starts_with(std::string_view(buffer).substr(
                         buffer.size() - keep))) {
    --keep;
  }
  buffer.erase(0, buffer.size() - keep);
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes) {
  buffer_.append(bytes);
  // Trimmed here as well as in Next, so that a pasted text fed in many
  // pieces before the keys are asked for is not held.
  if (inpaste_) SkipPaste(buffer_, inpaste_);
}

std::optional<Keystroke> KeyDecoder::Next(bool waited) {
  for (;;) {
    if (inpaste_) {
      // The wait never ends a pasted text: the end marker does.
      SkipPaste(buffer_, inpaste_);
      if (inpaste_) return std::nullopt;
    }
    if (buffer_.empty()) return std::nullopt;
    const Step step = Front(buffer_, waited);
    if (step.sort == Sort::kWait) return std::nullopt;
    buffer_.erase(0, step.used);
    if (step.sort == Sort::kKey) return step.key;
    if (step.sort == Sort::kPasteStart) inpaste_ = true;
  }
}
