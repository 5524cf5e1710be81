// The boat on a fixture sea: four hull points at the model's base in calm water at a set level
// (and optionally a rock under the keel), no landscape. The step's physics, the pilots and the
// stop search beside the shore.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/math/time_values.hpp"
#include "entity/entity_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/effects/effect_sets.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/ship/ship_stop.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "terrain/landscape.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace {

// Calm water at `level` under the hull's four base corners; with `rockDepth` > 0 one more point
// under the bow lies that deep in the ground.
class FixtureSea : public LandscapeSurface {
public:
  int GroundContact(AutoArray<GroundContactPoint>& contacts, Object*, const ObjectVisualState& state,
                    float heightOffset, float, int, bool) const override {
    const Vector3 hull[4] = {Vector3(-2, 0, 5), Vector3(2, 0, 5), Vector3(-2, 0, -5), Vector3(2, 0, -5)};
    for (int i = 0; i < 4; i++) {
      GroundContactPoint g;
      g.vertex = i;
      g.water = 1;
      g.position = state.Transform() * hull[i];
      g.under = level + heightOffset - g.position.y;
      if (g.under >= 0.0f) contacts.Add(g);
    }
    if (rockDepth > 0.0f) {
      GroundContactPoint g;
      g.vertex = 4;
      g.position = state.Transform() * Vector3(0, 0, 5);
      g.under = rockDepth;
      contacts.Add(g);
    }
    return 5;
  }
  float level = 0.0f;
  float rockDepth = 0.0f;
};

class ShipSea : public ::testing::Test {
protected:
  void SetUp() override {
    previous_ = SetLandscapeSurface(&sea_);
    savedNow_ = now;
    now = Time(0);
    type_ = new ShipType("Boat");
    Load(2000.0f);
  }
  void TearDown() override {
    SetLandscapeSurface(previous_);
    now = savedNow_;
  }
  // A hull of `mass` kg, 36 km/h at most, with fuel, afloat with its engine on.
  void Load(float mass) {
    Ref<LODShape> shape = landscape_test::ModelOf(
        "boat.t3d", {{landscape_test::BoxGeometry({{{-2, 0, -5}, {2, 2, 5}}}), Resolution::kGeometry}});
    AutoArray<float> masses;
    const int n = shape->GeometryLevel()->NVertices();
    for (int i = 0; i < n; i++) masses.Add(mass / static_cast<float>(n));
    shape->SetMassPoints(masses);
    shape->CalculateMass();
    type_ = new ShipType("Boat");
    static_cast<EntityType*>(type_.GetRef())->ShapeLoaded(shape.GetRef());
    type_->maxSpeed = 36.0f;
    type_->_fuelCapacity = 100.0f;
    ship_ = new ShipWithAI(type_.GetRef(), 0, 1);
    State().fuel = 100.0f;
    ship_->EngineOn();
  }
  ShipVisualState& State() { return static_cast<ShipVisualState&>(ship_->CurrentState()); }
  void Step(float dt = 0.05f) {
    now = now + dt;
    ship_->Simulate(dt, 0);
  }
  // The vertical speed a still hull gains in one step at forward speed `vz`, 0.3 m deep.
  float LiftAt(float vz) {
    ship_->SetPosition(Vector3(0, 0, 0));
    ship_->SetSpeed(Vector3(0, 0, vz));
    ship_->SetAngularMomentum(Vector3(0, 0, 0));
    sea_.level = 0.3f;  // 0.3 m deep once the query's 0.5 m tolerance is taken off
    ship_->SetWaterContact(1);
    Step(0.01f);
    return ship_->Speed().y;
  }
  // The forward speed one step adds at `vz` with both propellers at full thrust, the propellers
  // biting (`inWater`) or not; the sea just touches the hull, so that it neither lifts nor drags.
  float DriveAt(float vz, bool inWater) {
    sea_.level = 0.0f;
    ship_->SetPosition(Vector3(0, 0, 0));
    ship_->SetSpeed(Vector3(0, 0, vz));
    ship_->SetAngularMomentum(Vector3(0, 0, 0));
    ship_->SetWaterContact(inWater ? 1 : 0);
    ship_->pilotBrake = false;
    ship_->thrustLWanted = ship_->thrustRWanted = 1.0f;
    State().thrustL = State().thrustR = 1.0f;
    Step(0.01f);
    return ship_->Speed().z - vz;
  }

