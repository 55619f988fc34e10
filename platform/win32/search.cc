// SPDX-License-Identifier: MIT
// Directory search on Windows: the spec's directory opened as typed (split
// at its real root, a long one in the long-path form), its entries
// enumerated through that handle, names matched case-insensitively by the
// Windows rules of the program's own matcher.
#include "platform/search.h"

#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/errors.h"
#include "platform/core/pattern.h"
#include "platform/core/reparsetag.h"
#include "platform/core/winerrors.h"
#include "platform/core/winspec.h"
#include "platform/win32/shared.h"

// ntdll's, which these headers do not declare.
extern "C" WCHAR NTAPI RtlUpcaseUnicodeChar(WCHAR unit);

namespace {

// One read of the directory; the only memory a search holds, however big
// the directory is.
constexpr std::size_t kReadWords = 8192;  // 64 KiB, aligned for the entries

// resume: the number of the directory read the record stands in, and the
// offset of its next entry there; kReadEnd when that read is used up.
constexpr std::uint64_t kReadEnd = 0xFFFFFFFF;

// What ReadEntries gives at the end of the directory.
constexpr int kNoMoreEntries = -1;

// Entries that are no files of the search's kind whatever its mask: devices.
// Reparse points are files only with a tag that says so (PlainFileTag):
// links, junctions and mount points never are.
constexpr DWORD kNeverOffered = FILE_ATTRIBUTE_DEVICE;

std::uint64_t Resume(std::uint64_t read, std::uint64_t offset) {
  return (read << 32) | offset;
}

// Names compare as the file system compares them, without regard to case:
// by the system's own upper-case table, which no locale changes.
void Fold(std::wstring& text) {
  for (wchar_t& unit : text) {
    unit = RtlUpcaseUnicodeChar(unit);
  }
}

}  // namespace

struct DirStream {
  DirStream() = default;
  DirStream(const DirStream&) = delete;
  DirStream& operator=(const DirStream&) = delete;
  ~DirStream() {
    if (directory != INVALID_HANDLE_VALUE) CloseHandle(directory);
  }

  HANDLE directory = INVALID_HANDLE_VALUE;
  DWORD volume = 0;                  // the directory's volume serial number
  std::vector<std::uint64_t> words;  // the last read of entries
  std::uint64_t reads = 0;           // its number; 0 before the first one
  bool at_end = false;
  std::wstring last;     // the name of the last entry of that read
  std::wstring pattern;  // the spec's name pattern, folded
  // Per entry, kept to spare an allocation for each name.
  std::wstring folded;
};

