// The world's side of the landscape's lines of sight: its smoke list, its cover switch and the
// view distance bounding the terrain walk reach a landscape handed to the world.

#include <gtest/gtest.h>

#include <cmath>

#include "entity/entity.hpp"
#include "entity/entity_kinds.hpp"
#include "model/lod_shape.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "terrain/landscape.hpp"
#include "tests/world/world_fixture.hpp"
#include "world/frame/view_distances.hpp"

namespace world_test {
namespace {

// Smoke with a cloud of 5 m.
class Puff : public Smoke {
public:
  using Smoke::Smoke;
  float GetRadius(const ObjectVisualState&) const override { return 5.0f; }
};

TEST_F(WorldTest, AHandedLandscapeSeesThroughTheWorldsSmokeAndCover) {
  const ViewDistances distances = GViewDistances;
  landscape_->InitTerrainGrid(8, 10.0f);
  const float unset = landscape_->GetSightWalkValue();
  world_->InitLandscape(landscape_.get());
  EXPECT_FLOAT_EQ(landscape_->GetSightWalkValue(), GViewDistances.viewDistance);
  EXPECT_NE(landscape_->GetSightWalkValue(), unset);

  // A smoke of radius 5 and alpha 0.5 on the line joins the smoke list as it enters the
  // world's lists, once however many lists it passes through.
  Ref<EntityType> type = new EntityPlainType("smoke");
  Ref<Entity> cloud = new Puff(type);
  cloud->SetPosition(Vector3(40, 2, 35));
  cloud->SetConstantColor(Color(1, 1, 1, 0.5f));
  const Vector3 from(5, 2, 35), to(75, 2, 35);
  EXPECT_EQ(landscape_->Visibility(from, to, 1.5f, nullptr, nullptr, 1, true), 1.0f);
  world_->AddTransient(cloud);
  world_->AddVehicle(cloud);
  EXPECT_NEAR(landscape_->Visibility(from, to, 1.5f, nullptr, nullptr, 1, true), 0.75f, 1e-5f);
  // Other entities are no smoke.
  Ref<Entity> other = new Entity(type);
  other->SetPosition(Vector3(40, 2, 35));
  world_->AddVehicle(other);
  AutoArray<const Object*> clouds;
  world_->GetSmokeClouds(clouds);
  EXPECT_EQ(clouds.Size(), 1);
  // A cloud that is gone thins nothing.
  Ref<Entity> second = new Puff(type);
  second->SetPosition(Vector3(40, 2, 35));
  second->SetConstantColor(Color(1, 1, 1, 0.5f));
  world_->AddSmokeCloud(second);
  EXPECT_NEAR(landscape_->Visibility(from, to, 1.5f, nullptr, nullptr, 1, true), 0.75f * 0.75f, 1e-5f);
  second.Free();
  EXPECT_NEAR(landscape_->Visibility(from, to, 1.5f, nullptr, nullptr, 1, true), 0.75f, 1e-5f);

  // The ground-layer cover follows the world's switch.
  for (int z = 0; z < 8; z++) {
    for (int x = 0; x < 8; x++) landscape_->SetGroundLayer(x, z, 100);
  }
  EXPECT_EQ(landscape_->Visibility(Vector3(12, 1, 15), Vector3(16, 1, 15), 1.0f, nullptr, nullptr, 1, false), 1.0f);
  world_->SetGroundLayerCover(true);
  EXPECT_NEAR(landscape_->Visibility(Vector3(12, 1, 15), Vector3(16, 1, 15), 1.0f, nullptr, nullptr, 1, false),
              std::exp(-1.0f), 1e-5f);

  // The world's view distance, when it changes, bounds the walk again.
  world_->SetViewDistanceHard(700.0f);
  world_->UpdateViewDistance();
  EXPECT_FLOAT_EQ(landscape_->GetSightWalkValue(), GViewDistances.viewDistance);
  GViewDistances = distances;

  // The landscape outliving the world falls back to its own link.
  world_.reset();
  EXPECT_EQ(landscape_->Visibility(Vector3(12, 1, 15), Vector3(16, 1, 15), 1.0f, nullptr, nullptr, 1, false), 1.0f);
}

}  // namespace
}  // namespace world_test
