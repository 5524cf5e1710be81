#include "app/diagnostics/setup_check.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::RecordingFrameFunctions;
using test_support::TempDir;

// A setup folder with its version files and a list naming files of the folder.
struct SetupCase {
  const char* name;
  const char* setupVersion;  // null: no "verSetup.txt"
  const char* gameVersion;   // null: no "verGame.txt"
  int listedSizeDelta;       // added to the real size of the listed file
  bool listWithoutMark;
  bool incomplete;
  const char* reportPart;    // null: no report line
};

TEST(SetupCheck, IncompleteWhenVersionsOrFilesDisagree) {
  const SetupCase cases[] = {
      {"no setup version", nullptr, "2", 0, false, false, nullptr},
      {"setup newer", "3\r\n", "2", 0, false, true, nullptr},
      {"complete", "3 first line\r\nignored", "3", 0, false, false, nullptr},
      {"content newer", "3", "4", 0, false, false, nullptr},
      {"no content version", "3", nullptr, 0, false, true, nullptr},
      {"file one byte short", "3", "3", 1, false, true, "Check failed, sizes are different"},
      {"line without mark", "3", "3", 0, true, true, "Can't find '?' char in the line: "},
      {"zero setup version", "0", "1", 5, false, false, nullptr},
  };
  for (const SetupCase& c : cases) {
    RecordingFrameFunctions recording;
    TempDir dir;
    if (c.setupVersion) dir.WriteFile("verSetup.txt", c.setupVersion);
    if (c.gameVersion) dir.WriteFile("verGame.txt", c.gameVersion);
    const std::string data = dir.WriteFile("data/content.bin", std::string(100, 'd')).string();
    std::string list = data + (c.listWithoutMark ? " " : "?") + std::to_string(100 + c.listedSizeDelta) + "\r\n";
    dir.WriteFile("checkFileList.lst", list);
    EXPECT_EQ(IsSetupIncomplete(dir.Str()), c.incomplete) << c.name;
    if (c.reportPart) {
      EXPECT_TRUE(recording.AnyContains(c.reportPart)) << c.name;
    } else {
      EXPECT_TRUE(recording.Reports().empty()) << c.name;
    }
  }
}

TEST(SetupCheck, FileListEdges) {
  RecordingFrameFunctions recording;
  TempDir dir;
  EXPECT_FALSE(CheckFileList(dir.Str()));  // no list
  dir.WriteFile("checkFileList.lst", "");
  EXPECT_TRUE(CheckFileList(dir.Str()));
  const std::string missing = (dir.Path() / "missing.bin").string();
  dir.WriteFile("checkFileList.lst", missing + "?10\n");
  EXPECT_FALSE(CheckFileList(dir.Str()));
  EXPECT_EQ(recording.Reports(), std::vector<std::string>{"Check failed, unable to open file: " + missing});
  const std::string a = dir.WriteFile("a.bin", "12345").string();
  const std::string b = dir.WriteFile("b.bin", "").string();
  dir.WriteFile("checkFileList.lst", a + "?5\n" + b + "?0");
  EXPECT_TRUE(CheckFileList(dir.Str()));
  EXPECT_EQ(ReadSetupVersion((dir.Path() / "none.txt").string()), 0);
  EXPECT_EQ(ReadSetupVersion(dir.WriteFile("v.txt", "123456789012345678901234").string()), INT32_MAX);
  EXPECT_EQ(ReadSetupVersion(dir.WriteFile("w.txt", "v2").string()), 0);
}

}  // namespace
