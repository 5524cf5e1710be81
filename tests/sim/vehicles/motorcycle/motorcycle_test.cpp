// The motorcycle: its type's keys and path prices, the sub-stepped step on a fixture ground
// (two wheel points under the model, flat or sloped), the stand and the balance, the pilots and
// the saved keys.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "audio/abstract_wave.hpp"
#include "config/archive/param_archive.hpp"
#include "tests/config/config_test_support.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "core/math/time_values.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "render/surface_match.hpp"
#include "render_base/surface_info.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/effects/effect_sets.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/sim/vehicles/crew/transport_crew_model_fixture.hpp"
#include "tests/support/bank_sprite_model.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace {

// Path prices are compared with this by exact equality, so it has to be the very float that the
// type returns for a field the bike cannot cross.
constexpr float kBikeTestInf = 1e30f;

// Bicycle overrides just isBicycle and maxSpeed and inherits the rest from Bike, the tank of 50
// included. The numbers here feed expected values further down: maxSpeed = 100 gives the 3.6 / 100
// of the path prices, and fuelCapacity = 50 the fuel checks.
const char* const kBikeClasses =
    "class Bike { canFloat = 0; leftDustEffect = \"a\"; rightDustEffect = \"b\"; leftWaterEffect = \"c\";"
    " rightWaterEffect = \"d\"; tracksSpeed = 1; wheelCircumference = 2; turnCoef = 1; terrainCoef = 1;"
    " isBicycle = 0; damperSize = 0.1; damperForce = 1; damperDamping = 1; maxSpeed = 100; fuelCapacity = 50;"
    " gearBox[] = {-10, 0, 10, 20}; armor = 10; destrType = 2; };"
    "class Bicycle : Bike { isBicycle = 1; maxSpeed = 30; };";

class BikeTypeTest : public ::testing::Test {
protected:
  // A fatal failure in SetUp keeps the test body from running, so no test works on a half-parsed
  // config.
  void SetUp() override { ASSERT_EQ(config_test::ParseText(file_, kBikeClasses), 0); }
  // The same entry goes to the constructor and then to Load, which reads the values. The entry
  // comes from file_, a member of the fixture, so the config stays alive for the whole test.
  Ref<MotorcycleType> Load(const char* name) {
    const ParamEntryPtr cls = file_.FindEntry(name);
    Ref<MotorcycleType> type(new MotorcycleType(cls));
    type->Load(cls);
    return type;
  }
  ParamFile file_;
};

// The bicycle inherits fuelCapacity = 50, so its empty tank can come only from isBicycle and not
// from a missing key.
TEST_F(BikeTypeTest, ABicycleCarriesNoFuelAndAMotorbikeItsTank) {
  // Created before the first Load, so that the messages of both loads are recorded for the check
  // at the end.
  test_support::RecordingFrameFunctions frame;
  const Ref<MotorcycleType> bike = Load("Bike");
  EXPECT_FALSE(bike->isBicycle);
  EXPECT_FLOAT_EQ(bike->_fuelCapacity, 50.0f);
  EXPECT_FLOAT_EQ(bike->wheelCircumference, 2.0f);
  EXPECT_FLOAT_EQ(bike->dampers.damperSize, 0.1f);
  const Ref<MotorcycleType> bicycle = Load("Bicycle");
  EXPECT_TRUE(bicycle->isBicycle);
  EXPECT_EQ(bicycle->_fuelCapacity, 0.0f);
  EXPECT_FALSE(frame.AnyContains("No entry 'test.cpp/Bike.isBicycle"));
}

TEST_F(BikeTypeTest, PathPrices) {
  const Ref<MotorcycleType> bike = Load("Bike");
  // Starts at a value other than zero, so that a write to it by any of the three calls would show.
  int remainder = 5;
  EXPECT_NEAR(bike->TurnCost(17, remainder, false), 0.22f, 1e-6f);
  // The sign of the turn does not matter, but the last argument takes a fifth off: 0.22 x 0.8 =
  // 0.176.
  EXPECT_NEAR(bike->TurnCost(-17, remainder, true), 0.176f, 1e-6f);
  EXPECT_EQ(bike->TurnCost(0, remainder, false), 0.0f);
  EXPECT_EQ(remainder, 5) << "the remainder is left alone";
  // The field word is built by hand: the road flag is bit 4, and a separate number starts at bit
  // 7, here 3. With that number unchanged, the road flag alone brings the factor from 2 down to
  // 0.7.
  const int road = 0x10, a3 = 3 << 7;
  EXPECT_NEAR(bike->RoadCostFactor(road | a3, 0), 0.7f, 1e-6f);
  EXPECT_FLOAT_EQ(bike->RoadCostFactor(a3, 0), 2.0f);
  // Seconds per metre at the type's top speed: 100 km/h is 100 / 3.6 m/s, so s = 0.036 and a
  // factor of 2 costs 0.072 s for each metre.
  const float s = 3.6f / 100.0f;
  EXPECT_NEAR(bike->TerrainCostFactor(0, false, false), 2.0f * s, 1e-7f);
  EXPECT_EQ(bike->TerrainCostFactor(1, false, false), kBikeTestInf) << "water class off road";
  // The road flag lifts the ban on class 1 and brings it back to the plain price, while class 4
  // stays blocked even with the flag.
  EXPECT_NEAR(bike->TerrainCostFactor(1 | road, false, false), 2.0f * s, 1e-7f);
  EXPECT_EQ(bike->TerrainCostFactor(4 | road, false, false), kBikeTestInf) << "blocked";
  // The number from bit 11 is the steepest one refused here: 6 is out of reach, while 5 still
  // passes at six times the base, 6 x 0.036 = 0.216 s per metre.
  EXPECT_EQ(bike->TerrainCostFactor(6 << 11, false, true), kBikeTestInf);
  EXPECT_NEAR(bike->TerrainCostFactor(5 << 11, false, true), 6.0f * s, 1e-6f);
  // A slope is priced with its sign, and 0.6 downwards is refused while 0.3 upwards doubles the
  // cost.
  EXPECT_EQ(bike->SlopeCostFactor(-0.6f), kBikeTestInf);
  EXPECT_FLOAT_EQ(bike->SlopeCostFactor(0.3f), 2.0f);
  // A type that cannot move prices every field out of reach rather than dividing by zero.
  bike->maxSpeed = 0.0f;
  EXPECT_GT(bike->FieldCost(0, 1.0f), 1e9f);
}

TEST_F(BikeTypeTest, ADamperSourceIsFoundWithoutCase) {
  const Ref<MotorcycleType> bike = Load("Bike");
  ParamFile anim;
  ASSERT_EQ(config_test::ParseText(anim, "class Fork { source = \"Damper\"; selection = \"fork\"; };"), 0);
  AnimationSource* source = bike->CreateAnimationSource(nullptr, anim.FindEntry("Fork"));
  ASSERT_NE(dynamic_cast<AnimationSourceDamper*>(source), nullptr);
  // Both ways of making a source register a damper with the type, so the count goes from 0 to 1
  // and then to 2. The name is matched in mixed case by the first call and in capitals by the
  // second.
  EXPECT_EQ(bike->dampers.Count(), 1);
  EXPECT_NE(dynamic_cast<AnimationSourceDamper*>(bike->CreateAnimationSourceByName(nullptr, "DAMPER")), nullptr);
  EXPECT_EQ(bike->dampers.Count(), 2);
}

