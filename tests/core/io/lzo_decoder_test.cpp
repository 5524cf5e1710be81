#include "core/io/lzo_decoder.hpp"

#include <gtest/gtest.h>
#include <lzo/lzo1x.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/io/qi_stream.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Compress999(const Bytes& in) {
  EXPECT_EQ(lzo_init(), LZO_E_OK);
  Bytes out(in.size() + in.size() / 16 + 67);
  std::vector<uint8_t> work(LZO1X_999_MEM_COMPRESS);
  lzo_uint outSize = out.size();
  EXPECT_EQ(lzo1x_999_compress(in.data(), in.size(), out.data(), &outSize, work.data()), LZO_E_OK);
  out.resize(outSize);
  return out;
}

Bytes Compress1(const Bytes& in) {
  EXPECT_EQ(lzo_init(), LZO_E_OK);
  Bytes out(in.size() + in.size() / 16 + 67);
  std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
  lzo_uint outSize = out.size();
  EXPECT_EQ(lzo1x_1_compress(in.data(), in.size(), out.data(), &outSize, work.data()), LZO_E_OK);
  out.resize(outSize);
  return out;
}

// Noise, text runs and long zero runs: every instruction kind of the format appears.
Bytes Mixed(size_t n, uint32_t seed) {
  Bytes b(n);
  uint32_t x = seed;
  for (size_t i = 0; i < n; i++) {
    x = x * 1664525u + 1013904223u;
    switch ((i / 700) % 4) {
      case 0: b[i] = static_cast<uint8_t>(x >> 24); break;
      case 1: b[i] = static_cast<uint8_t>("lorem ipsum dolor sit amet "[i % 27]); break;
      case 2: b[i] = 0; break;
      default: b[i] = static_cast<uint8_t>((x >> 28) + 'a'); break;
    }
  }
  return b;
}

int Decode(const Bytes& packed, size_t capacity, Bytes& out, uint32_t& produced, int64_t* endPos = nullptr) {
  out.assign(capacity, 0);
  QIStrStream in(packed.data(), static_cast<uint32_t>(packed.size()));
  const int r = Lzo1xDecodeStream(in, out.data(), static_cast<uint32_t>(capacity), produced);
  if (endPos) *endPos = in.Tell();
  return r;
}

}  // namespace

