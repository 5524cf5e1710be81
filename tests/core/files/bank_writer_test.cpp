/*
 * Packs temporary folders with WriteBank and checks the resulting bytes, the error codes and what
 * is left on disk. A full bank is examined twice: by ParseHeader, which relies on the layout
 * alone, and by QFBank, so a mistake shared by writer and reader would still show. The layout is
 * sorted entries, a terminator, the file data, one zero byte and a SHA-1 digest. After a failed
 * write neither the target nor its .tmp file may remain.
 */
#include "core/files/bank_writer.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/io/crypto_sha1_hash.hpp"
#include "core/files/disk_file_functions.hpp"
#include "core/files/file_bank.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

uint32_t U32At(const std::string& s, size_t at) {
  uint32_t v = 0;
  // Starts at the highest byte because the value is stored low byte first: 01 02 00 00 gives 513.
  // The uint8_t cast keeps bytes from 0x80 up from being sign-extended.
  for (int i = 3; i >= 0; i--) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

struct ParsedEntry {
  std::string name;
  // In file order: method, original size, reserved, time stamp, data size.
  uint32_t fields[5];
};

// Parses the header straight from the bytes (independent of the reader).
std::vector<ParsedEntry> ParseHeader(const std::string& bank, size_t& end) {
  std::vector<ParsedEntry> out;
  size_t at = 0;
  for (;;) {
    ParsedEntry e;
    const size_t nul = bank.find('\0', at);
    e.name = bank.substr(at, nul - at);
    at = nul + 1;
    // The terminator's fields are read too, before the loop ends on its empty name, so that `end`
    // lands on the first data byte.
    for (int i = 0; i < 5; i++, at += 4) e.fields[i] = U32At(bank, at);
    if (e.name.empty()) break;
    out.push_back(e);
  }
  end = at;
  return out;
}

std::string ReadAll(const std::filesystem::path& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  std::string s;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) s.append(buffer, n);
  std::fclose(f);
  return s;
}

std::string Content(const Ref<IFileBuffer>& buffer) {
  if (buffer.IsNull()) return "<null>";
  std::string s(buffer->GetSize(), '\0');
  buffer->Read(s.data(), 0, buffer->GetSize());
  return s;
}