// The ground under the two wheels (model points (0, 0, +-1)) at height `height` + `slope` x z,
// the bike's body point (0, 0.5, 0) too when it lies on its side; an optional wall ahead.
class BikeGround : public LandscapeSurface {
public:
  // Puts the three model points into the world with the given state and reports those at or below
  // the raised ground. Upright at the origin on flat ground, the wheel points are `heightOffset`
  // deep and count even at depth 0, while the body point is 0.5 m higher and stays out until the
  // bike tips over or the ground is raised.
  int GroundContact(AutoArray<GroundContactPoint>& contacts, Object*, const ObjectVisualState& state,
                    float heightOffset, float, int, bool) const override {
    const Vector3 points[3] = {Vector3(0, 0, 1), Vector3(0, 0, -1), Vector3(0, 0.5f, 0)};
    for (int i = 0; i < 3; i++) {
      GroundContactPoint g;
      g.vertex = i;
      g.position = state.Transform() * points[i];
      g.dZ = slope;
      g.surface = surface;
      // The depth is measured straight down, not along the normal, and depends on z alone. With
      // `raise` = 0.5 and an offset of 0.02, a wheel point at y = 0 is 0.52 m deep.
      g.under = Height(g.position.z) + heightOffset - g.position.y;
      if (g.under >= 0.0f) contacts.Add(g);
    }
    // The water point is added whatever the height of the bike, with the set depth and not a
    // measured one. A test that wants a dry bike afterwards has to put `waterDepth` back to 0.
    if (waterDepth > 0.0f) {
      GroundContactPoint g;
      g.position = state.Transform() * points[2];
      g.under = waterDepth;
      g.water = 1;
      contacts.Add(g);
    }
    // The number of points tested, not of contacts: it is 3 even when nothing touches.
    return 3;
  }
  // The gradients are optional, so a null pointer is skipped. At x = 2, z = 3 with slopes of 0.3
  // across and 0.1 along, the height is 0.3 x 2 + 0.1 x 3 = 0.9.
  float SurfaceY(float x, float z, float* dX, float* dZ) const override {
    if (dX) *dX = sideSlope;
    if (dZ) *dZ = slope;
    return Height(z) + sideSlope * x;
  }
  // A wall across the way at z = `wallZ` touches the front wheel once it reaches it (at two
  // points with `wallTwice`).
  void ObjectCollision(AutoArray<CollisionContact>& contacts, Object*, const ObjectVisualState& state, bool,
                       bool*) const override {
    if (!wall) return;
    const Vector3 front = state.Transform() * Vector3(0, 0.3f, 1);
    // Equality counts as touching. A bike at the origin has its front point at exactly z = 1, so a
    // wall at `wallZ` = 1 is touched with a depth of 0, and the crash tests rely on this.
    if (front.z < wallZ) return;
    CollisionContact c;
    c.object = wall;
    c.position = front;
    // The normal points back at the bike, against its way along +z.
    c.direction = Vector3(0, 0, -1);
    c.under = front.z - wallZ;
    contacts.Add(c);
    if (wallTwice) contacts.Add(c);
  }
  // The wall lies along the way when the segment reaches it.
  void ObjectsAlongSegment(AutoArray<Object*>& out, const Vector3& from, const Vector3& to, float,
                           const Object*) const override {
    // The segment is judged by its z range alone, both ends included. Its x, its height and the
    // size of the object play no part, so the object acts as an endless plane at `wallZ`.
    if (wall && std::max(from.z, to.z) >= wallZ && std::min(from.z, to.z) <= wallZ) out.Add(wall);
  }
  float Height(float z) const { return slope * z + raise; }
  float slope = 0.0f;
  // The ground lifted under the bike (m), and the depth of water over its body point (none at 0).
  float raise = 0.0f;
  float waterDepth = 0.0f;
  // Across the bike's way (dy/dx), for the placement only: the wheels meet the ground by `slope`.
  float sideSlope = 0.0f;
  bool wallTwice = false;
  // The surface the ground points name (none by default).
  SurfaceInfo* surface = nullptr;
  // Not owned. The tests keep the object in a local Ref and clear this pointer before that Ref
  // goes, because the ground outlives the test body.
  Object* wall = nullptr;
  float wallZ = 0.0f;
};

class BikeRide : public ::testing::Test {
protected:
  // The fixture ground and a clock at zero are in place before the bike is made, so creation
  // already sees both. The former ground and clock are kept for TearDown, since they are global
  // and shared with other tests.
  void SetUp() override {
    ASSERT_EQ(config_test::ParseText(file_, kBikeClasses), 0);
    previous_ = SetLandscapeSurface(&ground_);
    savedNow_ = now;
    now = Time(0);
    Make("Bike");
  }
  // Runs before the members are destroyed, so the ground is no longer installed by the time
  // `ground_` itself goes.
  void TearDown() override {
    SetLandscapeSurface(previous_);
    now = savedNow_;
  }
  // Builds a new type and a new bike in place of the old ones, so a test can call it again for an
  // undamaged bike. The new bike has no rider, so a test that needs one calls Seat afterwards.
  // Without a shape it gets a box 0.6 m wide, 1 m high and 2 m long that stands on y = 0.
  void Make(const char* name, Ref<LODShape> shape = nullptr) {
    if (shape.IsNull()) {
      shape = landscape_test::ModelOf(
          "bike.t3d", {{landscape_test::BoxGeometry({{{-0.3f, 0, -1}, {0.3f, 1, 1}}}), Resolution::kGeometry}});
    }
    // A shape without a geometry level has no vertices to carry the mass and is left as it is. The
    // placement test passes such a shape on purpose.
    if (shape->GeometryLevel()) {
      AutoArray<float> masses;
      const int n = shape->GeometryLevel()->NVertices();
      // An equal share for each vertex makes the total 200 kg whatever their number: 8 vertices
      // would get 25 kg each. The energy and impulse sums in the tests below rest on these 200 kg.
      for (int i = 0; i < n; i++) masses.Add(200.0f / static_cast<float>(n));
      shape->SetMassPoints(masses);
      shape->CalculateMass();
    }
    const ParamEntryPtr cls = file_.FindEntry(name);
    type_ = new MotorcycleType(cls);
    type_->Load(cls);
    // The type gets its shape before the first entity is created from it.
    static_cast<EntityType*>(type_.GetRef())->ShapeLoaded(shape.GetRef());
    bike_ = static_cast<Motorcycle*>(type_->CreateEntity(0));
    // State() goes through `bike_`, so this has to follow the assignment above. The tank is filled
    // to the type's capacity, which is 0 for a bicycle.
    State().fuel = type_->_fuelCapacity;
    bike_->EngineOn();
  }
  // Puts a rider with a brain straight into the driver's place. The test of the fall uses
  // GetInDriver instead, because there the time since boarding counts.
  void Seat() {
    driver_ = new Person();
    driver_->SetBrain(new AIBrain(driver_.GetRef()));
    bike_->SetDriver(driver_.GetRef());
  }
  MotorcycleVisualState& State() { return *bike_->BikeState(); }
  // The clock moves first, so that what the step compares with `now` already sees the end of the
  // step. Tests that call SimulatePhysics or Simulate directly leave the clock standing and move
  // it by hand where time matters.
  void Step(float dt, int precision = 1) {
    now = now + dt;
    bike_->Simulate(dt, precision);
  }
  // Tilts the bike `angle` radians about its forward axis.
  void Lean(float angle) {
    Matrix3 m;
    // A positive angle tips the top towards +x, and the heading goes back to +z whatever it was.
    // At 0.3 rad Up().y is cos 0.3 = 0.955.
    m.SetUpAndDirection(Vector3(std::sin(angle), std::cos(angle), 0), Vector3(0, 0, 1));
    // Works on a copy of the transform so that the position is kept and just the orientation
    // replaced.
    Matrix4P t = bike_->CurrentState().Transform();
    t.SetOrientation(m);
    bike_->SetTransform(t);
  }

  ParamFile file_;
  // Members are destroyed in reverse order, so the rider, the bike and the type go before the
  // ground and the config declared above them.
  BikeGround ground_;
  const LandscapeSurface* previous_ = nullptr;
  Time savedNow_;
  Ref<MotorcycleType> type_;
  Ref<Motorcycle> bike_;
  Ref<Person> driver_;
};

