/*
 * Exercises the input streams over paged, in-memory and disk sources, then the line-counting
 * preprocessed stream, the text encoding detection and the error code tables. Most tests build
 * known bytes, read them through a stream and compare both the data and the eof and fail flags.
 * PagedSource stands behind the window tests: its small pages force refills, and its counters show
 * when a stream went back to the source. Pattern supplies the bytes and ReadAll drains a stream
 * from its current position.
 */
#include "core/io/qi_stream.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/files/disk_file_functions.hpp"
#include "core/files/file_buffer.hpp"
#include "core/io/lserror.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "core/strings/text_encoding.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/small_window_stream.hpp"
#include "support/temp_dir.hpp"

namespace {

// A source that hands out page-like windows: fixed-size, aligned to multiples of the page,
// so reads cross window boundaries often. Counts its ReadBuffer and RequestBuffer calls.
class PagedSource : public IFileBuffer {
public:
  PagedSource(std::string data, uint32_t page) : data_(std::move(data)), page_(page) {}
  bool IsError() const override { return false; }
  const uint8_t* GetData() const override { return nullptr; }
  uint32_t GetSize() const override { return static_cast<uint32_t>(data_.size()); }
  // Rounds pos down to a page start, so the window can begin before the position asked for. With
  // 64-byte pages and 300 bytes, pos 70 gives the window [64, 128) and pos 299 gives [256, 300),
  // only 44 bytes long.
  void ReadBuffer(BufferWindow& result, BufferWindow& context, int64_t pos) override {
    reads++;
    result.Clear();
    result.start = pos;
    // A position outside the data is no error here: the result stays a cleared window that only
    // carries the position asked for.
    if (pos < 0 || pos >= static_cast<int64_t>(data_.size())) return;
    const int64_t start = pos / page_ * page_;
    const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(page_, data_.size() - start));
    QIStreamBuffer* b = new QIStreamBuffer(n);
    std::memcpy(b->DataLock(), data_.data() + start, n);
    result.buffer = b;
    result.start = start;
    result.size = n;
    context = result;  // remembers the last page, as a caching source would
  }
  bool PreloadBuffer(BufferWindow&, const FileRequestArgs&, int64_t, uint32_t) override { return true; }
  // Loads nothing; the count alone tells a test whether the stream passed its request on.
  void RequestBuffer(int64_t start, uint32_t size) override { requests++; }
  bool IsInWindow(const BufferWindow& w, int64_t start, uint32_t size) const override {
    return w.Contains(start, size);
  }

  int reads = 0;
  int requests = 0;

private:
  std::string data_;
  uint32_t page_;
};

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  // The factor 31 is odd, so the values repeat only after 256 bytes. Bytes taken from a
  // neighbouring 64-byte page therefore differ and a wrong window shows up in the comparison.
  for (size_t i = 0; i < n; i++) s[i] = static_cast<char>((i * 31 + 7) & 0xFF);
  return s;
}

std::string ReadAll(QIStream& in) {
  std::string out;
  // The result must stay an int until it is tested: a data byte 0xFF arrives as 255 and is kept,
  // while -1 ends the loop. The stream is left with eof set.
  for (int c = in.GetByte(); c >= 0; c = in.GetByte()) out.push_back(static_cast<char>(c));
  return out;
}

}  // namespace

TEST(QIStream, RefillsWindowsAcrossPageBoundaries) {
  const std::string data = Pattern(1000);
  Ref<PagedSource> source = new PagedSource(data, 64);
  QIStreamDataSource in;
  in.Open(source.GetRef());
  std::string got(1000, '\0');
  // Odd-sized reads so that almost every read spans two pages.
  uint32_t total = 0;
  while (total < 1000) total += in.Read(&got[total], std::min<uint32_t>(37, 1000 - total));
  EXPECT_EQ(got, data);
  // The last request is cut to the bytes that remain (27 reads of 37 make 999, then one of 1). An
  // uncut request would run past the end and set fail.
  EXPECT_FALSE(in.fail());
  // 1000 / 64 is 15 in integer division, a lower bound: the data covers 15 full pages and one of
  // 40 bytes.
  EXPECT_GE(source->reads, 1000 / 64);
  EXPECT_EQ(in.Tell(), 1000);
}

