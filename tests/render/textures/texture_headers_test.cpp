/*
 * Builds texture header banks in memory, writes them to a temporary directory and loads them
 * through the singleton TextureHeaderManager, then checks which names can be found and whether
 * their entries may stand in for the texture files. WriteEntry and HeaderFile produce banks of
 * ordinary entries, while EntryWithLevel builds a whole one-entry file around a single raw level
 * record. Outcomes show in the result of LoadFromFile, in an entry's valid flag and in the
 * captured log. The manager outlives a test, so the fixture clears it after each one.
 */
#include "render/textures/texture_headers.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/files/file_helpers.hpp"
#include "tests/render/textures/texture_fixture_writer.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/support/temp_dir.hpp"

using namespace texture_fixture;

namespace {

// Field order matters because the tests fill this by position: {"c.taa", 0, 2, 64, 7} means no
// palette, two levels, width 64 and time stamp 7. A field inserted in the middle would silently
// shift those values.
struct Entry {
  std::string name;
  int paletteCount = 0;
  int levelRecords = 1;
  int16_t width = 64;
  int32_t timestamp = 0;
  // Level 0's height (the width when 0), pitch, formats and file offset; the offsets of the
  // levels after it follow one apart.
  int16_t height = 0;
  // Goes unchanged into each level record, whereas width and height halve from level to level.
  int16_t pitch = 0;
  // The source code has to agree with the file format WriteEntry stores, which is fixed at 10; a
  // level whose format differs from the file's makes the entry invalid.
  uint8_t sourceFormat = 10, destinationFormat = 3;
  int32_t offset = 100;
};

// The level count is stored twice, before the format and again right before the 12-byte level
// records. After the name's terminator a one-level entry has 24 more bytes: a zero word, the
// count, the record and the time stamp. Tests that cut or patch the finished bytes count back from
// the end, so a change to this tail changes what they hit.
void WriteEntry(Bytes& b, const Entry& e) {
  U32(b, 1);
  U32(b, static_cast<uint32_t>(e.paletteCount));
  // A count of 257 really gets 257 colours, so that file is refused for its count and not for
  // running out of data.
  for (int i = 0; i < e.paletteCount; i++) U32(b, 0x00102030);
  for (int i = 0; i < 4; i++) U32(b, 0x3F800000);  // 1.0f
  U32(b, 0xFF808080);
  U32(b, 0xFFFFFFFF);
  U32(b, 0);
  U32(b, 0xFFFFFFFF);
  for (int i = 0; i < 4; i++) U8(b, i == 1);
  U32(b, static_cast<uint32_t>(e.levelRecords));
  U32(b, 10);  // DXT5
  U8(b, 1);
  U8(b, 1);
  Text(b, e.name.c_str());
  U8(b, 0);
  U32(b, 0);
  U32(b, static_cast<uint32_t>(e.levelRecords));
  for (int i = 0; i < e.levelRecords; i++) {
    // Width 64 with three records gives 64, 32 and 16 at offsets 100, 101 and 102.
    U16(b, static_cast<uint32_t>(e.width >> i));
    U16(b, static_cast<uint32_t>((e.height ? e.height : e.width) >> i));
    U16(b, static_cast<uint32_t>(e.pitch));
    U8(b, e.sourceFormat);
    U8(b, e.destinationFormat);
    U32(b, static_cast<uint32_t>(e.offset + i));
  }
  U32(b, static_cast<uint32_t>(e.timestamp));
}

// A negative count means the true number of entries; any other value is stored as given, which
// lets a test announce more entries than follow.
Bytes HeaderFile(const std::vector<Entry>& entries, uint32_t version = 0x54484430, int count = -1) {
  Bytes b;
  U32(b, version);
  U32(b, 1);
  U32(b, static_cast<uint32_t>(count < 0 ? static_cast<int>(entries.size()) : count));
  for (const Entry& e : entries) WriteEntry(b, e);
  return b;
}

class TextureHeadersTest : public ::testing::Test {
protected:
  // The manager is a process-wide singleton, so entries left here would be seen by the next test.
  void TearDown() override { manager_.Clear(); }
  // The temporary stream is destroyed at the end of its statement, which flushes and closes the
  // file before the path is handed to the loader. Writing an existing name again replaces its
  // contents.
  std::string Write(const std::string& name, const Bytes& b) {
    const std::string path = (dir_.Path() / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return path;
  }
  test_support::TempDir dir_;
  test_support::RecordingFrameFunctions log_;
  TextureHeaderManager& manager_ = TextureHeaderManager::Instance();
};

TEST_F(TextureHeadersTest, ReadsEntriesAndAppliesThePrefix) {
  // The first name lacks the prefix and gets it in lower case, as the lookup below shows. The
  // second already starts with it in another case, so it keeps its own spelling and is not
  // prefixed twice.
  const std::string path = Write("h.bin", HeaderFile({{"data\\a_co.taa", 2, 3}, {"PACK\\X\\data\\b.taa"}}));
  ASSERT_TRUE(manager_.LoadFromFile(path.c_str(), false, false, "PACK\\x\\"));
  const TextureHeader* a = manager_.Find("pack\\x\\data\\a_co.taa");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->levels.size(), 3u);
  EXPECT_EQ(a->levels[1].width, 32);
  EXPECT_EQ(a->levels[2].offset, 102);
  EXPECT_EQ(a->levels[0].destinationFormat, PixelFormat::ARGB1555);
  EXPECT_EQ(a->GetFormat(), PixelFormat::DXT5);
  EXPECT_EQ(a->GetPalette().count, 2);
  EXPECT_TRUE(a->IsAlpha());
  EXPECT_TRUE(a->IsAlphaFile());
  EXPECT_NE(manager_.Find("PACK\\X\\data\\b.taa"), nullptr);  // already under the prefix
  EXPECT_EQ(manager_.Find("pack\\x\\data\\A_co.taa"), nullptr);  // names compare with case
  // The source takes everything from the entry without opening a file.
  TextureSourcePac source;
  source.SetName(RStringCT("pack\\x\\data\\a_co.taa"));
  MipmapInfo levels[16];
  ASSERT_TRUE(source.Init(levels, 16));
  EXPECT_EQ(source.GetFormat(), PixelFormat::DXT5);
  EXPECT_EQ(source.GetMipmapCount(), 3);
  EXPECT_EQ(levels[2].width, 16);
}

TEST_F(TextureHeadersTest, TimeStampsDecideValidity) {
  // Long enough to hold the level the record places at 100.
  const std::string texture = Write("t.taa", Bytes(128, 0));
  const int32_t now = static_cast<int32_t>(GetDiskFileTime(texture.c_str()));
  // Both entries carry the time of the existing file. That matches for the first name and cannot
  // match for the second, which has no file behind it.
  const std::string path = Write("h.bin", HeaderFile({{texture, 0, 1, 64, now}, {texture + "x", 0, 1, 64, now}}));
  ASSERT_TRUE(manager_.LoadFromFile(path.c_str(), false, false, ""));
  EXPECT_FALSE(manager_.Validate());  // the second file is missing: its time (0) differs
  EXPECT_TRUE(manager_.Find(texture.c_str())->valid);
  EXPECT_FALSE(manager_.Find((texture + "x").c_str())->valid);
  // A stale entry is not used: Init reads the file (here too short to be a texture).
  TextureSourcePac stale;
  stale.SetName(RStringCT((texture + "x").c_str()));
  MipmapInfo levels[16];
  EXPECT_FALSE(stale.Init(levels, 16));
  TextureSourcePac good;
  good.SetName(RStringCT(texture.c_str()));
  // The file holds nothing but zero bytes, so the DXT5 format can only come from the header entry.
  ASSERT_TRUE(good.Init(levels, 16));
  EXPECT_EQ(good.GetFormat(), PixelFormat::DXT5);
}

TEST_F(TextureHeadersTest, ConflictingBanksDropTheName) {
  const std::string one = Write("1.bin", HeaderFile({{"a.taa"}, {"b.taa"}}));
  const std::string same = Write("2.bin", HeaderFile({{"a.taa"}}));
  const std::string other = Write("3.bin", HeaderFile({{"b.taa", 0, 1, 128}}));
  // With the second argument true, a load adds to the entries of earlier loads, so equal names
  // meet: the repeated a.taa is identical and stays, while b.taa comes back with width 128 instead
  // of 64 and is dropped.
  ASSERT_TRUE(manager_.LoadFromFile(one.c_str(), true, false, ""));
  ASSERT_TRUE(manager_.LoadFromFile(same.c_str(), true, false, ""));
  ASSERT_TRUE(manager_.LoadFromFile(other.c_str(), true, false, ""));
  EXPECT_NE(manager_.Find("a.taa"), nullptr);
  EXPECT_EQ(manager_.Find("b.taa"), nullptr);
  EXPECT_TRUE(log_.AnyContains("Texture header \"b.taa\" already in the manager and new header is different!"));
}

// A second header of a name is the same only when every field of every level and the time stamp
// are: a difference in any one of them alone drops the name.
TEST_F(TextureHeadersTest, AHeaderDifferingInAnyOneLevelFieldIsNotTheSame) {
  // By position: no palette, two levels, width 64, time stamp 7, height 32, pitch 16, formats 10
  // and 3, first offset 100. Each case below repeats these values with one changed.
  const Entry base{"c.taa", 0, 2, 64, 7, 32, 16, 10, 3, 100};
  struct Case {
    const char* what;
    Entry entry;
  };
  const Case cases[] = {
      {"the same", base},
      {"width", {"c.taa", 0, 2, 128, 7, 32, 16, 10, 3, 100}},
      {"height", {"c.taa", 0, 2, 64, 7, 64, 16, 10, 3, 100}},
      {"pitch", {"c.taa", 0, 2, 64, 7, 32, 32, 10, 3, 100}},
      {"source format", {"c.taa", 0, 2, 64, 7, 32, 16, 9, 3, 100}},
      {"destination format", {"c.taa", 0, 2, 64, 7, 32, 16, 10, 4, 100}},
      {"file offset", {"c.taa", 0, 2, 64, 7, 32, 16, 10, 3, 101}},
      {"level count", {"c.taa", 0, 3, 64, 7, 32, 16, 10, 3, 100}},
      {"time stamp", {"c.taa", 0, 2, 64, 8, 32, 16, 10, 3, 100}},
  };
  for (const Case& c : cases) {
    // Without this the outcome of the previous case would still be in the manager and would take
    // part in the comparison.
    manager_.Clear();
    ASSERT_TRUE(manager_.LoadFromFile(Write("1.bin", HeaderFile({base})).c_str(), true, false, ""));
    ASSERT_TRUE(manager_.LoadFromFile(Write("2.bin", HeaderFile({c.entry})).c_str(), true, false, ""));
    // The name must survive exactly in the case called "the same"; in the others it must be gone.
    EXPECT_EQ(manager_.Find("c.taa") != nullptr, std::string(c.what) == "the same") << c.what;
  }
  // Only the second level's offset differs.
  Bytes second = HeaderFile({base});
  // The time stamp takes the last four bytes and level 1's offset the four before it. Flipping the
  // lowest bit of its low byte turns 101 into 100, leaving level 0 untouched.
  second[second.size() - 4 - 4] ^= 0x01;  // level 1's offset, before the time stamp
  manager_.Clear();
  ASSERT_TRUE(manager_.LoadFromFile(Write("1.bin", HeaderFile({base})).c_str(), true, false, ""));
  ASSERT_TRUE(manager_.LoadFromFile(Write("2.bin", second).c_str(), true, false, ""));
  EXPECT_EQ(manager_.Find("c.taa"), nullptr);
}

TEST_F(TextureHeadersTest, RefusesInvalidFiles) {
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"version", HeaderFile({{"a.taa"}}, 0x54484431)},
      {"palette 257", HeaderFile({{"a.taa", 257}})},
      {"17 level records", HeaderFile({{"a.taa", 0, 17}})},
      {"cut name", [] {
         Bytes b = HeaderFile({{"abcdefgh.taa"}});
         // Forty bytes reach back beyond the whole name, so the only entry counted is incomplete.
         b.resize(b.size() - 40);
         return b;
       }()},
  };
  for (const Case& c : cases) {
    const std::string path = Write("bad.bin", c.file);
    EXPECT_FALSE(manager_.LoadFromFile(path.c_str(), false, false, "")) << c.what;
    EXPECT_TRUE(log_.AnyContains("invalid file structure")) << c.what;
  }
  EXPECT_EQ(manager_.Find("abcdefgh.taa"), nullptr);
  EXPECT_TRUE(log_.AnyContains("the file ends after 0 complete entries of the 1 it counts"));
  // A file that cannot be opened also fails, but with its own message instead of the one about
  // structure.
  EXPECT_FALSE(manager_.LoadFromFile((dir_.Str() + "/none.bin").c_str(), false, false, ""));
  EXPECT_TRUE(log_.AnyContains("failed to open the file."));
}