  FixtureSea sea_;
  const LandscapeSurface* previous_ = nullptr;
  Time savedNow_;
  Ref<ShipType> type_;
  Ref<ShipWithAI> ship_;
};

// Twice the radius, at least 20 m: the 4 x 2 x 10 m boat keeps 20, a 40 m hull twice its radius.
TEST_F(ShipSea, OthersKeepTwiceTheBoatsRadiusAndAtLeastTwentyMetres) {
  ASSERT_LT(ship_->GetRadius(), 10.0f);
  EXPECT_FLOAT_EQ(ship_->AvoidanceSize(), 20.0f);
  Ref<LODShape> hull = landscape_test::ModelOf(
      "big_boat.t3d", {{landscape_test::BoxGeometry({{{-5, 0, -20}, {5, 4, 20}}}), Resolution::kGeometry}});
  Ref<ShipType> type = new ShipType("Big boat");
  static_cast<EntityType*>(type.GetRef())->ShapeLoaded(hull.GetRef());
  Ref<ShipWithAI> big = new ShipWithAI(type.GetRef(), 0, 1);
  ASSERT_GT(big->GetRadius(), 10.0f);
  EXPECT_FLOAT_EQ(big->AvoidanceSize(), 2.0f * big->GetRadius());
  big = nullptr;
  type->ReleaseShapeRef();
}

TEST_F(ShipSea, AWreckSinksAtAThirdOfAMetrePerSecondAndGoesAtTwiceItsRadius) {
  // Held 30 m deep, the wreck stays in the water however far it sinks.
  sea_.level = 30.0f;
  ship_->SetTotalDamage(1.0f);
  ship_->SetWaterContact(1);
  for (int i = 0; i < 20; i++) {
    ship_->SetPosition(Vector3(0, 0, 0));
    Step(0.05f);
  }
  EXPECT_NEAR(ship_->sink, 0.33f, 1e-3f);
  EXPECT_TRUE(ship_->IsDestroyed());
  EXPECT_FALSE(ship_->IsDeleted());
  // Held in the water, it goes once it has sunk twice its bounding radius.
  const float radius = type_->GetShape()->BoundingSphere();
  float t = 1.0f;
  while (!ship_->IsDeleted() && t < 100.0f) {
    ship_->SetPosition(Vector3(0, 0, 0));
    ship_->SetSpeed(Vector3(0, 0, 0));
    ship_->SetWaterContact(1);
    Step(0.05f);
    t += 0.05f;
  }
  EXPECT_TRUE(ship_->IsDeleted());
  EXPECT_NEAR(ship_->sink, 2.0f * radius, 0.02f);
  EXPECT_NEAR(t, 2.0f * radius / 0.33f, 0.1f);
  // Repaired, the boat rises at the same rate.
  ship_->SetTotalDamage(0.0f);
  const float sunk = ship_->sink;
  Step(1.0f);
  EXPECT_NEAR(ship_->sink, sunk - 0.33f, 1e-3f);
}

TEST_F(ShipSea, ASmallBoatAtTenMetresASecondFloatsEightyTimesHarder) {
  ship_->EngineOff();
  const float g = 9.8066f;
  const float still = LiftAt(0.0f) / 0.01f + g;
  const float fast = LiftAt(10.0f) / 0.01f + g;
  ASSERT_GT(still, 0.0f);
  // 20 + 6 x 10 times the still-water buoyancy of 0.1397787 per metre of depth and point, on
  // four points 0.3 m deep; the small boat's 20 times at rest.
  EXPECT_NEAR(still, 4.0f * 0.3f * 0.1397787f * 20.0f, 1e-3f);
  EXPECT_NEAR(fast / still, 80.0f / 20.0f, 1e-3f);
  // A large ship gets the plain buoyancy.
  Load(1000000.0f);
  ship_->EngineOff();
  EXPECT_NEAR(LiftAt(10.0f) / 0.01f + g, 4.0f * 0.3f * 0.1397787f, 1e-3f);
}

TEST_F(ShipSea, ThePropellersPushThreeAtRestAndOneAtFullSpeed) {
  const float g = 36.0f * 0.0026f * 3.0f;  // a small boat in water
  for (const auto& [vz, expected] : {std::pair{0.0f, 3.0f}, std::pair{10.0f, 1.0f}}) {
    const float drive = (DriveAt(vz, true) - DriveAt(vz, false)) / 0.01f;
    EXPECT_NEAR(drive / (2.0f * g), expected, 1e-2f) << vz;
  }
}

