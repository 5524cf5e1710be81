// The world's view-cone search: the nearest entity of its lists in the cone around a view line,
// past the minimum distance and within the range, the ignored one passed over.

#include <gtest/gtest.h>

#include "entity/entity_services.hpp"
#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

class ViewCone : public WorldTest {};

TEST_F(ViewCone, TheNearestEntityInTheConeIsFound) {
  Ref<TestEntity> ignored = Make(1), tooNear = Make(2), onAxis = Make(3), farther = Make(4), aside = Make(5);
  const Vector3 origin(100, 10, 100), ahead(0, 0, 1);
  ignored->SetPosition(origin + Vector3(0, 0, 10));
  tooNear->SetPosition(origin + Vector3(0, 0, 1));
  onAxis->SetPosition(origin + Vector3(0.5f, 0, 40));
  farther->SetPosition(origin + Vector3(0, 0, 80));
  aside->SetPosition(origin + Vector3(30, 0, 20));  // 56 degrees off the line
  for (TestEntity* e : {ignored.GetRef(), tooNear.GetRef(), onAxis.GetRef(), farther.GetRef(), aside.GetRef()}) {
    world_->AddVehicle(e);
  }
  const EntityServices& services = GEntityServices();
  EXPECT_EQ(services.FindEntityInViewCone(origin, ahead, ignored.GetRef(), 0.0f, 0.0f, 5.0f), onAxis.GetRef());
  // Without the ignored one passed over, it is the nearest.
  EXPECT_EQ(services.FindEntityInViewCone(origin, ahead, nullptr, 0.0f, 0.0f, 5.0f), ignored.GetRef());
  // A cone narrowed a hundred thousand times holds only what lies on the line.
  EXPECT_EQ(services.FindEntityInViewCone(origin, ahead, ignored.GetRef(), 100000.0f, 0.0f, 5.0f), farther.GetRef());
  // The range ends the search; looking back finds nothing.
  EXPECT_EQ(services.FindEntityInViewCone(origin, ahead, ignored.GetRef(), 100000.0f, 60.0f, 5.0f), nullptr);
  EXPECT_EQ(services.FindEntityInViewCone(origin, -ahead, nullptr, 0.0f, 0.0f, 0.5f), nullptr);
}

}  // namespace
}  // namespace world_test
