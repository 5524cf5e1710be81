// Ground and object contact of a soldier: the legs bent to the slope, deep water, the impact of
// landing, and the push that frees him from the objects he is inside.

#include <cmath>

#include "entity/object.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/special_levels.hpp"
#include "tests/sim/soldier/soldier_fixture.hpp"

namespace soldier_test {
namespace {

TEST(SoldierGround, TheLegsShearOnASlopeAndALyingBodyTilts) {
  // A 10 % slope rising ahead: standing, the feet are sheared by 0.1 and the body stays upright.
  const Matrix3 standing = Man::LegsTransformForSlope(0.0f, 0.1f, 0.0f);
  EXPECT_FLOAT_EQ(standing.Direction()[1], 0.1f);
  EXPECT_FLOAT_EQ(standing.Aside()[1], 0.0f);
  EXPECT_FLOAT_EQ(standing.Up()[1], 1.0f);
  EXPECT_FLOAT_EQ(standing.Up()[2], 0.0f);
  // Lying (onLandBeg and onLandEnd set): the whole body turns to the surface normal.
  const Matrix3 lying = Man::LegsTransformForSlope(0.0f, 0.1f, 1.0f);
  const float n = 1.0f / std::sqrt(1.01f);
  EXPECT_NEAR(lying.Up()[1], n, 1e-6f);
  EXPECT_NEAR(lying.Up()[2], -0.1f * n, 1e-6f);
  EXPECT_NEAR(lying.Direction()[1], 0.1f * n, 1e-6f);
  // Half aligned: element by element between the two.
  const Matrix3 half = Man::LegsTransformForSlope(0.0f, 0.1f, 0.5f);
  EXPECT_NEAR(half.Up()[2], 0.5f * lying.Up()[2], 1e-6f);
}

class SoldierContacts : public SoldierFixture {
protected:
  static GroundContactPoint Contact(float under, bool water, float dZ = 0.0f) {
    GroundContactPoint c;
    c.under = under;
    c.water = water ? 1 : 0;
    c.dZ = dZ;
    c.position = Vector3(1.0f, 2.0f, 3.0f);
    return c;
  }
};

TEST_F(SoldierContacts, DeepWaterCarriesASoldierWhoseLegsCanSwim) {
  // The legs' hit point, added (while the type's shape is in use) before the soldier is made
  // so he carries it.
  type_->hitPointLegs = type_->AddHitPoint("legs", 1.0f, 0);
  Ref<Soldier> first = man_;
  man_ = new Soldier(type_.GetRef(), 0);
  ASSERT_EQ(type_->hitPointLegs, 0);

  AutoArray<GroundContactPoint> contacts;
  contacts.Add(Contact(0.6f, false, 0.1f));
  contacts.Add(Contact(2.0f, true));  // 1.5 m of water
  bool land = false, water = false;
  const float best = man_->ApplyGroundContacts(contacts, 0.0f, 0.1f, land, water);
  EXPECT_TRUE(land);
  EXPECT_TRUE(water);
  EXPECT_NEAR(best, 0.1f, 1e-6f);
  EXPECT_FLOAT_EQ(man_->waterDepth, 1.5f);
  EXPECT_FLOAT_EQ(man_->surfaceSlopeZ, 0.1f);
  EXPECT_TRUE(man_->inDeepWater);

  // Legs at 0.9 cannot swim; ground above the feet ends deep water.
  man_->inDeepWater = false;
  man_->SetHit(nullptr, type_->hitPointLegs, 0.9f, false);
  man_->ApplyGroundContacts(contacts, 0.0f, 0.1f, land, water);
  EXPECT_FALSE(man_->inDeepWater);
  man_->SetHit(nullptr, type_->hitPointLegs, 0.0f, false);
  AutoArray<GroundContactPoint> shallow;
  shallow.Add(Contact(0.4f, false));
  man_->inDeepWater = true;
  man_->ApplyGroundContacts(shallow, 0.0f, 0.1f, land, water);
  EXPECT_FALSE(man_->inDeepWater);
  EXPECT_EQ(man_->waterDepth, 0.0f);
  first->SetBrain(nullptr);
}

// A soldier that writes the crash damage he is given.
class CrashSoldier : public Soldier {
public:
  using Soldier::Soldier;
  void ApplyCrashDamage(float amount) override { crashes.Add(amount); }
  AutoArray<float> crashes;
};

TEST_F(SoldierContacts, LandingHardOnTheSurfaceGivesCrashDamage) {
  Ref<CrashSoldier> man(new CrashSoldier(type_.GetRef(), 0));
  // 9 m/s into level ground: 3 x (9 - 7) x 0.3 (the inverse armour comes with the damage).
  Vector3 after = man->ApplyGroundImpact(Vector3(0.0f, -9.0f, 0.0f), false);
  ASSERT_EQ(man->crashes.Size(), 1);
  EXPECT_NEAR(man->crashes[0], 3.0f * 2.0f * 0.3f, 1e-5f);
  EXPECT_NEAR(after.SquareSize(), 0.0f, 1e-10f);
  // Below 7 m/s, or protected, or not simulated here: none; sliding loses speed.
  man->crashes.Clear();
  after = man->ApplyGroundImpact(Vector3(2.0f, -6.0f, 0.0f), false);
  EXPECT_EQ(man->crashes.Size(), 0);
  EXPECT_NEAR(after[0], 2.0f - std::fmin(0.4f * 6.0f, 2.0f), 1e-5f);
  man->ApplyGroundImpact(Vector3(0.0f, -9.0f, 0.0f), true);
  man->SetLocal(false);
  man->ApplyGroundImpact(Vector3(0.0f, -9.0f, 0.0f), false);
  EXPECT_EQ(man->crashes.Size(), 0);
  // 12 m/s along the ground: 3 x (12 - 10) x 0.15.
  man->SetLocal(true);
  man->ApplyGroundImpact(Vector3(12.0f, 0.0f, 0.0f), false);
  ASSERT_EQ(man->crashes.Size(), 1);
  EXPECT_NEAR(man->crashes[0], 3.0f * 2.0f * 0.15f, 1e-5f);
}

PushContactGroup Group(std::initializer_list<PushContact> contacts) {
  PushContactGroup g;
  for (const PushContact& c : contacts) g.Add(c);
  return g;
}

TEST(SoldierPushOut, TheShortestPushUnderEightGroupsAndTheShallowestContactsFromEight) {
  const PushContact x3{Vector3(1.0f, 0.0f, 0.0f), 0.3f};
  const PushContact x2{Vector3(1.0f, 0.0f, 0.0f), 0.2f};
  const PushContact z1{Vector3(0.0f, 0.0f, 1.0f), 0.1f};
  const PushContact none{Vector3(0.0f, 0.0f, 1.0f), 0.0f};
  // One wall 0.3 m deep, then groups that a push along it already clears (x2) or that a push
  // of 0.1 m to the side would clear (z1, the shallower contact).
  AutoArray<PushContactGroup> groups;
  groups.Add(Group({x3}));
  for (int i = 0; i < 6; i++) groups.Add(Group({z1, x2, none}));
  Vector3 push = Man::FindPushOut(groups, nullptr);
  EXPECT_NEAR(push[0], 0.31f, 1e-5f);
  EXPECT_NEAR(push[2], 0.0f, 1e-6f);
  // The eighth group: the solver is skipped and each group's smallest nonzero depth is taken.
  groups.Add(Group({z1, x2, none}));
  push = Man::FindPushOut(groups, nullptr);
  const float len = std::sqrt(0.3f * 0.3f + 0.1f * 0.1f);
  EXPECT_NEAR(push[0], 0.3f * (len + 0.01f) / len, 1e-5f);
  EXPECT_NEAR(push[2], 0.1f * (len + 0.01f) / len, 1e-5f);

  // Two opposite walls: no plane pair fits, and the fallback gives up across the push.
  AutoArray<PushContactGroup> pinched;
  pinched.Add(Group({{Vector3(1.0f, 0.0f, 0.0f), 0.2f}}));
  pinched.Add(Group({{Vector3(-1.0f, 0.0f, 0.0f), 0.2f}}));
  push = Man::FindPushOut(pinched, nullptr);
  EXPECT_EQ(push.SquareSize(), 0.0f);

  // On the ground the push stays along it: a contact normal tilted up loses its vertical part
  // and its depth grows by the same length; a normal that leaves 0.1 or less along the ground
  // is no contact at all, and a group of only such contacts means no push.
  const Vector3 up(0.0f, 1.0f, 0.0f);
  const float s = std::sqrt(0.5f);
  AutoArray<PushContactGroup> slope;
  slope.Add(Group({{Vector3(s, s, 0.0f), 0.1f}}));
  push = Man::FindPushOut(slope, &up);
  EXPECT_NEAR(push[0], 0.1f / s + 0.01f, 1e-5f);
  EXPECT_NEAR(push[1], 0.0f, 1e-6f);
  slope.Add(Group({{Vector3(0.08f, std::sqrt(1.0f - 0.0064f), 0.0f), 0.5f}}));
  EXPECT_EQ(Man::FindPushOut(slope, &up).SquareSize(), 0.0f);
}

}  // namespace
}  // namespace soldier_test

