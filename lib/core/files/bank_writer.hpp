#pragma once

// The bank writer: packs a folder of loose files into one bank (layout in file_bank.hpp): a
// plain header (no version entry, every file stored), the files' bytes, one 0 byte and the
// SHA-1 digest of everything before that byte.
//
// The bank is written under "<target>.tmp" and renamed over the target only when every byte
// is in place, so a failure never leaves a bank whose header and data disagree: a source file
// that cannot be opened, or whose size changed since it was listed, fails the write and the
// temporary file is removed. Main thread or a loader thread; one call at a time per target.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/io/lserror.hpp"
#include "core/strings/rstring.hpp"

struct BankFileEntry {
  RStringCT name;            // relative to the folder, "\" separators, no leading "\"
  uint32_t method = 0;
  uint32_t originalSize = 0;
  uint32_t reserved = 0;
  uint32_t timeStamp = 0;    // seconds since 1970-01-01 UTC (low 32 bits)
  uint32_t dataSize = 0;
};

struct BankFileList {
  AutoArray<BankFileEntry> entries;
  uint64_t totalSize = 0;    // sum of the data sizes
  uint32_t newest = 0;       // newest time stamp of the listed files
};

// Lists `folder` recursively into `list` (sub-folders starting with "." are skipped); false
// when a folder cannot be listed or a file is too large for a bank (4 GiB - 1).
bool ListBankFolder(const char* folder, BankFileList& list);
// Sorts by name ignoring ASCII case; bytes compare as signed 8-bit values.
void SortBankFileList(BankFileList& list);

// Writes the bank of `folder` to `target`. 0 when written or already newer than every file;
// 12 when the digest could not be had (the bank is kept, its trailer without the digest); the stream's code when the
// target cannot be created or written; 1 when a source file cannot be read in full or the
// folder cannot be listed; 12 when the bank would exceed 4 GiB - 1; 3 (nothing written) when a
// file's name is longer than the kBankMaxName characters a bank reader keeps.
LSError WriteBank(const char* target, const char* folder);
