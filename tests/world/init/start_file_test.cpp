/*
 * Checks what the world starts for the file named on the command line. Tests put a path in
 * GStartupOptions.FileArgument, call OpenStartFile, and compare the calls recorded in flow_ with
 * the full expected list, so a missing, extra or misordered action fails. Banks also depend on
 * global settings (MissionBankPath, FileArgumentIsOpenBank, FileArgumentIsMission) that must be
 * set before the start. The later tests call InstallOrPlayBank directly and inspect the files it
 * leaves under the mods root.
 */
#include "world/init/start_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../app/bank_fixture.hpp"
#include "app/diagnostics/resource_paths.hpp"
#include "app/profile_folders.hpp"
#include "support/temp_dir.hpp"
#include "tests/world/init/init_fixture.hpp"
#include "ui/display_addon_actions.hpp"
#include "world/init/addon_actions.hpp"

namespace world_init_test {
namespace {

// Fixture that owns the temporary folder and the path of the last file opened through Open. Tests
// that start several times clear flow_.calls in between, because the recorded calls accumulate.
class StartFile : public InitTest {
protected:
  void TearDown() override {
    // The tests change resource-path state that is shared by the whole process, so it is reset
    // here before the base fixture is taken down.
    ResetResourcePathState();
    InitTest::TearDown();
  }
  std::string ExtraConfig() const override { return campaign_; }
  // Starts the world with `file` (written into the temporary folder when content is given).
  void Open(const std::string& relative, const std::string& content = "x", bool write = true) {
    // With write false the path is only composed and nothing is created, which gives a start path
    // that does not exist. path_ keeps the result because the expected calls contain the full
    // path.
    path_ = write ? dir_.WriteFile(relative, content).string() : (dir_.Path() / relative).string();
    GStartupOptions.FileArgument = path_;
    world_->OpenStartFile("Sara");
  }

