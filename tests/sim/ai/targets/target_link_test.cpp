#include "sim/ai/targets/target_link.hpp"

#include <gtest/gtest.h>

#include "entity/entity.hpp"
#include "entity/entity_kinds.hpp"
#include "sim/ai/targets/sensor_list.hpp"

namespace {

// A sensor matrix that answers a chosen visibility and counts the questions.
class ChosenVisibility : public SensorList {
public:
  float GetVisibility(const Entity*, const Entity*) const override {
    asked++;
    return visibility;
  }
  float visibility = 0.25f;
  mutable int asked = 0;
};

TEST(TargetLink, RecomputedOnlyWhenTheTargetOrTheFlagChanges) {
  Ref<EntityType> type = new EntityPlainType("man");
  Ref<Entity> owner = new Entity(type);
  Ref<Entity> a = new Entity(type);
  Ref<Entity> b = new Entity(type);
  ChosenVisibility tracker;
  TargetLink link;
  EXPECT_EQ(link.GetVisibility(), 1.0f);

  link.Update(owner, a, false, &tracker);
  EXPECT_EQ(link.GetTarget(), a.GetRef());
  EXPECT_EQ(link.GetVisibility(), 0.25f);
  EXPECT_EQ(tracker.asked, 1);
  // The same target and flag: nothing recomputed.
  tracker.visibility = 0.5f;
  link.Update(owner, a, false, &tracker);
  EXPECT_EQ(link.GetVisibility(), 0.25f);
  EXPECT_EQ(tracker.asked, 1);
  link.Update(owner, a, true, &tracker);
  EXPECT_TRUE(link.GetFlag());
  EXPECT_EQ(link.GetVisibility(), 0.5f);
  link.Update(owner, b, true, &tracker);
  EXPECT_EQ(link.GetTarget(), b.GetRef());
  EXPECT_EQ(tracker.asked, 3);
  // No target: visibility 1.
  link.Update(owner, nullptr, true, &tracker);
  EXPECT_EQ(link.GetTarget(), nullptr);
  EXPECT_EQ(link.GetVisibility(), 1.0f);
  EXPECT_EQ(tracker.asked, 3);
  // The link reads null once its target is gone.
  link.Update(owner, a, true, &tracker);
  a.Free();
  EXPECT_EQ(link.GetTarget(), nullptr);
}

}  // namespace
