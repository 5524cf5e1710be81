/*
 * Builds a small data root in a temporary folder, runs the start-up steps on it and checks which
 * banks get mounted and in what order the add-on configs are merged. The fixture points the
 * process-wide start-up options, system registry and working folder at that root, and puts them
 * back after each test. A test first writes the root, then assembles the mod list, opens the core
 * banks, loads the core config and calls InitApplication. The last test starts a child program on
 * the same kind of root instead, because it checks an exit code.
 */
#include "app/addon_loading.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/mod_list.hpp"
#include "app/shared/file_bank_list.hpp"
#include "app/startup_options.hpp"
#include "app/tools/mount_bank_folder.hpp"
#include "bank_fixture.hpp"
#include "config/main/main_config.hpp"
#include "config/files/param_file.hpp"
#include "config/strings/stringtable.hpp"
#include "core/files/file_bank.hpp"
#include "platform/os/folders.hpp"
#include "platform/os/process.hpp"
#include "platform/os/registry.hpp"
#include "platform/os/system_registry.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

// An add-on bank: its CfgPatches class `name` requiring `required`, and a class of its own
// name in CfgOrder, so the merged configuration shows the order the add-ons came in.
std::string AddonBank(const std::string& name, const std::vector<std::string>& required = {},
                      const std::string& patch = "") {
  std::string list;
  // Quotes each name and puts a comma before every one but the first: {"a", "b"} becomes "a", "b",
  // and an empty list leaves requiredAddons[] = {}.
  for (const std::string& r : required) list += (list.empty() ? "\"" : ", \"") + r + "\"";
  // `patch` lets the CfgPatches name differ from the CfgOrder name: AddonBank("dup", {}, "base")
  // claims add-on "base" but still shows up as "dup" in the merged order. Every bank also sets the
  // same value `last`, so after merging it names the bank that came in last.
  const std::string config = "class CfgPatches { class " + (patch.empty() ? name : patch) +
                             " { requiredAddons[] = {" + list + "}; }; };\n"
                             "class CfgOrder { class " + name + " {}; };\n"
                             "last = \"" + name + "\";\n";
  return bank_fixture::Bank({{"config.cpp", config}, {"data\\readme.txt", name}});
}

