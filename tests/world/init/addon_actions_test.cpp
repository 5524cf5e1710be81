/*
 * Checks how an add-on bank becomes a list of actions: install it, play its missions, try its
 * vehicles and weapons. The fixture puts the row texts into the global string table and the
 * display names into the global main configuration, and WriteBank lays out mission folders and a
 * bank whose configs refer to them. CollectAddonContent reads the opened bank, then
 * FillAddonActions turns that content and a mods folder into rows. The last test covers copying
 * the signature files that lie beside a bank.
 */
#include "world/init/addon_actions.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../../app/bank_fixture.hpp"
#include "../../config/config_test_support.hpp"
#include "config/main/main_config.hpp"
#include "config/strings/stringtable.hpp"
#include "core/files/file_bank.hpp"
#include "core/io/qi_stream.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"
#include "ui/display_addon_actions.hpp"

namespace {

struct Row {
  std::string text;
  int value;
  std::string data;
  bool operator==(const Row& o) const { return text == o.text && value == o.value && data == o.data; }
};

// GoogleTest finds this operator by argument lookup and prints readable rows when a comparison
// fails.
std::ostream& operator<<(std::ostream& out, const Row& row) {
  return out << "{" << row.text << ", " << row.value << ", " << row.data << "}";
}

class AddonActionsTest : public ::testing::Test {
protected:
  AddonActionsTest() {
    const std::string csv =
        "Language,English\n"
        "STR_ADDON_ACTIONS_INSTALL_CORE,Install into the game\n"
        "STR_ADDON_ACTIONS_INSTALL_MOD,Install into %s\n"
        "STR_ADDON_ACTIONS_PLAY_MISSION,Play %s\n"
        "STR_ADDON_ACTIONS_TRY_ENTITY,Drive %s\n"
        "STR_ADDON_ACTIONS_TRY_WEAPON,Fire %s %s\n";
    QIStrStream in(csv.data(), static_cast<uint32_t>(csv.size()));
    GStringtableBank().AddStringtable(kTable, in, 1000.0f, true, kStringtableCSV);
    MainConfig().Clear();
    // The bank's classes as the main configuration holds them once the add-on is loaded.
    EXPECT_EQ(config_test::ParseText(MainConfig(), "class CfgVehicles { class TestCar { displayName=\"Test Car\"; }; };"
                                                   "class CfgWeapons { class TestRifle { displayName=\"Rifle %s %n\"; }; };"),
              0);
  }
  // The configuration and string table outlive the test, so both are emptied of its data here;
  // otherwise the next test would start with these classes and texts.
  ~AddonActionsTest() override {
    MainConfig().Clear();
    GStringtableBank().UnloadStringtable(kTable);
  }

  std::string Dir(const std::string& relative) const { return (dir_.Path() / relative).string(); }

  // The add-on's bank: missions in folders of the disk, a vehicle and a weapon.
  std::string WriteBank() const {
    // Each class stands for one case: Hidden shares Titled's folder but is flagged out, Campaign
    // nests its missions one level deeper, Locked needs a key the test does not hold, and Broken
    // names a folder that is never written.
    const std::string missions =
        "class CfgMissions { class Missions {"
        "  class Titled { directory=\"" + Dir("titled") + "\"; };"
        "  class Hidden { directory=\"" + Dir("titled") + "\"; hidden=1; };"
        "  class Campaign { class Keyed { directory=\"" + Dir("keyed") + "\"; };"
        "                   class Locked { directory=\"" + Dir("locked") + "\"; }; };"
        "  class Broken { directory=\"" + Dir("missing") + "\"; };"
        "  class Localised { directory=\"" + Dir("localised") + "\"; };"
        "}; };";
    // The text stops before its classes are closed and spells the entry in capitals, yet the title
    // must still be found, so reading it cannot depend on a complete, exactly spelled file.
    dir_.WriteFile("titled/mission.sqm", "version=11;\r\nclass Mission {\r\n class Intel {\r\n  BRIEFINGNAME = \"Night Raid\";");
    dir_.WriteFile("keyed/mission.sqm", "class Mission { class Intel { briefingName=\"Keyed\"; }; };");
    // With keysLimit=1 one of the two keys is enough, so holding KeyA alone opens this mission.
    dir_.WriteFile("keyed/description.ext", "keys[]={\"KeyA\",\"KeyB\"}; keysLimit=1;");
    dir_.WriteFile("locked/mission.sqm", "x");
    dir_.WriteFile("locked/description.ext", "keys[]={\"KeyC\"}; keysLimit=1;");
    // The leading @ marks a string table name, which resolves to "Harbour Watch" through the table
    // in the mission's own folder.
    dir_.WriteFile("localised/mission.sqm", "briefingName = \"@STR_OWN_TITLE\";");
    dir_.WriteFile("localised/stringtable.csv", "Language,English\nSTR_OWN_TITLE,Harbour Watch\n");
    // Configs count in subfolders and in either letter case: missions and the vehicle come from
    // the first, the weapon from the second.
    return dir_.WriteFile("addon.tbo", bank_fixture::Bank({
                                           {"pack\\config.cpp", missions + "class CfgVehicles { class TestCar {}; };"},
                                           {"pack\\weapons\\CONFIG.CPP", "class CfgWeapons { class TestRifle {}; };"},
                                           {"pack\\data.txt", "x"},
                                       }))
        .string();
  }

