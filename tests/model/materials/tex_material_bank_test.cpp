#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/files/file_server.hpp"
#include "core/files/file_server_async.hpp"
#include "core/memory/memory_free_on_demand.hpp"
#include "materials_fixture.hpp"
#include "support/eventually.hpp"

namespace {

using material_test::MaterialTest;

TEST_F(MaterialTest, TheBankSharesByNameAndKind) {
  LoadMainConfig("class CfgMaterials { class Rock { pixelShaderID = \"NormalMap\"; }; };");
  TexMaterialBank& bank = GTexMaterialBank();
  Ref<TexMaterial> rock = bank.New("#Rock");
  EXPECT_EQ(bank.New("#rock"), rock);  // names are folded
  EXPECT_EQ(bank.Find(TexMaterialKey("#ROCK")), rock);
  Ref<TexMaterial> road = bank.New(TexMaterialKey("#rock", GTexMaterialTypeRoad()));
  EXPECT_NE(road, rock);
  EXPECT_EQ(road->GetPixelShaderID(), PSRoad);
  EXPECT_EQ(rock->GetPixelShaderID(), PSNormalMap);
  // Another road kind over the same base is the same key.
  Ref<TexMaterialType> otherRoad = new TexMaterialTypeRoad(GTexMaterialTypeNormal());
  EXPECT_EQ(bank.New(TexMaterialKey("#rock", otherRoad)), road);

  Ref<TexMaterialType> here = new TexMaterialTypeModelSpace(Vector3(100, 0, 200));
  Ref<TexMaterialType> same = new TexMaterialTypeModelSpace(Vector3(100, 0, 200));
  Ref<TexMaterialType> there = new TexMaterialTypeModelSpace(Vector3(5, 0, 0));
  Ref<TexMaterial> derived = bank.NewDerived(rock, here);
  EXPECT_EQ(bank.NewDerived(rock, same), derived);
  EXPECT_NE(bank.NewDerived(rock, there), derived);
  EXPECT_NE(derived, rock);
  EXPECT_EQ(bank.Find(TexMaterialKey("#nothing")), nullptr);

  // A lookup of a held material hands out one reference of its own, and only one.
  const int holders = rock->RefCounter();
  {
    Ref<TexMaterial> found = bank.Find(TexMaterialKey("#rock"));
    EXPECT_EQ(found, rock);
    EXPECT_EQ(rock->RefCounter(), holders + 1);
  }
  EXPECT_EQ(rock->RefCounter(), holders);
}

// What a material frees when it is deleted: a custom-data object that says when it goes.
struct DeletionProbe : TexMaterial::CustomData {
  explicit DeletionProbe(std::atomic<bool>& gone) : gone_(gone) {}
  ~DeletionProbe() override { gone_ = true; }
  std::atomic<bool>& gone_;
};

// Lookups read the table without the lock, so a material another thread would delete (the last
// release of a "$" name, the heap's free of the cache) is only set aside there; the next lookup
// on the lookup thread deletes it.
TEST_F(MaterialTest, MaterialsDroppedOnAnotherThreadAreDeletedByTheNextLookup) {
  TexMaterialBank& bank = GTexMaterialBank();
  const int items = bank.NItems();
  std::atomic<bool> temporaryGone{false};
  std::atomic<bool> cachedGone{false};
  const std::string name = WriteMaterial("dropped.kvmat", "pixelShaderID = \"Detail\";");
  Ref<TexMaterial> temporary = bank.New("$dropped");
  temporary->SetCustomData(new DeletionProbe(temporaryGone));
  Ref<TexMaterial> cached = bank.New(name.c_str());
  cached->SetCustomData(new DeletionProbe(cachedGone));
  EXPECT_EQ(bank.NItems(), items + 2);
  std::thread other([&] {
    temporary = nullptr;
    cached = nullptr;  // into the cache
    bank.CacheOwner()->FreeAll();
  });
  other.join();
  EXPECT_FALSE(temporaryGone);
  EXPECT_FALSE(cachedGone);
  EXPECT_EQ(bank.NItems(), items);  // neither counts any more
  EXPECT_EQ(bank.Find(TexMaterialKey("$dropped")), nullptr);
  EXPECT_TRUE(temporaryGone);
  EXPECT_TRUE(cachedGone);
  EXPECT_EQ(bank.Find(TexMaterialKey(name.c_str())), nullptr);
  Ref<TexMaterial> again = bank.New("$dropped");
  EXPECT_EQ(again->GetCustomData(), nullptr);  // a new material
  EXPECT_EQ(bank.NItems(), items + 1);
}

TEST_F(MaterialTest, ReleasedMaterialsStayCachedUnlessTheirNameSaysOtherwise) {
  TexMaterialBank& bank = GTexMaterialBank();
  const std::string name = WriteMaterial("cached.kvmat", "pixelShaderID = \"Detail\";");
  const int cachedBefore = bank.NCached();
  TexMaterial* kept;
  {
    Ref<TexMaterial> m = bank.New(name.c_str());
    kept = m;
  }
  EXPECT_EQ(bank.NCached(), cachedBefore + 1);
  Ref<TexMaterial> again = bank.Find(TexMaterialKey(name.c_str()));
  EXPECT_EQ(again.GetRef(), kept);
  EXPECT_EQ(bank.NCached(), cachedBefore);
  EXPECT_EQ(again->GetPixelShaderID(), PSDetail);  // its file request was made again
  again = nullptr;

  // "$" names are never cached: the material goes with its last reference.
  const int items = bank.NItems();
  {
    Ref<TexMaterial> temporary = bank.New("$temporary");
    EXPECT_EQ(bank.NItems(), items + 1);
  }
  EXPECT_EQ(bank.NItems(), items);
  EXPECT_EQ(bank.Find(TexMaterialKey("$temporary")), nullptr);

  // The heap's release empties the cache, oldest first.
  IMemoryFreeOnDemand* owner = bank.CacheOwner();
  EXPECT_STREQ(owner->GetDebugName().CStr(), "Materials");
  EXPECT_EQ(owner->MemoryControlled(), bank.NCached() * sizeof(TexMaterial));
  EXPECT_GT(owner->FreeAll(), 0u);
  EXPECT_EQ(bank.NCached(), 0);
  EXPECT_EQ(bank.Find(TexMaterialKey(name.c_str())), nullptr);

  // Releasing the whole cache also frees the next passes its materials held (they are cached
  // in turn when their holder goes).
  {
    const std::string last = WriteMaterial("last.kvmat", "fogMode = \"None\";");
    const std::string middle = WriteMaterial("middle.kvmat", "nextPass = \"" + last + "\";");
    Ref<TexMaterial> head = LoadFile("head.kvmat", "nextPass = \"" + middle + "\";");
    ASSERT_TRUE(head->GetNextPass() && head->GetNextPass()->GetNextPass());
  }
  EXPECT_GT(bank.NCached(), 0);
  bank.ReleaseCache();
  EXPECT_EQ(bank.NCached(), 0);
}

TEST_F(MaterialTest, TexturesMapToConfiguredMaterials) {
  TexMaterialBank& bank = GTexMaterialBank();
  const char* mapping = R"(
class CfgTextureToMaterial {
  class Stone { textures[] = {"data\wall.paa", "Data\Floor.paa"}; material = "#stone"; };
};
)";
  Ref<Texture> floor = LoadTextureByName("data\\floor.paa");
  LoadMainConfig(mapping);
  EXPECT_EQ(bank.TextureToMaterial(floor), nullptr);  // no CfgMaterials
  MainConfig().Clear();
  LoadMainConfig(std::string(mapping) + "class CfgMaterials { class Stone { pixelShaderID = \"Detail\"; }; };");
  Ref<TexMaterial> stone = bank.TextureToMaterial(floor);
  ASSERT_NE(stone, nullptr);
  EXPECT_EQ(stone, bank.New("#stone"));
  EXPECT_EQ(stone->GetPixelShaderID(), PSDetail);
  EXPECT_EQ(bank.TextureToMaterial(LoadTextureByName("data\\other.paa")), nullptr);
  EXPECT_EQ(bank.TextureToMaterial(nullptr), nullptr);
}

