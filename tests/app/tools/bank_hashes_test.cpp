#include "app/tools/bank_hashes.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../bank_fixture.hpp"
#include "app/tools/bank_hash_checker.hpp"
#include "core/files/file_bank.hpp"
#include "support/temp_dir.hpp"

namespace {

using bank_fixture::Sha1;

std::string Str(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class BankHashesTest : public ::testing::Test {
protected:
  void TearDown() override { UnmountAllBanks(); }
  // Writes and mounts a bank under "<name>\".
  Ref<QFBank> Mount(const std::string& name, const std::string& bytes) {
    dir_.WriteFile(name + ".tbo", bytes);
    return MountBank((dir_.Str() + "/" + name).c_str(), name.c_str());
  }
  test_support::TempDir dir_;
};

TEST_F(BankHashesTest, NameAndContentHashesFollowTheirOrderAndExclusions) {
  // Stored in the order B.txt, empty, model.t3d, a.txt: names sort as a.txt, b.txt, model.t3d;
  // content is taken by offset and skips the model and the empty entry.
  const std::string bytes = bank_fixture::Bank(
      {{"B.txt", "bee"}, {"empty.txt", ""}, {"model.T3D", "MODEL"}, {"a.txt", "ay"}});
  Ref<QFBank> bank = Mount("mixed", bytes);
  ASSERT_TRUE(bank.NotNull());
  std::vector<uint8_t> names, content, stored;
  ASSERT_TRUE(GetBankNameHash(*bank, names));
  EXPECT_EQ(Str(names), Sha1("a.txtb.txtmodel.t3d"));
  ASSERT_TRUE(GetBankContentHash(*bank, content));
  EXPECT_EQ(Str(content), Sha1("beeay"));
  ASSERT_TRUE(GetBankStoredChecksum(*bank, stored));
  EXPECT_EQ(Str(stored), bytes.substr(bytes.size() - 20));

  std::vector<uint8_t> level0, level1, level2, type1;
  ASSERT_TRUE(GetBankLevelHash(*bank, 2, 0, level0));
  ASSERT_TRUE(GetBankLevelHash(*bank, 2, 1, level1));
  ASSERT_TRUE(GetBankLevelHash(*bank, 2, 2, level2));
  ASSERT_TRUE(GetBankLevelHash(*bank, 1, 0, type1));
  EXPECT_EQ(Str(level0), Sha1(Str(stored) + Str(names) + "mixed\\"));
  EXPECT_EQ(level1, level0);
  EXPECT_EQ(Str(level2), Sha1(Str(content) + Str(names) + "mixed\\"));
  EXPECT_EQ(type1, stored);
  std::vector<uint8_t> none;
  EXPECT_FALSE(GetBankLevelHash(*bank, 2, 3, none));
  EXPECT_FALSE(GetBankLevelHash(*bank, 2, -1, none));
  EXPECT_FALSE(GetBankLevelHash(*bank, 3, 0, none));
}

TEST_F(BankHashesTest, OnlyExcludedContentHashesNothingAndNoTrailerIsUnavailable) {
  Ref<QFBank> models = Mount("models", bank_fixture::Bank({{"a.taa", "tex"}, {"b.t3d", "mdl"}}));
  std::vector<uint8_t> content;
  ASSERT_TRUE(GetBankContentHash(*models, content));
  EXPECT_EQ(Str(content), Sha1("nothing"));

  // Data and a separator, nothing after it.
  const std::vector<bank_fixture::File> files = {{"a.txt", "abc"}};
  Ref<QFBank> bare = Mount("bare", bank_fixture::Header(files) + bank_fixture::Data(files) + std::string(1, '\0'));
  std::vector<uint8_t> out;
  EXPECT_FALSE(GetBankStoredChecksum(*bare, out));
  EXPECT_FALSE(GetBankLevelHash(*bare, 2, 0, out));
  EXPECT_TRUE(GetBankLevelHash(*bare, 2, 2, out));  // the content hash needs no trailer
}

// Steps a checker to its end; the number of steps taken.
int RunToEnd(BankHashChecker& checker) {
  int steps = 1;
  while (!checker.Step()) steps++;
  return steps;
}

TEST_F(BankHashesTest, CheckerPassesIntactBanksInEitherRangeOrder) {
  // Larger than one block, so the ranges cross block boundaries.
  const std::vector<bank_fixture::File> files = {{"big.bin", std::string(9000, 'b')}, {"small.txt", "s"}};
  Mount("plain", bank_fixture::Bank(files));
  Mount("datafirst", bank_fixture::BankDataFirst(files));
  for (int index : {0, 1}) {
    SCOPED_TRACE(index);
    BankHashChecker checker(index);
    EXPECT_GT(RunToEnd(checker), 1);
    EXPECT_TRUE(checker.IsValid());
  }
}

TEST_F(BankHashesTest, CheckerFailsChangedMissingOrReplacedBanks) {
  const std::vector<bank_fixture::File> files = {{"a.txt", "original"}};
  std::string changed = bank_fixture::Bank(files);
  changed[changed.find("original")] = 'O';
  Mount("changed", changed);
  BankHashChecker changedChecker(0);
  RunToEnd(changedChecker);
  EXPECT_FALSE(changedChecker.IsValid());

  BankHashChecker outside(5);
  EXPECT_TRUE(outside.Step());
  EXPECT_FALSE(outside.IsValid());

  // Replaced while the check runs: another bank (another prefix) at the same index.
  UnmountAllBanks();
  Mount("first", bank_fixture::Bank(files));
  BankHashChecker replaced(0);
  UnmountAllBanks();
  Mount("second", bank_fixture::Bank(files));
  RunToEnd(replaced);
  EXPECT_FALSE(replaced.IsValid());

  // No stored checksum at all.
  UnmountAllBanks();
  Mount("bare", bank_fixture::Header(files) + bank_fixture::Data(files));
  BankHashChecker bare(0);
  RunToEnd(bare);
  EXPECT_FALSE(bare.IsValid());
}

}  // namespace