TEST_F(BikeRide, AFrameRunsInFixedStepsAndARestingBikeInOne) {
  // The world steps a bike every 1/15 s from a random start, and draws it 1/15 s behind.
  EXPECT_FLOAT_EQ(bike_->GetSimulationStep(), 1.0f / 15.0f);
  EXPECT_FLOAT_EQ(bike_->GetAIPeriod(), 1.0f / 15.0f);
  EXPECT_FLOAT_EQ(bike_->GetInterpolationSpanB(), 1.0f / 15.0f);
  // The start is random, so just its range can be checked: one step back at most, and not past
  // zero.
  EXPECT_LE(bike_->GetSimulationTime(), 0.0f);
  EXPECT_GT(bike_->GetSimulationTime(), -1.0f / 15.0f - 1e-6f);
  bike_->Simulate(0.1f, 1);
  // Steps of 1/30 s: three full ones use up the 0.1 s but for rounding, and the leftover still
  // counts as a fourth step of almost no length.
  EXPECT_EQ(bike_->lastSubSteps, 4);
  EXPECT_LT(std::fabs(bike_->lastStepLength), 1e-5f) << "0.1 - 3/30";
  bike_->Simulate(0.1f, 0);
  // Precision 0 takes finer steps of 1/80 s. Seven full ones make 0.0875 s, and the eighth takes
  // the remaining 0.0125 s.
  EXPECT_EQ(bike_->lastSubSteps, 8);
  EXPECT_NEAR(bike_->lastStepLength, 0.1f - 7.0f / 80.0f, 1e-5f);
  bike_->SetResting(true);
  bike_->Simulate(0.1f, 1);
  EXPECT_EQ(bike_->lastSubSteps, 1);
  EXPECT_FLOAT_EQ(bike_->lastStepLength, 0.1f);
}

TEST_F(BikeRide, TheStandRisesWithSpeedAndTheThrottleFollowsAtItsRates) {
  Seat();
  // Held at 0.5 m/s: 1 per second up to 0.5, and no further.
  for (int i = 0; i < 15; i++) {
    // The speed is set again before each call because the physics changes it, and the height the
    // stand may rise to depends on it. 15 calls of 0.02 s are 0.3 s, hence a phase of 0.3.
    bike_->SetSpeed(Vector3(0, 0, 0.5f));
    bike_->SimulatePhysics(0.02f, 1);
  }
  EXPECT_NEAR(State().supportPhase, 0.3f, 1e-4f);
  // Another 0.4 s would bring the phase to 0.7 at the same rate, so stopping at 0.5 shows the
  // limit set by the speed.
  for (int i = 0; i < 20; i++) {
    bike_->SetSpeed(Vector3(0, 0, 0.5f));
    bike_->SimulatePhysics(0.02f, 1);
  }
  EXPECT_NEAR(State().supportPhase, 0.5f, 1e-4f);

  // From -0.5 towards 1: 2 per second up to 0, then 0.5 per second.
  bike_->SetSpeed(Vector3(0, 0, 0));
  State().thrust = -0.5f;
  bike_->thrustWanted = 1.0f;
  bike_->pilotBrake = false;
  bike_->SimulatePhysics(0.1f, 1);
  // Negative throttle is given up at the fast rate: -0.5 + 2 x 0.1 = -0.3.
  EXPECT_NEAR(State().thrust, -0.3f, 1e-4f);
  // Set afresh above zero to reach the slow rate: 0.2 + 0.5 x 0.1 = 0.25.
  State().thrust = 0.2f;
  bike_->thrustWanted = 1.0f;
  bike_->SimulatePhysics(0.1f, 1);
  EXPECT_NEAR(State().thrust, 0.25f, 1e-4f);
}

TEST_F(BikeRide, FastBikesSteerLess) {
  Seat();
  bike_->SetSpeed(Vector3(0, 0, 20));
  // The turn starts at its full value and is also wanted there, so the drop to about 0.765 within
  // a single 0.01 s call comes from the speed limit and not from steering back.
  State().turn = 1.0f;
  bike_->turnWanted = 1.0f;
  bike_->SimulatePhysics(0.01f, 1);
  // A = 0.4 x 0.49 x 20 = 3.92; 3 / 3.92.
  EXPECT_NEAR(std::fabs(State().turn), 3.0f / 3.92f, 0.01f);
}

TEST_F(BikeRide, ARiderlessBikeStandsOnItsStandAndFallsWithoutIt) {
  // Runs the same bike for 3 s from the same lean. Position, speed and spin are all reset because
  // the second run would otherwise start from where the first ended, and WakeUp undoes any rest it
  // came to.
  const auto upAfter = [&](float stand) {
    bike_->SetPosition(Vector3(0, 0, 0));
    Lean(0.3f);
    bike_->SetSpeed(Vector3(0, 0, 0));
    bike_->SetAngularMomentum(Vector3(0, 0, 0));
    bike_->WakeUp();
    State().supportPhase = stand;
    for (int i = 0; i < 60; i++) Step(0.05f);
    return bike_->CurrentState().Orientation().Up().y;
  };
  // The start at 0.3 rad has an Up().y of 0.955. Above 0.98 the bike has righted itself to within
  // about 0.2 rad, and below 0.8 it has tipped on past about 0.64 rad, so neither bound is met by
  // merely staying put.
  EXPECT_GT(upAfter(0.0f), 0.98f) << "the stand down holds it up";
  EXPECT_LT(upAfter(1.0f), 0.8f) << "the stand up lets it fall";
}

TEST_F(BikeRide, TheKeysRideTheBikeForwardAndLeanItIntoATurnOnASlope) {
  ground_.slope = 0.05f;
  Seat();
  CarKeys keys;
  keys.forward = 1.0f;
  for (int i = 0; i < 60; i++) {
    // The pilot runs before each step because it sets the wanted throttle and turn that the step
    // then follows. Both loops last 3 s, and the forward key stays down in the second.
    bike_->KeyboardPilot(keys, 0.05f);
    Step(0.05f);
  }
  EXPECT_GT(bike_->Position().z, 3.0f);
  keys.right = 1.0f;
  for (int i = 0; i < 60; i++) {
    bike_->KeyboardPilot(keys, 0.05f);
    Step(0.05f);
  }
  const Vector3 d = bike_->CurrentState().Orientation().Direction();
  // The heading is 0 along +z and grows towards +x, so a positive angle is a turn to the right.
  EXPECT_GT(std::atan2(d.x, d.z), 0.1f) << "turned right";
  // 0.5 is a lean of 60 degrees, which leaves room for the lean of the turn itself.
  EXPECT_GT(bike_->CurrentState().Orientation().Up().y, 0.5f) << "still up";
}

TEST_F(BikeRide, AGearChangeSoundsTheTypesGearSoundOnce) {
  type_->gearSound.name = RStringCT("gear.wss");
  type_->gearSound.vol = 1.0f;
  type_->gearSound.freq = 1.0f;
  type_->gearSound.distance = 50.0f;
  Seat();
  CarKeys keys;
  keys.forward = 1.0f;
  // Holds on to the first sound after the bike has let it go, so that it can still be asked
  // whether it was stopped.
  Ref<AbstractWave> first;
  int gears = 0;
  // Ends at the second gear change or after 400 steps, 20 s, so a gearbox that does not shift
  // fails the count below instead of hanging.
  for (int i = 0; i < 400 && gears < 2; i++) {
    const int gear = bike_->gearbox.Gear();
    bike_->KeyboardPilot(keys, 0.05f);
    Step(0.05f);
    if (bike_->gearbox.Gear() == gear) continue;
    gears++;
    // Fatal, because the next line reads the name through this reference.
    ASSERT_TRUE(bike_->gearSoundWave) << "gear " << bike_->gearbox.Gear();
    EXPECT_STREQ(bike_->gearSoundWave->Name().CStr(), "gear.wss");
    if (!first) first = bike_->gearSoundWave;
  }
  ASSERT_EQ(gears, 2) << "out of neutral and up once";
  EXPECT_NE(first.GetRef(), bike_->gearSoundWave.GetRef());
  EXPECT_TRUE(first->IsTerminated()) << "the next change stops the last sound";
  // The playing one follows the bike at the type's volume, positional from outside.
  bike_->gearSoundWave->SetVolume(0.25f);
  bike_->Sound(false, 0.05f);
  EXPECT_FLOAT_EQ(bike_->gearSoundWave->Volume(), 1.0f);
  EXPECT_TRUE(bike_->gearSoundWave->IsPositional());
  EXPECT_NEAR((bike_->gearSoundWave->Position() - bike_->Position()).Size(), 0.0f, 1e-4f);
  bike_->Sound(true, 0.05f);
  EXPECT_FALSE(bike_->gearSoundWave->IsPositional());
}

