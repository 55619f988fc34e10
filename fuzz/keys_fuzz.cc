// SPDX-License-Identifier: MIT
// The key decoder on any bytes, cut into any pieces, with any waits.
//
// Input: one byte K, then K schedule bytes, then the bytes the terminal
// sends. Each schedule byte feeds the next (byte & 15) bytes, repeated
// 1, 4, 16 or 64 times (bits 6-7), and then asks for keys: all it has
// (bit 5 clear) or a single one (bit 5 set), without a wait, and after a
// wait as well when bit 4 is set. The bytes left after the schedule are fed
// at once, and the decoder is drained as after a wait.
#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/input.h"
#include "platform/core/keys.h"

namespace {

using Keystrokes = std::vector<Keystroke>;

constexpr std::string_view PASTESTART = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

// The largest block the decoder asks for while `watching` is set.
thread_local bool watching = false;
std::size_t largest = 0;

void OnMalloc(const volatile void*, std::size_t size) {
  if (watching) largest = std::max(largest, size);
}
void OnFree(const volatile void*) {}

void CheckKey(const Keystroke& key) {
  // A key has either a character or a code, never both and never neither.
  FUZZ_CHECK(key.character != 0 || key.code != 0);
  FUZZ_CHECK(key.character == 0 || key.code == 0);
}

void Feed(KeyDecoder& decoder, std::string_view bytes) {
  const fuzz::Exact piece(bytes);
  watching = true;
  decoder.Feed(piece.View());
  watching = false;
}

std::optional<Keystroke> Next(KeyDecoder& decoder, bool waited) {
  watching = true;
  const std::optional<Keystroke> key = decoder.Next(waited);
  watching = false;
  if (key) CheckKey(*key);
  return key;
}

void Drain(KeyDecoder& decoder, bool waited, Keystrokes& keys) {
  while (const std::optional<Keystroke> key = Next(decoder, waited)) {
    keys.push_back(*key);
  }
  // Without a wait, what is left may still become a key. After one, only a
  // pasted text still open may hold bytes back.
  if (waited && !decoder.InPaste()) FUZZ_CHECK(!decoder.Pending());
}

// The keys of `bytes` fed at once, and fed byte by byte, with no wait.
Keystrokes AtOnce(std::string_view bytes, KeyDecoder& decoder) {
  Keystrokes keys;
  Feed(decoder, bytes);
  Drain(decoder, false, keys);
  return keys;
}
Keystrokes ByteByByte(std::string_view bytes, KeyDecoder& decoder) {
  Keystrokes keys;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    Feed(decoder, bytes.substr(at, 1));
    Drain(decoder, false, keys);
  }
  return keys;
}

void Schedule(std::string_view schedule, std::string_view bytes) {
  KeyDecoder decoder;
  Keystrokes keys;
  // While every piece is followed by taking all keys, the decoder holds at
  // most one unfinished sequence (bounded) or the start of a paste's end
  // marker, so its buffer never needs much more room than one piece.
  constexpr std::size_t HELDMAX = 64;
  bool drained = true;
  std::size_t at = 0;
  for (const char control : schedule) {
    const auto byte = static_cast<unsigned char>(control);
    const std::size_t length =
        std::min<std::size_t>(byte & 15, bytes.size() - at);
    const std::string_view piece = bytes.substr(at, length);
    at += length;
    const unsigned repeats = 1u << (2 * (byte >> 6));
    const bool one = (byte & 0x20) != 0;
    const bool wait = (byte & 0x10) != 0;
    for (unsigned r = 0; r < repeats; ++r) {
      largest = 0;
      Feed(decoder, piece);
      if (drained) FUZZ_CHECK(largest <= 2 * (HELDMAX + piece.size()));
      if (one) {
        if (const std::optional<Keystroke> key = Next(decoder, false)) {
          keys.push_back(*key);
        } else if (wait) {
          if (const std::optional<Keystroke> late = Next(decoder, true))
            keys.push_back(*late);
        }
        drained = false;
      } else {
        Drain(decoder, false, keys);
        if (wait) Drain(decoder, true, keys);
      }
    }
  }
  Feed(decoder, bytes.substr(at));
  Drain(decoder, false, keys);
  Drain(decoder, true, keys);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) return 0;
  const std::size_t count = std::min<std::size_t>(data[0], size - 1);
  const std::string_view schedule = input.substr(1, count);
  const std::string_view bytes = input.substr(1 + count);

  Schedule(schedule, bytes);

  // Without a wait the pieces the bytes come in change nothing.
  KeyDecoder whole;
  KeyDecoder single;
  FUZZ_CHECK(AtOnce(bytes, whole) == ByteByByte(bytes, single));
  FUZZ_CHECK(whole.Pending() == single.Pending());
  FUZZ_CHECK(whole.InPaste() == single.InPaste());

  // Pasted text gives no key, however it is cut, and typing goes on after
  // its end.
  if (bytes.find(kPasteEnd) == std::string_view::npos) {
    std::string pasted;
    pasted.append(PASTESTART).append(bytes).append(kPasteEnd).append("y");
    KeyDecoder one;
    KeyDecoder other;
    const Keystrokes expected = {Keystroke{'y', 0}};
    FUZZ_CHECK(AtOnce(pasted, one) == expected);
    FUZZ_CHECK(ByteByByte(pasted, other) == expected);
    FUZZ_CHECK(!one.InPaste() && !one.Pending());
  }
  return 0;
}