// A chain of 10,000 material files, each naming the next as its pass, is followed to the depth
// class materials nest to and no further: the walk is cut with a log line and loads no more
// files than it keeps. A ring of two files ends where it comes back.
TEST_F(MaterialTest, PassChainsOfFilesStopAtTheDepthCap) {
  constexpr int kLinks = 10000;
  std::vector<std::string> names(kLinks);
  for (int i = kLinks - 1; i >= 0; i--) {
    const std::string next = i + 1 < kLinks ? "nextPass = \"" + names[i + 1] + "\";" : std::string();
    names[i] = WriteMaterial("link" + std::to_string(i) + ".kvmat", "fogMode = \"None\"; " + next);
  }
  Ref<TexMaterial> first = GTexMaterialBank().New(names[0].c_str());
  AutoArray<TexMaterial*> chain;
  first->GetPassChain(chain);
  ASSERT_EQ(chain.Size(), 1 + TexMaterial::kMaxNextPassDepth);
  for (int i = 0; i < chain.Size(); i++) EXPECT_EQ(chain[i]->GetFogMode(), FMNone) << i;
  EXPECT_TRUE(log_.AnyContains("nested too deep"));
  // Only this chain's links count: the bank is the program's, and other materials may live on.
  const std::string prefix = names[0].substr(0, names[0].rfind('/') + 1);
  int loaded = 0;
  GTexMaterialBank().ForEach([&](TexMaterial* m) {
    const bool ours = std::string(m->GetName().CStr()).rfind(prefix, 0) == 0;
    loaded += ours && m->LoadState() == TexMaterial::kLoaded ? 1 : 0;
  });
  EXPECT_LE(loaded, 2 + TexMaterial::kMaxNextPassDepth);

  const std::string ping = (dir_.Path() / "ping.kvmat").string();
  const std::string pong = WriteMaterial("pong.kvmat", "nextPass = \"" + ping + "\";");
  WriteMaterial("ping.kvmat", "nextPass = \"" + pong + "\";");
  GTexMaterialBank().New(ping.c_str())->GetPassChain(chain);
  EXPECT_EQ(chain.Size(), 2);
}

