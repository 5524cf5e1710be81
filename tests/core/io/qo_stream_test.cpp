/*
 * Checks the output streams by writing known bytes and reading back the memory buffer or the
 * finished file, then the disk file helpers. The file streams collect bytes in a buffer and pass
 * them on in flushes, so files, errors and digests are examined only after a Close, a Flush or the
 * end of the stream's scope. CountingFileStream makes those flushes countable.
 */
#include "core/io/qo_stream.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/files/file_helpers.hpp"
#include "core/io/qi_stream.hpp"
#include "support/temp_dir.hpp"

namespace {

std::string QoPattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++) s[i] = static_cast<char>((i * 13 + 5) & 0xFF);
  return s;
}

// Two digits per byte with a leading zero kept, so that the text lines up with the expected
// digest; the third char holds the terminator.
std::string QoHex(const AutoArray<uint8_t>& bytes) {
  std::string s;
  char two[3];
  for (uint8_t b : bytes) {
    std::snprintf(two, sizeof(two), "%02x", b);
    s += two;
  }
  return s;
}

// Counts the flushes that really write bytes to the file.
class CountingFileStream : public QOFStream {
public:
  explicit CountingFileStream(const char* name) : QOFStream(name) {}
  // Close has to run here: once the base destructor is running, virtual calls no longer reach this
  // class and a last flush would go uncounted.
  ~CountingFileStream() override { Close(); }
  void Flush(uint32_t capacity) override {
    // Tested before the base call, which may change used_. Flushes of an empty buffer are left out
    // of the count.
    if (used_ > 0) writingFlushes++;
    QOFStream::Flush(capacity);
  }
  int writingFlushes = 0;
};

}  // namespace

TEST(QOStrStream, GrowsByDoublingAndKeepsAllBytes) {
  QOStrStream out;
  EXPECT_EQ(out.GetBuffer()->GetSize(), 65536u);
  const std::string data = QoPattern(70000);
  EXPECT_EQ(out.Write(data.data(), 70000), 70000);
  // GetBuffer()->GetSize() is the capacity, pcount() the bytes written: 70000 do not fit in 65536,
  // so the capacity doubles once to 131072.
  EXPECT_EQ(out.GetBuffer()->GetSize(), 131072u);
  ASSERT_EQ(out.pcount(), 70000u);
  EXPECT_EQ(std::string(out.str(), out.pcount()), data);
  EXPECT_EQ(out.GetTotalSize(), 70000);
}

TEST(QOStrStream, SeekOverwritesAndGapsReadAsZero) {
  QOStrStream out;
  out.WriteText("abcdef");
  out.Seek(2);
  out.Put('X');
  EXPECT_EQ(out.Tell(), 3);
  // The length is the furthest point written, not the current position: after the overwrite Tell()
  // is 3 but all six bytes remain.
  EXPECT_EQ(std::string(out.str(), out.pcount()), "abXdef");
  out.Seek(10);
  out.Put('Z');
  ASSERT_EQ(out.pcount(), 11u);
  // Bytes 6 to 9 were never written and must read as zero. The length 11 is given because the
  // literal contains NULs.
  EXPECT_EQ(std::string(out.str(), out.pcount()), std::string("abXdef\0\0\0\0Z", 11));
  // A negative target is clamped to the start.
  out.Seek(-5);
  EXPECT_EQ(out.Tell(), 0);
}

TEST(QOFStream, WritesAFileInTwoFlushes) {
  test_support::TempDir dir;
  const std::string name = dir.Str() + "/out.bin";
  const std::string data = QoPattern(70000);
  {
    CountingFileStream out(name.c_str());
    ASSERT_FALSE(out.Fail());
    out.Write(data.data(), 70000);
    out.Close();
    // Read after Close, so that the flush of the remaining bytes is included.
    EXPECT_EQ(out.writingFlushes, 2);
    EXPECT_FALSE(out.Fail());
    EXPECT_EQ(out.GetError(), LSOK);
  }
  EXPECT_EQ(dir.ReadFile("out.bin"), data);
}