TEST_F(BikeRide, ARidingBikeLaysItsWheelMarks) {
  Seat();
  // One strip under each wheel line, 0.1 m wide.
  bike_->trackMarks.strips[0].Init(Vector3(0.05f, 0, 1), Vector3(-0.05f, 0, 1), 0.7f);
  bike_->trackMarks.strips[1].Init(Vector3(0.05f, 0, -1), Vector3(-0.05f, 0, -1), 0.7f);
  CarKeys keys;
  keys.forward = 1.0f;
  for (int i = 0; i < 60; i++) {
    bike_->KeyboardPilot(keys, 0.05f);
    Step(0.05f);
  }
  ASSERT_GT(bike_->Position().z, 3.0f);
  // Checked fatally before the next line reads the marks through it.
  ASSERT_TRUE(bike_->trackMarks.current);
  EXPECT_GT(bike_->trackMarks.current->quads.Size(), 2);
}

TEST_F(BikeRide, AWallStopsTheBikeToAPushAndAFastOneCrashes) {
  Seat();
  Ref<Object> wall(new Object(new LODShape("", 100000.0f), 1, ObjectId(), true));
  ground_.wall = wall.GetRef();
  ground_.wallZ = 1.0f;
  // Putting the bike back at the origin sets its front point right on the wall at z = 1, so each
  // call is a new contact at the given speed. The clock does not move.
  const auto hit = [&](float speed) {
    bike_->SetPosition(Vector3(0, 0, 0));
    bike_->SetSpeed(Vector3(0, 0, speed));
    bike_->SimulatePhysics(0.01f, 1);
  };
  hit(5.0f);
  EXPECT_TRUE(bike_->GetObjectContact());
  // 5 m/s is 3 above the threshold, which gives 0.3 x 3 = 0.9. At 1.5 m/s the same rule gives
  // exactly 0, yet the wall still holds the bike back.
  EXPECT_NEAR(bike_->lastCrash, 0.3f * 3.0f, 1e-4f) << "0.3 per m/s above 2";
  EXPECT_LT(bike_->Speed().z, 0.6f) << "0.5 m/s along the relative motion, less the wall's push";
  EXPECT_GT(bike_->Speed().z, 0.0f);
  hit(1.5f);
  EXPECT_EQ(bike_->lastCrash, 0.0f) << "slower than 2 m/s";
  EXPECT_LT(bike_->Speed().z, 0.6f);
  // The wall belongs to a local Ref that ends with this test, while the ground keeps a bare
  // pointer.
  ground_.wall = nullptr;
}

TEST_F(BikeRide, ACrashSoundsAndHurtsTheBikeAndItsRiderOncePerHold) {
  Seat();
  Ref<Object> wall(new Object(new LODShape("", 100000.0f), 1, ObjectId(), true));
  ground_.wall = wall.GetRef();
  ground_.wallZ = 1.0f;
  const auto hit = [&](float speed) {
    bike_->SetPosition(Vector3(0, 0, 0));
    bike_->SetSpeed(Vector3(0, 0, speed));
    bike_->SimulatePhysics(0.01f, 1);
  };
  hit(8.0f);
  EXPECT_EQ(bike_->lastCrashKind, 3) << "against an object";
  const float bikeHurt = bike_->GetTotalDamage(), riderHurt = driver_->GetTotalDamage();
  EXPECT_GT(bikeHurt, 0.0f);
  EXPECT_GT(riderHurt, 0.0f);
  // Lying against the wall within the hold is the same crash.
  now = now + 0.1f;
  hit(8.0f);
  EXPECT_EQ(bike_->GetTotalDamage(), bikeHurt);
  EXPECT_EQ(driver_->GetTotalDamage(), riderHurt);
  now = now + 1.0f;
  hit(8.0f);
  EXPECT_GT(bike_->GetTotalDamage(), bikeHurt);
  ground_.wall = nullptr;
}

TEST_F(BikeRide, DeepWaterOrGroundAndHardKnocksHurtTheBike) {
  Seat();
  // The 1 m high body drowns above 0.3 m of water: hurt, and the engine stays off.
  const struct {
    float depth;
    bool drowned;
  } waters[] = {{0.25f, false}, {0.6f, true}};
  for (const auto& w : waters) {
    // Each depth gets a new bike and rider, because damage and a drowned engine would carry over
    // from the case before.
    Make("Bike");
    Seat();
    ground_.waterDepth = w.depth;
    bike_->SetPosition(Vector3(0, 0, 0));
    bike_->SimulatePhysics(0.05f, 1);
    EXPECT_EQ(bike_->engineOffRequest, w.drowned) << w.depth;
    EXPECT_EQ(bike_->GetTotalDamage() > 0.0f, w.drowned) << w.depth;
  }
  // The bike at hand is the one from the last case of the loop, the drowned one. Changing the
  // order of the cases would take the meaning from this check.
  CarKeys keys;
  keys.forward = 1.0f;
  bike_->KeyboardPilot(keys, 0.05f);
  bike_->SimulatePhysics(0.05f, 1);
  EXPECT_FALSE(bike_->IsEngineOn()) << "a drowned engine does not start again";
  // Back to dry ground, so that the water does not hurt the bikes of the next part.
  ground_.waterDepth = 0.0f;

  // The wheels 0.5 m deep (0.52 with the contact tolerance): raised out by 0.4 m, a crash of 0.1
  // (beyond 0.3 m), and 2.5 x 200 kg x 0.4 m = 200 J of the motion lost: 8 % of it at 5 m/s,
  // all of it at 1 m/s.
  ground_.raise = 0.5f;
  for (const float speed : {5.0f, 1.0f}) {
    Make("Bike");
    Seat();
    bike_->SetPosition(Vector3(0, 0, 0));
    bike_->SetSpeed(Vector3(0, 0, speed));
    bike_->SimulatePhysics(0.01f, 1);
    EXPECT_NEAR(bike_->lastCrash, 0.1f, 1e-3f);
    EXPECT_GT(bike_->Position().y, 0.39f);
    if (speed > 2.0f) {
      // The motion holds 0.5 x 200 x 25 = 2500 J and loses 200, so 92 % is left and the speed
      // becomes 5 x sqrt(0.92), about 4.8 m/s. At 1 m/s there are just 100 J, less than the loss,
      // so the bike stops.
      EXPECT_NEAR(bike_->Speed().z, 5.0f * std::sqrt(0.92f), 0.1f);
    } else {
      EXPECT_LT(std::fabs(bike_->Speed().z), 0.05f);
    }
  }
  // Back to level ground, so that the knock alone can hurt the next bike.
  ground_.raise = 0.0f;

  // A knock of twice the bike's mass per second over its 10 m/s: hurt.
  Make("Bike");
  bike_->AddPendingImpulse(Vector3(0, 0, 20.0f * bike_->GetMass()), Vector3(0, 0, 0));
  bike_->SimulatePhysics(0.01f, 1);
  EXPECT_GT(bike_->GetTotalDamage(), 0.0f);
}

TEST_F(BikeRide, AKnockMovesTheBikeByThreeTenthsOfItsImpulse) {
  // In the air nothing else slows it sideways: 2 m/s of impulse per kilogram gives 0.6 m/s.
  ground_.raise = -10.0f;
  bike_->SetPosition(Vector3(0, 0, 0));
  bike_->AddPendingImpulse(Vector3(2.0f * bike_->GetMass(), 0, 0), Vector3(0, 0, 0));
  bike_->SimulatePhysics(0.01f, 1);
  EXPECT_NEAR(bike_->Speed().x, 0.6f, 0.01f);
}

