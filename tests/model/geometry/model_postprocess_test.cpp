/*
 * Checks the steps that finish a model after its levels are added: centring, mass and inertia,
 * combined flags and colour, armour and shadow properties, and a baked transform. Centring shifts
 * the vertices and keeps the shift as the bounding centre, so a file position is a vertex position
 * plus that centre. The mass step is tested without centring, so its results are in the
 * coordinates of the box.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "box_fixture.hpp"
#include "model/lod_shape.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

using geometry_test::Box;
using geometry_test::BoxLevel;
using geometry_test::kBase;
using geometry_test::kTop;

// The two-box model: a visual level and a geometry level of the same two boxes, moved by `at`.
Ref<LODShape> TwoBoxModel(const Vector3& at = Vector3()) {
  Ref<LODShape> model = new LODShape;
  model->ClearForLoad();
  const Box base{kBase.min + at, kBase.max + at}, top{kTop.min + at, kTop.max + at};
  model->AddShape(BoxLevel({base, top}), 1.0f);
  model->AddShape(BoxLevel({base, top}), Resolution::kGeometry);
  model->ScanSpecialLevels();
  return model;
}

TEST(Centring, MovesTheModelToItsBoxCentreAndTheFaceDataAlong) {
  Ref<LODShape> model = TwoBoxModel();
  model->BuildConvexComponents();
  ASSERT_TRUE(model->GetConvexComponents(model->FindGeometryLevel())->IsValid());
  model->CalculateMinMax(false);
  // The box reaches from y = 0 to 3, so its middle 1.5 is taken off the heights, and the radius is
  // sqrt(4 + 2.25 + 1).
  EXPECT_EQ(model->BoundingCenter(), Vector3(0, 1.5f, 0));
  EXPECT_EQ(model->Min(), Vector3(-2, -1.5f, -1));
  EXPECT_EQ(model->Max(), Vector3(2, 1.5f, 1));
  EXPECT_NEAR(model->BoundingSphere(), std::sqrt(7.25f), 1e-5f);
  Shape* geometry = model->GeometryLevel();
  EXPECT_EQ(geometry->Pos(0), Vector3(-2, -1.5f, -1));
  EXPECT_EQ(geometry->Min(), Vector3(-2, -1.5f, -1));
  // The planes moved with the vertices; the component boxes wait for an update.
  EXPECT_FALSE(model->GetConvexComponents(model->FindGeometryLevel())->IsValid());
  // The order of these checks matters: an inside test brings the component boxes up to date, after
  // which IsValid is true again. Height 1.6 is 3.1 before centring, just above the upper box.
  EXPECT_TRUE(model->IsInside(Vector3(0, -1.4f, 0)));
  EXPECT_FALSE(model->IsInside(Vector3(0, 1.6f, 0)));
  EXPECT_TRUE(model->GetConvexComponents(model->FindGeometryLevel())->IsValid());

  // Centred again: nothing moves, only the radius is computed again.
  model->CalculateMinMax(false);
  EXPECT_EQ(model->BoundingCenter(), Vector3(0, 1.5f, 0));
  EXPECT_EQ(geometry->Pos(0), Vector3(-2, -1.5f, -1));

  // Auto-centre cleared: back to the file origin.
  model->SetAutoCenter(false);
  model->CalculateMinMax(false);
  EXPECT_EQ(model->BoundingCenter(), Vector3());
  EXPECT_EQ(geometry->Pos(0), Vector3(-2, 0, -1));
}

TEST(Centring, SurfaceModelsKeepTheirHeight) {
  Ref<LODShape> model = TwoBoxModel(Vector3(3, 0, 0));
  Shape* first = model->GetLevelLocked(0);
  // With these two flags the first level makes this a surface model. The box centre is (3, 1.5,
  // 0), but y is left at 0 so that heights stay as they were.
  first->OrClipFlags(0x100);
  first->SetSpecial(0x2);
  model->CalculateMinMax(false);
  EXPECT_EQ(model->BoundingCenter(), Vector3(3, 0, 0));
  EXPECT_EQ(first->Pos(0), Vector3(-2, 0, -1));
}

TEST(Mass, PointMassesGiveCentreInertiaAndItsInverse) {
  Ref<LODShape> model = new LODShape;
  model->ClearForLoad();
  model->AddShape(BoxLevel({kBase}), Resolution::kGeometry);
  model->ScanSpecialLevels();
  AutoArray<float> masses;
  for (int i = 0; i < 8; i++) masses.Add(1.0f);
  model->SetMassPoints(masses);
  model->CalculateMass();
  EXPECT_EQ(model->Mass(), 8.0f);
  EXPECT_EQ(model->InvMass(), 0.125f);
  EXPECT_EQ(model->CenterOfMass(), Vector3(0, 1, 0));
  // Corners at (+-2, +-1, +-1) about the centre: Ixx = 8 (1 + 1), Iyy = Izz = 8 (4 + 1).
  const float diagonal[3] = {16, 40, 40};
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) {
      EXPECT_FLOAT_EQ(model->Inertia().Get(r, c), r == c ? diagonal[r] : 0.0f);
      EXPECT_NEAR(model->InvInertia().Get(r, c), r == c ? 1.0f / diagonal[r] : 0.0f, 1e-7f);
    }
  }
  // The point masses are used up by the calculation. A second call therefore has nothing to work
  // with, logs and warns, and keeps the old mass.
  EXPECT_EQ(model->MassPoints().Size(), 0);

  test_support::RecordingFrameFunctions log;
  model->SetName("crate.t3d");
  model->CalculateMass();
  EXPECT_EQ(log.Logs(), std::vector<std::string>{"CalculateMass crate.t3d"});
  EXPECT_EQ(log.Warnings(), std::vector<std::string>{"Cannot recalculate mass"});
  EXPECT_EQ(model->Mass(), 8.0f);

  for (float& m : masses) m = 0.0f;
  // The list has to be set again because the first calculation emptied it. A zero mass has no
  // inverse, so the inverse mass and the inertia entries checked here become 1.
  model->SetMassPoints(masses);
  model->CalculateMass();
  EXPECT_EQ(model->Mass(), 0.0f);
  EXPECT_EQ(model->InvMass(), 1.0f);
  EXPECT_EQ(model->CenterOfMass(), Vector3());
  EXPECT_EQ(model->Inertia().Get(0, 0), 1.0f);
  EXPECT_EQ(model->InvInertia().Get(1, 1), 1.0f);
}

TEST(FlagsAndColour, HintsCombineAndAlphaGivesTheViewDensity) {
  struct Case {
    uint32_t colour;
    float density;
  } cases[] = {{0x00FFFFFFu, 0.0f}, {0xFF000000u, -10.0f}, {0x55000000u, 6.0f * std::log(0.5f)}};
  // Alpha 0x55 is 85 of 255, a third opaque, and gives about -4.16; full alpha gives -10.
  for (const Case& c : cases) {
    Ref<LODShape> model = TwoBoxModel();
    Shape* first = model->GetLevelLocked(0);
    first->OrClipFlags(0x200);
    model->GetLevelLocked(1)->OrClipFlags(0x600);
    first->SetColors(c.colour, 0xFF102030u);
    model->CalculateFlagsAndColour();
    // The levels carry 0x200 and 0x600: the bit they share is 0x200, and together they have 0x600.
    EXPECT_EQ(model->AndHints(), 0x200u);
    EXPECT_EQ(model->OrHints() & 0x600u, 0x600u);
    EXPECT_EQ(model->Color(), c.colour);
    EXPECT_EQ(model->ColorTop(), 0xFF102030u);
    EXPECT_NEAR(model->ViewDensity(), c.density, 1e-5f) << std::hex << c.colour;
  }
}

TEST(Armour, FromTheGeometryPropertyWithoutDividingByZero) {
  struct Case {
    const char* value;
    float armour, inverse, log;
  } cases[] = {{nullptr, 200, 0.005f, std::log(200.0f)}, {"50", 50, 0.02f, std::log(50.0f)}, {"0", 0, 1e10f, 25}};
  // A null value leaves the property unset and gives the default 200. Armour 0 takes fixed values
  // for the inverse and the logarithm, as 1 / 0 and log 0 are not finite.
  for (const Case& c : cases) {
    Ref<LODShape> model = TwoBoxModel();
    if (c.value) model->GeometryLevel()->SetProperty("armor", c.value);
    model->ReadArmour();
    EXPECT_FLOAT_EQ(model->Armor(), c.armour);
    EXPECT_FLOAT_EQ(model->InvArmor(), c.inverse);
    EXPECT_FLOAT_EQ(model->LogArmor(), c.log);
  }
  Ref<LODShape> model = TwoBoxModel();
  float offset = 7.0f;
  model->ReadShadowOffset(offset);
  EXPECT_EQ(offset, 7.0f);
  model->GeometryLevel()->SetProperty("shadowoffset", "0.25");
  model->ReadShadowOffset(offset);
  EXPECT_EQ(offset, 0.25f);

  test_support::RecordingFrameFunctions log;
  LODShape empty;
  EXPECT_TRUE(empty.GetNamedProperty("armor").IsEmpty());
  EXPECT_EQ(log.Logs(), std::vector<std::string>{"No geometry and no shape"});
}

TEST(ModelTransform, BakesTheTransformAndTheCentreIntoTheLevels) {
  Ref<LODShape> model = TwoBoxModel();
  model->BuildConvexComponents();
  // The levels are already centred when the transform comes, so it has to add the old centre (0,
  // 1.5, 0) back before it applies the matrix and then centre anew.
  model->CalculateMinMax(false);
  Matrix4P turn;
  turn.SetRotationY(1.5707964f);
  turn.SetPosition(Vector3(10, 0, 0));
  model->Transform(turn, false);
  // The base box's corner (-2, 0, -1) of the file, turned a quarter about y and moved, then
  // centred on the new box.
  const Vector3 corner = turn.TransformPoint(Vector3(-2, 0, -1)) - model->BoundingCenter();
  const Vector3 now = model->GeometryLevel()->Pos(0);
  EXPECT_NEAR(now.x, corner.x, 1e-5f);
  EXPECT_NEAR(now.y, corner.y, 1e-5f);
  EXPECT_NEAR(now.z, corner.z, 1e-5f);
  EXPECT_NEAR(model->BoundingCenter().x, 10.0f, 1e-5f);
  // The quarter turn lays the length of 4 along z, so z = 1.9 is inside, where the box reached
  // only to 1 before.
  EXPECT_TRUE(model->IsInside(Vector3(0, -1.4f, 1.9f)));
}

}  // namespace