TEST(QOFStream, SeekInsideAndOutsideTheBuffer) {
  test_support::TempDir dir;
  const std::string name = dir.Str() + "/seek.bin";
  {
    // There is no Close call in this block: the destructor at its end has to write out what is
    // still buffered before the file is read below.
    QOFStream out(name.c_str());
    out.WriteText("0123456789");
    out.Seek(3);  // inside the buffer
    out.WriteText("ab");
    EXPECT_EQ(out.Tell(), 5);
    const std::string big = QoPattern(70000);
    out.Seek(10);
    out.Write(big.data(), 70000);  // the start is flushed to the file
    out.Seek(1);                    // outside the buffer now
    out.WriteText("Q");
    out.Seek(70010);
    out.WriteText("end");
  }
  const std::string file = dir.ReadFile("seek.bin");
  ASSERT_EQ(file.size(), 70013u);
  // "ab" replaced bytes 3 and 4 while they were in the buffer, and "Q" replaced byte 1 after it
  // had gone to the file. Neither seek may disturb the bytes around it.
  EXPECT_EQ(file.substr(0, 10), "0Q2ab56789");
  EXPECT_EQ(file.substr(10, 70000), QoPattern(70000));
  EXPECT_EQ(file.substr(70010), "end");
}

TEST(QOFStream, ReplacesAnExistingFileAndTakesBackslashes) {
  test_support::TempDir dir;
  dir.WriteFile("sub/old.txt", "a much longer old content");
  {
    QOFStream out((dir.Str() + "\\SUB\\old.txt").c_str());
    ASSERT_FALSE(out.Fail());
    out.WriteText("new");
  }
  // The old content was longer, so an open that did not empty the file would leave its tail behind
  // "new".
  EXPECT_EQ(dir.ReadFile("sub/old.txt"), "new");
}

TEST(QOFStream, FullDiskHasItsOwnCode) {
  // This Linux device opens normally but refuses writes for lack of space. The short text can wait
  // in the buffer, so the error is looked for only after Close.
  QOFStream out("/dev/full");
  ASSERT_FALSE(out.Fail());
  out.WriteText("does not fit");
  out.Close();
  EXPECT_TRUE(out.Fail());
  EXPECT_EQ(out.GetError(), LSDiskFull);
  EXPECT_STREQ(LSErrorText(out.GetError()), "Disk full");
}

TEST(QOFStream, OpenFailureSetsFail) {
  test_support::TempDir dir;
  QOFStream out((dir.Str() + "/no/such/folder/x.bin").c_str());
  EXPECT_TRUE(out.Fail());
  EXPECT_NE(out.GetError(), LSOK);
  out.WriteText("ignored");  // survives, writes nothing
  out.Close();
  EXPECT_TRUE(out.Fail());
}

