// The helicopter's flight model, controller and waypoint approach on a fixture world: flat
// ground at height 0 under four skid points, no landscape.

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "core/math/random_generator.hpp"
#include "core/math/time_values.hpp"
#include "entity/entity_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace {

// Flat ground at 0 under the skids (x +-1.2, z +-2 at the model's origin height).
class SkidGround : public LandscapeSurface {
public:
  int GroundContact(AutoArray<GroundContactPoint>& contacts, Object*, const ObjectVisualState& state,
                    float heightOffset, float, int, bool) const override {
    const Vector3 skids[4] = {Vector3(-1.2f, 0, 2), Vector3(1.2f, 0, 2), Vector3(-1.2f, 0, -2), Vector3(1.2f, 0, -2)};
    for (int i = 0; i < 4; i++) {
      GroundContactPoint g;
      g.vertex = i;
      g.position = state.Transform() * skids[i];
      g.under = heightOffset - g.position.y;
      if (g.under >= 0.0f) contacts.Add(g);
    }
    return 4;
  }
  // An optional object that every step touches ahead of the nose.
  void ObjectCollision(AutoArray<CollisionContact>& contacts, Object*, const ObjectVisualState& state, bool,
                       bool* touchedStatic) const override {
    if (touchedStatic) *touchedStatic = false;
    if (!obstacle) return;
    CollisionContact c;
    c.object = obstacle;
    c.position = state.Position() + Vector3(0, 1, 6);
    c.direction = Vector3(0, 0, -1);
    c.under = under;
    contacts.Add(c);
  }
  Object* obstacle = nullptr;
  float under = 0.05f;
};

// Records the yes/no events the helicopter raises.
class RecordingHeli : public HelicopterAuto {
public:
  using HelicopterAuto::HelicopterAuto;
  void OnBoolEvent(int kind, bool value) override { events.emplace_back(kind, value); }
  int Count(int kind, bool value) const {
    int n = 0;
    for (const auto& [k, v] : events) n += k == kind && v == value ? 1 : 0;
    return n;
  }
  std::vector<std::pair<int, bool>> events;
};

class HeliWorld : public ::testing::Test {
protected:
  void SetUp() override {
    previous_ = SetLandscapeSurface(&ground_);
    savedNow_ = now;
    now = Time(0);
    Ref<LODShape> shape = landscape_test::ModelOf(
        "heli.t3d", {{landscape_test::BoxGeometry({{{-1.5f, 0, -6}, {1.5f, 3, 6}}, {{-0.7f, 0.5f, -1}, {0.7f, 2, 1}}}),
                      Resolution::kGeometry}});
    // 4 t, most of it in the cabin: the airframe's corners carry 200 kg.
    AutoArray<float> masses;
    const int n = shape->GeometryLevel()->NVertices();
    for (int i = 0; i < n; i++) masses.Add(i < 8 ? 25.0f : 3800.0f / static_cast<float>(n - 8));
    shape->SetMassPoints(masses);
    shape->CalculateMass();
    type_ = new HelicopterType("Heli");
    static_cast<EntityType*>(type_.GetRef())->ShapeLoaded(shape.GetRef());
    type_->maxSpeed = 250.0f;
    type_->_fuelCapacity = 1000.0f;
    type_->_armor = 40.0f;
    type_->envelope = AutoArray<float>();
    for (float e : {0.0f, 0.2f, 0.9f, 2.1f, 2.5f, 3.3f, 3.5f, 3.6f, 3.7f, 3.8f, 3.8f, 3.0f, 0.9f, 0.7f, 0.5f}) {
      type_->envelope.Add(e);
    }
    type_->retractableGear = true;
    type_->gearUpSpeed = 0.5f;
    type_->gearDownSpeed = 0.5f;
    heli_ = new RecordingHeli(type_.GetRef(), nullptr, 1);
    State().fuel = 1000.0f;
  }
  void TearDown() override {
    SetLandscapeSurface(previous_);
    now = savedNow_;
  }
  HelicopterVisualState& State() { return *heli_->HeliState(); }
  // Steps the flight model alone (no controller) at 20 Hz.
  void Fly(float seconds) {
    for (float t = 0; t < seconds - 1e-4f; t += 0.05f) {
      now = now + 0.05f;
      heli_->Helicopter::Simulate(0.05f, 0);
    }
  }
  void PutDriver() {
    driver_ = new Person();
    driver_->SetBrain(new AIBrain(driver_.GetRef()));
    heli_->SetDriver(driver_.GetRef());
  }
  void Hover(float height) {
    heli_->SetPosition(Vector3(0, height, 0));
    heli_->StartInAir();
  }

