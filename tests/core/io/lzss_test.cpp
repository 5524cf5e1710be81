#include "core/io/lzss.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/small_window_stream.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds LZSS data from the format's description, independent of our encoder: items are
// literals or (distance, length) references, 8 per flag byte, then the checksum.
class LzssFixture {
public:
  void Literal(uint8_t b) {
    Item();
    data_[flagAt_] |= static_cast<uint8_t>(1u << bit_);
    data_.push_back(b);
    Emit(b);
    bit_++;
  }
  void Reference(int distance, int length) {
    Item();
    data_.push_back(static_cast<uint8_t>(distance & 0xFF));
    data_.push_back(static_cast<uint8_t>(((distance >> 4) & 0xF0) | (length - 3)));
    for (int k = 0; k < length; k++) Emit(window_[(r_ - distance + 4096) % 4096]);
    bit_++;
  }
  // The data with the checksum of the output appended (or a given one).
  Bytes Finish() const { return Finish(sum_); }
  Bytes Finish(uint32_t sum) const {
    Bytes out = data_;
    for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(sum >> (8 * i)));
    return out;
  }
  const Bytes& Output() const { return output_; }

private:
  void Item() {
    if (bit_ == 8) {
      flagAt_ = data_.size();
      data_.push_back(0);
      bit_ = 0;
    }
  }
  void Emit(uint8_t b) {
    output_.push_back(b);
    window_[r_] = b;
    r_ = (r_ + 1) % 4096;
    sum_ += b;
  }

  Bytes data_;
  Bytes output_;
  size_t flagAt_ = 0;
  int bit_ = 8;
  uint8_t window_[4096] = {};
  int r_ = 4078;
  uint32_t sum_ = 0;

public:
  LzssFixture() { std::memset(window_, 0x20, sizeof(window_)); }
};

Bytes Encode(const Bytes& in) {
  QOStrStream out;
  LzssEncodeMemory(out, in.data(), static_cast<uint32_t>(in.size()));
  return Bytes(out.str(), out.str() + out.pcount());
}

Bytes Mixed(size_t n) {
  Bytes b(n);
  uint32_t x = 12345;
  for (size_t i = 0; i < n; i++) {
    x = x * 1103515245u + 12345u;
    // Runs of repeated text among noise, so both literals and references appear.
    b[i] = (i / 300) % 2 ? static_cast<uint8_t>("the quick brown fox "[i % 20]) : static_cast<uint8_t>(x >> 24);
  }
  return b;
}

}  // namespace

TEST(Lzss, EncodesThreeLiterals) {
  const Bytes abc = {'a', 'b', 'c'};
  EXPECT_EQ(Encode(abc), (Bytes{0x07, 'a', 'b', 'c', 0x26, 0x01, 0x00, 0x00}));
  EXPECT_TRUE(Encode({}).empty());
}

TEST(Lzss, SpacesReferToThePrefilledWindow) {
  const Bytes spaces(20, 0x20);
  const Bytes packed = Encode(spaces);
  ASSERT_GE(packed.size(), 3u);
  EXPECT_EQ(packed[0] & 1, 0);             // the first item is a reference...
  EXPECT_EQ(packed[2] & 0x0F, 18 - 3);     // ...of length 18
  Bytes back(20);
  QIStrStream in(packed.data(), static_cast<uint32_t>(packed.size()));
  ASSERT_TRUE(LzssDecode(back.data(), 20, in));
  EXPECT_EQ(back, spaces);
  EXPECT_EQ(in.Tell(), static_cast<int64_t>(packed.size()));
}

TEST(Lzss, DecodesHandWrittenFixtures) {
  // Literals, an overlapping reference, a reference into the pre-filled spaces, and one whose
  // distance needs the high 4 bits.
  LzssFixture f;
  f.Literal('a');
  f.Literal('b');
  f.Reference(2, 4);  // "abab"
  f.Reference(4078 + 6 - 4000, 3);  // reaches back into the initial spaces
  for (int i = 0; i < 260; i++) f.Literal(static_cast<uint8_t>(i * 7 % 251));
  f.Reference(260, 18);
  f.Reference(1, 3);
  const Bytes packed = f.Finish();
  const Bytes& expected = f.Output();
  ASSERT_EQ(expected.size(), 2u + 4 + 3 + 260 + 18 + 3);
  EXPECT_EQ(expected[5], 'b');
  EXPECT_EQ(expected[6], ' ');

  Bytes out(expected.size());
  QIStrStream in(packed.data(), static_cast<uint32_t>(packed.size()));
  ASSERT_TRUE(LzssDecode(out.data(), static_cast<int>(out.size()), in));
  EXPECT_EQ(out, expected);

  QIStrStream skip(packed.data(), static_cast<uint32_t>(packed.size()));
  EXPECT_TRUE(LzssSkip(static_cast<int>(out.size()), skip));
  EXPECT_EQ(skip.Tell(), static_cast<int64_t>(packed.size()));
}

TEST(Lzss, ZeroLengthReadsNothing) {
  const uint8_t data[] = {1, 2, 3};
  QIStrStream in(data, 3);
  EXPECT_TRUE(LzssDecode(nullptr, 0, in));
  EXPECT_TRUE(LzssSkip(0, in));
  EXPECT_EQ(in.Tell(), 0);
}

