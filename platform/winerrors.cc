// SPDX-License-Identifier: MIT
#include "platform/winerrors.h"

#include "platform/errors.h"

namespace {

// Values of the Windows error codes, which are fixed by the system.
namespace winerror {
constexpr unsigned long FILENOTFOUND = 2, PATHNOTFOUND = 3, TOOMANYOPEN = 4,
                        ACCESSDENIED = 5, INVALIDDRIVE = 15, WRITEPROTECT = 19,
                        GENFAILURE = 31, SHARINGVIOLATION = 32,
                        LOCKVIOLATION = 33, BADNETPATH = 53, BADNETNAME = 67,
                        INVALIDNAME = 123, BADPATHNAME = 161,
                        FILENAMETOOLONG = 206, DIRECTORY = 267,
                        DELETEPENDING = 303, STOPPEDONSYMLINK = 681,
                        USERMAPPEDFILE = 1224, CANTRESOLVEFILENAME = 1921;
}  // namespace winerror

}  // namespace

int WIN32ERRORNUMBER(unsigned long systemerror) {
  // The disk faults that DOS reported through its critical-error handler
  // come in the same order as its fault numbers 0 to 12.
  if (systemerror >= winerror::WRITEPROTECT &&
      systemerror <= winerror::GENFAILURE) {
    return doserror::READONLYFS +
           static_cast<int>(systemerror - winerror::WRITEPROTECT);
  }
  switch (systemerror) {
    case winerror::FILENOTFOUND:
    case winerror::DELETEPENDING:
      return doserror::NOTFOUND;
    case winerror::PATHNOTFOUND:
    case winerror::INVALIDDRIVE:
    case winerror::BADNETPATH:
    case winerror::BADNETNAME:
    case winerror::INVALIDNAME:
    case winerror::BADPATHNAME:
    case winerror::FILENAMETOOLONG:
    case winerror::DIRECTORY:
    case winerror::CANTRESOLVEFILENAME:
    case winerror::STOPPEDONSYMLINK:
      return doserror::PATHNOTFOUND;
    case winerror::TOOMANYOPEN:
      return doserror::TOOMANYOPEN;
    case winerror::ACCESSDENIED:
    case winerror::SHARINGVIOLATION:
    case winerror::LOCKVIOLATION:
    case winerror::USERMAPPEDFILE:
      return doserror::REFUSED;
    default:
      return doserror::DISKFAULT;
  }
}