TEST_F(BikeRide, TheDiagnosticLineShowsTheControlsAndTheReverseManoeuvre) {
  bike_->pilotBrake = true;
  bike_->thrustWanted = 0.5f;
  bike_->turnWanted = -0.25f;
  bike_->reverseTime = 2.0f;
  bike_->reverseCooldown = 1.0f;
  // The values are throttle and turn with two decimals, then the reverse time and its cooldown
  // with one. B stands there while the brake is held, and E takes its place once it is released.
  // An empty name still leaves the space that follows it.
  EXPECT_EQ(bike_->DiagnosticText("Bike"), "Bike B 0.50,(-0.25) RF 2.0,1.0");
  bike_->pilotBrake = false;
  bike_->thrustWanted = -1.0f;
  EXPECT_EQ(bike_->DiagnosticText(""), " E -1.00,(-0.25) RF 2.0,1.0");
}

// Seen by the camera; the visual effects the world is handed.
class BikeDustView : public EntityServices {
public:
  bool IsWithinCameraView(const Vector3&) const override { return true; }
};
// Keeps a reference to each effect handed over, so the test can count them after the step.
class BikeDustWorld : public DamageServices {
public:
  void AddVisualEffect(Entity* entity) override { effects.Add(Ref<Entity>(entity)); }
  RefArray<Entity> effects;
};

// Near the camera the wheels raise the type's right dust from a dusty surface once fast enough;
// a road raises only the least dust, too little to rise, and water spray replaces the surface's
// dust by the sea's state (calm here).
TEST_F(BikeRide, TheWheelsRaiseDustFromADustySurfaceButNotFromARoadOrInWater) {
  // The config and the effect types made from it are shared by the whole program. Both are emptied
  // before the test's own classes are read, and again at the end, so nothing passes from one test
  // to another.
  MainConfig().Clear();
  ClearEffectTypeBanks();
  test_support::BankSpriteModel("bike_dust_test\\puff.t3d");
  BikeDustView view;
  BikeDustWorld world;
  // The two services are locals of this test, so the former ones are kept and put back before it
  // returns.
  EntityServices* previousView = SetEntityServices(&view);
  DamageServices* previousWorld = SetDamageServices(&world);
  ASSERT_EQ(config_test::ParseText(MainConfig(),
                                   "class CfgCloudlets { class BikeDustCloud {"
                                   " particleShape = \"bike_dust_test\\puff\"; animationName = \"\"; particleType = \"Billboard\";"
                                   " onTimerScript = \"\"; beforeDestroyScript = \"\"; angleVar = 0; sizeVar = 0;"
                                   " interval = 0.001; circleRadius = 0; circleVelocity[] = {0, 0, 0}; timerPeriod = 1; lifeTime = 1;"
                                   " moveVelocity[] = {0, 0, 0}; rotationVelocity = 0; weight = 1; volume = 0; rubbing = 0; angle = 0;"
                                   " animationSpeed[] = {1}; randomDirectionPeriod = 0; randomDirectionIntensity = 0; lifeTimeVar = 0;"
                                   " positionVar[] = {0, 0, 0}; moveVelocityVar[] = {0, 0, 0}; rotationVelocityVar = 0;"
                                   " colorVar[] = {0, 0, 0, 0}; randomDirectionPeriodVar = 0; randomDirectionIntensityVar = 0;"
                                   " size[] = {1}; color[] = {{1, 1, 1, 1}}; }; };"
                                   "class BikeTestDust { class Hiss { simulation = \"sound\"; type = \"\"; };"
                                   " class Cloud { simulation = \"particles\"; type = \"BikeDustCloud\"; }; };"
                                   "class CfgSurfaces {"
                                   " class BikeDirt { rough = 0; dust = 0.4; soundEnviron = \"\"; impact = \"\"; isWater = 0; };"
                                   " class BikeRoad { rough = 0; dust = 0; soundEnviron = \"\"; impact = \"\"; isWater = 0; }; };"),
            0);
  const Ref<SurfaceInfo> dirt = CreateSurfaceInfo("#BikeDirt");
  const Ref<SurfaceInfo> road = CreateSurfaceInfo("#BikeRoad");
  // Makes sure the surface really read its dust from the config, since the expected values below
  // are worked out from 0.4.
  ASSERT_FLOAT_EQ(dirt->GetDust(), 0.4f);
  test_support::RecordingFrameFunctions log;  // the test's sound has no sample
  struct Case {
    SurfaceInfo* surface;
    float speed, water, dust, intensity;
  };
  // The dust is the surface's share times 2.5, at least 0.0025. The intensity is dust x speed x
  // 0.1, and a small result becomes 0. On the road 0.0025 x 30 x 0.1 = 0.0075 is too little even
  // at 30 m/s.
  const Case cases[] = {
      {dirt.GetRef(), 5.0f, 0.0f, 1.0f, 0.5f},      // 2.5 x 0.4 dust, 1 x 5 m/s x 0.1
      {dirt.GetRef(), 1.5f, 0.0f, 1.0f, 0.0f},      // 0.15: too slow to rise
      {road.GetRef(), 30.0f, 0.0f, 0.0025f, 0.0f},  // the least dust of the ground
      {dirt.GetRef(), 5.0f, 0.1f, 0.0025f, 0.0f},   // wet wheels
  };
  for (const Case& c : cases) {
    Make("Bike");
    // Make builds a new type each time, so the effect name has to be set after it and before the
    // step that raises the dust.
    type_->rightDustEffect = RStringCT("BikeTestDust");
    Seat();
    ground_.surface = c.surface;
    ground_.waterDepth = c.water;
    bike_->SetPosition(Vector3(0, 0, 0));
    bike_->SetSpeed(Vector3(0, 0, c.speed));
    world.effects.Clear();
    bike_->SimulatePhysics(0.01f, 1);
    ASSERT_TRUE(bike_->GetLandContact());
    EXPECT_EQ(world.effects.Size() > 0, c.intensity > 0.0f) << c.speed << " " << c.water;
    EXPECT_NEAR(bike_->lastDust, c.dust, 1e-5f) << c.speed << " " << c.water;
    EXPECT_NEAR(bike_->lastDustIntensity, c.intensity, 1e-3f) << c.speed << " " << c.water;
    const DynamicEffects* right = bike_->DustEffects(1);
    // The effect class holds one sound and one particle source. The sound is there exactly when
    // the intensity is above 0.
    EXPECT_EQ(right != nullptr && right->SoundCount() == 1, c.intensity > 0.0f) << c.speed << " " << c.water;
    EXPECT_EQ(bike_->DustEffects(0), nullptr) << "the bike raises dust on its right only";
  }
  ground_.surface = nullptr;
  ground_.waterDepth = 0.0f;
  // The bike goes first, together with the dust effects it holds, while the test's services and
  // effect types are still there. The references kept by the world follow before the banks are
  // cleared.
  bike_ = nullptr;
  world.effects.Clear();
  SetDamageServices(previousWorld);
  SetEntityServices(previousView);
  ClearEffectTypeBanks();
  MainConfig().Clear();
}

