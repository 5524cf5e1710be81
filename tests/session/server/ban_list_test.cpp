// The ban file: ids split at white space, commas and semicolons, each held once, at most 255
// characters; written back one id per CR LF line.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "session/server/ban_list.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using BanIds = std::vector<std::string>;

BanIds Parse(const std::string& text) {
  BanIds list = {"stale"};
  ParseBanList(text.data(), text.size(), list);
  return list;
}

TEST(BanList, IdsAreSplitAtAnyRunOfSeparatorsAndHeldOnce) {
  EXPECT_EQ(Parse("a,b;;c d\nd"), (BanIds{"a", "b", "c", "d"}));
  EXPECT_EQ(Parse("x\r\n\t x ;X"), (BanIds{"x", "X"}));  // equal texts only, letter case counts
  EXPECT_EQ(Parse(""), BanIds{});
  EXPECT_EQ(Parse(",; \n"), BanIds{});
}

TEST(BanList, AnIdStopsAt255CharactersAndTheNextOneIsLost) {
  std::string text;
  for (int i = 0; i < 300; i++) text += static_cast<char>('a' + i % 26);
  const BanIds list = Parse(text);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], text.substr(0, 255));
  EXPECT_EQ(list[1], text.substr(256));
  EXPECT_EQ(list[1].size(), 44u);
}

TEST(BanList, TheFileIsReadAndWrittenBackOneIdPerLine) {
  test_support::TempDir dir;
  const std::string path = dir.WriteFile("ban.txt", "a,b;;c d\nd").string();
  BanIds list;
  LoadBanList(path, list);
  EXPECT_EQ(list, (BanIds{"a", "b", "c", "d"}));
  ASSERT_TRUE(SaveBanList(list, path));
  EXPECT_EQ(dir.ReadFile("ban.txt"), "a\r\nb\r\nc\r\nd\r\n");
  LoadBanList((dir.Path() / "missing.txt").string(), list);
  EXPECT_TRUE(list.empty());
}

// The file is read at each login: past a megabyte the rest is left unread.
TEST(BanList, AFileLongerThanAMegabyteIsReadUpToIt) {
  test_support::TempDir dir;
  std::string text;
  while (text.size() < (size_t(1) << 20)) text += "filler\r\n";
  text += "late\r\n";
  const std::string path = dir.WriteFile("ban.txt", "early\r\n" + text).string();
  BanIds list;
  LoadBanList(path, list);
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0], "early");
  EXPECT_EQ(std::find(list.begin(), list.end(), "late"), list.end());
}

}  // namespace
