// The texture bank's used list under drawing workers that raise requests on the same textures
// at once: each texture is queued once with one reference, the largest report wins, and a flush
// running meanwhile loses neither a texture nor a reference.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "render_base/texture_bank.hpp"

namespace {

constexpr int kWorkers = 4;
constexpr int kTextures = 16;
constexpr int kRounds = 2000;

class TextureUsedList : public ::testing::Test {
protected:
  void SetUp() override {
    for (int i = 0; i < kTextures; i++) textures_.push_back(bank_.Load(("data\\t" + std::to_string(i) + ".taa").c_str()));
  }
  // The area worker w reports for texture t in round r; the largest is worker kWorkers - 1's
  // last round.
  static float Area(int w, int t, int r) { return 1.0f + static_cast<float>(r * kWorkers + w) + 0.001f * t; }

  PlainTextBank bank_;
  std::vector<Ref<Texture>> textures_;
};

TEST_F(TextureUsedList, WorkersQueueEachTextureOnceAndKeepTheLargestArea) {
  std::atomic<int> ready{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; w++) {
    workers.emplace_back([&, w] {
      ready.fetch_add(1);
      // Yield while waiting: a bare spin starves the other workers on a loaded machine.
      while (ready.load() < kWorkers) std::this_thread::yield();
      for (int r = 0; r < kRounds; r++) {
        for (int t = 0; t < kTextures; t++) textures_[(t + w) % kTextures]->RequestDrawDetail(1.0f, Area(w, (t + w) % kTextures, r), 1);
      }
    });
  }
  for (std::thread& t : workers) t.join();

  EXPECT_EQ(bank_.UsedList().Depth(), static_cast<uint32_t>(kTextures));
  for (int t = 0; t < kTextures; t++) {
    EXPECT_TRUE(textures_[t]->IsQueued());
    EXPECT_EQ(textures_[t]->RefCounter(), 2);  // ours and the list's
    EXPECT_FLOAT_EQ(textures_[t]->DrawDetail(), Area(kWorkers - 1, t, kRounds - 1));
  }
  EXPECT_EQ(bank_.UsedList().Process(), kTextures);
  for (int t = 0; t < kTextures; t++) {
    EXPECT_FALSE(textures_[t]->IsQueued());
    EXPECT_EQ(textures_[t]->RefCounter(), 1);
    EXPECT_LT(textures_[t]->WantedDrawLevel(), Texture::kNoLevelWanted);
  }
}

TEST_F(TextureUsedList, FlushesWhileWorkersPushLoseNothing) {
  std::atomic<int> running{kWorkers};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; w++) {
    workers.emplace_back([&, w] {
      for (int r = 0; r < kRounds; r++) {
        // Areas that keep rising, so that every report after a flush queues again.
        for (int t = 0; t < kTextures; t++) textures_[t]->RequestDrawDetail(1.0f, Area(w, t, r), 0);
      }
      running.fetch_sub(1);
    });
  }
  int processed = 0;
  while (running.load() > 0) processed += bank_.UsedList().Process();
  for (std::thread& t : workers) t.join();
  processed += bank_.UsedList().Process();

  EXPECT_GE(processed, kTextures);
  EXPECT_EQ(bank_.UsedList().Depth(), 0u);
  for (int t = 0; t < kTextures; t++) {
    EXPECT_FALSE(textures_[t]->IsQueued());
    EXPECT_EQ(textures_[t]->RefCounter(), 1);
  }
}

TEST_F(TextureUsedList, LoadsLastReleasesAndFreesOnManyThreadsKeepOneTexturePerName) {
  textures_.clear();  // every texture lives only while a worker holds it
  std::atomic<int> running{kWorkers};
  std::atomic<int> mismatches{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; w++) {
    workers.emplace_back([&, w] {
      for (int r = 0; r < kRounds / 4; r++) {
        const std::string name = "data\\t" + std::to_string((r + w) % kTextures) + ".taa";
        Ref<Texture> a = bank_.Load(name.c_str());
        a->RequestDrawDetail(1.0f, Area(w, 0, r), 0);
        Ref<Texture> b = bank_.Load(name.c_str());
        if (a.GetRef() != b.GetRef()) mismatches.fetch_add(1);
        if (r % 16 == w) bank_.Free(Texture::kCacheSize);
      }
      running.fetch_sub(1);
    });
  }
  while (running.load() > 0) {
    bank_.UsedList().Process();
    bank_.CacheFrame();
  }
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(mismatches.load(), 0);
  bank_.UsedList().Process();
  EXPECT_LE(bank_.CachedCount(), kTextures);
  bank_.ClearCache();
  EXPECT_EQ(bank_.CachedCount(), 0);
}

TEST_F(TextureUsedList, TheLastReleaseOfAQueuedTextureWaitsForTheFlush) {
  Texture* t = textures_[0];
  ASSERT_TRUE(t->RequestDrawDetail(1.0f, 2.0f, 0));
  EXPECT_FALSE(t->RequestDrawDetail(1.0f, 1.0f, 0));  // smaller: no change, no second queue
  textures_[0].Free();
  EXPECT_EQ(bank_.CachedCount(), 0);  // the list still holds it
  bank_.ReleaseUsedList();
  EXPECT_EQ(bank_.CachedCount(), 1);
  EXPECT_FALSE(t->IsQueued());
}

}  // namespace