  SkidGround ground_;
  const LandscapeSurface* previous_ = nullptr;
  Time savedNow_;
  Ref<HelicopterType> type_;
  Ref<RecordingHeli> heli_;
  Ref<Person> driver_;
};

TEST_F(HeliWorld, TheRotorSpinsUpInNoLessThan20sAndRunsDownAt0025PerSecond) {
  heli_->rotorSpeedWanted = 1.0f;
  float t = 0;
  while (State().rotorSpeed < 1.0f && t < 60.0f) {
    Fly(0.05f);
    t += 0.05f;
  }
  EXPECT_GE(t, 19.99f);
  EXPECT_LT(t, 20.2f);
  // Engine off with the collective at 0: 0.025 per second.
  heli_->rotorSpeedWanted = 0.0f;
  heli_->mainRotorWanted = 0.0f;
  State().mainRotor = 0.0f;
  Fly(4.0f);
  EXPECT_NEAR(State().rotorSpeed, 0.9f, 1e-3f);
}

TEST_F(HeliWorld, FallingWithTheEngineOffDrivesTheRotorTowardFullSpeed) {
  heli_->SetPosition(Vector3(0, 300, 0));
  heli_->SetSpeed(Vector3(0, -10, 0));
  heli_->WakeUp();
  heli_->SetLandContact(0);
  State().rotorSpeed = 0.5f;
  heli_->rotorSpeedWanted = 0.0f;
  Fly(0.05f);
  EXPECT_NEAR(State().rotorSpeed, 0.5f + 0.5f * 0.05f * 0.04f, 1e-5f);
}

TEST_F(HeliWorld, TheGearRaisesEachEventOnceEachWay) {
  heli_->SetPosition(Vector3(0, 300, 0));
  heli_->StartInAir();
  State().gearsUp = 0.0f;
  heli_->pilotGear = false;
  Fly(3.0f);
  EXPECT_EQ(State().gearsUp, 1.0f);
  heli_->pilotGear = true;
  Fly(3.0f);
  EXPECT_EQ(State().gearsUp, 0.0f);
  EXPECT_EQ(heli_->Count(EEGear, false), 1);
  EXPECT_EQ(heli_->Count(EEGear, true), 1);

  // A type whose gear does not retract keeps it down.
  type_->retractableGear = false;
  heli_->pilotGear = false;
  Fly(1.0f);
  EXPECT_EQ(State().gearsUp, 0.0f);
}

// A touchdown is a land crash as strong as the fastest approach into the ground, heard at a
// tenth of it (at most full volume); resting on the ground is none.
// A touchdown standing level on the skids counts the squared model speed past 5 m/s, a lowered
// gear forgiving four fifths of the forward speed: 6 m/s forward with the gear down is no crash,
// with it retracted 11; 12 m/s down is 119. A crash is reported at most every half second.
TEST_F(HeliWorld, ATouchdownCrashesByItsSpeedPastWhatTheGearForgives) {
  const struct {
    Vector3 speed;
    float gearsUp, amount;
  } cases[] = {{Vector3(0, -3, 0), 0, 0},    {Vector3(0, 0, 6), 0, 0},     {Vector3(0, 0, 6), 1, 11},
               {Vector3(0, -12, 0), 0, 119}, {Vector3(0, -4, 6), 1, 27}};
  for (const auto& c : cases) {
    heli_ = new RecordingHeli(type_.GetRef(), nullptr, 1);
    State().fuel = 1000.0f;
    State().gearsUp = c.gearsUp;
    heli_->pilotGear = c.gearsUp < 0.5f;
    heli_->SetPosition(Vector3(0, 0, 0));
    heli_->SetSpeed(c.speed);
    heli_->WakeUp();
    Fly(0.05f);
    EXPECT_TRUE(heli_->GetLandContact());
    EXPECT_EQ(heli_->crashKind, c.amount > 0.0f ? 1 : 0) << c.speed.y << " " << c.speed.z;
    EXPECT_NEAR(heli_->crashAmount, c.amount, 0.05f) << c.speed.y << " " << c.speed.z;
    EXPECT_EQ(heli_->crashSoundKind, c.amount > 0.0f ? 1 : 0);
    if (c.amount > 0.0f) {
      // The hold: the next step reports nothing.
      heli_->crashSoundKind = 0;
      heli_->SetSpeed(c.speed);
      Fly(0.05f);
      EXPECT_EQ(heli_->crashKind, 0);
      EXPECT_EQ(heli_->crashSoundKind, 0);
    }
  }
}