TEST(QIStream, MemoryFileBufferHandsOutAtMost64KiB) {
  const std::string data = Pattern(70000);
  Ref<FileBufferMemory> file = new FileBufferMemory(data.data(), 70000);
  BufferWindow window, context;
  // From position 1000 there are 69000 bytes left, so the 65536 limit cuts this window, not the
  // end of the data.
  file->ReadBuffer(window, context, 1000);
  EXPECT_EQ(window.start, 1000);
  EXPECT_EQ(window.size, 65536u);
  // A position equal to the size is already past the last byte and gives an empty window.
  file->ReadBuffer(window, context, 70000);
  EXPECT_EQ(window.size, 0u);

  QIStreamDataSource in;
  in.Open(file.GetRef());
  std::string got(70000, '\0');
  // A single Read has to join two windows here, since no window holds more than 65536 of the 70000
  // bytes.
  EXPECT_EQ(in.Read(got.data(), 70000), 70000u);
  EXPECT_EQ(got, data);
}

TEST(QIStream, ShortReadFillsWithFFAndSetsEofAndFail) {
  const char bytes[] = {1, 2, 3, 4, 5, 6};
  QIStrStream in(bytes, 6);
  uint8_t four[4];
  in.Read(four, 4);
  ASSERT_FALSE(in.eof());
  // Four of the six bytes are gone, so two are delivered. The return value counts only those two,
  // while the rest of the destination is overwritten with 0xFF.
  EXPECT_EQ(in.Read(four, 4), 2u);
  EXPECT_EQ(four[0], 5);
  EXPECT_EQ(four[1], 6);
  EXPECT_EQ(four[2], 0xFF);
  EXPECT_EQ(four[3], 0xFF);
  EXPECT_TRUE(in.eof());
  EXPECT_TRUE(in.fail());
}

TEST(QIStream, ReadStartingExactlyAtTheEndFails) {
  // A count read past the end must not pass for data: eof and fail both.
  const char bytes[] = {1, 2};
  QIStrStream in(bytes, 2);
  uint8_t two[2];
  in.Read(two, 2);
  // Reading exactly up to the end does not set eof; it takes an attempt to read beyond it.
  EXPECT_FALSE(in.eof());
  // The -1 comes from the fill: four 0xFF bytes read as a signed integer. A stored -1 looks the
  // same, so a caller has to look at fail() to tell them apart.
  EXPECT_EQ(in.ReadInt32(), -1);
  EXPECT_TRUE(in.eof());
  EXPECT_TRUE(in.fail());
}

// Unlike Read, GetByte treats the end as a normal outcome, so a loop such as ReadAll can run to
// the end without marking the stream as failed.
TEST(QIStream, GetByteAtTheEndSetsOnlyEof) {
  QIStrStream in("x", 1);
  EXPECT_EQ(in.GetByte(), 'x');
  EXPECT_EQ(in.GetByte(), -1);
  EXPECT_TRUE(in.eof());
  EXPECT_FALSE(in.fail());
}

TEST(QIStream, ReadInt32IsLittleEndian) {
  const uint8_t bytes[] = {0x04, 0x03, 0x02, 0x81};
  QIStrStream in(bytes, 4);
  // The top byte 0x81 makes the signed result negative, hence the cast before comparing.
  EXPECT_EQ(static_cast<uint32_t>(in.ReadInt32()), 0x81020304u);
  EXPECT_FALSE(in.fail());
}

TEST(QIStream, SeekToTheWindowsEndKeepsItAndOneFurtherDropsIt) {
  const std::string data = Pattern(300);
  Ref<PagedSource> source = new PagedSource(data, 64);
  QIStreamDataSource in;
  in.Open(source.GetRef());
  EXPECT_EQ(in.GetByte(), static_cast<uint8_t>(data[0]));
  // The baseline is taken after the first GetByte has loaded page 0, so that later differences
  // count only reloads caused by seeking.
  const int reads = source->reads;
  // The end of the window [0, 64) still lies in it: seeking back inside reads nothing new.
  in.Seek(64);
  EXPECT_EQ(in.Tell(), 64);
  in.Seek(10);
  EXPECT_EQ(in.GetByte(), static_cast<uint8_t>(data[10]));
  EXPECT_EQ(source->reads, reads);
  // One byte further drops the window: the way back reads again.
  in.Seek(65);
  EXPECT_EQ(in.Tell(), 65);
  in.Seek(10);
  EXPECT_EQ(in.GetByte(), static_cast<uint8_t>(data[10]));
  EXPECT_EQ(source->reads, reads + 1);
}

