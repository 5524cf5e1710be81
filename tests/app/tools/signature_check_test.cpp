/*
 * Runs the signature check over real bank files signed by the datasign tool, and reads its
 * verdicts from the recorded report lines. Each test starts in a temporary data root where only
 * the author's key is installed in Keys; the stranger's key stays in private, so its signatures
 * have no matching key. Banks, loaded hashes, add-on state and the working folder are shared by
 * the whole process, so the fixture puts them back after each test. The signer name cache is
 * cleared by the test that uses it.
 */
#include "app/tools/signature_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "../bank_fixture.hpp"
#include "app/addon_loading.hpp"
#include "app/tools/bank_hashes.hpp"
#include "app/tools/mount_bank_folder.hpp"
#include "core/files/file_bank.hpp"
#include "platform/os/folders.hpp"
#include "signing_tool.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

using bank_fixture::File;

// A data root with keys and signed banks, made the working folder for the test.
class SignatureCheckTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Saved before the switch, since TearDown needs it. The tests name banks and key folders by
    // relative paths, which resolve against the working folder.
    previousFolder_ = platform::CurrentFolder();
    ASSERT_TRUE(platform::SetCurrentFolder(dir_.Str()));
    std::filesystem::create_directories(dir_.Path() / "private");
    std::filesystem::create_directories(dir_.Path() / "Keys");
    ASSERT_TRUE(signing_tool::GenKey("author", dir_.Str() + "/private"));
    ASSERT_TRUE(signing_tool::GenKey("stranger", dir_.Str() + "/private"));
    std::filesystem::copy_file(dir_.Path() / "private/author.qxkey", dir_.Path() / "Keys/author.qxkey");
  }
  // Runs before dir_ is destroyed, so the process has left the temporary folder by then. It also
  // runs when an ASSERT in SetUp or in the test has failed.
  void TearDown() override {
    UnmountAllBanks();
    LoadedBankHashes().clear();
    ResetAddonState();
    platform::SetCurrentFolder(previousFolder_);
  }

  // The bank's name is part of the notes, so the banks differ in content even with the same config
  // text, and a test can find those notes in the raw bytes.
  void WriteBank(const std::string& name, const std::string& text) {
    dir_.WriteFile("dta/" + name + ".tbo", bank_fixture::Bank({{"config.cpp", text}, {"data\\notes.txt", "notes " + name}}));
  }
  // The signature lands beside the bank, named after both bank and key, as in
  // good.tbo.author.qxsign. One bank can thus carry signatures by several keys.
  bool Sign(const std::string& name, const std::string& key, const std::vector<std::string>& options = {}) {
    return signing_tool::Sign(dir_.Str(), "private", key, "dta/" + name + ".tbo", options);
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }
  static bool Mentions(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }

  test_support::TempDir dir_;
  std::string previousFolder_;
};