// This thread asks for file materials (interning their names and resolving their next passes)
// while another thread drops their last references and frees the cache, as the heap may on any
// thread: releases to 0 cross revivals from the table and the cache and frees of it, and every
// lookup gets the one material of its name (the address sanitizer sees a material touched after
// its deletion). The names are held here for the whole run, so that the other thread never
// takes a text out of the string pool, which belongs to one thread at a time.
TEST_F(MaterialTest, LastReleasesOnAnotherThreadCrossRevivals) {
  constexpr int kNames = 6;
  std::vector<std::string> names;
  std::vector<RStringPooled> held;
  for (int i = 0; i < kNames; i++) {
    const std::string next = (dir_.Path() / ("pass" + std::to_string(i) + ".kvmat")).string();
    WriteMaterial("pass" + std::to_string(i) + ".kvmat", "fogMode = \"None\";");
    names.push_back(WriteMaterial("mt" + std::to_string(i) + ".kvmat",
                                  "pixelShaderID = \"Detail\"; nextPass = \"" + next + "\";"));
    held.push_back(RStringPooled::FromLowerCase(names.back().c_str()));
    held.push_back(RStringPooled::FromLowerCase(next.c_str()));
  }
  // "$" names are never cached: a last release on the other thread sets the material aside for
  // this thread to delete, while a lookup here may meet it in the table at a count of 0.
  std::vector<std::string> temporaries;
  for (int i = 0; i < 3; i++) {
    temporaries.push_back("$crossed" + std::to_string(i));
    held.push_back(RStringPooled::FromLowerCase(temporaries.back().c_str()));
  }
  TexMaterialBank& bank = GTexMaterialBank();
  std::mutex lock;
  std::vector<Ref<TexMaterial>> handed;
  std::atomic<bool> done{false};
  auto drop = [&] {
    while (!done.load()) {
      std::vector<Ref<TexMaterial>> taken;
      {
        std::lock_guard<std::mutex> hold(lock);
        taken.swap(handed);
      }
      taken.clear();
      bank.CacheOwner()->Free(sizeof(TexMaterial));
      std::this_thread::yield();
    }
  };
  std::thread dropper1(drop);
  std::thread dropper2(drop);
  int wrong = 0;
  for (int round = 0; round < 2000; round++) {
    const std::string& name = names[round % kNames];
    Ref<TexMaterial> m = bank.New(name.c_str());
    if (m->GetPixelShaderID() != PSDetail) wrong++;
    TexMaterial* next = m->GetNextPass();
    if (!next || next->GetFogMode() != FMNone) wrong++;
    if (bank.Find(TexMaterialKey(name.c_str())) != m) wrong++;
    const std::string& temporaryName = temporaries[round % temporaries.size()];
    Ref<TexMaterial> temporary = bank.New(temporaryName.c_str());
    if (!temporary || bank.Find(TexMaterialKey(temporaryName.c_str())) != temporary) wrong++;
    // Every other round this thread's release is the last one; every few it frees the cache.
    if (round % 2 == 0) {
      std::lock_guard<std::mutex> hold(lock);
      handed.push_back(m);
      handed.push_back(temporary);
    }
    m = nullptr;
    temporary = nullptr;
    if (round % 3 == 0) bank.CacheOwner()->Free(sizeof(TexMaterial));
  }
  done = true;
  dropper1.join();
  dropper2.join();
  handed.clear();
  EXPECT_EQ(wrong, 0);
  // One material per key remains.
  for (const std::string& name : names) {
    Ref<TexMaterial> first = bank.New(name.c_str());
    int same = 0;
    bank.ForEach([&](TexMaterial* m) { same += m->GetKey() == first->GetKey() ? 1 : 0; });
    EXPECT_EQ(same, 1) << name;
  }
  for (const std::string& name : temporaries) {
    Ref<TexMaterial> first = bank.New(name.c_str());
    int same = 0;
    bank.ForEach([&](TexMaterial* m) { same += m->GetKey() == first->GetKey() ? 1 : 0; });
    EXPECT_EQ(same, 1) << name;
  }
}

}  // namespace

