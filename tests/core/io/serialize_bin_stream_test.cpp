/*
 * Checks that SerializeBinStream writes and reads the same bytes through one set of calls, with
 * the direction fixed by the stream it is built on. A round trip saves into a QOStrStream, reopens
 * the bytes as a QIStrStream and repeats the calls in the same order, because the data carries no
 * tags. Hand-built byte arrays pin the format itself, so a mistake made alike in writer and reader
 * still shows. Nothing in a compressed block tells which packing it uses, so both sides must be
 * given the same UseLzo setting.
 */
#include "core/io/serialize_bin_stream.hpp"

#include <gtest/gtest.h>
#include <lzo/lzo1x.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Saved(const QOStrStream& out) { return Bytes(out.str(), out.str() + out.pcount()); }

// Builds repeatable data that switches every 200 bytes between pseudo-random values and a
// seven-letter cycle. Bytes 0 to 199 come from the top byte of the generator, bytes 200 to 399 run
// through 'a' to 'g', so a packer meets stretches that hardly shrink as well as long repeats.
Bytes SerializeMixed(size_t n) {
  Bytes b(n);
  uint32_t x = 77;
  for (size_t i = 0; i < n; i++) {
    x = x * 1664525u + 1013904223u;
    b[i] = (i / 200) % 2 ? static_cast<uint8_t>('a' + i % 7) : static_cast<uint8_t>(x >> 24);
  }
  return b;
}

// Appends the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void PutInt(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

TEST(SerializeBinStream, RoundTripsEveryTransferKind) {
  QOStrStream out;
  {
    SerializeBinStream s(&out);
    EXPECT_FALSE(s.IsLoading());
    EXPECT_EQ(s.GetVersion(), -1);
    EXPECT_TRUE(s.TransferVersion(3, 8));
    int32_t negative = -123456789;
    uint32_t big = 0xDEADBEEFu;
    s.TransferInt32(negative);
    s.TransferInt32(big);
    RStringCT text("plain text");
    RStringCT empty;
    // A 0xFF byte is ordinary text in a pooled string, whereas it ends an RStringCT, as the
    // hand-written fixture shows.
    RStringPooled pooled("pooled \xFF text");
    s.TransferString(text);
    s.TransferString(empty);
    s.TransferString(pooled);
    char raw[5] = {'r', 'a', 'w', 0, 1};
    s.Transfer(raw, 5);
    EXPECT_EQ(s.GetError(), LSOK);
  }
  QIStrStream in(out);
  SerializeBinStream s(&in);
  EXPECT_TRUE(s.IsLoading());
  EXPECT_TRUE(s.TransferVersion(3, 8));
  EXPECT_EQ(s.GetVersion(), 8);
  int32_t negative = 0;
  uint32_t big = 0;
  s.TransferInt32(negative);
  s.TransferInt32(big);
  EXPECT_EQ(negative, -123456789);
  EXPECT_EQ(big, 0xDEADBEEFu);
  // empty starts as "x", so a load that left it alone would fail the check below.
  RStringCT text, empty("x");
  RStringPooled pooled;
  s.TransferString(text);
  s.TransferString(empty);
  s.TransferString(pooled);
  EXPECT_STREQ(text.CStr(), "plain text");
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_STREQ(pooled.CStr(), "pooled \xFF text");
  char raw[5] = {};
  s.Transfer(raw, 5);
  EXPECT_EQ(std::memcmp(raw, "raw\0\1", 5), 0);
  EXPECT_EQ(s.GetError(), LSOK);
  EXPECT_EQ(in.RestSize(), 0);
}

