// The texture detail requests that drawing threads make at once: the largest detail wins and a
// texture waits in the bank's request list once per flush, also while the bank flushes the list.
// Also built under ThreadSanitizer (tests/tsan) with the render front's base library.

#include <gtest/gtest.h>

#include <cfloat>
#include <atomic>
#include <cmath>
#include <latch>
#include <thread>
#include <vector>

#include "render_base/texture.hpp"
#include "render_base/texture_bank.hpp"

namespace {

class TextureDetail : public ::testing::Test {
protected:
  TextureDetail() { TextureRequests().Process(); }
  ~TextureDetail() override { TextureRequests().Process(); }
};

TEST_F(TextureDetail, ConcurrentRequestsKeepTheLargestAndQueueOnce) {
  constexpr int kThreads = 8;
  constexpr int kRequests = 2000;
  for (int round = 0; round < 3; round++) {
    Ref<Texture> texture = new Texture("t.paa");
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        // Thread t asks for areas t + 1, ..., over the same distance 2; thread 7 the largest.
        for (int i = 0; i < kRequests; i++) texture->RequestDrawDetail(2.0f, float(t + 1) * (1.0f + i * 1e-4f), 0);
      });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_FLOAT_EQ(texture->DrawDetail(), 8.0f * (1.0f + (kRequests - 1) * 1e-4f) / 2.0f);
    EXPECT_TRUE(texture->IsQueued());
    EXPECT_EQ(TextureRequests().Depth(), 1u);
    EXPECT_EQ(TextureRequests().Process(), 1);
    EXPECT_FALSE(texture->IsQueued());
    EXPECT_EQ(texture->DrawDetail(), 0.0f);
  }
}

// Drawing threads raise the details of shared textures and queue them while the main thread
// flushes the request list: every texture ends wanting the level of the largest detail asked of
// it, and none is left queued or counted twice.
TEST_F(TextureDetail, RequestsWhileTheBankFlushesEndAtTheLargestDetail) {
  constexpr int kThreads = 4;
  constexpr int kTextures = 3;
  constexpr int kRequests = 3000;
  Ref<Texture> textures[kTextures];
  for (int k = 0; k < kTextures; k++) {
    textures[k] = new Texture("shared.paa");
    textures[k]->SetLevel0Size(1.0f);
  }
  std::latch start(kThreads + 1);
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      // Thread t asks texture k for areas rising to (t + 1) x (k + 1) x 4 over distance 1 for
      // drawing, and for the query detail at distance 2.
      for (int i = 1; i <= kRequests; i++) {
        for (int k = 0; k < kTextures; k++) {
          const float area = float((t + 1) * (k + 1)) * 4.0f * float(i) / float(kRequests);
          textures[k]->RequestDrawDetail(1.0f, area, static_cast<uint8_t>(t));
          textures[k]->RequestDetail(2.0f, area, static_cast<uint8_t>(t), nullptr);
        }
      }
      finished.fetch_add(1);
    });
  }
  start.arrive_and_wait();
  int flushed = 0;
  while (finished.load() < kThreads) flushed += TextureRequests().Process();
  for (std::thread& t : threads) t.join();
  flushed += TextureRequests().Process();
  EXPECT_GE(flushed, kTextures);
  EXPECT_EQ(TextureRequests().Depth(), 0u);
  for (int k = 0; k < kTextures; k++) {
    SCOPED_TRACE(k);
    EXPECT_FALSE(textures[k]->IsQueued());
    EXPECT_EQ(textures[k]->DrawDetail(), 0.0f);
    EXPECT_EQ(textures[k]->QueryDetail(), 0.0f);
    // The largest area is 16 (k + 1): -0.5 log2 of the detail, the query detail at twice the
    // distance (the camera's detail factor is 1).
    const float largest = 16.0f * float(k + 1);
    EXPECT_NEAR(textures[k]->WantedDrawLevel(), -0.5f * std::log2(largest), 1e-5f);
    EXPECT_NEAR(textures[k]->WantedQueryLevel(), -0.5f * std::log2(largest / 2.0f), 1e-5f);
    // Only the list held the textures while they waited.
    EXPECT_EQ(textures[k]->RefCounter(), 1);
  }
}

TEST_F(TextureDetail, TwoRequestsLeaveTheLargerAndFlushTurnsItIntoALevel) {
  Ref<Texture> texture = new Texture("t.paa");
  texture->SetLevel0Size(1.0f);
  EXPECT_TRUE(texture->RequestDrawDetail(1.0f, 4.0f, 0));
  EXPECT_TRUE(texture->RequestDrawDetail(1.0f, 9.0f, 0));
  EXPECT_FALSE(texture->RequestDrawDetail(1.0f, 4.0f, 0));
  EXPECT_FLOAT_EQ(texture->DrawDetail(), 9.0f);
  EXPECT_EQ(TextureRequests().Process(), 1);
  // -0.5 log2(9) with no bias.
  EXPECT_NEAR(texture->WantedDrawLevel(), -0.5f * std::log2(9.0f), 1e-5f);
  // A coarser request later does not raise the wanted level again; a finer one lowers it.
  texture->RequestDrawDetail(1.0f, 1.0f, 0);
  TextureRequests().Process();
  EXPECT_NEAR(texture->WantedDrawLevel(), -0.5f * std::log2(9.0f), 1e-5f);
  texture->RequestDrawDetail(0.0f, 1.0f, 0);
  EXPECT_EQ(texture->DrawDetail(), FLT_MAX);
  TextureRequests().Process();
  // The largest float: -0.5 log2(2^128).
  EXPECT_NEAR(texture->WantedDrawLevel(), -64.0f, 1e-3f);
}

TEST_F(TextureDetail, ReadinessQueries) {
  Ref<Texture> texture = new Texture("t.paa");
  texture->SetLoadedDetail(0.5f, 2.0f);
  struct Case {
    float distance, area;
    bool ready;
    float factor;
  };
  // Ready while k x area <= loaded x distance (k = 1); the factor shrinks to what is loaded.
  const Case cases[] = {{4.0f, 2.0f, true, 1.0f}, {1.0f, 2.0f, false, 0.25f}, {2.0f, 1.0f, true, 1.0f}};
  for (const Case& c : cases) {
    float factor = 1.0f;
    EXPECT_EQ(texture->Request(c.distance, c.area, 0, &factor), c.ready) << c.distance << " " << c.area;
    EXPECT_FLOAT_EQ(factor, c.factor);
  }
  EXPECT_FLOAT_EQ(texture->QueryDetail(), 2.0f);

  // Distance 0 asks for the whole texture.
  EXPECT_FALSE(texture->Request(0.0f, 1.0f, 0, nullptr));
  EXPECT_EQ(texture->WantedDrawLevel(), 0.0f);
  texture->SetLoadedDetail(2.0f, 2.0f);
  EXPECT_TRUE(texture->Request(0.0f, 1.0f, 0, nullptr));

  // A texture that cannot stream is never ready.
  texture->SetCanStream(false);
  float factor = 1.0f;
  EXPECT_FALSE(texture->Request(4.0f, 1.0f, 0, &factor));
  EXPECT_EQ(factor, 0.0f);
}

}  // namespace