TEST(BankWriter, PacksFolderSortedWithDigestAndReadsBack) {
  test_support::TempDir dir;
  dir.WriteFile("src/b.txt", "bee");
  dir.WriteFile("src/A.txt", "ay");
  dir.WriteFile("src/sub/c.txt", "sea sea");
  // A leading dot alone does not exclude a file: the .svn folder is left out, but .hidden goes in.
  // The padding name is left out at the top of the folder and kept in a subfolder.
  dir.WriteFile("src/.svn/entries", "skipped");
  dir.WriteFile("src/.hidden", "packed");
  dir.WriteFile("src/___DummyPadding___", "pad");
  dir.WriteFile("src/sub/___dummypadding___", "kept, not at the top");
  const std::string target = dir.Str() + "/out.tbo";
  ASSERT_EQ(WriteBank(target.c_str(), (dir.Str() + "/src").c_str()), LSOK);

  const std::string bank = ReadAll(target);
  size_t headerEnd = 0;
  const std::vector<ParsedEntry> entries = ParseHeader(bank, headerEnd);
  std::vector<std::string> names;
  size_t total = 0;
  for (const ParsedEntry& e : entries) {
    names.push_back(e.name);
    EXPECT_EQ(e.fields[0], 0u);  // stored
    EXPECT_EQ(e.fields[1], 0u);
    EXPECT_EQ(e.fields[2], 0u);
    EXPECT_GT(e.fields[3], 0u);  // time stamp
    total += e.fields[4];
  }
  // Case is folded to lower for sorting: '_' (0x5F) comes before 'c' (0x63), though it would come
  // after 'C' (0x43).
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "A.txt", "b.txt", "sub\\___dummypadding___",
                                             "sub\\c.txt"}));
  ASSERT_EQ(bank.size(), headerEnd + total + 1 + 20);
  EXPECT_EQ(bank[headerEnd + total], '\0');
  CryptoSha1Hash sha;
  // The digest covers header and data but not the zero byte that separates them from it.
  ASSERT_TRUE(sha.AddData(bank.data(), static_cast<uint32_t>(headerEnd + total)));
  AutoArray<uint8_t> digest;
  ASSERT_TRUE(sha.GetHash(digest));
  EXPECT_EQ(std::memcmp(digest.Data(), bank.data() + headerEnd + total + 1, 20), 0);

  // The reader sees every file with its size and time stamp, and the digest as the trailer.
  QFBank reader;
  // Open takes the path without its extension and adds .tbo itself.
  ASSERT_TRUE(reader.Open((dir.Str() + "/out").c_str()));
  ASSERT_TRUE(reader.LoadHeader());
  EXPECT_EQ(reader.GetFileCount(), 5);
  EXPECT_EQ(Content(reader.OpenFileBuffer("a.txt")), "ay");
  EXPECT_EQ(Content(reader.OpenFileBuffer("b.txt")), "bee");
  EXPECT_EQ(Content(reader.OpenFileBuffer("sub\\c.txt")), "sea sea");
  EXPECT_EQ(Content(reader.OpenFileBuffer(".hidden")), "packed");
  // Entry 4 is sub\c.txt, the last name in sorted order.
  EXPECT_EQ(reader.FindFile("sub\\c.txt")->timeStamp, entries[4].fields[3]);
  AutoArray<uint8_t> trailer;
  // ReadTrailer leaves out the zero byte, hence 20 bytes and not 21.
  ASSERT_TRUE(reader.ReadTrailer(trailer));
  ASSERT_EQ(trailer.Size(), 20);
  EXPECT_EQ(std::memcmp(trailer.Data(), digest.Data(), 20), 0);
  EXPECT_FALSE(std::filesystem::exists(target + ".tmp"));
}

TEST(BankWriter, EmptyFolderGivesTerminatorFlagAndDigest) {
  test_support::TempDir dir;
  std::filesystem::create_directories(dir.Path() / "empty");
  const std::string target = dir.Str() + "/empty.tbo";
  ASSERT_EQ(WriteBank(target.c_str(), (dir.Str() + "/empty").c_str()), LSOK);
  const std::string bank = ReadAll(target);
  // The terminator is one NUL and five 4-byte fields, 21 bytes. With the flag byte after it, the
  // first 22 bytes are zero and the digest follows.
  ASSERT_EQ(bank.size(), 21u + 1 + 20);
  EXPECT_EQ(bank.substr(0, 22), std::string(22, '\0'));
}

TEST(BankWriter, UpToDateBankIsNotRewritten) {
  test_support::TempDir dir;
  dir.WriteFile("src/a.txt", "a");
  const std::string target = dir.Str() + "/out.tbo";
  ASSERT_EQ(WriteBank(target.c_str(), (dir.Str() + "/src").c_str()), LSOK);
  dir.WriteFile("out.tbo", "marker");  // newer than every source file
  // LSOK is returned for a skipped write as well, so it is the surviving marker that shows the
  // bank was left alone.
  EXPECT_EQ(WriteBank(target.c_str(), (dir.Str() + "/src").c_str()), LSOK);
  EXPECT_EQ(ReadAll(target), "marker");
}

// Serves disk files as the base does, but fails to open one chosen name.
class FailingDisk : public DiskFileFunctions {
public:
  std::string failName;
  Ref<IFileBuffer> CreateFileBufferForDisk(const char* name) override {
    // The name is matched anywhere in the path, so a test can give the bare file name.
    if (std::string(name).find(failName) != std::string::npos) return new FileBufferError();
    return DiskFileFunctions::CreateFileBufferForDisk(name);
  }
};

