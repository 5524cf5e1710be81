// The ground clutter's benders as the program wires them: the scene's landscape services ask
// the world's lists for the entities and each entity for its bend radius around the camera and
// its push on a plant.

#include <gtest/gtest.h>

#include "render/scene.hpp"
#include "terrain/clutter.hpp"
#include "terrain/landscape_scene_services.hpp"
#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

// Bends plants within 4 m of its position for a camera within 50 m, pushing them along +x as
// hard as they are close.
class BendingEntity : public TestEntity {
public:
  float ClutterBendRadius(const Vector3& point, float distance, Vector3& centre) const override {
    askedPoint = point;
    askedDistance = distance;
    if ((point - Position()).Size() > 50.0f) return 0.0f;
    centre = Position();
    return 4.0f;
  }
  float ClutterPush(const Vector3& position, float radius, float& x, float& z) const override {
    x = 4.0f - (position - Position()).Size() - radius;
    z = 0.5f;
    return 0.75f;
  }
  mutable Vector3 askedPoint;
  mutable float askedDistance = 0.0f;
};

using ClutterBendersTest = WorldTest;

TEST_F(ClutterBendersTest, TheScenesServicesAskTheWorldsEntitiesHowTheyBendTheClutter) {
  Ref<BendingEntity> bender(new BendingEntity());
  bender->SetPosition(Vector3(100, 0, 100));
  Ref<TestEntity> plain = Make(3);
  world_->AddVehicle(plain.GetRef());
  world_->AddVehicle(bender.GetRef());
  const Scene& scene = world_->GetScene();
  Camera camera = *scene.GetCamera();
  camera.SetPosition(Vector3(100, 2, 130));
  world_->GetScene().SetCamera(camera);

  const LandscapeSceneServices& services = GLandscapeSceneServices();
  AutoArray<Entity*> benders;
  services.CollectBendingEntities(scene, benders);
  ASSERT_EQ(benders.Size(), 2);
  EXPECT_EQ(benders[0], plain.GetRef());
  EXPECT_EQ(benders[1], bender.GetRef());

  // The plain entity bends none; the bender within its radius around its own position, asked
  // for the camera's position and the clutter's distance.
  Vector3 centre;
  EXPECT_EQ(services.BendRadius(scene, plain.GetRef(), 80.0f, centre), 0.0f);
  EXPECT_EQ(services.BendRadius(scene, bender.GetRef(), 80.0f, centre), 4.0f);
  EXPECT_EQ(centre, Vector3(100, 0, 100));
  EXPECT_EQ(bender->askedPoint, Vector3(100, 2, 130));
  EXPECT_EQ(bender->askedDistance, 80.0f);

  GroundClutterInstance plant;
  plant.position = Vector3(101, 0, 100);
  float px = -9.0f, pz = -9.0f, contact = -9.0f;
  services.ClutterPush(scene, bender.GetRef(), plant, 0.5f, px, pz, contact);
  EXPECT_FLOAT_EQ(px, 2.5f);
  EXPECT_FLOAT_EQ(pz, 0.5f);
  EXPECT_FLOAT_EQ(contact, 0.75f);
  services.ClutterPush(scene, plain.GetRef(), plant, 0.5f, px, pz, contact);
  EXPECT_EQ(px, 0.0f);
  EXPECT_EQ(pz, 0.0f);
  EXPECT_EQ(contact, 0.0f);
}

}  // namespace
}  // namespace world_test
