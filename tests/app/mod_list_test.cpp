/*
 * Checks how the mod list is assembled from registry entries, the `;`-separated start-up list and
 * the launcher's class in the user config, and how the hash text over the mods' banks is formed. A
 * test lays out folders, registry keys and options first, then calls AssembleModList and reads the
 * result through ModList. Options, current folder, system registry, mod lists and mounted banks
 * outlive a single test, so the fixture sets them up and puts them back. A second assembly within
 * a test follows ResetModLists.
 */
#include "app/mod_list.hpp"

#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup_options.hpp"
#include "bank_fixture.hpp"
#include "core/files/file_bank.hpp"
#include "platform/os/folders.hpp"
#include "platform/os/registry.hpp"
#include "platform/os/system_registry.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

// A working folder with mod folders, an own registry store and saved start-up options.
class ModListTest : public ::testing::Test {
protected:
  // Options and folder are saved before the first ASSERT can leave this function, because TearDown
  // still runs after a failed SetUp.
  void SetUp() override {
    savedOptions_ = GStartupOptions;
    previousFolder_ = platform::CurrentFolder();
    ASSERT_TRUE(platform::SetCurrentFolder(dir_.Str()));
    ASSERT_TRUE(registry_.Open(dir_.Str() + "/store"));
    previousRegistry_ = platform::SetSystemRegistry(&registry_);
    GStartupOptions.UserConfigPath = dir_.Str() + "/user.cfg";
    GStartupOptions.ModList.clear();
    ResetModLists();
  }
  void TearDown() override {
    // Lists and banks go while the test's registry and folder are still in place. The registry
    // pointer must be put back here, since registry_ dies with the fixture.
    ResetModLists();
    UnmountAllBanks();
    platform::SetSystemRegistry(previousRegistry_);
    platform::SetCurrentFolder(previousFolder_);
    GStartupOptions = savedOptions_;
  }
  void MakeFolder(const std::string& relative) { std::filesystem::create_directories(dir_.Path() / relative); }
  // A radidirez registered under `key`, its data in the folder `data` of the working folder.
  void Register(const std::string& key, const std::string& data, const std::string& loadAfter = "") {
    MakeFolder(data);
    const std::string root = platform::RegistryKeyPath(platform::kRegistryLocalMachine, kRadidirezKeys[0]);
    // The mod's key only points on: for "Beta", PATH is Software\Makers\Beta, and that product key
    // holds MAIN (the working folder) and DATA (%MAIN%\beta). The path expected from the two is
    // the working folder plus \beta.
    ASSERT_TRUE(registry_.SetString(root + "\\" + key, "PATH", "Software\\Makers\\" + key));
    if (!loadAfter.empty()) { ASSERT_TRUE(registry_.SetString(root + "\\" + key, "LOADAFTER", loadAfter)); }
    const std::string product = platform::RegistryKeyPath(platform::kRegistryLocalMachine, "Software\\Makers\\" + key);
    ASSERT_TRUE(registry_.SetString(product, "MAIN", dir_.Str()));
    ASSERT_TRUE(registry_.SetString(product, "DATA", "%MAIN%\\" + data));
  }
  static std::vector<std::string> Dirs() {
    std::vector<std::string> dirs;
    for (const ModInfo& record : ModList()) dirs.push_back(record.dir);
    return dirs;
  }

  test_support::TempDir dir_;
  platform::Registry registry_;
  platform::Registry* previousRegistry_ = nullptr;
  std::string previousFolder_;
  StartupOptions savedOptions_;
};

TEST_F(ModListTest, RegistryModsComeAfterTheModsTheyLoadAfter) {
  // Alpha is registered first and sorts first by name, so only its LOADAFTER can put Beta ahead.
  Register("Alpha", "alpha", "Software\\Makers\\Beta");
  Register("Beta", "beta");
  AssembleModList();
  EXPECT_EQ(Dirs(), (std::vector<std::string>{"Beta", "Alpha"}));
  ASSERT_EQ(ModList().size(), 2u);
  EXPECT_EQ(ModList()[0].origin, kModOriginRegistry);
  EXPECT_EQ(ModList()[0].path, dir_.Str() + "\\beta");

  // A circle drops the rest and says so.
  ResetModLists();
  // Registering Beta again adds a LOADAFTER to the existing key. It names Alpha by key, while
  // Alpha names Beta by its product path; both forms have to be understood for the circle to
  // close.
  Register("Beta", "beta", "Alpha");
  test_support::RecordingFrameFunctions recorder;
  AssembleModList();
  EXPECT_TRUE(ModList().empty());
  EXPECT_TRUE(recorder.AnyContains("Circular registry mods dependency 'Beta'"));
}