TEST_F(BikeRide, ABicycleKeepsNoFuelAndIsPedalled) {
  Make("Bicycle");
  Seat();
  // Emptied by hand as well, so the ride that follows cannot draw on a tank, and the fuel is still
  // exactly 0 after 2 s.
  State().fuel = 0.0f;
  CarKeys keys;
  keys.forward = 1.0f;
  for (int i = 0; i < 40; i++) {
    bike_->KeyboardPilot(keys, 0.05f);
    Step(0.05f);
  }
  EXPECT_EQ(State().fuel, 0.0f);
  EXPECT_GT(bike_->Position().z, 1.0f);
  EXPECT_EQ(static_cast<const EntityAI&>(*bike_).GetFuelNeed(), 0.0f);
  // The volume starts at 1, so that the 0 read back is known to be written by the call.
  float f = 0.0f, volume = 1.0f;
  State().thrust = 0.0f;
  bike_->EngineSoundParams(f, volume);
  EXPECT_EQ(volume, 0.0f) << "rolling without pedalling";
  // A motorbike idling is heard at half volume, and its crew feels it.
  Make("Bike");
  State().thrust = 0.0f;
  State().rpm = 1.0f;
  float shake[4];
  static_cast<const Transport&>(*bike_).GetVibrations(shake);
  EXPECT_FLOAT_EQ(shake[1], 0.5f * 0.09f);
  // The first value is the engine's frequency with a small spread from `soundRandom`: at 1 it is 1
  // x 1.2 x 50 = 60, at 0 it is 57.
  EXPECT_NEAR(shake[0], (0.05f * bike_->soundRandom + 0.95f) * 1.2f * 50.0f, 1e-3f);

  // The rider pedals with the forward throttle (one turn a second at full), not backwards; a
  // motorbike's rider sits at his move's own speed.
  const struct {
    const char* bike;
    // Turned is the rate times the 0.4 s simulated: throttle 0.5 gives 0.2, throttle -0.5 is held
    // at 0, and the motorbike's rider goes on at 1 per second, 0.4.
    float thrust, turned;
  } riders[] = {{"Bicycle", 0.5f, 0.2f}, {"Bicycle", -0.5f, 0.0f}, {"Bike", 0.0f, 0.4f}};
  for (const auto& r : riders) {
    Make(r.bike);
    Seat();
    // A resting bike takes the 0.4 s as one step. The pedalling starts at 0.1 to show that the
    // turn is added to it and not written over it.
    bike_->SetResting(true);
    driver_->SetPedalling(0.1f);
    State().thrust = r.thrust;
    bike_->Simulate(0.4f, 1);
    EXPECT_NEAR(driver_->GetPedalling(), 0.1f + r.turned, 1e-5f) << r.bike << " " << r.thrust;
  }
}

TEST_F(BikeRide, KeyboardPilot) {
  CarKeys keys;
  keys.forward = 1.0f;
  bike_->KeyboardPilot(keys, 0.05f);
  // Plain forward asks for three quarters of the throttle. The full lean below cuts this to 0.3
  // even with the fast key held too.
  EXPECT_FLOAT_EQ(bike_->thrustWanted, 0.75f);
  EXPECT_FALSE(bike_->pilotBrake);
  EXPECT_FLOAT_EQ(bike_->turnRateOut, 1.9f);
  EXPECT_FLOAT_EQ(bike_->turnRateBack, 1.0f);
  // Full lean: at most 0.3.
  State().turn = 1.0f;
  keys.fastForward = 1.0f;
  bike_->KeyboardPilot(keys, 0.05f);
  EXPECT_FLOAT_EQ(bike_->thrustWanted, 0.3f);
  State().turn = 0.0f;
  // "CarBack" while rolling forward: brake, no throttle.
  bike_->SetSpeed(Vector3(0, 0, 15));
  // Clears the forward keys, so that the back key acts alone.
  keys = CarKeys();
  keys.back = 1.0f;
  bike_->KeyboardPilot(keys, 0.05f);
  EXPECT_TRUE(bike_->pilotBrake);
  EXPECT_EQ(bike_->thrustWanted, 0.0f);
  // The turn rates change with speed: going into a turn falls from 1.9 at rest to 0.4 at 15 m/s,
  // while coming back out rises from 1 to 3.
  EXPECT_FLOAT_EQ(bike_->turnRateOut, 0.4f);
  EXPECT_FLOAT_EQ(bike_->turnRateBack, 3.0f);
}

TEST_F(BikeRide, TheAIReversesOutOfATargetFarToTheSideThenCoolsDown) {
  CarSteering wish;
  wish.speed = 5.0f;
  wish.heading = 100.0f * 3.1415927f / 180.0f;
  // Steps of 1/8 s: 16 backwards (2 s), then 8 of cooldown (1 s), then backwards again.
  std::string legs;
  // An eighth of a second is exact in binary, so the sums of 2 s and 1 s are hit without rounding
  // and the legs change on exactly the 16th and 8th step. The last two steps show the cycle
  // starting over.
  for (int i = 0; i < 26; i++) {
    bike_->AIPilot(wish, 0.125f);
    legs += bike_->lastWantedSpeed < 0.0f ? 'R' : 'c';
  }
  EXPECT_EQ(legs, std::string(16, 'R') + std::string(8, 'c') + "RR");

  // A 45 degree curve at 100 km/h: 5 m/s.
  Ref<Motorcycle> other(static_cast<Motorcycle*>(type_->CreateEntity(0)));
  wish = CarSteering();
  wish.speed = 30.0f;
  wish.pathTurn = 0.78539819f;
  other->AIPilot(wish, 0.1f);
  EXPECT_FLOAT_EQ(other->lastWantedSpeed, 5.0f);
}

TEST_F(BikeRide, AnAIRiderBacksOutOfAWayBlockedAheadUnlessItIsBlockedBehind) {
  Seat();
  Ref<Object> wall(new Object(new LODShape("", 1000.0f), 1, ObjectId(), true));
  ground_.wall = wall.GetRef();
  // A wall far ahead, just ahead, and just behind: only the one just ahead turns the rider
  // round (the heading mirrored to half a turn) for one step, then a cooldown of 1 s.
  const struct {
    float wallZ;
    bool backs;
  } cases[] = {{50.0f, false}, {1.5f, true}, {-1.5f, false}};
  for (const auto& c : cases) {
    // The case with the wall just ahead leaves a cooldown of 1 s, which would otherwise still be
    // running in the case after it.
    bike_->reverseTime = bike_->reverseCooldown = 0.0f;
    ground_.wallZ = c.wallZ;
    bike_->SimulateAI(0.1f, 1);
    EXPECT_EQ(bike_->turnWanted != 0.0f, c.backs) << c.wallZ;
    EXPECT_FLOAT_EQ(bike_->reverseCooldown, c.backs ? 1.0f : 0.0f) << c.wallZ;
  }
  ground_.wall = nullptr;
}

// Counts the vehicles that told their brains they stopped.
class BikeStopsCounted : public SoldierAIServices {
public:
  BikeStopsCounted() : previous_(SetSoldierAIServices(this)) {}
  ~BikeStopsCounted() override { SetSoldierAIServices(previous_); }
  void OnVehicleStopped(AIBrain&) override { stops++; }
  int stops = 0;

private:
  SoldierAIServices* previous_;
};

TEST_F(BikeRide, AnAIRiderStoppingForHisCrewTellsHisBrainOnceTheBikeStandsOnItsStand) {
  Seat();
  BikeStopsCounted counted;
  driver_->GetBrain()->SetPlanningState(AIBrain::kPlanStopping);
  // (forward speed, stand, told)
  const struct {
    float speed, stand;
    bool told;
  } cases[] = {{0.0f, 0.5f, false}, {0.5f, 0.0f, false}, {0.0f, 0.0f, true}};
  // Standing still and a stand fully down are both needed: half a stand at rest and 0.5 m/s with
  // the stand down each leave the brain untold.
  for (const auto& c : cases) {
    counted.stops = 0;
    bike_->SetSpeed(Vector3(0, 0, c.speed));
    State().supportPhase = c.stand;
    bike_->SimulateAI(0.1f, 1);
    EXPECT_EQ(counted.stops == 1, c.told) << c.speed << " m/s, stand " << c.stand;
  }
  // The count is not reset here: it is still 1 from the last case, so 1 means that a rider who has
  // already stopped tells nobody again.
  driver_->GetBrain()->SetPlanningState(AIBrain::kPlanStopped);
  bike_->SimulateAI(0.1f, 1);
  EXPECT_EQ(counted.stops, 1) << "stopped already";
}

TEST_F(BikeRide, AnAIRiderRidesAlongHisBrainsPath) {
  Seat();
  AIBrain& brain = *driver_->GetBrain();
  brain.SetPlanningState(AIBrain::kPlanOK);
  bike_->SimulateAI(0.1f, 1);
  // The planning state is the same in both calls, so the throttle in the second comes from the
  // path alone.
  EXPECT_LE(bike_->thrustWanted, 0.0f) << "no path: the bike stands";
  // Six points from the bike's own position to 100 m ahead, 20 m apart, each with a second value 2
  // higher than the one before.
  for (int i = 0; i < 6; i++) brain.GetPath().Add(bike_->Position() + Vector3(0.0f, 0.0f, 20.0f * i), 2.0f * i);
  bike_->SimulateAI(0.1f, 1);
  EXPECT_GT(bike_->thrustWanted, 0.1f);
}

