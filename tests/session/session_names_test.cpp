#include "session/session_names.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "core/files/file_bank.hpp"
#include "session/session_utilities.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

TEST(SessionNames, StatesHaveTheirNamesAndAValueWithoutOneIsEmpty) {
  EXPECT_STREQ(NetworkClientStateName(0), "NONE");
  EXPECT_STREQ(NetworkClientStateName(3), "LOGGED IN");
  EXPECT_STREQ(NetworkClientStateName(12), "DEBRIEFING READ");
  EXPECT_STREQ(NetworkClientStateName(13), "");
  EXPECT_STREQ(NetworkClientStateName(-1), "");
  EXPECT_STREQ(NetworkServerStateName(7), "PLAYING");
  EXPECT_STREQ(NetworkServerStateName(10), "");
  EXPECT_STREQ(NetworkServerEventName(5), "OnUnsignedData");
  EXPECT_STREQ(RespawnModeName(1), "BIRD");
}

TEST(SessionNames, NamesAreLookedUpWithoutLetterCase) {
  const struct {
    const char* name;
    int respawn;
    int category;
  } cases[] = {
      {"group", 4, INT32_MIN},         {"GROUP", 4, INT32_MIN},        {"Bird", 1, INT32_MIN},
      {"x", INT32_MIN, INT32_MIN},     {"", INT32_MIN, INT32_MIN},     {"jipqueue", INT32_MIN, 5},
      {"TotalSent", INT32_MIN, 0},     {"NONE", 0, INT32_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RespawnModeByName(c.name), c.respawn) << c.name;
    EXPECT_EQ(ServerDebugCategoryByName(c.name), c.category) << c.name;
  }
  EXPECT_EQ(static_cast<uint32_t>(RespawnModeByName("x")), 0x80000000u);
}

TEST(SessionPaths, OnlyPathsThatStayBelowTheirFolderAreSafe) {
  const struct {
    const char* path;
    bool safe;
  } cases[] = {
      {"\\a", false}, {"/a", false},        {"a\\..\\b", false}, {"c:x", false},     {"a..b", false},
      {"a\\b.txt", true}, {"users\\x\\face.paa", true}, {"a/b", false}, {"..", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSafeRelativePath(c.path), c.safe) << c.path;
}

TEST(SessionFiles, FileChecksumIsCrc32Bzip2AndZeroForAMissingFile) {
  test_support::TempDir dir;
  const std::string check = (dir.Path() / "check.txt").string();
  { std::ofstream(check, std::ios::binary) << "123456789"; }
  EXPECT_EQ(FileChecksum(check), 0xFC891918u);
  const std::string empty = (dir.Path() / "empty.txt").string();
  { std::ofstream(empty, std::ios::binary); }
  EXPECT_EQ(FileChecksum(empty), 0u);
  EXPECT_EQ(FileChecksum((dir.Path() / "missing.txt").string()), 0u);
  // Past one 64 KiB block: the blocks chain. The reference: a bitwise CRC of the same bytes.
  std::string big(0x10000 + 77, '\0');
  for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>(i * 31 + 7);
  const std::string bigPath = (dir.Path() / "big.bin").string();
  { std::ofstream(bigPath, std::ios::binary) << big; }
  uint32_t crc = 0xFFFFFFFFu;
  for (const char ch : big) {
    crc ^= static_cast<uint32_t>(static_cast<uint8_t>(ch)) << 24;
    for (int bit = 0; bit < 8; bit++) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  EXPECT_EQ(FileChecksum(bigPath), ~crc);
}

}  // namespace
