/*
 * Computes a bank's hashes from its file table and its raw file. The table is walked once into
 * EntryView records, from which the name hash and the content ranges are built; HashBankRanges
 * then feeds the ranges to a hash the caller owns, so a job can spread them over several calls.
 * GetBankLevelHash combines the parts, and CollectChecksumRanges works out which bytes the stored
 * checksum covers. The order in which bytes enter a hash is part of its value, so sorting and
 * concatenation must not change.
 */
#include "app/tools/bank_hashes.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/files/disk_file_functions.hpp"
#include "core/files/file_bank.hpp"
#include "core/io/crypto_sha1_hash.hpp"

namespace {

// Extensions of binary content kinds whose bytes do not enter the content hash.
constexpr const char* kContentHashExcluded[] = {"t3d", "taa", "tga", "kvmat", "lip", "ogg", "wss",
                                                "png", "jpg", "rtm", "tac", "fxy", "wrp"};
constexpr uint32_t kBlock = 4096;

struct EntryView {
  std::string name;
  uint32_t offset;
  uint32_t size;
};

// Callback for ForEachFile; context is the vector to fill. Entries without data are dropped here,
// so they affect neither the name hash nor the content hash.
void Collect(const FileInfo& info, void* context) {
  if (info.dataSize == 0) return;
  static_cast<std::vector<EntryView>*>(context)->push_back(EntryView{info.GetKey(), info.offset, info.dataSize});
}

std::vector<EntryView> EntriesWithData(QFBank& bank) {
  std::vector<EntryView> entries;
  bank.ForEachFile(Collect, &entries);
  return entries;
}

bool Finish(CryptoSha1Hash& hash, std::vector<uint8_t>& out) {
  AutoArray<uint8_t> digest;
  if (!hash.GetHash(digest) || digest.Size() != kBankHashSize) return false;
  out.assign(digest.Data(), digest.Data() + digest.Size());
  return true;
}

// Looks only at what follows the last dot, ignoring case: "a.txt.PNG" is excluded, "a.png.txt" is
// not, and a name without a dot is kept.
bool IsExcluded(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const char* ext = name.c_str() + dot + 1;
  for (const char* excluded : kContentHashExcluded) {
    if (strcasecmp(ext, excluded) == 0) return true;
  }
  return false;
}

// Folds both ways an open can fail, a null buffer and one in error, into null, so callers need one
// test.
Ref<IFileBuffer> OpenRawBankFile(const QFBank& bank) {
  Ref<IFileBuffer> file = GetDiskFileFunctions()->CreateFileBufferForBank(bank.GetOpenName().CStr());
  if (file.IsNull() || file->IsError()) return nullptr;
  return file;
}

// Hashes [start, start + size) of `file` in blocks.
bool AddRange(CryptoSha1Hash& hash, IFileBuffer& file, uint64_t start, uint64_t size) {
  uint8_t block[kBlock];
  while (size > 0) {
    // A range of 10000 bytes is read as 4096, 4096 and 1808.
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(size, kBlock));
    // A short read fails the whole range; hashing the part that arrived would give a digest of
    // other data.
    if (file.Read(block, static_cast<uint32_t>(start), n) != n) return false;
    if (!hash.AddData(block, n)) return false;
    start += n;
    size -= n;
  }
  return true;
}

// Must take its parts in the same order as BankHashJob::Finish, which builds the level-2 value on
// its own.
bool LevelHash(const std::vector<uint8_t>& first, const std::vector<uint8_t>& names, const RStringCT& prefix,
               std::vector<uint8_t>& out) {
  CryptoSha1Hash hash;
  if (!hash.AddData(first.data(), static_cast<uint32_t>(first.size())) ||
      !hash.AddData(names.data(), static_cast<uint32_t>(names.size())) ||
      !hash.AddData(prefix.CStr(), static_cast<uint32_t>(prefix.GetLength())))
    return false;
  return Finish(hash, out);
}

}  // namespace

bool GetBankStoredChecksum(QFBank& bank, std::vector<uint8_t>& out) {
  if (!bank.LoadHeader()) return false;
  AutoArray<uint8_t> trailer;
  if (!bank.ReadTrailer(trailer)) return false;
  out.assign(trailer.Data(), trailer.Data() + trailer.Size());
  return true;
}

