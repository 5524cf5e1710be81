/*
 * Writes product files into temporary folder trees and checks what the lookup makes of them: which
 * folder wins, how text and binarized settings are read, and what is left without a file. The
 * first three tests pass both search folders as arguments and look at the returned result. The
 * last one runs the start-up step, which takes no arguments and works on the current folder, the
 * installed settings and the start-up options, so it has to put these back itself.
 */
#include "app/product_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/startup_options.hpp"
#include "config/files/param_file.hpp"
#include "platform/os/folders.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::RecordingFrameFunctions;
using test_support::TempDir;

// Each case writes only the listed files. The second one shows that both places below the current
// folder come before the program's: cur/dta beats prog/radidirez/dta.
TEST(ProductFile, FirstFolderWithAFileWins) {
  struct Case {
    std::vector<const char*> files;  // in search order; each names its folder as its value
    const char* winner;
    bool inProgramFolder;
  };
  const Case cases[] = {
      {{"cur/radidirez/dta", "cur/dta", "prog/radidirez/dta", "prog/dta"}, "cur/radidirez/dta", false},
      {{"cur/dta", "prog/radidirez/dta"}, "cur/dta", false},
      {{"prog/radidirez/dta", "prog/dta"}, "prog/radidirez/dta", true},
      {{"prog/dta"}, "prog/dta", true},
  };
  for (const Case& c : cases) {
    // A new tree for each case, or a file from an earlier case could win.
    TempDir dir;
    for (const char* folder : c.files) {
      dir.WriteFile(std::string(folder) + "/product.cpp", std::string("profilePathDefault = \"") + folder + "\";");
    }
    const ProductFileResult result = FindAndReadProductFile(dir.Str() + "/cur", dir.Str() + "/prog");
    ASSERT_TRUE(result.found) << c.winner;
    EXPECT_EQ(result.settings.profilePathDefault, c.winner);
    EXPECT_EQ(result.inProgramFolder, c.inProgramFolder) << c.winner;
  }
}

TEST(ProductFile, SettingsAndDefaultModsFromTextOrBinarizedFile) {
  TempDir dir;
  const char* text =
      "profilePathDefault = \"Own\";\nprofilePathCommon = \"Others\";\nextensionSave = \"sav\";\n"
      "extensionProfile = \"prof\";\nextensionWizardMission = \"wiz\";\nextensionAddon = \"pak\";\n"
      "defaultMods[] = {\"base\", \"extra\"};\n";
  dir.WriteFile("cur/dta/product.cpp", text);
  ProductFileResult result = FindAndReadProductFile(dir.Str() + "/cur", dir.Str() + "/prog");
  ASSERT_TRUE(result.found);
  EXPECT_EQ(result.settings.profilePathDefault, "Own");
  EXPECT_EQ(result.settings.profilePathCommon, "Others");
  EXPECT_EQ(result.settings.extensionSave, "sav");
  EXPECT_EQ(result.settings.extensionProfile, "prof");
  EXPECT_EQ(result.settings.extensionWizardMission, "wiz");
  EXPECT_EQ(result.settings.extensionAddon, "pak");
  EXPECT_TRUE(result.hasDefaultMods);
  // The array's entries are joined with semicolons, the form the mod list takes.
  EXPECT_EQ(result.defaultMods, "base;extra");

  // The same settings in binarized form below the program's folder (written by the
  // configuration writer, whose format has its own tests).
  TempDir binary;
  ParamFile source;
  source.Add("extensionSave", "bin");
  // A plain string in place of an array is accepted too and comes out unchanged.
  source.Add("defaultMods", "only");
  // No "cur" folder is made here, so the lookup has to get past a missing folder to reach the
  // program's.
  std::filesystem::create_directories(binary.Path() / "prog" / "radidirez" / "dta");
  ASSERT_TRUE(source.SaveBin((binary.Str() + "/prog/radidirez/dta/product.bin").c_str()));
  result = FindAndReadProductFile(binary.Str() + "/cur", binary.Str() + "/prog");
  ASSERT_TRUE(result.found);
  EXPECT_TRUE(result.inProgramFolder);
  EXPECT_EQ(result.settings.extensionSave, "bin");
  // The file doesn't name this setting, so it keeps its default.
  EXPECT_EQ(result.settings.profilePathDefault, "QXS Core Engine");
  EXPECT_EQ(result.defaultMods, "only");
}

TEST(ProductFile, MissingFileKeepsDefaults) {
  TempDir dir;
  const ProductFileResult result = FindAndReadProductFile(dir.Str(), dir.Str() + "/prog");
  EXPECT_FALSE(result.found);
  EXPECT_FALSE(result.hasDefaultMods);
  const ProductSettings defaults;
  EXPECT_EQ(result.settings.profilePathDefault, defaults.profilePathDefault);
  EXPECT_EQ(defaults.profilePathCommon, "QXS Core Engine Other Profiles");
  EXPECT_EQ(defaults.extensionAddon, "tbo");
  // This asks the installed settings, not the result above, so it holds only if no earlier test
  // left its own settings installed.
  EXPECT_EQ(GetExtensionSave(), "fps");
}

}  // namespace

namespace {

// The start-up step itself, on a product file of the current folder: its settings become the
// current ones, its default mods replace the mod list, and the current folder stays.
TEST(ProductFile, StartUpStepInstallsSettingsAndDefaultMods) {
  TempDir dir;
  dir.WriteFile("dta/product.cpp", "extensionSave = \"sav\";\ndefaultMods = \"base;extra\";\n");
  const std::string previousFolder = platform::CurrentFolder();
  const StartupOptions savedOptions = GStartupOptions;
  ASSERT_TRUE(platform::SetCurrentFolder(dir.Str()));
  // Read back after the change, so the comparison below doesn't depend on how the platform spells
  // the temporary path.
  const std::string folder = platform::CurrentFolder();

  EXPECT_TRUE(ReadProductFile());
  EXPECT_EQ(GetExtensionSave(), "sav");
  EXPECT_EQ(GetProfilePathDefault(), "QXS Core Engine");
  EXPECT_EQ(GStartupOptions.ModList, "base;extra");
  EXPECT_EQ(platform::CurrentFolder(), folder);

  // The checks above are EXPECTs, so this is reached even when one fails. The current folder is
  // left before the end of the test destroys dir.
  SetProductSettings(ProductSettings());
  GStartupOptions = savedOptions;
  platform::SetCurrentFolder(previousFolder);
}

}  // namespace