TEST_F(ModListTest, ListEntriesResolveOnceAndModOptionSkipsRegistryAndLauncher) {
  MakeFolder("@One");
  dir_.WriteFile("@One/mod.cpp", "name = \"The One\";\nhideName = 1;\n");
  Register("Reg", "reg");
  // Four entries give two records: @ONE repeats @One in another case, the empty entry yields
  // nothing, and @Missing stays as a record without a path, named after its entry.
  GStartupOptions.ModList = "@One;@ONE;;@Missing";
  GStartupOptions.CommandLineMods = true;
  AssembleModList();
  ASSERT_EQ(ModList().size(), 2u);
  EXPECT_EQ(ModList()[0].name, "The One");
  EXPECT_TRUE(ModList()[0].hideName);
  EXPECT_EQ(ModList()[0].origin, kModOriginFolder);
  EXPECT_EQ(ModList()[0].path, dir_.Str() + "\\@One");
  EXPECT_EQ(ModList()[1].origin, kModOriginNotFound);
  EXPECT_TRUE(ModList()[1].path.empty());
  EXPECT_EQ(ModList()[1].name, "@Missing");
  EXPECT_FALSE(ModList()[0].inDefaultList);

  // Without `mod=` the registry mods join and the list's own mods are the default ones.
  ResetModLists();
  GStartupOptions.CommandLineMods = false;
  AssembleModList();
  EXPECT_EQ(Dirs(), (std::vector<std::string>{"Reg", "@One", "@Missing"}));
  EXPECT_TRUE(ModList()[1].inDefaultList);
}

TEST_F(ModListTest, LauncherListDisablesRegistryModsAndAddsItsEntries) {
  MakeFolder("@L1");
  MakeFolder("@L2");
  MakeFolder("@Def");
  Register("Reg", "reg");
  // The disabled entry is "reg" while the key is "Reg", so the match must ignore case, as it must
  // for the origins "game" and "GAME". Gone has neither an origin nor a folder and leaves no
  // record.
  dir_.WriteFile("user.cfg",
                 "class ModLauncherList {\n"
                 "  disabled[] = {\"reg\"};\n"
                 "  class Mod1 { name = \"Launcher One\"; dir = \"@L1\"; origin = \"game\"; };\n"
                 "  class Mod2 { name = \"Launcher Two\"; dir = \"@L2\"; origin = \"GAME\"; };\n"
                 "  class Gone { name = \"Gone\"; dir = \"@Gone\"; };\n"
                 "};\n");
  GStartupOptions.ModList = "@Def";
  AssembleModList();
  // Launcher entries come out in the reverse of their order in the file, ahead of the start-up
  // list's own @Def.
  EXPECT_EQ(Dirs(), (std::vector<std::string>{"@L2", "@L1", "@Def"}));
  // The disabled mod is missing from ModList but keeps its flagged record here.
  ASSERT_EQ(RegistryMods().size(), 1u);
  EXPECT_TRUE(RegistryMods()[0].disabled);
  EXPECT_TRUE(ModList()[2].inDefaultList);
}

TEST_F(ModListTest, ModHashTextOfTwoMods) {
  // Mod A: two mounted banks in dta and addons. Mod B: one mounted bank and one that is not.
  const std::string bankA1 = bank_fixture::Bank({{"a1.txt", "first"}});
  const std::string bankA2 = bank_fixture::Bank({{"a2.txt", "second"}});
  const std::string bankB1 = bank_fixture::Bank({{"b1.txt", "third"}});
  dir_.WriteFile("@A/dta/one.tbo", bankA1);
  dir_.WriteFile("@A/Addons/two.TBO", bankA2);
  dir_.WriteFile("@A/Addons/ignored.txt", "not a bank");
  // Neither this bank, one folder too deep, nor the .txt file counts towards mod A's hash; two.TBO
  // does, despite its upper-case extension.
  dir_.WriteFile("@A/Addons/deeper/three.tbo", bankB1);
  dir_.WriteFile("@B/bin/b1.tbo", bankB1);
  dir_.WriteFile("@B/dta/unmounted.tbo", bankA1);
  GStartupOptions.ModList = "@A;@B";
  GStartupOptions.CommandLineMods = true;
  AssembleModList();
  ASSERT_EQ(ModList().size(), 2u);
  const std::string a = ModList()[0].path;
  const std::string b = ModList()[1].path;
  // Mounting comes before ComputeModHashes, because an unmounted bank contributes only an empty
  // text.
  ASSERT_TRUE(MountBank((a + "\\dta\\one").c_str(), "one").NotNull());
  ASSERT_TRUE(MountBank((a + "\\Addons\\two").c_str(), "two").NotNull());
  ASSERT_TRUE(MountBank((b + "\\bin\\b1").c_str(), "b1").NotNull());
  ComputeModHashes();

  // Sorts the texts ignoring case, joins them without a separator and takes the SHA-1 as hex. For
  // mod B the empty text adds nothing, so hashB is the digest of bankB1's trailer alone.
  auto digestOf = [](std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end(),
              [](const std::string& x, const std::string& y) { return strcasecmp(x.c_str(), y.c_str()) < 0; });
    std::string all;
    for (const std::string& t : texts) all += t;
    return bank_fixture::Hex(bank_fixture::Sha1(all));
  };
  // The bank's last 20 bytes, the length of a SHA-1, as hex. A shorter bank would make the offset
  // wrap and substr throw.
  auto trailer = [](const std::string& bank) { return bank_fixture::Hex(bank.substr(bank.size() - 20)); };
  const std::string hashA = digestOf({trailer(bankA1), trailer(bankA2)});
  const std::string hashB = digestOf({trailer(bankB1), ""});
  EXPECT_EQ(ModList()[0].hash, hashA);
  EXPECT_EQ(ModList()[1].hash, hashB);
  EXPECT_EQ(ModHashText(), hashA + ";" + hashB);
}

}  // namespace
