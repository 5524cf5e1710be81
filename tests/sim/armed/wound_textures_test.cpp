// Wound texture sets: the damage information a type reads, the sections each level finds for it
// (the whole level or one selection), and the swap on the draw's copy of the sections.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "armed_model_fixture.hpp"
#include "tests/config/config_test_support.hpp"
#include "config/main/main_config.hpp"
#include "model/animation_context.hpp"
#include "model/materials/tex_material_bank.hpp"
#include "render_base/texture_bank.hpp"
#include "sim/armed/wound_textures.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

using armed_test::kDamageA;
using armed_test::kDamageB;
using armed_test::kPlain;

// A texture that records the detail it was asked for and answers whether it is ready.
class DetailTexture : public Texture {
public:
  explicit DetailTexture(const char* name) : Texture(name) {}
  bool PrepareMipmap(float areaFactor, float scale, bool flag, int* out) override {
    askedArea = areaFactor;
    askedSize = scale;
    asks++;
    return ready;
  }
  bool ready = true;
  float askedArea = -1.0f;
  float askedSize = -1.0f;
  int asks = 0;
};

class WoundTextures : public ::testing::Test {
protected:
  void SetUp() override { MainConfig().Clear(); }
  void TearDown() override { MainConfig().Clear(); }
  ParamEntryPtr Entry(const std::string& text) {
    EXPECT_EQ(config_test::ParseText(MainConfig(), ("class CfgVehicles { class Truck { " + text + " }; };").c_str()), 0);
    return MainConfig().FindEntry("CfgVehicles")->FindEntry("Truck")->FindEntry("Damage");
  }
  // A model whose two damage sections and the plain section wear `undamaged`.
  Ref<LODShape> Model(Texture* undamaged, TexMaterial* material = nullptr) {
    std::vector<Ref<Texture>> textures(armed_test::kSections);
    textures[kDamageA] = textures[kDamageB] = textures[kPlain] = undamaged;
    Ref<LODShape> model = armed_test::ArmedModel(5.0f, textures, armed_test::DefaultMemoryPoints(0));
    if (material) {
      for (int s : {kDamageA, kPlain}) model->GetLevelLocked(0)->Sections()[s].material = material;
    }
    return model;
  }
  test_support::RecordingFrameFunctions log_;
};

bool Logged(const test_support::RecordingFrameFunctions& log, const std::string& text) {
  for (const std::string& line : log.Logs()) {
    if (line == text) return true;
  }
  return false;
}

TEST_F(WoundTextures, LoadsPairsAndTriplesAndReportsTheRemainder) {
  WoundInfo info;
  info.Load(Entry("class Damage { tex[] = {\"a\", \"b\", \"c\"}; mat[] = {\"M0\", \"m1\", \"\\m2\", \"m3\"}; };"));
  EXPECT_TRUE(Logged(log_, "Array tex in test.cpp/CfgVehicles/Truck/Damage/ not even"));
  EXPECT_TRUE(Logged(log_, "Array mat in test.cpp/CfgVehicles/Truck/Damage/ not multiply of 3"));
  ASSERT_EQ(info.textures.Size(), 1);
  EXPECT_STREQ(info.textures[0].undamaged->GetName().CStr(), "a.tac");
  EXPECT_EQ(info.textures[0].level1.GetRef(), info.textures[0].level2.GetRef());
  EXPECT_STREQ(info.textures[0].level1->GetName().CStr(), "b.tac");
  ASSERT_EQ(info.materials.Size(), 1);
  EXPECT_STREQ(info.materials[0].undamaged->GetName().CStr(), "m0");
  // A leading backslash names the same material as the model's name without it.
  EXPECT_STREQ(info.materials[0].level2->GetName().CStr(), "m2");

  MainConfig().Clear();
  WoundInfo plain;
  plain.Load(Entry("Damage[] = {\"a\", \"b\", \"c\", \"d\"};"));
  EXPECT_EQ(plain.textures.Size(), 2);
  EXPECT_EQ(plain.materials.Size(), 0);
}

