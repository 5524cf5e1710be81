// Carried flags: the flag entity shown on the carrier's flag proxy follows the carrier, takes
// the carrier's motion as its speed, and goes as soon as the carrier no longer carries a flag.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "armed_model_fixture.hpp"
#include "tests/config/config_test_support.hpp"
#include "config/main/main_config.hpp"
#include "entity/drawing/draw_services.hpp"
#include "entity/proxy_list.hpp"
#include "model/animation_context.hpp"
#include "model/drawing/level_drawing.hpp"
#include "model/lod_shape.hpp"
#include "render_base/texture_bank.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// The type the proxies of the test models are made of; with gFlagOfAnyType the proxy is a flag
// whatever its type makes.
EntityType* gProxyType = nullptr;
bool gFlagOfAnyType = false;
Object* MakeProxy(const char* className, const char* path) {
  if (!gProxyType) return nullptr;
  return gFlagOfAnyType ? new Flag(gProxyType, ObjectId()) : gProxyType->CreateEntity(0);
}

// A carrier whose flag texture the test sets.
class Carrier : public EntityAIFull {
public:
  Carrier(EntityType* type, LODShape* shape) : EntityAIFull(type, shape) {}
  Texture* GetFlagTexture() const override { return texture.GetRef(); }
  Ref<Texture> texture;
};

class CarriedFlag : public ::testing::Test {
protected:
  void SetUp() override {
    previousMaker_ = SetProxyObjectMaker(MakeProxy);
    flagType_ = new FlagType("TestFlag");
    flagType_->SetSimulationName("flag");
    gProxyType = flagType_;
  }
  void TearDown() override {
    carrier_ = nullptr;
    if (model_ && model_->HasLoadHandler(carrierType_.GetRef())) model_->RemoveLoadHandler(carrierType_.GetRef());
    gProxyType = nullptr;
    gFlagOfAnyType = false;
    SetProxyObjectMaker(previousMaker_);
  }
  // A carrier whose model's only level holds a "flag" proxy 3 m up.
  void MakeCarrier() {
    model_ = new LODShape;
    Ref<Shape> level = new Shape;
    level->Data().uv[0].SetRange(0, 0, 1, 1);
    level->AddVertex(Vector3(0, 0, 0), Vector3(0, 1, 0), 0, 0, 0);
    Ref<ProxyObject> proxy = new ProxyObject("flag");
    proxy->transform = Matrix4P(M3Identity, Vector3(0, 3, 0));
    proxy->UpdateInverse();
    level->Proxies().Add(proxy);
    model_->AddShape(level, 1.0f);
    model_->SetBoundingSphere(2.0f);
    carrierType_ = new EntityAIType("TestCarrier");
    carrierType_->SetViewerShape(model_);
    carrier_ = new Carrier(carrierType_, model_);
    carrier_->texture = LoadTextureByName("flag_red.paa");
  }
  void MoveTo(float x) { carrier_->SetTransform(Matrix4P(M3Identity, Vector3(x, 0, 0))); }
  ProxyObjectMaker previousMaker_ = nullptr;
  Ref<FlagType> flagType_;
  Ref<LODShape> model_;
  Ref<EntityAIType> carrierType_;
  Ref<Carrier> carrier_;
  test_support::RecordingFrameFunctions log_;
};

TEST_F(CarriedFlag, FollowsTheCarrierAndGoesWithTheTexture) {
  MakeCarrier();
  ASSERT_EQ(carrierType_->ProxyCount(0), 1);
  MoveTo(10.0f);
  carrier_->UpdateFlag(0.1f, 0);
  Ref<Entity> flag = carrier_->GetFlagEntity();
  ASSERT_TRUE(flag.NotNull());
  EXPECT_STREQ(flag->GetClassToken().name, "Flag");
  // Placed on the proxy; no speed on its first frame.
  EXPECT_FLOAT_EQ(flag->Position().x, 10.0f);
  EXPECT_FLOAT_EQ(flag->Position().y, 3.0f);
  EXPECT_FLOAT_EQ(flag->Speed().SquareSize(), 0.0f);
  // Later frames give it the carrier's motion; a zero step gives it none.
  MoveTo(11.0f);
  carrier_->UpdateFlag(0.1f, 0);
  EXPECT_EQ(carrier_->GetFlagEntity(), flag.GetRef());
  EXPECT_NEAR(flag->Speed().x, 10.0f, 1e-4f);
  MoveTo(12.0f);
  carrier_->UpdateFlag(0.0f, 0);
  EXPECT_FLOAT_EQ(flag->Speed().SquareSize(), 0.0f);
  EXPECT_FLOAT_EQ(flag->Position().x, 12.0f);
  // The carrier loses its flag texture: the flag goes in the same frame.
  carrier_->texture = nullptr;
  carrier_->UpdateFlag(0.1f, 0);
  EXPECT_EQ(carrier_->GetFlagEntity(), nullptr);
  EXPECT_EQ(flag->RefCounter(), 1);
}

TEST_F(CarriedFlag, AFlagProxyWhoseTypeMakesNoFlagWarnsOnce) {
  Ref<EntityPlainType> plain = new EntityPlainType("NotAFlag");
  gProxyType = plain;
  gFlagOfAnyType = true;
  MakeCarrier();
  for (int frame = 0; frame < 5; frame++) carrier_->UpdateFlag(0.1f, 0);
  EXPECT_EQ(carrier_->GetFlagEntity(), nullptr);
  int warnings = 0;
  for (const std::string& line : log_.Warnings()) warnings += line.rfind("No flag - ", 0) == 0;
  EXPECT_EQ(warnings, 1);
  gProxyType = nullptr;
}

