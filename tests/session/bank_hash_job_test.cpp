// Deep bank checks: the hashing job spreads a bank's content over frames and still gives the
// SHA-1 of those bytes (checked against OpenSSL's one-shot digest, not our digest object), and
// the client's queue answers, queues, caps and reports as the server expects.

#include "app/tools/bank_hash_job.hpp"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/app/bank_fixture.hpp"
#include "core/files/file_bank.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

std::string OpenSslSha1(const std::string& bytes) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), SHA_DIGEST_LENGTH);
}

std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Every answer and report the queue gives.
struct RecordingSender : BankCheckSender {
  void SendAnswer(int messageType, const DataSignatureAnswer& answer) override {
    types.push_back(messageType);
    answers.push_back(answer);
  }
  void ReportModified(int bankIndex) override { modified.push_back(bankIndex); }
  std::vector<int> types;
  std::vector<DataSignatureAnswer> answers;
  std::vector<int> modified;
};

class BankHashJobTest : public ::testing::Test {
protected:
  void TearDown() override { UnmountAllBanks(); }
  Ref<QFBank> Mount(const std::string& name, const std::vector<bank_fixture::File>& files) {
    dir_.WriteFile(name + ".tbo", bank_fixture::Bank(files));
    return MountBank((dir_.Str() + "/" + name).c_str(), name.c_str());
  }
  test_support::TempDir dir_;
};

// Five content files (one larger than a read block) and a model, whose bytes the content
// leaves out; names enter the name hash lower-cased and sorted.
const std::vector<bank_fixture::File> kFiles = {
    {"one.sqf", "first"},     {"Two.txt", std::string(5000, 't')}, {"body.t3d", "MODEL"},
    {"three.cfg", "third"},   {"four.txt", "4444"},                {"five.txt", "v"}};
const std::string kContent = "first" + std::string(5000, 't') + "third" + "4444" + "v";
const std::string kNames = "body.t3dfive.txtfour.txtone.sqfthree.cfgtwo.txt";

TEST_F(BankHashJobTest, ASliceAFrameGivesTheSha1OfTheContentBytes) {
  ASSERT_TRUE(Mount("pack", kFiles).NotNull());
  // Five ranges in two slices: three ranges, then two, then the step that completes.
  BankHashJob job(0, kBankCheckAnswerHashed, 2);
  ASSERT_EQ(job.GetRangeCount(), 5);
  std::vector<uint8_t> running;
  EXPECT_FALSE(job.Step());
  EXPECT_EQ(job.GetNextRange(), 3);
  ASSERT_TRUE(job.GetRunningHash(running));
  EXPECT_EQ(AsText(running), OpenSslSha1("first" + std::string(5000, 't') + "third"));
  EXPECT_FALSE(job.Step());
  EXPECT_EQ(job.GetNextRange(), 5);
  EXPECT_TRUE(job.Step());
  ASSERT_TRUE(job.GetRunningHash(running));
  EXPECT_EQ(AsText(running), OpenSslSha1(kContent));

  std::vector<uint8_t> answer;
  ASSERT_TRUE(job.Finish(answer));
  const std::string expected = OpenSslSha1(OpenSslSha1(kContent) + OpenSslSha1(kNames) + "pack\\");
  EXPECT_EQ(AsText(answer), expected);
  // The same value the bank's level-2 hash has, which its signature covers.
  std::vector<uint8_t> level2;
  ASSERT_TRUE(GetBankLevelHash(*MountedBanks()[0], 2, 2, level2));
  EXPECT_EQ(level2, answer);

  // The raw kind sends the three parts as they are; one slice per range takes a frame each.
  BankHashJob raw(0, kBankCheckAnswerRaw, 100);
  int steps = 1;
  while (!raw.Step()) steps++;
  EXPECT_EQ(steps, 6);
  ASSERT_TRUE(raw.Finish(answer));
  EXPECT_EQ(AsText(answer), OpenSslSha1(kContent) + OpenSslSha1(kNames) + "pack\\");
}