TEST_F(ShipSea, RunningAgroundDeeperThanFourAndAHalfMetresIsACrash) {
  sea_.level = 0.8f;
  sea_.rockDepth = 5.1f;  // 4.6 m beyond the tolerance
  ship_->SetPosition(Vector3(0, 0, 0));
  ship_->SetSpeed(Vector3(0, 0, 3));
  Step(0.02f);
  EXPECT_EQ(ship_->crashKind, 1);
  EXPECT_GE(ship_->crashAmount, 0.2f);
  // Heard at half its amount.
  EXPECT_EQ(ship_->crashSoundKind, 1);
  EXPECT_FLOAT_EQ(ship_->crashSoundStrength, 0.5f * ship_->crashAmount);
  EXPECT_GT(ship_->Position().y, 0.5f) << "lifted out of the ground";
  // Floating freely there is no crash.
  sea_.rockDepth = 0.0f;
  ship_->SetPosition(Vector3(0, 0, 0));
  Step(0.02f);
  EXPECT_EQ(ship_->crashAmount, 0.0f);
}

TEST_F(ShipSea, TheRudderKeysTrimAtThreeQuartersPerSecondAndTheTrimDecays) {
  CarKeys keys;
  keys.wheelRight = 1.0f;
  for (int i = 0; i < 5; i++) ship_->KeyboardPilot(keys, 0.1f);
  EXPECT_NEAR(ship_->turnSpeedWanted, 0.375f, 1e-5f);
  for (int i = 0; i < 5; i++) ship_->KeyboardPilot(keys, 0.1f);
  EXPECT_FLOAT_EQ(ship_->turnSpeedWanted, 0.5f);
  keys.wheelRight = 0.0f;
  keys.wheelLeft = 1.0f;
  for (int i = 0; i < 20; i++) ship_->KeyboardPilot(keys, 0.1f);
  EXPECT_FLOAT_EQ(ship_->turnSpeedWanted, -0.5f);
  // Released, the step brings it back at 0.05 per second.
  sea_.level = 0.8f;
  Step(1.0f);
  EXPECT_NEAR(ship_->turnSpeedWanted, -0.45f, 1e-5f);
}

TEST_F(ShipSea, TheTurnKeysSetThePropellersAgainstEachOther) {
  CarKeys keys;
  keys.right = 1.0f;
  ship_->KeyboardPilot(keys, 0.05f);
  EXPECT_FLOAT_EQ(ship_->thrustLWanted, -0.5f);
  EXPECT_FLOAT_EQ(ship_->thrustRWanted, 1.0f);
  EXPECT_FALSE(ship_->pilotBrake);
  // Nothing pressed at rest: the brake.
  ship_->KeyboardPilot(CarKeys(), 0.05f);
  EXPECT_TRUE(ship_->pilotBrake);
  EXPECT_FLOAT_EQ(ship_->thrustLWanted, 0.0f);
}

TEST_F(ShipSea, TheKeysDriveAndTurnTheBoatOnTheWater) {
  sea_.level = 1.0f;
  ship_->SetWaterContact(1);
  CarKeys keys;
  keys.forward = 1.0f;
  for (int i = 0; i < 100; i++) {
    ship_->KeyboardPilot(keys, 0.05f);
    Step(0.05f);
  }
  EXPECT_GT(ship_->Position().z, 5.0f);
  EXPECT_NEAR(ship_->Position().x, 0.0f, 0.1f);
  // "CarRight" turns toward +x: the heading grows.
  keys.right = 1.0f;
  for (int i = 0; i < 80; i++) {
    ship_->KeyboardPilot(keys, 0.05f);
    Step(0.05f);
  }
  const Vector3 d = ship_->CurrentState().Orientation().Direction();
  EXPECT_GT(std::atan2(d.x, d.z), 0.2f);
  EXPECT_GT(ship_->CurrentState().Orientation().Up().y, 0.9f) << "upright";
}

