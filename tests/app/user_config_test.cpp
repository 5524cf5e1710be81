/*
 * Runs the reading and writing of the user configuration against real files in a temporary folder
 * and checks the results through two globals, GUserConfig and GStartupOptions. ReadUserConfig
 * fills the globals from the file that UserConfigPath names, and SaveWindowedSetting writes the
 * window flag back. ParseUserConfig gives the raw entries, so a test can tell what is on disk from
 * what was loaded. The path must be set before the first read, which SetUp takes care of.
 */
#include "app/user_config.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/startup_options.hpp"
#include "config/files/param_file.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::TempDir;

// Points the user configuration into a temporary folder and restores the options afterwards.
class UserConfigTest : public ::testing::Test {
protected:
  void SetUp() override {
    savedOptions_ = GStartupOptions;
    savedConfig_ = GUserConfig;
    GStartupOptions = StartupOptions();
    GStartupOptions.UserConfigPath = dir_.Str() + "/profile/Vexa2Exp.cfg";
  }
  void TearDown() override {
    GStartupOptions = savedOptions_;
    GUserConfig = savedConfig_;
  }
  // The names of the top-level entries of the written file, in order.
  std::vector<std::string> WrittenKeys() {
    ParamFile file;
    // EXPECT and not ASSERT, because the fatal form needs a function that returns void.
    EXPECT_TRUE(ParseUserConfig(file));
    std::vector<std::string> keys;
    for (int i = 0; i < file.GetEntryCount(); ++i) keys.push_back(file.GetEntry(i)->GetKey());
    return keys;
  }

  // GoogleTest builds a new fixture for each test, so no test sees a file left by another.
  TempDir dir_;
  StartupOptions savedOptions_;
  UserConfigValues savedConfig_;
};

TEST_F(UserConfigTest, FirstStartWritesExactlyFourKeysAndTheNextReadsThem) {
  ReadUserConfig();
  const float measured = GUserConfig.performanceClass;
  EXPECT_GT(measured, 0);
  EXPECT_EQ(WrittenKeys(), (std::vector<std::string>{"language", "adapter", "3D_Performance", "Resolution_Bpp"}));

  // Wipes the values in memory, so the measured class can only match again if it was stored in the
  // file and read back without loss.
  GUserConfig = UserConfigValues();
  ReadUserConfig();
  EXPECT_EQ(GUserConfig.performanceClass, measured);
  EXPECT_EQ(GUserConfig.adapter, -1);
  EXPECT_EQ(GUserConfig.bpp, 32);
  EXPECT_EQ(GUserConfig.width, 800);
  EXPECT_EQ(GUserConfig.height, 600);
}

TEST_F(UserConfigTest, ValuesTable) {
  struct Case {
    const char* text;
    bool (*check)(const UserConfigValues&);
  };
  const Case cases[] = {
      {"Resolution_W = 1024;", [](const UserConfigValues& c) { return c.width == 800 && c.height == 600; }},
      {"Resolution_W = 1024; Resolution_H = 768;", [](const UserConfigValues& c) { return c.width == 1024 && c.height == 768; }},
      {"MinErrorToSend = -1; MinErrorToSendNear = -0.5;",
       [](const UserConfigValues& c) { return c.minErrorToSend == 0 && c.minErrorToSendNear == 0; }},
      {"MaxMsgSend = 10; MinBandwidth = 1000;", [](const UserConfigValues& c) {
         // The guaranteed limits have no key in this row, yet they come out as 10 and 1000 instead
         // of the 128 and 256000 of an empty file.
         return c.maxMsgSend == 10 && c.maxMsgSendGuaranteed == 10 && c.minBandwidth == 1000 && c.minBandwidthGuaranteed == 1000;
       }},
      {"", [](const UserConfigValues& c) {
         // An empty file is not a first start: the class is the fixed 1000 and not a measured one.
         return c.maxMsgSend == 64 && c.maxMsgSendGuaranteed == 128 && c.minBandwidth == 64000 &&
                c.minBandwidthGuaranteed == 256000 && c.maxCustomFileSize == 131072 && c.performanceClass == 1000 &&
                std::string(c.language) == "English" && c.visualSettings[4] == 2500;
       }},
      {"language = \"German\"; demo = 1; MaxCustomFileSize = 4096; 3D_Performance = 2500;", [](const UserConfigValues& c) {
         return std::string(c.language) == "German" && c.demo && c.maxCustomFileSize == 4096 && c.performanceClass == 2500;
       }},
  };
  // GUserConfig is not reset between rows, so each read has to put back the defaults itself: the
  // empty row expects maxMsgSend 64 right after a row that set it to 10.
  for (const Case& c : cases) {
    dir_.WriteFile("profile/Vexa2Exp.cfg", c.text);
    ReadUserConfig();
    EXPECT_TRUE(c.check(GUserConfig)) << c.text;
  }
}