TEST_F(BankHashJobTest, ABankWithoutContentHashesTheFixedTextAndAChangedBankFails) {
  Mount("models", {{"a.t3d", "mdl"}, {"b.taa", "tex"}});
  BankHashJob empty(0, kBankCheckAnswerHashed, 4);
  EXPECT_EQ(empty.GetRangeCount(), 0);
  EXPECT_TRUE(empty.Step());
  std::vector<uint8_t> answer;
  ASSERT_TRUE(empty.Finish(answer));
  EXPECT_EQ(AsText(answer), OpenSslSha1(OpenSslSha1("nothing") + OpenSslSha1("a.t3db.taa") + "models\\"));

  // Replaced between two frames: another bank object at the index.
  UnmountAllBanks();
  Mount("first", kFiles);
  BankHashJob replaced(0, kBankCheckAnswerHashed, 5);
  EXPECT_FALSE(replaced.Step());
  UnmountAllBanks();
  Mount("first", kFiles);
  EXPECT_TRUE(replaced.Step());
  EXPECT_FALSE(replaced.Finish(answer));

  // No bank at the index at all.
  BankHashJob outside(7, kBankCheckAnswerHashed, 1);
  EXPECT_TRUE(outside.Step());
  EXPECT_FALSE(outside.Finish(answer));
}

TEST_F(BankHashJobTest, TheQueueAnswersShallowChecksAtOnceAndCapsDeepOnesPerBank) {
  Mount("pack", kFiles);
  Mount("other", {{"x.txt", "x"}});
  BankCheckQueue queue(2);
  RecordingSender sender;

  // Level 1, and a deep level of another kind, are answered at once with the level hash.
  EXPECT_EQ(queue.Answer({11, 0, 1, 2}, sender), BankCheckQueue::Result::kAnswered);
  EXPECT_EQ(queue.Answer({12, 0, 2, 0}, sender), BankCheckQueue::Result::kAnswered);
  ASSERT_EQ(sender.answers.size(), 2u);
  std::vector<uint8_t> level0, level2;
  ASSERT_TRUE(GetBankLevelHash(*MountedBanks()[0], 2, 1, level0));
  ASSERT_TRUE(GetBankLevelHash(*MountedBanks()[0], 2, 2, level2));
  EXPECT_EQ(sender.answers[0].hash, level0);
  EXPECT_EQ(sender.answers[1].hash, level2);
  EXPECT_EQ(sender.answers[1].id, 12);

  // An unknown bank is reported at once.
  EXPECT_EQ(queue.Answer({13, 9, 2, 2}, sender), BankCheckQueue::Result::kModified);
  EXPECT_EQ(sender.modified, std::vector<int>{9});

  // Deep deferred checks queue up to the cap per bank; another bank has its own count.
  for (int i = 0; i < BankCheckQueue::kMaxPendingPerBank; i++) {
    EXPECT_EQ(queue.Answer({20 + i, 0, 2, 2}, sender), BankCheckQueue::Result::kQueued);
  }
  EXPECT_EQ(queue.Answer({-2, 0, 2, 2}, sender), BankCheckQueue::Result::kRefused);
  EXPECT_EQ(queue.Answer({-2, 1, 2, 2}, sender), BankCheckQueue::Result::kQueued);
  EXPECT_EQ(queue.PendingCount(0), BankCheckQueue::kMaxPendingPerBank);
  EXPECT_EQ(queue.PendingCount(1), 1);
  EXPECT_EQ(sender.answers.size(), 2u);

  // Frames run the jobs one after another; each answer carries its request's fields.
  int frames = 0;
  while (queue.PendingCount() > 0 && frames < 100) {
    queue.OnFrame(sender);
    frames++;
  }
  EXPECT_EQ(queue.PendingCount(), 0);
  // Five ranges in slices of three: two hashing frames and a completing one per check of
  // bank 0; bank 1 has one range: one hashing frame and a completing one.
  EXPECT_EQ(frames, 4 * 3 + 2);
  ASSERT_EQ(sender.answers.size(), 7u);
  for (int i = 0; i < 4; i++) {
    const DataSignatureAnswer& a = sender.answers[static_cast<size_t>(2 + i)];
    EXPECT_EQ(a.id, 20 + i);
    EXPECT_EQ(a.bankIndex, 0);
    EXPECT_EQ(a.hash, level2);
  }
  EXPECT_EQ(sender.answers[6].bankIndex, 1);
  EXPECT_TRUE(std::all_of(sender.types.begin(), sender.types.end(), [](int t) { return t == kBankCheckAnswerHashed; }));
  EXPECT_EQ(sender.modified, std::vector<int>{9});
  // With the queue drained the cap no longer refuses.
  EXPECT_EQ(queue.Answer({30, 0, 2, 2}, sender), BankCheckQueue::Result::kQueued);
}

}  // namespace
