// The video file ring: the main thread's fill reads the file in chunks until the ring holds all
// it can, never over a slot the decoder has not read yet; the decoder reads the chunks in order.

#include "render/textures/video_buffers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/io/qi_stream.hpp"

namespace {

constexpr int kChunk = 4096;  // the bytes of one chunk
constexpr int kRing = 256;    // the chunks the ring holds

// A file of `chunks` whole chunks and `tail` bytes more, each chunk's bytes its number's low
// byte and, in its second byte, its high byte.
std::vector<uint8_t> File(int chunks, int tail) {
  std::vector<uint8_t> bytes(static_cast<size_t>(chunks) * kChunk + static_cast<size_t>(tail));
  for (size_t i = 0; i < bytes.size(); i++) {
    const size_t chunk = i / kChunk;
    bytes[i] = static_cast<uint8_t>(i % kChunk == 1 ? chunk >> 8 : chunk);
  }
  return bytes;
}

int ChunkNumber(const uint8_t* chunk) { return chunk[0] | (chunk[1] << 8); }

TEST(VideoBuffers, TheFillStopsAtAFullRingAndTheReadsComeInOrder) {
  const int chunks = kRing + 44;
  const std::vector<uint8_t> file = File(chunks, 100);
  Ref<VideoBufferInfo> ring = new VideoBufferInfo(
      nullptr, std::make_unique<QIStrStream>(file.data(), static_cast<uint32_t>(file.size())));
  std::vector<uint8_t> out(kChunk);
  // One fill: exactly a ring of chunks, the first one still there to read.
  ring->Fill();
  for (int i = 0; i < kRing; i++) {
    ASSERT_EQ(ring->Read(out.data(), kChunk), kChunk) << i;
    ASSERT_EQ(ChunkNumber(out.data()), i);
  }
  EXPECT_EQ(ring->Read(out.data(), kChunk), 0);
  EXPECT_FALSE(ring->IsFinished());

  // Half a ring read and a fill again: the fill tops up as far as the reader has freed.
  ring->Fill();
  for (int i = kRing; i < kRing + 10; i++) {
    ASSERT_EQ(ring->Read(out.data(), kChunk), kChunk);
    EXPECT_EQ(ChunkNumber(out.data()), i);
  }
  ring->Fill();
  for (int i = kRing + 10; i < chunks; i++) {
    ASSERT_EQ(ring->Read(out.data(), kChunk), kChunk);
    EXPECT_EQ(ChunkNumber(out.data()), i);
  }
  // The file's short last chunk gives only its bytes, and then the ring has ended.
  EXPECT_EQ(ring->Read(out.data(), kChunk), 100);
  EXPECT_EQ(ChunkNumber(out.data()), chunks);
  EXPECT_TRUE(ring->IsFinished());
  EXPECT_EQ(ring->Read(out.data(), kChunk), 0);
}

TEST(VideoBuffers, AFillAfterOneReadWritesOneChunkIntoTheFreedSlot) {
  const std::vector<uint8_t> file = File(kRing + 3, 0);
  Ref<VideoBufferInfo> ring = new VideoBufferInfo(
      nullptr, std::make_unique<QIStrStream>(file.data(), static_cast<uint32_t>(file.size())));
  std::vector<uint8_t> out(kChunk);
  ring->Fill();
  ASSERT_EQ(ring->Read(out.data(), kChunk), kChunk);
  EXPECT_EQ(ChunkNumber(out.data()), 0);
  ring->Fill();  // one slot free: chunk 256 goes there, chunk 1 stays next
  ASSERT_EQ(ring->Read(out.data(), kChunk), kChunk);
  EXPECT_EQ(ChunkNumber(out.data()), 1);
  for (int i = 2; i <= kRing; i++) {
    ASSERT_EQ(ring->Read(out.data(), kChunk), kChunk);
    EXPECT_EQ(ChunkNumber(out.data()), i);
  }
  EXPECT_EQ(ring->Read(out.data(), kChunk), 0);
  // A read asks for fewer bytes than a chunk: it gets only those.
  ring->Fill();
  EXPECT_EQ(ring->Read(out.data(), 10), 10);
  EXPECT_EQ(ChunkNumber(out.data()), kRing + 1);
}

// The decoder's thread reads while the main thread fills: every chunk arrives once and in order,
// the fill never passing a slot the reader has not freed.
TEST(VideoBuffers, AReaderOnItsOwnThreadGetsEveryChunkInOrder) {
  const int chunks = 3 * kRing + 17;
  const std::vector<uint8_t> file = File(chunks, 5);
  Ref<VideoBufferInfo> ring = new VideoBufferInfo(
      nullptr, std::make_unique<QIStrStream>(file.data(), static_cast<uint32_t>(file.size())));
  std::atomic<bool> done{false};
  int wrong = -1, got = 0;
  std::thread decoder([&] {
    std::vector<uint8_t> out(kChunk);
    while (got <= chunks) {
      const int n = ring->Read(out.data(), kChunk);
      if (n == 0) {
        std::this_thread::yield();
        continue;
      }
      if (wrong < 0 && (ChunkNumber(out.data()) != got || n != (got < chunks ? kChunk : 5))) wrong = got;
      ++got;
    }
    done.store(true, std::memory_order_release);
  });
  while (!done.load(std::memory_order_acquire)) {
    ring->Fill();
    std::this_thread::yield();
  }
  decoder.join();
  EXPECT_EQ(wrong, -1);
  EXPECT_EQ(got, chunks + 1);
  EXPECT_TRUE(ring->IsFinished());
}

}  // namespace
