// SPDX-License-Identifier: MIT
// The pace at which a person answers: a key answers a question only once a
// person could have read it, and only when it is a key of its own, not one
// of a burst or of a held key's repeats. Pure: the console hands in the
// times.
#ifndef ZAP_PLATFORM_CORE_KEYPACE_H
#define ZAP_PLATFORM_CORE_KEYPACE_H

#include <cstdint>

// How long a question must have been on the screen before a key answers
// it, counted from just before it was written: the least time in which a
// person sees a new line and decides about it. A key sooner than that was
// typed for something else (a command typed ahead while the shell was
// busy, the rest of a burst meant for the question before).
inline constexpr std::int64_t kReadingTimeMs = 200;

// How long after the key before it a key must come to answer anything: the
// keys of a burst, a paste the terminal did not mark, and a held key's
// repeats (25 to 40 a second) come faster than that, however long they go
// on; two keys pressed one after the other by hand come slower.
inline constexpr std::int64_t kKeyGapMs = 150;

// What becomes of a key at a question.
enum class KeyPace {
  kAnswers,   // it counts
  kTooSoon,   // the question had not been on the screen long enough
  kTooClose,  // it came too soon after the key before it
};

class KeyClock {
 public:
  // A question or pause line was written at `now`.
  void Shown(std::int64_t now) { shown_ = now; }

  // A key read at `now` at a question: whether it answers it. Every key
  // counts as the key before the next one, whether it answered or not, so
  // that a burst or a held key answers nothing after its first key.
  KeyPace AtQuestion(std::int64_t now);

  // A key read at `now` at a pause, which it always goes on from (a pause
  // asks nothing); it still counts as the key before the next one.
  void AtPause(std::int64_t now) {
    any_key_ = true;
    last_key_ = now;
  }

 private:
  std::int64_t shown_ = 0;
  bool any_key_ = false;
  std::int64_t last_key_ = 0;
};

#endif
