#include <gtest/gtest.h>

#include "entity/entity_kinds.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "sim/effects/effect_kinds.hpp"

namespace {

TEST(Cloudlet, ChoosesItsLevelsAsIfTenTimesItsSize) {
  Ref<EntityType> type = new EntityPlainType("cloudlet");
  Ref<Object> cloudlet = new Cloudlet(type);
  Ref<Object> smoke = new Smoke(type);
  EXPECT_EQ(cloudlet->LevelSizeFactor(), 10.0f);
  EXPECT_EQ(smoke->LevelSizeFactor(), 1.0f);
  EXPECT_NE(DynCast<Smoke>(cloudlet.GetRef()), nullptr);
}

// A cloudlet's model draws in the cloudlet's own colour and fade: its levels take the cloudlet
// flags, the constant colour among them; a plain smoke leaves its model as it is.
TEST(Cloudlet, ItsModelDrawsInTheCloudletsColour) {
  Ref<EntityType> type = new EntityPlainType("cloudlet");
  Ref<LODShape> puff = new LODShape;
  Ref<Shape> level = new Shape;
  puff->AddShape(level.GetRef(), 1.0f);
  Ref<Object> smoke = new Smoke(type, 0.5f, 0.0f, puff.GetRef());
  EXPECT_EQ(level->Special(), 0u);
  Ref<Object> cloudlet = new Cloudlet(type, 0.5f, 0.0f, puff.GetRef());
  EXPECT_EQ(cloudlet->GetShape(), puff.GetRef());
  EXPECT_EQ(level->Special() & 0x2A0100u, 0x2A0100u);
}

}  // namespace