TEST(SerializeBinStream, ReadsAHandWrittenFixture) {
  Bytes file;
  PutInt(file, 7);           // version
  PutInt(file, 0x01020304);  // value
  for (char c : std::string("name")) file.push_back(static_cast<uint8_t>(c));
  file.push_back(0);
  file.push_back('a');
  file.push_back(0xFF);  // ends a plain string
  file.push_back('b');
  file.push_back(0);
  QIStrStream in(file.data(), static_cast<uint32_t>(file.size()));
  SerializeBinStream s(&in);
  EXPECT_TRUE(s.TransferVersion(1, 7));
  int32_t v = 0;
  s.TransferInt32(v);
  EXPECT_EQ(v, 0x01020304);
  RStringCT name, a, b;
  s.TransferString(name);
  // The read must also step over the terminator: with the 0xFF left in place, b would not match.
  s.TransferString(a);
  s.TransferString(b);
  EXPECT_STREQ(name.CStr(), "name");
  EXPECT_STREQ(a.CStr(), "a");
  EXPECT_STREQ(b.CStr(), "b");
  EXPECT_EQ(s.GetError(), LSOK);
}

TEST(SerializeBinStream, VersionOutsideTheRangeIsKept) {
  Bytes file;
  PutInt(file, 9);
  QIStrStream in(file.data(), 4);
  SerializeBinStream s(&in);
  // 9 lies above the upper limit 8, so the call fails, yet the number read stays available through
  // GetVersion.
  EXPECT_FALSE(s.TransferVersion(3, 8));
  EXPECT_EQ(s.GetVersion(), 9);
}

TEST(SerializeBinStream, BlocksBelow1024BytesAreStoredAsTheyAre) {
  for (bool lzo : {false, true}) {
    const Bytes data = SerializeMixed(1023);
    QOStrStream out;
    SerializeBinStream s(&out);
    s.UseLzo(lzo);
    Bytes copy = data;
    s.TransferCompressed(copy.data(), 1023);
    EXPECT_EQ(Saved(out), data);

    const Bytes zeros(1024, 0);
    QOStrStream out2;
    SerializeBinStream s2(&out2);
    s2.UseLzo(lzo);
    Bytes z = zeros;
    s2.TransferCompressed(z.data(), 1024);
    EXPECT_LT(out2.pcount(), 200u) << lzo;  // compressed
  }
}

TEST(SerializeBinStream, CompressedBlocksRoundTripInBothModes) {
  for (bool lzo : {false, true}) {
    const Bytes data = SerializeMixed(5000);
    QOStrStream out;
    {
      SerializeBinStream s(&out);
      s.UseLzo(lzo);
      Bytes copy = data;
      s.Transfer(copy.data(), 5000, true);
      // The reader is told the unpacked size but not the packed one. A known value directly after
      // the block shows whether it stopped at the true end.
      int32_t marker = 0x5A5A5A5A;
      s.TransferInt32(marker);
      EXPECT_EQ(s.GetError(), LSOK);
    }
    QIStrStream in(out);
    SerializeBinStream s(&in);
    s.UseLzo(lzo);
    ASSERT_TRUE(s.CheckLoadBlock(5000, true, "test"));
    Bytes back(5000);
    s.Transfer(back.data(), 5000, true);
    EXPECT_EQ(back, data) << lzo;
    int32_t marker = 0;
    s.TransferInt32(marker);
    EXPECT_EQ(marker, 0x5A5A5A5A) << lzo;  // positioned right after the block
    EXPECT_EQ(s.GetError(), LSOK);

    // Skipping steps over the same bytes.
    QIStrStream again(out);
    SerializeBinStream skip(&again);
    skip.UseLzo(lzo);
    skip.SkipCompressed(5000, true);
    skip.TransferInt32(marker);
    EXPECT_EQ(marker, 0x5A5A5A5A) << lzo;
  }
}