namespace {

int OpenDirectory(const std::wstring& path, std::shared_ptr<DirStream>& out) {
  HANDLE directory = CreateFileW(
      path.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (directory == INVALID_HANDLE_VALUE) {
    return Win32ErrorNumber(GetLastError());
  }
  auto stream = std::make_shared<DirStream>();
  stream->directory = directory;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(directory, &info) == 0) {
    return Win32ErrorNumber(GetLastError());
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return doserror::kPathNotFound;
  }
  stream->volume = info.dwVolumeSerialNumber;
  out = std::move(stream);
  return 0;
}

// Reads the next entries of the directory: 0, kNoMoreEntries, or an error
// number.
int ReadEntries(DirStream& stream) {
  if (stream.at_end) return kNoMoreEntries;
  if (stream.words.empty()) stream.words.resize(kReadWords);
  const auto sort = stream.reads == 0 ? FileIdBothDirectoryRestartInfo
                                      : FileIdBothDirectoryInfo;
  if (GetFileInformationByHandleEx(
          stream.directory, sort, stream.words.data(),
          static_cast<DWORD>(stream.words.size() * sizeof(std::uint64_t))) ==
      0) {
    const DWORD error = GetLastError();
    stream.at_end = true;
    return error == ERROR_NO_MORE_FILES ? kNoMoreEntries
                                        : Win32ErrorNumber(error);
  }
  ++stream.reads;
  const auto* base =
      reinterpret_cast<const unsigned char*>(stream.words.data());
  const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(base);
  while (entry->NextEntryOffset != 0) {
    base += entry->NextEntryOffset;
    entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(base);
  }
  stream.last.assign(entry->FileName, entry->FileNameLength / sizeof(WCHAR));
  return 0;
}

// The directory is enumerated once, forwards; it can't be positioned. A
// record that shares its stream with another (a copy) and needs more than
// the shared read holds goes on through a handle of its own instead, so
// that the other record finds the stream where it left it: the new handle
// is enumerated up to the last entry of the shared read. Only the copy pays,
// and only when it reads past what the two have in common.
int Fork(SEARCHREC& rec) {
  const DirStream& shared = *rec.FILL;
  // Opened relative to the shared handle, so that it is the same directory
  // whatever became of its path.
  std::uintptr_t again = 0;
  if (const unsigned long error = OpenRelative(
          DirectoryHandle(shared), {}, FILE_LIST_DIRECTORY | SYNCHRONIZE,
          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
          FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, again);
      error != 0) {
    return Win32ErrorNumber(error);
  }
  auto own = std::make_shared<DirStream>();
  own->directory = AsHandle(again);
  own->volume = shared.volume;
  own->pattern = shared.pattern;
  const std::wstring last = shared.last;
  for (;;) {
    if (const int got = ReadEntries(*own); got != 0) {
      rec.FILL = std::move(own);
      rec.resume = Resume(rec.FILL->reads, kReadEnd);
      return got == kNoMoreEntries ? 0 : got;
    }
    const auto* base =
        reinterpret_cast<const unsigned char*>(own->words.data());
    std::uint64_t offset = 0;
    for (;;) {
      const auto* entry =
          reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(base + offset);
      const std::wstring_view name(entry->FileName,
                                   entry->FileNameLength / sizeof(WCHAR));
      const std::uint64_t next = entry->NextEntryOffset == 0
                                     ? kReadEnd
                                     : offset + entry->NextEntryOffset;
      if (name == last) {
        rec.FILL = std::move(own);
        rec.resume = Resume(rec.FILL->reads, next);
        return 0;
      }
      if (next == kReadEnd) break;
      offset = next;
    }
  }
}

}  // namespace

std::uintptr_t DirectoryHandle(const DirStream& stream) {
  return reinterpret_cast<std::uintptr_t>(stream.directory);
}

unsigned long OpenRelative(std::uintptr_t directory, std::wstring_view name,
                           unsigned long access, unsigned long share,
                           unsigned long options, std::uintptr_t& handle) {
  handle = 0;
  UNICODE_STRING object{};
  object.Buffer = const_cast<wchar_t*>(name.data());
  object.Length = object.MaximumLength =
      static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes{};
  attributes.Length = sizeof attributes;
  attributes.RootDirectory = AsHandle(directory);
  attributes.ObjectName = &object;
  attributes.Attributes = OBJ_CASE_INSENSITIVE;
  IO_STATUS_BLOCK status{};
  HANDLE opened = nullptr;
  const NTSTATUS result =
      NtOpenFile(&opened, access, &attributes, &status, share, options);
  // Windows calls this one "access denied", which would hide that the name
  // now leads to something else.
  constexpr auto kFileIsADirectory = static_cast<NTSTATUS>(0xC00000BA);
  if (result == kFileIsADirectory) {
    return ERROR_DIRECTORY;
  }
  if (result < 0) {
    return RtlNtStatusToDosError(result);
  }
  handle = reinterpret_cast<std::uintptr_t>(opened);
  return 0;
}

// Names are Unicode here, and the console shows them so: every search
// matches them by Windows's rules, a "?" one whole character.
void MatchNamesAsUtf8(bool /*utf8*/) {}