namespace soldier_test {
namespace {

// Flat ground with a box standing on it (x -1..1, z 2..4) whose contacts push a soldier inside
// it out through the nearest face; `wrongWay` turns the normals into the box.
class BoxSurface : public LandscapeSurface {
public:
  void ObjectCollision(AutoArray<CollisionContact>& contacts, Object* object, const ObjectVisualState& state,
                       bool ignoreStatic, bool* touchedStatic) const override {
    const Vector3& p = state.Position();
    if (p[0] <= -1.0f || p[0] >= 1.0f || p[2] <= 2.0f || p[2] >= 4.0f) return;
    const float faces[4] = {p[2] - 2.0f, 4.0f - p[2], p[0] + 1.0f, 1.0f - p[0]};
    const Vector3 normals[4] = {Vector3(0, 0, -1), Vector3(0, 0, 1), Vector3(-1, 0, 0), Vector3(1, 0, 0)};
    int nearest = 0;
    for (int i = 1; i < 4; i++)
      if (faces[i] < faces[nearest]) nearest = i;
    CollisionContact c;
    c.object = nullptr;
    c.position = p;
    c.direction = wrongWay ? -normals[nearest] : normals[nearest];
    c.under = faces[nearest];
    contacts.Add(c);
  }
  bool wrongWay = false;
};

// Flat ground with one object touching a soldier anywhere.
class TouchingSurface : public LandscapeSurface {
public:
  void ObjectCollision(AutoArray<CollisionContact>& contacts, Object* object, const ObjectVisualState& state,
                       bool ignoreStatic, bool* touchedStatic) const override {
    CollisionContact c;
    c.object = touched;
    c.position = state.Position();
    c.direction = Vector3(1.0f, 0.0f, 0.0f);
    c.under = 0.01f;
    contacts.Add(c);
  }
  Object* touched = nullptr;
};

// Touching a tree, a bush or a forest he is heard brushing through vegetation; a house is none.
TEST_F(SoldierContacts, TouchingVegetationIsRememberedForTheBrushingSound) {
  TouchingSurface surface;
  const LandscapeSurface* previous = SetLandscapeSurface(&surface);
  const struct {
    const char* cls;
    bool vegetation;
  } cases[] = {{"bushsoft", true}, {"treehard", true}, {"forest", true}, {"house", false}, {nullptr, false}};
  for (const auto& c : cases) {
    Ref<LODShape> model = new LODShape;
    model->SetName("plant.t3d");
    Ref<Shape> geometry = new Shape;
    if (c.cls) geometry->SetProperty("class", c.cls);
    model->AddShape(geometry, Resolution::kGeometry);
    model->ScanSpecialLevels();
    Ref<Object> plant = new Object(model, 1, ObjectId(-2), true);
    surface.touched = plant.GetRef();
    man_->vegetationContactTime = kTimeEarliest;
    EXPECT_GT(man_->TestObjectCollision(man_->CurrentState(), false, nullptr), 0.0f);
    EXPECT_EQ(man_->vegetationContactTime == now, c.vegetation) << (c.cls ? c.cls : "none");
  }
  surface.touched = nullptr;
  SetLandscapeSurface(previous);
}

// Flat ground at 0 and one object touching him at a point 0.1 m over the ground; its roadway
// lies `roadway` over the contact point.
class RoadwaySurface : public TouchingSurface {
public:
  void ObjectCollision(AutoArray<CollisionContact>& contacts, Object* object, const ObjectVisualState& state,
                       bool ignoreStatic, bool* touchedStatic) const override {
    TouchingSurface::ObjectCollision(contacts, object, state, ignoreStatic, touchedStatic);
    contacts[contacts.Size() - 1].position = state.Position() + Vector3(0.0f, 0.1f, 0.0f);
  }
  float ObjectRoadwayOver(Object* object, const Vector3& point) const override {
    return object == touched && point[1] == at ? roadway : -100.0f;
  }
  float roadway = -100.0f;
  float at = 0.0f;
};

// An object with a roadway he can step onto is no obstacle: its roadway lies little under the
// contact (not 0.3 m) and, standing on the ground, less than half a metre over the ground;
// off the ground, less than half a metre over the contact. Objects without a roadway, and all
// while he is stepped quickly (falling), still are.
TEST_F(SoldierContacts, AnObjectsRoadwayHeCanStepOntoIsNoObstacle) {
  RoadwaySurface surface;
  const LandscapeSurface* previous = SetLandscapeSurface(&surface);
  struct Case {
    bool roadway;      // the object's model has a roadway level
    float over;        // its roadway over the contact
    bool onGround;
    bool quick;
    bool obstacle;
  };
  const Case cases[] = {
      {true, 0.2f, true, false, false},  {true, 0.45f, true, false, true},  {true, -0.2f, true, false, false},
      {true, -0.35f, true, false, true}, {true, 0.45f, false, false, false}, {true, 0.55f, false, false, true},
      {false, 0.2f, true, false, true},  {true, 0.2f, true, true, true},
  };
  for (const Case& c : cases) {
    Ref<LODShape> model = new LODShape;
    model->SetName("step.t3d");
    model->AddShape(new Shape, Resolution::kGeometry);
    if (c.roadway) model->AddShape(new Shape, Resolution::kRoadway);
    model->ScanSpecialLevels();
    Ref<Object> step = new Object(model, 1, ObjectId(-2), true);
    surface.touched = step.GetRef();
    surface.roadway = c.over;
    man_->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 0.0f, 0.0f)));
    man_->UpdateGroundContact();
    if (!c.onGround) man_->SetLandContact(0);
    surface.at = man_->Position()[1] + 0.1f;
    man_->quickUpdate = c.quick;
    const float depth = man_->TestObjectCollision(man_->CurrentState(), false, nullptr);
    EXPECT_EQ(depth > 0.0f, c.obstacle) << c.roadway << " " << c.over << " " << c.onGround << " " << c.quick;
  }
  man_->quickUpdate = false;
  surface.touched = nullptr;
  SetLandscapeSurface(previous);
}

