/*
 * Checks the text, path and file helpers against small worked cases: name splitting and
 * normalization, writes into fixed buffers, list walking, the search path, folder listing and the
 * CRC. The buffer tests fill an oversized array with a marker character, so a write past the limit
 * shows up. The search-path tests share a process-wide list and a replaceable file-exists
 * function, which their fixture clears or restores around each test. The tests that need real
 * files create them in a temporary folder, and the CRC is compared with a second, slower
 * implementation.
 */
#include "core/strings/string_utils.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/io/crc_calculator.hpp"
#include "core/files/file_finder.hpp"
#include "core/strings/path_utils.hpp"
#include "core/files/search_path.hpp"
#include "support/temp_dir.hpp"

namespace {

TEST(PathUtils, FileNameAndExtension) {
  EXPECT_STREQ(GetFileNameFromPath("C:\\a\\b.taa"), "b.taa");
  EXPECT_STREQ(GetFileNameFromPath("C:b.taa"), "b.taa");
  EXPECT_STREQ(GetFileNameFromPath("b.taa"), "b.taa");
  EXPECT_STREQ(GetFileNameFromPath(""), "");
  EXPECT_STREQ(GetFileExtension("a\\b.c\\d"), "");
  EXPECT_STREQ(GetFileExtension("a\\b.tar.gz"), ".gz");
  // With no extension the result is the input's own terminator, not a separate empty text, so
  // pointer arithmetic against the path stays valid.
  const char* path = "a\\b.c\\d";
  EXPECT_EQ(GetFileExtension(path), path + std::strlen(path));

  char title[256];
  // The title ends at the first dot after the last separator, whereas the extension above starts
  // at the last dot.
  GetFileTitle(title, "data\\sub\\tree.big.taa");
  EXPECT_STREQ(title, "tree");
  // Four bytes leave room for three characters and the NUL.
  char tiny[4];
  GetFileTitle(tiny, "longname.x", sizeof(tiny));
  EXPECT_STREQ(tiny, "lon");
}

TEST(PathUtils, NormalizeFileName) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The name is folded to lower case, loses at most one leading backslash and gains the default
  // extension only if its last component has none. The dot in "a.b\C" belongs to a folder, so
  // ".taa" is still added. Empty names and names starting with '#' pass through unchanged.
  for (const Case c : {Case{"\\Data\\Tex", "data\\tex.taa"}, Case{"data\\tex.PNG", "data\\tex.png"},
                       Case{"#(argb,1,1,1)color(1,1,1,1)", "#(argb,1,1,1)color(1,1,1,1)"},
                       Case{"", ""}, Case{"a.b\\C", "a.b\\c.taa"}, Case{"\\\\x", "\\x.taa"}}) {
    EXPECT_STREQ(NormalizeTextureName(c.in).CStr(), c.out) << c.in;
  }
  EXPECT_STREQ(NormalizeShapeName("Tank").CStr(), "tank.t3d");
  EXPECT_STREQ(NormalizeAnimationName("Walk").CStr(), "walk.rtm");
  EXPECT_STREQ(NormalizeSoundName("Boom").CStr(), "boom.wss");

  // A "#" name is shared, not copied.
  RStringCT procedural("#(rgb,8,8,3)");
  EXPECT_EQ(NormalizeTextureName(procedural).GetData(), procedural.GetData());

  // Long names stay within 255 characters; the extension is cut rather than overflowing.
  const std::string longName(300, 'A');
  const RStringCT normalized = NormalizeTextureName(longName.c_str());
  EXPECT_EQ(normalized.GetLength(), 255);
  EXPECT_EQ(std::string(normalized.CStr()), std::string(255, 'a'));
  // 252 characters plus ".taa" make 256, one over the limit, so the last letter of the extension
  // is dropped.
  const std::string almost(252, 'b');
  EXPECT_EQ(std::string(NormalizeTextureName(almost.c_str()).CStr()), almost + ".ta");
}

TEST(StringUtils, AppendBoundedNeverWritesPast256) {
  char buffer[300];
  std::memset(buffer, 'x', sizeof(buffer));
  buffer[0] = 0;
  buffer[255] = 0;
  const std::string big(400, 'z');
  AppendBounded(buffer, big.c_str());
  EXPECT_EQ(std::strlen(buffer), 255u);
  EXPECT_EQ(buffer[256], 'x');
  AppendBounded(buffer, "more");  // full: nothing
  EXPECT_EQ(std::strlen(buffer), 255u);

  // The limit is 256 bytes whatever the array's real size, as the 300-byte buffer above shows, so
  // even a short text needs a destination that large.
  char small[256] = "abc";
  AppendBounded(small, "def");
  EXPECT_STREQ(small, "abcdef");
}

