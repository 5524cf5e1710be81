// Road pieces share their model's road type, which decides whether they can be destroyed;
// forest blocks follow the terrain, sheared onto one triangle of their land square or bent
// vertex by vertex.

#include <gtest/gtest.h>

#include "entity/object_subclasses.hpp"
#include "model/convex_component.hpp"
#include "model/shape.hpp"
#include "terrain/forest_plain.hpp"
#include "terrain/height_field.hpp"
#include "terrain/road.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace {

using landscape_test::BoxGeometry;
using landscape_test::ModelOf;
using landscape_test::PointsLevel;

class RoadTypes : public ::testing::Test {
protected:
  void TearDown() override { RoadType::ClearAll(); }
};

TEST_F(RoadTypes, OnlyARoadWithGeometryIsDestructible) {
  // A flat road model: nothing can hit it, so it is never destroyed and never animated.
  Ref<LODShape> flat = ModelOf("data3d\\road_flat.t3d", {{PointsLevel({{0, 0, 0}, {5, 0, 10}}), 1.0f}});
  flat->SetModelKind(1);
  Ref<Road> piece(new Road(flat.GetRef(), 1, ObjectId::Static(1, 1, 1), false));
  EXPECT_FALSE(piece->IsDestructible());
  EXPECT_FALSE(piece->CanBeDestroyed());
  EXPECT_TRUE(piece->CanShareLevelDrawing());
  EXPECT_EQ(piece->GetDestructionKind(), DestructNo);
  EXPECT_EQ(piece->GetLevelDeformKind(0), 0);
  EXPECT_FALSE(piece->IsAnimated(0));
  EXPECT_EQ(piece->GetKind(), KindRoad);
  // The model was flattened once for every piece: its flags and the level's.
  EXPECT_EQ(flat->Special() & 0x32, 0x32);
  EXPECT_EQ(flat->GetLevelLocked(0)->Special() & 0x100, 0x100u);
  EXPECT_EQ(flat->ModelKind(), 0);

  // A road with a collision geometry but no "Land_" class: destructible, without animation.
  Ref<LODShape> bridge = ModelOf("data3d\\bridge.t3d", {{PointsLevel({{0, 0, 0}}), 1.0f},
                                                        {BoxGeometry({{{-1, 0, -1}, {1, 1, 1}}}), Resolution::kGeometry}});
  ASSERT_GT(bridge->GetConvexComponents(bridge->FindGeometryLevel())->Size(), 0);
  Ref<Road> span(new Road(bridge.GetRef(), 2, ObjectId::Static(1, 1, 2), false));
  EXPECT_TRUE(span->IsDestructible());
  EXPECT_FALSE(span->CanShareLevelDrawing());
  EXPECT_EQ(span->GetDestructionKind(), DestructBuilding);
  EXPECT_EQ(span->GetDestructionAnimation(), nullptr);
  EXPECT_EQ(bridge->Special() & 0x32, 0);

  // Roads are armoured alike.
  EXPECT_FLOAT_EQ(span->GetInvArmor(), 1.0f / 1200.0f);
  EXPECT_FLOAT_EQ(Road::GetLogArmor(), std::log(1200.0f));
}

TEST_F(RoadTypes, PiecesOfOneModelShareItsType) {
  Ref<LODShape> model = ModelOf("data3d\\Road_A.t3d", {{PointsLevel({{0, 0, 0}}), 1.0f}});
  Ref<Road> a(new Road(model.GetRef(), 1, ObjectId::Static(0, 0, 1), false));
  Ref<Road> b(new Road(model.GetRef(), 2, ObjectId::Static(0, 0, 2), true));
  EXPECT_EQ(a->GetRoadType(), b->GetRoadType());
  EXPECT_EQ(RoadType::Find("DATA3D\\road_a.t3d"), a->GetRoadType());
  EXPECT_EQ(RoadType::Find("data3d\\other.t3d"), nullptr);
}

// A terrain of 4 x 4 vertices, 10 m apart, with distinct corner heights in square (1, 1).
HeightField SlopedTerrain() {
  HeightField terrain(4, 10.0f);
  terrain.SetHeight(1, 1, 2.0f);  // h00
  terrain.SetHeight(2, 1, 4.0f);  // h10
  terrain.SetHeight(1, 2, 7.0f);  // h01
  terrain.SetHeight(2, 2, 3.0f);  // h11
  return terrain;
}

TEST(ForestPlain, TheSkewComesFromTheModelName) {
  struct Case {
    const char* name;
    int skew;
  };
  for (const Case& c : {Case{"ca\\forest_t1.t3d", ForestPlain::kSkewUpperRight},
                        Case{"ca\\forest_t2.t3d", ForestPlain::kSkewLowerLeft},
                        Case{"ca\\forest_1.t3d", ForestPlain::kSkewByPosition},
                        Case{"ca\\forest_2.t3d", ForestPlain::kSkewByPosition},
                        Case{"ca\\forest_T1.t3d", ForestPlain::kSkewConform},
                        Case{"ca\\forest.t3d", ForestPlain::kSkewConform}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ForestPlain::SkewOfModelName(c.name), c.skew);
  }
}