TEST_F(SoldierContacts, ASoldierWalkingIntoABoxIsPushedOutAndAWrongPushIsDropped) {
  BoxSurface box;
  const LandscapeSurface* previous = SetLandscapeSurface(&box);
  man_->SetTransform(Matrix4P(M3Identity, Vector3(0.5f, 0.0f, 1.0f)));
  man_->SwitchMove(RStringCT("Walk"));
  // The walk at its slowest speed (0.4 m/s) for 5 s would take him 2 m, into the box.
  for (int i = 0; i < 100; i++) Step(0.05f);
  EXPECT_LT(man_->Position()[2], 2.0f);
  EXPECT_GT(man_->Position()[2], 1.9f);
  EXPECT_NEAR(man_->Position()[0], 0.5f, 1e-5f);
  EXPECT_TRUE(man_->contactStaticTop);
  EXPECT_FALSE(man_->contactMovable);

  // A push that would leave him deeper inside is not applied.
  box.wrongWay = true;
  man_->SetTransform(Matrix4P(M3Identity, Vector3(0.5f, 0.0f, 2.1f)));
  EXPECT_NEAR(man_->ResolveObjectCollision(), 0.1f, 1e-5f);
  EXPECT_NEAR(man_->Position()[2], 2.1f, 1e-6f);
  SetLandscapeSurface(previous);
}

