/*
 * Checks the parsers for key and signature files on byte strings built in memory, then the
 * functions that read such files, and hash a file, from disk. Key and Array put together the two
 * pieces the layouts are made of, and a signature file is a key followed by arrays and a version
 * number. ParseSignature hands such a string to the parser. The tests lean on the end-of-file
 * rule: a field that starts exactly at the end is accepted, while one that is cut short fails the
 * whole parse.
 */
#include "app/tools/data_signature.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../bank_fixture.hpp"
#include "support/temp_dir.hpp"

namespace {

using bank_fixture::U32;

// The zero byte ends the name, and the length counts the content alone. Key("k", "content") is
// therefore 1 + 1 + 4 + 7 = 13 bytes.
std::string Key(const std::string& name, const std::string& content) {
  return name + std::string(1, '\0') + U32(static_cast<uint32_t>(content.size())) + content;
}

std::string Array(const std::string& bytes) { return U32(static_cast<uint32_t>(bytes.size())) + bytes; }

bool ParseSignature(const std::string& bytes, DataSignature& out) {
  return ParseDataSignature(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
}

std::string AsString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(DataSignatureFile, ReadsBothVersionsAndTheEndOfFileRules) {
  // This key takes 6 + 1 + 4 + 7 = 18 bytes. The row that keeps only 12 of them thus ends one byte
  // into the seven bytes of content that the length promises.
  const std::string key = Key("author", "KEYBLOB");
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
    int32_t version;
    std::string s1, s2, s3;
  } cases[] = {
      {"version 2", key + Array("one") + U32(2) + Array("two") + Array("three"), true, 2, "one", "two", "three"},
      {"ends where the version begins: version 1", key + Array("one"), true, 1, "one", "", ""},
      {"bytes after the last field are ignored", key + Array("1") + U32(2) + Array("2") + Array("3") + "junk", true,
       2, "1", "2", "3"},
      {"missing trailing lengths read as empty", key + Array("1") + U32(2), true, 2, "1", "", ""},
      {"a negative length is an empty array", key + U32(0xFFFFFFF0u) + U32(2) + Array("2") + Array("3"), true, 2,
       "", "2", "3"},
      {"unknown version is kept", key + Array("1") + U32(3) + Array("2") + Array("3"), true, 3, "1", "2", "3"},
      {"cut inside the key content", Key("author", "KEYBLOB").substr(0, 12), false, 0, "", "", ""},
      {"cut inside a length", key + Array("one") + std::string("\x02\x00", 2), false, 0, "", "", ""},
      {"a length past the end", key + U32(1000) + "short", false, 0, "", "", ""},
      {"cut inside signature 3", key + Array("1") + U32(2) + Array("2") + U32(10) + "abc", false, 0, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataSignature signature;
    EXPECT_EQ(ParseSignature(c.bytes, signature), c.ok);
    // The fields are not compared after a refused parse, so the values in those rows play no part.
    if (!c.ok) continue;
    EXPECT_EQ(signature.key.name, "author");
    EXPECT_EQ(AsString(signature.key.content), "KEYBLOB");
    EXPECT_EQ(signature.version, c.version);
    EXPECT_EQ(AsString(signature.signature1), c.s1);
    EXPECT_EQ(AsString(signature.signature2), c.s2);
    EXPECT_EQ(AsString(signature.signature3), c.s3);
  }
}

TEST(DataKeyFile, NameEndsAtNulOrFfOrTheEndAndEqualityCoversNameAndContent) {
  DataKey key;
  // The explicit count of 4 takes in the 0xFF byte. The length is read right after it, so the
  // terminator belongs neither to the name nor to the length.
  const std::string ff = std::string("abc\xFF", 4) + U32(2) + "xy";
  ASSERT_TRUE(ParseDataKey(reinterpret_cast<const uint8_t*>(ff.data()), ff.size(), key));
  EXPECT_EQ(key.name, "abc");
  EXPECT_EQ(AsString(key.content), "xy");

  // Only a name: the length starts at the end and reads as empty.
  const std::string bare = "lonely";
  // The key still holds "xy" from the parse above, so empty content also shows that a new parse
  // replaces the old bytes.
  ASSERT_TRUE(ParseDataKey(reinterpret_cast<const uint8_t*>(bare.data()), bare.size(), key));
  EXPECT_EQ(key.name, "lonely");
  EXPECT_TRUE(key.content.empty());

  DataKey a{"Name", {1, 2}};
  EXPECT_TRUE(a.IsEqual(DataKey{"Name", {1, 2}}));
  EXPECT_FALSE(a.IsEqual(DataKey{"name", {1, 2}}));  // case matters
  EXPECT_FALSE(a.IsEqual(DataKey{"Name", {1, 3}}));
  // {1} is the beginning of {1, 2}: comparing only the shared length would wrongly call the two
  // equal.
  EXPECT_FALSE(a.IsEqual(DataKey{"Name", {1}}));
}

TEST(DataKeyFile, ReadsFilesAndRefusesMissingAndOversizedOnes) {
  test_support::TempDir dir;
  DataKey key;
  EXPECT_FALSE(ReadDataKeyFile((dir.Str() + "/none.qxkey").c_str(), key));
  dir.WriteFile("k.qxkey", Key("k", "content"));
  ASSERT_TRUE(ReadDataKeyFile((dir.Str() + "/k.qxkey").c_str(), key));
  EXPECT_EQ(key.name, "k");
  // The content alone reaches the limit, and the name, its zero byte and the length push the file
  // past it.
  dir.WriteFile("big.qxsign", Key("k", std::string(kMaxKeyFileBytes, 'x')));
  DataSignature signature;
  EXPECT_FALSE(ReadDataSignatureFile((dir.Str() + "/big.qxsign").c_str(), signature));
}

TEST(FileSha1, DigestsTheWholeFileAcrossBlocks) {
  test_support::TempDir dir;
  const std::string content(10000, 'q');
  dir.WriteFile("f.bin", content);
  uint8_t digest[20];
  ASSERT_TRUE(FileSha1((dir.Str() + "/f.bin").c_str(), digest));
  // The digest is 20 raw bytes rather than hex text, hence the explicit length: a zero byte inside
  // must not end the string.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(digest), 20), bank_fixture::Sha1(content));
  EXPECT_FALSE(FileSha1((dir.Str() + "/none.bin").c_str(), digest));
}

}  // namespace