// Seen by the camera, a boat moving faster than 1 m/s throws spray at both water-effect points,
// and each propeller pushing harder than 0.1 leaves its wash; slower, idle or unseen, nothing.
TEST_F(ShipSea, SprayAboveOneMetreASecondAndWashBehindEachWorkingPropeller) {
  class SeenSea : public EntityServices {
  public:
    bool IsWithinCameraView(const Vector3&) const override { return seen; }
    bool seen = true;
  };
  MainConfig().Clear();
  ASSERT_EQ(config_test::ParseText(MainConfig(), "class ShipTestWater { class Hiss { simulation = \"sound\"; type = \"\"; }; };"), 0);
  SeenSea view;
  EntityServices* previous = SetEntityServices(&view);
  test_support::RecordingFrameFunctions log;  // the test's sounds have no sample
  struct Case {
    float vz, thrustL, thrustR;
    bool seen, spray, washL, washR;
  };
  const Case cases[] = {
      {5.0f, 0.5f, -0.5f, true, true, true, true},
      {0.5f, 0.0f, 0.0f, true, false, false, false},
      {-5.0f, 0.5f, 0.05f, true, true, true, false},
      {5.0f, 0.5f, 0.5f, false, false, false, false},
  };
  for (const Case& c : cases) {
    for (RStringCT* name : {&type_->leftWaterEffect, &type_->rightWaterEffect, &type_->leftEngineEffect,
                            &type_->rightEngineEffect}) {
      *name = RStringCT("ShipTestWater");
    }
    ship_ = new ShipWithAI(type_.GetRef(), 0, 1);
    State().fuel = 100.0f;
    ship_->EngineOn();
    view.seen = c.seen;
    sea_.level = 1.0f;
    ship_->SetWaterContact(1);
    ship_->SetSpeed(Vector3(0, 0, c.vz));
    ship_->thrustLWanted = State().thrustL = c.thrustL;
    ship_->thrustRWanted = State().thrustR = c.thrustR;
    Step(0.05f);
    const auto made = [](const DynamicEffects* set) { return set != nullptr && set->SoundCount() == 1; };
    EXPECT_EQ(made(ship_->WaterEffects(0)) && made(ship_->WaterEffects(1)), c.spray) << c.vz << " " << c.seen;
    EXPECT_EQ(made(ship_->WashEffects(0)), c.washL) << c.vz << " " << c.seen;
    EXPECT_EQ(made(ship_->WashEffects(1)), c.washR) << c.vz << " " << c.seen;
  }
  SetEntityServices(previous);
  MainConfig().Clear();
}

TEST_F(ShipSea, AnAIBoatAskedToTurnAQuarterOrMoreStopsAndTurnsWithFullRudder) {
  CarSteering wish;
  wish.speed = 10.0f;
  for (const float h : {0.7853982f, 2.0f, -2.5f}) {
    wish.heading = h;
    ship_->AIPilot(wish, 0.05f);
    // At rest the thrust is 0: the rudder alone (gain 10) sets the propellers, never below -0.5.
    const float d = 10.0f * h;
    EXPECT_FLOAT_EQ(ship_->thrustLWanted, std::clamp(-d, -0.5f, 1.0f)) << h;
    EXPECT_FLOAT_EQ(ship_->thrustRWanted, std::clamp(d, -0.5f, 1.0f)) << h;
    EXPECT_FALSE(ship_->pilotBrake) << h;
  }
  // A small turn ahead at rest: full thrust, the rudder's gain 11.459156 |h| + 1.
  wish.heading = 0.1f;
  ship_->AIPilot(wish, 0.05f);
  EXPECT_FLOAT_EQ(ship_->thrustLWanted, 1.0f - (0.1f * 11.459156f + 1.0f) * 0.1f);
  EXPECT_FLOAT_EQ(ship_->thrustRWanted, 1.0f);
  // Nothing asked at rest: the brake, no thrust; and a zero step predicts nothing.
  ship_->AIPilot(CarSteering(), 0.0f);
  EXPECT_TRUE(ship_->pilotBrake);
  EXPECT_EQ(ship_->thrustLWanted, 0.0f);
  EXPECT_TRUE(std::isfinite(ship_->thrustRWanted));
}

// The player's input as the test sets it.
class ShipTestInput : public CarDriverInput {
public:
  bool ControlsDriver(const Entity& driver) const override { return &driver == player; }
  CarKeys Keys() override { return keys; }
  const Entity* player = nullptr;
  CarKeys keys;
};

