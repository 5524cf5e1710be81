/*
 * Saves process-wide settings before a test, installs a call recorder and a parsed test
 * configuration, and undoes this afterwards. SetUp copies the options, product settings and world
 * times before it changes them. The test then drives world_ and compares flow_.calls with the text
 * it expects. TearDown goes by dependency: objects first, then the configuration classes they
 * hold, then the saved values, with the base fixture last. A derived fixture that overrides either
 * method must call this one, and in TearDown must first release whatever it made from the
 * configuration.
 */
#pragma once

// A world over the flat landscape with a "CfgWorlds" of two islands, a recording stand-in for
// the menus and editors, and every global these tests touch put back afterwards.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../config/config_test_support.hpp"
#include "../world_fixture.hpp"
#include "app/addon_loading.hpp"
#include "app/product_file.hpp"
#include "app/report_file.hpp"
#include "app/startup_options.hpp"
#include "config/main/main_config.hpp"
#include "sim/armed/ballistics/recoil_bank.hpp"
#include "support/scoped_view_distances.hpp"
#include "world/frame/view_distances.hpp"
#include "world/init/mission_flow_functions.hpp"
#include "world/init/start_file.hpp"
#include "world/time/world_times.hpp"

namespace world_init_test {

// Every call, as "Name:argument".
class RecordingFlow : public MissionFlowFunctions {
public:
  bool LoadSavedGame(const std::string& path) override {
    Add("LoadSavedGame", path);
    return true;
  }
  void ParseUserProfile(const std::string& player) override { Add("ParseUserProfile", player); }
  void OpenWizardMission(const std::string& path) override { Add("OpenWizardMission", path); }
  void OpenStartPath(const std::string& path) override { Add("OpenStartPath", path); }
  bool LoadEditorMission(const std::string& path) override {
    // The call is recorded even when editorMissionLoads makes it fail, so a test can check both
    // the attempt and what follows the failure.
    Add("LoadEditorMission", path);
    return editorMissionLoads;
  }
  void OpenEditor(bool threeD) override { Add("OpenEditor", threeD ? "3D" : "2D"); }
  void ShowAddonActions(const std::vector<std::string>& missions, bool alreadyLoaded) override {
    std::string list;
    for (const std::string& m : missions) list += (list.empty() ? "" : ",") + m;
    // Missions "a" and "b", already loaded, give "ShowAddonActions:a,b/loaded"; an empty list that
    // is new gives "ShowAddonActions:/new".
    Add("ShowAddonActions", list + (alreadyLoaded ? "/loaded" : "/new"));
  }
  void StartBankMission(const std::string& mission) override { Add("StartBankMission", mission); }
  void StartCampaign(const std::string& campaign) override { Add("StartCampaign", campaign); }
  void StartIntro(const std::string& world) override { Add("StartIntro", world); }
  void AddModToLauncher(const std::string& folder) override { Add("AddModToLauncher", folder); }
  // With no argument the entry still ends in the colon, "RunMissionInitScripts:", and comparisons
  // must include it.
  void RunMissionInitScripts() override { Add("RunMissionInitScripts", ""); }
  void ShowObjectViewer(const std::string& model) override { Add("ShowObjectViewer", model); }

  void Add(const char* name, const std::string& argument) { calls.push_back(std::string(name) + ":" + argument); }
  std::vector<std::string> calls;
  bool editorMissionLoads = true;
};

constexpr const char* kWorldsConfig =
    "class CfgWorlds {"
    "  class DefaultWorld { skyTexture=\"Sky\\Clear.paa\"; skyTextureR=\"Sky\\ClearR.paa\"; };"
    "  class Sara {"
    "    startWeather=0.2; forecastWeather=0.8; startFog=0.1; forecastFog=0.4;"
    "    plateFormat=\"##-$$\"; plateLetters=\"AB\";"
    "    startTime=\"14:30\"; startDate=\"5/6/35\"; centerPosition[]={100,200};"
    "    class SecondaryAirports { class North {}; class South {}; plain=1; };"
    "    class Sounds {};"
    "    latitude=-40.5; elevationOffset=12;"
    "    class Grid { offsetX=10; offsetY=20;"
    "      class Near { zoomMax=0.1; format=\"XY\"; formatX=\"A\"; formatY=\"1\"; stepX=100; stepY=100; }; };"
    "    class EnvSounds { class Wind { sound[]={\"wind\",1,1}; volume=\"1\"; }; };"
    "    class Ambient { class Birds { radius=50; cost=\"1\"; class Species {}; }; };"
    "  };"
    "  class Noe { startWeather=0.5; forecastWeather=0.5; startTime=\"6:00\"; startDate=\"1/3/2008\"; };"
    "};";

class InitTest : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    savedOptions_ = GStartupOptions;
    savedProduct_ = GetProductSettings();
    savedTimes_ = GWorldTimes;
    // The global now points into this fixture, so TearDown has to put the previous pointer back
    // before flow_ is destroyed.
    previousFlow_ = SetMissionFlowFunctions(&flow_);
    GStartupOptions.WorldName.clear();
    GStartupOptions.FileArgument.clear();
    MainConfig().Clear();
    // ExtraConfig's text follows the closed CfgWorlds class, so it must be complete top-level
    // configuration. A parse error skips the test body, but TearDown still runs.
    ASSERT_EQ(config_test::ParseText(MainConfig(), std::string(kWorldsConfig) + ExtraConfig()), 0);
  }
  // A derived fixture may already have reset world_; resetting it again does nothing.
  void TearDown() override {
    // The world and the landscape go before the configuration their objects' types were read
    // from (the island's buildings hold their types).
    world_.reset();
    landscape_.reset();
    // The weapons' recoil functions hold configuration classes: they go before the classes.
    ClearRecoilFunctions();
    MainConfig().Clear();
    SetMissionFlowFunctions(previousFlow_);
    SetModsRoot("");  // the default again, as at start-up
    GWorldTimes = savedTimes_;
    SetProductSettings(savedProduct_);
    GStartupOptions = savedOptions_;
    // These three go back to fixed values, not to what they held before the test.
    MissionBankPath.clear();
    FileArgumentIsOpenBank = false;
    FileArgumentIsMission = false;
    ResetWarningSeverity();
    WorldTest::TearDown();
  }
  virtual std::string ExtraConfig() const { return ""; }

  RecordingFlow flow_;

private:
  StartupOptions savedOptions_;
  ProductSettings savedProduct_;
  // Lives from the fixture's construction to its destruction, so it spans more than SetUp to
  // TearDown and needs no line in either.
  test_support::ScopedViewDistances views_;
  WorldTimes savedTimes_;
  MissionFlowFunctions* previousFlow_ = nullptr;
};

// The clock's calendar fields.
inline ClockDateTime Now() {
  ClockDateTime t;
  GClock.GetDateTime(t);
  return t;
}

}  // namespace world_init_test