namespace {

using material_test::MaterialTest;

TEST_F(MaterialTest, OnlyMaterialsTakenFromTheCacheAskForTheirFileAgain) {
  TexMaterialBank& bank = GTexMaterialBank();
  const std::string name = WriteMaterial("asked.kvmat", "pixelShaderID = \"Detail\";");
  Ref<TexMaterial> live = bank.New(name.c_str());
  ASSERT_EQ(live->LoadState(), TexMaterial::kNotLoaded);  // its request is pending
  // Without the file a new request fails at once, which shows whether one was made.
  std::filesystem::remove(name);
  GetFileServer()->FlushReadHandle(name.c_str());
  EXPECT_EQ(bank.Find(TexMaterialKey(name.c_str())), live);
  EXPECT_FALSE(log_.AnyContains("Cannot load material file"));
  EXPECT_EQ(live->LoadState(), TexMaterial::kNotLoaded);

  TexMaterial* kept = live;
  live = nullptr;  // cached, its file still unread
  Ref<TexMaterial> revived = bank.Find(TexMaterialKey(name.c_str()));
  EXPECT_EQ(revived.GetRef(), kept);
  EXPECT_TRUE(log_.AnyContains("Cannot load material file " + name));
  EXPECT_EQ(revived->LoadState(), TexMaterial::kLoaded);
}

TEST_F(MaterialTest, ReloadingChangedFilesKeepsTheCacheOrder) {
  TexMaterialBank& bank = GTexMaterialBank();
  std::vector<Ref<TexMaterial>> held;
  for (const char* n : {"order_a.kvmat", "order_b.kvmat", "order_c.kvmat"}) {
    held.push_back(LoadFile(n, "pixelShaderID = \"Detail\";"));
  }
  // The bank's own walk order, which a reload that took them out and put them back would give.
  std::vector<TexMaterial*> walk;
  bank.ForEach([&](TexMaterial* m) {
    for (const Ref<TexMaterial>& h : held) {
      if (h.GetRef() == m) walk.push_back(m);
    }
  });
  ASSERT_EQ(walk.size(), 3u);
  // Cached in an order that is neither the walk nor its reverse.
  const std::vector<TexMaterial*> cached = {walk[1], walk[0], walk[2]};
  for (TexMaterial* m : cached) {
    for (Ref<TexMaterial>& h : held) {
      if (h.GetRef() == m) h = nullptr;
    }
  }
  ASSERT_EQ(bank.NCached(), 3);
  bank.ReloadChanged();
  ASSERT_EQ(bank.NCached(), 3);
  auto inTable = [&](TexMaterial* wanted) {
    bool found = false;
    bank.ForEach([&](TexMaterial* m) { found = found || m == wanted; });
    return found;
  };
  for (size_t freed = 0; freed < cached.size(); freed++) {
    ASSERT_GT(bank.CacheOwner()->Free(sizeof(TexMaterial)), 0u);
    for (size_t i = 0; i < cached.size(); i++) EXPECT_EQ(inTable(cached[i]), i > freed) << freed << " " << i;
  }
}

// The file server completes requests on the thread that pumps it (here this one) while another
// thread drops the last references of the materials that asked: a completion must either take
// a material that still has holders or leave it be, never touch one being deleted (the address
// sanitizer sees a use after the deletion).
TEST_F(MaterialTest, FileCompletionsCrossLastReleases) {
  const std::string name = WriteMaterial("crossed.kvmat", "pixelShaderID = \"Detail\";");
  StartFileServer(false);
  std::mutex lock;
  std::vector<Ref<TexMaterial>> handed;
  std::atomic<bool> done{false};
  std::thread dropper([&] {
    while (!done.load()) {
      std::vector<Ref<TexMaterial>> taken;
      {
        std::lock_guard<std::mutex> hold(lock);
        taken.swap(handed);
      }
      taken.clear();  // outside the bank: each last release deletes its material at once
      std::this_thread::yield();
    }
  });
  Ref<TexMaterial> kept = new TexMaterial(TexMaterialKey(name.c_str()));
  for (int i = 0; i < 400; i++) {
    {
      std::lock_guard<std::mutex> hold(lock);
      handed.push_back(Ref<TexMaterial>(new TexMaterial(TexMaterialKey(name.c_str()))));
    }
    UpdateFileServer();
  }
  // Completions did arrive: the one held here was read without any query.
  EXPECT_TRUE(test_support::Eventually([&] {
    UpdateFileServer();
    return kept->IsLoaded();
  }));
  done = true;
  dropper.join();
  handed.clear();
  StopFileServer();
  EXPECT_EQ(kept->GetPixelShaderID(), PSDetail);
}

}  // namespace