struct BadLzss {
  const char* name;
  Bytes data;
  int n;
  const char* message;
};

class LzssRefuses : public ::testing::TestWithParam<BadLzss> {};

TEST_P(LzssRefuses, CorruptInputWithItsMessage) {
  const BadLzss& c = GetParam();
  test_support::RecordingFrameFunctions frame;
  // Exactly n bytes of heap: a write past them shows under the address sanitizer.
  std::vector<uint8_t> out(static_cast<size_t>(c.n));
  QIStrStream in(c.data.data(), static_cast<uint32_t>(c.data.size()));
  EXPECT_FALSE(LzssDecode(out.data(), c.n, in));
  EXPECT_TRUE(frame.AnyContains(c.message)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, LzssRefuses,
    ::testing::Values(
        BadLzss{"wrong checksum", {0x07, 'a', 'b', 'c', 0x27, 0x01, 0, 0}, 3, "Checksum"},
        BadLzss{"ends inside a group", {0x07, 'a', 'b'}, 3, "LZW: stream read failed"},
        BadLzss{"ends inside a reference", {0x00, 0x01}, 3, "LZW: stream read failed"},
        BadLzss{"no flag byte", {}, 3, "LZW: stream read failed"},
        BadLzss{"reference too long", {0x00, 0x01, 0x0F}, 5, "LZW overflow"},
        BadLzss{"checksum missing", {0x07, 'a', 'b', 'c', 0x26}, 3, "LZW: end of stream"}));

TEST(Lzss, RoundTripsManySizes) {
  for (size_t n : {1u, 2u, 17u, 18u, 19u, 100u, 4095u, 4096u, 4097u, 5000u, 70000u}) {
    const Bytes data = Mixed(n);
    const Bytes packed = Encode(data);
    Bytes back(n);
    QIStrStream in(packed.data(), static_cast<uint32_t>(packed.size()));
    ASSERT_TRUE(LzssDecode(back.data(), static_cast<int>(n), in)) << n;
    EXPECT_EQ(back, data) << n;
    EXPECT_EQ(in.Tell(), static_cast<int64_t>(packed.size())) << n;
  }
  const Bytes zeros(100000, 0);
  const Bytes packed = Encode(zeros);
  EXPECT_LT(packed.size(), zeros.size() / 7);
  Bytes back(zeros.size());
  QIStrStream in(packed.data(), static_cast<uint32_t>(packed.size()));
  ASSERT_TRUE(LzssDecode(back.data(), static_cast<int>(back.size()), in));
  EXPECT_EQ(back, zeros);
}

TEST(Lzss, TruncatedEncodingIsRefusedAtEveryLength) {
  test_support::RecordingFrameFunctions frame;
  const Bytes data = Mixed(700);
  const Bytes packed = Encode(data);
  for (size_t cut = 0; cut < packed.size(); cut++) {
    std::vector<uint8_t> out(data.size());
    QIStrStream in(packed.data(), static_cast<uint32_t>(cut));
    EXPECT_FALSE(LzssDecode(out.data(), static_cast<int>(out.size()), in)) << cut;
  }
}

// References of every distance class (into the pre-filled spaces, across the start of the
// output, overlapping their own bytes, distance 0 = 4,096 back), read through windows of many
// sizes; the output buffer has the exact size so that any overrun is caught by the sanitizer.
TEST(Lzss, DecodesReferencesOfEveryKindThroughAnyWindowSize) {
  LzssFixture f;
  uint32_t x = 2024;
  auto next = [&x](uint32_t n) {
    x = x * 1664525u + 1013904223u;
    return (x >> 8) % n;
  };
  f.Reference(4000, 18);  // before the first output byte: spaces only
  f.Literal('a');
  f.Reference(30, 18);  // partly spaces, partly the output's first byte
  f.Reference(1, 18);   // overlaps itself
  for (int i = 0; i < 3000; i++) {
    switch (next(5)) {
      case 0: f.Literal(static_cast<uint8_t>(next(256))); break;
      case 1: f.Reference(static_cast<int>(next(4096)), 3 + static_cast<int>(next(16))); break;
      case 2: f.Reference(static_cast<int>(1 + next(17)), 3 + static_cast<int>(next(16))); break;
      case 3: f.Reference(0, 3 + static_cast<int>(next(16))); break;
      default: f.Literal(' '); break;
    }
  }
  const Bytes packed = f.Finish();
  const Bytes& expected = f.Output();
  for (uint32_t step : {1u, 2u, 3u, 7u, 16u, 17u, 18u, 100u, 4096u, 1u << 20}) {
    SmallWindowStream in(packed, step);
    Bytes out(expected.size());
    ASSERT_TRUE(LzssDecode(out.data(), static_cast<int>(out.size()), in)) << step;
    EXPECT_EQ(out, expected) << step;
    EXPECT_EQ(in.Tell(), static_cast<int64_t>(packed.size())) << step;
    SmallWindowStream skipped(packed, step);
    ASSERT_TRUE(LzssSkip(static_cast<int>(expected.size()), skipped)) << step;
    EXPECT_EQ(skipped.Tell(), static_cast<int64_t>(packed.size())) << step;
  }
}