  static std::vector<Row> Rows(const CListBoxContainer& list) {
    std::vector<Row> rows;
    for (int i = 0; i < list.Size(); i++) {
      rows.push_back(Row{list.GetText(i).CStr(), list.GetValue(i), list.GetData(i).CStr()});
    }
    return rows;
  }

  static constexpr const char* kTable = "AddonActionsTest";
  test_support::RecordingFrameFunctions log_;
  test_support::TempDir dir_;
};

TEST_F(AddonActionsTest, ListsInstallMissionVehicleAndWeaponRowsOfABank) {
  const std::string bankPath = WriteBank();
  // A mod folder is recognised by its content: @alpha has addons and @beta has Dta, while plain
  // holds only docs and gets no row.
  dir_.WriteFile("mods/@alpha/addons/a.tbo", "x");
  dir_.WriteFile("mods/@alpha/mod.cpp", "name=\"Alpha Pack\";");
  dir_.WriteFile("mods/@beta/Dta/b.tbo", "x");
  dir_.WriteFile("mods/plain/docs/readme.txt", "not a mod");

  Ref<QFBank> bank(new QFBank);
  // Open is given the path without the four characters of ".tbo".
  ASSERT_TRUE(bank->Open(bankPath.substr(0, bankPath.size() - 4).c_str()));
  ASSERT_TRUE(bank->LoadHeader());
  const AddonContent content = CollectAddonContent(*bank, {"keya"}, true);
  // "keya" matches KeyA despite the case, so Keyed is in; Hidden and Locked are out. The missing
  // folder is still collected, because its absence only shows when the title is read.
  EXPECT_EQ(content.missions, (std::vector<std::string>{Dir("titled"), Dir("keyed"), Dir("missing"), Dir("localised")}));
  EXPECT_EQ(content.vehicles, std::vector<std::string>{"TestCar"});
  EXPECT_EQ(content.weapons, std::vector<std::string>{"TestRifle"});

  // The callback captures nothing, so its inputs travel through one data pointer. This object and
  // the content it points to are declared before the display and therefore outlive it.
  struct Fill {
    const AddonContent* content;
    std::string mods;
  } fill{&content, Dir("mods")};
  DisplayAddonActions display(
      [](CListBoxContainer& list, const void* data) {
        const auto* f = static_cast<const Fill*>(data);
        FillAddonActions(list, *f->content, f->mods);
      },
      &fill);
  // Install rows come first, then missions, vehicles and weapons. Alpha shows the name from its
  // mod.cpp but carries its folder name as data, and beta, without that file, shows the folder
  // name. The unreadable mission falls back to its path. The weapon's own "%s %n" is inserted as
  // plain text, and the empty second argument leaves the trailing space.
  EXPECT_EQ(Rows(display.List()), (std::vector<Row>{
                                      {"Install into the game", kAddonActionInstall, ""},
                                      {"Install into Alpha Pack", kAddonActionInstall, "@alpha"},
                                      {"Install into @beta", kAddonActionInstall, "@beta"},
                                      {"Play Night Raid", kAddonActionPlayMission, Dir("titled")},
                                      {"Play Keyed", kAddonActionPlayMission, Dir("keyed")},
                                      {"Play " + Dir("missing"), kAddonActionPlayMission, Dir("missing")},
                                      {"Play Harbour Watch", kAddonActionPlayMission, Dir("localised")},
                                      {"Drive Test Car", kAddonActionTryVehicle, "TestCar"},
                                      {"Fire Rifle %s %n ", kAddonActionTryWeapon, "TestRifle"},
                                  }));
  EXPECT_TRUE(log_.AnyContains("Invalid mission directory " + Dir("missing")));
  // The mission's own table was loaded only to read its title.
  EXPECT_EQ(GStringtableBank().Find("STR_OWN_TITLE"), nullptr);
}

TEST_F(AddonActionsTest, BankWithNothingToPlayShowsOnlyTheInstallRows) {
  AddonContent content;
  CListBoxContainer list;
  // Content is not marked for installing by default, so there are no rows at all, and a mods
  // folder that does not exist is simply treated as having no mods.
  FillAddonActions(list, content, Dir("no mods here"));
  EXPECT_EQ(list.Size(), 0);
  content.install = true;
  FillAddonActions(list, content, Dir("no mods here"));
  EXPECT_EQ(Rows(list), (std::vector<Row>{{"Install into the game", kAddonActionInstall, ""}}));

  // The row without a name goes through the formatter too.
  const std::string csv = "Language,English\nSTR_ADDON_ACTIONS_INSTALL_CORE,Install 100%% %s here\n";
  QIStrStream in(csv.data(), static_cast<uint32_t>(csv.size()));
  GStringtableBank().AddStringtable("AddonActionsPercent", in, 2000.0f, true, kStringtableCSV);
  CListBoxContainer formatted;
  FillAddonActions(formatted, content, Dir("no mods here"));
  // The fixture unloads only its own table, so this one must go here; the row already holds its
  // text. There "%%" became "%" and "%s" an empty name, which leaves two spaces in "100%  here".
  GStringtableBank().UnloadStringtable("AddonActionsPercent");
  EXPECT_EQ(Rows(formatted), (std::vector<Row>{{"Install 100%  here", kAddonActionInstall, ""}}));
}

TEST_F(AddonActionsTest, SignatureFilesOfTheBankFollowIt) {
  const std::string bank = dir_.WriteFile("from/addon.tbo", "bank").string();
  // Two names fit the pattern of bank name, one key name and the .qxsign ending, compared without
  // regard to case. The others fail through a dot inside the key name, an empty key name, another
  // bank or another ending.
  const std::set<std::string> files = {"addon.tbo.key1.qxsign", "ADDON.TBO.Key2.QxSign", "addon.tbo.a.b.qxsign",
                                       "addon.tbo..qxsign", "other.tbo.key1.qxsign", "addon.tbo.key1.txt"};
  // Each file contains its own name, so the content check at the end can tell which source a copy
  // came from.
  for (const std::string& name : files) dir_.WriteFile("from/" + name, "sig " + name);
  // A folder whose name fits the pattern must be neither copied nor counted.
  std::filesystem::create_directories(dir_.Path() / "from" / "addon.tbo.folder.qxsign");
  std::filesystem::create_directories(dir_.Path() / "to");

  EXPECT_EQ(CopyBankSignatureFiles(bank, Dir("to") + "\\"), 2);
  std::set<std::string> copied;
  for (const auto& e : std::filesystem::directory_iterator(dir_.Path() / "to")) copied.insert(e.path().filename().string());
  // Sets are compared because directory iteration has no fixed order. The bank itself is absent
  // from the target, so the call copies signatures only, and they keep the letter case of their
  // names.
  EXPECT_EQ(copied, (std::set<std::string>{"addon.tbo.key1.qxsign", "ADDON.TBO.Key2.QxSign"}));
  EXPECT_EQ(dir_.ReadFile("to/ADDON.TBO.Key2.QxSign"), "sig ADDON.TBO.Key2.QxSign");
}

}  // namespace
