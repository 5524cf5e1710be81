/*
 * Checks that preloading follows the flag strings given in the config, with a callback that
 * records texture requests and a recorder that captures messages. The fixture writes a small
 * config to a temporary folder and parses it into the shared main config before a test; afterwards
 * it restores the previous preloader and clears the config. One test compares the recorded
 * requests, the other the lock counts of config classes, and both look for the messages about
 * unknown flags and missing entries.
 */
#include "app/config_preload.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "config/main/main_config.hpp"
#include "config/tree/param_entry.hpp"
#include "config/files/param_file.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

std::vector<std::pair<std::string, bool>> gPreloaded;
void RecordPreload(const char* name, bool isModel) { gPreloaded.emplace_back(name, isModel); }

class ConfigPreloadTest : public ::testing::Test {
protected:
  void SetUp() override {
    gPreloaded.clear();
    previous_ = SetTexturePreloader(RecordPreload);
    dir_.WriteFile("main.cpp",
                   "class CfgLook { sky = \"data\\sky\"; skyFull = \"data\\sky.png\"; ship = \"ships\\boat\"; odd = \"x\"; };\n"
                   "class CfgThings { class A { class Inner {}; }; class B {}; class C {}; class D {}; };\n"
                   "class PreloadTextures { class CfgLook { sky = \"*\"; skyFull = \"\\*\"; ship = \"@*\";"
                   " gone = \"*\"; odd = \"?\"; }; };\n"
                   "class PreloadConfig { class CfgThings { A = \"*\"; B = \".\"; C = \"fastFind\"; D = \"what\";"
                   " E = \".\"; }; };\n");
    ASSERT_EQ(MainConfig().Parse((dir_.Str() + "/main.cpp").c_str()), 0);
  }
  void TearDown() override {
    SetTexturePreloader(previous_);
    MainConfig().Clear();
  }
  static const ParamClass& Thing(const char* name) {
    return *(MainConfig() >> "CfgThings")->GetClassInterface()->FindEntryNoInheritance(name)->GetClassInterface();
  }
  test_support::TempDir dir_;
  TexturePreloader previous_ = nullptr;
};

TEST_F(ConfigPreloadTest, TextureFlagsAddDefaultExtensionsAndReportWhatIsMissing) {
  test_support::RecordingFrameFunctions recorder;
  PreloadTextures();
  // A plain star appends .taa, so data\sky becomes data\sky.taa, while the backslash form passes
  // data\sky.png on unchanged. The @* flag appends .t3d and reports a model. The entries gone and
  // odd add nothing to the list.
  EXPECT_EQ(gPreloaded, (std::vector<std::pair<std::string, bool>>{
                            {"data\\sky.taa", false}, {"data\\sky.png", false}, {"ships\\boat.t3d", true}}));
  EXPECT_TRUE(recorder.AnyContains("Preloaded texture gone not found in " + dir_.Str() + "/main.cpp/CfgLook/"));
  EXPECT_TRUE(recorder.AnyContains("Unknown preload flag ? in " + dir_.Str() + "/main.cpp/CfgLook/"));
}

TEST_F(ConfigPreloadTest, ConfigFlagsLockIndexAndTreatUnknownFlagsAsAll) {
  test_support::RecordingFrameFunctions recorder;
  // Read before preloading, because only a rise over this count shows that the star on A also
  // locks the class nested in it.
  const int innerBefore = Thing("A").FindEntryNoInheritance("Inner")->GetClassInterface()->GetLockCount();
  PreloadConfig();
  EXPECT_GT(Thing("A").GetLockCount(), 0);
  EXPECT_GT(Thing("A").FindEntryNoInheritance("Inner")->GetClassInterface()->GetLockCount(), innerBefore);
  EXPECT_EQ(Thing("B").GetLockCount(), 1);
  EXPECT_EQ(Thing("C").GetLockCount(), 0);
  EXPECT_GT(Thing("D").GetLockCount(), 0);
  EXPECT_TRUE(recorder.AnyContains("Unknown preload flag what in " + dir_.Str() + "/main.cpp/CfgThings/"));
  EXPECT_TRUE(recorder.AnyContains("Preloaded entry E not found in " + dir_.Str() + "/main.cpp/CfgThings/"));
}

}  // namespace
