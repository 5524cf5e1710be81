#pragma once

// Deep checks of a mounted bank that a multiplayer server asks of a client: the client answers
// at once for the shallow levels, and for the deep ones queues a pending check whose answer a
// hashing job produces over several frames.
//
// BankHashJob hashes the stored bytes of the bank's content entries (the ranges of the content
// hash, GetBankContentRanges) one slice of ranges per frame, so a large bank never stalls a
// frame. Its answer, for the hashed answer kind, is SHA-1(running hash, name hash, prefix text):
// the level-2 hash of the bank, which the server checks against the bank's signature. The raw
// answer kind sends the three concatenated as they are.
//
// BankCheckQueue keeps the pending checks and runs one job at a time, a step per frame. The
// pending checks of one bank are capped (kMaxPendingPerBank): a server that keeps asking for
// deep checks cannot make the client queue without bound; a request over the cap is refused
// (logged, not answered), and the server's own timeout treats it as it treats a slow client.
//
// A bank that is unmounted or replaced while its job runs fails the job: the client cannot
// vouch for data it did not read.
//
// Main thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "app/tools/bank_hashes.hpp"
#include "core/containers/ref_count.hpp"
#include "core/io/crypto_sha1_hash.hpp"

class QFBank;

// The answer message types of a check.
inline constexpr int kBankCheckAnswerHashed = 199;
inline constexpr int kBankCheckAnswerRaw = 272;
// The request kind whose deep levels are answered by a job.
inline constexpr int kBankCheckKindDeferred = 2;

class BankHashJob {
public:
  // A job over the content ranges of the mounted bank at the index, split into `slices` frames
  // (1 when fewer are given).
  BankHashJob(int bankIndex, int messageType, int slices);
  BankHashJob(const BankHashJob&) = delete;
  BankHashJob& operator=(const BankHashJob&) = delete;

  // Hashes the next slice of ranges; true once the job is complete (every range hashed, or a
  // failure that Finish reports).
  bool Step();
  // After Step answered true: the answer bytes of the job's message type; false (the bank is
  // to be reported as modified) when the bank changed, a read or the hash failed, or the
  // bank's signature data is unavailable.
  bool Finish(std::vector<uint8_t>& answer);

  int GetBankIndex() const { return bankIndex_; }
  int GetMessageType() const { return messageType_; }
  int GetSlices() const { return slices_; }
  int GetNextRange() const { return nextRange_; }
  int GetRangeCount() const { return static_cast<int>(ranges_.size()); }
  // The digest of the bytes hashed so far (20 bytes); false while the hash is unusable.
  bool GetRunningHash(std::vector<uint8_t>& out) const;

private:
  // The bank at the index while it is still the one the job began with; null otherwise.
  QFBank* CurrentBank() const;

  int bankIndex_;
  int nextRange_ = 0;
  int messageType_;
  int slices_;
  std::vector<BankByteRange> ranges_;
  CryptoSha1Hash hash_;
  Ref<QFBank> bank_;  // identity of the bank hashed (held so it cannot be reused)
  bool complete_ = false;
  bool failed_ = false;
};

// A server's request for the check of one bank.
struct BankCheckRequest {
  int32_t id = 0;  // the request's identifier; -2 marks a request of the periodic checks
  int bankIndex = -1;
  int level = 0;
  int kind = 0;
};

// The answer sent back: the request's fields with the answer bytes.
struct DataSignatureAnswer {
  int32_t id = 0;
  int bankIndex = -1;
  int level = 0;
  int kind = 0;
  std::vector<uint8_t> hash;
};

// A check whose answer a job is to produce.
struct PendingBankCheck {
  int bankIndex = -1;
  int level = 0;
  int kind = 0;
  bool periodic = false;  // the request came with the identifier -2
  int messageType = kBankCheckAnswerHashed;
  std::shared_ptr<DataSignatureAnswer> answer;  // prepared from the request's fields
};

// Where answers and modified banks go (the network session's client).
class BankCheckSender {
public:
  virtual ~BankCheckSender() = default;
  virtual void SendAnswer(int messageType, const DataSignatureAnswer& answer) = 0;
  // The bank at the index is reported to the server as modified data.
  virtual void ReportModified(int bankIndex) = 0;
};

class BankCheckQueue {
public:
  static constexpr int kMaxPendingPerBank = 4;
  static constexpr int kDefaultSlices = 16;

  explicit BankCheckQueue(int slices = kDefaultSlices) : slices_(slices) {}

  enum class Result { kAnswered, kQueued, kRefused, kModified };
  // Answers a request: levels up to 1, or a kind other than deferred, at once (level hash of
  // the bank); deep deferred levels are queued. An unknown bank, or a hash that cannot be had,
  // reports the bank as modified.
  Result Answer(const BankCheckRequest& request, BankCheckSender& sender);
  // The frame's step: the running job hashes its slice; a finished job sends its answer (or
  // reports the bank) and leaves the queue; the next pending check starts its job.
  void OnFrame(BankCheckSender& sender);

  int PendingCount() const { return static_cast<int>(pending_.size()); }
  int PendingCount(int bankIndex) const;
  const BankHashJob* GetJob() const { return job_.get(); }

private:
  int slices_;
  std::vector<PendingBankCheck> pending_;
  std::unique_ptr<BankHashJob> job_;  // the job of pending_[0] once it has started
};