TEST_F(BikeRide, ABrokenWheelKeepsTheBikeWhereItIsAndAMotorbikeNeedsTheFuelItLacks) {
  // The hit point is added to the type after Make, so a new bike is created below from the changed
  // type before any damage is set.
  const int i = type_->AddHitPoint("", 1.0f, -1);
  type_->HitPointAt(i).name = RStringCT("HitFWheel");
  type_->frontWheelHitPoint = i;
  bike_ = static_cast<Motorcycle*>(type_->CreateEntity(0));
  // Asked as the crewed vehicle and the AI ask it.
  const Transport& asked = *bike_;
  EXPECT_TRUE(asked.IsAbleToMove()) << "a full tank and whole wheels";
  bike_->SetUpsideDown(true);
  EXPECT_FALSE(asked.IsAbleToMove()) << "the crewed vehicle's own answer still counts";
  // Turned back up, so that the next answer depends on the wheel alone.
  bike_->SetUpsideDown(false);
  bike_->SetHit(nullptr, i, 1.0f, false);
  EXPECT_FALSE(asked.IsAbleToMove());
  EXPECT_FLOAT_EQ(bike_->HitZoneDamage(3), 1.0f);

  State().fuel = 0.25f * type_->_fuelCapacity;
  EXPECT_FLOAT_EQ(static_cast<const EntityAI&>(*bike_).GetFuelNeed(), 0.75f);
}

TEST_F(BikeRide, ABrokenTankOrEngineSetsTheExplosionOffWithinSeconds) {
  const int fuel = type_->AddHitPoint("", 1.0f, -1);
  type_->HitPointAt(fuel).name = RStringCT("HitFuel");
  type_->fuelHitPoint = fuel;
  bike_ = static_cast<Motorcycle*>(type_->CreateEntity(0));
  State().fuel = type_->_fuelCapacity;
  Step(0.02f);
  // The largest time means that no explosion is due.
  EXPECT_EQ(bike_->explodeTime, Time(Time::kMax)) << "an intact tank";
  bike_->SetHit(nullptr, fuel, 1.0f, false);
  Step(0.02f);
  // The delay is random, so just its range is checked, from 2 to 20 s after the step that found
  // the broken tank. The next step must leave the same time standing and not draw a new one.
  const Time due = bike_->explodeTime;
  EXPECT_GE(due - now, 2.0f);
  EXPECT_LE(due - now, 20.0f);
  Step(0.02f);
  EXPECT_EQ(bike_->explodeTime, due) << "already due within a minute";
}

TEST_F(BikeRide, AFallPastEightyDegreesThrowsTheRiderOffOnceTheGraceIsOver) {
  driver_ = new Person();
  driver_->SetBrain(new AIBrain(driver_.GetRef()));
  bike_->GetInDriver(driver_.GetRef(), false);
  ASSERT_EQ(bike_->GetDriver(), driver_.GetRef());
  // (angle from upright, seconds after boarding, thrown off)
  const struct {
    float angle, after;
    bool thrown;
  } cases[] = {{1.45f, 1.0f, false}, {1.2f, 6.0f, false}, {1.45f, 6.0f, true}};
  const Time boarded = now;
  for (const auto& c : cases) {
    // Counted from the moment of boarding and not from the case before, so each case has exactly
    // the time it names.
    now = boarded + c.after;
    bike_->SetPosition(Vector3(0, 0, 0));
    Lean(c.angle);
    bike_->WakeUp();
    bike_->SimulatePhysics(0.01f, 1);
    EXPECT_EQ(bike_->GetDriver() == nullptr, c.thrown) << c.angle << " rad, " << c.after << " s";
  }
}

// A static object that counts the damage it is given.
class BikeCountingWall : public Object {
public:
  using Object::Object;
  // Records the damage without passing it on to Object, so the wall stays whole however much it is
  // given.
  void ApplyDamage(const DamageAccumulator& damage, Object* killer, const RStringCT&) override {
    applied++;
    total += damage.total;
    by = killer;
  }
  int applied = 0;
  float total = 0.0f;
  Object* by = nullptr;
};

TEST_F(BikeRide, AStaticObjectHitTwiceInAStepTakesItsDamageOnceForTheBike) {
  Seat();
  Ref<BikeCountingWall> wall(new BikeCountingWall(new LODShape("", 20.0f), 1, ObjectId(), true));
  ground_.wall = wall.GetRef();
  ground_.wallTwice = true;
  ground_.wallZ = 1.0f;
  bike_->SetSpeed(Vector3(0, 0, 5));
  // Spinning, so that the second point still hurts once the first has slowed the bike to 0.5 m/s.
  bike_->SetAngularMomentum(Vector3(0, 2000, 0));
  // Read before the step, since the crash changes the spin that the expected damage is worked out
  // from.
  const float w2 = bike_->AngularVelocity().SquareSize();
  ASSERT_GT(w2, 5.0f);
  bike_->SimulatePhysics(0.01f, 1);
  EXPECT_EQ(wall->applied, 1);
  EXPECT_EQ(wall->by, bike_.GetRef());
  // Each point: the inverse armour 1/200 x (w² + v²) x 200 / 20 kg x 0.2.
  EXPECT_NEAR(wall->total, 0.01f * ((w2 + 25.0f) + (w2 + 0.25f)), 1e-3f);
  ground_.wall = nullptr;
}

TEST_F(BikeRide, ABodyRunIntoIsPushedByAShareOfTheBikesMomentum) {
  Seat();
  // 100 kg ahead, standing: closing at 5 m/s gives the full share 0.2 x 5 = 1, the mass share
  // 200 / 100 held to 0.3.
  Ref<Entity> body(new Entity(nullptr, new LODShape("", 100.0f)));
  body->SetPosition(Vector3(0, 0, 3));
  ground_.wall = body.GetRef();
  ground_.wallZ = 1.0f;
  bike_->SetSpeed(Vector3(0, 0, 5));
  bike_->SimulatePhysics(0.01f, 1);
  // The share 0.3 times the momentum 200 x 5 times the step of 0.01 s gives 3. The body has not
  // moved yet: the push waits as a pending impulse.
  EXPECT_NEAR(body->PendingImpulse().z, 0.3f * 200.0f * 5.0f * 0.01f, 1e-3f);
  EXPECT_NEAR(body->PendingImpulse().x, 0.0f, 1e-5f);
  ground_.wall = nullptr;
}

TEST_F(BikeRide, ThePlacementStandsTheBikeUprightAcrossASlopeOnItsLowestPoint) {
  test_support::RecordingFrameFunctions frame;
  Make("Bike", landscape_test::ModelOf("bike.t3d", {{landscape_test::BoxGeometry({{{-0.3f, 0, -1}, {0.3f, 1, 1}}}),
                                                     Resolution::kGeometry},
                                                    {landscape_test::PointsLevel({{0, -0.4f, 1}, {0, -0.4f, -1}}),
                                                     Resolution::kLandContact}}));
  ground_.slope = 0.1f;
  ground_.sideSlope = 0.3f;
  Matrix4P t;
  t.SetIdentity();
  // The height of 5 m is arbitrary and must not show in the result, while x = 2 and z = 3 choose
  // the spot on the slope.
  t.SetPosition(Vector3(2, 5, 3));
  bike_->PlaceOnSurface(ground_, t);
  EXPECT_NEAR(t.Orientation().Up().x, 0.0f, 1e-5f) << "upright across the slope";
  EXPECT_NEAR(t.Orientation().Direction().y, 0.1f / std::sqrt(1.01f), 1e-4f) << "pitched along it";
  // The land-contact points 0.4 m under the origin on the surface (0.3 x 2 + 0.1 x 3), the
  // dampers at rest.
  const float up = t.Orientation().Up().y;
  // The surface is at 0.6 + 0.3 = 0.9. The origin stands above it by the 0.4 m of the contact
  // points, shortened by the pitch, and sinks by the rest position of the dampers.
  EXPECT_NEAR(t.Position().y, 0.9f + 0.4f * up - type_->dampers.RestPosition(), 1e-4f);
  EXPECT_FALSE(frame.AnyContains("No geometry"));

  // This shape has no geometry level, so the placement reports it and puts the origin itself on
  // the surface. The same recorder serves both parts, so the check that nothing was reported has
  // to come before this one.
  Make("Bike", landscape_test::ModelOf("bare.t3d", {{landscape_test::PointsLevel({{0, -0.4f, 1}}), 1.0f}}));
  t.SetPosition(Vector3(2, 5, 3));
  bike_->PlaceOnSurface(ground_, t);
  EXPECT_TRUE(frame.AnyContains("No geometry"));
  EXPECT_NEAR(t.Position().y, 0.9f - type_->dampers.RestPosition(), 1e-4f) << "at the surface";
}

