#pragma once

// LSError: the load and save result code shared by streams, banks, save archives and the
// configuration loaders. The numbers are stored in saves and compared by callers, so they
// never change. 7 is an old code whose text reads "No such file"; nothing produces it any
// more: a full disk has its own code 11, so the player is not told that a file is missing
// when the disk is full.

#include <cstdint>

enum LSError : int32_t {
  LSOK = 0,
  LSFileNotFound = 1,
  LSBadFile = 2,            // CRC or similar check failed
  LSStructure = 3,          // the file's structure is wrong
  LSUnsupportedFormat = 4,  // also: decoding failures of the serialization stream
  LSVersionTooNew = 5,
  LSVersionTooOld = 6,
  LSNoSuchFileLegacy = 7,   // kept for its number; read as "No such file"
  LSAccessDenied = 8,
  LSDiskError = 9,
  LSNoEntry = 10,
  LSDiskFull = 11,
  LSUnknownError = 12,
};

// The text of a code; any other value logs "LSError" and reads "Unknown error".
const char* LSErrorText(LSError error);

// The code for an error of the platform layer (Windows numbering, platform/os/last_error.hpp):
// file not found gives 1; access denied, write protection, sharing and lock violations and
// network access denied give 8; CRC, write and read faults give 9; disk full (39 or 112)
// gives 11; everything else 12.
LSError LSErrorFromOsError(uint32_t osError);
