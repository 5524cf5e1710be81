// A server's deep checks of a client's bank: the input is a byte whose low three bits plus one
// give the frames a hashing job spreads over, a 32-bit little-endian length and that many
// bytes of the bank file "fuzz.tbo" (written to a temporary folder made once per process and
// mounted as bank 0), then records of four bytes each: an operation, a bank index (signed),
// a level and a kind. Operations (the low two bits): 0 and 1 a request of the check queue
// (bit 2 makes it a periodic one), 2 a frame of the queue, 3 the banks unmounted and the file
// mounted again (the running job's bank is gone). Before the records the bank's hashes of
// every type and level are asked and its checksum ranges listed. Whatever the bytes and the
// requests, no bank ever has more checks pending than the cap, every range lies inside the
// file, and the queue drains within the frames its jobs need.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/tools/bank_hash_job.hpp"
#include "app/tools/bank_hashes.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "fuzz_folder.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

// Answers and reports are dropped; the queue's own counts are what the target checks.
class NullSender : public BankCheckSender {
public:
  void SendAnswer(int, const DataSignatureAnswer& answer) override {
    if (answer.hash.size() > 4096) std::abort();
  }
  void ReportModified(int) override {}
};

void MountFuzzBank(const std::string& base) { MountBank(base.c_str(), "fuzz"); }

void AskHashes(size_t fileSize) {
  if (MountedBanks().Size() == 0) return;
  QFBank& bank = *MountedBanks()[0];
  std::vector<uint8_t> out;
  GetBankStoredChecksum(bank, out);
  GetBankNameHash(bank, out);
  GetBankContentHash(bank, out);
  for (int type = 0; type <= 3; type++) {
    for (int level = -1; level <= 3; level++) GetBankLevelHash(bank, type, level, out);
  }
  std::vector<BankByteRange> ranges;
  if (GetBankContentRanges(bank, ranges)) {
    for (const BankByteRange& r : ranges) {
      if (uint64_t(r.offset) + r.size > fileSize) std::abort();
    }
  }
  std::vector<ChecksumRange> sums;
  CollectChecksumRanges(bank, sums);
  for (const ChecksumRange& r : sums) {
    if (r.start < 0 || r.start > r.end || r.end > static_cast<int64_t>(fileSize)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  if (size < 5) return 0;
  const int slices = (data[0] & 7) + 1;
  const uint32_t claimed = uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 |
                           uint32_t(data[4]) << 24;
  size_t at = 5;
  const size_t bankSize = claimed < size - at ? claimed : size - at;
  const std::string base = fuzz_support::Folder() + "/fuzz";
  fuzz_support::WriteFile(base + ".tbo", data + at, bankSize);
  at += bankSize;
  FilePatching = false;
  MountFuzzBank(base);
  AskHashes(bankSize);
  {
    NullSender sender;
    BankCheckQueue queue(slices);
    for (; at + 4 <= size; at += 4) {
      const int op = data[at];
      switch (op & 3) {
        case 2:
          queue.OnFrame(sender);
          break;
        case 3:
          UnmountAllBanks();
          MountFuzzBank(base);
          break;
        default: {
          BankCheckRequest request;
          request.id = (op & 4) ? -2 : static_cast<int32_t>(at);
          request.bankIndex = static_cast<int8_t>(data[at + 1]);
          request.level = static_cast<int8_t>(data[at + 2]);
          request.kind = static_cast<int8_t>(data[at + 3]);
          queue.Answer(request, sender);
          break;
        }
      }
      for (int b = -1; b <= 2; b++) {
        if (queue.PendingCount(b) > BankCheckQueue::kMaxPendingPerBank) std::abort();
      }
    }
    // Each pending check takes at most its job's slices and one more frame.
    const int most = queue.PendingCount() * (slices + 2) + 1;
    for (int i = 0; i < most && queue.PendingCount() > 0; i++) queue.OnFrame(sender);
    if (queue.PendingCount() != 0) std::abort();
  }
  UnmountAllBanks();
  return 0;
}