TEST(QIStream, SeekClampsAndRefillsOutsideTheWindow) {
  const std::string data = Pattern(300);
  Ref<PagedSource> source = new PagedSource(data, 64);
  QIStreamDataSource in;
  in.Open(source.GetRef());
  // Position 200 lies in the page [192, 256), so the seek to 10 below must fetch page 0.
  in.Seek(200);
  EXPECT_EQ(in.GetByte(), static_cast<uint8_t>(data[200]));
  in.Seek(10);  // another page
  EXPECT_EQ(in.GetByte(), static_cast<uint8_t>(data[10]));
  in.Seek(20);  // same page
  EXPECT_EQ(in.GetByte(), static_cast<uint8_t>(data[20]));

  // A target beyond the end is clamped to the size, 300. The seek itself is no error; the read
  // that follows reports the end.
  in.Seek(5000);
  EXPECT_EQ(in.Tell(), 300);
  uint8_t b;
  EXPECT_EQ(in.Read(&b, 1), 0u);
  EXPECT_TRUE(in.eof());
  // Seeking back clears the flags; reading works again.
  in.Seek(0);
  EXPECT_FALSE(in.eof());
  EXPECT_FALSE(in.fail());
  EXPECT_EQ(in.GetByte(), static_cast<uint8_t>(data[0]));

  // The same rule for a memory stream: after a GetByte at the end, seeking back by one byte clears
  // eof and the last byte is readable.
  QIStrStream mem(data.data(), 300);
  mem.Seek(300);
  EXPECT_EQ(mem.GetByte(), -1);
  mem.Seek(299);
  EXPECT_FALSE(mem.eof());
  EXPECT_EQ(mem.GetByte(), static_cast<uint8_t>(data[299]));
}

TEST(QIStream, OpenRangesOfAFileBuffer) {
  const char ten[] = "0123456789";
  Ref<IFileBuffer> file = new FileBufferMemory(ten, 10);
  QIStreamDataSource all;
  // With kToEnd the range runs from the offset to the end of the source, here all 10 bytes.
  all.Open(file, 0, QIStreamDataSource::kToEnd);
  EXPECT_EQ(all.GetDataSize(), 10);
  EXPECT_EQ(ReadAll(all), "0123456789");
  EXPECT_EQ(all.GetError(), LSOK);

  QIStreamDataSource part;
  part.Open(file, 4, 3);
  EXPECT_EQ(part.GetDataSize(), 3);
  EXPECT_EQ(ReadAll(part), "456");

  // Sizes and offsets beyond the inner source are clipped.
  Ref<FileBufferSub> clipped = new FileBufferSub(file, 8, 100);
  EXPECT_EQ(clipped->GetSize(), 2u);
  Ref<FileBufferSub> past = new FileBufferSub(file, 50, 5);
  EXPECT_EQ(past->GetSize(), 0u);
}

TEST(QIStream, SubRangeRebasesUnalignedPages) {
  // The range starts inside a page, so its first window begins before position 0.
  const std::string data = Pattern(500);
  Ref<PagedSource> source = new PagedSource(data, 64);
  // The range covers source bytes 100 to 349. Positions given to sub count from 0, and window
  // starts are shifted by -100 to match.
  Ref<FileBufferSub> sub = new FileBufferSub(source.GetRef(), 100, 250);
  BufferWindow w, context;
  sub->ReadBuffer(w, context, 0);
  // Source byte 100 lies in the page [64, 128), so the rebased start is -36. Window starts must
  // stay signed for this to work.
  EXPECT_EQ(w.start, 64 - 100);
  // Position 249 is source byte 349 in the page [320, 384). Rebased, it starts at 220 and is cut
  // to 30 bytes so that nothing behind the range can be seen.
  sub->ReadBuffer(w, context, 249);
  EXPECT_EQ(w.start + w.size, 250);  // clipped at the range's end
  sub->ReadBuffer(w, context, 250);
  EXPECT_EQ(w.size, 0u);

  QIStreamDataSource in;
  in.Open(source.GetRef(), 100, 250);
  EXPECT_EQ(ReadAll(in), data.substr(100, 250));
  EXPECT_EQ(sub->Read(nullptr, 250, 0), 0u);
  std::string copy(20, '\0');
  // The arguments are destination, position and count. From 240 only 10 of the 20 bytes lie inside
  // the range, and the return value says so.
  EXPECT_EQ(sub->Read(copy.data(), 240, 20), 10u);
  EXPECT_EQ(copy.substr(0, 10), data.substr(340, 10));
}