TEST(Lzo1xDecodeStream, DecodesWhatTheLibraryCompresses) {
  struct Case {
    const char* name;
    Bytes data;
  };
  const std::vector<Case> cases = {
      {"empty", {}},
      {"one byte", {42}},
      {"short text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'h', 'e', 'l', 'l', 'o'}},
      {"mixed 5000", Mixed(5000, 1)},
      {"mixed 300000", Mixed(300000, 2)},
      {"zeros", Bytes(200000, 0)},
      {"random", [] {
         Bytes b(70000);
         uint32_t x = 7;
         for (auto& v : b) v = static_cast<uint8_t>((x = x * 22695477u + 1u) >> 23);
         return b;
       }()},
  };
  for (const Case& c : cases) {
    for (int level = 0; level < 2; level++) {
      const Bytes packed = level == 0 ? Compress999(c.data) : Compress1(c.data);
      Bytes out;
      uint32_t produced = 0;
      int64_t end = 0;
      ASSERT_EQ(Decode(packed, c.data.size(), out, produced, &end), Lzo1xOK) << c.name << " " << level;
      EXPECT_EQ(produced, c.data.size()) << c.name;
      EXPECT_EQ(out, c.data) << c.name;
      EXPECT_EQ(end, static_cast<int64_t>(packed.size())) << c.name;
    }
  }
}

TEST(Lzo1xDecodeStream, LeavesTheInputRightAfterTheEndMarker) {
  const Bytes data = Mixed(3000, 3);
  Bytes packed = Compress999(data);
  const size_t blockEnd = packed.size();
  for (char c : std::string("TAIL")) packed.push_back(static_cast<uint8_t>(c));
  QIStrStream in(packed.data(), static_cast<uint32_t>(packed.size()));
  Bytes out(data.size());
  uint32_t produced = 0;
  ASSERT_EQ(Lzo1xDecodeStream(in, out.data(), static_cast<uint32_t>(out.size()), produced), Lzo1xOK);
  EXPECT_EQ(in.Tell(), static_cast<int64_t>(blockEnd));
  EXPECT_EQ(in.GetByte(), 'T');
}

TEST(Lzo1xDecodeStream, DecodesHandWrittenInstructions) {
  // 0x15: 4 literals; 0x6C: M2 of length 4 at distance 4; 0x11 0 0: the end marker.
  const Bytes m2 = {0x15, 'a', 'b', 'c', 'd', 0x6C, 0x00, 0x11, 0x00, 0x00};
  Bytes out;
  uint32_t produced = 0;
  ASSERT_EQ(Decode(m2, 8, out, produced), Lzo1xOK);
  EXPECT_EQ(std::string(out.begin(), out.end()), "abcdabcd");

  // 0x14: 3 literals straight into the trailing-literal path; then M3 (0x20 + length 5 - 2)
  // with distance 1 (le16 0) and 1 trailing literal (low bits 01); then the end marker.
  const Bytes m3 = {0x14, 'x', 'y', 'z', 0x23, 0x01, 0x00, '!', 0x11, 0x00, 0x00};
  ASSERT_EQ(Decode(m3, 9, out, produced), Lzo1xOK);
  EXPECT_EQ(produced, 9u);
  EXPECT_EQ(std::string(out.begin(), out.end()), "xyzzzzzz!");
}

TEST(Lzo1xDecodeStream, EndMarkerWithAnExtendedLength) {
  // A far match of distance 0 ends the stream whatever its length says, also when that length
  // (here 255 + 255 + 7 + 0x62 + 2, through two zero bytes) is far beyond the room left, as
  // liblzo2's checked decompressor has it: 8 literals filling the capacity, 0x10 0 0 0x62, then
  // le16 0.
  const Bytes packed = {0x05, 1, 2, 3, 4, 5, 6, 7, 8, 0x10, 0x00, 0x00, 0x62, 0x00, 0x00};
  Bytes out;
  uint32_t produced = 0;
  int64_t end = 0;
  ASSERT_EQ(Decode(packed, 8, out, produced, &end), Lzo1xOK);
  EXPECT_EQ(produced, 8u);
  EXPECT_EQ(end, static_cast<int64_t>(packed.size()));
  uint32_t consumed = 0;
  Bytes memory(8);
  ASSERT_EQ(Lzo1xDecodeMemory(packed.data(), static_cast<uint32_t>(packed.size()), memory.data(), 8, consumed, produced), Lzo1xOK);
  EXPECT_EQ(consumed, packed.size());
  EXPECT_EQ(memory, Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
  // The library agrees.
  ASSERT_EQ(lzo_init(), LZO_E_OK);
  Bytes peer(8);
  lzo_uint peerSize = peer.size();
  EXPECT_EQ(lzo1x_decompress_safe(packed.data(), packed.size(), peer.data(), &peerSize, nullptr), LZO_E_OK);
  EXPECT_EQ(peer, memory);
}

TEST(Lzo1xDecodeStream, RefusesMatchesBeforeTheStart) {
  // After the first 4 literals a code below 16 is a 3-byte match 0x801 bytes back.
  const Bytes bad = {0x15, 'a', 'b', 'c', 'd', 0x00, 0x00, 0x11, 0x00, 0x00};
  Bytes out;
  uint32_t produced = 0;
  EXPECT_EQ(Decode(bad, 100, out, produced), Lzo1xLookbehindOverrun);
  EXPECT_EQ(produced, 4u);
}

TEST(Lzo1xDecodeStream, NeverWritesPastTheCapacity) {
  const Bytes data = Mixed(20000, 4);
  const Bytes packed = Compress999(data);
  for (size_t capacity : {0u, 1u, 100u, 1399u, 19999u}) {
    Bytes out;
    uint32_t produced = 0;
    // `out` has exactly `capacity` bytes: the sanitizer catches any write beyond.
    EXPECT_EQ(Decode(packed, capacity, out, produced), Lzo1xOutputOverrun) << capacity;
    EXPECT_LE(produced, capacity);
  }
  const Bytes zeros = Compress999(Bytes(100000, 0));
  Bytes out;
  uint32_t produced = 0;
  EXPECT_EQ(Decode(zeros, 5000, out, produced), Lzo1xOutputOverrun);
}

TEST(Lzo1xDecodeStream, RefusesTruncatedInputAtEveryLength) {
  const Bytes data = Mixed(4000, 5);
  const Bytes packed = Compress999(data);
  for (size_t cut = 0; cut < packed.size(); cut++) {
    const Bytes part(packed.begin(), packed.begin() + static_cast<long>(cut));
    Bytes out;
    uint32_t produced = 0;
    EXPECT_NE(Decode(part, data.size(), out, produced), Lzo1xOK) << cut;
  }
}

TEST(Lzo1xDecodeStream, SurvivesCorruptedBytes) {
  const Bytes data = Mixed(6000, 6);
  const Bytes packed = Compress999(data);
  uint32_t x = 99;
  for (int trial = 0; trial < 300; trial++) {
    Bytes bad = packed;
    x = x * 1103515245u + 12345u;
    bad[x % bad.size()] ^= static_cast<uint8_t>(1u << ((x >> 16) % 8));
    Bytes out;
    uint32_t produced = 0;
    Decode(bad, data.size(), out, produced);
    EXPECT_LE(produced, data.size());
  }
}

// The memory form gives the stream form's results on the same bytes (and, on success, the same
// output): valid streams at every
// capacity around the data's length, every truncation and corrupted bytes, each into a buffer
// of exactly the capacity (so the sanitizer sees any write past it, and any read past the
// input in its own exact-size copy).
TEST(Lzo1xDecodeMemory, AgreesWithTheStreamForm) {
  auto check = [](const Bytes& packed, size_t capacity, const char* what) {
    Bytes a, b(capacity);
    uint32_t producedStream = 0, producedMemory = 0, consumed = 0;
    int64_t end = 0;
    const int stream = Decode(packed, capacity, a, producedStream, &end);
    const Bytes input(packed);  // exact size
    const int memory = Lzo1xDecodeMemory(input.data(), static_cast<uint32_t>(input.size()), b.data(),
                                         static_cast<uint32_t>(capacity), consumed, producedMemory);
    ASSERT_EQ(memory, stream) << what << " " << capacity;
    ASSERT_LE(producedMemory, capacity) << what;
    if (stream == Lzo1xOK) {
      ASSERT_EQ(producedMemory, producedStream) << what;
      EXPECT_EQ(consumed, end) << what;
      EXPECT_EQ(0, std::memcmp(a.data(), b.data(), producedStream)) << what;
    }
  };
  const Bytes data = Mixed(20000, 9);
  for (const Bytes& packed : {Compress999(data), Compress1(data)}) {
    for (size_t capacity : {data.size(), data.size() + 7, data.size() - 1, size_t(100), size_t(0)}) check(packed, capacity, "whole");
    for (size_t cut = 0; cut < packed.size(); cut += 37) check(Bytes(packed.begin(), packed.begin() + static_cast<long>(cut)), data.size(), "cut");
    uint32_t x = 7;
    for (int trial = 0; trial < 200; trial++) {
      Bytes bad = packed;
      x = x * 1103515245u + 12345u;
      bad[x % bad.size()] ^= static_cast<uint8_t>(1u << ((x >> 16) % 8));
      check(bad, data.size(), "corrupt");
    }
  }
}
