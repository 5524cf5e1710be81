#include <gtest/gtest.h>

#include "effects/effect_kinds.hpp"
#include "entity/entity_kinds.hpp"

namespace {

TEST(Building, AnimatesWhileSimulated) {
  Ref<EntityType> type = new EntityPlainType("church");
  Ref<Church> church = new Church(type, ObjectId());
  Ref<Fountain> fountain = new Fountain(type, ObjectId());
  EXPECT_TRUE(church->HasAnimator());
  church->SetSimulationStep(0.0f);
  EXPECT_FALSE(church->HasAnimator());
  fountain->SetSimulationStep(0.5f);
  EXPECT_TRUE(fountain->HasAnimator());
  Ref<Entity> plain = new Entity(type);
  EXPECT_FALSE(plain->HasAnimator());
}

}  // namespace