TEST_F(SignatureCheckTest, ReportsEachBanksResultInsideTheSignatureBlock) {
  for (const char* name : {"good", "bad", "foreign", "changed", "old", "cut", "unsigned", "third"}) WriteBank(name, "x=1;");
  ASSERT_TRUE(Sign("good", "author"));
  ASSERT_TRUE(Sign("bad", "author", {"-corrupt"}));
  ASSERT_TRUE(Sign("foreign", "stranger"));
  ASSERT_TRUE(Sign("changed", "author"));
  ASSERT_TRUE(Sign("old", "author", {"-version=1"}));
  ASSERT_TRUE(Sign("cut", "author", {"-cut=10"}));
  ASSERT_TRUE(Sign("third", "author", {"-version=3"}));
  {
    // Changed after signing: one byte of its data differs, the stored checksum does not.
    std::string bytes = dir_.ReadFile("dta/changed.tbo");
    const size_t at = bytes.find("notes changed");
    ASSERT_NE(at, std::string::npos);
    // The replacement has the same length, so the header's sizes and the position of the stored
    // checksum still hold.
    bytes[at] = 'N';
    dir_.WriteFile("dta/changed.tbo", bytes);
  }

  // Has to exist before the banks are mounted and checked, as it collects the messages that the
  // expectations read.
  test_support::RecordingFrameFunctions recorder;
  MountBankFolder(kDtaFolderRequest, "dta");
  // A bank that failed to mount would pass as quietly as a good one, so the count is settled
  // first.
  ASSERT_EQ(MountedBanks().Size(), 8);
  // True although five signatures fail below: the verdicts are in the report lines, not in the
  // return value.
  EXPECT_TRUE(CheckAllSignatures());

  const std::vector<std::string> reports = recorder.Reports();
  const auto start = std::find(reports.begin(), reports.end(), "*** ALL SIGNATURES CHECK START ***");
  const auto end = std::find(reports.begin(), reports.end(), "*** ALL SIGNATURES CHECK END ***");
  ASSERT_NE(start, reports.end());
  ASSERT_NE(end, reports.end());
  // Leaves out both marker lines. The two asserts above are needed because start + 1 is not valid
  // when the marker was not found.
  const std::vector<std::string> block(start + 1, end);
  EXPECT_TRUE(Has(block, "Signature dta\\bad.tbo.author.qxsign is wrong. Err 0x20. Test FAILED!"));
  EXPECT_TRUE(Has(block, "Key not found for signature dta\\foreign.tbo.stranger.qxsign Test FAILED!"));
  EXPECT_TRUE(Has(block, "Signature dta\\changed.tbo.author.qxsign is wrong. Err 0x22. Test FAILED!"));
  EXPECT_TRUE(Has(block, "Warning: Signature dta\\old.tbo.author.qxsign is deprecated!"));
  EXPECT_TRUE(Has(block, "Cannot load signature dta\\cut.tbo.author.qxsign Test FAILED!"));
  // The author's key is installed, yet a version 3 signature is reported in the same words as one
  // with an unknown key.
  EXPECT_TRUE(Has(block, "Key not found for signature dta\\third.tbo.author.qxsign Test FAILED!"));
  // A good signature, a valid version-1 signature and a bank without signatures pass quietly.
  EXPECT_FALSE(Mentions(block, "good.tbo"));
  // The deprecation line names this file too, so only the failure text may be ruled out here.
  EXPECT_FALSE(Mentions(block, "old.tbo.author.qxsign is wrong"));
  EXPECT_FALSE(Mentions(block, "unsigned"));
  // Five failures and one deprecation; an extra line about any bank would break the count.
  EXPECT_EQ(block.size(), 6u);
  // Failures are shown as warnings too; the deprecation is a report line only.
  const std::vector<std::string> warnings = recorder.Warnings();
  EXPECT_EQ(warnings.size(), 5u);
  EXPECT_FALSE(Mentions(warnings, "deprecated"));
}

TEST_F(SignatureCheckTest, KeysWithTheSameNameAndContentCountOnce) {
  std::filesystem::create_directories(dir_.Path() / "Radidirez/Keys");
  std::filesystem::copy_file(dir_.Path() / "private/author.qxkey", dir_.Path() / "Radidirez/Keys/author.qxkey");
  std::filesystem::copy_file(dir_.Path() / "private/stranger.qxkey", dir_.Path() / "Radidirez/Keys/author2.qxkey");
  std::vector<DataKey> keys;
  LoadDataKeys("Keys\\", keys);
  LoadDataKeys("Radidirez\\Keys\\", keys);
  // Three files give two keys, because the second copy of author is dropped. The file
  // author2.qxkey counts as "stranger": the name comes from inside the file, not from the file's
  // own name.
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].name, "author");
  EXPECT_EQ(keys[1].name, "stranger");
  // The same name with other content is another key.
  DataKey renamed = keys[1];
  renamed.name = "author";
  EXPECT_TRUE(AddDataKey(keys, renamed));
  EXPECT_FALSE(AddDataKey(keys, renamed));
}

TEST_F(SignatureCheckTest, SignerNamesCompareWithoutCaseAndAreCached) {
  WriteBank("signed", "x=1;");
  ASSERT_TRUE(Sign("signed", "author"));
  // The cache outlives a single test, so an earlier answer for the same path must not decide this
  // one.
  ClearSignatureKeyCache();
  const std::string bank = "dta\\signed.tbo";
  EXPECT_TRUE(IsBankSignedByKeys(bank, {"nobody", "AUTHOR"}));
  EXPECT_FALSE(IsBankSignedByKeys(bank, {"stranger"}));
  // The folder is not searched again: a signature added later is not seen.
  ASSERT_TRUE(Sign("signed", "stranger"));
  EXPECT_FALSE(IsBankSignedByKeys(bank, {"stranger"}));
  ClearSignatureKeyCache();
  // After the clearing the new signature file is found. The stranger's key is not in Keys, so the
  // signer's name counts here without an installed key.
  EXPECT_TRUE(IsBankSignedByKeys(bank, {"stranger"}));
  // TearDown does not clear this cache, so the test does it for those that follow.
  ClearSignatureKeyCache();
}

}  // namespace