// A data root with "dta", "addons", a mod folder named in the mod list and a mod registered in
// the registry store; the working folder while the test runs.
class AddonLoadingTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The old options, bank flag and folder are saved before anything is changed, so TearDown has
    // them to restore.
    savedOptions_ = GStartupOptions;
    savedBanksActive_ = BanksActive;
    previousFolder_ = platform::CurrentFolder();
    ASSERT_TRUE(registry_.Open(dir_.Str() + "/store"));
    previousRegistry_ = platform::SetSystemRegistry(&registry_);
    GStartupOptions.UserConfigPath = dir_.Str() + "/user.cfg";
    GStartupOptions.ModList = "@Mod";
    GStartupOptions.CommandLineMods = false;
    ResetModLists();
    ResetAddonState();
  }
  void TearDown() override {
    // The tests share one process, so the mod list, mounted banks, hashes, config and string
    // tables are emptied here; otherwise the next test's mount order and counts would include this
    // one's.
    ResetModLists();
    ResetAddonState();
    UnmountAllBanks();
    LoadedBankHashes().clear();
    MainConfig().Clear();
    ClearStringtables();
    // The system registry points at the member registry_, so it has to be switched back before the
    // fixture is destroyed.
    platform::SetSystemRegistry(previousRegistry_);
    platform::SetCurrentFolder(previousFolder_);
    GStartupOptions = savedOptions_;
    BanksActive = savedBanksActive_;
  }

  // With `circular` set, z_dep requires a_needs_z, which already requires z_dep; without it z_dep
  // requires nothing. The rest of the root is the same in both cases.
  void WriteDataRoot(bool circular) {
    const std::string coreConfig =
        "class CfgWorlds { initWorld = \"Stratos\"; class Stratos {}; };\n"
        "class CfgAddons { class PreloadAddons { class Core { list[] = {\"late_pre\"}; }; }; };\n"
        "value = \"core\";\n";
    const std::string coreTable =
        "LANGUAGE,English\n"
        "#ifdef VEXA2\n"
        "STR_CORE,Core text\n"
        "#endif\n";
    dir_.WriteFile("dta/bin.tbo", bank_fixture::Bank({{"config.cpp", coreConfig}, {"stringtable.csv", coreTable}}));
    dir_.WriteFile("dta/old.tbo", bank_fixture::Bank({{"x.txt", "x"}}, {{"tboVersion", "1"}}));
    // The add-on is registered as "base", not by its file name, and that is the name mod_addon
    // requires.
    dir_.WriteFile("addons/a_base.tbo", AddonBank("a_base", {}, "base"));
    dir_.WriteFile("addons/a_needs_z.tbo", AddonBank("a_needs_z", {"z_dep"}));
    dir_.WriteFile("addons/b_plain.tbo", AddonBank("b_plain", {"not_here"}));
    // Claims "base" a second time. It sorts after a_base, so a_base holds the name and this bank
    // is the one reported.
    dir_.WriteFile("addons/dup.tbo", AddonBank("dup", {}, "base"));
    dir_.WriteFile("addons/late_pre.tbo", AddonBank("late_pre"));
    dir_.WriteFile("addons/z_dep.tbo", AddonBank("z_dep", circular ? std::vector<std::string>{"a_needs_z"}
                                                                   : std::vector<std::string>{}));
    dir_.WriteFile("addons/foreign.tbo",
                   bank_fixture::Bank({{"config.cpp", "class CfgPatches { class foreign {}; };"}},
                                      {{"product", "Some Other Game"}}));
    dir_.WriteFile("@Mod/addons/mod_addon.tbo", AddonBank("mod_addon", {"base"}));
    dir_.WriteFile("@Mod/bin/stringtable.csv", "LANGUAGE,English\nSTR_MOD,Mod text\n");
    dir_.WriteFile("@Reg/addons/reg_addon.tbo", AddonBank("reg_addon"));
    // The registered mod is found in two steps: PATH under the first key's Reg entry names another
    // key, and DATA under that key holds the mod's folder.
    const std::string radidirezs = platform::RegistryKeyPath(platform::kRegistryLocalMachine, kRadidirezKeys[0]);
    ASSERT_TRUE(registry_.SetString(radidirezs + "\\Reg", "PATH", "Software\\Makers\\Reg"));
    ASSERT_TRUE(registry_.SetString(
        platform::RegistryKeyPath(platform::kRegistryLocalMachine, "Software\\Makers\\Reg"), "DATA",
        dir_.Str() + "/@Reg"));
  }

  // Lists the CfgOrder classes in the order they were merged. The core config has no CfgOrder, so
  // an empty result means that no add-on config came in.
  static std::vector<std::string> MergedOrder() {
    std::vector<std::string> names;
    ParamEntryPtr order = MainConfig().FindEntryNoInheritance("CfgOrder");
    if (!order || !order->IsClass()) return names;
    for (int i = 0; i < order->GetClassInterface()->GetEntryCount(); i++)
      names.push_back(order->GetClassInterface()->GetEntry(i)->GetName().CStr());
    return names;
  }
  static std::vector<std::string> Prefixes() {
    std::vector<std::string> out;
    for (int i = 0; i < MountedBanks().Size(); i++) out.push_back(MountedBanks()[i]->GetPrefix().CStr());
    return out;
  }

  // Declared before registry_, whose store lies in this folder: members are destroyed in reverse
  // order, so the folder outlives the store.
  test_support::TempDir dir_;
  platform::Registry registry_;
  platform::Registry* previousRegistry_ = nullptr;
  std::string previousFolder_;
  StartupOptions savedOptions_;
  bool savedBanksActive_ = false;
};