// Flying into a movable object as heavy as itself at 10 m/s: the contact pushes back, the
// approach is cut to 5 m/s and the crash is (10^2 - 25) x 2 = 150, an object crash. Entered
// deeper than 0.4 m the helicopter is moved out by a tenth of the excess. The coarse precisions
// test no objects.
TEST_F(HeliWorld, FlyingIntoAnObjectIsCutTo5MetresASecondAndCrashesBy150) {
  Ref<HelicopterAuto> other = new HelicopterAuto(type_.GetRef(), nullptr, 1);
  ground_.obstacle = other.GetRef();
  const struct {
    int precision;
    float under;
  } cases[] = {{0, 0.05f}, {1, 0.05f}, {0, 0.6f}, {2, 0.05f}};
  for (const auto& c : cases) {
    heli_ = new RecordingHeli(type_.GetRef(), nullptr, 1);
    State().fuel = 1000.0f;
    Hover(100);
    other->SetPosition(Vector3(0, 101, 6.5f));
    other->SetSpeed(Vector3(0, 0, 0));
    heli_->SetAngularMomentum(Vector3(0, 0, 0));
    heli_->SetSpeed(Vector3(0, 0, 10));
    ground_.under = c.under;
    now = now + 1.0f;
    heli_->crashSoundKind = 0;
    heli_->Helicopter::Simulate(0.05f, c.precision);
    const bool tested = c.precision <= 1;
    EXPECT_EQ(heli_->GetObjectContact() != 0, tested) << c.precision;
    EXPECT_EQ(other->GetObjectContact() != 0, tested) << c.precision;
    other->SetObjectContact(0);
    if (tested) {
      EXPECT_LT(heli_->Speed().z, 5.01f) << c.precision;
      EXPECT_GT(heli_->Speed().z, 4.0f) << c.precision;
      EXPECT_EQ(heli_->crashKind, 3);
      EXPECT_NEAR(heli_->crashAmount, 150.0f, 0.5f);
      EXPECT_EQ(heli_->crashSoundKind, 3);
      // The frame predicted at 10 m/s, moved back by (0.6 - 0.4) / 10.
      EXPECT_NEAR(heli_->Position().z, c.under > 0.4f ? 0.48f : 0.5f, 0.005f);
    } else {
      EXPECT_GT(heli_->Speed().z, 9.5f);
      EXPECT_EQ(heli_->crashKind, 0);
    }
  }
  ground_.obstacle = nullptr;
}

// Pressed 0.19 m into the ground with the rotor off, the helicopter is lifted to 0.1 m deep at
// once, its springs push it out and it comes to rest on its skids without ever leaving the ground.
TEST_F(HeliWorld, PressedIntoTheGroundItRisesOntoItsSkidsAndRests) {
  heli_->SetPosition(Vector3(0, -0.19f, 0));
  heli_->WakeUp();
  float highest = -1.0f;
  int stopped = -1;
  for (int i = 0; i < 400 && stopped < 0; i++) {
    now = now + 0.05f;
    heli_->Helicopter::Simulate(0.05f, 0);
    if (i == 0) {
      EXPECT_NEAR(heli_->Position().y, -0.05f, 0.01f) << "lifted to 0.1 m deep (0.05 m tolerance)";
    }
    highest = std::max(highest, heli_->Position().y);
    if (heli_->IsStopped()) stopped = i;
  }
  EXPECT_GE(stopped, 0);
  EXPECT_LT(highest, 0.05f);
  EXPECT_TRUE(heli_->GetLandContact());
}

