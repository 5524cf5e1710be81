#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/memory/memory_free_on_demand.hpp"
#include "materials_fixture.hpp"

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

// Two threads ask for the same file materials, load them (which resolves their next passes
// through the bank) and drop them again, so that last releases and revivals from the cache
// cross. Each round, both threads must get one shared material per name.
TEST_F(MaterialTest, TwoThreadsShareTheBank) {
  constexpr int kNames = 8;
  std::vector<std::string> names;
  for (int i = 0; i < kNames; i++) {
    const std::string next = (dir_.Path() / ("pass" + std::to_string(i) + ".kvmat")).string();
    WriteMaterial("pass" + std::to_string(i) + ".kvmat", "fogMode = \"None\";");
    names.push_back(WriteMaterial("mt" + std::to_string(i) + ".kvmat",
                                  "pixelShaderID = \"Detail\"; nextPass = \"" + next + "\";"));
  }
  TexMaterialBank& bank = GTexMaterialBank();
  std::atomic<bool> go{false};
  std::atomic<int> wrong{0};
  auto work = [&](int seed) {
    while (!go.load()) std::this_thread::yield();
    for (int round = 0; round < 300; round++) {
      const std::string& name = names[(round * 3 + seed) % kNames];
      Ref<TexMaterial> m = bank.New(name.c_str());
      if (m->GetPixelShaderID() != PSDetail) wrong++;
      TexMaterial* next = m->GetNextPass();
      if (!next || next->GetFogMode() != FMNone) wrong++;
      if (bank.Find(TexMaterialKey(name.c_str())) != m) wrong++;
      if (round % 50 == 0) bank.CacheOwner()->Free(sizeof(TexMaterial));
    }
  };
  std::thread a(work, 0);
  std::thread b(work, 1);
  go = true;
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
  // One material per key remains.
  for (const std::string& name : names) {
    Ref<TexMaterial> first = bank.New(name.c_str());
    int same = 0;
    bank.ForEach([&](TexMaterial* m) { same += m->GetKey() == first->GetKey() ? 1 : 0; });
    EXPECT_EQ(same, 1) << name;
  }
}

}  // namespace