int FINDFIRST(std::string_view spec, std::uint8_t attr, SEARCHREC& rec,
              bool details) {
  rec = SEARCHREC{};
  rec.ATTR = attr;
  rec.details = details;
  // Parameters come as typed, in UTF-8 (platform/args.h).
  if (spec.find('\0') != std::string_view::npos) {
    return doserror::kPathNotFound;
  }
  const WindowsSpecParts parts = SplitWindowsSpec(spec);
  if (parts.pattern.empty()) {
    return doserror::kNotFound;
  }
  if (const int error = OpenDirectory(WideName(parts.directory), rec.FILL);
      error != 0) {
    return error;
  }
  rec.pattern = parts.pattern;
  rec.FILL->pattern = WideName(parts.pattern);
  Fold(rec.FILL->pattern);
  rec.resume = Resume(0, kReadEnd);
  return FINDNEXT(rec);
}

int FINDNEXT(SEARCHREC& rec) {
  if (rec.FILL == nullptr) {
    return doserror::kNotFound;
  }
  for (;;) {
    DirStream* stream = rec.FILL.get();
    const std::uint64_t read = rec.resume >> 32;
    const std::uint64_t offset = rec.resume & kReadEnd;
    if (read != stream->reads) {
      // Only a record that reads on alone moves a stream, so this can't
      // happen; if it ever does, the record has lost its place.
      return doserror::kNotFound;
    }
    if (offset == kReadEnd) {
      if (stream->at_end) {
        return doserror::kNotFound;
      }
      if (rec.FILL.use_count() > 1 && read != 0) {
        if (const int error = Fork(rec); error != 0) return error;
        continue;
      }
      if (const int got = ReadEntries(*stream); got != 0) {
        return got == kNoMoreEntries ? doserror::kNotFound : got;
      }
      rec.resume = Resume(stream->reads, 0);
      continue;
    }
    const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(
        reinterpret_cast<const unsigned char*>(stream->words.data()) + offset);
    rec.resume = Resume(read, entry->NextEntryOffset == 0
                                  ? kReadEnd
                                  : offset + entry->NextEntryOffset);
    if ((entry->FileAttributes & kNeverOffered) != 0 ||
        !Offers(rec.ATTR, static_cast<std::uint8_t>(entry->FileAttributes))) {
      continue;
    }
    // A reparse point's tag stands where the entry's extended attributes'
    // size would.
    if ((entry->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        !PlainFileTag(entry->EaSize)) {
      continue;
    }
    const std::wstring_view name(entry->FileName,
                                 entry->FileNameLength / sizeof(WCHAR));
    stream->folded.assign(name);
    Fold(stream->folded);
    if (!MatchWindowsName(Units(stream->pattern), Units(stream->folded))) {
      continue;
    }
    rec.NAME = NarrowName(name);
    // The entry says all there is to know; it is kept only while files are
    // shown, as on every platform, so that in a run that shows nothing a
    // name gone before its turn is passed over.
    rec.identified = rec.details;
    rec.SIZE = rec.TIME = 0;
    rec.identity = FileIdentity{};
    rec.look = FileLook{};
    if (rec.details) {
      rec.look.size = entry->EndOfFile.QuadPart;
      rec.look.modified = EpochNanoseconds(entry->LastWriteTime.QuadPart);
      rec.look.changed = EpochNanoseconds(entry->ChangeTime.QuadPart);
      rec.SIZE = rec.look.size;
      rec.TIME = rec.look.modified / 1000000000LL;
      rec.identity.device = stream->volume;
      rec.identity.inode = static_cast<std::uint64_t>(entry->FileId.QuadPart);
    }
    return 0;
  }
}

DATETIME UNPACKTIME(std::int64_t time) {
  DATETIME dt;
  const std::int64_t ticks = time * 10000000LL + 116444736000000000LL;
  FILETIME file{static_cast<DWORD>(ticks & 0xFFFFFFFF),
                static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32)};
  SYSTEMTIME universal{};
  SYSTEMTIME local{};
  if (ticks < 0 || FileTimeToSystemTime(&file, &universal) == 0 ||
      SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local) == 0) {
    return dt;
  }
  dt.YEAR = local.wYear;
  dt.MONTH = local.wMonth;
  dt.DAY = local.wDay;
  dt.HOUR = local.wHour;
  dt.MIN = local.wMinute;
  dt.SEC = local.wSecond;
  return dt;
}