TEST(StringUtils, EnsureTrailingCharFormatHexAndPowers) {
  char text[8] = "a";
  EXPECT_TRUE(EnsureTrailingChar(text, '\\', sizeof(text)));
  EXPECT_STREQ(text, "a\\");
  EXPECT_TRUE(EnsureTrailingChar(text, '\\', sizeof(text)));
  EXPECT_STREQ(text, "a\\");
  char empty[8] = "";
  EnsureTrailingChar(empty, '\\', sizeof(empty));
  EXPECT_STREQ(empty, "\\");
  // Three characters and the NUL fill the array. The call must report failure and leave the text
  // as it was rather than overwrite the terminator.
  char full[4] = "abc";
  EXPECT_FALSE(EnsureTrailingChar(full, '\\', sizeof(full)));
  EXPECT_STREQ(full, "abc");

  char buffer[260];
  std::memset(buffer, 'x', sizeof(buffer));
  const std::string big(300, 'q');
  // The result is the number of characters stored, 255, not the 301 that the full text would need,
  // which is what snprintf would return.
  EXPECT_EQ(FormatToBuffer(buffer, "%s!", big.c_str()), 255);
  EXPECT_EQ(std::strlen(buffer), 255u);
  EXPECT_EQ(buffer[256], 'x');
  EXPECT_EQ(FormatToBuffer(buffer, "%d-%s", 7, "x"), 3);
  EXPECT_STREQ(buffer, "7-x");

  // Each byte becomes two lower-case digits with leading zeros kept, so two bytes give four
  // characters.
  const unsigned char bytes[] = {0x00, 0xAB, 0x7F};
  EXPECT_STREQ(HexString(bytes, 2).CStr(), "00ab");
  EXPECT_STREQ(HexString(bytes, 3).CStr(), "00ab7f");
  EXPECT_TRUE(HexString(bytes, 0).IsEmpty());

  struct Case {
    int n, power;
  };
  // Values of 1 or less give 1 and exact powers stay put. 1 << 30 is the largest power of two an
  // int can hold, so doubling past it would overflow.
  for (const Case c : {Case{-5, 1}, Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{5, 8}, Case{8, 8},
                       Case{1025, 2048}, Case{1 << 30, 1 << 30}}) {
    EXPECT_EQ(RoundUpToPowerOfTwo(c.n), c.power) << c.n;
  }
}

TEST(StringUtils, ForEachListItemAndSplitFileNames) {
  std::vector<std::string> items;
  // Returning true stops the walk and becomes its result. The lambda captures nothing, so it can
  // serve as a plain function pointer, and the vector travels through the context argument.
  auto collect = [](const char* item, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(item);
    return std::strcmp(item, "stop") == 0;
  };
  // Two adjacent separators produce an empty item, but an entirely empty list makes no call at
  // all.
  EXPECT_FALSE(ForEachListItem("a;;b", collect, &items));
  EXPECT_EQ(items, (std::vector<std::string>{"a", "", "b"}));
  items.clear();
  EXPECT_TRUE(ForEachListItem("x;stop;y", collect, &items));
  EXPECT_EQ(items, (std::vector<std::string>{"x", "stop"}));
  items.clear();
  EXPECT_FALSE(ForEachListItem("", collect, &items));
  EXPECT_TRUE(items.empty());

  AutoArray<RStringCT> names;
  // Both slash directions end a folder part. "folder\" has no name after its separator and is left
  // out, so four items give three names.
  SplitFileNames("c:\\mods\\one.tbo;x/y/two.tbo;folder\\;three", names);
  ASSERT_EQ(names.Size(), 3);
  EXPECT_STREQ(names[0].CStr(), "one.tbo");
  EXPECT_STREQ(names[1].CStr(), "two.tbo");
  EXPECT_STREQ(names[2].CStr(), "three");
}

// Search-path tests change the process-wide list; each leaves it empty.
class SearchPathTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetSearchPath("");
    previousExists_ = GSearchPathFileExists;
  }
  // Runs even after a failed assertion, so a test's replacement function and paths do not reach
  // the next test.
  void TearDown() override {
    SetSearchPath("");
    GSearchPathFileExists = previousExists_;
  }
  SearchPathFileExistsFunction previousExists_ = nullptr;
  static bool Record(const char* prefix, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(prefix);
    // False keeps the walk going, so every prefix gets recorded.
    return false;
  }
};

TEST_F(SearchPathTest, AddAndWalkInBothDirections) {
  AddSearchPath("a");
  EXPECT_STREQ(GetSearchPath().CStr(), "a");
  AddSearchPath("b");
  EXPECT_STREQ(GetSearchPath().CStr(), "a;b");

  std::vector<std::string> visited;
  EXPECT_FALSE(ForEachSearchPath(Record, &visited));
  // The plain walk takes the latest added prefix first and the forward walk the earliest. Both
  // finish with the empty prefix.
  EXPECT_EQ(visited, (std::vector<std::string>{"b", "a", ""}));
  visited.clear();
  EXPECT_FALSE(ForEachSearchPathForward(Record, &visited));
  EXPECT_EQ(visited, (std::vector<std::string>{"a", "b", ""}));
  EXPECT_STREQ(GetSearchPath().CStr(), "a;b");  // walks work on a copy

  // The empty prefix's answer is the result when nothing stopped earlier.
  SetSearchPath("");
  EXPECT_TRUE(ForEachSearchPath([](const char* prefix, void*) { return *prefix == 0; }, nullptr));
}

