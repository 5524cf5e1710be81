/*
 * Answers bank check requests, either at once or through a job that runs over several frames.
 * BankCheckQueue::Answer decides which; OnFrame creates the job for the front entry, steps it once
 * per call, and sends the answer or reports the bank when it ends. A job keeps one running hash
 * across its steps, and Finish joins it with the name hash and the prefix.
 */
#include "app/tools/bank_hash_job.hpp"

#include <algorithm>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"

namespace {

QFBank* MountedBankAt(int index) {
  AutoArray<Ref<QFBank>>& banks = MountedBanks();
  if (index < 0 || index >= banks.Size()) return nullptr;
  return banks[index];
}

// Only a full digest of kBankHashSize bytes is accepted; out is left alone on failure.
bool Digest(const CryptoSha1Hash& hash, std::vector<uint8_t>& out) {
  AutoArray<uint8_t> digest;
  if (!hash.GetHash(digest) || digest.Size() != kBankHashSize) return false;
  out.assign(digest.Data(), digest.Data() + digest.Size());
  return true;
}

}  // namespace

BankHashJob::BankHashJob(int bankIndex, int messageType, int slices)
    : bankIndex_(bankIndex), messageType_(messageType), slices_(std::max(slices, 1)) {
  bank_ = MountedBankAt(bankIndex);
  // The null test must stay first, since the next call dereferences bank_. A failure here surfaces
  // later: Step answers true at once and Finish false.
  if (bank_.IsNull() || !GetBankContentRanges(*bank_, ranges_) || !hash_.IsValid()) failed_ = true;
}

QFBank* BankHashJob::CurrentBank() const {
  QFBank* bank = MountedBankAt(bankIndex_);
  return bank && bank == bank_.GetRef() ? bank : nullptr;
}

bool BankHashJob::Step() {
  if (complete_ || failed_) return true;
  QFBank* bank = CurrentBank();
  if (!bank) {
    failed_ = true;
    return true;
  }
  if (ranges_.empty()) {
    // complete_ is set even if this fails, which is why Finish tests failed_ as well.
    if (!hash_.AddData(kBankNoContentText, kBankNoContentLength)) failed_ = true;
    complete_ = true;
    return true;
  }
  const int count = static_cast<int>(ranges_.size());
  if (nextRange_ >= count) {
    complete_ = true;
    return true;
  }
  // Rounded up, so the ranges fit into slices_ steps: 50 ranges in 16 slices give 65 / 16 = 4 per
  // step, 13 steps in all. Slices count ranges, not bytes, so steps can differ much in the amount
  // read.
  const int slice = (count + slices_ - 1) / slices_;
  const int end = std::min(count, nextRange_ + slice);
  // Each step opens the bank file afresh: nothing of the file is kept between frames.
  if (!HashBankRanges(*bank, ranges_.data() + nextRange_, static_cast<size_t>(end - nextRange_), hash_)) {
    failed_ = true;
    return true;
  }
  // The step that hashes the last range still answers false; the following call finds nothing left
  // and completes the job.
  nextRange_ = end;
  return false;
}

bool BankHashJob::GetRunningHash(std::vector<uint8_t>& out) const { return Digest(hash_, out); }

bool BankHashJob::Finish(std::vector<uint8_t>& answer) {
  if (!complete_ || failed_) return false;
  // The bank is looked up once more, because it may have been unmounted or replaced since the last
  // step.
  QFBank* bank = CurrentBank();
  std::vector<uint8_t> running;
  std::vector<uint8_t> names;
  if (!bank || !Digest(hash_, running) || !GetBankNameHash(*bank, names)) return false;
  const RStringCT& prefix = bank->GetPrefix();
  // The raw form has no separators or lengths: 20 bytes of running hash, 20 of name hash, then the
  // prefix. A prefix of 3 characters makes 43 bytes.
  if (messageType_ == kBankCheckAnswerRaw) {
    answer = running;
    answer.insert(answer.end(), names.begin(), names.end());
    answer.insert(answer.end(), prefix.CStr(), prefix.CStr() + prefix.GetLength());
    return true;
  }
  CryptoSha1Hash hash;
  if (!hash.AddData(running.data(), static_cast<uint32_t>(running.size())) ||
      !hash.AddData(names.data(), static_cast<uint32_t>(names.size())) ||
      !hash.AddData(prefix.CStr(), static_cast<uint32_t>(prefix.GetLength())))
    return false;
  return Digest(hash, answer);
}

// The check whose job is running counts too, as it stays in pending_ until the job ends.
int BankCheckQueue::PendingCount(int bankIndex) const {
  return static_cast<int>(
      std::count_if(pending_.begin(), pending_.end(), [&](const PendingBankCheck& p) { return p.bankIndex == bankIndex; }));
}

BankCheckQueue::Result BankCheckQueue::Answer(const BankCheckRequest& request, BankCheckSender& sender) {
  QFBank* bank = MountedBankAt(request.bankIndex);
  // The check data: the bank's file table must be readable.
  if (!bank || !bank->LoadHeader()) {
    sender.ReportModified(request.bankIndex);
    return Result::kModified;
  }
  auto answer = std::make_shared<DataSignatureAnswer>();
  answer->id = request.id;
  answer->bankIndex = request.bankIndex;
  answer->level = request.level;
  answer->kind = request.kind;
  // Any other kind at level 2 takes the path below, which reads and hashes the whole content
  // within this call.
  if (request.level > 1 && request.kind == kBankCheckKindDeferred) {
    if (PendingCount(request.bankIndex) >= kMaxPendingPerBank) {
      ReportMessage("Bank check of %s refused: %d checks of the bank are pending", bank->GetOpenName().CStr(),
                    kMaxPendingPerBank);
      // Nothing goes to the sender here; the caller learns of the refusal only from the result.
      return Result::kRefused;
    }
    PendingBankCheck check;
    check.bankIndex = request.bankIndex;
    check.level = request.level;
    check.kind = request.kind;
    check.periodic = request.id == -2;
    check.messageType = kBankCheckAnswerHashed;
    check.answer = std::move(answer);
    pending_.push_back(std::move(check));
    return Result::kQueued;
  }
  // GetBankLevelHash knows levels 0 to 2, so a non-deferred request for level 3 ends as modified.
  if (!GetBankLevelHash(*bank, 2, request.level, answer->hash)) {
    sender.ReportModified(request.bankIndex);
    return Result::kModified;
  }
  sender.SendAnswer(kBankCheckAnswerHashed, *answer);
  return Result::kAnswered;
}

void BankCheckQueue::OnFrame(BankCheckSender& sender) {
  if (pending_.empty()) return;
  if (!job_) {
    // The job takes the bank mounted at the index now, not the one that was there when the request
    // was queued.
    job_ = std::make_unique<BankHashJob>(pending_[0].bankIndex, pending_[0].messageType, slices_);
  }
  if (!job_->Step()) return;
  // The check and its job leave the queue before the sender is called, so the sender sees a queue
  // without them. The next check gets its job on the next call.
  PendingBankCheck check = std::move(pending_[0]);
  pending_.erase(pending_.begin());
  std::unique_ptr<BankHashJob> job = std::move(job_);
  if (job->Finish(check.answer->hash)) {
    sender.SendAnswer(check.messageType, *check.answer);
  } else {
    sender.ReportModified(check.bankIndex);
  }
}