// A push from outside wakes a resting helicopter and its step damages it by the transport's
// impact rule for the impulse's size: a hard one harms the hull and the crew, a light one
// neither. An impulse still pending at the next wake-up (no integration between) is not charged
// twice.
TEST_F(HeliWorld, AnImpulseWakesTheHelicopterAndHurtsItByItsSize) {
  type_->_invArmor = 1.0f / type_->_armor;
  type_->destrType = DestructEngine;
  const float m = heli_->GetMass();
  const float a = type_->_invArmor;
  const auto restingHeli = [&]() {
    heli_ = new RecordingHeli(type_.GetRef(), nullptr, 1);
    State().fuel = 1000.0f;
    PutDriver();
    heli_->SetPosition(Vector3(0, 0, 0));
    for (int i = 0; i < 400 && !heli_->IsStopped(); i++) Fly(0.05f);
    ASSERT_TRUE(heli_->IsStopped());
    ASSERT_EQ(heli_->GetTotalDamage(), 0.0f);
  };
  const struct {
    float perMass;  // the impulse over the mass, m/s
    bool hurts;
  } cases[] = {{1.0f, false}, {10.0f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.perMass);
    const float d = Transport::ImpactSeverity(c.perMass * m, 1.0f / m);
    ASSERT_EQ((a + 0.01f) * d > 0.05f, c.hurts);
    const Vector3 impulse(c.perMass * m, 0, 0);
    restingHeli();
    heli_->AddImpulse(impulse, Vector3(0, 0, 0));
    Fly(0.05f);
    EXPECT_FALSE(heli_->IsStopped());
    EXPECT_GT(heli_->Speed().x, 0.5f * c.perMass);
    const float hull = heli_->GetTotalDamage();
    const float crew = driver_->GetTotalDamage();
    EXPECT_EQ(hull > 0.0f, c.hurts);
    EXPECT_EQ(crew > 0.0f, c.hurts && d * (a + 0.03f) * 0.5f > 0.03f);
    // Woken once before the step: the step's own wake-up finds the impulse charged.
    restingHeli();
    heli_->AddImpulse(impulse, Vector3(0, 0, 0));
    heli_->AirImpulseWake();
    Fly(0.05f);
    EXPECT_EQ(heli_->GetTotalDamage(), hull) << "charged once";
  }
}

// Sunk 0.5 m into the ground (the 0.05 m contact tolerance counted), the helicopter is lifted
// by the 0.4 m beyond 0.1 m, straight up, and may sink at 0.1 m/s at most.
TEST_F(HeliWorld, ASunkHelicopterIsLiftedTo01MetresDeep) {
  heli_->SetPosition(Vector3(0, -0.45f, 0));
  heli_->SetSpeed(Vector3(0, -3, 0));
  heli_->WakeUp();
  now = now + 0.05f;
  heli_->Helicopter::Simulate(0.05f, 0);
  EXPECT_NEAR(heli_->Position().y, -0.05f, 0.01f);
  EXPECT_NEAR(heli_->Position().x, 0.0f, 1e-4f);
  EXPECT_NEAR(heli_->Position().z, 0.0f, 1e-4f);
}

// Aloft the contact phase touches nothing: the flight model's force and torque act in full (no
// energy guard takes back what the rotor's torque gave), the rotation it brings included.
TEST_F(HeliWorld, AloftTheContactPhaseLeavesTheFlightModelsForcesWhole) {
  Matrix3 inertia, inverse;
  inertia.SetDiagonal(51000.0f, 51000.0f, 6000.0f);
  inverse.SetDiagonal(1.0f / 51000.0f, 1.0f / 51000.0f, 1.0f / 6000.0f);
  type_->GetShape()->SetInertia(inertia, inverse);
  Hover(500.0f);
  heli_->SetSpeed(Vector3(0, 0, 1));
  heli_->SetAngularMomentum(Vector3(0, 0, 0));
  const float m = heli_->GetMass();
  const float dt = 0.05f;
  Helicopter::HeliForces sums;
  sums.force = Vector3(0, 0, 2.0f * m);
  sums.torque = Vector3(20.0f * m, 0, 0);
  for (int i = 0; i < 20; i++) {
    now = now + dt;
    heli_->HeliContactPhase(dt, 0, heli_->PredictAirState(dt), sums);
  }
  EXPECT_FALSE(heli_->GetLandContact());
  EXPECT_EQ(heli_->crashKind, 0);
  EXPECT_NEAR(heli_->Speed().z, 1.0f + 2.0f * 20 * dt, 1e-3f);
  EXPECT_NEAR(heli_->AngularMomentum().x, 20.0f * m * 20 * dt, 1.0f);
}

