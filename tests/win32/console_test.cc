// SPDX-License-Identifier: MIT
// The Windows console's key read on a console of the test's own, its input
// put in place of typing: keys that were waiting before a question was
// written answer nothing, nor do keys that come in one burst, while a key
// that comes alone afterwards, or without anything new on the screen, does.
#include "platform/console.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string_view>
#include <thread>

namespace {

// Puts `keys` in the console's input at once, as a paste or fast typing
// would: a key-down and a key-up record for each.
void Type(std::string_view keys) {
  const HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  INPUT_RECORD records[64]{};
  DWORD count = 0;
  for (const char key : keys) {
    for (const bool down : {true, false}) {
      INPUT_RECORD& record = records[count++];
      record.EventType = KEY_EVENT;
      record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
      record.Event.KeyEvent.wRepeatCount = 1;
      record.Event.KeyEvent.wVirtualKeyCode =
          static_cast<WORD>(VkKeyScanW(static_cast<WCHAR>(key)) & 0xFF);
      record.Event.KeyEvent.uChar.UnicodeChar = static_cast<WCHAR>(key);
    }
  }
  DWORD written = 0;
  WriteConsoleInputW(in, records, count, &written);
  CloseHandle(in);
}

// Types `keys` after `delay`, while the test waits in READKEY.
std::thread TypeLater(std::string_view keys, int delay_ms) {
  return std::thread([keys, delay_ms] {
    Sleep(static_cast<DWORD>(delay_ms));
    Type(keys);
  });
}

class Win32Console : public testing::Test {
 protected:
  void SetUp() override {
    const HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    const bool console =
        in != INVALID_HANDLE_VALUE && GetConsoleMode(in, &mode) != 0;
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
    if (!console) {
      GTEST_SKIP() << "no console: these cases run in one (under Wine, in a "
                      "terminal: the Windows end-to-end cases run them so)";
    }
    StartConsole();
    CHECKBREAK(false);
  }
};

TEST_F(Win32Console, KeysWaitingBeforeTheQuestionAnswerNothing) {
  Type("y");
  std::thread later = TypeLater("n", 300);
  WriteText("question");
  EXPECT_EQ(READKEY(), 'n');
  later.join();
  // Nothing new on the screen: a key typed a while after is read as it is.
  Sleep(300);
  Type("q");
  EXPECT_EQ(READKEY(), 'q');
}

TEST_F(Win32Console, KeysThatComeTogetherAnswerNothing) {
  std::thread paste = TypeLater("cd C:\\temp\r", 100);
  std::thread burst = TypeLater("nyy", 400);
  std::thread key = TypeLater("n", 700);
  WriteText("question");
  EXPECT_EQ(READKEY(), 'n');
  paste.join();
  burst.join();
  key.join();
}

// A paste whose end never comes answers nothing, and keys after it count.
TEST_F(Win32Console, APasteWithoutItsEndEndsByItself) {
  std::thread paste = TypeLater("\x1b[200~yy", 100);
  std::thread key = TypeLater("q", 1800);
  WriteText("question");
  EXPECT_EQ(READKEY(), 'q');
  paste.join();
  key.join();
}

}  // namespace