TEST(BankWriter, UnreadableSourceFailsAndLeavesNoBank) {
  test_support::TempDir dir;
  dir.WriteFile("src/a.txt", "a");
  dir.WriteFile("src/locked.txt", "cannot be read");
  FailingDisk disk;
  disk.failName = "locked.txt";
  DiskFileFunctions* previous = SetDiskFileFunctions(&disk);
  const std::string target = dir.Str() + "/out.tbo";
  const LSError result = WriteBank(target.c_str(), (dir.Str() + "/src").c_str());
  // Put back before the checks and before `disk` goes out of scope, so that later file access does
  // not go through a dead object.
  SetDiskFileFunctions(previous);
  EXPECT_NE(result, LSOK);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_FALSE(std::filesystem::exists(target + ".tmp"));
}

TEST(BankWriter, NamesLongerThanTheReaderKeepsAreRefused) {
  // Two names that agree in their first 1,023 characters would read as one entry.
  test_support::TempDir dir;
  test_support::RecordingFrameFunctions rec;
  const std::string folder = std::string(200, 'd') + "/";
  // Five folders of 201 characters with their slash and 100 more make 1,105, so the names first
  // differ beyond the limit. They are split into folders because file systems commonly limit a
  // single component to 255 bytes.
  const std::string deep = folder + folder + folder + folder + folder + std::string(100, 'f');
  dir.WriteFile("src/" + deep + "1.txt", "one");
  dir.WriteFile("src/" + deep + "2.txt", "two");
  const std::string target = dir.Str() + "/out.tbo";
  EXPECT_EQ(WriteBank(target.c_str(), (dir.Str() + "/src").c_str()), LSStructure);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_FALSE(std::filesystem::exists(target + ".tmp"));
  EXPECT_TRUE(rec.AnyContains("is longer than 1023 characters"));
  // 1,023 characters are kept whole and packed.
  test_support::TempDir fits;
  // 1,005 characters of folders and 4 of extension leave 14 for the rest of the name, which makes
  // exactly 1,023.
  const std::string name = folder + folder + folder + folder + folder + std::string(1023 - 5 * 201 - 4, 'f') + ".txt";
  ASSERT_EQ(name.size(), 1023u);
  fits.WriteFile("src/" + name, "x");
  const std::string fitTarget = fits.Str() + "/out.tbo";
  EXPECT_EQ(WriteBank(fitTarget.c_str(), (fits.Str() + "/src").c_str()), LSOK);
  QFBank bank;
  ASSERT_TRUE(bank.Open((fits.Str() + "/out").c_str()));
  std::string backslashed = name;
  for (char& c : backslashed) c = c == '/' ? '\\' : c;
  EXPECT_TRUE(bank.FileExists(backslashed.c_str()));
}

TEST(BankWriter, UncreatableTargetOrMissingFolderFails) {
  test_support::TempDir dir;
  dir.WriteFile("src/a.txt", "a");
  // The missing parent folders are not created on the way, so the write has to fail.
  const std::string target = dir.Str() + "/no/such/folder/out.tbo";
  EXPECT_NE(WriteBank(target.c_str(), (dir.Str() + "/src").c_str()), LSOK);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_NE(WriteBank((dir.Str() + "/x.tbo").c_str(), (dir.Str() + "/missing").c_str()), LSOK);
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "x.tbo"));
}

TEST(BankWriter, SortFoldsCaseAndOrdersHighBytesFirst) {
  BankFileList list;
  for (const char* name : {"b", "\xC3\xA9", "A", "_x", "a\\z"}) {
    BankFileEntry e;
    e.name = name;
    list.entries.Add(e);
  }
  SortBankFileList(list);
  std::vector<std::string> names;
  for (int i = 0; i < list.entries.Size(); i++) names.push_back(list.entries[i].name.CStr());
  // Bytes order as if signed: 0xC3 counts as -61 and comes before '_' (95), which comes before 'a'
  // (97). "A" precedes "a\z" because, once folded, it is a prefix of it.
  EXPECT_EQ(names, (std::vector<std::string>{"\xC3\xA9", "_x", "A", "a\\z", "b"}));
}

}  // namespace