TEST(SerializeBinStream, ReadsAnLzssBlockWrittenByHand) {
  // 1024 bytes of 'x': a literal, then references at distance 1 (57 of them: 56 x 18 + 15).
  Bytes file;
  std::vector<std::pair<bool, int>> items = {{true, 'x'}};
  for (int i = 0; i < 56; i++) items.push_back({false, 18});
  items.push_back({false, 15});
  // Items go out in groups of up to eight behind one flag byte, lowest bit first, where a set bit
  // means a literal. The 58 items make seven full groups and one of two; the first flag byte is
  // 0x01 and the rest are 0.
  for (size_t g = 0; g < items.size(); g += 8) {
    uint8_t flags = 0;
    Bytes body;
    for (size_t k = g; k < std::min(items.size(), g + 8); k++) {
      if (items[k].first) {
        flags |= static_cast<uint8_t>(1u << (k - g));
        body.push_back(static_cast<uint8_t>(items[k].second));
      } else {
        // A reference takes two bytes: the distance 1, then the length less 3. Length 18 is stored
        // as 15 and length 15 as 12.
        body.push_back(1);
        body.push_back(static_cast<uint8_t>(items[k].second - 3));
      }
    }
    file.push_back(flags);
    file.insert(file.end(), body.begin(), body.end());
  }
  // The block closes with the sum of its unpacked bytes, here 1024 * 120 = 122880. The reader must
  // consume it for RestSize to reach 0.
  PutInt(file, 1024u * 'x');
  QIStrStream in(file.data(), static_cast<uint32_t>(file.size()));
  SerializeBinStream s(&in);
  Bytes out(1024);
  s.Transfer(out.data(), 1024, true);
  EXPECT_EQ(s.GetError(), LSOK);
  EXPECT_EQ(out, Bytes(1024, 'x'));
  EXPECT_EQ(in.RestSize(), 0);
}

TEST(SerializeBinStream, ReadsAnLzoBlockOfTheLibrary) {
  const Bytes data = SerializeMixed(4000);
  // Worst-case room for LZO output, since incompressible input grows a little: 4000 + 250 + 67 =
  // 4317 bytes.
  Bytes packed(data.size() + data.size() / 16 + 67);
  std::vector<uint8_t> work(LZO1X_999_MEM_COMPRESS);
  ASSERT_EQ(lzo_init(), LZO_E_OK);
  lzo_uint size = packed.size();
  ASSERT_EQ(lzo1x_999_compress(data.data(), data.size(), packed.data(), &size, work.data()), LZO_E_OK);
  packed.resize(size);
  QIStrStream in(packed.data(), static_cast<uint32_t>(packed.size()));
  SerializeBinStream s(&in);
  s.UseLzo(true);
  Bytes out(4000);
  s.Transfer(out.data(), 4000, true);
  EXPECT_EQ(s.GetError(), LSOK);
  EXPECT_EQ(out, data);
}

TEST(SerializeBinStream, TruncatedInputIsRefusedCleanly) {
  test_support::RecordingFrameFunctions frame;
  for (bool lzo : {false, true}) {
    const Bytes data = SerializeMixed(3000);
    QOStrStream out;
    {
      SerializeBinStream s(&out);
      s.UseLzo(lzo);
      Bytes copy = data;
      s.TransferCompressed(copy.data(), 3000);
    }
    const Bytes saved = Saved(out);
    // The cuts leave nothing, one byte, half the block, or all but the last byte. In the LZSS form
    // that last byte belongs to the trailing sum, so unpacking all 3000 bytes is not enough to
    // count as success.
    for (size_t cut : {size_t{0}, size_t{1}, saved.size() / 2, saved.size() - 1}) {
      QIStrStream in(saved.data(), static_cast<uint32_t>(cut));
      SerializeBinStream s(&in);
      s.UseLzo(lzo);
      Bytes back(3000);
      s.TransferCompressed(back.data(), 3000);
      EXPECT_EQ(s.GetError(), LSUnsupportedFormat) << lzo << " " << cut;
    }
  }
  EXPECT_TRUE(frame.AnyContains("Error in SerializeBinStream decoding"));
}

TEST(SerializeBinStream, StringsAtTheEndOfData) {
  test_support::RecordingFrameFunctions frame;
  const char partial[] = {'a', 'b'};
  {
    QIStrStream in(partial, 2);
    SerializeBinStream s(&in);
    RStringPooled pooled;
    s.TransferString(pooled);
    EXPECT_STREQ(pooled.CStr(), "ab");  // kept
    EXPECT_EQ(s.GetError(), LSUnsupportedFormat);
    EXPECT_TRUE(frame.AnyContains("EOF in string"));
  }
  {
    QIStrStream in(partial, 0);
    SerializeBinStream s(&in);
    RStringCT text("old");
    // With no bytes left at all, the string is cleared and no error is set. It is the integer read
    // after it that leaves -1 and makes the stream itself fail.
    s.TransferString(text);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(s.GetError(), LSOK);
    int32_t v = 0;
    s.TransferInt32(v);
    EXPECT_EQ(v, -1);
    EXPECT_TRUE(in.fail());
  }
}