// Walking against the box on his feet, his acceleration and spin are none.
TEST_F(SoldierContacts, AgainstTheBoxOnHisFeetHeNeitherAcceleratesNorSpins) {
  BoxSurface box;
  const LandscapeSurface* previous = SetLandscapeSurface(&box);
  man_->SetTransform(Matrix4P(M3Identity, Vector3(0.5f, 0.0f, 1.7f)));
  man_->SwitchMove(RStringCT("Walk"));
  man_->SetAngularMomentum(Vector3(0.0f, 2.0f, 0.0f));
  for (int i = 0; i < 10; i++) {
    man_->Simulate(0.2f, 1);
    now += 0.2f;
  }
  ASSERT_GT(man_->Position()[2], 1.9f) << "against the box";
  EXPECT_EQ(man_->AngularMomentum().SquareSize(), 0.0f);
  EXPECT_EQ(man_->CurrentState().Acceleration().SquareSize(), 0.0f);
  SetLandscapeSurface(previous);
}

// An AI soldier whose walk ran into the box is stepped at the short period for 5 s after the
// last collision, then at the distant soldier's 0.2 s again.
TEST_F(SoldierContacts, AfterACollisionHeIsSteppedPreciselyForFiveSeconds) {
  BoxSurface box;
  const LandscapeSurface* previous = SetLandscapeSurface(&box);
  man_->SetTransform(Matrix4P(M3Identity, Vector3(0.5f, 0.0f, 1.7f)));
  man_->SwitchMove(RStringCT("Walk"));
  for (int i = 0; i < 10; i++) {
    man_->Simulate(0.2f, 1);
    now += 0.2f;
  }
  ASSERT_GT(man_->Position()[2], 1.9f) << "against the box";
  // Away from the box, standing.
  man_->SetTransform(Matrix4P(M3Identity, Vector3(10.0f, 0.0f, 0.0f)));
  man_->SwitchMove(RStringCT("Stand"));
  const Time lastCollision = now - 0.2f;
  man_->Simulate(0.2f, 1);
  EXPECT_FLOAT_EQ(man_->GetSimulationStep(), 0.06f);
  while (now < lastCollision + 4.9f) {
    now += 0.2f;
    man_->Simulate(0.2f, 1);
  }
  EXPECT_FLOAT_EQ(man_->GetSimulationStep(), 0.06f);
  now = lastCollision + 5.2f;
  man_->Simulate(0.2f, 1);
  EXPECT_FLOAT_EQ(man_->GetSimulationStep(), 0.2f);
  SetLandscapeSurface(previous);
}