// Draw services that give the flag's model one level up to a distance and record what is
// queued.
class FlagDrawServices : public ObjectDrawServices {
public:
  int ProxyLevel(const LODShape* shape, float distance2, float scale) const override {
    return distance2 < maxDistance * maxDistance ? 0 : 127;
  }
  void QueueProxy(Object* proxy, const Matrix4P& transform, int level, Object* parent) override {
    queued.push_back(proxy);
    positions.push_back(transform.Position());
  }
  float maxDistance = 100.0f;
  std::vector<Object*> queued;
  std::vector<Vector3> positions;
};

TEST_F(CarriedFlag, TheFlagIsQueuedOnItsProxyWhenItsModelHasALevel) {
  Ref<LODShape> flagModel = new LODShape;
  flagModel->AddShape(new Shape, 1.0f);
  flagType_->SetViewerShape(flagModel);
  MakeCarrier();
  MoveTo(10.0f);
  carrier_->UpdateFlag(0.1f, 0);
  ASSERT_TRUE(carrier_->GetFlagEntity() && carrier_->GetFlagEntity()->GetShape());
  FlagDrawServices services;
  ObjectDrawServices* previous = SetObjectDrawServices(&services);
  DrawParameters dp;
  carrier_->PrepareProxiesForDrawing(nullptr, model_, model_, carrier_->Transform(), 0, 0, dp);
  ASSERT_EQ(services.queued.size(), 1u);
  EXPECT_EQ(services.queued[0], carrier_->GetFlagEntity());
  EXPECT_FLOAT_EQ(services.positions[0].x, 10.0f);
  EXPECT_FLOAT_EQ(services.positions[0].y, 3.0f);
  // The queued flag wears what its carrier carries, and follows when that changes.
  Flag* flag = static_cast<Flag*>(carrier_->GetFlagEntity());
  EXPECT_EQ(flag->GetTexture(), carrier_->texture.GetRef());
  Ref<Texture> blue = LoadTextureByName("flag_blue.paa");
  carrier_->texture = blue;
  carrier_->PrepareProxiesForDrawing(nullptr, model_, model_, carrier_->Transform(), 0, 0, dp);
  EXPECT_EQ(services.queued.size(), 2u);
  EXPECT_EQ(flag->GetTexture(), blue.GetRef());
  // Too far for any level of the flag's model: nothing is queued and the texture stays.
  services.maxDistance = 1.0f;
  carrier_->texture = LoadTextureByName("flag_red.paa");
  carrier_->PrepareProxiesForDrawing(nullptr, model_, model_, carrier_->Transform(), 0, 0, dp);
  EXPECT_EQ(services.queued.size(), 2u);
  EXPECT_EQ(flag->GetTexture(), blue.GetRef());
  SetObjectDrawServices(previous);
  carrier_->texture = nullptr;
  carrier_->UpdateFlag(0.1f, 0);
  if (flagModel->HasLoadHandler(flagType_.GetRef())) flagModel->RemoveLoadHandler(flagType_.GetRef());
}

// A flag wears its texture on the faces of its fabric selection only, in the draw's own copy of
// the sections; the shared model keeps its textures.
TEST(FlagCloth, TheFabricSelectionWearsTheFlagTexture) {
  using namespace armed_test;
  MainConfig().Clear();
  ASSERT_EQ(config_test::ParseText(MainConfig(),
                                   "class CfgVehicles { class TestFlag { selectionFabric = \"camo\"; }; };"),
            0);
  Ref<FlagType> type = new FlagType(MainConfig().FindEntry("CfgVehicles")->FindEntry("TestFlag"));
  type->SetSimulationName("flag");
  Ref<Texture> cloth = LoadTextureByName("cloth.paa");
  Ref<Texture> red = LoadTextureByName("flag_red.paa");
  Ref<LODShape> model = ArmedModel(1.0f, std::vector<Ref<Texture>>(kSections, cloth), DefaultMemoryPoints(0));
  type->SetViewerShape(model);
  Ref<Object> made(type->CreateEntity(0));
  Flag* flag = DynCast<Flag>(made.GetRef());
  ASSERT_NE(flag, nullptr);
  flag->SetTexture(red);
  AnimationContext context;
  flag->Animate(context, 0, false, nullptr, 100.0f);
  const Shape& level = *model->GetLevelLocked(0);
  EXPECT_EQ(context.Section(level, kCamo).texture.GetRef(), red.GetRef());
  EXPECT_EQ(context.Section(level, kClan).texture.GetRef(), cloth.GetRef());
  EXPECT_EQ(level.Sections()[kCamo].texture.GetRef(), cloth.GetRef());
  // Without a texture the fabric shows none (the carrier has nothing to show).
  flag->SetTexture(nullptr);
  AnimationContext bare;
  flag->Animate(bare, 0, false, nullptr, 100.0f);
  EXPECT_EQ(bare.Section(level, kCamo).texture.GetRef(), nullptr);
  made = nullptr;
  if (model->HasLoadHandler(type.GetRef())) model->RemoveLoadHandler(type.GetRef());
  type = nullptr;
  MainConfig().Clear();
}

}  // namespace