bool GetBankNameHash(QFBank& bank, std::vector<uint8_t>& out) {
  if (!bank.LoadHeader()) return false;
  std::vector<EntryView> entries = EntriesWithData(bank);
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (EntryView& e : entries) {
    for (char& c : e.name) {
      // Folds ASCII letters only, whatever the locale. It has to happen before the sort: "B" sorts
      // before "a", but "b" after it.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    names.push_back(std::move(e.name));
  }
  // std::string compares as unsigned bytes (char_traits<char>::lt converts to unsigned char).
  std::sort(names.begin(), names.end());
  CryptoSha1Hash hash;
  // Entries "b.txt" and "A.txt" are hashed as "a.txtb.txt".
  for (const std::string& name : names) {
    if (!hash.AddData(name.data(), static_cast<uint32_t>(name.size()))) return false;
  }
  return Finish(hash, out);
}

bool GetBankContentRanges(QFBank& bank, std::vector<BankByteRange>& ranges) {
  ranges.clear();
  if (!bank.LoadHeader()) return false;
  std::vector<EntryView> entries = EntriesWithData(bank);
  entries.erase(std::remove_if(entries.begin(), entries.end(), [](const EntryView& e) { return IsExcluded(e.name); }),
                entries.end());
  // Makes the result independent of the order in which the table lists its entries, and lets the
  // file be read front to back.
  std::sort(entries.begin(), entries.end(), [](const EntryView& a, const EntryView& b) { return a.offset < b.offset; });
  ranges.reserve(entries.size());
  for (const EntryView& e : entries) ranges.push_back(BankByteRange{e.offset, e.size});
  return true;
}

bool HashBankRanges(QFBank& bank, const BankByteRange* ranges, size_t count, CryptoSha1Hash& hash) {
  // No ranges is a success, and the file is not opened.
  if (count == 0) return true;
  Ref<IFileBuffer> file = OpenRawBankFile(bank);
  if (file.IsNull()) return false;
  for (size_t i = 0; i < count; i++) {
    // Earlier ranges are already in the hash when this fails, so the caller must discard it.
    if (!AddRange(hash, *file, ranges[i].offset, ranges[i].size)) return false;
  }
  return true;
}

bool GetBankContentHash(QFBank& bank, std::vector<uint8_t>& out) {
  std::vector<BankByteRange> ranges;
  if (!GetBankContentRanges(bank, ranges)) return false;
  CryptoSha1Hash hash;
  // Without ranges the fixed text is hashed instead; BankHashJob::Step does the same, so both give
  // equal digests.
  if (ranges.empty()) {
    if (!hash.AddData(kBankNoContentText, kBankNoContentLength)) return false;
    return Finish(hash, out);
  }
  if (!HashBankRanges(bank, ranges.data(), ranges.size(), hash)) return false;
  return Finish(hash, out);
}

bool GetBankLevelHash(QFBank& bank, int type, int level, std::vector<uint8_t>& out) {
  if (type == 1) return GetBankStoredChecksum(bank, out);
  if (type != 2 || level < 0 || level > 2) return false;
  std::vector<uint8_t> names;
  std::vector<uint8_t> first;
  if (!GetBankNameHash(bank, names)) return false;
  // Only level 2 reads the content; levels 0 and 1 share the stored checksum and thus the same
  // result.
  if (level == 2 ? !GetBankContentHash(bank, first) : !GetBankStoredChecksum(bank, first)) return false;
  return LevelHash(first, names, bank.GetPrefix(), out);
}

bool ReadFileTail(const char* path, uint32_t count, std::vector<uint8_t>& out) {
  Ref<IFileBuffer> file = GetDiskFileFunctions()->CreateFileBufferForBank(path);
  // The size test also keeps the subtraction below from wrapping around; a file of exactly count
  // bytes is returned whole.
  if (file.IsNull() || file->IsError() || file->GetSize() < count) return false;
  out.resize(count);
  return file->Read(out.data(), file->GetSize() - count, count) == count;
}

void CollectChecksumRanges(QFBank& bank, std::vector<ChecksumRange>& ranges) {
  ranges.clear();
  if (!bank.LoadHeader()) return;
  int64_t dataStart = 0;
  int64_t dataEnd = 0;
  if (!bank.GetDataRange(dataStart, dataEnd)) return;
  Ref<IFileBuffer> file = OpenRawBankFile(bank);
  // At least one byte must follow the separator: with data ending at 1000, the separator is at
  // offset 1000 and the file needs 1002 bytes or more.
  if (file.IsNull() || static_cast<int64_t>(file->GetSize()) <= dataEnd + 1) return;
  uint8_t separator = 0;
  if (file->Read(&separator, static_cast<uint32_t>(dataEnd), 1) != 1) return;
  // With data from 200 to 1000, a zero separator gives [0, 1000); any other value gives [200,
  // 1000) and then [0, 200). The bytes are the same, but the digests differ.
  if (separator == 0) {
    ranges.push_back(ChecksumRange{0, dataEnd, false});
  } else {
    ranges.push_back(ChecksumRange{dataStart, dataEnd, false});
    ranges.push_back(ChecksumRange{0, dataStart, false});
  }
}