TEST_F(BikeRide, TheRidersViewTurnsIntoTheLean) {
  Seat();
  crew_model_test::TestViewServices view;
  view.vehicle = bike_.GetRef();
  view.person = driver_.GetRef();
  bike_->UpdateRenderVisualState();
  Matrix4P frame;
  const struct {
    float turnBySpeed, angle;
  } cases[] = {{0.0f, 0.0f}, {0.6f, 0.3f}, {-2.0f, -0.5f}};
  // The view turns by half of `turnBySpeed`, held to 0.5 rad either way: 0.6 gives 0.3, and -2
  // would give -1 but stops at -0.5.
  for (const auto& c : cases) {
    State().turnBySpeed = c.turnBySpeed;
    const Matrix3 view0 = bike_->CameraTransform(0, frame);
    EXPECT_NEAR(view0.Direction().x, std::sin(c.angle), 1e-4f) << c.turnBySpeed;
    EXPECT_NEAR(view0.Direction().z, std::cos(c.angle), 1e-4f) << c.turnBySpeed;
    EXPECT_NEAR(view0.Up().y, 1.0f, 1e-4f) << "level";
  }
}

// Returns the archive's text for the given version. The checks are the non-fatal kind, because a
// fatal one cannot be used in a function that returns a value.
std::string SavedBike(Motorcycle& bike, int version) {
  ParamArchiveSave archive(version);
  EXPECT_EQ(bike.Serialize(archive), LSOK);
  QOStrStream out;
  EXPECT_TRUE(archive.SaveToStream(out));
  // Built with the stream's own length, so the text does not depend on a closing zero.
  return std::string(out.str(), out.pcount());
}

// Reads the same archive twice, the first pass and then the second, as the serialization expects.
// An error in the first pass is returned at once and the second is not tried.
LSError LoadedBike(Motorcycle& bike, const std::string& text) {
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad archive;
  EXPECT_TRUE(archive.LoadStream(in));
  archive.SetPass(ParamArchive::PassFirst);
  if (const LSError r = bike.Serialize(archive)) return r;
  archive.SetPass(ParamArchive::PassSecond);
  return bike.Serialize(archive);
}

TEST_F(BikeRide, TheSavedKeysRestoreTheCurveAndAnAddOnArchiveHoldsNone) {
  State().turn = 0.4f;
  State().turnBySpeed = -0.25f;
  State().thrust = 0.5f;
  bike_->thrustWanted = 0.75f;
  bike_->turnWanted = 0.5f;
  bike_->turnSpeedWanted = 0.004f;
  const std::string saved = SavedBike(*bike_, 1);
  // A new bike of the same type, so the values found after loading can only have come from the
  // archive.
  Ref<Motorcycle> loaded(static_cast<Motorcycle*>(type_->CreateEntity(0)));
  ASSERT_EQ(LoadedBike(*loaded, saved), LSOK);
  EXPECT_FLOAT_EQ(loaded->BikeState()->turn, 0.4f);
  EXPECT_FLOAT_EQ(loaded->BikeState()->turnBySpeed, -0.25f);
  EXPECT_FLOAT_EQ(loaded->BikeState()->thrust, 0.5f);
  EXPECT_FLOAT_EQ(loaded->thrustWanted, 0.75f);
  EXPECT_FLOAT_EQ(loaded->turnWanted, 0.5f);
  EXPECT_FLOAT_EQ(loaded->turnSpeedWanted, 0.004f);
  // The larger version number marks the add-on archive. Looking for one key name in the text is
  // enough to tell whether the curve was written.
  EXPECT_EQ(SavedBike(*bike_, 0x10005).find("turnBySpeed"), std::string::npos);
}

// The player whose look the bike resets, counting the resets.
class LookingPerson : public Person {
public:
  // Counts instead of passing the call on, so the test sees exactly how often the bike asked.
  void ResetLook() override { resets++; }
  int resets = 0;
};
// Stands in for the view services while it lives. `player` is not owned and starts at null, which
// is the case without a player.
class BikePlayerView : public ArmedViewServices {
public:
  BikePlayerView() : previous_(SetArmedViewServices(this)) {}
  ~BikePlayerView() override { SetArmedViewServices(previous_); }
  const Entity* PlayerPerson() const override { return player; }
  const Entity* player = nullptr;

private:
  ArmedViewServices* previous_;
};

TEST_F(BikeRide, TheSmallQueriesGiveTheBikesAnswers) {
  EXPECT_FLOAT_EQ(bike_->AvoidanceSize(), 20.0f);
  // (kind, answers the query, allows the view)
  const struct {
    int kind;
    bool query, view;
  } kinds[] = {{-1, true, false}, {0, false, true}, {1, false, true}, {2, true, true}, {3, true, false}, {7, true, false}};
  for (const auto& k : kinds) {
    EXPECT_EQ(bike_->AnswersQueryKind(k.kind), k.query) << "query kind " << k.kind;
    EXPECT_EQ(bike_->AllowsCameraView(k.kind), k.view) << "view kind " << k.kind;
  }

  EXPECT_FALSE(bike_->IsInCombat()) << "no rider";
  Ref<LookingPerson> rider = new LookingPerson();
  rider->SetBrain(new AIBrain(rider.GetRef()));
  bike_->SetDriver(rider.GetRef());
  // SetDriver fills the bike's side. The person's own state and link are set as well, so that he
  // counts as riding this very bike.
  rider->SetInVehicle(1);
  rider->SetInVehicleLink(bike_.GetRef());
  // The AI entity counts AWARE as fighting; the bike's rider fights only in COMBAT and STEALTH.
  const struct {
    int mode;
    bool bike, entity;
  } modes[] = {{AIBrain::kCombatSafe, false, false},
               {AIBrain::kCombatAware, false, true},
               {AIBrain::kCombatCombat, true, true},
               {AIBrain::kCombatStealth, true, true}};
  for (const auto& m : modes) {
    rider->GetBrain()->SetCombatMode(m.mode);
    EXPECT_EQ(bike_->IsInCombat(), m.bike) << "mode " << m.mode;
    // The qualified call goes past the bike's override, so both answers can be compared for the
    // same rider and mode.
    EXPECT_EQ(bike_->EntityAI::IsInCombat(), m.entity) << "mode " << m.mode;
  }

  // The look reset reaches the player only while he rides this bike.
  BikePlayerView view;
  bike_->ResetCrewLook();
  EXPECT_EQ(rider->resets, 0) << "no player";
  Ref<LookingPerson> walker = new LookingPerson();
  walker->SetBrain(new AIBrain(walker.GetRef()));
  // The walker has a brain but no vehicle, so the player exists and still must not be reached.
  view.player = walker.GetRef();
  bike_->ResetCrewLook();
  EXPECT_EQ(walker->resets, 0) << "a player on foot";
  view.player = rider.GetRef();
  bike_->ResetCrewLook();
  EXPECT_EQ(rider->resets, 1);
}

}  // namespace