TEST_F(TextureHeadersTest, ACutFileKeepsTheEntriesBeforeTheCut) {
  const struct {
    const char* what;
    Bytes file;
    int complete;
    int counted;
  } cases[] = {
      {"count beyond the data", HeaderFile({{"a.taa"}, {"b.taa"}}, 0x54484430, 1000000000), 2, 1000000000},
      {"cut inside the third entry", [] {
         Bytes b = HeaderFile({{"a.taa"}, {"b.taa"}, {"cdefgh.taa"}});
         // The last 20 bytes are the second level count, the 12-byte level record and the time
         // stamp, so the third entry loses its end and the first two stay whole.
         b.resize(b.size() - 20);
         return b;
       }(), 2, 3},
  };
  for (const auto& c : cases) {
    const std::string path = Write("cut.bin", c.file);
    // The load reports failure and still keeps what it read, so a false result does not mean that
    // the manager is empty.
    EXPECT_FALSE(manager_.LoadFromFile(path.c_str(), false, false, "")) << c.what;
    EXPECT_NE(manager_.Find("a.taa"), nullptr) << c.what;
    EXPECT_NE(manager_.Find("b.taa"), nullptr) << c.what;
    EXPECT_EQ(manager_.Count(), c.complete) << c.what;
    EXPECT_TRUE(log_.AnyContains("the file ends after " + std::to_string(c.complete) + " complete entries of the " +
                                 std::to_string(c.counted) + " it counts"))
        << c.what;
  }
}

