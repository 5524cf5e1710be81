/*
 * Checks where a player's profile, configuration, local data and registry entries are placed, how
 * his name is chosen, and when a bank is handed to another program. The functions under test read
 * process-wide state: start-up options, product settings, player name, home folder, account name
 * and system registry. The fixture points these at temporary folders and fixed names before each
 * test. Tests that change the product settings or the local settings override put them back
 * themselves, since the fixture's TearDown doesn't.
 */
#include "app/profile_folders.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "app/diagnostics/resource_paths.hpp"
#include "app/product_file.hpp"
#include "app/report_file.hpp"
#include "app/startup_options.hpp"
#include "platform/os/account.hpp"
#include "platform/os/folders.hpp"
#include "platform/os/process.hpp"
#include "platform/os/registry.hpp"
#include "platform/os/system_registry.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::RecordingFrameFunctions;
using test_support::TempDir;

// The key that is created when neither of the two exists; the other one is used when it is already
// there.
constexpr const char* kUserKey = "HKEY_CURRENT_USER\\Software\\Corvath Lab\\Vexa 2 DM";
constexpr const char* kOtherUserKey = "HKEY_CURRENT_USER\\Software\\Corvath Lab\\Vexa 2 KORVENS";

// A home folder, an account name and a registry of their own, all put back afterwards.
class ProfileFoldersTest : public ::testing::Test {
protected:
  void SetUp() override {
    savedOptions_ = GStartupOptions;
    GStartupOptions = StartupOptions();
    platform::SetHomeFolderOverride(home_.Str());
    platform::SetAccountNameOverride("gunner");
    ASSERT_TRUE(registry_.Open((registryDir_.Path() / "reg").string()));
    previousRegistry_ = platform::SetSystemRegistry(&registry_);
    ResetPlayerName();
    SetProductSettings(ProductSettings());
  }
  void TearDown() override {
    // The system registry must stop pointing at registry_ before that member is destroyed with the
    // fixture.
    platform::SetSystemRegistry(previousRegistry_);
    platform::SetAccountNameOverride("");
    platform::SetHomeFolderOverride("");
    ResetPlayerName();
    GStartupOptions = savedOptions_;
  }
  // The program joins its own paths with backslashes, so expected strings mix both separators;
  // checks on the disk use std::filesystem paths instead.
  std::string Documents() const { return home_.Str() + "/.config\\"; }

  TempDir home_;
  TempDir registryDir_;
  // Declared after registryDir_, so it is destroyed before the folder its file lies in.
  platform::Registry registry_;
  platform::Registry* previousRegistry_ = nullptr;
  StartupOptions savedOptions_;
};

// The account's own name, compared without regard to case, gets the default folder, and other
// names get one below the common folder. Characters such as blanks, dots and backslashes are
// percent-coded, so "..\x" becomes the single folder name "%2e%2e%5cx".
TEST_F(ProfileFoldersTest, ProfileFolderOfOwnAndOtherPlayers) {
  EXPECT_EQ(GetProfileFolder("gunner"), Documents() + "QXS Core Engine");
  EXPECT_EQ(GetProfileFolder("GUNNER"), Documents() + "QXS Core Engine");
  EXPECT_EQ(GetProfileFolder("Bob Smith"), Documents() + "QXS Core Engine Other Profiles\\Bob%20Smith");
  EXPECT_EQ(GetProfileFolder("..\\x"), Documents() + "QXS Core Engine Other Profiles\\%2e%2e%5cx");
  EXPECT_EQ(GetUserDirectory(), Documents() + "QXS Core Engine");
  EXPECT_TRUE(std::filesystem::is_directory(home_.Path() / ".config"));

  // With a profiles folder given, the account's own player loses his special place and goes below
  // Users like the others.
  GStartupOptions.ProfilesFolder = "/srv/profiles";
  EXPECT_EQ(GetProfileFolder("gunner"), "/srv/profiles\\Users\\gunner");
  EXPECT_EQ(GetProfileFolder("Bob Smith"), "/srv/profiles\\Users\\Bob%20Smith");
  SetPlayerName("Bob Smith");
  EXPECT_STREQ(GetCurrentUserDirectory().CStr(), "/srv/profiles\\Users\\Bob%20Smith\\");
}

TEST_F(ProfileFoldersTest, UserConfigurationLivesInTheProfileFolderUnlessCfgNamesIt) {
  const struct {
    const char* profilePathDefault;
    const char* commandLine;
    std::string path;
  } cases[] = {
      {"QXS Core Engine", "", Documents() + "QXS Core Engine\\Vexa2Exp.cfg"},
      {"QXS Core Engine", "-cfg=own\\user.cfg", "own\\user.cfg"},
      {"", "", "Vexa2Exp.cfg"},
      {"", "-cfg=own.cfg", "own.cfg"},
  };
  for (const auto& c : cases) {
    ProductSettings product;
    product.profilePathDefault = c.profilePathDefault;
    // Must come before the pass below, which isn't handed the product settings and takes the
    // profile path from the installed ones. With an empty profile path the bare file name is
    // expected.
    SetProductSettings(product);
    StartupOptions options;
    PlaceUserConfigAndReadThirdPass(ParameterFile(), c.commandLine, options, StartupPassHooks());
    EXPECT_EQ(options.UserConfigPath, c.path) << c.profilePathDefault << " " << c.commandLine;
  }
  SetProductSettings(ProductSettings());
}

