// SPDX-License-Identifier: MIT
// The Windows directory search on a real directory: which entries it offers,
// the spec forms Windows users type, names without regard to case, and that
// a copy of a search goes on by itself although the directory can only be
// read forwards.
#include "platform/search.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/files.h"
#include "win32_support.h"

namespace {

using win32test::TempDir;
using Names = std::vector<std::string>;

Names Drain(SEARCHREC& rec, int first) {
  Names names;
  for (int error = first; error == 0; error = FINDNEXT(rec)) {
    names.push_back(rec.NAME);
  }
  return names;
}

Names Sorted(Names names) {
  std::sort(names.begin(), names.end());
  return names;
}

Names All(const std::string& spec, bool details = true) {
  SEARCHREC rec;
  const int first = FINDFIRST(spec, ARCHIVE, rec, details);
  return Drain(rec, first);
}

TEST(Win32Search, OffersOrdinaryAndReadOnlyFilesOnly) {
  TempDir dir;
  dir.File("a.tmp");
  SetFileAttributesW(dir.File("readonly.tmp").c_str(), FILE_ATTRIBUTE_READONLY);
  SetFileAttributesW(dir.File("hidden.tmp").c_str(), FILE_ATTRIBUTE_HIDDEN);
  SetFileAttributesW(dir.File("system.tmp").c_str(), FILE_ATTRIBUTE_SYSTEM);
  dir.File("c.txt");
  CreateDirectoryW((dir.path() / "d.tmp").c_str(), nullptr);
  for (const bool details : {false, true}) {
    EXPECT_EQ(Sorted(All(dir.Spec("*.tmp"), details)),
              (Names{"a.tmp", "readonly.tmp"}))
        << "details " << details;
  }
}

TEST(Win32Search, LinksAndJunctionsAreNotOffered) {
  if (win32test::UnderWine()) {
    GTEST_SKIP() << "Wine makes links as host symbolic links and follows "
                    "them: it reports no reparse points";
  }
  TempDir dir;
  dir.File("a.tmp");
  const auto link = dir.path() / "link.tmp";
  if (CreateSymbolicLinkW(link.c_str(), (dir.path() / "a.tmp").c_str(),
                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) == 0) {
    GTEST_SKIP() << "no right to create symbolic links here";
  }
  EXPECT_EQ(All(dir.Spec("*.tmp")), (Names{"a.tmp"}));
}

TEST(Win32Search, NamesMatchWithoutRegardToCaseAndNeverByShortName) {
  TempDir dir;
  for (const char* name : {"notes.bak", "REPORT.BAK", "Draft.Bak", "x.bakx",
                           "a long name.bak", "averyveryverylongname.txt"}) {
    dir.File(name);
  }
  EXPECT_EQ(Sorted(All(dir.Spec("*.bak"))),
            (Names{"Draft.Bak", "REPORT.BAK", "a long name.bak", "notes.bak"}));
  EXPECT_EQ(Sorted(All(dir.Spec("report.*"))), (Names{"REPORT.BAK"}));
  EXPECT_EQ(Sorted(All(dir.Spec("?????.bak"))),
            (Names{"Draft.Bak", "notes.bak"}));
  // The short names that Windows gives long names (AVERYV~1.TXT) and the
  // name parts they cut are no names of ours.
  EXPECT_EQ(All(dir.Spec("*~*")), Names{});
  EXPECT_EQ(All(dir.Spec("*.bakx")), (Names{"x.bakx"}));
  EXPECT_EQ(All(dir.Spec("*.ba")), Names{});
}

TEST(Win32Search, NamesBeyondAsciiAreKeptAndMatched) {
  TempDir dir;
  std::ofstream(dir.path() / L"caf\u00E9.tmp") << "";
  std::ofstream(dir.path() / L"\u00C9T\u00C9.tmp") << "";
  EXPECT_EQ(Sorted(All(dir.Spec("*.tmp"))),
            (Names{"caf\xC3\xA9.tmp", "\xC3\x89T\xC3\x89.tmp"}));
  // Case folds beyond ASCII too; "?" is one whole character.
  EXPECT_EQ(All(win32test::Utf8(dir.path() / L"\u00E9t\u00E9.tmp")),
            (Names{"\xC3\x89T\xC3\x89.tmp"}));
  EXPECT_EQ(All(dir.Spec("caf?.tmp")), (Names{"caf\xC3\xA9.tmp"}));
}

// A spec reaches the search as typed, in UTF-8, whatever the program's code
// page lacks: no character of it turns into a look-alike or a "?".
TEST(Win32Search, SpecsOutsideTheCodePageMatchOnlyTheirNames) {
  TempDir dir;
  for (const wchar_t* name :
       {L"\u0416x.tmp", L"ax.tmp", L"bx.tmp", L"\u6F22\u5B57.tmp", L"e1.tmp",
        L"\uFF0A.tmp", L"\U0001F600.tmp", L"zz.tmp"}) {
    std::ofstream(dir.path() / name) << "";
  }
  const struct {
    const char* pattern;
    Names names;
  } cases[] = {
      {"\xD0\x96x.tmp", {"\xD0\x96x.tmp"}},  // Cyrillic
      {"\xD0\xB6?.tmp", {"\xD0\x96x.tmp"}},  // and folded
      {"\xE6\xBC\xA2\xE5\xAD\x97.tmp",
       {"\xE6\xBC\xA2\xE5\xAD\x97.tmp"}},          // CJK
      {"\xEF\xBC\x8A.tmp", {"\xEF\xBC\x8A.tmp"}},  // a full-width "*"
      {"?.tmp", {"\xEF\xBC\x8A.tmp", "\xF0\x9F\x98\x80.tmp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(Sorted(All(dir.Spec(c.pattern))), Sorted(c.names));
  }
}

// The spec's directory as typed: either separator, relative paths, a drive
// with or without a directory, the device form of a path.
TEST(Win32Search, SpecFormsWindowsUsersType) {
  TempDir dir;
  dir.File("top.o");
  CreateDirectoryW((dir.path() / "src").c_str(), nullptr);
  dir.File("src\\a.o");
  const std::wstring saved = std::filesystem::current_path().wstring();
  ASSERT_NE(SetCurrentDirectoryW((dir.path() / "src").c_str()), 0);
  const std::string full = win32test::Utf8(dir.path());
  std::string forward = full;
  std::replace(forward.begin(), forward.end(), '\\', '/');
  const std::string drive = full.substr(0, 2);  // "C:"
  const struct {
    std::string spec;
    Names names;
  } cases[] = {
      {full + "\\*.o", {"top.o"}},
      {forward + "/*.o", {"top.o"}},
      {forward + "/src\\*.o", {"a.o"}},
      {"*.o", {"a.o"}},
      {"..\\*.o", {"top.o"}},
      {"../src/*.o", {"a.o"}},
      {".\\*.o", {"a.o"}},
      {drive + "*.o", {"a.o"}},  // the drive's current directory
      {full + "\\src\\", {}},    // a spec ending in a separator
      {full + "\\missing\\*.o", {}},
      {full + "\\top.o\\*", {}},  // not a directory
      {"\\\\?\\" + full + "\\*.o", {"top.o"}},
      {"\\\\?\\" + full + "\\src\\*.O", {"a.o"}},
      {"\\\\?\\" + drive + "*.o", {}},  // the volume, not a directory
  };
  for (const auto& c : cases) {
    EXPECT_EQ(All(c.spec), c.names) << c.spec;
  }
  SetCurrentDirectoryW(saved.c_str());
}

// A spec whose directory leads nowhere finds nothing, and that is no
// failure of the search (the pass goes on silently); only a directory that
// exists but can't be read is one.
TEST(Win32Search, SpecsThatLeadNowhereAreNoFailure) {
  TempDir dir;
  dir.File("top.o");
  const std::string full = win32test::Utf8(dir.path());
  for (const std::string& spec :
       {full + "\\missing\\*.o", full + "\\top.o\\*.o", full + "\\a<b\\*.o",
        full + "\\*.none"}) {
    SEARCHREC rec;
    const int error = FINDFIRST(spec, ARCHIVE, rec, true);
    EXPECT_NE(error, 0) << spec;
    EXPECT_FALSE(SearchFailed(error)) << spec << ": " << error;
  }
}

// A directory too long for the paths of old is searched in the long-path
// form, "." and ".." in it resolved first as the system would.
TEST(Win32Search, LongDirectoriesAreFound) {
  TempDir dir;
  std::wstring path = dir.path().wstring();
  std::string spec = win32test::Utf8(dir.path());
  while (path.size() < 300) {
    const std::wstring name(40, L'd');
    path += L"\\" + name;
    spec += "\\" + std::string(40, 'd');
    // Made in the long-path form, which every system takes.
    ASSERT_NE(CreateDirectoryW((L"\\\\?\\" + path).c_str(), nullptr), 0);
  }
  const std::wstring file = L"\\\\?\\" + path + L"\\deep.tmp";
  const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  CloseHandle(handle);
  EXPECT_EQ(All(spec + "\\*.tmp"), (Names{"deep.tmp"}));
  EXPECT_EQ(All(spec + "\\.\\x\\..\\/*.tmp"), (Names{"deep.tmp"}));
  // Removed here, in the form the temporary directory's removal can't use.
  DeleteFileW(file.c_str());
  while (path.size() > dir.path().wstring().size()) {
    RemoveDirectoryW((L"\\\\?\\" + path).c_str());
    path.resize(path.rfind(L'\\'));
  }
}

TEST(Win32Search, DetailsCarrySizeTimeAndIdentity) {
  TempDir dir;
  const auto file = dir.File("f.tmp", std::string(12345, 'x'));
  // 1981-01-01 00:00:00 UTC.
  const ULONGLONG ticks = (347155200ULL + 11644473600ULL) * 10000000ULL;
  const FILETIME when{static_cast<DWORD>(ticks),
                      static_cast<DWORD>(ticks >> 32)};
  HANDLE handle = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  SetFileTime(handle, nullptr, nullptr, &when);
  BY_HANDLE_FILE_INFORMATION info{};
  GetFileInformationByHandle(handle, &info);
  CloseHandle(handle);

  SEARCHREC rec;
  ASSERT_EQ(FINDFIRST(dir.Spec("F.TMP"), ARCHIVE, rec, true), 0);
  EXPECT_EQ(rec.NAME, "f.tmp");
  EXPECT_EQ(rec.SIZE, 12345);
  EXPECT_EQ(rec.TIME, 347155200);
  EXPECT_TRUE(rec.identified);
  EXPECT_EQ(rec.identity.device, info.dwVolumeSerialNumber);
  EXPECT_EQ(rec.identity.inode,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                info.nFileIndexLow);
  // Without details the check before the erase takes the file the name
  // leads to at its turn.
  ASSERT_EQ(FINDFIRST(dir.Spec("f.tmp"), ARCHIVE, rec, false), 0);
  EXPECT_FALSE(rec.identified);
}

// `count` files n0, n1, ...: enough that the directory is read in several
// pieces. Their names in the order the search delivers them.
Names ManyFiles(TempDir& dir, int count) {
  for (int i = 0; i < count; ++i) {
    dir.File("n" + std::to_string(i));
  }
  return All(dir.Spec("n*"), false);
}

// Enough files that the directory is read in several pieces, and a copy
// made at the start, inside the first read and at the very end.
TEST(Win32Search, CopyGoesOnByItselfAcrossReads) {
  TempDir dir;
  const Names expected = ManyFiles(dir, 2500);
  ASSERT_EQ(expected.size(), 2500U);
  for (const std::size_t at : {std::size_t{0}, std::size_t{100},
                               std::size_t{1800}, expected.size() - 1}) {
    SEARCHREC original;
    int error = FINDFIRST(dir.Spec("n*"), ARCHIVE, original, true);
    for (std::size_t i = 0; i < at && error == 0; ++i) {
      error = FINDNEXT(original);
    }
    ASSERT_EQ(error, 0);
    ASSERT_EQ(original.NAME, expected[at]);
    {
      SEARCHREC copy = original;
      EXPECT_EQ(Drain(copy, 0), Names(expected.begin() + at, expected.end()));
    }
    EXPECT_EQ(Drain(original, FINDNEXT(original)),
              Names(expected.begin() + at + 1, expected.end()))
        << "original resumed after a copy at " << at;
  }
}

// What a run does: the pass erases the file it is at, a listing's copy
// reads to the end, and the pass goes on with the files after it.
TEST(Win32Search, PassGoesOnAfterAListingPastItsErasedFile) {
  TempDir dir;
  const Names expected = ManyFiles(dir, 1500);
  SEARCHREC pass;
  int error = FINDFIRST(dir.Spec("n*"), ARCHIVE, pass, true);
  for (std::size_t i = 0; i < 700 && error == 0; ++i) {
    error = FINDNEXT(pass);
  }
  ASSERT_EQ(error, 0);
  {
    SEARCHREC listing = pass;
    EXPECT_EQ(Drain(listing, 0), Names(expected.begin() + 700, expected.end()));
  }
  FileHandle target;
  ASSERT_EQ(CheckOpenable(pass, target), 0);
  ASSERT_EQ(EraseFile(pass, target, true), 0);
  {
    SEARCHREC listing = pass;
    EXPECT_EQ(Drain(listing, FINDNEXT(listing)),
              Names(expected.begin() + 701, expected.end()));
  }
  EXPECT_EQ(Drain(pass, FINDNEXT(pass)),
            Names(expected.begin() + 701, expected.end()));
}

TEST(Win32Search, AlternatingCopiesKeepTheirPlaces) {
  TempDir dir;
  const Names expected = ManyFiles(dir, 1500);
  SEARCHREC a;
  ASSERT_EQ(FINDFIRST(dir.Spec("n*"), ARCHIVE, a, true), 0);
  SEARCHREC b = a;
  Names seen_a{a.NAME};
  Names seen_b{b.NAME};
  int ea = 0;
  int eb = 0;
  while (ea == 0 || eb == 0) {
    if (ea == 0 && (ea = FINDNEXT(a)) == 0) seen_a.push_back(a.NAME);
    for (int twice = 0; twice < 2; ++twice) {
      if (eb == 0 && (eb = FINDNEXT(b)) == 0) seen_b.push_back(b.NAME);
    }
  }
  EXPECT_EQ(seen_a, expected);
  EXPECT_EQ(seen_b, expected);
}

}  // namespace
