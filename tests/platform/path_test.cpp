/*
 * Checks how Windows-style paths are turned into native ones against real folders in a temporary
 * directory. The mapping tests look names up without regard to case, then change the folders to
 * show that cached listings do not give stale answers, also with several threads at work. The last
 * tests cover the confined variant, which must refuse anything that leaves its root. Several cases
 * need a file system that tells upper from lower case.
 */
#include "platform/os/path.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <thread>
#include <vector>

#include "platform/os/file.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::TempDir;

TEST(PathMapping, FindsComponentsWithoutRegardToCase) {
  TempDir dir;
  dir.WriteFile("dir/sub/file.txt", "x");
  const std::string root = dir.Str();
  EXPECT_EQ(platform::ToNativePath(root + "\\Dir\\SUB\\File.TXT"), root + "/dir/sub/file.txt");
  EXPECT_EQ(platform::ToNativePath(root + "/DIR/sub/FILE.txt"), root + "/dir/sub/file.txt");
  // Doubled separators collapse, a trailing one stays.
  EXPECT_EQ(platform::ToNativePath(root + "\\\\DIR\\\\Sub\\"), root + "/dir/sub/");
}

// The three names differ only in case, so each one matches every request; an exact match has to
// win before byte order is consulted.
TEST(PathMapping, PrefersExactSpellingThenFirstInByteOrder) {
  TempDir dir;
  dir.WriteFile("ab.txt", "lower");
  dir.WriteFile("AB.txt", "upper");
  dir.WriteFile("Ab.txt", "mixed");
  const std::string root = dir.Str();
  EXPECT_EQ(platform::ToNativePath(root + "\\ab.txt"), root + "/ab.txt");
  EXPECT_EQ(platform::ToNativePath(root + "\\Ab.txt"), root + "/Ab.txt");
  // No file is spelled aB.TXT, so byte order decides: 'A' (0x41) sorts before 'a' (0x61), and 'B'
  // (0x42) before 'b' (0x62).
  EXPECT_EQ(platform::ToNativePath(root + "\\aB.TXT"), root + "/AB.txt");  // "AB" < "Ab" < "ab"
}

TEST(PathMapping, KeepsTheRestAsGivenFromTheFirstMissingComponent) {
  TempDir dir;
  dir.WriteFile("data/x.bin", "");
  const std::string root = dir.Str();
  // New does not exist, so matching stops there: the later Data and X.bin keep their case although
  // data/x.bin exists one level up.
  EXPECT_EQ(platform::ToNativePath(root + "\\DATA\\New\\Data\\X.bin"), root + "/data/New/Data/X.bin");
}

TEST(PathMapping, DriveLettersBecomeAbsoluteAndRelativePathsStayRelative) {
  EXPECT_EQ(platform::ToNativePath("C:\\no-such-folder-h1\\x.txt"), "/no-such-folder-h1/x.txt");
  EXPECT_EQ(platform::ToNativePath("d:/no-such-folder-h1"), "/no-such-folder-h1");
  EXPECT_EQ(platform::ToNativePath("C:"), "/");
  EXPECT_EQ(platform::ToNativePath("no-such-folder-h1\\Sub\\f.txt"), "no-such-folder-h1/Sub/f.txt");
  EXPECT_EQ(platform::ToNativePath(""), "");
}

TEST(PathMapping, FindsFilesCreatedOrRenamedAfterTheFolderWasCached) {
  TempDir dir;
  dir.WriteFile("Dir/old.txt", "1");
  const std::string root = dir.Str();
  // Fill the cache for Dir with a miss.
  EXPECT_EQ(platform::ToNativePath(root + "\\dir\\NEW.TXT"), root + "/Dir/NEW.TXT");

  platform::FileHandle file;
  // The write goes through the layer, so the miss cached just above must not hide the new file,
  // whose own spelling New.txt is now returned.
  ASSERT_TRUE(file.OpenForWrite(root + "\\dir\\New.txt"));
  file.Close();
  EXPECT_EQ(platform::ToNativePath(root + "\\DIR\\new.TXT"), root + "/Dir/New.txt");

  // The source is found by its caseless name, while the target takes the spelling given here.
  ASSERT_TRUE(platform::MoveFile(root + "\\dir\\OLD.txt", root + "\\dir\\Renamed.TXT"));
  EXPECT_EQ(platform::ToNativePath(root + "\\dir\\renamed.txt"), root + "/Dir/Renamed.TXT");
  EXPECT_FALSE(platform::FileExists(root + "\\dir\\old.txt"));

  // A file made behind the layer's back is found as well.
  { std::ofstream(dir.Path() / "Dir" / "Outside.Txt") << "2"; }
  // The plain stream tells the cache nothing, so the lookup itself has to notice that the folder
  // changed.
  EXPECT_EQ(platform::ToNativePath(root + "\\dir\\OUTSIDE.txt"), root + "/Dir/Outside.Txt");
}

