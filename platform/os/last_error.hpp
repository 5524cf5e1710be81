#pragma once

// The error code of the last failed call of this layer, kept per thread like the Windows last
// error, and with the Windows numbers the callers compare against (file not found is 2, path
// not found 3, invalid name 123, ...). Every function of platform/os that reports failure by its
// return value sets it; a successful call leaves it unchanged unless its header says otherwise.

#include <cstdint>
#include <string>

namespace platform {

enum class OsError : uint32_t {
  None = 0,
  InvalidFunction = 1,    // the operation is not supported by this object
  FileNotFound = 2,
  PathNotFound = 3,       // a folder on the way does not exist or is not a folder
  TooManyOpenFiles = 4,
  AccessDenied = 5,       // also: deleting a folder as a file, writing a read-only handle
  InvalidHandle = 6,
  NotEnoughMemory = 8,
  HandleEof = 38,
  NotSupported = 50,
  FileExists = 80,        // a create-new open met an existing file
  InvalidParameter = 87,
  DiskFull = 112,
  InvalidName = 123,      // empty name, embedded NUL, name too long
  DirNotEmpty = 145,
  AlreadyExists = 183,    // a move that may not replace met an existing target
  NotSameDevice = 17,     // a move across file systems
  Timeout = 1460,
  Other = 0xFFFF,         // an error number without a closer match; see LastErrorText
};

// The code set by the last failing call on this thread.
OsError LastError();
void SetLastError(OsError error);
// Maps a C library errno value to the closest code and stores it; returns the code.
OsError SetLastErrorFromErrno(int errnoValue);
// Maps an errno value without storing it.
OsError ErrorFromErrno(int errnoValue);
// A short English description of the last error of this thread, including the errno text
// when the code came from one.
std::string LastErrorText();

}  // namespace platform
