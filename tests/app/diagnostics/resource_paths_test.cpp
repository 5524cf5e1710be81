#include "app/diagnostics/resource_paths.hpp"

#include <gtest/gtest.h>

#include <string>

#include "app/startup_options.hpp"
#include "platform/os/folders.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::RecordingFrameFunctions;
using test_support::TempDir;

TEST(EncodeFileName, KeepsSafeCharactersAndEscapesTheRest) {
  struct Case {
    const char* text;
    const char* encoded;
  };
  const Case cases[] = {
      {"Bob Smith", "Bob%20Smith"},
      {"100%", "100%%"},
      {"a.b", "a%2eb"},
      {"`", "%60"},
      {"AZaz09!#$&'()+,-=@[]^_{}~", "AZaz09!#$&'()+,-=@[]^_{}~"},
      {"\"*/:;<>?\\|", "%22%2a%2f%3a%3b%3c%3e%3f%5c%7c"},
      {"\x01\x7f\xc3\xa9", "%01%7f%c3%a9"},
      {"..\\..\\x", "%2e%2e%5c%2e%2e%5cx"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(EncodeFileName(c.text).CStr(), c.encoded) << c.text;

  EXPECT_EQ(std::string(EncodeFileName(std::string(300, 'x').c_str()).CStr()), std::string(259, 'x'));
  // Escapes are never cut: 258 letters leave room for no "%2e".
  EXPECT_EQ(std::string(EncodeFileName((std::string(258, 'x') + ".").c_str()).CStr()), std::string(258, 'x'));
  EXPECT_EQ(std::string(EncodeFileName((std::string(257, 'x') + "%").c_str()).CStr()), std::string(257, 'x') + "%%");
}

TEST(DecodeFileName, ReversesTheEncodingAndKeepsStrayPercentSigns) {
  struct Case {
    const char* encoded;
    const char* text;
  };
  const Case cases[] = {
      {"Bob%20Smith", "Bob Smith"}, {"100%%", "100%"},  {"%2E%2e%5C", "..\\"}, {"%c3%a9", "\xc3\xa9"},
      {"50%", "50%"},               {"%4", "%4"},       {"%zz%41", "%zzA"},     {"a%00b", "a"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(DecodeFileName(c.encoded).CStr(), c.text) << c.encoded;
  for (const char* text : {"Jan Novák", "..\\x/y:z", "%%41", "~!@#$%^&*()"}) {
    EXPECT_STREQ(DecodeFileName(EncodeFileName(text).CStr()).CStr(), text) << text;
  }
}

// Runs each test in a fresh current folder with the shared path state reset, and puts both
// back afterwards.
class ResourcePathsTest : public ::testing::Test {
protected:
  void SetUp() override {
    previousFolder_ = platform::CurrentFolder();
    ASSERT_TRUE(platform::SetCurrentFolder(dir_.Str()));
    ResetResourcePathState();
  }
  void TearDown() override {
    ResetResourcePathState();
    platform::SetCurrentFolder(previousFolder_);
  }
  std::string Campaign() const { return dir_.Str() + "\\campaign\\"; }

  TempDir dir_;
  std::string previousFolder_;
  RecordingFrameFunctions recording_;
};

TEST_F(ResourcePathsTest, MissionDirectoryOfTemporaryMissionsCarriesTheWorld) {
  EXPECT_STREQ(GetMissionDirectory().CStr(), "");
  SetCampaignDirectory(RStringCT(Campaign().c_str()), false);
  SetCurrentMissionsFolder("missions\\");
  SetResourceWorldName("Island");
  SetCurrentMissionName("__CUR_MP");
  SetMissionParameters("some.par");
  EXPECT_EQ(std::string(GetMissionDirectory().CStr()), Campaign() + "missions\\__CUR_MP.Island\\");
  SetCurrentMissionName("Raid");
  EXPECT_EQ(std::string(GetMissionDirectory().CStr()), Campaign() + "missions\\Raid\\");
  SetMissionParameters("");
  EXPECT_EQ(std::string(GetMissionDirectory().CStr()), Campaign() + "missions\\Raid.Island\\");
}

TEST_F(ResourcePathsTest, FindScriptSearchesMissionCampaignGlobalThenName) {
  SetCampaignDirectory(RStringCT(Campaign().c_str()), false);
  SetCurrentMissionName("Raid");
  SetMissionParameters("raid.par");
  dir_.WriteFile("campaign/Raid/m.sqs", "");
  dir_.WriteFile("campaign/scripts/c.sqs", "");
  dir_.WriteFile("scripts/g.sqs", "");
  dir_.WriteFile("plain.sqs", "");

  EXPECT_EQ(std::string(FindScript("m.sqs").CStr()), Campaign() + "Raid\\m.sqs");
  EXPECT_EQ(std::string(FindScript("c.sqs").CStr()), Campaign() + "scripts\\c.sqs");
  EXPECT_STREQ(FindScript("g.sqs").CStr(), "scripts\\g.sqs");
  EXPECT_STREQ(FindScript("plain.sqs").CStr(), "plain.sqs");
  EXPECT_STREQ(FindScript("\\plain.sqs").CStr(), "plain.sqs");
  EXPECT_TRUE(recording_.Warnings().empty());
  EXPECT_STREQ(FindScript("nothing.sqs").CStr(), "");
  EXPECT_EQ(recording_.Warnings(), std::vector<std::string>{"Script nothing.sqs not found"});
}

TEST_F(ResourcePathsTest, RootScriptsFolderWithoutCampaignIsReportedAndSkipped) {
  SetGlobalScriptsFolder("global\\");
  dir_.WriteFile("scripts/old.sqs", "");
  EXPECT_STREQ(FindScript("old.sqs").CStr(), "");
  EXPECT_TRUE(recording_.AnyContains("Root \"scripts\" folder no longer supported, 'scripts\\old.sqs' ignored"));
}

TEST_F(ResourcePathsTest, PathsLeavingTheDataFoldersAreRefused) {
  dir_.WriteFile("inside.sqs", "");
  struct Case {
    const char* name;
    const char* line;
  };
  const Case scripts[] = {
      {"..\\inside.sqs", "Invalid path (only relative paths supported): '..\\inside.sqs'"},
      {"a\\..\\inside.sqs", "Invalid path (only relative paths supported): 'a\\..\\inside.sqs'"},
      {"c:\\windows\\x.sqs", "Invalid path (only relative paths supported): 'c:\\windows\\x.sqs'"},
      {"/etc/passwd", "Invalid path (only relative paths supported): '/etc/passwd'"},
      {"\\\\server\\x.sqs", "Invalid path (only relative paths supported): '\\\\server\\x.sqs'"},
      {"\\..\\x.sqs", "Invalid path (only relative paths supported): '\\..\\x.sqs'"},
  };
  for (const Case& c : scripts) {
    recording_.Clear();
    EXPECT_STREQ(FindScript(c.name).CStr(), "") << c.name;
    EXPECT_EQ(recording_.Reports(), std::vector<std::string>{c.line}) << c.name;
  }
  for (const char* name : {"..\\pic.taa", "dtaext\\..\\..\\pic.taa", "c:\\pic.taa", "/pic.taa", "\\\\host\\pic.taa"}) {
    recording_.Clear();
    EXPECT_STREQ(FindPicture(name).CStr(), "") << name;
    EXPECT_EQ(recording_.Reports().size(), 1u) << name;
  }
}

TEST_F(ResourcePathsTest, FindPictureOrder) {
  SetCampaignDirectory(RStringCT(Campaign().c_str()), false);
  SetCurrentMissionName("Raid");
  SetMissionParameters("raid.par");
  dir_.WriteFile("campaign/raid/m.taa", "");
  dir_.WriteFile("campaign/dtaext/c.taa", "");
  dir_.WriteFile("dtaext/r.taa", "");
  dir_.WriteFile("flag.taa", "");

  EXPECT_STREQ(FindPicture("#(argb,8,8,3)color(1,0,0,1)").CStr(), "#(argb,8,8,3)color(1,0,0,1)");
  EXPECT_STREQ(FindPicture("").CStr(), "");
  EXPECT_NE(std::string(FindPicture("M.TAA").CStr()).find("raid\\m.taa"), std::string::npos);
  EXPECT_NE(std::string(FindPicture("c.taa").CStr()).find("dtaext\\c.taa"), std::string::npos);
  EXPECT_STREQ(FindPicture("R.taa").CStr(), "dtaext\\r.taa");
  EXPECT_STREQ(FindPicture("Flag").CStr(), "flag.taa");
  EXPECT_STREQ(FindPicture("\\Flag").CStr(), "flag.taa");
  EXPECT_TRUE(recording_.Severities().empty());
  EXPECT_STREQ(FindPicture("absent").CStr(), "");
  const auto severities = recording_.Severities();
  ASSERT_EQ(severities.size(), 1u);
  EXPECT_EQ(severities[0].first, 1);
  EXPECT_EQ(severities[0].second, "Picture absent not found");
}

}  // namespace