TEST(SerializeBinStream, PlaceholderIsPatchedWithTheOffset) {
  QOStrStream out;
  SerializeBinStream s(&out);
  int32_t a = 1, b = 2;
  s.TransferInt32(a);
  s.TransferInt32(b);
  // Two integers fill bytes 0 to 7, so the four reserved bytes start at 8. After 100 more bytes
  // the write position is 112, which is the value PatchOffset stores there.
  const int64_t at = s.WritePlaceholder();
  EXPECT_EQ(at, 8);
  Bytes hundred(100, 0xAB);
  s.Transfer(hundred.data(), 100);
  s.PatchOffset(at);
  // Patching has to return to the end of the data, otherwise the next integer would overwrite
  // bytes already written.
  EXPECT_EQ(s.TellP(), 112);
  int32_t next = 0x11223344;
  s.TransferInt32(next);
  s.PatchInt32(0, 77);
  const Bytes saved = Saved(out);
  ASSERT_EQ(saved.size(), 116u);
  EXPECT_EQ(saved[8], 112);
  EXPECT_EQ(saved[9], 0);
  EXPECT_EQ(saved[0], 77);
  EXPECT_EQ(saved[112], 0x44);
}

TEST(SerializeBinStream, WrongDirectionCallsAreLoggedAndIgnored) {
  test_support::RecordingFrameFunctions frame;
  QOStrStream out;
  SerializeBinStream saving(&out);
  // A position query on the wrong kind of stream logs a message and returns 0; a seek logs and
  // moves nothing.
  EXPECT_EQ(saving.TellG(), 0);
  saving.SeekG(3);
  QIStrStream in("abcd", 4);
  SerializeBinStream loading(&in);
  EXPECT_EQ(loading.TellP(), 0);
  loading.SeekP(3);
  EXPECT_TRUE(frame.AnyContains("File is not readable"));
  EXPECT_TRUE(frame.AnyContains("Cannot SeekG on output stream"));
  EXPECT_TRUE(frame.AnyContains("File is not writeable"));
  EXPECT_TRUE(frame.AnyContains("Cannot SeekP on input stream"));
  EXPECT_EQ(in.Tell(), 0);
}

TEST(SerializeBinStream, CountsAreCheckedAgainstTheDataLeft) {
  test_support::RecordingFrameFunctions frame;
  Bytes file(200, 0);
  QIStrStream in(file.data(), 200);
  SerializeBinStream s(&in);
  EXPECT_TRUE(s.CheckLoadCount(50, 4, "items"));
  // The LZSS limit fits the format: a flag byte with eight references takes 17 bytes and yields at
  // most 8 * 18 = 144, less than nine times as much. So 200 bytes may claim 1800.
  EXPECT_TRUE(s.CheckLoadBlock(200 * 9, true, "block"));
  // Short blocks are stored as they are, so they must fit the data left as they stand.
  EXPECT_FALSE(s.CheckLoadBlock(900, true, "short block"));
  s.SetError(LSOK);
  EXPECT_EQ(s.GetError(), LSOK);
  EXPECT_FALSE(s.CheckLoadCount(51, 4, "items"));
  EXPECT_FALSE(s.CheckLoadCount(-1, 4, "items"));
  EXPECT_TRUE(frame.AnyContains("items: count 51 exceeds the data left"));
  EXPECT_FALSE(s.CheckLoadBlock(0x7FFFFFFF, true, "block"));
  s.UseLzo(true);
  // In LZO mode the limit is 256 times the data left: 51200 passes and 51201 does not.
  EXPECT_TRUE(s.CheckLoadBlock(200 * 256, true, "block"));
  EXPECT_FALSE(s.CheckLoadBlock(200 * 256 + 1, true, "block"));
  EXPECT_EQ(s.GetError(), LSUnsupportedFormat);
}
