#pragma once

// BankHashChecker: re-reads one mounted bank during play and compares what it reads with the
// checksum stored in the bank, so data changed on disk after mounting is noticed.
//
// The owner calls Step once per frame until it answers true, then asks IsValid. Step never
// waits for the disk: it asks the file server to preload each 4 KiB block and stops for the
// frame while the block is not there yet, so a whole bank is hashed over many frames.
//
// A bank that is unmounted or replaced while its check runs (another bank object at the
// index, or another prefix) fails the check: the checker cannot vouch for data it did not
// read, and swapping a bank mid-check must not be a way to pass it. A bank without a stored
// checksum fails too.
//
// Main thread; owned by its creator (the world).

#include <cstdint>
#include <vector>

#include "app/tools/bank_hashes.hpp"
#include "core/containers/ref_count.hpp"
#include "core/io/crypto_sha1_hash.hpp"
#include "core/strings/rstring.hpp"

class QFBank;

class BankHashChecker {
public:
  static constexpr uint32_t kBlockSize = 4096;
  static constexpr int kPreloadPriority = 20000;

  // Checks the bank at `bankIndex` of the mounted banks.
  explicit BankHashChecker(int bankIndex);
  ~BankHashChecker();
  BankHashChecker(const BankHashChecker&) = delete;
  BankHashChecker& operator=(const BankHashChecker&) = delete;

  // Hashes what is ready of the next blocks; true once the check has finished.
  bool Step();
  // After Step answered true: true only when the bank is still the one the check began with
  // and the digest of its ranges equals its stored checksum.
  bool IsValid();

private:
  // The bank at the index when it is still the one the check started on; null otherwise.
  QFBank* CurrentBank() const;

  CryptoSha1Hash hash_;
  bool finished_ = false;
  bool bankChanged_ = false;  // unmounted or replaced since construction
  RStringCT prefix_;
  int bankIndex_ = -1;
  Ref<QFBank> bank_;          // identity of the bank checked (held so it cannot be reused)
  std::vector<ChecksumRange> ranges_;
  int currentRange_ = -1;
  int64_t readPosition_ = 0;
};
