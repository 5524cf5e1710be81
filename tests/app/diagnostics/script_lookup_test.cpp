#include "app/diagnostics/script_lookup.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/diagnostics/resource_paths.hpp"
#include "platform/os/folders.hpp"
#include "script/sequential/script_file_functions.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

TEST(NormalizeScriptName, MakesBackslashTheOnlySeparatorAndDropsEmptyAndDotComponents) {
  struct Case {
    const char* name;
    const char* normal;
  };
  const Case cases[] = {
      {"a/b.sqs", "a\\b.sqs"},         {"a//b\\\\c.sqs", "a\\b\\c.sqs"}, {"./a/./b.sqs", "a\\b.sqs"},
      {"\\a/b.sqs", "\\a\\b.sqs"},     {"a/../b.sqs", "a\\..\\b.sqs"},  {"x.sqs", "x.sqs"},
      {"/etc/passwd", "/etc/passwd"}, {"\\\\host\\x", "\\\\host\\x"},  {"\\/host/x", "\\/host/x"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(NormalizeScriptName(c.name).CStr(), c.normal) << c.name;
}

// The installed lookup in a folder of the test's own; the script core's lookup, the path state
// and the current folder are put back afterwards.
class ScriptLookupTest : public ::testing::Test {
protected:
  void SetUp() override {
    previousFolder_ = platform::CurrentFolder();
    ASSERT_TRUE(platform::SetCurrentFolder(dir_.Str()));
    ResetResourcePathState();
    previous_ = GScriptFileFunctions;
    InstallScriptLookup();
  }
  void TearDown() override {
    SetScriptFileFunctions(previous_);
    ResetResourcePathState();
    platform::SetCurrentFolder(previousFolder_);
  }

  test_support::TempDir dir_;
  std::string previousFolder_;
  ScriptFileFunctions* previous_ = nullptr;
  test_support::RecordingFrameFunctions recording_;
};

TEST_F(ScriptLookupTest, TheScriptCoreFindsNamesInTheScriptFoldersAndNeverOutside) {
  dir_.WriteFile("scripts/sub/g.sqs", "");
  dir_.WriteFile("inside.sqs", "");
  // Either separator, doubled or with "." components, reaches the global scripts folder.
  for (const char* name : {"sub/g.sqs", "sub\\g.sqs", "./sub//g.sqs"})
    EXPECT_STREQ(GScriptFileFunctions->FindScript(name).CStr(), "scripts\\sub\\g.sqs") << name;
  struct Case {
    const char* name;
    const char* line;
  };
  const Case refused[] = {
      {"sub/../../inside.sqs", "Invalid path (only relative paths supported): 'sub\\..\\..\\inside.sqs'"},
      {"../inside.sqs", "Invalid path (only relative paths supported): '..\\inside.sqs'"},
      {"/etc/passwd", "Invalid path (only relative paths supported): '/etc/passwd'"},
      {"\\\\host\\x.sqs", "Invalid path (only relative paths supported): '\\\\host\\x.sqs'"},
      {"\\/../inside.sqs", "Invalid path (only relative paths supported): '\\/../inside.sqs'"},
      {"c:/inside.sqs", "Invalid path (only relative paths supported): 'c:\\inside.sqs'"},
  };
  for (const Case& c : refused) {
    recording_.Clear();
    EXPECT_STREQ(GScriptFileFunctions->FindScript(c.name).CStr(), "") << c.name;
    EXPECT_EQ(recording_.Reports(), std::vector<std::string>{c.line}) << c.name;
  }
}

}  // namespace
