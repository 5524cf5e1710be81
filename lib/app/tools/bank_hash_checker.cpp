/*
 * Hashes the checksum ranges of one mounted bank a few blocks at a time. The constructor fixes the
 * bank and its ranges; Step advances currentRange_ and readPosition_, which carry the progress
 * from call to call, and IsValid compares the digest at the end. Failure is kept either in
 * bankChanged_ or as a destroyed hash.
 */
#include "app/tools/bank_hash_checker.hpp"

#include <algorithm>

#include "core/files/disk_file_functions.hpp"
#include "core/files/file_bank.hpp"

BankHashChecker::BankHashChecker(int bankIndex) : bankIndex_(bankIndex) {
  hash_.Restart();
  AutoArray<Ref<QFBank>>& banks = MountedBanks();
  // A bad index is not reported here: the first Step answers true and IsValid answers false.
  if (bankIndex < 0 || bankIndex >= banks.Size()) {
    finished_ = true;
    bankChanged_ = true;
    return;
  }
  bank_ = banks[bankIndex];
  prefix_ = bank_->GetPrefix();
  CollectChecksumRanges(*bank_, ranges_);
}

BankHashChecker::~BankHashChecker() = default;

QFBank* BankHashChecker::CurrentBank() const {
  AutoArray<Ref<QFBank>>& banks = MountedBanks();
  if (bankIndex_ < 0 || bankIndex_ >= banks.Size()) return nullptr;
  QFBank* bank = banks[bankIndex_];
  if (bank != bank_.GetRef() || bank->GetPrefix() != prefix_) return nullptr;
  return bank;
}

bool BankHashChecker::Step() {
  if (finished_ || !hash_.IsValid()) return true;
  QFBank* bank = CurrentBank();
  if (!bank) {
    bankChanged_ = true;
    finished_ = true;
    return true;
  }
  Ref<IFileBuffer> file = GetDiskFileFunctions()->CreateFileBufferForBank(bank->GetOpenName().CStr());
  if (file.IsNull() || file->IsError()) {
    // finished_ stays false on this path; dropping the hash is what ends later Step calls and
    // makes IsValid fail.
    hash_.Destroy();
    return true;
  }
  BufferWindow context;
  FileRequestArgs args;
  args.priority = kPreloadPriority;
  for (;;) {
    if (currentRange_ < 0 || readPosition_ >= ranges_[currentRange_].end) {
      if (currentRange_ + 1 >= static_cast<int>(ranges_.size())) {
        finished_ = true;
        return true;
      }
      currentRange_++;
      // Reads start on a block boundary: a range starting at 5000 begins reading at 4096.
      readPosition_ = ranges_[currentRange_].start / kBlockSize * kBlockSize;
    }
    const ChecksumRange& range = ranges_[currentRange_];
    while (readPosition_ < range.end) {
      // readPosition_ has not moved, so the next Step asks for this same block again.
      if (!file->PreloadBuffer(context, args, readPosition_, kBlockSize)) return false;
      uint8_t block[kBlockSize];
      const uint32_t got = file->Read(block, readPosition_, kBlockSize);
      if (got == 0) {
        // The file is shorter than its table says: it changed under us.
        hash_.Destroy();
        return true;
      }
      // Cuts the block down to the range. For [5000, 10000), the block at 4096 gives bytes 904 to
      // 4096 and the block at 8192 gives bytes 0 to 1808.
      const int64_t from = std::max<int64_t>(range.start - readPosition_, 0);
      const int64_t to = std::min<int64_t>(got, range.end - readPosition_);
      if (to > from && !hash_.AddData(block + from, static_cast<uint32_t>(to - from))) return true;
      readPosition_ += got;
    }
    // This range is done; the next step moves on.
    return false;
  }
}

bool BankHashChecker::IsValid() {
  if (bankChanged_ || !hash_.IsValid()) return false;
  QFBank* bank = CurrentBank();
  if (!bank) return false;
  AutoArray<uint8_t> digest;
  std::vector<uint8_t> stored;
  if (!hash_.GetHash(digest) || !GetBankStoredChecksum(*bank, stored)) return false;
  // The sizes are compared first because std::equal reads as many digest bytes as stored has.
  return stored.size() == static_cast<size_t>(digest.Size()) &&
         std::equal(stored.begin(), stored.end(), digest.Data());
}
