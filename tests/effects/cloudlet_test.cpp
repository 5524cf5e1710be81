/*
 * Checks that a Cloudlet, though it also casts to Smoke, reports a level size factor of 10 where a
 * plain Smoke reports 1.
 */
#include <gtest/gtest.h>

#include "effects/effect_kinds.hpp"
#include "entity/entity_kinds.hpp"

namespace {

TEST(Cloudlet, ChoosesItsLevelsAsIfTenTimesItsSize) {
  Ref<EntityType> type = new EntityPlainType("cloudlet");
  Ref<Object> cloudlet = new Cloudlet(type);
  Ref<Object> smoke = new Smoke(type);
  EXPECT_EQ(cloudlet->LevelSizeFactor(), 10.0f);
  EXPECT_EQ(smoke->LevelSizeFactor(), 1.0f);
  EXPECT_NE(DynCast<Smoke>(cloudlet.GetRef()), nullptr);
}

}  // namespace