TEST(QIStream, MissingFileGivesCode12AndFail) {
  test_support::TempDir dir;
  QIFStream in;
  in.OpenFile((dir.Str() + "/missing.bin").c_str());
  // Opening a missing file is expected to report LSUnknownError rather than LSFileNotFound. The
  // fail flag is set by the open itself, before any read.
  EXPECT_EQ(in.GetError(), LSUnknownError);
  EXPECT_TRUE(in.fail());
  EXPECT_EQ(in.GetDataSize(), 0);
  uint8_t b[2];
  in.Read(b, 2);
  EXPECT_EQ(b[0], 0xFF);
  EXPECT_TRUE(in.eof());

  QIStreamDataSource none;
  // Opening a null source still leaves an object behind GetSource(), one that reports an error, so
  // the source can be queried without a null check.
  none.Open(nullptr);
  EXPECT_TRUE(none.fail());
  EXPECT_TRUE(none.GetSource()->IsError());
}

TEST(QIStream, OpenFileReadsADiskFile) {
  test_support::TempDir dir;
  const std::string data = Pattern(5000);
  dir.WriteFile("Data/File.bin", data);
  QIFStream in;
  // Windows-style name with other letter case, as the program spells it.
  in.OpenFile((dir.Str() + "\\data\\FILE.BIN").c_str());
  ASSERT_EQ(in.GetError(), LSOK);
  EXPECT_EQ(in.GetDataSize(), 5000);
  EXPECT_EQ(ReadAll(in), data);
}

TEST(QIStream, BankSourceReadsLongRunsStraightIntoTheDestination) {
  test_support::TempDir dir;
  const std::string data = Pattern(600000);
  const std::string path = dir.WriteFile("bank.tbo", data).string();
  Ref<IFileBuffer> file = GetDiskFileFunctions()->CreateFileBufferForBank(path.c_str());
  ASSERT_FALSE(file->IsError());
  ASSERT_EQ(file->GetSize(), 600000u);
  // The bank source reads positionally; memory sources hand out windows only.
  char probe[4];
  // Two bytes remain before the end of the file, so a direct read may return fewer bytes than
  // asked for.
  EXPECT_EQ(file->ReadDirect(probe, 599998, 4), 2);
  // The -1 means that the source has no direct reads at all, which differs from 0 bytes read; the
  // caller then has to go through windows.
  EXPECT_EQ(Ref<IFileBuffer>(new FileBufferMemory(probe, 4))->ReadDirect(probe, 0, 4), -1);

  // A range of the file, read as a bank's stored file is: short reads through a window, a
  // long run and the run to the end straight into the destination (out of the file's view),
  // then past the end.
  const uint32_t offset = 1000, size = 550000;
  QIFStream in;
  in.Open(file, offset, size);
  std::string got(100, '\0');
  EXPECT_EQ(in.Read(got.data(), 100), 100u);
  EXPECT_EQ(got, data.substr(offset, 100));
  got.assign(70000, '\0');
  EXPECT_EQ(in.Read(got.data(), 70000), 70000u);
  EXPECT_EQ(got, data.substr(offset + 100, 70000));
  // The position is relative to the range, not the file: 100 + 70000. A direct read must advance
  // it just as a windowed one does.
  EXPECT_EQ(in.Tell(), 70100);
  // A single byte after the long run checks that the window path resumes at the right place and
  // does not reuse a window from before the run.
  EXPECT_EQ(in.GetByte(), static_cast<uint8_t>(data[offset + 70100]));
  // The rest is 550000 - 70101 = 479899 bytes: 100 and 70000 were read in runs and one by GetByte.
  got.assign(size - 70101, '\0');
  EXPECT_EQ(in.Read(got.data(), static_cast<uint32_t>(got.size())), got.size());
  EXPECT_EQ(got, data.substr(offset + 70101, size - 70101));
  EXPECT_FALSE(in.fail());
  EXPECT_EQ(in.Tell(), size);
  uint8_t after[4] = {0, 0, 0, 0};
  EXPECT_EQ(in.Read(after, 4), 0u);
  EXPECT_EQ(after[0], 0xFF);
  EXPECT_TRUE(in.eof() && in.fail());

  // A run over the range's end stops there: the file's bytes after the range are not ours.
  in.Seek(size - 10);
  EXPECT_FALSE(in.fail());
  std::string tail(20, '\0');
  EXPECT_EQ(in.Read(tail.data(), 20), 10u);
  EXPECT_EQ(tail.substr(0, 10), data.substr(offset + size - 10, 10));
  EXPECT_EQ(tail.substr(10), std::string(10, '\xFF'));
  EXPECT_TRUE(in.eof() && in.fail());

  // Back into the range, the window path reads the same bytes again.
  in.Seek(5);
  // The four bytes are put together with the lowest first. The last one is made unsigned before
  // the shift by 24, because a value of 128 or more would not fit a signed int there.
  EXPECT_EQ(in.ReadInt32(), static_cast<int32_t>(static_cast<uint8_t>(data[offset + 5]) |
                                                 static_cast<uint8_t>(data[offset + 6]) << 8 |
                                                 static_cast<uint8_t>(data[offset + 7]) << 16 |
                                                 static_cast<uint32_t>(static_cast<uint8_t>(data[offset + 8])) << 24));
  Ref<FileBufferSub> sub = new FileBufferSub(file, offset, size);
  std::string copy(20, '\0');
  EXPECT_EQ(sub->Read(copy.data(), size - 10, 20), 10u);
  EXPECT_EQ(copy.substr(0, 10), data.substr(offset + size - 10, 10));
  EXPECT_EQ(sub->Read(copy.data(), size, 20), 0u);
}