TEST_F(ShipSea, TheSecondaryStepRunsThePlayersKeysOrTheAIDriversStop) {
  ShipTestInput input;
  CarDriverInput* previous = SetCarDriverInput(&input);
  Ref<Person> driver(new Person());
  driver->SetBrain(new AIBrain(driver.GetRef()));
  ship_->SetDriver(driver.GetRef());
  input.player = driver.GetRef();
  input.keys.forward = 1.0f;
  input.keys.right = 1.0f;
  ship_->SimulateAI(0.05f, 0);
  EXPECT_FLOAT_EQ(ship_->thrustLWanted, -0.5f);
  EXPECT_FLOAT_EQ(ship_->thrustRWanted, 1.0f);

  // An AI driver told to stop looks for the shore, then heads for it.
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(64, 10.0f);
  land.SetSeaLevel(1.0f);
  for (int x = 0; x < 64; x++)
    for (int z = 0; z < 64; z++) land.SetHeight(x, z, x >= 40 ? 5.0f : -5.0f);
  Landscape* previousLand = TheLandscape;
  TheLandscape = &land;
  input.player = nullptr;
  ship_->SetPosition(Vector3(305, 0, 305));
  driver->GetBrain()->SetPlanningState(AIBrain::kPlanStopping);
  ship_->SimulateAI(0.05f, 0);
  EXPECT_EQ(ship_->stopState, ShipWithAI::StopFindPath);
  // Land from cell 40 on: ring 10 meets it first at its corner (40, 20), so the stop is the
  // water cell (39, 21) inside that corner.
  EXPECT_EQ(ship_->stopPosition, Vector3(395, 0, 215));
  EXPECT_EQ(ship_->PlannedStopPosition(), Vector3(395, 0, 215));
  ship_->SimulateAI(0.05f, 0);
  EXPECT_EQ(ship_->stopState, ShipWithAI::StopMove);
  ship_->SimulateAI(0.05f, 0);
  // The stop lies behind, to the right: the boat turns toward it on full rudder.
  EXPECT_FLOAT_EQ(ship_->thrustRWanted - ship_->thrustLWanted, 1.5f);
  EXPECT_FALSE(ship_->pilotBrake);
  // Any other state drops the stop.
  driver->GetBrain()->SetPlanningState(AIBrain::kPlanWait);
  ship_->SimulateAI(0.05f, 0);
  EXPECT_EQ(ship_->stopState, ShipWithAI::StopNone);
  // Without a path the boat holds; along a path ahead it makes way.
  EXPECT_LE(ship_->thrustLWanted + ship_->thrustRWanted, 0.0f);
  for (int i = 0; i < 6; i++) driver->GetBrain()->GetPath().Add(Vector3(305.0f, 0.0f, 305.0f + 20.0f * i), 2.0f * i);
  ship_->SimulateAI(0.05f, 0);
  EXPECT_GT(ship_->thrustLWanted + ship_->thrustRWanted, 0.1f);
  TheLandscape = previousLand;
  SetCarDriverInput(previous);
}

// The stop search on a 64 x 64 grid of 10 m cells, all sea (-5 m, the sea level at 1 m) but the
// land vertices set.
class ShipStopSearch : public ::testing::Test {
protected:
  static constexpr int kSize = 64;
  float heights_[kSize][kSize];
  void SetUp() override {
    for (auto& row : heights_)
      for (float& h : row) h = -5.0f;
  }
  // Makes cell (i, j) land through its two deciding vertices.
  void Land(int i, int j) {
    heights_[i][j + 1] = 5.0f;
    heights_[i + 1][j] = 5.0f;
  }
  ShipStopCell Find(int ix, int iz) {
    return FindShipStopCell(kSize, 10.0f, 1.0f, ix * 10.0f + 5.0f, iz * 10.0f + 5.0f,
                            [this](int x, int z) { return heights_[x][z]; });
  }
};

