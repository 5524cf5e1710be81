// The texture bank's cache of released textures: what a last release keeps, how the age steps
// move it, what the heap gets back and in which order, and a lock that keeps one texture.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render_base/texture_bank.hpp"

namespace {

std::vector<std::string> gDeleted;

// A texture with four mipmap levels that notes its deletion.
class LevelTexture : public Texture {
public:
  using Texture::Texture;
  ~LevelTexture() override { gDeleted.push_back(GetName().IsEmpty() ? "<source>" : GetName().CStr()); }
  int MipmapCount() const override { return 4; }
  void LoadHeaders() override { headerLoads++; }
  int loaded = 4;  // the finest level loaded; 4: none
  int headerLoads = 0;
};

Ref<Texture> MakeLevelTexture(const char* name) { return Ref<Texture>(new LevelTexture(name)); }

// A renderer-like bank: a request loads one level finer than what is there (towards the wanted
// level), so detail arrives level by level.
class LevelBank : public PlainTextBank {
public:
  LevelBank() { SetMaker(&MakeLevelTexture); }
  Ref<Texture> CreateTexture(ITextureSource*) override { return Ref<Texture>(new LevelTexture("")); }
  MipInfo UseMipmap(Texture* texture, int levelA, int levelB, int) override {
    auto* t = static_cast<LevelTexture*>(texture);
    if (t->loaded > levelB) t->loaded--;
    return GetLoadedMipmap(texture);
  }
  MipInfo GetLoadedMipmap(Texture* texture) override {
    auto* t = static_cast<LevelTexture*>(texture);
    return t->loaded < t->MipmapCount() ? MipInfo{t, t->loaded} : MipInfo{nullptr, t->MipmapCount()};
  }
};

class TextureCache : public ::testing::Test {
protected:
  void SetUp() override { gDeleted.clear(); }
  LevelBank bank_;
};

TEST_F(TextureCache, ANamedTextureComesBackFromTheCacheAndAnUnnamedOneIsDeleted) {
  Ref<Texture> made = bank_.CreateTexture(nullptr);
  made.Free();
  EXPECT_EQ(gDeleted, std::vector<std::string>{"<source>"});

  Ref<Texture> named = bank_.Load("data\\a.taa");
  Texture* first = named;
  named.Free();
  EXPECT_EQ(bank_.CachedCount(), 1);
  EXPECT_EQ(bank_.CacheMemory(), static_cast<size_t>(Texture::kCacheSize));
  Ref<Texture> again = bank_.Load("data\\a.taa");
  EXPECT_EQ(again.GetRef(), first);
  EXPECT_EQ(bank_.CachedCount(), 0);
  EXPECT_EQ(gDeleted.size(), 1u);
}

TEST_F(TextureCache, AgeStepsMoveAReleasedTextureIntoTheOlderLists) {
  bank_.Load("data\\a.taa");  // released at once
  const LruCache<Texture>& cache = bank_.Cache();
  EXPECT_EQ(cache.GenerationCount(0), 1);
  EXPECT_EQ(bank_.CacheMemoryRecent(), 80u);
  bank_.CacheFrame();
  EXPECT_EQ(cache.GenerationCount(1), 1);
  EXPECT_EQ(bank_.CacheMemoryRecent(), 80u);
  bank_.CacheFrame();
  EXPECT_EQ(cache.GenerationCount(2), 1);
  EXPECT_EQ(bank_.CacheMemoryRecent(), 0u);
  EXPECT_EQ(bank_.CacheMemory(), 80u);
  EXPECT_EQ(bank_.Free(1), 80u);
  EXPECT_EQ(bank_.CacheMemory(), 0u);
  EXPECT_EQ(bank_.Free(1), 0u);
}

TEST_F(TextureCache, RequestedLevelByLevelThenFreedOldestFirstUnderABudgetWithALockedOneKept) {
  const char* names[] = {"data\\a.taa", "data\\b.taa", "data\\c.taa", "data\\d.taa", "data\\e.taa"};
  std::vector<Ref<Texture>> held;
  for (const char* name : names) held.push_back(bank_.Load(name));
  for (Ref<Texture>& t : held) {
    // Each request brings one more level, down to the wanted finest one.
    for (int expected = 3; expected >= 0; expected--) {
      EXPECT_EQ(bank_.UseMipmap(t, 0, 0, 100).level, expected);
    }
    EXPECT_EQ(bank_.UseMipmap(t, 0, 0, 100).level, 0);
  }
  // a and b go in one frame, c and d in the next; e stays in use.
  held[0].Free();
  held[1].Free();
  bank_.CacheFrame();
  held[2].Free();
  held[3].Free();
  Texture* b = bank_.Load(names[1]);  // taken back and released again: now the newest
  EXPECT_EQ(b->RefCounter(), 0);
  EXPECT_EQ(bank_.CachedCount(), 4);

  Ref<Texture> taken = bank_.TakeCached(names[2]);
  ASSERT_NE(taken, nullptr);
  Texture* c = taken;
  EXPECT_EQ(bank_.CachedCount(), 3);
  bank_.LockTexture(c);  // held by the lock alone once its reference goes
  taken.Free();
  EXPECT_EQ(bank_.CachedCount(), 3);

  // A budget that needs two textures' worth back takes the two oldest: a, then d.
  EXPECT_EQ(bank_.Free(2 * Texture::kCacheSize), 160u);
  EXPECT_EQ(gDeleted, (std::vector<std::string>{"data\\a.taa", "data\\d.taa"}));
  EXPECT_EQ(bank_.FreeAll(), 80u);
  EXPECT_EQ(gDeleted.back(), "data\\b.taa");
  EXPECT_EQ(held[4]->RefCounter(), 1);

  // The lock's end hands the texture back to the cache.
  bank_.UnlockTexture(c);
  EXPECT_EQ(bank_.CachedCount(), 1);
  EXPECT_EQ(bank_.Load(names[2]).GetRef(), c);
}

TEST_F(TextureCache, LockingAnUncachedTextureLoadsItsHeadersOnceAndNests) {
  Ref<Texture> t = bank_.Load("data\\a.taa");
  auto& level = static_cast<LevelTexture&>(*t);
  bank_.LockTexture(t);
  bank_.LockTexture(t);
  EXPECT_EQ(level.headerLoads, 1);
  EXPECT_EQ(t->LockCount(), 2);
  bank_.UnlockTexture(t);
  t.Free();
  EXPECT_EQ(bank_.CachedCount(), 0);  // still locked
  bank_.UnlockTexture(&level);
  EXPECT_EQ(bank_.CachedCount(), 1);
}

TEST_F(TextureCache, ClearAndDropDeleteOnlyCachedTextures) {
  Ref<Texture> live = bank_.Load("data\\live.taa");
  bank_.Load("data\\x.taa");
  bank_.Load("data\\y.taa");
  EXPECT_FALSE(bank_.DropCached("data\\live.taa"));
  EXPECT_TRUE(bank_.DropCached("data\\y.taa"));
  EXPECT_FALSE(bank_.DropCached("data\\y.taa"));
  bank_.ClearCache();
  EXPECT_EQ(gDeleted, (std::vector<std::string>{"data\\y.taa", "data\\x.taa"}));
  EXPECT_EQ(bank_.Load("data\\live.taa").GetRef(), live.GetRef());
}

TEST_F(TextureCache, MipBiasSetsTheAreaFactor) {
  bank_.SetMipBias(1.0f);
  EXPECT_FLOAT_EQ(bank_.GetAreaFactor(), 0.25f);
  bank_.SetMipBias(-0.5f);
  EXPECT_FLOAT_EQ(bank_.GetAreaFactor(), 2.0f);
}

TEST_F(TextureCache, TheRequestRecordStartsEmptyAndLevelsFollowTheBanksMipBias) {
  Ref<Texture> t = bank_.Load("data\\level.taa");
  // Nothing wanted: both levels 1000.
  EXPECT_EQ(t->WantedDrawLevel(), 1000.0f);
  EXPECT_EQ(t->WantedQueryLevel(), 1000.0f);
  t->SetLevel0Size(16.0f);
  // level = bias - 0.5 x log2(area / level-0 pixels); bias + 20 for an area of nothing.
  EXPECT_FLOAT_EQ(t->LevelForDetail(4.0f), 1.0f);
  EXPECT_FLOAT_EQ(t->LevelForDetail(0.0f), 20.0f);
  bank_.SetMipBias(1.0f);
  EXPECT_FLOAT_EQ(t->LevelForDetail(4.0f), 2.0f);
  EXPECT_FLOAT_EQ(t->LevelForDetail(0.0f), 21.0f);
  t->RequestDrawDetail(1.0f, 64.0f, 0);
  bank_.ProcessRequests();
  EXPECT_FLOAT_EQ(t->WantedDrawLevel(), 0.0f);

  // The request flags gather every request's flags; naming a texture resets the record.
  t->RequestDrawDetail(1.0f, 128.0f, 0x1);
  t->RequestDrawDetail(1.0f, 256.0f, 0x4);
  t->RequestDrawDetail(1.0f, 512.0f, 0);
  EXPECT_EQ(t->RequestFlags(), 0x5);
  bank_.ProcessRequests();
  Ref<Texture> unnamed = bank_.CreateTexture(nullptr);
  unnamed->RequestDrawDetail(1.0f, 64.0f, 0x2);
  // A texture made from a source queues on the current bank's list.
  CurrentTextBank()->ProcessRequests();
  EXPECT_LT(unnamed->WantedDrawLevel(), 1000.0f);
  unnamed->InitName("data\\named.taa");
  EXPECT_EQ(unnamed->RequestFlags(), 0);
  EXPECT_EQ(unnamed->WantedDrawLevel(), 1000.0f);

  // Levels are measured against the pixel count of level 0: 8 x 4 here.
  unnamed->SetLevel0Dimensions(8, 4);
  EXPECT_FLOAT_EQ(unnamed->LevelForDetail(32.0f), 0.0f);
  EXPECT_FLOAT_EQ(unnamed->LevelForDetail(2.0f), 2.0f);
}

TEST_F(TextureCache, TexturesOutliveTheirBankAsPlainObjects) {
  Ref<Texture> kept;
  {
    LevelBank bank;
    kept = bank.Load("data\\kept.taa");
    bank.Load("data\\gone.taa");
    ASSERT_TRUE(kept->RequestFull(false));  // queued on the bank's used list
  }
  EXPECT_EQ(gDeleted, std::vector<std::string>{"data\\gone.taa"});
  EXPECT_EQ(kept->GetBank(), nullptr);
  EXPECT_FALSE(kept->IsQueued());
  EXPECT_EQ(kept->RefCounter(), 1);
  kept.Free();
  EXPECT_EQ(gDeleted.back(), "data\\kept.taa");
}

}  // namespace