// Writes an entry like WriteEntry with one level record of its own.
Bytes EntryWithLevel(const char* name, uint32_t format, uint16_t width, uint16_t height, uint8_t source,
                     uint8_t destination, uint32_t offset) {
  // Unlike WriteEntry this starts with the file header, so the result can be written out as it is.
  Bytes b;
  U32(b, 0x54484430);
  U32(b, 1);
  U32(b, 1);
  U32(b, 1);
  U32(b, 0);  // no palette
  for (int i = 0; i < 4; i++) U32(b, 0x3F800000);
  U32(b, 0xFF808080);
  U32(b, 0xFFFFFFFF);
  U32(b, 0);
  U32(b, 0xFFFFFFFF);
  for (int i = 0; i < 4; i++) U8(b, 0);
  U32(b, 1);  // one level
  U32(b, format);
  U8(b, 1);
  U8(b, 0);
  Text(b, name);
  U8(b, 0);
  U32(b, 0);
  U32(b, 1);
  // Stored without checks or scaling, so that values such as 0xFFFF or an offset of 0xFFFFFFFF,
  // read back as -1, reach the loader.
  U16(b, width);
  U16(b, height);
  U16(b, 0);
  U8(b, source);
  U8(b, destination);
  U32(b, offset);
  U32(b, 0);
  return b;
}