TEST_F(AddonLoadingTest, StartUpMountsLoadsCoreDataAndMergesAddonsInRequiredOrder) {
  WriteDataRoot(false);
  // The banks are asked for by relative folder, so the working folder must be the data root before
  // the first of them is opened.
  ASSERT_TRUE(platform::SetCurrentFolder(dir_.Str()));
  test_support::RecordingFrameFunctions recorder;
  AssembleModList();
  // A fatal check, since the next lines index both entries. The registry mod comes first, and its
  // bank is mounted first below too.
  ASSERT_EQ(ModList().size(), 2u);
  EXPECT_EQ(ModList()[0].keyName, "Reg");
  EXPECT_EQ(ModList()[1].dir, "@Mod");

  OpenDataFolderBanks(kDtaFolderRequest);
  EXPECT_EQ(Prefixes(), (std::vector<std::string>{"bin\\"}));  // the "tboVersion" bank stays closed
  EXPECT_TRUE(LoadCoreStringTables());
  // The row stands inside #ifdef VEXA2, so finding it also shows that the symbol is defined while
  // the table is read.
  EXPECT_STREQ(LocalizeString("STR_CORE").CStr(), "Core text");
  // This text comes from a loose file in @Mod/bin, so it is available before the mod's add-on
  // banks are mounted.
  EXPECT_STREQ(LocalizeString("STR_MOD").CStr(), "Mod text");
  EXPECT_TRUE(LoadCoreConfig());
  EXPECT_STREQ((MainConfig() >> "value")->GetValue().CStr(), "core");

  EXPECT_TRUE(InitApplication());
  EXPECT_TRUE(recorder.Errors().empty());
  // Mods first (registry mod, list mod), then the data root in name order; the foreign
  // product's bank is refused.
  EXPECT_EQ(Prefixes(), (std::vector<std::string>{"bin\\", "reg_addon\\", "mod_addon\\", "a_base\\", "a_needs_z\\",
                                                  "b_plain\\", "dup\\", "late_pre\\", "z_dep\\"}));
  EXPECT_TRUE(recorder.AnyContains("Unable to open addons\\foreign.tbo "));
  EXPECT_TRUE(recorder.AnyContains("Conflicting addon base in 'dup\\', previous definition in 'a_base\\'"));
  // A requirement that cannot be met is reported but does not stop start-up: b_plain still appears
  // in the merged order.
  EXPECT_TRUE(recorder.AnyContains("Addon 'b_plain' requires addon 'not_here'"));
  // The preloaded add-on first; a_needs_z waits for z_dep, which sorts after it.
  EXPECT_EQ(MergedOrder(), (std::vector<std::string>{"late_pre", "a_base", "b_plain", "dup", "mod_addon",
                                                     "reg_addon", "z_dep", "a_needs_z"}));
  // The core config sets `value` but not `last`, so this can only come from the add-on merged at
  // the end.
  EXPECT_STREQ((MainConfig() >> "last")->GetValue().CStr(), "a_needs_z");
  EXPECT_EQ(GStartupOptions.WorldName, "Stratos");
  EXPECT_EQ(GetScriptsPath(), "scripts\\");
  // Banks that registered an add-on carry the add-on mark; the core bank and the bank whose
  // only add-on was defined before it do not.
  for (int i = 0; i < MountedBanks().Size(); i++) {
    const std::string prefix = MountedBanks()[i]->GetPrefix().CStr();
    EXPECT_EQ(MountedBanks()[i]->markerByPrefix, prefix != "bin\\" && prefix != "dup\\") << prefix;
  }
  // One hash for each of the nine mounted banks; old.tbo and foreign.tbo add none.
  EXPECT_EQ(LoadedBankHashes().size(), 9u);
  EXPECT_TRUE(AddonConfigList().empty());
}

TEST_F(AddonLoadingTest, CircularRequirementIsReportedAndMergesNothing) {
  WriteDataRoot(true);
  ASSERT_TRUE(platform::SetCurrentFolder(dir_.Str()));
  test_support::RecordingFrameFunctions recorder;
  AssembleModList();
  OpenDataFolderBanks(kDtaFolderRequest);
  LoadCoreConfig();
  // The circle makes InitApplication return false instead of ending the process, so the error can
  // be examined here.
  EXPECT_FALSE(InitApplication());
  const std::vector<std::string> errors = recorder.Errors();
  // The circle has two members but gives a single error, which names a_needs_z, the first of them
  // in name order.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Circular addon dependency in 'a_needs_z'");
  EXPECT_TRUE(MergedOrder().empty());
}

TEST_F(AddonLoadingTest, CircularRequirementEndsTheProgramWithExitCodeOne) {
  WriteDataRoot(true);
  const std::string report = dir_.Str() + "/report.rpt";
  platform::ChildProcess child;
  // The child gets the data root and the report path as arguments, so this process keeps its own
  // working folder.
  ASSERT_TRUE(child.Start(SIM_APP_STARTUP_CHILD, {dir_.Str(), report}));
  ASSERT_EQ(child.Wait(-1), platform::ChildProcess::WaitResult::Finished);
  EXPECT_EQ(child.ExitCode(), 1);
  EXPECT_NE(dir_.ReadFile("report.rpt").find("Circular addon dependency in 'a_needs_z'"), std::string::npos);

  // The same data root without the circle starts through.
  dir_.WriteFile("addons/z_dep.tbo", AddonBank("z_dep"));
  platform::ChildProcess good;
  // Only z_dep has changed since the first run, so exit code 0 here ties the earlier 1 to the
  // circle and not to something else in the root.
  ASSERT_TRUE(good.Start(SIM_APP_STARTUP_CHILD, {dir_.Str(), dir_.Str() + "/good.rpt"}));
  ASSERT_EQ(good.Wait(-1), platform::ChildProcess::WaitResult::Finished);
  EXPECT_EQ(good.ExitCode(), 0);
}

}  // namespace
