/*
 * Maps result codes to fixed texts, and platform error numbers to those codes, each through a
 * plain switch.
 */
#include "core/io/lserror.hpp"

#include "core/diagnostics/app_frame_functions.hpp"

const char* LSErrorText(LSError error) {
  // With no default label, a value outside the enum falls out of the switch to the log line below.
  switch (error) {
    case LSOK: return "No error";
    case LSFileNotFound: return "No such file";
    case LSBadFile: return "Bad file (CRC, ...)";
    case LSStructure: return "Bad file structure";
    case LSUnsupportedFormat: return "Unsupported format";
    case LSVersionTooNew: return "Version is too new";
    case LSVersionTooOld: return "Version is too old";
    case LSNoSuchFileLegacy: return "No such file";
    case LSAccessDenied: return "Access denied";
    case LSDiskError: return "Disk error";
    case LSNoEntry: return "No entry";
    case LSDiskFull: return "Disk full";
    case LSUnknownError: return "Unknown error";
  }
  LogMessage("%s", "LSError");
  return "Unknown error";
}

// The mapping loses detail: 32 and 33 both give LSAccessDenied. Even 0 takes the default and gives
// LSUnknownError, not LSOK, so call this only after a failure.
LSError LSErrorFromOsError(uint32_t osError) {
  switch (osError) {
    case 2: return LSFileNotFound;
    case 5:   // access denied
    case 19:  // write protected
    case 32:  // sharing violation
    case 33:  // lock violation
    case 65:  // network access denied
      return LSAccessDenied;
    case 23:  // CRC
    case 29:  // write fault
    case 30:  // read fault
      return LSDiskError;
    case 39:   // handle disk full
    case 112:  // disk full
      return LSDiskFull;
    default: return LSUnknownError;
  }
}