TEST_F(SearchPathTest, FindFileInSearchPathTriesPrefixesInOrder) {
  std::vector<std::string> asked;
  // The file-exists function has no context argument and its lambda cannot capture, so the list of
  // asked paths is reached through a static pointer. It must be set before the first search.
  static std::vector<std::string>* log = nullptr;
  log = &asked;
  GSearchPathFileExists = [](const char* path) {
    log->push_back(path);
    return std::strcmp(path, "mod2\\data\\tex.taa") == 0;
  };
  SetSearchPath("mod1;mod2;mod3");
  EXPECT_STREQ(FindFileInSearchPath("Data\\Tex", ".taa").CStr(), "mod2\\data\\tex.taa");
  // The search stops at the first hit, so mod3 is not asked.
  EXPECT_EQ(asked, (std::vector<std::string>{"mod1\\data\\tex.taa", "mod2\\data\\tex.taa"}));

  asked.clear();
  EXPECT_STREQ(FindFileInSearchPath("other", ".taa").CStr(), "other.taa");
  EXPECT_EQ(asked.back(), "\\other.taa");  // the final empty prefix
  // Three prefixes and the empty one are tried. When all fail, the normalized name comes back
  // without a prefix instead of an empty string.
  EXPECT_EQ(asked.size(), 4u);

  asked.clear();
  // A leading backslash skips the search altogether, and the name is returned with the backslash
  // removed.
  EXPECT_STREQ(FindFileInSearchPath("\\Rooted", ".taa").CStr(), "rooted.taa");
  EXPECT_TRUE(asked.empty());
}

TEST_F(SearchPathTest, DefaultTestFindsFilesOnDiskWithoutCase) {
  test_support::TempDir dir;
  dir.WriteFile("Mod/Data/Tex.taa", "x");
  SetSearchPath((dir.Str() + "\\missing").c_str());
  AddSearchPath((dir.Str() + "\\mod").c_str());
  const RStringCT found = FindFileInSearchPath("data\\tex", ".taa");
  // The result keeps the spelling of the search path and the normalized name, not the capitals
  // used on disk.
  EXPECT_EQ(std::string(found.CStr()), dir.Str() + "\\mod\\data\\tex.taa");
}

TEST(FileFinder, ListsFilesAndFoldersOfAFolder) {
  test_support::TempDir dir;
  dir.WriteFile("b.txt", "12345");
  dir.WriteFile("a/inner.txt", "");
  const std::string folder = dir.Str() + "\\";
  FileFinder finder;
  std::vector<std::string> names;
  int folders = 0;
  // FindFirst already yields an entry, so the body runs before FindNext. Subfolders are listed but
  // not entered: inner.txt does not appear.
  for (bool ok = FindFirst(finder, folder.c_str()); ok; ok = FindNext(finder)) {
    const FileFindInfo info = MakeFileFindInfo(folder.c_str(), finder);
    EXPECT_TRUE(IsNotDotFolder(info));
    EXPECT_STREQ(info.path.CStr(), folder.c_str());
    names.push_back(info.name.CStr());
    if (info.directory) folders++;
    if (names.back() == "b.txt") {
      EXPECT_EQ(finder.size, 5u);
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b.txt"}));
  EXPECT_EQ(folders, 1);
  // Running off the end of the listing leaves the finder invalid.
  EXPECT_FALSE(finder.valid);
  EXPECT_FALSE(FindFirst(finder, (dir.Str() + "\\nothing\\").c_str()));

  // Only folders count as dot entries, so a plain file named ".." passes.
  FileFindInfo dots;
  dots.directory = true;
  dots.name = "..";
  EXPECT_FALSE(IsNotDotFolder(dots));
  dots.directory = false;
  EXPECT_TRUE(IsNotDotFolder(dots));
}

// Bit-at-a-time CRC over the same parameters, independent of the table.
uint32_t BitwiseCrc(const std::string& data) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : data) {
    // Each byte enters at the top and bits leave from the top, the non-reflected order. With no
    // data the all-ones start value is merely inverted, giving 0.
    c ^= static_cast<uint32_t>(b) << 24;
    for (int i = 0; i < 8; i++) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
  }
  return ~c;
}

TEST(CRCCalculator, MatchesTheCheckValueOfItsVariant) {
  const CRCCalculator crc;
  // The catalogued check value of CRC-32/BZIP2 (the standard, reflected CRC-32 gives
  // 0xCBF43926 for the same text).
  EXPECT_EQ(crc.CRC("123456789", 9), 0xFC891918u);
  EXPECT_EQ(crc.CRC("", 0), 0u);
  // The run of 0xFF bytes covers values that would turn negative as signed chars and could then
  // index a table wrongly.
  for (const std::string& s : {std::string("a"), std::string("hello world"), std::string(1000, '\xFF')}) {
    EXPECT_EQ(crc.CRC(s.data(), static_cast<int>(s.size())), BitwiseCrc(s)) << s.size();
  }
}

}  // namespace