TEST_F(TextureHeadersTest, LevelRecordsTheFileReaderWouldRefuseMakeTheHeaderInvalid) {
  const struct {
    const char* what;
    Bytes file;
    const char* line;
  } cases[] = {
      {"0xFFFF x 0xFFFF", EntryWithLevel("a.paa", 10, 0xFFFF, 0xFFFF, 10, 10, 100), "level 0 (65535x65535, format 10 to 10"},
      {"4097 wide", EntryWithLevel("a.paa", 10, 4097, 64, 10, 10, 100), "level 0 (4097x64"},
      {"1 high", EntryWithLevel("a.paa", 10, 64, 1, 10, 10, 100), "level 0 (64x1"},
      {"negative offset", EntryWithLevel("a.paa", 10, 64, 64, 10, 10, 0xFFFFFFFF), "offset -1) refused"},
      {"format byte 200", EntryWithLevel("a.paa", 10, 64, 64, 200, 10, 100), "format 200 to 10"},
      {"destination 99", EntryWithLevel("a.paa", 10, 64, 64, 10, 99, 100), "format 10 to 99"},
      {"level format not the file's", EntryWithLevel("a.paa", 10, 64, 64, 6, 6, 100), "format 6 to 6"},
      {"file format 77", EntryWithLevel("a.paa", 77, 64, 64, 77, 10, 100), "a.paa: format 11 refused"}  // read as Unknown,
  };
  const std::string texture = Write("a.paa", Bytes(128, 0));
  for (const auto& c : cases) {
    Bytes file = c.file;
    const std::string path = Write("one.bin", file);
    // A bad level record does not fail the load, in contrast to a broken file structure: the entry
    // is there but marked invalid, with the reason in the log.
    ASSERT_TRUE(manager_.LoadFromFile(path.c_str(), false, false, "")) << c.what;
    const TextureHeader* entry = manager_.Find("a.paa");
    ASSERT_NE(entry, nullptr) << c.what;
    EXPECT_FALSE(entry->valid) << c.what;
    EXPECT_TRUE(log_.AnyContains(c.line)) << c.what;
    // The texture is read from its file instead (here no texture: Init fails).
    TextureSourcePac source;
    source.SetName(RStringCT("a.paa"));
    MipmapInfo levels[16];
    EXPECT_FALSE(source.Init(levels, 16)) << c.what;
  }
  // The same record with a sound level is used; Validate then finds a level past the end of the
  // file it describes.
  ASSERT_TRUE(manager_.LoadFromFile(Write("one.bin", EntryWithLevel("a.paa", 10, 64, 64, 10, 10, 100)).c_str(), false,
                                    false, ""));
  ASSERT_TRUE(manager_.Find("a.paa")->valid);
  // 0x7FFFFFFF is the largest positive 32-bit offset, so it passes the sign check made on loading.
  // Only Validate compares it with the length of the texture file.
  ASSERT_TRUE(manager_.LoadFromFile(
      Write("one.bin", EntryWithLevel(texture.c_str(), 10, 64, 64, 10, 10, 0x7FFFFFFF)).c_str(), false, false, ""));
  TextureHeader* placed = const_cast<TextureHeader*>(manager_.Find(texture.c_str()));
  ASSERT_TRUE(placed->valid);
  // The entry was written with time stamp 0. Giving it the file's real time removes that reason
  // for rejection, so the offset is what makes Validate refuse it.
  placed->storedTimestamp = static_cast<int32_t>(GetDiskFileTime(texture.c_str()));
  manager_.Validate();
  EXPECT_FALSE(placed->valid);
  EXPECT_TRUE(log_.AnyContains("level 0 at offset 2147483647, past the file's 128 bytes"));
}

}  // namespace