// The order of precedence is the given name, then a non-empty registry value (skipped in viewer
// mode), then the account, then "Player".
TEST_F(ProfileFoldersTest, PlayerNameFromOptionRegistryOrAccount) {
  struct Case {
    const char* name;
    const char* registryName;  // null: no value
    const char* given;         // null: no name= option
    bool viewer;
    const char* account;
    const char* expected;
  };
  const Case cases[] = {
      {"registry", "Sarge", nullptr, false, "gunner", "Sarge"},
      {"empty registry value", "", nullptr, false, "gunner", "gunner"},
      {"no registry value", nullptr, nullptr, false, "gunner", "gunner"},
      {"option wins", "Sarge", "Cmdr", false, "gunner", "Cmdr"},
      {"viewer ignores the registry", "Sarge", nullptr, true, "gunner", "gunner"},
      {"no account", nullptr, nullptr, false, "", "Player"},
  };
  for (const Case& c : cases) {
    // The registry lives as long as the test, so without this a name stored by one case would
    // still be found by the "no registry value" case.
    registry_.DeleteKey(kUserKey);
    if (c.registryName) {
      ASSERT_TRUE(registry_.SetString(kUserKey, "Player Name", c.registryName));
    }
    // Forgets the previous case's name. It has to come before SetPlayerName, or it would drop the
    // name given for this case.
    ResetPlayerName();
    GStartupOptions.ViewerMode = c.viewer;
    platform::SetAccountNameOverride(c.account);
    if (c.given) SetPlayerName(c.given);
    // Runs after SetPlayerName, as it must leave a given name alone: "Cmdr" stays although the
    // registry says "Sarge".
    InitPlayerName();
    // An empty override means the real passwd entry: only check the fallback when it is empty.
    if (*c.account || platform::AccountName().empty()) {
      EXPECT_STREQ(GetCurrentPlayerName().CStr(), c.expected) << c.name;
    }
    EXPECT_TRUE(PlayerIdentityChanged()) << c.name;
  }
}

TEST_F(ProfileFoldersTest, UserKeyIsOpenedOrCreated) {
  std::string key;
  ASSERT_TRUE(registry_.CreateKey(kOtherUserKey));
  // Zero means success. The existing key is picked and its path handed back through the pointer.
  EXPECT_EQ(OpenProductUserKey(&key), 0);
  EXPECT_EQ(key, kOtherUserKey);
  ASSERT_TRUE(registry_.DeleteKey(kOtherUserKey));
  EXPECT_EQ(OpenProductUserKey(&key), 0);
  EXPECT_EQ(key, kUserKey);
  EXPECT_TRUE(registry_.KeyExists(kUserKey));

  EXPECT_TRUE(StorePlayerName("Sarge"));
  // A second registry on the same path sees only what was written to disk, so this shows that the
  // name was stored and not just held in memory.
  platform::Registry reopened;
  ASSERT_TRUE(reopened.Open((registryDir_.Path() / "reg").string()));
  std::string name;
  EXPECT_TRUE(reopened.GetString(kUserKey, "Player Name", &name));
  EXPECT_EQ(name, "Sarge");

  // The empty built-in store refuses to create anything: the name falls back to the account.
  platform::SetSystemRegistry(nullptr);
  EXPECT_NE(OpenProductUserKey(&key), 0);
  // registry_ still holds "Sarge"; getting "gunner" shows that the name is looked up in the system
  // registry set at that moment.
  InitPlayerName();
  EXPECT_STREQ(GetCurrentPlayerName().CStr(), "gunner");
  platform::SetSystemRegistry(&registry_);
}

