// SPDX-License-Identifier: MIT
// Checking and erasing the file found, on Windows: the file is opened
// relative to its search's directory for reading, writing and deletion,
// checked through that handle, and erased through it, so that the file
// erased is the very file checked.
#include "platform/files.h"

#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <string>

#include "platform/core/errors.h"
#include "platform/core/reparsetag.h"
#include "platform/core/winerrors.h"
#include "platform/win32/shared.h"

namespace {

// NtOpenFile's DELETE, read and write access, as CreateFile asks for them.
constexpr unsigned long kAccess =
    GENERIC_READ | GENERIC_WRITE | DELETE | SYNCHRONIZE | FILE_READ_ATTRIBUTES;

// Others may go on reading and writing the file, but nobody may rename or
// delete it while it is held: the name shown is the name erased.
constexpr unsigned long kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

// A file, never a directory; the link itself, never what it leads to.
constexpr unsigned long kOptions = FILE_NON_DIRECTORY_FILE |
                                   FILE_OPEN_REPARSE_POINT |
                                   FILE_SYNCHRONOUS_IO_NONALERT;

// The class of FILE_DISPOSITION_INFO_EX (Windows 10 1607 on), which these
// headers do not name yet.
constexpr auto kDispositionEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

void Close(std::uintptr_t handle) {
  if (handle != 0) CloseHandle(AsHandle(handle));
}

// Whether the open file still looks as `shown` recorded it (when it was
// shown at all): the same size, last change and last status change.
// A look that can't be read is no look as shown.
bool OpenLooksAsShown(HANDLE handle, const FileHandle& shown) {
  if (!shown.looked) return true;
  FILE_BASIC_INFO basic{};
  FILE_STANDARD_INFO standard{};
  if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic,
                                   sizeof basic) == 0 ||
      GetFileInformationByHandleEx(handle, FileStandardInfo, &standard,
                                   sizeof standard) == 0) {
    return false;
  }
  FileLook now;
  now.size = standard.EndOfFile.QuadPart;
  now.modified = EpochNanoseconds(basic.LastWriteTime.QuadPart);
  now.changed = EpochNanoseconds(basic.ChangeTime.QuadPart);
  return LooksAsShown(shown, now);
}

// The reparse tag of an open file; 0, which no tag is, when it can't be
// read.
std::uint32_t ReparseTag(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag,
                                   sizeof tag) == 0) {
    return 0;
  }
  return tag.ReparseTag;
}

}  // namespace

int CheckOpenable(const SEARCHREC& found, FileHandle& target) {
  target = FileHandle{};
  if (found.FILL == nullptr) {
    return doserror::kNotFound;
  }
  const std::wstring name = WideName(found.NAME);
  std::uintptr_t opened = 0;
  if (const unsigned long error =
          OpenRelative(DirectoryHandle(*found.FILL), name, kAccess, kShare,
                       kOptions, opened);
      error != 0) {
    if (error == ERROR_DIRECTORY) {
      return Gone(found);
    }
    const int number = Win32ErrorNumber(error);
    return number == doserror::kNotFound ? Gone(found) : number;
  }
  HANDLE const handle = AsHandle(opened);
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info) == 0) {
    const int number = Win32ErrorNumber(GetLastError());
    Close(opened);
    return number;
  }
  const std::uint64_t index =
      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
      info.nFileIndexLow;
  // A plain file on a disk: no link, junction or other reparse point taken
  // for the name (a cloud placeholder or a deduplicated or compressed file
  // is a plain file), no device.
  if ((info.dwFileAttributes &
       (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0 ||
      ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
       !PlainFileTag(ReparseTag(handle))) ||
      GetFileType(handle) != FILE_TYPE_DISK) {
    Close(opened);
    return Gone(found);
  }
  // Another file took the name since it was found.
  FileIdentity identity;
  identity.device = info.dwVolumeSerialNumber;
  identity.inode = index;
  if (found.identified && !SameFile(identity, found.identity)) {
    Close(opened);
    return doserror::kNotFound;
  }
  // The read-only attribute refuses the file, whoever asks, even where the
  // system let the open through.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    Close(opened);
    return doserror::kRefused;
  }
  // The file shown was written to since (file ids are positions on FAT, and
  // soon handed out again there).
  target.looked = found.identified;
  target.look = found.look;
  if (!OpenLooksAsShown(handle, target)) {
    Close(opened);
    target = FileHandle{};
    return doserror::kNotFound;
  }
  target.identity = identity;
  target.opened = opened;
  return 0;
}

// The file stays open until it is erased.
void CloseFile(FileHandle& /*target*/) {}

// The handle held since the check is the file, whatever became of its
// name; but others may write to it while it is held, so after a wait a
// shown file must still look as shown.
int EraseFile(const SEARCHREC& /*found*/, const FileHandle& target,
              bool waited) {
  if (target.opened == 0) {
    return doserror::kNotFound;
  }
  HANDLE const handle = AsHandle(target.opened);
  if (waited && !OpenLooksAsShown(handle, target)) {
    CloseHandle(handle);
    return doserror::kNotFound;
  }
  // With POSIX semantics the name goes at once, even while others hold the
  // file open; older systems know only the disposition that takes effect
  // when the last handle is closed.
  FILE_DISPOSITION_INFO_EX posix{FILE_DISPOSITION_FLAG_DELETE |
                                 FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
  DWORD error = 0;
  if (SetFileInformationByHandle(handle, kDispositionEx, &posix,
                                 sizeof posix) == 0) {
    FILE_DISPOSITION_INFO classic{TRUE};
    if (SetFileInformationByHandle(handle, FileDispositionInfo, &classic,
                                   sizeof classic) == 0) {
      error = GetLastError();
    }
  }
  if (CloseHandle(handle) == 0 && error == 0) {
    error = GetLastError();
  }
  return error == 0 ? 0 : Win32ErrorNumber(error);
}
