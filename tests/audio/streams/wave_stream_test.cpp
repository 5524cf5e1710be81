/*
 * Builds small sound files in memory, opens them through the stream readers and compares the
 * decoded PCM with values worked out by hand. The Put helpers write little-endian fields,
 * PutFormat joins them into a format record, and the .wss and RIFF builders wrap that record
 * around the data. Offsets and sizes passed to the streams are in bytes, while Samples gives
 * 16-bit values, so a sample index is doubled before a read. The Ogg test takes its input from an
 * encoder and allows for loss, where the others expect exact values.
 */
#include "audio/streams/wave_stream.hpp"

#include <gtest/gtest.h>
#include "../ogg_encode.hpp"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The low byte goes first, so 0x1234 is stored as 34 12; Put32 keeps the same order by writing its
// low half first.
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v));
  Put16(out, static_cast<uint16_t>(v >> 16));
}
// The terminating zero is left out, as chunk ids and tags are exactly four bytes in the file.
void PutText(std::vector<uint8_t>& out, const char* text) { out.insert(out.end(), text, text + std::strlen(text)); }
// The 18-byte format record: tag, channels, rate, bytes a second, block, bits, extra.
void PutFormat(std::vector<uint8_t>& out, uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
               uint16_t extra = 0) {
  // Bytes in one frame: 2 channels of 16 bits give 4, and at 44100 frames a second the next field
  // but one becomes 176400.
  const uint16_t block = static_cast<uint16_t>(channels * bits / 8);
  Put16(out, tag);
  Put16(out, channels);
  Put32(out, rate);
  Put32(out, rate * block);
  Put16(out, block);
  Put16(out, bits);
  Put16(out, extra);
}
SoundFileBytes Bytes(std::vector<uint8_t> bytes) { return std::make_shared<const std::vector<uint8_t>>(std::move(bytes)); }

// A plain 16-bit mono ".wss" stream of `n` data bytes, byte i holding i & 0xFF.
Ref<WaveStream> CountingStream(int n) {
  std::vector<uint8_t> file;
  PutText(file, "WSS0");
  // The word after the tag names the delta packing; 0 leaves the data as plain PCM.
  Put32(file, 0);
  PutFormat(file, 1, 1, 22050, 16);
  for (int i = 0; i < n; i++) file.push_back(static_cast<uint8_t>(i));
  return OpenWssStream(Bytes(std::move(file)));
}

// Reads the whole stream in one clipped call from offset 0. The bytes land directly in 16-bit
// values, which relies on a little-endian host.
std::vector<int16_t> Samples(WaveStream& stream) {
  std::vector<int16_t> out(static_cast<size_t>(stream.GetUncompressedSize()) / 2);
  stream.GetDataClipped(out.data(), 0, static_cast<int>(out.size() * 2));
  return out;
}

}  // namespace

