#include "script/extensions/extension_library.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/files/mod_list.hpp"
#include "script/evaluator/game_state.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

const std::string kDir = SCRIPT_EXTENSION_DIR;

// Sets the mod list for one test and restores it afterwards. Loaded extensions stay cached for
// the whole process, so every test gets the same answer whichever ran before it: "probe_ext"
// is only ever loaded with mod1 first in the list.
class ExtensionLibrary : public ::testing::Test {
protected:
  ExtensionLibrary() : saved_(ModList()) { SetMods({kDir + "/mod1", kDir + "/mod2"}); }
  ~ExtensionLibrary() override { ModList() = saved_; }

  static void SetMods(const std::vector<std::string>& folders) {
    ModList().clear();
    for (const std::string& folder : folders) {
      ModInfo mod;
      mod.path = folder;
      ModList().push_back(mod);
    }
  }

  test_support::RecordingFrameFunctions log;

private:
  std::vector<ModInfo> saved_;
};

TEST_F(ExtensionLibrary, ScriptCommandCallsTheFirstModsLibrary) {
  const GameValue value = GGameState().Evaluate("\"probe_ext\" callExtension \"hello(1)\"");
  ASSERT_EQ(value.GetType(), STRING);
  EXPECT_STREQ(value.GetString().CStr(), "mod1|hello(1)");
  // Cached under any letter case: the mod list no longer matters.
  SetMods({kDir + "/mod2"});
  EXPECT_STREQ(CallExtension("PROBE_EXT", "again").CStr(), "mod1|again");
  SetMods({});
  EXPECT_STREQ(CallExtension("Probe_Ext", "").CStr(), "mod1|");
  EXPECT_TRUE(log.Logs().empty());
}

TEST_F(ExtensionLibrary, BaseFolderIsSearchedLast) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(kDir + "/base");
  const RStringCT answer = CallExtension("base_only_ext", "x");
  std::filesystem::current_path(previous);
  EXPECT_STREQ(answer.CStr(), "base|x");
}

TEST_F(ExtensionLibrary, MissingLibraryOrEntryGivesEmptyText) {
  EXPECT_STREQ(CallExtension("no_such_ext", "x").CStr(), "");
  EXPECT_STREQ(CallExtension("no_entry_ext", "x").CStr(), "");
  EXPECT_STREQ(CallExtension("no_entry_ext", "x").CStr(), "");
  EXPECT_TRUE(log.Logs().empty());
  EXPECT_TRUE(log.Errors().empty());
}

TEST_F(ExtensionLibrary, OutputBufferIsGuarded) {
  // 4,095 characters and the terminator fit.
  EXPECT_EQ(CallExtension("probe_ext", "fill4095").GetLength(), kExtensionOutputSize - 1);
  EXPECT_TRUE(log.Errors().empty());
  // A long function text is cut by the extension to the size it was given.
  const std::string longText(3 * kExtensionOutputSize, 'a');
  EXPECT_EQ(CallExtension("probe_ext", longText.c_str()).GetLength(), kExtensionOutputSize - 1);
  EXPECT_TRUE(log.Errors().empty());
  // Writing the last byte is an overrun: fatal, and no text is taken from the buffer.
  EXPECT_STREQ(CallExtension("probe_ext", "fill").CStr(), "");
  ASSERT_EQ(log.Errors().size(), 1u);
  EXPECT_EQ(log.Errors()[0], "Buffer overrun detected when using extension probe_ext");
}

TEST_F(ExtensionLibrary, RefusesNamesThatAreNotPlainFileNames) {
  // From mod2, "../mod1/probe_ext" would reach another folder's library.
  SetMods({kDir + "/mod2"});
  const std::string tooLong(kMaxExtensionName + 1, 'n');
  const char* const names[] = {"../mod1/probe_ext", "..\\mod1\\probe_ext", "mod1/probe_ext", "mod1\\probe_ext",
                               "c:probe_ext",       "probe..ext",          "..",             "",
                               tooLong.c_str()};
  for (const char* name : names) {
    log.Clear();
    EXPECT_STREQ(CallExtension(name, "x").CStr(), "") << name;
    ASSERT_EQ(log.Logs().size(), 1u) << name;
    EXPECT_EQ(log.Logs()[0], std::string("Invalid extension name (only a plain file name is allowed): '") +
                                 std::string(name).substr(0, kMaxExtensionName) + "'");
  }
  log.Clear();
  const GameValue value = GGameState().Evaluate("\"../mod1/probe_ext\" callExtension \"x\"");
  EXPECT_STREQ(value.GetString().CStr(), "");
  EXPECT_EQ(log.Logs().size(), 1u);
}

TEST(ForEachModFolder, ModsInOrderThenBaseFolder) {
  const std::vector<ModInfo> saved = ModList();
  ModList().clear();
  for (const char* folder : {"@first", "", "@second"}) {
    ModInfo mod;
    mod.path = folder;  // the empty one is a mod whose folder was not found: skipped
    ModList().push_back(mod);
  }
  struct Visit {
    std::vector<std::string> seen;
    std::string stopAt;
  };
  auto record = [](const char* folder, void* context) {
    Visit& visit = *static_cast<Visit*>(context);
    visit.seen.push_back(folder ? folder : "<base>");
    return visit.seen.back() == visit.stopAt;
  };
  Visit all;
  EXPECT_FALSE(ForEachModFolder(record, &all));
  EXPECT_EQ(all.seen, (std::vector<std::string>{"@first", "@second", "<base>"}));
  Visit first{{}, "@first"};
  EXPECT_TRUE(ForEachModFolder(record, &first));
  EXPECT_EQ(first.seen, (std::vector<std::string>{"@first"}));
  ModList() = saved;
}

}  // namespace