TEST_F(SoldierContacts, APushOutAttemptIsLimitedToItsFactorTimesFifteen) {
  BoxSurface box;
  const LandscapeSurface* previous = SetLandscapeSurface(&box);
  struct Case {
    float factor, z, depth;
  };
  // 0.5 m inside through the near face: the push is 0.51 m; at rest at most factor x 15 of it.
  const Case cases[] = {{1.0f, 1.99f, 0.0f}, {0.01f, 2.35f, 0.35f}, {0.0f, 2.5f, 0.5f}};
  for (const Case& c : cases) {
    man_->SetTransform(Matrix4P(M3Identity, Vector3(0.5f, 0.0f, 2.5f)));
    EXPECT_NEAR(man_->TryPushOut(c.factor), c.depth, 1e-5f) << c.factor;
    EXPECT_NEAR(man_->Position()[2], c.z, 1e-5f) << c.factor;
  }
  // A push that would leave him deeper inside is dropped.
  box.wrongWay = true;
  man_->SetTransform(Matrix4P(M3Identity, Vector3(0.5f, 0.0f, 2.1f)));
  EXPECT_NEAR(man_->TryPushOut(1.0f), 0.1f, 1e-5f);
  EXPECT_NEAR(man_->Position()[2], 2.1f, 1e-6f);
  SetLandscapeSurface(previous);
}

}  // namespace
}  // namespace soldier_test

namespace soldier_test {
namespace {

// A wall on the soldier's right that only the move `move` reaches: it lies `depth` metres into
// it at x = 0 and is free of it beyond x = depth.
class MoveWallSurface : public LandscapeSurface {
public:
  void ObjectCollision(AutoArray<CollisionContact>& contacts, Object* object, const ObjectVisualState& state,
                       bool ignoreStatic, bool* touchedStatic) const override {
    const ManVisualState* man = dynamic_cast<const ManVisualState*>(&state);
    if (!man || man->moveBlend.primary.move.id != move || state.Position()[0] >= depth) return;
    CollisionContact c;
    c.direction = Vector3(1.0f, 0.0f, 0.0f);
    c.under = depth - state.Position()[0];
    contacts.Add(c);
  }
  int move = -1;
  float depth = 0.0f;
};

TEST_F(SoldierContacts, AMoveIsFreeWhenAShortPushFreesIt) {
  MoveWallSurface wall;
  wall.move = Move("Big");
  const LandscapeSurface* previous = SetLandscapeSurface(&wall);
  man_->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 0.0f, 0.0f)));
  struct Case {
    float depth;
    bool free;
  };
  for (const Case c : {Case{0.3f, true}, Case{0.6f, false}, Case{0.0f, true}}) {
    wall.depth = c.depth;
    EXPECT_EQ(man_->IsMoveFree(Move("Big")), c.free) << c.depth;
    // The soldier keeps his own move and place.
    EXPECT_STREQ(Current(), "Stand");
    EXPECT_EQ(man_->Position()[0], 0.0f);
  }
  // Another move does not reach the wall.
  wall.depth = 0.6f;
  EXPECT_TRUE(man_->IsMoveFree(Move("Walk")));
  SetLandscapeSurface(previous);
}

}  // namespace
}  // namespace soldier_test