TEST(QOFStreamChecked, DigestCoversEveryByteWritten) {
  test_support::TempDir dir;
  const std::string name = dir.Str() + "/checked.bin";
  QOFStreamChecked out(name.c_str());
  // One million 'a' in uneven pieces: many flushes feed the digest.
  const std::string piece(9999, 'a');
  // 100 pieces of 9999 bytes make 999900, and the last 100 complete the million.
  for (int i = 0; i < 100; i++) out.Write(piece.data(), 9999);
  out.Write(piece.data(), 100);
  out.Close();
  AutoArray<uint8_t> digest;
  ASSERT_TRUE(out.GetHash(digest));
  EXPECT_EQ(QoHex(digest), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  EXPECT_EQ(dir.ReadFile("checked.bin").size(), 1000000u);
}

TEST(QOFStreamChecked, RestartStartsAFreshDigest) {
  test_support::TempDir dir;
  QOFStreamChecked out((dir.Str() + "/r.bin").c_str());
  out.WriteText("header");
  // Restart affects the digest, not the file: "header" stays on disk but only "abc" is hashed. The
  // argument is what GetFlag() returns afterwards.
  out.Restart(true);
  EXPECT_TRUE(out.GetFlag());
  out.WriteText("abc");
  // The digest is fed by flushes, so without this one "abc" could still be in the buffer when the
  // hash is taken.
  out.Flush(0);
  AutoArray<uint8_t> digest;
  ASSERT_TRUE(out.GetHash(digest));
  EXPECT_EQ(QoHex(digest), "a9993e364706816aba3e25717850c26c9cd0d89d");
  out.Close();
  EXPECT_EQ(dir.ReadFile("r.bin"), "headerabc");
}

TEST(FileHelpers, QueriesAndDeletesDiskFiles) {
  test_support::TempDir dir;
  dir.WriteFile("f.txt", "12345");
  const std::string name = dir.Str() + "/f.txt";
  EXPECT_TRUE(DiskFileExists(name.c_str()));
  EXPECT_FALSE(DiskFileExists(dir.Str().c_str()));  // a folder is not a file
  EXPECT_EQ(GetDiskFileSize(name.c_str()), 5);
  // A missing file gives size 0, the same as an empty one, and time 0 below; existence has to be
  // asked for separately.
  EXPECT_EQ(GetDiskFileSize((dir.Str() + "/none").c_str()), 0);
  const uint32_t t = GetDiskFileTime(name.c_str());
  EXPECT_GT(t, 1500000000u);
  EXPECT_EQ(GetDiskFileTime((dir.Str() + "/none").c_str()), 0u);
  EXPECT_TRUE(IsFileWritable(name.c_str()));
  EXPECT_FALSE(IsReadOnlyOrSpecial(name.c_str()));
  EXPECT_TRUE(IsReadOnlyOrSpecial(dir.Str().c_str()));
  // A missing path also counts as read-only or special, so a false result means an existing
  // ordinary file that can be written.
  EXPECT_TRUE(IsReadOnlyOrSpecial((dir.Str() + "/none").c_str()));
  EXPECT_TRUE(DeleteDiskFile(name.c_str()));
  EXPECT_FALSE(DiskFileExists(name.c_str()));
  // Success means that the file is not there afterwards, so deleting it twice is no error.
  EXPECT_TRUE(DeleteDiskFile(name.c_str()));  // already gone
}

TEST(FileHelpers, FileTimeConversions) {
  // File times count 10000000 units per second, and this offset corresponds to second 0. One day
  // later is 86400 seconds.
  EXPECT_EQ(FileTimeToSeconds(116444736000000000ULL), 0u);
  EXPECT_EQ(FileTimeToSeconds(116444736000000000ULL + 10000000ULL * 86400), 86400u);
  // Times before the offset give 0; a plain unsigned subtraction would wrap to a huge value.
  EXPECT_EQ(FileTimeToSeconds(5), 0u);
  EXPECT_EQ(SecondsToFileTime(86400), 116444736000000000ULL + 10000000ULL * 86400);
}

TEST(FileHelpers, CreatePathMakesEveryPrefixFolder) {
  test_support::TempDir dir;
  // The last component is taken as a file name, so a, b and c are created but file.txt is not.
  CreatePath((dir.Str() + "\\a\\b\\c\\file.txt").c_str());
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "a/b/c"));
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "a/b/c/file.txt"));
}

TEST(FileHelpers, CopyFileContent) {
  test_support::TempDir dir;
  const std::string data = QoPattern(100000);
  dir.WriteFile("src.bin", data);
  const std::string src = dir.Str() + "/src.bin";
  EXPECT_TRUE(CopyFileContent(src.c_str(), (dir.Str() + "/dst.bin").c_str()));
  EXPECT_EQ(dir.ReadFile("dst.bin"), data);
  // The same name in another case: nothing happens (the file is not emptied).
  EXPECT_TRUE(CopyFileContent(src.c_str(), (dir.Str() + "/SRC.BIN").c_str()));
  EXPECT_EQ(dir.ReadFile("src.bin"), data);
  EXPECT_FALSE(CopyFileContent((dir.Str() + "/none").c_str(), (dir.Str() + "/x").c_str()));
}
