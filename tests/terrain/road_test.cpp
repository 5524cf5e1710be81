// A road piece is drawn while the road switch is off; with the switch on only when its type is
// flagged to show.

#include <gtest/gtest.h>

#include "model/lod_shape.hpp"
#include "terrain/road.hpp"

namespace {

TEST(Road, DrawnByTheRoadSwitchAndItsType) {
  Ref<LODShape> model = new LODShape("road.p3d", 1000.0f);
  Ref<Road> shown = new Road(model, 1, ObjectId(), true);
  Ref<Road> plain = new Road(model, 2, ObjectId(), false);
  EXPECT_EQ(plain->GetKind(), KindRoad);
  EXPECT_FALSE(Road::RoadSwitch());
  EXPECT_EQ(plain->IsDrawable(), 1);
  Road::SetRoadSwitch(true);
  EXPECT_EQ(shown->IsDrawable(), 1);
  EXPECT_EQ(plain->IsDrawable(), 0);
  EXPECT_TRUE(plain->IsHidden());
  Road::SetRoadSwitch(false);
}

}  // namespace