namespace soldier_test {
namespace {

// A ledge: 3 m high up to z = 2, level ground at 0 beyond.
class LedgeSurface : public LandscapeSurface {
public:
  float SurfaceY(float x, float z, float* dX, float* dZ) const override {
    if (dX) *dX = 0.0f;
    if (dZ) *dZ = 0.0f;
    return z < 2.0f ? 3.0f : 0.0f;
  }
  float RoadSurfaceY(const Vector3& p, float* dX, float* dZ) const override { return SurfaceY(p[0], p[2], dX, dZ); }
};

TEST_F(SoldierContacts, ASoldierSteppingOffALedgeFallsOntoTheGroundBelow) {
  LedgeSurface ledge;
  const LandscapeSurface* previous = SetLandscapeSurface(&ledge);
  Ref<CrashSoldier> man(new CrashSoldier(type_.GetRef(), 0));
  man->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 3.0f, 1.9f)));
  man->SwitchMove(RStringCT("Walk"));
  float lowest = 3.0f;
  bool airborne = false;
  float longestFall = 0.0f;
  for (int i = 0; i < 40; i++) {
    man->Simulate(0.05f, 0);
    now += 0.05f;
    if (man->Position()[1] > 0.0f && man->Position()[1] < 3.0f) airborne = true;
    // Off his feet for a second step he falls for at least 0.3 s.
    if (man->knockedUntil > now) longestFall = std::fmax(longestFall, man->knockedUntil - (now - 0.05f));
    lowest = std::fmin(lowest, man->Position()[1]);
  }
  // Through the air, then on the ground below: never under it.
  EXPECT_TRUE(airborne);
  EXPECT_GE(longestFall, 0.3f - 1e-4f);
  EXPECT_EQ(lowest, 0.0f);
  EXPECT_EQ(man->Position()[1], 0.0f);
  EXPECT_TRUE(man->landed);
  EXPECT_GT(man->Position()[2], 2.0f);
  // Three metres: about 7.7 m/s into the ground, above the 7 m/s that hurts.
  ASSERT_EQ(man->crashes.Size(), 1);
  EXPECT_GT(man->crashes[0], 0.0f);
  EXPECT_LT(man->crashes[0], 3.0f * 1.5f * 0.3f);
  SetLandscapeSurface(previous);
}

}  // namespace
}  // namespace soldier_test