TEST_F(WoundTextures, SwapsOnTheDrawsCopyOnly) {
  Ref<Texture> a = LoadTextureByName("a.tac");
  Ref<Texture> b = LoadTextureByName("b.tac");
  Ref<TexMaterial> m0 = GTexMaterialBank().New("wound_m0");
  Ref<WoundInfo> info = new WoundInfo;
  info->textures.Add(WoundInfo::TextureTriple{a, b, b});
  info->materials.Add(WoundInfo::MaterialTriple{m0, GTexMaterialBank().New("wound_m1"), GTexMaterialBank().New("wound_m2")});
  Ref<LODShape> model = Model(a, m0);
  const Shape& level = *model->GetLevelLocked(0);

  // The whole level: the three sections with a.
  WoundTextureSelections whole;
  whole.Init(model, info, nullptr);
  whole.InitLevel(model, 0);
  ASSERT_EQ(whole.Textures(0).Size(), 1);
  EXPECT_EQ(whole.Textures(0)[0].sections.Size(), 3);
  for (int wound : {1, 2}) {
    AnimationContext context;
    whole.Apply(context, model, 0, wound, -1.0f);
    EXPECT_EQ(context.Section(level, kDamageB).texture.GetRef(), b.GetRef());
    EXPECT_EQ(context.Section(level, kPlain).texture.GetRef(), b.GetRef());
    EXPECT_STREQ(context.Section(level, kDamageA).material->GetName().CStr(), wound == 1 ? "wound_m1" : "wound_m2");
  }
  // Only the "damage" selection; the shared level keeps its textures after a draw.
  WoundTextureSelections named;
  named.Init(model, info, "damage");
  named.InitLevel(model, 0);
  ASSERT_EQ(named.Textures(0).Size(), 1);
  EXPECT_EQ(named.Textures(0)[0].sections.Size(), 2);
  AnimationContext context;
  named.Apply(context, model, 0, 2, -1.0f);
  EXPECT_EQ(context.Section(level, kDamageA).texture.GetRef(), b.GetRef());
  EXPECT_EQ(context.Section(level, kPlain).texture.GetRef(), a.GetRef());
  for (int s = 0; s < level.NSections(); s++) EXPECT_NE(level.Sections()[s].texture.GetRef(), b.GetRef()) << s;
  EXPECT_EQ(level.Sections()[kDamageA].material.GetRef(), m0.GetRef());
  // An empty selection name is still a name: it matches nothing.
  WoundTextureSelections empty;
  empty.Init(model, info, "");
  empty.InitLevel(model, 0);
  EXPECT_EQ(empty.Textures(0).Size(), 0);
  EXPECT_EQ(empty.Materials(0).Size(), 0);
  // Releasing a level empties it.
  named.DeinitLevel(0);
  EXPECT_EQ(named.Textures(0).Size(), 0);
}

TEST_F(WoundTextures, SkipsAReplacementUntilItIsDetailedEnough) {
  Ref<Texture> a = LoadTextureByName("a.tac");
  Ref<DetailTexture> b = new DetailTexture("b.tac");
  Ref<WoundInfo> info = new WoundInfo;
  info->textures.Add(WoundInfo::TextureTriple{a, b.GetRef(), b.GetRef()});
  Ref<LODShape> model = Model(a);
  const Shape& level = *model->GetLevelLocked(0);
  WoundTextureSelections set;
  set.Init(model, info, "damage");
  set.InitLevel(model, 0);
  struct Case {
    float drawSize;
    bool ready;
    float askedSize;  // -1: not asked
    bool swapped;
  };
  const Case cases[] = {
      {-1.0f, false, -1.0f, true},           // no size: no readiness test
      {0.0f, true, 0.010000001f, true},      // at least the least size is asked
      {0.004f, false, 0.010000001f, false},  // not ready: the old texture stays this draw
      {3.0f, false, 3.0f, false},
      {3.0f, true, 3.0f, true},              // a later draw finds it ready
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drawSize);
    b->ready = c.ready;
    b->asks = 0;
    AnimationContext context;
    set.Apply(context, model, 0, 1, c.drawSize);
    if (c.askedSize < 0.0f) {
      EXPECT_EQ(b->asks, 0);
    } else {
      EXPECT_EQ(b->asks, 1);
      EXPECT_FLOAT_EQ(b->askedSize, c.askedSize);
      EXPECT_FLOAT_EQ(b->askedArea, 2.0f);  // the larger of the sections' two measures
    }
    EXPECT_EQ(context.Section(level, kDamageA).texture.GetRef(), c.swapped ? static_cast<Texture*>(b.GetRef()) : a.GetRef());
  }
}

}  // namespace
