#pragma once

// The values that a bank signature covers, computed from a mounted bank's file table and file.
//
//   stored checksum  the bytes of the bank file from one byte past the end of its data (the
//                    highest offset + stored size over its entries) to the end of the file: in
//                    a bank we wrote, the SHA-1 after the separator byte.
//   name hash        SHA-1 over the names of the entries with data (A-Z folded to lower case),
//                    sorted by unsigned bytes, concatenated without separators.
//   content hash     SHA-1 over the stored bytes (packed or not) of the entries with data whose
//                    extension is not one of the binary content kinds (kContentHashExcluded),
//                    in order of their offsets; the SHA-1 of "nothing" when none qualifies.
//   level-0 hash     SHA-1(stored checksum, name hash, prefix text)   (level 1 is the same)
//   level-2 hash     SHA-1(content hash, name hash, prefix text)
//
// Every function loads the bank's file table when needed and answers false when a value is
// unavailable: no table, no data, nothing after the separator byte, a read that fails.
// Main thread, like the bank list.

#include <cstddef>
#include <cstdint>
#include <vector>

class CryptoSha1Hash;
class QFBank;

constexpr int kBankHashSize = 20;

bool GetBankStoredChecksum(QFBank& bank, std::vector<uint8_t>& out);
bool GetBankNameHash(QFBank& bank, std::vector<uint8_t>& out);
bool GetBankContentHash(QFBank& bank, std::vector<uint8_t>& out);
// Type 1: the stored checksum; type 2: the level-0 hash for level 0 or 1, the level-2 hash for
// level 2. Anything else is unavailable.
bool GetBankLevelHash(QFBank& bank, int type, int level, std::vector<uint8_t>& out);

// One run of stored bytes of the bank file: an absolute offset and a size.
struct BankByteRange {
  uint32_t offset = 0;
  uint32_t size = 0;
};
// What the content hash covers: the stored bytes of the qualifying entries in order of their
// offsets (empty when none qualifies); false when the file table cannot be loaded.
bool GetBankContentRanges(QFBank& bank, std::vector<BankByteRange>& ranges);
// The text the content hash takes in place of bytes when no entry qualifies (the same on every
// peer), and its length.
inline constexpr char kBankNoContentText[] = "nothing";
inline constexpr uint32_t kBankNoContentLength = 7;
// Adds the stored bytes of `count` ranges of the bank file to `hash`, in order; false when the
// file cannot be opened or read, or the hash refuses the bytes.
bool HashBankRanges(QFBank& bank, const BankByteRange* ranges, size_t count, CryptoSha1Hash& hash);

// The last `count` bytes of the file at `path`; false when it is shorter or unreadable.
bool ReadFileTail(const char* path, uint32_t count, std::vector<uint8_t>& out);

// One byte range of the bank file that the whole-file checksum covers, in the order it is
// hashed.
struct ChecksumRange {
  int64_t start = 0;
  int64_t end = 0;  // exclusive
  bool isProtected = false;
};
// The ranges the stored checksum was computed over: with a 0 separator byte, [0, data end);
// with another separator, the data [data start, data end) and then the header [0, data start).
// Empty when the bank has no data or nothing follows the separator byte.
void CollectChecksumRanges(QFBank& bank, std::vector<ChecksumRange>& ranges);