namespace soldier_test {
namespace {

// Level ground at 0 under water whose surface lies `depth` metres above it: the contact level's
// one point at the feet reports both.
class WaterSurface : public LandscapeSurface {
public:
  int GroundContact(AutoArray<GroundContactPoint>& contacts, Object* entity, const ObjectVisualState& state,
                    float heightOffset, float stepHeight, int levelHint, bool useLandContact) const override {
    const float y = state.Position()[1];
    GroundContactPoint ground;
    ground.position = Vector3(state.Position()[0], 0.0f, state.Position()[2]);
    ground.under = heightOffset - y;
    contacts.Add(ground);
    if (depth > 0.0f) {
      GroundContactPoint water = ground;
      water.water = 1;
      water.position[1] = depth;
      water.under = depth + heightOffset - y;
      contacts.Add(water);
    }
    return 1;
  }
  float depth = 0.0f;
};

TEST_F(SoldierContacts, DeepWaterHoldsASwimmerAtItsSurface) {
  WaterSurface water;
  const LandscapeSurface* previous = SetLandscapeSurface(&water);
  water.depth = 3.0f;
  struct Case {
    const char* move;
    float y;
  };
  // Swimming he is lifted by the water's depth to its surface, step after step; standing in
  // it he stays on the bottom.
  const Case cases[] = {{"Swim", 3.0f}, {"Stand", 0.0f}};
  for (const Case& c : cases) {
    Ref<Soldier> man(new Soldier(type_.GetRef(), 0));
    man->SwitchMove(RStringCT(c.move));
    for (int i = 0; i < 3; i++) {
      man->Simulate(0.1f, 0);
      EXPECT_NEAR(man->Position()[1], c.y, 1e-4f) << c.move << " step " << i;
    }
    EXPECT_TRUE(man->inDeepWater);
  }
  SetLandscapeSurface(previous);
}

// A soldier that writes the drowning damage he is given.
class DrowningSoldier : public Soldier {
public:
  using Soldier::Soldier;
  void ApplyDrowningDamage(float amount) override { damage += amount; }
  float damage = 0.0f;
};

TEST_F(SoldierContacts, WaterOverTheToleratedDepthDrownsHim) {
  WaterSurface water;
  const LandscapeSurface* previous = SetLandscapeSurface(&water);
  struct Case {
    const char* move;
    float depth;
    float perSecond;  // min(2, 2 x (depth - tolerated)) x 0.05; tolerated 1.2 m, lying 0.6 m
    bool deep;
  };
  const Case cases[] = {
      {"Stand", 1.5f, 0.6f * 0.05f, true},
      {"Stand", 1.0f, 0.0f, false},
      {"Stand", 3.0f, 2.0f * 0.05f, true},
      {"Lie", 0.5f, 0.0f, false},
      {"Lie", 1.0f, 0.8f * 0.05f, false},
  };
  for (const Case& c : cases) {
    Ref<DrowningSoldier> man(new DrowningSoldier(type_.GetRef(), 0));
    man->SwitchMove(RStringCT(c.move));
    water.depth = c.depth;
    man->Simulate(0.5f, 0);
    man->Simulate(0.5f, 0);
    EXPECT_NEAR(man->waterDepth, c.depth, 1e-5f) << c.move << " " << c.depth;
    EXPECT_TRUE(man->inWater);
    EXPECT_EQ(man->inDeepWater, c.deep) << c.move << " " << c.depth;
    EXPECT_NEAR(man->damage, c.perSecond, 1e-6f) << c.move << " " << c.depth;
  }
  SetLandscapeSurface(previous);
}

}  // namespace
}  // namespace soldier_test

namespace soldier_test {
namespace {

// An obstacle that no push gets a soldier out of (its normals point into it): he is inside it
// by how far he stands beyond z = 2, and by 0.2 m more while he faces away from +z.
class TrapSurface : public LandscapeSurface {
public:
  void ObjectCollision(AutoArray<CollisionContact>& contacts, Object* object, const ObjectVisualState& state,
                       bool ignoreStatic, bool* touchedStatic) const override {
    const float depth = std::fmax(state.Position()[2] - 2.0f, 0.0f) +
                        (std::fabs(state.Transform().Orientation().Direction()[0]) > 0.05f ? 0.2f : 0.0f);
    if (depth <= 0.0f) return;
    CollisionContact c;
    c.direction = Vector3(0.0f, 0.0f, 1.0f);
    c.under = depth;
    contacts.Add(c);
  }
};

TEST_F(SoldierContacts, AStepDeeperIntoAnObstacleIsNotTakenNorATurnIntoIt) {
  TrapSurface trap;
  const LandscapeSurface* previous = SetLandscapeSurface(&trap);
  // Walking 0.2 m (0.4 m/s for half a second) from 1.9 m would take him 0.1 m inside.
  man_->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 0.0f, 1.9f)));
  man_->SwitchMove(RStringCT("Walk"));
  man_->Simulate(0.5f, 0);
  EXPECT_NEAR(man_->Position()[2], 1.9f, 1e-6f);
  // Short of the obstacle the same step is taken.
  man_->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 0.0f, 1.0f)));
  man_->Simulate(0.5f, 0);
  EXPECT_NEAR(man_->Position()[2], 1.2f, 1e-4f);

  // Turning into it while walking: the step is taken without the turn.
  man_->turnWanted = 1.0f;
  man_->Simulate(0.1f, 0);
  EXPECT_NEAR(man_->Position()[2], 1.24f, 1e-4f);
  EXPECT_NEAR(man_->Transform().Orientation().Direction()[0], 0.0f, 1e-6f);
  // Away from it the turn is his.
  SetLandscapeSurface(previous);
  man_->Simulate(0.1f, 0);
  EXPECT_GT(std::fabs(man_->Transform().Orientation().Direction()[0]), 0.05f);
}

}  // namespace
}  // namespace soldier_test

