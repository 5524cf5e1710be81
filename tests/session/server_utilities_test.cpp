#include "session/server_utilities.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shared/file_bank_list.hpp"
#include "config/strings/stringtable.hpp"
#include "core/files/file_bank.hpp"
#include "core/io/qi_stream.hpp"
#include "platform/net/udp_socket.hpp"
#include "platform/os/folders.hpp"
#include "tests/app/bank_fixture.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

std::vector<std::string> gRemovedBanks;
void RecordRemovedBank(QFBank& bank) { gRemovedBanks.push_back(bank.GetPrefix().CStr()); }

// A data root of the test's own as the working folder, with the banks it opens removed again.
class CurrentMissionBanks : public ::testing::Test {
protected:
  void SetUp() override {
    oldFolder_ = platform::CurrentFolder();
    ASSERT_TRUE(platform::SetCurrentFolder(dir_.Str()));
    dir_.WriteFile("mpmissions/sample.SampleIsland.tbo",
                   bank_fixture::Bank({{"mission.sqm", "version=11;\n"}, {"description.ext", "x=1;\n"}}));
    dir_.WriteFile("mpmissions/old.OtherIsland.tbo", bank_fixture::Bank({{"mission.sqm", "version=11;\n"}}));
    gRemovedBanks.clear();
    GFileBankList().AddObserver(&RecordRemovedBank);
  }
  void TearDown() override {
    GFileBankList().RemoveBanksByPrefix("mpmissions\\__cur_mp.");
    GFileBankList().RemoveBanksByPrefix("test\\");
    GFileBankList().RemoveObserver(&RecordRemovedBank);
    SetCurrentMission(RStringCT(), RStringCT());
    platform::SetCurrentFolder(oldFolder_);
  }

  test_support::TempDir dir_;
  std::string oldFolder_;
};

TEST_F(CurrentMissionBanks, OpensTheMissionUnderTheCurrentPrefixAfterUnloadingThePrevious) {
  ASSERT_TRUE(SetCurrentMission(RStringCT("old"), RStringCT("OtherIsland")));
  ASSERT_NE(FindBankByPrefix("mpmissions\\__cur_mp.otherisland\\"), nullptr);
  gRemovedBanks.clear();

  test_support::RecordingFrameFunctions log;
  ASSERT_TRUE(SetCurrentMission(RStringCT("sample"), RStringCT("SampleIsland")));
  EXPECT_STREQ(CurrentMission().CStr(), "sample");
  EXPECT_EQ(gRemovedBanks, (std::vector<std::string>{"mpmissions\\__cur_mp.otherisland\\"}));
  EXPECT_EQ(FindBankByPrefix("mpmissions\\__cur_mp.otherisland"), nullptr);
  QFBank* bank = FindBankByPrefix("MPMISSIONS\\__CUR_MP.SampleIsland\\");
  ASSERT_NE(bank, nullptr);
  EXPECT_NE(std::string(bank->GetOpenName().CStr()).find("sample.SampleIsland.tbo"), std::string::npos);
  EXPECT_TRUE(bank->FileExists("mission.sqm"));
  EXPECT_EQ(log.Reports(), (std::vector<std::string>{"Mission bank mpmissions\\sample.SampleIsland opened under "
                                                     "mpmissions\\__cur_mp.sampleisland\\"}));

  // The empty name unloads and opens nothing.
  EXPECT_TRUE(SetCurrentMission(RStringCT(), RStringCT()));
  EXPECT_EQ(FindBankByPrefix("mpmissions\\__cur_mp."), nullptr);
  EXPECT_STREQ(CurrentMission().CStr(), "");
}

TEST_F(CurrentMissionBanks, NamesOfMoreThanOneComponentAreRefused) {
  ASSERT_TRUE(SetCurrentMission(RStringCT("sample"), RStringCT("SampleIsland")));
  struct Case { const char* name; const char* world; };
  const Case cases[] = {{"..", "SampleIsland"}, {"..\\sample", "SampleIsland"}, {"/etc/x", "SampleIsland"},
                        {"C:x", "SampleIsland"}, {"a\\b", "SampleIsland"}, {"sample", "..\\x"},
                        {"sample", "a/b"}, {"sample", ""}};
  for (const Case& c : cases) {
    test_support::RecordingFrameFunctions log;
    EXPECT_FALSE(SetCurrentMission(RStringCT(c.name), RStringCT(c.world))) << c.name << " " << c.world;
    EXPECT_EQ(log.Reports().size(), 1u) << c.name << " " << c.world;
    EXPECT_STREQ(CurrentMission().CStr(), "sample");
    EXPECT_NE(FindBankByPrefix("mpmissions\\__cur_mp.sampleisland\\"), nullptr);  // nothing unloaded
  }
  // A mission without a bank (a folder mission) is stored; nothing is opened or reported.
  test_support::RecordingFrameFunctions log;
  EXPECT_FALSE(SetCurrentMission(RStringCT("folder"), RStringCT("SampleIsland")));
  EXPECT_STREQ(CurrentMission().CStr(), "folder");
  EXPECT_TRUE(log.Reports().empty());
}