// Lying on its side at rest the helicopter counts as upside down (up below 0.3); tilted less it
// does not.
TEST_F(HeliWorld, OnItsSideItIsUpsideDown) {
  const struct {
    float roll;
    bool upsideDown;
  } cases[] = {{0.0f, false}, {1.2f, false}, {1.3f, true}, {1.5707964f, true}};
  for (const auto& c : cases) {
    heli_ = new RecordingHeli(type_.GetRef(), nullptr, 1);
    Matrix3 orientation;
    orientation.SetRotationZ(c.roll);
    Matrix4P frame = heli_->Transform();
    frame.SetOrientation(orientation);
    frame.SetPosition(Vector3(0, 50, 0));
    heli_->SetTransform(frame);
    now = now + 0.05f;
    heli_->Simulate(0.05f, 0);
    ASSERT_TRUE(heli_->IsStopped());
    EXPECT_EQ(heli_->IsUpsideDown(), c.upsideDown) << c.roll;
  }
}

// Standing on the ground with the rotor at full speed and the collective up, the helicopter
// lifts off: the rotor's work is energy the resting contacts may let it gain.
TEST_F(HeliWorld, AtFullRotorItLiftsOffTheGround) {
  heli_->SetPosition(Vector3(0, 0, 0));
  State().rotorSpeed = 1.0f;
  heli_->rotorSpeedWanted = 1.0f;
  heli_->mainRotorWanted = 1.0f;
  heli_->WakeUp();
  Fly(4.0f);
  EXPECT_GT(heli_->Position().y, 2.0f);
}

// Dropped from half a metre with the rotor off, the helicopter lands, settles and rests.
TEST_F(HeliWorld, ADroppedHelicopterComesToRest) {
  heli_->SetPosition(Vector3(0, 0.5f, 0));
  heli_->SetSpeed(Vector3(0.5f, 0, 1));
  heli_->WakeUp();
  int steps = 0;
  for (; steps < 20 * 20 && !heli_->IsStopped(); steps++) {
    now = now + 0.05f;
    heli_->Helicopter::Simulate(0.05f, 0);
  }
  EXPECT_TRUE(heli_->IsStopped()) << steps;
  EXPECT_NEAR(heli_->Position().y, 0.0f, 0.1f);
  EXPECT_LT(heli_->Speed().SquareSize(), 1e-4f);
}

// The downwash's speed and density against the height, the power and the forward speed, and
// the wheels' dust.
TEST(AircraftEffects, TheDownwashFadesWithHeightAndSpeed) {
  const struct {
    float height, power, speed;
    bool raised;
    float effectSpeed, density;
  } cases[] = {{0, 1, 0, true, 26, 1},      {-3, 1, 0, true, 26, 1},     {15, 1, 20, true, 16, 0.14f},
               {15, 1, 40, false, 0, 0},    {30, 1, 0, false, 0, 0},     {15, 0.5f, 0, true, 11, 0.25f}};
  for (const auto& c : cases) {
    float v[5] = {-1, -1, -1, -1, -1};
    ASSERT_EQ(PlaneOrHeli::DownwashValues(c.height, c.power, c.speed, v), c.raised) << c.height << " " << c.speed;
    if (!c.raised) continue;
    EXPECT_NEAR(v[0], c.effectSpeed, 1e-4f);
    EXPECT_NEAR(v[1], c.density, 1e-4f);
    EXPECT_EQ(v[2] + v[3] + v[4], 0.0f);
  }
  // Dust 0.4 under a contact strength of 2, braking, at 30 m/s for 10 t: (8 + 2) x 0.8 x 30 x
  // 0.1 x 10000 x 0.000025, the density 8 x 0.8 held at 1.
  float density = 0.0f;
  EXPECT_NEAR(PlaneOrHeli::WheelDustValues(0.4f, 2.0f, 1.0f, -30.0f, 10000.0f, density), 6.0f, 1e-4f);
  EXPECT_EQ(density, 1.0f);
}