  test_support::TempDir dir_;
  std::string path_;
  std::string campaign_;
};

// One row of the table: the file to start, whether the recorded flow reports the editor mission as
// loaded, and the calls that must follow in order.
struct KindCase {
  const char* file;
  bool editorLoads;
  std::vector<std::string> calls;  // "$" stands for the start file's path
};

class StartFileKinds : public StartFile, public ::testing::WithParamInterface<KindCase> {};

TEST_P(StartFileKinds, EachKindStartsItsOwnAction) {
  const KindCase& c = GetParam();
  // Must be set before Open, since the start asks the flow to load the mission and picks the
  // editor or the intro by its answer.
  flow_.editorMissionLoads = c.editorLoads;
  Open(c.file);
  std::vector<std::string> expected;
  for (std::string call : c.calls) {
    // The temporary folder is known only at run time, so the table holds a placeholder:
    // "LoadSavedGame:$" becomes "LoadSavedGame:" plus the full path of save.fps. Only the first
    // "$" of a call is replaced.
    const size_t at = call.find('$');
    if (at != std::string::npos) call.replace(at, 1, path_);
    expected.push_back(call);
  }
  EXPECT_EQ(flow_.calls, expected);
}

// The extension is matched regardless of case (m.sqm and M.SQM) and selects the 2D or 3D editor.
// When loading fails, no editor opens and the island's intro starts instead.
INSTANTIATE_TEST_SUITE_P(
    Extensions, StartFileKinds,
    ::testing::Values(KindCase{"save.fps", true, {"LoadSavedGame:$"}},
                      KindCase{"wizard.par", true, {"OpenWizardMission:$"}},
                      KindCase{"m.sqm", true, {"LoadEditorMission:$", "OpenEditor:2D"}},
                      KindCase{"M.SQM", true, {"LoadEditorMission:$", "OpenEditor:2D"}},
                      KindCase{"m.qxedi", true, {"LoadEditorMission:$", "OpenEditor:3D"}},
                      KindCase{"broken.sqm", false, {"LoadEditorMission:$", "StartIntro:Sara"}},
                      KindCase{"broken.qxedi", false, {"LoadEditorMission:$", "StartIntro:Sara"}},
                      // Another file that start-up did not find as a mission bank.
                      KindCase{"notes.txt", true, {"StartIntro:Sara"}}));

TEST_F(StartFile, AProfileMakesItsDecodedPlayerCurrentAndGoesOnToTheIntro) {
  // The extension is dropped and the escapes are decoded: "%20" gives a space and "%2e" a dot, so
  // the player is "Jan Novak." with its final dot kept.
  Open("Jan%20Novak%2e.cfg");
  EXPECT_EQ(flow_.calls, (std::vector<std::string>{"ParseUserProfile:Jan Novak.", "StartIntro:Sara"}));
  EXPECT_STREQ(GetCurrentPlayerName().CStr(), "Jan Novak.");
}

TEST_F(StartFile, AFolderOpensItsMissionInTheEditorAndAMissingPathGoesToTheMainDisplay) {
  dir_.WriteFile("Mission1/mission.sqm", "version=11;");
  GStartupOptions.FileArgument = (dir_.Path() / "Mission1").string();
  world_->OpenStartFile("Sara");
  EXPECT_EQ(flow_.calls, (std::vector<std::string>{"LoadEditorMission:" + GStartupOptions.FileArgument + "\\mission.sqm",
                                                   "OpenEditor:2D"}));

  flow_.calls.clear();
  // Nothing is written here, so the path names neither a file nor a folder. It is handed on as it
  // is, and no intro follows.
  Open("NoSuchFolder", "", false);
  EXPECT_EQ(flow_.calls, (std::vector<std::string>{"OpenStartPath:" + path_}));
}

TEST_F(StartFile, WithoutFileTheFirstCampaignStartsUnlessItHasProgressOrItsNameLeavesTheSavedFolder) {
  // No battle or mission of an earlier start stays current.
  world_->GetSaveIdentity().battle = RStringCT("Battle2");
  world_->GetSaveIdentity().mission = RStringCT("M05");
  world_->OpenStartFile("Sara");
  EXPECT_EQ(flow_.calls, (std::vector<std::string>{"StartIntro:Sara"}));
  EXPECT_TRUE(world_->GetSaveIdentity().battle.IsEmpty());
  EXPECT_TRUE(world_->GetSaveIdentity().mission.IsEmpty());

  // The campaign's name becomes a folder under the player's Saved folder, so a name holding a path
  // separator is not used and the intro starts.
  for (const char* name : {"Resistance", "..\\Other", "a/b"}) {
    flow_.calls.clear();
    // The configuration is emptied before each parse so that only this pass's firstCampaign is
    // present.
    MainConfig().Clear();
    ASSERT_EQ(config_test::ParseText(MainConfig(), std::string("class CfgIntro { firstCampaign=\"") + name + "\"; };"), 0);
    world_->OpenStartFile("Sara");
    const std::string expected = std::string(name) == "Resistance" ? "StartCampaign:Resistance" : "StartIntro:Sara";
    EXPECT_EQ(flow_.calls, (std::vector<std::string>{expected})) << name;
  }

  // Saved progress of the campaign in the player's profile starts the intro instead.
  GStartupOptions.ProfilesFolder = dir_.Str();
  SetCurrentPlayerName(RStringCT("Tester"));
  MainConfig().Clear();
  ASSERT_EQ(config_test::ParseText(MainConfig(), "class CfgIntro { firstCampaign=\"Resistance\"; };"), 0);
  flow_.calls.clear();
  world_->OpenStartFile("Sara");
  // The same start without progress comes first as a control: after it, the only change is the
  // campaign.sqc file, so that file alone turns the campaign into the intro.
  EXPECT_EQ(flow_.calls, (std::vector<std::string>{"StartCampaign:Resistance"}));
  dir_.WriteFile("Users/Tester/Saved/Resistance/campaign.sqc", "progress");
  flow_.calls.clear();
  world_->OpenStartFile("Sara");
  EXPECT_EQ(flow_.calls, (std::vector<std::string>{"StartIntro:Sara"}));
}

// A bank whose folders "a" and "b" carry configurations; only "a" lists missions.
std::string MissionBank(const std::vector<std::string>& missions) {
  // For Alpha and Beta this yields "class Alpha {};class Beta {};". An empty list leaves an empty
  // Missions class, so the bank still has a configuration but offers no mission.
  std::string classes;
  for (const std::string& m : missions) classes += "class " + m + " {};";
  return bank_fixture::Bank({{"a\\config.cpp", "class CfgMissions { class Missions { " + classes + " }; };"},
                             {"b\\config.cpp", "class CfgPatches {};"},
                             {"a\\data.txt", "x"}});
}

TEST_F(StartFile, ABankLoadedAtStartUpPlaysItsOnlyMissionOrOffersItsActions) {
  struct Case {
    std::vector<std::string> missions;
    bool loaded;
    std::vector<std::string> calls;
  };
  // Only a loaded bank with exactly one mission is played directly. With two missions, or when the
  // bank is not loaded, the actions are shown and the intro starts behind them; a loaded bank
  // without missions goes straight to the intro. The recorded text is the mission list, a slash,
  // and "loaded" or "new".
  const Case cases[] = {
      {{"Alpha"}, true, {"StartBankMission:Alpha"}},
      {{}, true, {"StartIntro:Sara"}},
      {{"Alpha", "Beta"}, true, {"ShowAddonActions:Alpha,Beta/loaded", "StartIntro:Sara"}},
      {{"Alpha"}, false, {"ShowAddonActions:Alpha/new", "StartIntro:Sara"}},
  };
  for (const Case& c : cases) {
    flow_.calls.clear();
    // Both globals are set again on every pass, so that no case depends on what the previous start
    // left in them.
    MissionBankPath = "bankprefix";
    FileArgumentIsOpenBank = c.loaded;
    Open("addon.tbo", MissionBank(c.missions));
    EXPECT_EQ(flow_.calls, c.calls) << c.missions.size() << " missions, loaded " << c.loaded;
  }
}

// The actions display opens over the main display with the bank's content; a bank that
// start-up loaded is not offered for installing.
TEST_F(StartFile, ABanksActionsDisplayListsWhatCanBeDoneWithIt) {
  // The mods root names a folder that the test does not create.
  const std::string mods = dir_.Str() + "\\no mods";
  SetModsRoot(mods);
  const std::string bank = bank_fixture::Bank(
      {{"a\\config.cpp", "class CfgMissions { class Missions { class Alpha {}; class Beta {}; }; };"
                          "class CfgVehicles { class TestCar {}; }; class CfgWeapons { class TestRifle {}; };"}});
  struct Case {
    bool loaded;
    std::vector<std::pair<int, std::string>> rows;  // value, data
  };
  const Case cases[] = {
      {false, {{kAddonActionInstall, ""}, {kAddonActionTryVehicle, "TestCar"}, {kAddonActionTryWeapon, "TestRifle"}}},
      {true, {{kAddonActionTryVehicle, "TestCar"}, {kAddonActionTryWeapon, "TestRifle"}}},
  };
  for (const Case& c : cases) {
    // The main display of the previous pass is removed, so the one examined below was made by this
    // start.
    world_->SetMainDisplay(nullptr);
    MissionBankPath = "bankprefix";
    FileArgumentIsOpenBank = c.loaded;
    Open("addon.tbo", bank);
    ASSERT_NE(world_->GetMainDisplay(), nullptr);
    const auto* display = dynamic_cast<const DisplayAddonActions*>(world_->GetMainDisplay()->GetChild());
    ASSERT_NE(display, nullptr) << c.loaded;
    std::vector<std::pair<int, std::string>> rows;
    // Rows are compared as value and data pairs in list order: install first if offered, then the
    // vehicle, then the weapon. The two missions of the bank add no row here.
    for (int i = 0; i < display->List().Size(); i++) {
      rows.emplace_back(display->List().GetValue(i), display->List().GetData(i).CStr());
    }
    EXPECT_EQ(rows, c.rows) << c.loaded;
  }
  SetModsRoot("");
}

TEST_F(StartFile, AMissionBankIsPlayedAndOtherBanksOfferTheirActions) {
  MissionBankPath = "missions\\m1";
  FileArgumentIsMission = true;
  // The content is deliberately no bank: a file flagged as a mission is played by its bank path,
  // not by the path of the file.
  Open("m1.tbo", "not a bank");
  EXPECT_EQ(flow_.calls, (std::vector<std::string>{"StartBankMission:missions\\m1"}));

  // A bank that start-up did not load offers its actions (installing it), missions or not.
  flow_.calls.clear();
  FileArgumentIsMission = false;
  Open("empty.tbo", bank_fixture::Bank({{"readme.txt", "x"}}));
  EXPECT_EQ(flow_.calls, (std::vector<std::string>{"ShowAddonActions:/new", "StartIntro:Sara"}));

  // A start file that is no bank at all is not opened as one.
  flow_.calls.clear();
  // MissionBankPath is still set from above, so it is the file itself that keeps this from being
  // handled as a bank. The empty error log shows that no failed attempt was reported either.
  Open("notes.txt", "plain text");
  EXPECT_EQ(flow_.calls, (std::vector<std::string>{"StartIntro:Sara"}));
  EXPECT_TRUE(log_.Errors().empty());

  flow_.calls.clear();
  // Without a bank path even a proper bank with a mission is not offered, and the start falls
  // through to the intro.
  MissionBankPath.clear();
  Open("other.tbo", MissionBank({"Alpha"}));
  EXPECT_EQ(flow_.calls, (std::vector<std::string>{"StartIntro:Sara"}));
}

// Without a root set, mods go to the account's user directory, where the mod list finds a mod
// named by its folder.
TEST_F(StartFile, BanksAreInstalledInTheUsersDirectoryByDefault) {
  // A second folder keeps the installed copy apart from dir_, which holds the source bank.
  test_support::TempDir profiles;
  GStartupOptions.ProfilesFolder = profiles.Path().string();
  EXPECT_EQ(GetModsRoot(), GetUserDirectory());
  GStartupOptions.FileArgument = dir_.WriteFile("addon.tbo", MissionBank({"Alpha"})).string();

  // Kind 0 installs the start file. The second argument is the name shown for the mod, the third
  // is its folder under the mods root.
  world_->InstallOrPlayBank(0, "My Mod", "mymod");

  // The directory is named after the Windows account, encoded as a file name, and not after the
  // current player of the game.
  const std::filesystem::path folder =
      profiles.Path() / "Users" / EncodeFileName(GetWindowsPlayerName().c_str()).CStr() / "mymod";
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "mod.cpp"));
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "addons" / "addon.tbo"));
}

