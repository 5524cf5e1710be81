/*
 * Checks the session helpers that parse chat commands, map transfer names to disk paths, choose
 * custom files to fetch and look up players and voice targets. Tests that touch the disk share a
 * fixture that points the local settings folder at a temporary directory and fixes the port, so
 * expected paths are built from those two. Where a helper logs or reports, a recorder is created
 * before the call and its contents are compared afterwards.
 */
#include "session/session_utilities.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/diagnostics/app_state.hpp"
#include "app/report_file.hpp"
#include "session/network_server.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

// The local settings folder and the session port of a test, restored afterwards.
class TransferFolders : public ::testing::Test {
protected:
  void SetUp() override {
    oldPort_ = GetNetworkPort();
    SetLocalSettingsOverride(dir_.Str().c_str());
    // The port becomes part of the temporary folder's name: 2302 gives Tmp2302, which the path
    // tests spell out.
    SetNetworkPort(2302);
  }
  void TearDown() override {
    // gtest calls TearDown before it destroys the fixture, so the override is gone before dir_ is.
    SetLocalSettingsOverride(nullptr);
    SetNetworkPort(oldPort_);
  }
  std::string Folder() const { return dir_.Str(); }

  test_support::TempDir dir_;
  int oldPort_ = 0;
};

TEST(SessionUtilities, ChatCommandsByWholeNameIgnoringCase) {
  struct Case { const char* text; int code; };
  // Near misses matter here: "log" is a bare prefix of "login" and finds nothing, while "mission"
  // and "missions" are separate commands with codes 4 and 5.
  const Case cases[] = {{"LOGIN", 0}, {"login", 0}, {"log", -1}, {"missions", 5}, {"mission", 4},
                        {"Unlock", 16}, {"lock", 15}, {"shutdownx", -1}, {"", -1}, {"exec", 14}};
  for (const Case& c : cases) {
    EXPECT_EQ(FindChatCommand(c.text, static_cast<int>(std::string(c.text).size())), c.code) << c.text;
  }
  // The length decides, not a terminator: "missions" read as 7 characters is "mission".
  EXPECT_EQ(FindChatCommand("missions", 7), 4);
  EXPECT_EQ(FindChatCommand("login now", 5), 0);
}

TEST(SessionUtilities, NatTextsAndConnectionKinds) {
  test_support::RecordingFrameFunctions log;
  // Six codes go in and four lines come out, so at least two codes must log nothing; the vector
  // comparison also fixes the order.
  for (int code = 0; code <= 5; code++) ReportNatNegResult(code);
  EXPECT_EQ(log.Logs(), (std::vector<std::string>{"NAT Negotiation completed", "NAT Negotiation failed - partner not found",
                                                  "NAT Negotiation failed - unable to communicate with the server",
                                                  "NAT Negotiation failed - unknown error"}));
  EXPECT_STREQ(ConnectionKindName(1), "Direct");
  EXPECT_STREQ(ConnectionKindName(2), "NAT");
  EXPECT_STREQ(ConnectionKindName(0), "* BAD VALUE *");
  EXPECT_STREQ(ConnectionKindName(7), "* BAD VALUE *");
}

TEST_F(TransferFolders, PrefixedNamesLandInTheirFolders) {
  std::string path;
  ASSERT_TRUE(ExpandTransferPath("#\\file.bin", path));
  EXPECT_EQ(path, Folder() + "/Tmp2302/file.bin");
  EXPECT_EQ(GetTempFolder(), Folder() + "/Tmp2302");
  // "$" stands for the settings folder itself, while "#" adds the port's temporary folder;
  // backslashes come out as forward slashes.
  ASSERT_TRUE(ExpandTransferPath("$\\MPMissionsCache\\m.SampleIsland.tbo", path));
  EXPECT_EQ(path, Folder() + "/MPMissionsCache/m.SampleIsland.tbo");
  ASSERT_TRUE(ExpandTransferPath("missions\\a.txt", path));
  EXPECT_EQ(path, "missions/a.txt");
  ASSERT_TRUE(ExpandTransferPath("", path));
  EXPECT_EQ(path, "");
  // This getter's result ends in a slash and GetTempFolder's does not, which matters when joining
  // names.
  EXPECT_EQ(GetMPMissionsCacheFolder(), Folder() + "/MPMissionsCache/");
}

TEST_F(TransferFolders, NamesThatLeaveTheirFolderAreRefused) {
  // Some of these climb out: "#\a\..\..\x" enters a, goes up once to Tmp2302 and once more beyond
  // it. Others, such as "a/b", "$x" or ".\x", are refused for their form, with the same report
  // text.
  const char* const names[] = {"..\\x", "$\\..\\x", "#\\a\\..\\..\\x", "/etc/x", "$\\/etc/x", "C:x",
                               "#\\C:\\x", "\\root", "a/b", "$x", "#", "$\\", "a\\\\b", ".\\x"};
  for (const char* name : names) {
    test_support::RecordingFrameFunctions log;
    std::string path = "unchanged";
    EXPECT_FALSE(ExpandTransferPath(name, path)) << name;
    EXPECT_EQ(path, "unchanged") << name;
    ASSERT_EQ(log.Reports().size(), 1u) << name;
    EXPECT_EQ(log.Reports()[0], std::string("Transfer path \"") + name + "\" refused: it would leave its folder");
  }
}

