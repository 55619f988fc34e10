// SPDX-License-Identifier: MIT
#include "platform/core/keypace.h"

// Judges a key by two elapsed times, the question's first.
KeyPace KeyClock::AtQuestion(std::int64_t now) {
  // Computed before last_key_ is overwritten, or the gap would be 0.
  const bool close = any_key_ && now - last_key_ < kKeyGapMs;
  any_key_ = true;
  last_key_ = now;
  if (now - shown_ < kReadingTimeMs) return KeyPace::kTooSoon;
  if (close) return KeyPace::kTooClose;
  return KeyPace::kAnswers;
}