// A bank of no files with the given "product" property, written from the bank layout.
std::string WriteBank(const TempDir& dir, const std::string& name, const std::string& product) {
  // Four bytes, lowest first, whatever the machine's own order: 0x56657273 becomes 73 72 65 56.
  auto u32 = [](uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  // An entry is a zero-terminated name and five 32-bit numbers, so one with an empty name takes 1
  // + 20 = 21 bytes.
  auto entry = [&](const std::string& entryName, uint32_t method) {
    return entryName + std::string(1, '\0') + u32(method) + u32(0) + u32(0) + u32(0) + u32(0);
  };
  auto cstr = [](const std::string& s) { return s + std::string(1, '\0'); };
  std::string bytes = entry("", 0x56657273u);
  // Properties are pairs of zero-terminated strings. The empty string after them ends their list,
  // also when there are none, and the empty entry then ends the list of files.
  if (!product.empty()) bytes += cstr("product") + cstr(product);
  bytes += cstr("") + entry("", 0);
  return dir.WriteFile(name, bytes).string();
}

TEST_F(ProfileFoldersTest, BankLauncherStartsTheRegisteredProgramWithAnArgumentArray) {
  RecordingFrameFunctions recording;
  TempDir dir;
  // Another extension is passed over without an error: the count of one below comes from the
  // missing bank alone.
  EXPECT_EQ(RunBankLauncher("mission.pbx", {}), BankLauncherResult::Continue);
  EXPECT_EQ(RunBankLauncher(dir.Str() + "/missing.tbo", {}), BankLauncherResult::Failed);
  EXPECT_EQ(recording.Errors().size(), 1u);

  const std::string own = WriteBank(dir, "own.tbo", "Vexa 2 DM");
  EXPECT_EQ(RunBankLauncher(own, {}), BankLauncherResult::Continue);

  // The upper-case extension still counts as a bank, and its product differs from this program's,
  // so a registered program is needed.
  const std::string foreign = WriteBank(dir, "foreign.TBO", "Other Game");
  EXPECT_EQ(RunBankLauncher(foreign, {}), BankLauncherResult::Failed);  // nothing registered
  EXPECT_EQ(recording.Errors().size(), 2u);

  // A registered program that writes its arguments, one a line.
  const std::string output = dir.Str() + "/args.txt";
  const std::string program = dir.WriteFile("other/launch.sh",
                                            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + output + "\"\n").string();
  // Without the execute permission the script couldn't be started.
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  // The empty value name addresses the key's own value, which holds the path of the program to
  // start.
  ASSERT_TRUE(registry_.SetString("HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.tbo\\AppsTable\\Other Game", "", program));
  // The blank and the shell characters must arrive untouched: a shell in between would split "a b"
  // or run the commands.
  const std::vector<std::string> arguments = {foreign, "-mod=a b", "$(echo hi); rm -rf x"};
  platform::ChildProcess child;
  EXPECT_EQ(RunBankLauncher(foreign, arguments, &child), BankLauncherResult::StartedOther);
  // The script must have ended before its output is read, or the text could be incomplete.
  ASSERT_EQ(child.Wait(-1), platform::ChildProcess::WaitResult::Finished);
  EXPECT_EQ(child.ExitCode(), 0);
  std::ifstream in(output);
  std::stringstream text;
  text << in.rdbuf();
  // The launcher puts -noLauncher ahead of the given arguments, and each argument fills exactly
  // one line.
  EXPECT_EQ(text.str(), "-noLauncher\n" + foreign + "\n-mod=a b\n$(echo hi); rm -rf x\n");
}

}  // namespace

namespace {

TEST_F(ProfileFoldersTest, LocalDataFolderIsCreatedWhenMissing) {
  const std::string local = home_.Str() + "/.local/share/Vexa 2 Ostrand";
  EXPECT_EQ(CreateLocalDataFolder(), local);
  EXPECT_TRUE(std::filesystem::is_directory(local));
  // A second call finds the folder in place and gives the same path.
  EXPECT_EQ(CreateLocalDataFolder(), local);

  TempDir elsewhere;
  SetLocalSettingsOverride((elsewhere.Str() + "/profiles").c_str());
  EXPECT_EQ(CreateLocalDataFolder(), elsewhere.Str() + "/profiles");
  EXPECT_TRUE(std::filesystem::is_directory(elsewhere.Path() / "profiles"));
  // The override isn't part of the fixture's TearDown and would otherwise send later tests to a
  // folder that is gone.
  SetLocalSettingsOverride("");
}

}  // namespace

namespace {

TEST_F(ProfileFoldersTest, ProgramRegistryEntersThisProgramForBanksUnlessAnotherExistingOneIsNamed) {
  const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.tbo\\AppsTable\\Vexa 2 DM";
  EXPECT_EQ(RegistryFolder(), home_.Str() + "/.config/Vexa 2 Ostrand");
  // Opens the store below the home folder and makes it the system registry, so the checks go
  // through platform::SystemRegistry() and not registry_.
  ASSERT_TRUE(OpenProgramRegistry());
  std::string program;
  ASSERT_TRUE(platform::SystemRegistry().GetString(key, "", &program));
  EXPECT_EQ(program, platform::ExecutablePath());
  EXPECT_TRUE(std::filesystem::exists(home_.Path() / ".config" / "Vexa 2 Ostrand" / "registry.txt"));

  // A program that is gone is replaced; one that exists is another installation's choice.
  ASSERT_TRUE(platform::SystemRegistry().SetString(key, "", home_.Str() + "/gone/Vexa2Exp"));
  ASSERT_TRUE(OpenProgramRegistry());
  ASSERT_TRUE(platform::SystemRegistry().GetString(key, "", &program));
  EXPECT_EQ(program, platform::ExecutablePath());
  const std::string other = home_.Str() + "/other-game";
  // The file only has to exist to keep its entry; it isn't made executable here.
  std::ofstream(other) << "#!/bin/sh\n";
  ASSERT_TRUE(platform::SystemRegistry().SetString(key, "", other));
  ASSERT_TRUE(OpenProgramRegistry());
  ASSERT_TRUE(platform::SystemRegistry().GetString(key, "", &program));
  EXPECT_EQ(program, other);
}

}  // namespace
