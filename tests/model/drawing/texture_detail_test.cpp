// The texture detail requests that drawing threads make at once: the largest detail wins and a
// texture waits in the bank's request list once per flush.

#include <gtest/gtest.h>

#include <cfloat>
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
