// SPDX-License-Identifier: MIT
#include "platform/core/winerrors.h"

#include "platform/core/errors.h"

namespace {

// Values of the Windows error codes, which are fixed by the system.
namespace winerror {
constexpr unsigned long kFileNotFound = 2, kPathNotFound = 3, kTooManyOpen = 4,
                        kAccessDenied = 5, kNotEnoughMemory = 8,
                        kOutOfMemory = 14, kInvalidDrive = 15,
                        kWriteProtect = 19, kGenFailure = 31,
                        kSharingViolation = 32, kLockViolation = 33,
                        kBadNetPath = 53, kBadNetName = 67, kInvalidName = 123,
                        kBadPathName = 161, kFileNameTooLong = 206,
                        kDirectory = 267, kDeletePending = 303,
                        kStoppedOnSymlink = 681, kUserMappedFile = 1224,
                        kCantResolveFileName = 1921;
}  // namespace winerror

}  // namespace

int Win32ErrorNumber(unsigned long systemerror) {
  // The disk faults that DOS reported through its critical-error handler
  // come in the same order as its fault numbers 0 to 12.
  if (systemerror >= winerror::kWriteProtect &&
      systemerror <= winerror::kGenFailure) {
    return doserror::kReadOnlyFs +
           static_cast<int>(systemerror - winerror::kWriteProtect);
  }
  switch (systemerror) {
    case winerror::kFileNotFound:
    case winerror::kDeletePending:
      return doserror::kNotFound;
    case winerror::kPathNotFound:
    case winerror::kInvalidDrive:
    case winerror::kBadNetPath:
    case winerror::kBadNetName:
    case winerror::kInvalidName:
    case winerror::kBadPathName:
    case winerror::kFileNameTooLong:
    case winerror::kDirectory:
    case winerror::kCantResolveFileName:
    case winerror::kStoppedOnSymlink:
      return doserror::kPathNotFound;
    case winerror::kTooManyOpen:
      return doserror::kTooManyOpen;
    case winerror::kAccessDenied:
    case winerror::kSharingViolation:
    case winerror::kLockViolation:
    case winerror::kUserMappedFile:
      return doserror::kRefused;
    case winerror::kNotEnoughMemory:
    case winerror::kOutOfMemory:
      return doserror::kNoMemory;
    default:
      return doserror::kDiskFault;
  }
}