// In the camera's view a low hovering helicopter raises dust (no spray over land) and, damaged,
// smokes; high up, or out of view, nothing runs.
TEST_F(HeliWorld, InViewTheRotorRaisesDustLowDownAndTheDamagedOneSmokes) {
  class InView : public EntityServices {
  public:
    bool IsWithinCameraView(const Vector3&) const override { return visible; }
    bool visible = true;
  } view;
  EntityServices* previous = SetEntityServices(&view);
  const struct {
    bool visible;
    float height, damage;
    bool dust, smoke;
  } cases[] = {{true, 5, 0, true, false}, {true, 100, 0.5f, false, true}, {false, 5, 0.5f, false, false}};
  for (const auto& c : cases) {
    heli_ = new RecordingHeli(type_.GetRef(), nullptr, 1);
    State().fuel = 1000.0f;
    Hover(c.height);
    State().rotorSpeed = 1.0f;
    heli_->SetTotalDamage(c.damage);
    view.visible = c.visible;
    Fly(0.05f);
    EXPECT_EQ(heli_->DustWash() != nullptr, c.dust) << c.height;
    EXPECT_EQ(heli_->WaterWash(), nullptr);
    EXPECT_EQ(heli_->DamageSmoke() != nullptr, c.smoke) << c.damage;
  }
  SetEntityServices(previous);
}

TEST_F(HeliWorld, AnEmptyTankBlinksFor5sAndStopsTheEngineOnce) {
  heli_->HeliEngineOn();
  ASSERT_EQ(heli_->Count(EEEngine, true), 1);
  Hover(100);
  State().fuel = 0.0f;
  Fly(0.05f);
  EXPECT_TRUE(heli_->warningBlink);
  EXPECT_EQ(heli_->rotorSpeedWanted, 0.0f);
  Fly(4.8f);
  EXPECT_TRUE(heli_->warningBlink);
  Fly(0.3f);
  EXPECT_FALSE(heli_->warningBlink);
  EXPECT_EQ(heli_->Count(EEEngine, false), 1);
}

TEST_F(HeliWorld, TheDamageQueryCountsTheFlightTimeLeft) {
  const struct {
    float fuel, damage;
  } cases[] = {{18.0f, 0.5f}, {11.0f, 1.0f}, {30.0f, 0.0f}, {21.0f, 0.25f}};
  for (const auto& c : cases) {
    State().fuel = c.fuel;
    EXPECT_NEAR(heli_->GetTotalDamageClamped(), c.damage, 1e-4f) << c.fuel;
  }
}

TEST_F(HeliWorld, TheDownwashBelowTheRotor) {
  State().rotorSpeed = 1.0f;
  State().mainRotor = 0.2f;
  const Vector3 wind = heli_->GetLocalWind(Vector3(1, 1, 0), Vector3(0, 0, 0));
  EXPECT_NEAR(wind.Size(), 40 * 0.95f * 0.9646447f * 0.5f, 0.01f);
  EXPECT_NEAR(wind.Size(), 18.3f, 0.05f);
  EXPECT_LT(wind.y, 0.0f);
  // Nothing above the rotor or beyond 40 m.
  EXPECT_EQ(heli_->GetLocalWind(Vector3(1, 3, 0), Vector3(1, 0, 0)), Vector3(1, 0, 0));
  EXPECT_EQ(heli_->GetLocalWind(Vector3(41, 1, 0), Vector3(1, 0, 0)), Vector3(1, 0, 0));
}

TEST_F(HeliWorld, TheHoverAutopilotTurnsSideKeysIntoASidewaysSpeed) {
  heli_->hoveringAutopilot = true;
  const struct {
    HeliKeys keys;
    float x;
  } cases[] = {
      {[] { HeliKeys k; k.left = 1; return k; }(), 18.0f},
      {[] { HeliKeys k; k.cyclicRight = 1; return k; }(), 18.0f},
      {[] { HeliKeys k; k.right = 1; return k; }(), -18.0f},
  };
  for (const auto& c : cases) {
    heli_->KeyboardPilot(c.keys, 0.05f);
    EXPECT_EQ(heli_->pilotSpeed.x, c.x);
    EXPECT_TRUE(heli_->pilotSpeedHelper);
  }
  // Without it the keys fly the cyclic directly.
  heli_->hoveringAutopilot = false;
  HeliKeys forward;
  forward.forward = 1;
  heli_->KeyboardPilot(forward, 0.05f);
  EXPECT_EQ(heli_->cyclicForwardWanted, 3.0f);
  EXPECT_FALSE(heli_->pilotSpeedHelper);
  // Untouched up keys and throttle: the vertical-speed mode.
  EXPECT_TRUE(heli_->verticalSpeedMode);
}