// One input and the lines expected from it. The flag is true when a line end closed the line and
// false when the input ran out, so the last entry of a case is false even if its text is empty.
struct LineCase {
  const char* text;
  std::vector<std::pair<std::string, bool>> lines;
};

class QIStreamReadLine : public ::testing::TestWithParam<LineCase> {};

// Reads one line per expected entry and compares the text and the flag. No call is made after the
// entry with the false flag.
TEST_P(QIStreamReadLine, SplitsAtEveryLineEnd) {
  const LineCase& c = GetParam();
  QIStrStream in(c.text, static_cast<uint32_t>(std::strlen(c.text)));
  for (const auto& [text, ended] : c.lines) {
    char line[64];
    EXPECT_EQ(in.ReadLine(line, sizeof(line)), ended) << text;
    EXPECT_EQ(std::string(line), text);
  }
}

// CR, LF and CR LF each count as one line end. In the last case "\r\r\n\n" divides into "\r",
// "\r\n" and "\n": three empty lines that were ended, then an empty rest that was not.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, QIStreamReadLine,
    ::testing::Values(LineCase{"a\rb", {{"a", true}, {"b", false}}},
                      LineCase{"a\r\nb", {{"a", true}, {"b", false}}},
                      LineCase{"a\nb\n", {{"a", true}, {"b", true}, {"", false}}},
                      LineCase{"\r\r\n\n", {{"", true}, {"", true}, {"", true}, {"", false}}}));

TEST(QIStream, ReadLineCutsLongLinesAndSkipsTheRest) {
  const char text[] = "abcdefgh\nxy";
  // The size leaves out the literal's terminating NUL, which would otherwise be read as a byte of
  // the last line.
  QIStrStream in(text, sizeof(text) - 1);
  char line[4];
  // Four chars hold three letters and the terminator. The remaining "defgh" is dropped up to and
  // including the line feed, so the next call starts at "xy" and not in the middle of the long
  // line.
  EXPECT_TRUE(in.ReadLine(line, sizeof(line)));
  EXPECT_STREQ(line, "abc");
  EXPECT_FALSE(in.ReadLine(line, sizeof(line)));
  EXPECT_STREQ(line, "xy");

  QIStrStream skip(text, sizeof(text) - 1);
  EXPECT_TRUE(skip.SkipLine());
  EXPECT_EQ(skip.GetByte(), 'x');
}