TEST_F(ShipStopSearch, TheStopLiesBesideTheFirstLandCellInRingAndCornerOrder) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> land;  // offsets from the boat's cell
    int i, j;                               // the stop cell's offset
  };
  const Case cases[] = {
      {"straight ahead in z", {{0, 3}}, 0, 2},
      {"a corner", {{-3, -3}}, -2, -2},
      {"the side of +x", {{3, 1}}, 2, 1},
      {"the corner of the +z side", {{2, 2}}, 1, 1},
      {"a nearer ring wins", {{0, 3}, {2, 0}}, 1, 0},
      // Both on ring 2: k = -2 (the corner of the -x side) comes before k = -1 of the -z side.
      {"k before side", {{-1, -2}, {-2, 2}}, -1, 1},
      // Same k = 0: the -z side (first) before the +x side (second).
      {"side order within k", {{2, 0}, {0, -2}}, 0, -1},
  };
  for (const Case& c : cases) {
    SetUp();
    for (const auto& [di, dj] : c.land) Land(30 + di, 30 + dj);
    const ShipStopCell cell = Find(30, 30);
    ASSERT_TRUE(cell.found) << c.what;
    EXPECT_FALSE(cell.onLand) << c.what;
    EXPECT_EQ(cell.i - 30, c.i) << c.what;
    EXPECT_EQ(cell.j - 30, c.j) << c.what;
  }
}

TEST_F(ShipStopSearch, StrandedOpenSeaAndTheGridsEdge) {
  Land(30, 30);
  ShipStopCell cell = Find(30, 30);
  EXPECT_TRUE(cell.found && cell.onLand);
  // Open sea: nothing within 500 m (50 rings reach past the 64-cell map: cells off it are sea).
  SetUp();
  EXPECT_FALSE(Find(30, 30).found);
  // Land 51 cells away lies beyond 500 m.
  SetUp();
  Land(62, 10);
  EXPECT_FALSE(Find(10, 10).found);
  Land(60, 10);
  EXPECT_TRUE(Find(10, 10).found);
  // A boat beyond the grid still searches back toward it.
  SetUp();
  Land(62, 30);
  cell = FindShipStopCell(kSize, 10.0f, 1.0f, 700.0f, 305.0f, [this](int x, int z) { return heights_[x][z]; });
  ASSERT_TRUE(cell.found);
  EXPECT_EQ(cell.i, 63);
}

TEST(ShipStop, TheBoatFindsItsStopOnTheLandscapeAndLogsWhenThereIsNone) {
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(64, 10.0f);
  land.SetSeaLevel(1.0f);
  for (int x = 0; x < 64; x++)
    for (int z = 0; z < 64; z++) land.SetHeight(x, z, -5.0f);
  Landscape* previous = TheLandscape;
  TheLandscape = &land;
  Ref<ShipType> type = new ShipType("Boat");
  Ref<ShipWithAI> ship = new ShipWithAI(type.GetRef(), 0, 1);
  ship->SetPosition(Vector3(305, 1, 305));
  ship->stopPosition = Vector3(1, 2, 3);
  {
    test_support::RecordingFrameFunctions log;
    EXPECT_FALSE(ship->FindStopPosition());
    EXPECT_TRUE(log.AnyContains("No stop position"));
    EXPECT_EQ(ship->stopPosition, Vector3(1, 2, 3));
  }
  // Land at (30, 33): its vertices (30, 34) and (31, 33).
  land.SetHeight(30, 34, 5.0f);
  land.SetHeight(31, 33, 5.0f);
  EXPECT_TRUE(ship->FindStopPosition());
  EXPECT_EQ(ship->stopPosition, Vector3(305, 1, 325));
  TheLandscape = previous;
}

// Counts the vehicles that told their brains they stopped.
class ShipStopsCounted : public SoldierAIServices {
public:
  ShipStopsCounted() : previous_(SetSoldierAIServices(this)) {}
  ~ShipStopsCounted() override { SetSoldierAIServices(previous_); }
  void OnVehicleStopped(AIBrain&) override { stops++; }
  int stops = 0;

private:
  SoldierAIServices* previous_;
};

// Arrived at the shore, the boat tells its driver's brain it stopped once below 1 m/s, and the
// stop is over.
TEST_F(ShipSea, AtTheShoreTheBoatTellsItsDriverItStoppedBelowOneMetreASecond) {
  Ref<Person> driver(new Person());
  driver->SetBrain(new AIBrain(driver.GetRef()));
  ShipStopsCounted counted;
  AIBrain& unit = *driver->GetBrain();
  unit.SetPlanningState(AIBrain::kPlanStopping);
  ship_->stopState = ShipWithAI::StopStop;
  ship_->SetSpeed(Vector3(0, 0, 2.0f));
  CarSteering wish{5.0f, 1.0f, 1.0f};
  ship_->StopPilot(unit, wish);
  EXPECT_EQ(counted.stops, 0);
  EXPECT_EQ(ship_->stopState, ShipWithAI::StopStop);
  EXPECT_EQ(wish.speed, 0.0f);
  ship_->SetSpeed(Vector3(0, 0, 0.5f));
  ship_->StopPilot(unit, wish);
  EXPECT_EQ(counted.stops, 1);
  EXPECT_EQ(ship_->stopState, ShipWithAI::StopNone);
}

}  // namespace