TEST_F(HeliWorld, BrakeAndLookAhead) {
  heli_->SetSpeed(Vector3(10, 0, 10));
  heli_->Brake();
  EXPECT_EQ(heli_->diveLimit, -0.1f);
  EXPECT_NEAR(heli_->pilotHeading, std::atan2(-10.0f, -10.0f), 1e-6f);

  // Clearance 10 at 2.5 m over the ground: d = 7.5, the forward wish within b / 2.
  const float b = 250 * 0.2777778f;
  const struct {
    float height, limit;
  } cases[] = {{2.5f, b / 2}, {0.0f, 0.0f}, {6.0f, 100.0f}};
  for (const auto& c : cases) {
    heli_->SetPosition(Vector3(0, c.height, 0));
    heli_->SetSpeed(Vector3(0, 0, 0));
    heli_->pilotSpeed.z = 100.0f;
    heli_->LookAhead(10.0f);
    EXPECT_NEAR(heli_->pilotSpeed.z, c.limit, 1e-3f) << c.height;
  }
}

// The whole chain with an AI driver: approach, controller and flight model to a fixed point,
// each step as the world runs it, until it hovers settled over the point. From 1000 m at rest
// the cruise slows gently and NEAR follows FAR; arriving fast, 55 m short at 19 m/s, it brakes
// first.
TEST_F(HeliWorld, AnApproachToAFixedPointEndsReachedOverIt) {
  using S = HelicopterAutopilotState;
  const float b = 250 * 0.2777778f;
  const struct {
    float distance, speed;
    std::vector<S> states;
  } cases[] = {
      {1000, 0, {S::FAR, S::NEAR, S::ALIGN, S::REACHED}},
      {55, 19, {S::FAR, S::BRAKE, S::NEAR, S::ALIGN, S::REACHED}},
  };
  for (const auto& c : cases) {
    heli_ = new RecordingHeli(type_.GetRef(), nullptr, 1);
    // The air's own draws, whatever other tests took from the shared generator.
    RandomGenerator air(1234);
    heli_->turbulenceRandom = &air;
    State().fuel = 1000.0f;
    PutDriver();
    Hover(30);
    heli_->SetSpeed(Vector3(0, 0, c.speed));
    heli_->state = S::FAR;
    const Vector3 target(0, 0, c.distance);
    std::vector<S> seen{heli_->state};
    bool braked = true;
    for (int i = 0; i < 20 * 400 && heli_->state != S::REACHED; i++) {
      now = now + 0.05f;
      heli_->diveLimit = heli_->bankLimit = 10.0f;
      const S before = heli_->state;
      heli_->FlyTo(0.05f, target, target + Vector3(0, 0, 100), Vector3(0, 0, 0), Vector3(0, 0, 1));
      if (i == 0 && c.speed == 0) {
        EXPECT_NEAR(heli_->pilotSpeed.z, 0.8f * b + 1, 1e-3f);
      }
      if (before == S::BRAKE) braked = braked && heli_->diveLimit == -0.1f;
      if (heli_->state != seen.back()) seen.push_back(heli_->state);
      heli_->Simulate(0.05f, 0);
    }
    std::vector<const char*> names;
    for (S s : seen) names.push_back(HelicopterAutopilotStateName(s));
    EXPECT_EQ(seen, c.states) << ::testing::PrintToString(names);
    EXPECT_TRUE(braked);
    EXPECT_LT(std::hypot(heli_->Position().x, heli_->Position().z - c.distance), 10.0f) << c.distance;
    EXPECT_GT(heli_->Position().y, 0.5f);
    // Settled over the point, it sinks onto it rather than hovering where it reached it.
    const float reachedAt = heli_->Position().y;
    for (int i = 0; i < 20 * 60 && heli_->Position().y > target.y + 2.5f; i++) {
      now = now + 0.05f;
      heli_->diveLimit = heli_->bankLimit = 10.0f;
      heli_->FlyTo(0.05f, target, target + Vector3(0, 0, 100), Vector3(0, 0, 0), Vector3(0, 0, 1));
      heli_->Simulate(0.05f, 0);
    }
    EXPECT_LE(heli_->Position().y, target.y + 2.5f) << "reached " << reachedAt << " m up";
    heli_->turbulenceRandom = nullptr;
  }
}