TEST_F(TransferFolders, PlayerFolders) {
  const std::string base = Folder() + "/Tmp2302/players/";
  EXPECT_TRUE(IsInPlayerFolder(base + "Bob/a.txt", "bob"));  // case ignored
  EXPECT_EQ(StripPlayerFolder(base + "Bob/a.txt", "Bob"), "a.txt");
  EXPECT_FALSE(IsInPlayerFolder(base + "Alice/a.txt", "Bob"));
  EXPECT_EQ(StripPlayerFolder(base + "Alice/a.txt", "Bob"), base + "Alice/a.txt");
  // A player name is a folder only in its encoded form: ".." and separators stay inside.
  EXPECT_TRUE(IsInPlayerFolder(base + "%2e%2e/x", ".."));
  // The name ".." is stored as "%2e%2e", so a literal ".." component is not that player's folder.
  EXPECT_FALSE(IsInPlayerFolder(base + "../x", ".."));
  EXPECT_TRUE(IsInPlayerFolder(base + "a%2fb/x", "a/b"));
  // A checked prefix is not enough: the rest must stay in the folder too.
  EXPECT_FALSE(IsInPlayerFolder(base + "Bob/../../x", "Bob"));
  EXPECT_EQ(StripPlayerFolder(base + "Bob/../../x", "Bob"), base + "Bob/../../x");
}

TEST_F(TransferFolders, CustomFilesWantedUnlessIdentical) {
  // CRC-32 (polynomial 0x04C11DB7, MSB first, bzip2 form) of "123456789" is 0xFC891918.
  dir_.WriteFile("same.txt", "123456789");
  dir_.WriteFile("othercrc.txt", "123456780");
  const std::vector<CustomFileEntry> entries = {
      {"$\\same.txt", 0xFC891918u, 9},     // identical: not wanted
      {"$\\othercrc.txt", 0xFC891918u, 9}, // right size, other content
      {"$\\absent.txt", 0xFC891918u, 9},
      {"$\\same.txt", 0xFC891918u, 8},     // other size
      {"$\\..\\same.txt", 0u, 0},          // refused: never wanted, never written
  };
  test_support::RecordingFrameFunctions log;
  std::vector<int> wanted;
  CollectWantedCustomFiles(entries, wanted);
  // The result holds indexes into entries, in their order: 0 matches in size and checksum, 4 is
  // refused, and 1, 2 and 3 remain.
  EXPECT_EQ(wanted, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(log.Reports().size(), 1u);
  // A missing file reads as the largest 32-bit int, not 0 or -1, so adding to an unchecked size
  // can overflow.
  EXPECT_EQ(TransferFileSize(Folder() + "/absent.txt"), 2147483647);
  EXPECT_EQ(TransferFileSize(Folder() + "/same.txt"), 9);
  EXPECT_TRUE(TransferFileExists(Folder() + "/same.txt"));
}

TEST_F(TransferFolders, StatisticsAppend) {
  AppendMPStatistics("one\n");
  AppendMPStatistics("two\n");
  EXPECT_EQ(dir_.ReadFile("mpStatistics.log"), "one\ntwo\n");
}

TEST(SessionUtilities, PlayersByNameOrNumber) {
  std::vector<NetworkPlayerIdentity> ids(3);
  ids[0].player = 100, ids[0].name = "Alpha", ids[0].playerid = 2;
  ids[1].player = 200, ids[1].name = "3rd", ids[1].playerid = 5;
  ids[2].player = 300, ids[2].name = "Charlie", ids[2].playerid = 3;
  struct Case { const char* text; int player; };
  // Names win over numbers: "3rd" is the name of player 200, although its leading 3 is the
  // playerid of player 300, which "3abc" reaches. No match, a number too large for an int and an
  // empty text give 1.
  const Case cases[] = {{"alpha", 100}, {"3rd", 200}, {"3abc", 300}, {"2", 100}, {" 5", 200},
                        {"nobody", 1}, {"99999999999999", 1}, {"", 1}};
  for (const Case& c : cases) EXPECT_EQ(FindPlayerByNameOrNumber(ids, c.text), c.player) << c.text;
}

TEST(SessionUtilities, SplitFirstWordAndMergeVoiceTargets) {
  std::string text = "kick Bob the Builder";
  // The word is cut from text in place together with the space after it; without a space, text
  // ends up empty.
  EXPECT_EQ(SplitFirstWord(text), "kick");
  EXPECT_EQ(text, "Bob the Builder");
  text = "logout";
  EXPECT_EQ(SplitFirstWord(text), "logout");
  EXPECT_EQ(text, "");

  std::vector<VoiceTargetRecord> into(1);
  into[0].dpnid = 7, into[0].flags = 0x80;
  std::vector<VoiceTargetRecord> from(2);
  from[0].dpnid = 7, from[0].flags = 0x40;
  from[1].dpnid = 9, from[1].flags = 0x40;
  // Records are joined on dpnid: 7 is in both, so its flags combine as 0x80 | 0x40 = 0xC0, while 9
  // is new and is appended.
  MergeVoiceTargets(from, into);
  ASSERT_EQ(into.size(), 2u);
  EXPECT_EQ(into[0].flags, 0xC0);
  EXPECT_EQ(into[1].dpnid, 9);
}

TEST_F(TransferFolders, FailedDownloadsLeaveNothing) {
  DownloadToFileRunnable file;
  file.url = "ftp://127.0.0.1/x";
  file.fileName = Folder() + "/download.bin";
  EXPECT_EQ(DownloadToFile(file), 0);
  EXPECT_FALSE(file.ok);
  EXPECT_FALSE(std::filesystem::exists(file.fileName));
  DownloadToMemRunnable memory;
  memory.url = "file:///etc/passwd";
  // The buffer starts with three bytes so that the empty result proves old content is dropped on
  // failure.
  memory.buffer = {1, 2, 3};
  DownloadToMemory(memory);
  EXPECT_FALSE(memory.ok);
  EXPECT_TRUE(memory.buffer.empty());
}

}  // namespace