namespace {

// A boat type of radius `radius`, 36 km/h at most (the inverse speed 0.1 s/m).
Ref<ShipType> CostBoat(float radius) {
  Ref<LODShape> shape = landscape_test::ModelOf(
      "boat.t3d", {{landscape_test::BoxGeometry({{{-1, 0, -radius}, {1, 1, radius}}}), Resolution::kGeometry}});
  shape->SetBoundingSphere(radius);
  Ref<ShipType> type = new ShipType("Boat");
  static_cast<EntityType*>(type.GetRef())->ShapeLoaded(shape.GetRef());
  type->_invMaxSpeed = 0.1f;
  return type;
}

TEST(ShipPathCosts, BoatsCrossOnlyWaterAndALargeShipOnlyDeepWater) {
  const Ref<ShipType> small = CostBoat(5.0f), large = CostBoat(20.0f);
  ASSERT_FALSE(small->IsLargeShip());
  ASSERT_TRUE(large->IsLargeShip());
  constexpr float kInf = 1e30f;
  const int water1 = 1 << 5, water3 = 3 << 5, blocked = 4, classA2 = 2 << 7, classB1 = 1 << 9;
  struct Case {
    int flags;
    float small, large;
  };
  const Case cases[] = {
      {0, kInf, kInf},                                        // land
      {water1, 0.4f, kInf},                                   // shallow water: 4a
      {water3, 0.4f, 1.6f},                                   // deep water: 4a, 16a
      {water3 | 1, 0.2f, 1.6f},                               // bit 0: 2a; the large ship's bit 1 clear
      {water3 | 2, 0.1f, 0.4f},                               // bit 1 with bit 6 (water class 3): a; 4a
      {water3 | 3, 0.1f, 0.1f},                               // both bits: a
      {water1 | 2, 0.15f, kInf},                              // bit 1 without bit 6: 1.5a
      {water3 | blocked, 21 * 0.4f, 101 * 1.6f},              // blocked
      {water3 | classA2 | classB1, 3 * 0.4f * 5, 5 * 1.6f * 9},  // classes A and B
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(small->TerrainCostFactor(c.flags, false, false), c.small) << c.flags;
    EXPECT_FLOAT_EQ(large->TerrainCostFactor(c.flags, false, false), c.large) << c.flags;
  }
  int remainder = 0;
  EXPECT_EQ(small->TurnCost(0, remainder, false), 0.0f);
  EXPECT_FLOAT_EQ(small->TurnCost(17, remainder, false), 10.5f);
  EXPECT_FLOAT_EQ(small->TurnCost(-17, remainder, false), 10.5f * 0.8f);
  EXPECT_FLOAT_EQ(large->TurnCost(34, remainder, false), (0.2f + 2.5f) * 2.0f);
  EXPECT_EQ(small->FieldKindCost(4, 1).a, 1.0f);
  EXPECT_EQ(small->FieldKindCost(3, 1).b, kInf);
}

}  // namespace

// The waterline: the origin's height over the sea at which the points' summed depth times
// 0.1397787 (20 times that for a small boat) is the weight per unit of mass, 9.8066.
TEST(ShipWaterline, TheOriginSitsWhereThePointsCarryTheWeight) {
  const float level[4] = {0, 0, 0, 0};
  const float stepped[4] = {-1, -1, 0.5f, 0.5f};
  const struct {
    const float* heights;
    bool small;
    float offset;
  } cases[] = {{level, true, -9.8066f / (0.1397787f * 20.0f) / 4.0f},
               {level, false, -9.8066f / 0.1397787f / 4.0f},
               // All four under: 2 (1 - y) + 2 (-0.5 - y) = 3.508.
               {stepped, true, (1.0f - 9.8066f / (0.1397787f * 20.0f)) / 4.0f}};
  for (const auto& c : cases) {
    EXPECT_NEAR(Ship::WaterlineOffset(c.heights, 4, c.small), c.offset, 1e-3f) << c.small;
  }
  EXPECT_EQ(Ship::WaterlineOffset(level, 0, true), 0.0f);
}