TEST_F(CurrentMissionBanks, FindBankByPrefixTakesTheFirstMatch) {
  GFileBankList().OpenBankWithPrefix("mpmissions/old.OtherIsland", "test\\one");
  GFileBankList().OpenBankWithPrefix("mpmissions/sample.SampleIsland", "test\\two");
  QFBank* one = FindBankByPrefix("TEST\\");
  ASSERT_NE(one, nullptr);
  EXPECT_STREQ(one->GetPrefix().CStr(), "test\\one\\");
  EXPECT_STREQ(FindBankByPrefix("test\\t")->GetPrefix().CStr(), "test\\two\\");
  EXPECT_EQ(FindBankByPrefix("test\\three"), nullptr);
  EXPECT_EQ(FindBankByPrefix(""), GFileBankList().Banks()[0].GetRef());
}

class ClientTexts : public ::testing::Test {
protected:
  void SetUp() override {
    ClearStringtables();
    Add("Global", "LANGUAGE,English\nSTR_GLOBAL_TEXT,Hello\nSTR_SESSION_NAME_FORMAT,%s on %s\n");
    Add("Mission", "LANGUAGE,English\nSTR_MISSION_TEXT,Local only\n");
  }
  void TearDown() override { ClearStringtables(); }
  static void Add(const char* table, const std::string& csv) {
    QIStrStream in(csv.data(), static_cast<uint32_t>(csv.size()));
    GStringtableBank().AddStringtable(table, in, 0.0f, false, kStringtableCSV);
  }
};

TEST_F(ClientTexts, GlobalKeysTravelForClientsToLocalize) {
  test_support::RecordingFrameFunctions log;
  ClientText global = MakeClientText("@STR_GLOBAL_TEXT", "Hint");
  EXPECT_TRUE(global.localized);
  EXPECT_STREQ(global.text.CStr(), "STR_GLOBAL_TEXT");
  ClientText local = MakeClientText("@STR_MISSION_TEXT", "Hint");
  EXPECT_FALSE(local.localized);
  EXPECT_STREQ(local.text.CStr(), "Local only");
  ClientText plain = MakeClientText("Plain words", "Hint");
  EXPECT_FALSE(plain.localized);
  EXPECT_STREQ(plain.text.CStr(), "Plain words");
  EXPECT_EQ(log.Reports(), (std::vector<std::string>{
                               "Hint: string @STR_MISSION_TEXT cannot be localized client-side - move to global stringtable"}));
}

TEST_F(ClientTexts, DefaultSessionNameFromTheHostName) {
  std::string host;
  ASSERT_TRUE(platform::net::LocalHostName(host));
  if (host.size() > 127) host.resize(127);
  EXPECT_EQ(std::string(DefaultSessionName(RStringCT()).CStr()), host);
  EXPECT_EQ(std::string(DefaultSessionName(RStringCT("Bob")).CStr()), "Bob on " + host);
  // A format with more conversions than texts reads nothing past them.
  ClearStringtables();
  Add("Global", "LANGUAGE,English\nSTR_SESSION_NAME_FORMAT,%s %s %s %n\n");
  EXPECT_EQ(std::string(DefaultSessionName(RStringCT("Bob")).CStr()), "Bob " + host + "  n");
}

TEST(VoiceDiagnostics, FixedTextsBySlot) {
  const char* const texts[] = {"", "", "BAD: Get client address failed!", "BAD: Packet Size Overflow!",
                               "BAD: Voice Packet Size Overflow!", "BAD: MaxRetranslateTargets Overflow!",
                               "BAD: Retranslate request out of my peerToPeer set!", "BAD: Sending empty voice!",
                               "BAD: Got empty voice packet!"};
  for (int i = 0; i < kVoiceDiagnosticSlots; i++) {
    SetVoiceDiagnosticText(i, "before");
    SetVoiceDiagnostic(i);
    EXPECT_EQ(VoiceDiagnosticText(i), texts[i]) << i;
  }
  SetVoiceDiagnosticText(0, "server view");
  EXPECT_EQ(VoiceDiagnosticText(0), "server view");
  SetVoiceDiagnostic(9);
  SetVoiceDiagnosticText(-1, "x");
  EXPECT_EQ(VoiceDiagnosticText(9), "");
  SetVoiceDiagnosticText(0, "");
}

}  // namespace