TEST(PathMapping, RenamedFolderDropsTheListingsBelowIt) {
  TempDir dir;
  dir.WriteFile("a/inner/f.txt", "");
  const std::string root = dir.Str();
  // Fills the listings of a and a/inner, which the rename below makes stale.
  EXPECT_EQ(platform::ToNativePath(root + "\\A\\INNER\\F.TXT"), root + "/a/inner/f.txt");
  ASSERT_TRUE(platform::MoveFile(root + "\\a", root + "\\b"));
  // The new a/inner is empty. A listing left over from the old folder would still turn F.TXT into
  // f.txt; the correct answer keeps F.TXT as given.
  ASSERT_TRUE(platform::CreateFolders(root + "\\a\\inner"));
  EXPECT_EQ(platform::ToNativePath(root + "\\A\\INNER\\F.TXT"), root + "/a/inner/F.TXT");
  EXPECT_EQ(platform::ToNativePath(root + "\\B\\INNER\\F.TXT"), root + "/b/inner/f.txt");
}

TEST(PathMapping, ConcurrentLookupsAndInvalidationsAreSafe) {
  TempDir dir;
  for (int i = 0; i < 8; ++i) dir.WriteFile("d" + std::to_string(i) + "/File.txt", "");
  const std::string root = dir.Str();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&root, t] {
      for (int i = 0; i < 200; ++i) {
        const std::string folder = root + "/d" + std::to_string((i + t) % 8);
        EXPECT_EQ(platform::ToNativePath(root + "\\D" + std::to_string((i + t) % 8) + "\\FILE.TXT"),
                  folder + "/File.txt");
        // When i is a multiple of 16, (i + t) % 8 equals t, so each thread drops only the listing
        // of its own folder while the others look that folder up in other rounds.
        if (i % 16 == 0) platform::InvalidatePathCache(folder);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

struct ConfinedCase {
  const char* relative;
  bool accepted;
  const char* expected;  // below the root, when accepted
};

// Found by GoogleTest through argument-dependent lookup, so a failing case is shown by its path
// instead of its raw bytes.
void PrintTo(const ConfinedCase& c, std::ostream* os) { *os << "\"" << c.relative << "\""; }

class ResolveConfinedTest : public ::testing::TestWithParam<ConfinedCase> {};

TEST_P(ResolveConfinedTest, RefusesEscapesAndMapsTheRest) {
  TempDir dir;
  dir.WriteFile("Missions/One/mission.sqm", "");
  const ConfinedCase& c = GetParam();
  // The marker shows that a refusal leaves the output string alone.
  std::string out = "untouched";
  EXPECT_EQ(platform::ResolveConfined(dir.Str(), c.relative, &out), c.accepted) << c.relative;
  if (c.accepted) {
    EXPECT_EQ(out, dir.Str() + "/" + c.expected);
  } else {
    EXPECT_EQ(out, "untouched");
  }
}

// Depth decides the dotted cases: a\..\..\x goes 1, 0, -1 and is refused, while
// a\..\missions\.\one never drops below the root. It is accepted although no folder a exists, and
// the a\.. pair is gone from the result.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveConfinedTest,
    ::testing::Values(ConfinedCase{"..\\..\\x", false, ""}, ConfinedCase{"\\\\server\\share", false, ""},
                      ConfinedCase{"C:\\x", false, ""}, ConfinedCase{"c:x", false, ""},
                      ConfinedCase{"/abs", false, ""}, ConfinedCase{"\\abs", false, ""},
                      ConfinedCase{"a\\..\\..\\x", false, ""}, ConfinedCase{"..", false, ""},
                      ConfinedCase{"", false, ""},
                      ConfinedCase{"missions\\ONE\\Mission.sqm", true, "Missions/One/mission.sqm"},
                      ConfinedCase{"a\\..\\missions\\.\\one", true, "Missions/One"},
                      ConfinedCase{"new\\file.txt", true, "new/file.txt"}));

// The explicit length 3 keeps the NUL inside the string; built from the literal alone it would end
// after "a".
TEST(ResolveConfined, RefusesEmbeddedNul) {
  std::string out;
  EXPECT_FALSE(platform::ResolveConfined("/tmp", std::string("a\0b", 3), &out));
}

}  // namespace
