// The contact finder of simulated bodies over the installed landscape: contacts with the
// terrain, the sea and objects, the correction out of penetration, and a body that falls onto
// the ground through the physics step and comes to rest on it.

#include <gtest/gtest.h>

#include <algorithm>

#include "entity/placement/landscape_surface.hpp"
#include "sim/vehicles/ground/contact_finder.hpp"

#include "landscape_fixture.hpp"

namespace {

using geometry_test::Box;
using landscape_test::BoxGeometry;
using landscape_test::EntityAt;
using landscape_test::ModelOf;
using landscape_test::StaticAt;

// A crate: a 1 m box geometry with its origin at its centre.
Ref<LODShape> CrateModel() {
  return ModelOf("crate.t3d", {{BoxGeometry({{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}}), Resolution::kGeometry}});
}

class ContactFinderTest : public ::testing::Test {
protected:
  void SetUp() override { land.InitTerrainGrid(8, 10.0f); }
  // The landscape installs itself as the surface the entity code reaches.
  Landscape land{nullptr, nullptr};
  ContactFinder finder;
};

TEST_F(ContactFinderTest, NothingWithoutALandscape) {
  Ref<LODShape> model = CrateModel();
  Ref<Entity> crate = EntityAt(model, Vector3(20, 0.3f, 20));
  const LandscapeSurface* installed = SetLandscapeSurface(nullptr);
  finder.Find(*crate, *crate->GetVisualState(), ContactFinder::kTouchBand);
  EXPECT_EQ(finder.Contacts().Size(), 0);
  EXPECT_EQ(finder.Correction(), Vector3(0, 0, 0));
  SetLandscapeSurface(installed);
  finder.Find(*crate, *crate->GetVisualState(), ContactFinder::kTouchBand);
  EXPECT_EQ(finder.Contacts().Size(), 4);
}

TEST_F(ContactFinderTest, GroundWaterAndObjectsWithTheirCorrection) {
  Ref<LODShape> model = CrateModel();
  // Sunk 0.2 m into a slope rising 0.1 per metre of x: the four bottom corners touch, their
  // normals the terrain's, the correction lifts the deepest one out.
  for (int z = 0; z < 8; z++) {
    for (int x = 0; x < 8; x++) land.SetHeight(x, z, 1.0f * x);
  }
  Ref<Entity> crate = EntityAt(model, Vector3(20, 2.3f, 20));
  finder.Find(*crate, *crate->GetVisualState(), ContactFinder::kTouchBand);
  ASSERT_EQ(finder.Contacts().Size(), 4);
  const Vector3 normal = Vector3(-0.1f, 1, 0).Normalized();
  for (const ContactFinder::Contact& c : finder.Contacts()) {
    EXPECT_NEAR((c.normal - normal).Size(), 0.0f, 1e-5f);
    EXPECT_EQ(c.other, nullptr);
    EXPECT_EQ(c.kind, ContactFinder::kGround);
  }
  // The terrain carries the crate as one record under the middle of its bottom face.
  ASSERT_EQ(finder.Records().Size(), 1);
  EXPECT_NEAR((finder.Records()[0].position - Vector3(20, 1.8f, 20)).Size(), 0.0f, 1e-4f);
  EXPECT_NEAR((finder.Records()[0].normal - normal).Size(), 0.0f, 1e-5f);
  EXPECT_EQ(finder.Records()[0].weight, 1.0f);
  // Depth of the high corners: terrain 2.05 - corner 1.8 = 0.25.
  EXPECT_NEAR(finder.Correction().y, normal.y * 0.25f, 1e-4f);
  EXPECT_NEAR(finder.Correction().x, normal.x * 0.25f, 1e-4f);  // the deepest push on each axis
  EXPECT_TRUE(finder.TouchesGround());
  EXPECT_FALSE(finder.TouchesWater());
  EXPECT_FALSE(finder.TouchesObject());
  // A tolerance above the touch band raises the surfaces.
  finder.Find(*crate, *crate->GetVisualState(), ContactFinder::kTouchBand + 0.5f);
  EXPECT_NEAR(finder.Correction().y, normal.y * 0.75f, 1e-4f);

  // Flat ground under a sea: the water pushes straight up.
  for (int z = 0; z < 8; z++) {
    for (int x = 0; x < 8; x++) land.SetHeight(x, z, -5.0f);
  }
  land.SetSeaLevel(0.0f);
  crate->SetPosition(Vector3(20, 0.4f, 20));
  finder.Find(*crate, *crate->GetVisualState(), ContactFinder::kTouchBand);
  ASSERT_EQ(finder.Contacts().Size(), 4);
  EXPECT_TRUE(finder.TouchesWater());
  EXPECT_FALSE(finder.TouchesGround());
  EXPECT_NEAR(finder.Correction().y, 0.1f, 1e-5f);

  // A static block overlapping the crate's side: an object contact pushing it away.
  land.SetSeaLevel(-1e6f);
  Ref<LODShape> blockModel =
      ModelOf("block.t3d", {{BoxGeometry({{{-1, -1, -1}, {1, 1, 1}}}), Resolution::kGeometry}});
  Ref<Object> block = StaticAt(blockModel, Vector3(21.3f, -4.0f, 20));
  land.AddObject(block);
  crate->SetPosition(Vector3(20, -4.0f, 20));
  finder.Find(*crate, *crate->GetVisualState(), ContactFinder::kTouchBand);
  EXPECT_TRUE(finder.TouchesObject());
  ASSERT_GT(finder.Contacts().Size(), 0);
  bool fromBlock = false;
  for (const ContactFinder::Contact& c : finder.Contacts()) fromBlock |= c.other == block.GetRef();
  EXPECT_TRUE(fromBlock);
  bool blockRecord = false;
  for (const ContactPoint& r : finder.Records()) blockRecord |= r.other == block.GetRef();
  EXPECT_TRUE(blockRecord);
  EXPECT_LT(finder.Correction().x, 0.0f);
}

TEST_F(ContactFinderTest, AFallingBodyComesToRestOnTheGround) {
  Ref<LODShape> model = CrateModel();
  Ref<Entity> crate = EntityAt(model, Vector3(20, 3.0f, 20));
  const float dt = 0.05f;
  // Once it has landed: the speed left by the steps the ground carried it in, and its spin.
  float left = 0.0f, spin = 0.0f;
  for (int step = 0; step < 60; step++) {
    finder.Find(*crate, *crate->GetVisualState(), ContactFinder::kTouchBand);
    if (finder.Correction().SquareSize() > 0.0f) crate->SetPosition(crate->Position() + finder.Correction());
    crate->ApplyForcesWithContacts(dt, Vector3(0, -9.8066f, 0), Vector3(), finder.Records().Data(),
                                   finder.Records().Size());
    if (step >= 40 && finder.Records().Size() > 0) left = std::max(left, crate->Speed().Size());
    if (step >= 40) spin = std::max(spin, crate->AngularVelocity().Size());
    crate->SetPosition(crate->Position() + crate->Speed() * dt);
  }
  // Carried under its centre it lies level on its bottom face and each contact step stops it
  // at once (between them gravity takes it back into the touch band).
  EXPECT_NEAR(crate->Position().y, 0.5f, 0.05f);
  EXPECT_LT(left, 0.01f);
  EXPECT_LT(spin, 0.01f);
  EXPECT_GT(crate->Orientation().Up().y, 0.9999f);
}

}  // namespace