TEST(QIStream, StrStreamOverOutputKeepsItsBytesWhenTheOutputGrows) {
  QOStrStream out;
  out.WriteText("hello");
  // The input covers the five bytes present now. Later writes to out neither lengthen it nor
  // change what it reads.
  QIStrStream in(out);
  std::string big(100000, 'z');
  out.Write(big.data(), static_cast<uint32_t>(big.size()));  // reallocates the output buffer
  EXPECT_EQ(in.GetDataSize(), 5);
  EXPECT_EQ(ReadAll(in), "hello");
}

TEST(QIStream, CloneCopiesPositionAndSharesTheSource) {
  const std::string data = Pattern(200);
  Ref<PagedSource> source = new PagedSource(data, 64);
  QIFStream in;
  in.Open(source.GetRef());
  in.Seek(70);
  in.GetByte();
  // The clone starts at position 71 with its own position: draining it does not move the original,
  // which still reads byte 71 next. The caller owns the clone and deletes it.
  QIStream* copy = in.Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Tell(), 71);
  EXPECT_EQ(ReadAll(*copy), data.substr(71));
  EXPECT_EQ(in.GetByte(), static_cast<uint8_t>(data[71]));
  delete copy;

  QIStrStream mem(data.data(), 200);
  mem.Seek(150);
  QIStream* memCopy = mem.Clone();
  EXPECT_EQ(ReadAll(*memCopy), data.substr(150));
  delete memCopy;
}

TEST(QIStream, RequestBufferSkipsRangesInsideTheContextWindow) {
  const std::string data = Pattern(300);
  Ref<PagedSource> source = new PagedSource(data, 64);
  QIStreamDataSource in;
  in.Open(source.GetRef());
  in.RequestBuffer(10);  // nothing loaded yet
  EXPECT_EQ(source->requests, 1);
  in.GetByte();          // page 0 is now the context
  in.RequestBuffer(10);
  // The request covers 10 bytes from position 1, which lie inside [0, 64), so the source is not
  // asked. From the same position 100 bytes would reach 101, and that request is passed on.
  EXPECT_EQ(source->requests, 1);
  in.RequestBuffer(100);  // reaches past the page
  EXPECT_EQ(source->requests, 2);
}

TEST(QIStream, CopyToWritesEverything) {
  const std::string data = Pattern(10000);
  QIStrStream in(data.data(), 10000);
  QOStrStream out;
  in.CopyTo(out);
  ASSERT_EQ(out.pcount(), 10000u);
  EXPECT_EQ(std::string(out.str(), out.pcount()), data);
}

TEST(QIPreprocessedStream, WindowsEndAtLineFeedsAndCountLines) {
  const char text[] = "one\ntwo\n#line\nfour";
  QIStrStream source(text, sizeof(text) - 1);
  QIPreprocessedStream in(&source);
  in.SetSourceLocation("file.cpp", 1);
  char line[32];
  int n = 0;
  EXPECT_TRUE(in.ReadLine(line, sizeof(line)));
  EXPECT_STREQ(line, "one");
  EXPECT_EQ(in.GetSourceLocation(n).CStr(), std::string("file.cpp"));
  // The number belongs to the line last read, not to the position behind it: the first line feed
  // has been consumed, yet the line is still 1.
  EXPECT_EQ(n, 1);
  EXPECT_TRUE(in.ReadLine(line, sizeof(line)));
  in.GetSourceLocation(n);
  EXPECT_EQ(n, 2);
  in.ReadLine(line, sizeof(line));
  // A "#line 10" directive: the parser sets the line minus one, the next line end raises it.
  in.SetSourceLocation("other.h", 9);
  EXPECT_FALSE(in.ReadLine(line, sizeof(line)));
  EXPECT_STREQ(line, "four");
  RStringCT name = in.GetSourceLocation(n);
  EXPECT_STREQ(name.CStr(), "other.h");
  EXPECT_EQ(n, 10);
}

