/*
 * Mounts small banks written to a temporary folder through the process-wide bank list, then checks
 * the prefixes they end up under, their order and which of them are removed. Each test writes its
 * bank files with the fixture, opens them through the list and compares the mounted prefixes with
 * literal values. The list, the mounted banks and the observer's record outlive a test, so the
 * fixture resets them around each one.
 */
#include "app/shared/file_bank_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../bank_fixture.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

std::vector<std::string> gSeen;
// Copies the prefix text, so a test can compare it after the bank has been removed.
void Observe(QFBank& bank) { gSeen.push_back(bank.GetPrefix().CStr()); }
bool RefuseAll(QFBank&, BankContextBase*) { return false; }

class FileBankListTest : public ::testing::Test {
protected:
  void SetUp() override {
    gSeen.clear();
    GFileBankList().ClearChanged();
  }
  void TearDown() override {
    // Runs for tests that never added the observer too, so removing an unregistered one has to be
    // harmless.
    GFileBankList().RemoveObserver(Observe);
    UnmountAllBanks();
    GFileBankList().ClearChanged();
  }
  // The bank's single file holds the bank's own name; the returned folder ends in a slash because
  // callers append the bare name to it.
  std::string Write(const std::string& name, const bank_fixture::Properties& properties = {}) {
    dir_.WriteFile(name + ".tbo", bank_fixture::Bank({{"f.txt", name}}, properties));
    return dir_.Str() + "/";
  }
  std::vector<std::string> Prefixes() const {
    std::vector<std::string> out;
    for (int i = 0; i < MountedBanks().Size(); i++) out.push_back(MountedBanks()[i]->GetPrefix().CStr());
    return out;
  }
  test_support::TempDir dir_;
};

TEST_F(FileBankListTest, OpenBankChoosesThePrefixAndAppendsOnlyAcceptedBanks) {
  const std::string folder = Write("plain");
  Write("named", {{"prefix", "own\\place"}});
  FileBankList& list = GFileBankList();
  // The fourth argument decides whether "base\" is used: false gives "base\plain\", true gives
  // "plain\". The bank's own prefix property wins over the file name, giving "own\place\".
  ASSERT_TRUE(list.OpenBank(folder.c_str(), "base\\", "plain", false, nullptr, nullptr, nullptr).NotNull());
  ASSERT_TRUE(list.OpenBank(folder.c_str(), "base\\", "plain", true, nullptr, nullptr, nullptr).NotNull());
  ASSERT_TRUE(list.OpenBank(folder.c_str(), "base\\", "named", true, nullptr, nullptr, nullptr).NotNull());
  EXPECT_TRUE(list.IsChanged());
  // A refused bank and an absent file both return null and leave the three mounted entries as they
  // were.
  EXPECT_TRUE(list.OpenBank(folder.c_str(), "base\\", "plain", true, nullptr, RefuseAll, nullptr).IsNull());
  EXPECT_TRUE(list.OpenBank(folder.c_str(), "base\\", "absent", true, nullptr, nullptr, nullptr).IsNull());
  EXPECT_EQ(Prefixes(), (std::vector<std::string>{"base\\plain\\", "plain\\", "own\\place\\"}));
}

TEST_F(FileBankListTest, OpenBankWithPrefixReportsAndSkipsABankThatDidNotOpen) {
  const std::string folder = Write("one");
  test_support::RecordingFrameFunctions recorder;
  EXPECT_EQ(std::string(GFileBankList().OpenBankWithPrefix((folder + "one").c_str(), "Mission\\One").CStr()),
            "mission\\one\\");
  EXPECT_TRUE(GFileBankList().OpenBankWithPrefix((folder + "missing").c_str(), "gone").IsEmpty());
  EXPECT_EQ(Prefixes(), (std::vector<std::string>{"mission\\one\\"}));
  EXPECT_TRUE(recorder.AnyContains("Cannot open bank " + folder + "missing"));
  // The failed open is reported, but not as an error.
  EXPECT_TRUE(recorder.Errors().empty());
}

TEST_F(FileBankListTest, RemoveByPrefixCoversSubfoldersAnyCaseAndAdjacentMatches) {
  const std::string folder = Write("b");
  FileBankList& list = GFileBankList();
  list.AddObserver(Observe);
  // One file is mounted five times. The two matches stand side by side, so a removal that steps
  // past the entry moving into the freed slot would miss the second.
  for (const char* prefix : {"keep\\", "Mission\\a\\", "mission\\A\\sub\\", "missionary\\", "other\\"})
    list.OpenBankWithPrefix((folder + "b").c_str(), prefix);
  list.RemoveBanksByPrefix("MISSION\\");
  // "missionary\" stays because the backslash is part of the match.
  EXPECT_EQ(Prefixes(), (std::vector<std::string>{"keep\\", "missionary\\", "other\\"}));
  EXPECT_EQ(gSeen, (std::vector<std::string>{"mission\\a\\", "mission\\a\\sub\\"}));
  // An empty prefix matches every bank: the three left join the two already seen, making five.
  list.RemoveBanksByPrefix("");
  EXPECT_EQ(MountedBanks().Size(), 0);
  EXPECT_EQ(gSeen.size(), 5u);
}

}  // namespace