namespace soldier_test {
namespace {

TEST_F(SoldierContacts, WalkingDeeperIntoAnObjectHurtsOnceTheDepthIsKnown) {
  TrapSurface trap;
  const LandscapeSurface* previous = SetLandscapeSurface(&trap);
  Ref<CrashSoldier> man(new CrashSoldier(type_.GetRef(), 0));
  // Standing 0.3 m inside: no movement, no impact; the depth is measured.
  man->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 0.0f, 2.3f)));
  man->Simulate(0.05f, 0);
  EXPECT_NEAR(man->lastCollisionDepth, 0.3f, 1e-5f);
  // The walk (0.4 m/s, 0.02 m a step) changes the move: the depth is unknown again, no impact.
  man->SwitchMove(RStringCT("Walk"));
  man->Simulate(0.05f, 0);
  EXPECT_EQ(man->crashes.Size(), 0);
  const float known = man->lastCollisionDepth;
  EXPECT_NEAR(known, 0.32f, 1e-4f);
  // Deeper again in the same move: (P - 0.15) x 2 x 3.
  man->Simulate(0.05f, 0);
  ASSERT_EQ(man->crashes.Size(), 1);
  EXPECT_NEAR(man->crashes[0], (known + 0.02f - 0.15f) * 6.0f, 1e-4f);
  // Not on this machine: none.
  man->SetLocal(false);
  man->Simulate(0.05f, 0);
  EXPECT_EQ(man->crashes.Size(), 1);
  SetLandscapeSurface(previous);
}

TEST_F(SoldierContacts, ASoldierWhoGotOutAndCannotGetAwayIsStuckAfterFiveSeconds) {
  TrapSurface trap;
  const LandscapeSurface* previous = SetLandscapeSurface(&trap);
  // Walking against the obstacle at z = 2 he is held there.
  man_->SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 0.0f, 2.0f)));
  man_->SwitchMove(RStringCT("Walk"));
  man_->gotOut = true;
  for (int i = 0; i < 100 && !man_->stuck; i++) Step(0.1f);
  EXPECT_TRUE(man_->stuck);
  EXPECT_GT(now - man_->stuckSince, 5.0f);
  EXPECT_LT(now - man_->stuckSince, 5.3f);
  // Stuck, he no longer collides: the next step is his.
  Step(0.1f);
  EXPECT_GT(man_->Position()[2], 2.03f);
  SetLandscapeSurface(previous);
}

}  // namespace
}  // namespace soldier_test

namespace soldier_test {
namespace {

TEST_F(SoldierContacts, AStepPushesTheEntitiesItTouchedAndTakesTheReaction) {
  Ref<Soldier> other(new Soldier(type_.GetRef(), 0));
  AutoArray<Object*> found;
  found.Add(other.GetRef());
  const float inv = man_->GetInvMass();
  ASSERT_EQ(other->GetInvMass(), inv);
  struct Case {
    Vector3 speed, displacement;
    float speedAfter;  // along z
    bool strong;       // only a strong push moves another soldier
  };
  // Pushed back (-z) while running at the other: j = the closing speed, shared by the two
  // equal inverse masses; moving away (j <= 0) pushes nothing.
  const Case cases[] = {
      {Vector3(0.0f, 0.0f, 2.0f), Vector3(0.0f, 0.0f, -0.05f), 1.0f, false},
      {Vector3(0.0f, 0.0f, -2.0f), Vector3(0.0f, 0.0f, -0.05f), -2.0f, false},
      {Vector3(0.0f, 0.0f, 30.0f), Vector3(0.0f, 0.0f, -0.05f), 15.0f, true},
  };
  for (const Case& c : cases) {
    other->SetSpeed(Vector3(0.0f, 0.0f, 0.0f));
    if (EntityVisualState* state = dynamic_cast<EntityVisualState*>(&man_->CurrentState())) state->SetSpeed(c.speed);
    const Vector3 impulse = man_->PushTouchedEntities(found, c.displacement);
    EXPECT_NEAR(man_->Speed()[2], c.speedAfter, 1e-4f) << c.speed[2];
    EXPECT_NEAR(man_->Speed()[2], c.speed[2] + impulse[2] * inv, 1e-4f);
    EXPECT_EQ(other->PendingImpulse().SquareSize() > 0.0f, c.strong) << c.speed[2];
  }
}

}  // namespace
}  // namespace soldier_test
