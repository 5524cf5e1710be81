#include "app/report_file.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ksd_frame_functions.hpp"
#include "platform/os/folders.hpp"
#include "support/temp_dir.hpp"

namespace {

// Installs application frame functions writing to a report file in a temporary folder.
class ReportFileTest : public ::testing::Test {
protected:
  ReportFileTest()
      : path_((dir_.Path() / "game.RPT").string()), file_(path_.c_str()), ksd_(file_) {
    previousFrame_ = GFrameFunctions;
    previousInfo_ = GApplicationInfoFunctions;
    GFrameFunctions = &ksd_;
    GApplicationInfoFunctions = &info_;
    timeStampFormat = 0;
    ResetWarningSeverity();
    SetMessageBoxesOff(false);
    file_.SetHeaderCommandLine(kCommandLine);
  }
  ~ReportFileTest() override {
    GFrameFunctions = previousFrame_;
    GApplicationInfoFunctions = previousInfo_;
    SetWarningDisplay(nullptr);
    SetFatalHandler(nullptr);
  }

  std::string Contents() { return dir_.ReadFile("game.RPT"); }

  // The report body: everything after the header's version line.
  std::string Body() {
    std::string all = Contents();
    size_t version = all.find("Version 1.60.88251\r\n");
    EXPECT_NE(version, std::string::npos);
    return version == std::string::npos ? all : all.substr(version + 20);
  }

  static constexpr const char* kCommandLine =
      "game.exe -window -password=0123456789 /PASSWORD=\"a b\" \"-Password=c d\" -name=x";

  test_support::TempDir dir_;
  std::string path_;
  ReportFile file_;
  KSDApplicationInfoFunctions info_;
  KSDFrameFunctions ksd_;
  AppFrameFunctions* previousFrame_;
  ApplicationInfoFunctions* previousInfo_;
};

TEST_F(ReportFileTest, FirstLineWritesHeaderWithMaskedPasswordsThenCrLfLines) {
  EXPECT_FALSE(std::filesystem::exists(path_));  // nothing is opened before the first line
  ReportMessage("hello %d", 42);
  LogMessage("%s", std::string(600, 'l').c_str());
  ReportMessage("%s", std::string(2000, 'r').c_str());

  std::string all = Contents();
  const std::string rule(69, '=');
  EXPECT_EQ(all.rfind("\r\n\r\n" + rule + "\r\n== " + platform::ExecutablePath() + "\r\n", 0), 0u);
  EXPECT_NE(all.find("== game.exe -window -password=********** /PASSWORD=\"***\" "
                     "\"-Password=***\" -name=x\r\n" + rule + "\r\n"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("\r\nCurrent time:  "), std::string::npos);
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] == '\n') {
      ASSERT_TRUE(i > 0 && all[i - 1] == '\r') << "bare LF at " << i;
    }
  }
  EXPECT_EQ(Body(), "hello 42\r\n" + std::string(511, 'l') + "\r\n" + std::string(1023, 'r') + "\r\n");
}

TEST_F(ReportFileTest, ReopenAfterCloseAppendsWithoutSecondHeader) {
  ReportMessage("one");
  file_.Close();
  EXPECT_FALSE(file_.IsOpen());
  ReportMessage("two");
  std::string all = Contents();
  EXPECT_EQ(all.find("== game.exe"), all.rfind("== game.exe"));
  EXPECT_EQ(Body(), "one\r\ntwo\r\n");
}