// A dead helicopter on the ground runs the wreck step in place of its flight model: dropped
// from 1 m while moving at 8 m/s it falls onto its skids, slides to a stop and comes to rest;
// one whose contacts lie 0.5 m deep (the 0.05 m contact tolerance counted) is first moved out
// by 0.3 m.
TEST_F(HeliWorld, AWreckFallsSlidesToAStopAndRests) {
  heli_->isDeadNow = true;
  heli_->SetLandContact(1);
  heli_->SetPosition(Vector3(0, 1.0f, 0));
  heli_->SetSpeed(Vector3(0, 0, 8));
  State().rotorSpeed = 1.0f;
  heli_->WakeUp();
  int steps = 0;
  for (; steps < 20 * 20 && !heli_->IsStopped(); steps++) {
    now = now + 0.05f;
    heli_->Simulate(0.05f, 0);
  }
  EXPECT_TRUE(heli_->wreckLatched);
  EXPECT_TRUE(heli_->IsStopped()) << steps;
  EXPECT_EQ(State().rotorSpeed, 0.0f);
  EXPECT_NEAR(heli_->Position().y, 0.0f, 0.1f);
  EXPECT_GT(heli_->Position().z, 1.0f);
  EXPECT_LT(heli_->Position().z, 12.0f);
  EXPECT_NEAR(heli_->CurrentState().Orientation().Up().y, 1.0f, 0.01f);

  heli_ = new RecordingHeli(type_.GetRef(), nullptr, 1);
  heli_->isDeadNow = true;
  heli_->SetLandContact(1);
  heli_->SetPosition(Vector3(0, -0.45f, 0));
  heli_->WakeUp();
  now = now + 0.05f;
  heli_->Simulate(0.05f, 0);
  EXPECT_NEAR(heli_->Position().y, -0.15f, 1e-3f);
}

TEST_F(HeliWorld, APowerOffGlideKeepsItsPitchAndSpeedWindow) {
  PutDriver();
  Hover(200);
  heli_->SetSpeed(Vector3(0, 0, 30));
  heli_->rotorSpeedWanted = 0.0f;
  heli_->pilotSpeed = Vector3(0, 0, 50);
  for (int i = 0; i < 40; i++) {
    heli_->rotorSpeedWanted = 0.0f;
    heli_->Simulate(0.05f, 0);
    ASSERT_GE(heli_->diveWanted, -0.05f);
    ASSERT_LE(heli_->diveWanted, 0.2f);
    ASSERT_TRUE(heli_->landing);
  }
}

}  // namespace

#include "terrain/landscape.hpp"

namespace {

// A tower 40 m tall standing 15 m ahead of the path 0.8 s on: the height hold raises its
// demand above the collective and the collective comes up; without the tower it does not.
TEST_F(HeliWorld, ATallObjectOnThePathRaisesTheCollective) {
  Landscape land{nullptr, nullptr};
  land.InitTerrainGrid(64, 50.0f);
  Landscape* saved = TheLandscape;
  TheLandscape = &land;
  Ref<LODShape> tower = landscape_test::ModelOf(
      "tower.t3d", {{landscape_test::BoxGeometry({{{-4, 0, -4}, {4, 40, 4}}}), Resolution::kGeometry}});
  const auto step = [&](bool withTower) {
    heli_ = new RecordingHeli(type_.GetRef(), nullptr, 1);
    State().fuel = 1000.0f;
    PutDriver();
    heli_->SetPosition(Vector3(1000, 30, 1000));
    heli_->StartInAir();
    heli_->pilotHeight = 30.0f;
    heli_->SetSpeed(Vector3(0, 0, 15));
    State().mainRotor = 0.5f;
    heli_->mainRotorWanted = 0.5f;
    Ref<Object> placed;
    if (withTower) {
      placed = landscape_test::StaticAt(tower.GetRef(), Vector3(1000, 0, 1012));
      land.AddObject(placed);
    }
    heli_->Simulate(0.05f, 0);
    if (placed) land.DeleteStaticObject(placed.GetRef());
    return std::make_pair(heli_->collectiveDemand, heli_->mainRotorWanted);
  };
  const auto [freeDemand, freeWanted] = step(false);
  const auto [towerDemand, towerWanted] = step(true);
  TheLandscape = saved;
  EXPECT_LE(freeDemand, 0.5f);
  EXPECT_GT(towerDemand, 1.0f);
  EXPECT_GT(towerWanted, freeWanted);
}

}  // namespace