TEST_F(StartFile, InstallingABankCarriesItsSignatureFiles) {
  test_support::TempDir root;
  SetModsRoot(root.Path().string());
  GStartupOptions.FileArgument = dir_.WriteFile("addon.tbo", MissionBank({"Alpha"})).string();
  dir_.WriteFile("addon.tbo.server.qxsign", "signature");
  // A signature is the bank's file name, one word without dots, and the extension. "two.words"
  // contains a dot, so this file must stay behind.
  dir_.WriteFile("addon.tbo.two.words.qxsign", "not one of its signatures");

  world_->InstallOrPlayBank(0, "", "pack");

  EXPECT_EQ(root.ReadFile("pack/addons/addon.tbo.server.qxsign"), "signature");
  EXPECT_FALSE(std::filesystem::exists(root.Path() / "pack" / "addons" / "addon.tbo.two.words.qxsign"));
}

TEST_F(StartFile, InstallingABankKeepsAHostileModNameInsideTheModsRoot) {
  test_support::TempDir root;
  SetModsRoot((root.Path() / "mods").string());
  GStartupOptions.FileArgument = dir_.WriteFile("addon.tbo", MissionBank({"Alpha"})).string();

  world_->InstallOrPlayBank(0, "Nice \"Mod\"", "..\\..\\evil/x");

  // Dots and separators are escaped ("." to %2e, "\" to %5c, "/" to %2f), so the whole name
  // becomes one folder directly under the root instead of a path leading out of it.
  const std::filesystem::path folder = root.Path() / "mods" / "%2e%2e%5c%2e%2e%5cevil%2fx";
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  // Quotes inside the name are doubled, as the configuration syntax needs, and the line ends with
  // a carriage return and a line feed.
  EXPECT_EQ(root.ReadFile("mods/%2e%2e%5c%2e%2e%5cevil%2fx/mod.cpp"), "name=\"Nice \"\"Mod\"\"\";\r\n");
  EXPECT_EQ(root.ReadFile("mods/%2e%2e%5c%2e%2e%5cevil%2fx/addons/addon.tbo"), MissionBank({"Alpha"}));
  // Nothing appeared beside or above the mods root.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(root.Path())) entries += e.path().filename() == "mods" ? 0 : 1;
  EXPECT_EQ(entries, 0);
  // Taken literally, "..\..\evil" would climb from mods over the temporary folder to its parent,
  // so that is where a stray folder would appear.
  EXPECT_FALSE(std::filesystem::exists(root.Path().parent_path() / "evil"));
  EXPECT_EQ(flow_.calls, (std::vector<std::string>{"AddModToLauncher:" + (root.Path() / "mods").string() +
                                                   "\\%2e%2e%5c%2e%2e%5cevil%2fx\\"}));

  // Without a mod folder nothing is written; kind 1 plays the named mission.
  flow_.calls.clear();
  // The comparison below also covers this call: had it reached the launcher, an AddModToLauncher
  // entry would precede the mission's.
  world_->InstallOrPlayBank(0, "Name", "");
  EXPECT_TRUE(log_.AnyContains("no mod folder given"));
  world_->InstallOrPlayBank(1, "Alpha");
  EXPECT_EQ(flow_.calls, (std::vector<std::string>{"StartBankMission:Alpha"}));
}

}  // namespace
}  // namespace world_init_test