TEST_F(ReportFileTest, SuppressedReportIsNeverCreated) {
  file_.SetSuppressed(true);
  ReportMessage("lost");
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST(ReportTimePrefix, FormatsShortAndFullTimeStamps) {
  platform::LocalTime t{2010, 3, 2, 9, 5, 7, 0, 2};
  char out[64];
  EXPECT_EQ(FormatReportTimePrefix(1, t, out, sizeof(out)), 9u);
  EXPECT_STREQ(out, " 9:05:07 ");
  FormatReportTimePrefix(2, t, out, sizeof(out));
  EXPECT_STREQ(out, "2010/03/02,  9:05:07 ");
  EXPECT_EQ(FormatReportTimePrefix(0, t, out, sizeof(out)), 0u);
  EXPECT_STREQ(out, "");
}

TEST_F(ReportFileTest, PrefixCountsTowardsTheLineLimit) {
  timeStampFormat = 2;
  ReportMessage("%s", std::string(2000, 'p').c_str());
  std::string body = Body();
  ASSERT_EQ(body.size(), 1025u);
  EXPECT_EQ(body.substr(1023), "\r\n");
  EXPECT_EQ(body[4], '/');  // "YYYY/MM/DD, "
}

std::vector<std::pair<int, std::string>> gShown;
void RecordWarning(int severity, const char* text) {
  gShown.emplace_back(severity, text);
}

TEST_F(ReportFileTest, WarningIsShownOncePerNewHighestSeverity) {
  gShown.clear();
  SetWarningDisplay(RecordWarning);
  SeverityMessage(1, "first");
  SeverityMessage(1, "second");
  WarningMessage("third %d", 3);  // severity 2
  SeverityMessage(1, "fourth");
  SeverityMessage(0, "fifth");

  EXPECT_EQ(Body(),
            "Warning Message: first\r\nWarning Message: second\r\nWarning Message: third 3\r\n"
            "Warning Message: fourth\r\nWarning Message: fifth\r\n");
  std::vector<std::pair<int, std::string>> expected = {{1, "first"}, {2, "third 3"}};
  EXPECT_EQ(gShown, expected);
  EXPECT_EQ(GetMaxWarningSeverity(), 2);
  EXPECT_EQ(GetLastWarningText(), "third 3");

  ResetWarningSeverity();
  EXPECT_EQ(GetMaxWarningSeverity(), 0);
  EXPECT_EQ(GetLastWarningText(), "");
  SetMessageBoxesOff(true);
  SeverityMessage(3, "quiet");
  EXPECT_EQ(gShown.size(), 2u);  // no display while message boxes are off
  EXPECT_EQ(GetMaxWarningSeverity(), 3);
  SetMessageBoxesOff(false);
}

std::vector<std::string> gFatal;
void RecordFatal(const char* text) {
  gFatal.emplace_back(text);
  ErrorMessage("raised while handling");  // a second fatal error does nothing
}

TEST_F(ReportFileTest, FatalErrorReachesReportAndHandler) {
  gFatal.clear();
  SetFatalHandler(RecordFatal);
  ErrorMessage("Cannot create %s", "engine");
  SeverityMessage(4, "severity %d", 4);
  ErrorMessage("%s", std::string(400, 'e').c_str());

  std::vector<std::string> expected = {"Cannot create engine", "severity 4", std::string(255, 'e')};
  EXPECT_EQ(gFatal, expected);
  EXPECT_EQ(Body(), "ErrorMessage: Cannot create engine\r\nErrorMessage: severity 4\r\n"
                    "ErrorMessage: " + std::string(255 - 14, 'e') + "\r\n");
}

// Lines "line NNNNNNN" padded with dots to 100 bytes including CR LF.
std::string NumberedLines(size_t bytes) {
  std::string out;
  out.reserve(bytes + 100);
  char line[128];
  for (int i = 0; out.size() < bytes; ++i) {
    std::snprintf(line, sizeof(line), "line %07d %s\r\n", i, std::string(85, '.').c_str());
    out += line;
  }
  out.resize(bytes);
  return out;
}

// What a trimmed report file keeps at most: its last 2 MiB.
constexpr size_t kTwoMiB = 2097152;

TEST(ReportFileTrim, CutsToLastTwoMiBAtLineStart) {
  test_support::TempDir dir;
  const std::string original = NumberedLines(3 * 1024 * 1024 + 37);
  auto path = dir.WriteFile("big.RPT", original).string();
  ASSERT_TRUE(TrimReportFile(path));
  std::string kept = dir.ReadFile("big.RPT");
  size_t start = original.find('\n', original.size() - kTwoMiB) + 1;
  EXPECT_LT(kept.size(), kTwoMiB);
  EXPECT_EQ(kept, original.substr(start));
  EXPECT_EQ(kept.rfind("line ", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(ReportFileTrim, LeavesFilesOfTwoMiBOrLessAlone) {
  test_support::TempDir dir;
  const std::string exact = NumberedLines(kTwoMiB);
  auto path = dir.WriteFile("exact.RPT", exact).string();
  EXPECT_FALSE(TrimReportFile(path));
  EXPECT_EQ(dir.ReadFile("exact.RPT"), exact);
  EXPECT_FALSE(TrimReportFile((dir.Path() / "missing.RPT").string()));
}

TEST(ReportFileTrim, PlacementMovesReportIntoProfileFolderAndTrims) {
  test_support::TempDir dir;
  std::string name = std::filesystem::path(platform::ExecutablePath()).filename().string();
  name = name.substr(0, name.find('.')) + ".RPT";
  const std::string original = NumberedLines(3 * 1024 * 1024);
  dir.WriteFile("profile/" + name, original);

  SetLocalSettingsOverride((dir.Path() / "profile").string().c_str());
  char folder[1024];
  ASSERT_TRUE(GetLocalSettingsDirectory(folder, sizeof(folder)));
  EXPECT_EQ(std::string(folder), (dir.Path() / "profile").string() + "/");

  ReportFile file((dir.Path() / "initial.RPT").string().c_str());
  PlaceReportFile(file);
  SetLocalSettingsOverride(nullptr);
  EXPECT_EQ(file.Path(), (dir.Path() / "profile").string() + "/" + name);
  EXPECT_LT(dir.ReadFile("profile/" + name).size(), kTwoMiB);
}

TEST(MaskPasswordOptions, MasksEveryPasswordValueOnly) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"game -password=0123456789 -x", "game -password=********** -x"},
      {"/PASSWORD=\"a b\" -y", "/PASSWORD=\"***\" -y"},
      {"\"-PassWord=c d\" z", "\"-PassWord=***\" z"},
      {"-password= -mypassword=keep x-password=keep", "-password= -mypassword=keep x-password=keep"},
      {"-password=a -password=bb", "-password=* -password=**"},
      {"-password=\"unterminated", "-password=\"************"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskPasswordOptions(c.in), c.out) << c.in;
}

}  // namespace