TEST(ForestPlain, ShearedBlocksLieOnTheirTriangle) {
  const HeightField terrain = SlopedTerrain();
  struct Case {
    const char* name;
    Vector3 position;
    int skewAfter;
  };
  // Square (1, 1) spans x and z 10..20. The "_1" block takes the triangle under its position.
  for (const Case& c : {Case{"f_t1.t3d", {12, 0, 12}, ForestPlain::kSkewUpperRight},
                        Case{"f_t2.t3d", {18, 0, 18}, ForestPlain::kSkewLowerLeft},
                        Case{"f_1.t3d", {12, 0, 13}, ForestPlain::kSkewLowerLeft},
                        Case{"f_1.t3d", {18, 0, 17}, ForestPlain::kSkewUpperRight}}) {
    SCOPED_TRACE(c.name);
    Ref<LODShape> model = ModelOf(c.name, {{PointsLevel({{0, 0, 0}}), 1.0f}});
    model->SetModelKind(1);
    Ref<ForestPlain> block(new ForestPlain(model.GetRef(), 1, ObjectId::Static(1, 1, 1)));
    EXPECT_EQ(model->ModelKind(), 0);
    EXPECT_EQ(block->GetLevelDeformKind(0), 0);
    Matrix4P t(M3Identity, c.position);
    ASSERT_TRUE(block->AdjustToLandscape(terrain, t));
    EXPECT_EQ(block->GetSkew(), c.skewAfter);
    // The plane of the chosen triangle, extended over the square.
    auto plane = [&](float x, float z) {
      const float u = x / 10 - 1, v = z / 10 - 1;
      if (c.skewAfter == ForestPlain::kSkewLowerLeft) return 2 + u * (4 - 2) + v * (7 - 2);
      return 3 - (1 - u) * (3 - 7) - (1 - v) * (3 - 4);
    };
    // The origin lies on it, and so does every point of the block's ground plane.
    EXPECT_NEAR(t.Position().y, plane(c.position.x, c.position.z), 1e-4f);
    const Vector3 corner = t.TransformPoint(Vector3(3, 0, -2));
    EXPECT_NEAR(corner.y, plane(corner.x, corner.z), 1e-4f);
    // Heights above the ground plane stay vertical.
    EXPECT_NEAR((t.TransformPoint(Vector3(0, 5, 0)) - t.Position()).y, 5.0f, 1e-5f);
  }
}

TEST(ForestPlain, AConformingBlockIsNotShearedButDeformed) {
  const HeightField terrain = SlopedTerrain();
  Ref<LODShape> model = ModelOf("f.t3d", {{PointsLevel({{0, 0, 0}}), 1.0f}});
  Ref<ForestPlain> block(new ForestPlain(model.GetRef(), 1, ObjectId::Static(1, 1, 1)));
  Matrix4P t(M3Identity, Vector3(12, 0, 12));
  EXPECT_FALSE(block->AdjustToLandscape(terrain, t));
  EXPECT_EQ(t.Position(), Vector3(12, 0, 12));
  EXPECT_EQ(block->GetLevelDeformKind(0), 2);
  EXPECT_FLOAT_EQ(block->GetViewDensity(), -0.024079457f);
  // Either triangle of the square, by u + v.
  EXPECT_FLOAT_EQ(ForestPlain::SquarePlaneHeight(terrain, 1, 1, 12, 12), 2 + 0.2f * 2 + 0.2f * 5);
  EXPECT_FLOAT_EQ(ForestPlain::SquarePlaneHeight(terrain, 1, 1, 18, 18), 3 - 0.2f * -4 - 0.2f * -1);
}

TEST(WindAnimation, EachPlantClassHasItsParameterSet) {
  Ref<LODShape> model = ModelOf("tree.t3d", {{PointsLevel({{0, 0, 0}}), 1.0f}});
  struct Case {
    Ref<ObjectWindAnim> plant;
    float frequency, second, amplitude, bend;
    int mode;
    float density;
  };
  const Case cases[] = {
      {new ObjectWindAnimPar<WindAnimParTreeHard>(model.GetRef(), 1, ObjectId()), 0.25f, 0.25f, 0.002f, 0.0f, 0, -2.3025851f},
      {new ObjectWindAnimPar<WindAnimParTreeSoft>(model.GetRef(), 1, ObjectId()), 0.25f, 0.35f, 0.003f, 0.005f, 0, -2.3025851f},
      {new ObjectWindAnimPar<WindAnimParBushHard>(model.GetRef(), 1, ObjectId()), 0.35f, 0.7f, 0.003f, 0.02f, 1, -4.6051702f},
      {new ObjectWindAnimPar<WindAnimParBushSoft>(model.GetRef(), 1, ObjectId()), 0.5f, 1.0f, 0.004f, 0.1f, 1, -4.6051702f},
  };
  for (const Case& c : cases) {
    const WindAnimParams& p = c.plant->GetWindParams();
    EXPECT_FLOAT_EQ(p.speed, c.frequency);
    EXPECT_FLOAT_EQ(p.secondValue, c.second);
    EXPECT_FLOAT_EQ(p.amplitude, c.amplitude);
    EXPECT_FLOAT_EQ(p.bias, c.bend);
    EXPECT_EQ(p.mode, c.mode);
    EXPECT_FLOAT_EQ(p.maxTilt, std::sqrt(std::pow(0.2f * c.amplitude, 2.0f) + std::pow(c.amplitude + c.bend, 2.0f)));
    EXPECT_FLOAT_EQ(c.plant->GetViewDensity(), c.density);
    const Color colour = c.plant->GetHitMarkColor();
    EXPECT_FLOAT_EQ(colour.r, 0.45f);
    EXPECT_FLOAT_EQ(colour.a, 0.7f);
  }
}

}  // namespace
