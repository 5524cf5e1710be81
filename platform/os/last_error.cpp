#include "platform/os/last_error.hpp"

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

thread_local OsError tlsError = OsError::None;
thread_local int tlsErrno = 0;

}  // namespace

OsError LastError() { return tlsError; }

void SetLastError(OsError error) {
  tlsError = error;
  tlsErrno = 0;
}

OsError ErrorFromErrno(int e) {
  switch (e) {
    case 0: return OsError::None;
    case ENOENT: return OsError::FileNotFound;
    case ENOTDIR: return OsError::PathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case EBUSY:
    case ETXTBSY: return OsError::AccessDenied;
    case EMFILE:
    case ENFILE: return OsError::TooManyOpenFiles;
    case EBADF: return OsError::InvalidHandle;
    case ENOMEM: return OsError::NotEnoughMemory;
    case EEXIST: return OsError::FileExists;
    case EINVAL: return OsError::InvalidParameter;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return OsError::DiskFull;
    case ENAMETOOLONG:
    case ELOOP: return OsError::InvalidName;
    case ENOTEMPTY: return OsError::DirNotEmpty;
    case EXDEV: return OsError::NotSameDevice;
    case ENOSYS:
    case EOPNOTSUPP: return OsError::NotSupported;
    case ETIMEDOUT: return OsError::Timeout;
    default: return OsError::Other;
  }
}

OsError SetLastErrorFromErrno(int errnoValue) {
  tlsError = ErrorFromErrno(errnoValue);
  tlsErrno = errnoValue;
  return tlsError;
}

std::string LastErrorText() {
  std::string text;
  switch (tlsError) {
    case OsError::None: text = "no error"; break;
    case OsError::InvalidFunction: text = "invalid function"; break;
    case OsError::FileNotFound: text = "file not found"; break;
    case OsError::PathNotFound: text = "path not found"; break;
    case OsError::TooManyOpenFiles: text = "too many open files"; break;
    case OsError::AccessDenied: text = "access denied"; break;
    case OsError::InvalidHandle: text = "invalid handle"; break;
    case OsError::NotEnoughMemory: text = "not enough memory"; break;
    case OsError::HandleEof: text = "end of file"; break;
    case OsError::NotSupported: text = "not supported"; break;
    case OsError::FileExists: text = "file exists"; break;
    case OsError::InvalidParameter: text = "invalid parameter"; break;
    case OsError::DiskFull: text = "disk full"; break;
    case OsError::InvalidName: text = "invalid name"; break;
    case OsError::DirNotEmpty: text = "folder not empty"; break;
    case OsError::AlreadyExists: text = "already exists"; break;
    case OsError::NotSameDevice: text = "not the same device"; break;
    case OsError::Timeout: text = "timeout"; break;
    case OsError::Other: text = "system error"; break;
  }
  if (tlsErrno != 0) {
    char buffer[128];
    // GNU strerror_r returns the text, which may or may not live in the buffer.
    const char* message = strerror_r(tlsErrno, buffer, sizeof buffer);
    text += " (";
    text += message;
    text += ")";
  }
  return text;
}

}  // namespace platform