TEST(WaveStreamTest, ClippedAndLoopedReadsFillSilenceAndWrap) {
  const Ref<WaveStream> stream = CountingStream(1000);
  ASSERT_TRUE(stream.NotNull());
  ASSERT_EQ(stream->GetUncompressedSize(), 1000);
  struct Case {
    const char* what;
    bool looped;
    int offset;
    int size;
    int result;
    // The expected bytes: -1 is a zero of silence, else the data byte at that offset.
    std::vector<int> from;
  };
  auto range = [](int first, int last) {
    std::vector<int> v;
    for (int i = first; i <= last; i++) v.push_back(i);
    return v;
  };
  auto zeros = [](int n) { return std::vector<int>(static_cast<size_t>(n), -1); };
  auto join = [](std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The result counts silence before the start but not silence after the end: 300 bytes from -100
  // return 300, while 300 from 900 return 100 although all 300 are written. A looped offset wraps
  // by the length, so 2100 starts at byte 100. A looped read of 2500 from 0 yields two passes,
  // 2000 bytes, and zeros for the last 500.
  const std::vector<Case> cases = {
      {"silence before the start", false, -100, 300, 300, join(zeros(100), range(0, 199))},
      {"clipped at the end", false, 900, 300, 100, join(range(900, 999), zeros(200))},
      {"wholly before the start", false, -500, 300, 300, zeros(300)},
      {"past the end", false, 1200, 50, 0, zeros(50)},
      {"looped far past the end", true, 2100, 300, 300, range(100, 399)},
      {"looped round the end", true, 900, 300, 300, join(range(900, 999), range(0, 199))},
      {"looped longer than the sound", true, 0, 2500, 2000, join(join(range(0, 999), range(0, 999)), zeros(500))},
  };
  for (const Case& c : cases) {
    // The buffer starts as 0xAA so that silence the stream fails to write shows up as a mismatch.
    std::vector<uint8_t> out(static_cast<size_t>(c.size), 0xAA);
    const int got = c.looped ? stream->GetDataLooped(out.data(), c.offset, c.size)
                             : stream->GetDataClipped(out.data(), c.offset, c.size);
    EXPECT_EQ(got, c.result) << c.what;
    // Stops here on a miscounted case, since the loop below indexes `from` by the output's length.
    ASSERT_EQ(c.from.size(), out.size()) << c.what;
    for (size_t i = 0; i < out.size(); i++) {
      // The data repeats every 256 bytes: offset 900 holds 900 & 0xFF, which is 132.
      const int want = c.from[i] < 0 ? 0 : (c.from[i] & 0xFF);
      if (out[i] != want) {
        ADD_FAILURE() << c.what << ": byte " << i << " is " << int{out[i]} << ", not " << want;
        // One report a case is enough; a shifted read would otherwise fail at nearly every byte.
        break;
      }
    }
  }
  uint8_t one = 0;
  // A negative size returns 0 from both kinds of read.
  EXPECT_EQ(stream->GetDataClipped(&one, 0, -1), 0);
  EXPECT_EQ(stream->GetDataLooped(&one, 0, -1), 0);
  EXPECT_TRUE(stream->RequestDataClipped(1, -100, 300));
  EXPECT_TRUE(stream->RequestDataLooped(1, 900, 300));
}

TEST(WaveStreamTest, WssHeaderAndHeaderlessVariant) {
  // Without "WSS0" the format record is at 0 and the PCM follows from 18.
  std::vector<uint8_t> headerless;
  // The extra size is 7 on purpose, so that the check for 0 below proves the reader clears it.
  PutFormat(headerless, 1, 2, 44100, 16, 7);
  Put16(headerless, 0x1234);
  Put16(headerless, 0xFFFF);
  const Ref<WaveStream> plain = OpenWssStream(Bytes(headerless));
  ASSERT_TRUE(plain.NotNull());
  WaveFormat format;
  plain->GetFormat(format);
  EXPECT_EQ(format.channels, 2);
  EXPECT_EQ(format.samplesPerSec, 44100u);
  EXPECT_EQ(format.blockAlign, 4);
  EXPECT_EQ(format.extraSize, 0) << "the extra size is always cleared";
  // The file is 22 bytes, and the 18 of the format record leave 4: one stereo frame.
  EXPECT_EQ(plain->GetUncompressedSize(), 4);
  EXPECT_EQ(Samples(*plain), (std::vector<int16_t>{0x1234, -1}));

  EXPECT_TRUE(OpenWssStream(Bytes({})).IsNull()) << "an empty file";
  EXPECT_TRUE(OpenWssStream(Bytes(std::vector<uint8_t>(17, 1))).IsNull()) << "shorter than a format record";
  std::vector<uint8_t> cut;
  PutText(cut, "WSS0");
  Put32(cut, 0);
  // Eight bytes of tag and packing leave 12 for a format record that needs 18.
  cut.resize(20);
  EXPECT_TRUE(OpenWssStream(Bytes(cut)).IsNull()) << "a header cut within its format record";
}

TEST(WaveStreamTest, DeltaPackedWssDecodesFromAnyOffset) {
  auto packed = [](int deltaPack, std::vector<uint8_t> data) {
    std::vector<uint8_t> file;
    PutText(file, "WSS0");
    Put32(file, static_cast<uint32_t>(deltaPack));
    PutFormat(file, 1, 1, 22050, 16);
    file.insert(file.end(), data.begin(), data.end());
    return OpenWssStream(Bytes(std::move(file)));
  };
  // Four-bit, high nibble first: 0x7E after 0 gives 0 (step 0) then 8192; 0xE0 adds 8192 and
  // -8192; nibble 15 has no step and leaves the sum; sums clamp to 16 bits on output only.
  const Ref<WaveStream> four = packed(4, {0x7E, 0xE0, 0xFF, 0xEE, 0xEE, 0xEE, 0x00, 0x00, 0x00});
  ASSERT_TRUE(four.NotNull());
  // Each of the 9 bytes holds two samples, and a sample decodes to two bytes: 9 x 2 x 2 = 36.
  EXPECT_EQ(four->GetUncompressedSize(), 36);
  // The running sum climbs past the 16-bit range to 57344 while the output stays at 32767. Six
  // steps of -8192 then bring it to 8192. Had the sum itself been clamped, the same steps would
  // have ended below zero.
  const std::vector<int16_t> expected4 = {0,     8192,  16384, 8192,  8192,  8192,  16384, 24576, 32767,
                                          32767, 32767, 32767, 32767, 32767, 32767, 24576, 16384, 8192};
  EXPECT_EQ(Samples(*four), expected4);
  // A read at another offset rebuilds the sum from the start; an odd offset starts mid-sample.
  int16_t at[2] = {};
  // Byte 14 is sample 7, the last one before the output reaches the limit.
  ASSERT_EQ(four->GetDataClipped(at, 14, 4), 4);
  EXPECT_EQ(at[0], 24576);
  EXPECT_EQ(at[1], 32767);
  uint8_t bytes[3] = {};
  // Byte 3 is the high byte of sample 1, and bytes 4 and 5 are the whole of sample 2.
  ASSERT_EQ(four->GetDataClipped(bytes, 3, 3), 3);
  EXPECT_EQ(bytes[0], 8192 >> 8);
  EXPECT_EQ(bytes[1], 16384 & 0xFF);
  EXPECT_EQ(bytes[2], 16384 >> 8);

  // Eight-bit: entry v is round(32768^(v/127)), negated below 0; -128 steps 0.
  const Ref<WaveStream> eight = packed(8, {1, 127, 0x80, static_cast<uint8_t>(-127), static_cast<uint8_t>(-1)});
  ASSERT_TRUE(eight.NotNull());
  const int step1 = static_cast<int>(std::lround(std::pow(32768.0, 1.0 / 127.0)));
  EXPECT_EQ(step1, 1);
  EXPECT_EQ(Samples(*eight), (std::vector<int16_t>{1, 32767, 32767, 1, 0}));
  EXPECT_EQ(DeltaStep8(64), static_cast<int>(std::lround(std::pow(32768.0, 64.0 / 127.0))));
  EXPECT_EQ(DeltaStep4(15), 0);

  // A long eight-bit file (small steps: the sum stays within 16 bits) read in jumps back and
  // ahead, across many of the predictor's checkpoints, gives what one read from the start gives.
  std::vector<uint8_t> noise(60000);
  // A fixed seed makes the noise the same in each run, so a failure can be repeated.
  uint32_t seed = 12345;
  for (uint8_t& b : noise) {
    seed = seed * 1103515245u + 12345u;
    // The remainder is 0 to 40, so the packed values lie between -20 and 20 and rise about as
    // often as they fall.
    b = static_cast<uint8_t>(static_cast<int8_t>(static_cast<int>(seed >> 16 & 0xFFFF) % 41 - 20));
  }
  const Ref<WaveStream> longEight = packed(8, noise);
  ASSERT_TRUE(longEight.NotNull());
  const std::vector<int16_t> whole = Samples(*longEight);
  ASSERT_EQ(whole.size(), noise.size());
  // The order matters: the reads go back and ahead, touch both sides of 4096, and take 37778 after
  // a read of 37777 and 37778, which means stepping back by one sample.
  for (const int sample : {50000, 4095, 4096, 8191, 59999, 0, 37777, 37778, 40960}) {
    int16_t got[2] = {};
    // Sample 59999 is the last, so only one can be asked for there; asking for two would return
    // fewer bytes than requested.
    const int want = std::min<int>(2, static_cast<int>(whole.size()) - sample);
    ASSERT_EQ(longEight->GetDataClipped(got, sample * 2, want * 2), want * 2) << sample;
    for (int i = 0; i < want; i++) EXPECT_EQ(got[i], whole[sample + i]) << sample + i;
  }

  // Another packing reads as silence.
  const Ref<WaveStream> bad = packed(3, {0x55, 0x55});
  // An unknown packing still opens. Its two data bytes count as one 16-bit sample, which reads as
  // 0.
  ASSERT_TRUE(bad.NotNull());
  EXPECT_EQ(Samples(*bad), (std::vector<int16_t>{0}));
}

namespace {

// A RIFF file from its chunks (id and body).
std::vector<uint8_t> Riff(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks) {
  std::vector<uint8_t> body;
  PutText(body, "WAVE");
  for (const auto& [id, data] : chunks) {
    PutText(body, id.c_str());
    // The size field leaves out the pad byte added below for an odd body.
    Put32(body, static_cast<uint32_t>(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    if (data.size() % 2 == 1) body.push_back(0);
  }
  std::vector<uint8_t> file;
  PutText(file, "RIFF");
  // The outer size covers "WAVE" and the chunks, but not the 8 bytes of "RIFF" and the size
  // itself.
  Put32(file, static_cast<uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}
// The length cuts or extends the 18-byte record: 16 drops the extra size, 14 also drops the bits,
// 12 drops the block too, and 20 adds two zero bytes.
std::vector<uint8_t> Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t length = 18) {
  std::vector<uint8_t> f;
  PutFormat(f, tag, channels, rate, bits);
  f.resize(length, 0);
  return f;
}

}  // namespace

TEST(WaveStreamTest, RiffWaveChunksAndFormats) {
  const std::vector<uint8_t> pcm = {0x01, 0x00, 0xFF, 0x7F};
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    bool opens;
    uint16_t bits;
  };
  // With no bits field, the width must come from the block: 4 bytes over 2 channels is 16 bits a
  // sample.
  std::vector<uint8_t> oldForm = Fmt(1, 2, 8000, 16, 14);
  // The "LIST" and "junk" chunks have odd lengths, 3 and 1, so a reader that ignored the pad byte
  // would look for the next chunk one byte too early.
  const std::vector<Case> cases = {
      {"plain fmt and data", Riff({{"fmt ", Fmt(1, 1, 22050, 16)}, {"data", pcm}}), true, 16},
      {"chunks skipped before fmt and data", Riff({{"LIST", {1, 2, 3}}, {"fmt ", Fmt(1, 1, 22050, 16)},
                                                    {"fact", {2, 0, 0, 0}}, {"junk", {9}}, {"data", pcm}}),
       true, 16},
      {"fmt with extra bytes", Riff({{"fmt ", Fmt(1, 1, 22050, 16, 20)}, {"data", pcm}}), true, 16},
      {"old 14-byte fmt gets its bits from the block", Riff({{"fmt ", oldForm}, {"data", pcm}}), true, 16},
      {"too short fmt", Riff({{"fmt ", Fmt(1, 1, 22050, 16, 12)}, {"data", pcm}}), false, 0},
      {"old fmt of another format", Riff({{"fmt ", Fmt(2, 1, 22050, 16, 16)}, {"data", pcm}}), false, 0},
      {"non-PCM", Riff({{"fmt ", Fmt(0x55, 2, 44100, 16)}, {"data", pcm}}), false, 0},
      {"no data chunk", Riff({{"fmt ", Fmt(1, 1, 22050, 16)}}), false, 0},
      {"no fmt chunk", Riff({{"data", pcm}}), false, 0},
  };
  for (const Case& c : cases) {
    const Ref<WaveStream> stream = OpenRiffWaveStream("test.wav", Bytes(c.file));
    ASSERT_EQ(stream.NotNull(), c.opens) << c.what;
    if (!c.opens) continue;
    WaveFormat format;
    stream->GetFormat(format);
    EXPECT_EQ(format.bitsPerSample, c.bits) << c.what;
    EXPECT_EQ(format.extraSize, 0) << c.what;
    EXPECT_EQ(Samples(*stream), (std::vector<int16_t>{1, 0x7FFF})) << c.what;
  }
  // A chunk whose size runs past the end of the file, and a cut RIFF header.
  std::vector<uint8_t> over = Riff({{"fmt ", Fmt(1, 1, 22050, 16)}, {"data", pcm}});
  // This is the low byte of the data chunk's size, just ahead of the 4 PCM bytes. The chunk now
  // claims 255 bytes where 4 remain.
  over[over.size() - pcm.size() - 4] = 0xFF;
  EXPECT_TRUE(OpenRiffWaveStream("over.wav", Bytes(over)).IsNull());
  EXPECT_TRUE(OpenRiffWaveStream("cut.wav", Bytes({'R', 'I', 'F', 'F', 0, 0})).IsNull());
  EXPECT_TRUE(OpenRiffWaveStream("missing.wav", nullptr).IsNull());
  // The extension picks the reader.
  EXPECT_TRUE(OpenWaveStream("a\\sound.WAV", Bytes(Riff({{"fmt ", Fmt(1, 1, 22050, 16)}, {"data", pcm}}))).NotNull());
  // Without "WSS0" the first 18 of the file's 50 bytes pass for the format record, and what
  // follows counts as data, not only the 4 PCM bytes.
  EXPECT_TRUE(OpenWaveStream("a\\sound.wss", Bytes(Riff({{"fmt ", Fmt(1, 1, 22050, 16)}, {"data", pcm}})))
                  ->GetUncompressedSize() > 4)
      << "read as a headerless .wss";
}

TEST(WaveStreamTest, OggDecodesWhatWasEncodedAndABadFileHasNoSize) {
  // 22050 frames at 22050 a second make one second of stereo sound, 4 bytes a frame.
  const Ref<WaveStream> stream = OpenWaveStream("music.ogg", Bytes(audio_test::EncodeOgg(22050)));
  ASSERT_TRUE(stream.NotNull());
  WaveFormat format;
  stream->GetFormat(format);
  EXPECT_EQ(format.channels, 2);
  EXPECT_EQ(format.samplesPerSec, 22050u);
  EXPECT_EQ(format.avgBytesPerSec, 22050u * 4);
  EXPECT_EQ(format.blockAlign, 4);
  EXPECT_EQ(stream->GetUncompressedSize(), 22050 * 4);
  EXPECT_FALSE(stream->ShouldStream(false)) << "a second is under 65536 samples";
  // The left channel follows the encoded sine; a read at another offset seeks to it.
  std::vector<int16_t> all(22050 * 2);
  ASSERT_EQ(stream->GetDataClipped(all.data(), 0, 22050 * 4), 22050 * 4);
  double error = 0.0;
  // The codec is lossy, so the mean error over 1000 frames is tested rather than each sample. The
  // left channel of frame i is at index 2 * i.
  for (int i = 1000; i < 2000; i++) error += std::abs(all[2 * i] / 32768.0 - 0.5 * std::sin(i * 0.05));
  EXPECT_LT(error / 1000, 0.02);
  std::vector<int16_t> later(200);
  ASSERT_EQ(stream->GetDataClipped(later.data(), 10000 * 4, 400), 400);
  // Frame 10000 starts at sample 20000 because the channels are interleaved, and the step of 2
  // compares the left channel only. The tolerance of 300 is under one per cent of full scale.
  for (int i = 0; i < 200; i += 2) EXPECT_NEAR(later[i], all[20000 + i], 300) << i;
  // An offset inside a frame starts at that byte: here the right channel of frame 12000.
  std::vector<int16_t> inside(100);
  // Byte 48002 is sample 24001, so the channels in `inside` are swapped compared with a read from
  // a frame's start.
  ASSERT_EQ(stream->GetDataClipped(inside.data(), 12000 * 4 + 2, 200), 200);
  for (int i = 0; i < 100; i++) EXPECT_NEAR(inside[i], all[24001 + i], 300) << i;

  EXPECT_TRUE(OpenOggStream(Bytes({'O', 'g', 'g', 'S', 1, 2, 3})).IsNull());
  // Built directly because OpenOggStream returns null for a bad file. The object remains usable:
  // it reports size 0 and a fixed mono 16-bit format, where 22000 x 2 gives the 44000 bytes a
  // second.
  WaveStreamOGG invalid(Bytes({'O', 'g', 'g', 'S', 0, 0}));
  EXPECT_FALSE(invalid.Valid());
  EXPECT_EQ(invalid.GetUncompressedSize(), 0);
  invalid.GetFormat(format);
  EXPECT_EQ(format.channels, 1);
  EXPECT_EQ(format.samplesPerSec, 22000u);
  EXPECT_EQ(format.avgBytesPerSec, 44000u);
  EXPECT_EQ(format.blockAlign, 2);
  // Starts as ones to show that the read clears the buffer even though it returns 0.
  int16_t none[4] = {1, 1, 1, 1};
  EXPECT_EQ(invalid.GetDataClipped(none, 0, 8), 0);
  EXPECT_EQ(none[3], 0);
}