TEST(QIPreprocessedStream, WideWindowsPassLineFeedsAndCountThemWhenAsked) {
  const std::string text = "one\ntwo\n#line\nfour";
  // In steps of six bytes the text divides into "one\ntw", "o\n#lin" and "e\nfour", so lines cross
  // window edges and line feeds lie inside windows.
  SmallWindowStream source(text, 6);
  QIPreprocessedStream in(&source);
  in.SetWideWindows(true);
  in.SetSourceLocation("file.cpp", 1);
  // The whole window of the source, line feeds and all.
  uint32_t available = 0;
  in.PeekWindow(available);
  EXPECT_EQ(available, 6u);
  char line[32];
  int n = 0;
  EXPECT_TRUE(in.ReadLine(line, sizeof(line)));
  in.GetSourceLocation(n);
  EXPECT_EQ(n, 1);
  EXPECT_TRUE(in.ReadLine(line, sizeof(line)));
  EXPECT_STREQ(line, "two");
  in.GetSourceLocation(n);
  EXPECT_EQ(n, 2);
  // Stepping back over the first byte of a line and reading it again: that line.
  EXPECT_EQ(in.GetByte(), '#');
  in.GetSourceLocation(n);
  EXPECT_EQ(n, 3);
  // The step back must take the line count along; counting the same line start twice would give 4
  // instead of 3.
  in.StepBack();
  EXPECT_EQ(in.GetByte(), '#');
  in.GetSourceLocation(n);
  EXPECT_EQ(n, 3);
  in.ReadLine(line, sizeof(line));
  in.SetSourceLocation("other.h", 9);
  EXPECT_FALSE(in.ReadLine(line, sizeof(line)));
  EXPECT_STREQ(line, "four");
  EXPECT_STREQ(in.GetSourceLocation(n).CStr(), "other.h");
  EXPECT_EQ(n, 10);
}

TEST(QIPreprocessedStream, ALineDirectiveOfTheLargestNumberStopsThere) {
  const char text[] = "one\ntwo\nthree";
  QIStrStream source(text, sizeof(text) - 1);
  QIPreprocessedStream in(&source);
  // The lines would be numbered 2147483646, 2147483647 and 2147483648. The last does not fit a
  // 32-bit int, so the count stays at the maximum instead of overflowing.
  in.SetSourceLocation("file.cpp", 2147483646);
  char line[32];
  int n = 0;
  // The call that returns false has still read "three", so the location below is that of the third
  // line.
  while (in.ReadLine(line, sizeof(line))) {
  }
  in.GetSourceLocation(n);
  EXPECT_EQ(n, 2147483647);
}

TEST(QIPreprocessedStream, RefusesNonSequentialReads) {
  const char text[] = "ab\ncd\n";
  QIStrStream source(text, sizeof(text) - 1);
  QIPreprocessedStream in(&source);
  BufferWindow w;
  // Nothing has been read yet, so only position 0 can be served: position 3 gives an empty window,
  // and the refusal does not stop the proper read that follows, which returns "ab\n".
  in.ReadBuffer(w, w, 3);
  EXPECT_EQ(w.size, 0u);
  in.ReadBuffer(w, w, 0);
  EXPECT_EQ(w.size, 3u);
  QIPreprocessedStream empty;
  EXPECT_EQ(empty.GetByte(), -1);
}

TEST(TextEncoding, Utf8MarkIsSkipped) {
  const char text[] = "\xEF\xBB\xBFhi";
  QIStrStream in(text, 5);
  QIStrStream converted;
  // For UTF-8 no conversion is needed: the input itself comes back, already moved behind the three
  // mark bytes, and converted is not the stream to read.
  QIStream& s = OpenTextStream(in, converted);
  EXPECT_EQ(&s, &in);
  EXPECT_EQ(ReadAll(s), "hi");
}

TEST(TextEncoding, NoMarkLeavesTheStreamAtZero) {
  // The first two bytes match the UTF-8 mark and the third does not, so the bytes looked at must
  // be given back by returning to position 0.
  const char text[] = "\xEF\xBBx";
  QIStrStream in(text, 3);
  QIStrStream converted;
  QIStream& s = OpenTextStream(in, converted);
  EXPECT_EQ(&s, &in);
  EXPECT_EQ(s.Tell(), 0);
  EXPECT_EQ(ReadAll(s), text);
  // The input is shorter than any mark; its single byte must still come out after the failed look
  // for one.
  QIStrStream one("a", 1);
  EXPECT_EQ(ReadAll(OpenTextStream(one, converted)), "a");
}

