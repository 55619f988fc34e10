// SPDX-License-Identifier: MIT
// The Windows check and erase: the very file found, held from the check to
// the erase and erased through that handle; refusals as error numbers; the
// handle closed on every way out.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>

#include "platform/search.h"
#include "win32_support.h"

namespace {

using win32test::TempDir;
namespace fs = std::filesystem;

// Runs a new search for one name and returns its record, which the tests then hand to
// CheckOpenable. `details` decides whether that record carries the file's identity. The check on
// FINDFIRST is an EXPECT because gtest's ASSERT macros can't be used in a function that returns a
// value, so a failed search is reported and the test still goes on.
SEARCHREC Found(TempDir& dir, const std::string& name, bool details) {
  SEARCHREC rec;
  EXPECT_EQ(FINDFIRST(dir.Spec(name), ARCHIVE, rec, details), 0) << name;
  return rec;
}

// Nothing of ours holds the file: it can be renamed and renamed back.
bool Free(const fs::path& file) {
  // The suffix goes after the whole name, so "a.tmp" becomes "a.tmp.moved". Should only the second
  // rename fail, the result is false and the file stays under that name.
  const fs::path moved = file.wstring() + L".moved";
  if (MoveFileW(file.c_str(), moved.c_str()) == 0) return false;
  return MoveFileW(moved.c_str(), file.c_str()) != 0;
}

TEST(Win32Files, TheFileCheckedIsHeldAndErasedThroughItsHandle) {
  TempDir dir;
  const fs::path file = dir.File("a.tmp", "content");
  for (const bool details : {true, false}) {
    SEARCHREC found = Found(dir, "a.tmp", details);
    FileHandle target;
    ASSERT_EQ(CheckOpenable(found, target), 0);
    EXPECT_NE(target.opened, 0U);
    CloseFile(target);
    // Until it is erased, nobody renames or deletes it, and it is still
    // open for others to read.
    EXPECT_FALSE(Free(file));
    EXPECT_EQ(DeleteFileW(file.c_str()), 0);
    HANDLE reader =
        CreateFileW(file.c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    ASSERT_EQ(EraseFile(found, target, true), 0);
    EXPECT_FALSE(fs::exists(file));
    // The erase took the file away, so the next round needs a new one under the same name.
    dir.File("a.tmp", "content");
  }
}

// Every refusal closes what it opened: the file can be renamed afterwards.
TEST(Win32Files, RefusalsAreErrorNumbersAndLeaveNothingOpen) {
  TempDir dir;
  const struct {
    const char* what;
    bool details;
    // Run between the search and the check. Lambdas without captures convert to this plain
    // pointer, which is why the directory is passed in.
    void (*change)(TempDir&, const fs::path&);
    int error;
  } cases[] = {
      {"read-only", true,
       [](TempDir&, const fs::path& file) {
         SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
       },
       5},
      {"read-only, nothing shown", false,
       [](TempDir&, const fs::path& file) {
         SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
       },
       5},
      {"replaced since it was found", true,
       [](TempDir& d, const fs::path& file) {
         // Another file takes over the name: its 5 bytes replace the 7 of "content", and its
         // identity differs too.
         d.File("new.tmp", "other");
         MoveFileExW((d.path() / "new.tmp").c_str(), file.c_str(),
                     MOVEFILE_REPLACE_EXISTING);
       },
       2},
      {"written to since it was shown", true,
       [](TempDir&, const fs::path& file) {
         // The same file grows from 7 bytes to 11. The temporary stream closes at the end of the
         // statement, so the bytes are written before the check.
         std::ofstream(file, std::ios::app) << "more";
       },
       2},
      {"gone since it was found", true,
       [](TempDir&, const fs::path& file) { DeleteFileW(file.c_str()); }, 2},
      {"gone before its turn, nothing shown", false,
       [](TempDir&, const fs::path& file) { DeleteFileW(file.c_str()); },
       kVanished},
      {"a directory in its place, nothing shown", false,
       [](TempDir&, const fs::path& file) {
         DeleteFileW(file.c_str());
         CreateDirectoryW(file.c_str(), nullptr);
       },
       kVanished},
      {"a directory in its place", true,
       [](TempDir&, const fs::path& file) {
         DeleteFileW(file.c_str());
         CreateDirectoryW(file.c_str(), nullptr);
       },
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir.File("f.tmp", "content");
    SEARCHREC found = Found(dir, "f.tmp", c.details);
    c.change(dir, file);
    FileHandle target;
    EXPECT_EQ(CheckOpenable(found, target), c.error);
    EXPECT_EQ(target.opened, 0U);
    // Holds only where a file still has the name: the read-only, replaced and appended cases. The
    // others leave nothing or a directory there.
    if (fs::is_regular_file(file)) {
      EXPECT_TRUE(Free(file)) << "a handle was left open";
      SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    std::error_code ignored;
    // Clears a file or a directory alike, so that the next case can create f.tmp; a name already
    // gone is no error.
    fs::remove_all(file, ignored);
  }
}

TEST(Win32Files, AFileAnotherProgramHoldsForItselfIsRefused) {
  TempDir dir;
  const fs::path file = dir.File("busy.tmp", "content");
  SEARCHREC found = Found(dir, "busy.tmp", true);
  // Sharing only reading makes a later open for writing or deleting fail with a sharing violation,
  // 32, which is reported as 5.
  HANDLE other = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ,
                             nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  FileHandle target;
  EXPECT_EQ(CheckOpenable(found, target), 5);
  // Closed before the rename is tried, since this handle would itself block it.
  CloseHandle(other);
  EXPECT_TRUE(Free(file));
}

TEST(Win32Files, EraseWithoutACheckedFileIsNotFound) {
  TempDir dir;
  dir.File("a.tmp");
  SEARCHREC found = Found(dir, "a.tmp", true);
  // Never passed to CheckOpenable, so it holds no file; the erase gives 2 although the name in
  // `found` still exists.
  const FileHandle none;
  EXPECT_EQ(EraseFile(found, none, true), 2);
  EXPECT_TRUE(fs::exists(dir.path() / "a.tmp"));
}

}  // namespace