TEST_F(UserConfigTest, WindowedKeyFollowsTheFlagUnlessTheOptionWasGiven) {
  dir_.WriteFile("profile/Vexa2Exp.cfg", "Windowed = 1;\n");
  ReadUserConfig();
  EXPECT_TRUE(GStartupOptions.Windowed);

  GStartupOptions.Windowed = false;
  SaveWindowedSetting();
  // If the save had left Windowed = 1 in the file, this read would turn the flag on again.
  ReadUserConfig();
  EXPECT_FALSE(GStartupOptions.Windowed);

  // With the `window` option the key is neither read nor written.
  GStartupOptions.WindowOption = true;
  GStartupOptions.Windowed = true;
  SaveWindowedSetting();
  ParamFile file;
  ASSERT_TRUE(ParseUserConfig(file));
  // The 0 comes from the earlier save; the flag is true by now, so a write here would show as 1.
  EXPECT_EQ(file.FindEntryNoInheritance("Windowed")->GetInt(), 0);
  GStartupOptions.WindowOption = false;
  ReadUserConfig();
  EXPECT_FALSE(GStartupOptions.Windowed);
}

TEST_F(UserConfigTest, BrokenFileReadsAsEmptyAndIsNeverRewritten) {
  // The class is never closed. The resolution before it is well formed, but it is dropped too: the
  // test expects 800 x 600 and not 1024 x 768.
  const char* kBroken = "Resolution_W = 1024; Resolution_H = 768;\nclass Broken { adapter = 2;\n";
  dir_.WriteFile("profile/Vexa2Exp.cfg", kBroken);
  test_support::RecordingFrameFunctions rec;
  // A value that is neither the default nor in the file, so 800 proves that the read assigned it.
  GUserConfig.width = 5;
  ReadUserConfig();
  EXPECT_TRUE(rec.Errors().empty());
  EXPECT_FALSE(rec.Reports().empty());
  EXPECT_EQ(GUserConfig.width, 800);
  EXPECT_EQ(GUserConfig.height, 600);
  EXPECT_EQ(GUserConfig.adapter, -1);
  ParamFile file;
  EXPECT_FALSE(ParseUserConfig(file));
  EXPECT_EQ(file.GetEntryCount(), 0);

  // Neither the start-up read nor the window-close update replaces the user's text.
  GStartupOptions.Windowed = true;
  SaveWindowedSetting();
  EXPECT_EQ(dir_.ReadFile("profile/Vexa2Exp.cfg"), kBroken);
  EXPECT_TRUE(rec.Errors().empty());
}

TEST(UserConfigLanguage, PrimaryLanguageTable) {
  const std::pair<int, const char*> cases[] = {{5, "Czech"},     {7, "German"},      {10, "Spanish"},
                                               {12, "French"},   {14, "Hungarian"},  {16, "Italian"},
                                               {21, "Polish"},   {22, "Portuguese"}, {25, "Russian"},
                                               {9, "English"},   {0, "English"}};
  // Id 0 stands for no listed language and falls back to English, the same result as 9.
  for (const auto& c : cases) EXPECT_STREQ(LanguageForPrimaryLanguageId(c.first), c.second) << c.first;
}

}  // namespace