TEST(TextEncoding, Utf16IsConvertedToUtf8) {
  QIStrStream converted;
  const uint8_t big[] = {0xFE, 0xFF, 0x00, 0x41};
  QIStrStream inBig(big, sizeof(big));
  QIStream& sBig = OpenTextStream(inBig, converted);
  // Here the returned reference is the second stream, so callers have to read from the result and
  // not from the stream they passed in.
  EXPECT_EQ(&sBig, &converted);
  EXPECT_EQ(ReadAll(sBig), "A");

  // "é€" and U+1F600 as a surrogate pair, then an odd trailing byte that is dropped.
  const uint8_t little[] = {0xFF, 0xFE, 0xE9, 0x00, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE, 0x42};
  QIStrStream inLittle(little, sizeof(little));
  QIStrStream converted2;
  EXPECT_EQ(ReadAll(OpenTextStream(inLittle, converted2)), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");

  // A lone low surrogate becomes U+FFFD.
  const uint8_t lone[] = {0xFF, 0xFE, 0x00, 0xDC, 0x41, 0x00};
  QIStrStream inLone(lone, sizeof(lone));
  QIStrStream converted3;
  // The literal is split because 'A' is a hex digit and would otherwise be taken into the escape
  // before it. It also shows that decoding goes on after the bad unit.
  EXPECT_EQ(ReadAll(OpenTextStream(inLone, converted3)), "\xEF\xBF\xBD" "A");
}

TEST(TextEncoding, LongUtf16TextCrossesReadBlocks) {
  // 5001 units: the 4 KiB blocks split units and the pair at the block edge.
  std::string bytes = "\xFF\xFE";
  std::string expected;
  for (int i = 0; i < 5000; i++) {
    bytes += static_cast<char>('a' + i % 26);
    bytes += '\0';
    expected += static_cast<char>('a' + i % 26);
  }
  bytes.append("\x3D\xD8\x00\xDE", 4);  // NUL inside: append by length
  expected += "\xF0\x9F\x98\x80";
  // The size is passed explicitly, 2 + 10000 + 4 = 10006 bytes, since every second byte of the
  // letters is NUL.
  QIStrStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
  QIStrStream converted;
  EXPECT_EQ(ReadAll(OpenTextStream(in, converted)), expected);
}

TEST(LSError, TextsOfEveryCode) {
  const std::vector<std::pair<int, const char*>> texts = {
      {0, "No error"},           {1, "No such file"},         {2, "Bad file (CRC, ...)"},
      {3, "Bad file structure"}, {4, "Unsupported format"},   {5, "Version is too new"},
      {6, "Version is too old"}, {7, "No such file"},         {8, "Access denied"},
      {9, "Disk error"},         {10, "No entry"},            {11, "Disk full"},
      {12, "Unknown error"}};
  for (const auto& [code, text] : texts) EXPECT_STREQ(LSErrorText(static_cast<LSError>(code)), text) << code;
  // The recorder is created after the loop, so the message it is searched for can only come from
  // the out-of-range code 42.
  test_support::RecordingFrameFunctions frame;
  EXPECT_STREQ(LSErrorText(static_cast<LSError>(42)), "Unknown error");
  EXPECT_TRUE(frame.AnyContains("LSError"));
}

TEST(LSError, MapsPlatformErrors) {
  // Several system codes fall together into one LSError, and codes without an entry of their own,
  // such as 3 and 0, end as LSUnknownError.
  const std::vector<std::pair<uint32_t, LSError>> map = {
      {2, LSFileNotFound}, {5, LSAccessDenied}, {19, LSAccessDenied}, {32, LSAccessDenied},
      {33, LSAccessDenied}, {65, LSAccessDenied}, {23, LSDiskError},  {29, LSDiskError},
      {30, LSDiskError},   {39, LSDiskFull},     {112, LSDiskFull},   {3, LSUnknownError},
      {0, LSUnknownError}};
  for (const auto& [os, ls] : map) EXPECT_EQ(LSErrorFromOsError(os), ls) << os;
}
