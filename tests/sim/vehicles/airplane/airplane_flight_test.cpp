// The aeroplane on a fixture world without a landscape: its engine and surfaces, the keyboard
// pilot, the saved keys, the weapons' points and aim, the crew's exit, the flight model with
// its altitude band and the contacts with ground, water and objects.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "audio/abstract_wave.hpp"
#include "audio/sound_system.hpp"
#include "config/archive/param_archive.hpp"
#include "core/io/qo_stream.hpp"
#include "core/math/time_values.hpp"
#include "entity/entity_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace {

// Ground at height 0 (or water down to `waterDepth` under a surface at 0) under three wheels,
// and an optional heavy object that every step touches.
class WheelGround : public LandscapeSurface {
public:
  int GroundContact(AutoArray<GroundContactPoint>& contacts, Object*, const ObjectVisualState& state,
                    float heightOffset, float, int, bool) const override {
    const Vector3 wheels[3] = {Vector3(-1.2f, 0, 1), Vector3(1.2f, 0, 1), Vector3(0, 0.8f, -4.2f)};
    for (int i = 0; i < 3; i++) {
      GroundContactPoint g;
      g.vertex = i;
      g.position = state.Transform() * wheels[i];
      g.under = (water ? waterDepth : heightOffset) - g.position.y;
      g.water = water ? 1 : 0;
      if (g.under >= 0.0f) contacts.Add(g);
    }
    return 3;
  }
  void ObjectCollision(AutoArray<CollisionContact>& contacts, Object* object, const ObjectVisualState& state,
                       bool, bool* touchedStatic) const override {
    if (touchedStatic) *touchedStatic = false;
    if (!obstacle) return;
    CollisionContact c;
    c.object = obstacle;
    c.position = state.Position();
    c.direction = obstacleDirection;
    c.under = 0.1f;
    contacts.Add(c);
  }
  float ObjectRoadwayOver(Object* object, const Vector3&) const override {
    return object == obstacle ? obstacleRoadwayOver : -100.0f;
  }
  bool water = false;
  float waterDepth = 0.0f;
  Object* obstacle = nullptr;
  Vector3 obstacleDirection = Vector3(0, 0, -1);
  // The obstacle's roadway over the contact point; -100 for none.
  float obstacleRoadwayOver = -100.0f;
};

class RecordingPlane : public AirplaneAuto {
public:
  using AirplaneAuto::AirplaneAuto;
  void OnBoolEvent(int kind, bool value) override { events.emplace_back(kind, value); }
  std::vector<std::pair<int, bool>> events;
};

std::map<std::string, std::string> SavedKeys(AirplaneAuto& plane) {
  ParamArchiveSave archive(1);
  EXPECT_EQ(plane.Serialize(archive), LSOK);
  QOStrStream out;
  EXPECT_TRUE(archive.SaveToStream(out));
  const std::string text(out.str(), out.pcount());
  std::map<std::string, std::string> keys;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const size_t eq = line.find('=');
    if (eq != std::string::npos) {
      size_t first = line.find_first_not_of(" \t");
      keys[line.substr(first, line.find_last_not_of(" \t", eq - 1) - first + 1)] = line.substr(eq + 1);
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return keys;
}

class PlaneWorld : public ::testing::Test {
protected:
  void SetUp() override {
    previous_ = SetLandscapeSurface(&ground_);
    savedNow_ = now;
    now = Time(0);
    Ref<LODShape> shape = landscape_test::ModelOf(
        "plane.t3d", {{landscape_test::BoxGeometry({{{-5, 0, -4.5f}, {5, 2.4f, 4.7f}}}), Resolution::kGeometry}});
    AutoArray<float> masses;
    const int n = shape->GeometryLevel()->NVertices();
    for (int i = 0; i < n; i++) masses.Add(2500.0f / static_cast<float>(n));
    shape->SetMassPoints(masses);
    shape->CalculateMass();
    type_ = new AirplaneType("Plane");
    static_cast<EntityType*>(type_.GetRef())->ShapeLoaded(shape.GetRef());
    type_->maxSpeed = 360.0f;
    type_->_fuelCapacity = 1000.0f;
    type_->_armor = 40.0f;
    type_->landingSpeed = 40.0f;
    type_->stallSpeed = 26.0f;
    type_->aileronSensitivity = type_->elevatorSensitivity = type_->wheelSteeringSensitivity = 1.0f;
    for (float e : {0.0f, 0.2f, 0.9f, 2.1f, 2.5f, 3.3f, 3.5f, 3.6f, 3.7f, 3.8f, 3.8f, 3.0f}) type_->envelope.Add(e);
    type_->retractableGear = true;
    type_->gearUpRate = type_->gearDownRate = 0.5f;
    type_->cmPoints.Resize(0);
    for (const Vector3& p : {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0)}) type_->cmPoints.Add(p);
    type_->leftRocketPos = Vector3(-2, 0, 0);
    type_->rightRocketPos = Vector3(2, 0, 0);
    plane_ = new RecordingPlane(type_.GetRef(), nullptr, 1);
    State().fuel = 1000.0f;
  }
  void TearDown() override {
    SetLandscapeSurface(previous_);
    now = savedNow_;
  }
  AirplaneVisualState& State() { return *plane_->PlaneState(); }
  // The flight model alone at 20 Hz.
  void Fly(float seconds) {
    for (float t = 0; t < seconds - 1e-4f; t += 0.05f) {
      now = now + 0.05f;
      plane_->Airplane::Simulate(0.05f, 0);
    }
  }
  void Airborne(float height, float speed) {
    plane_->SetPosition(Vector3(0, height, 0));
    plane_->defPilotHeight = height;
    plane_->StartInAir();
    plane_->SetSpeed(Vector3(0, 0, speed));
  }
  WheelGround ground_;
  const LandscapeSurface* previous_ = nullptr;
  Time savedNow_;
  Ref<AirplaneType> type_;
  Ref<RecordingPlane> plane_;
};

TEST_F(PlaneWorld, ANewAeroplaneRestsWithTheBrakeOnAndSavesOnlyWhatDiffersFromTheDefaults) {
  EXPECT_TRUE(plane_->IsStopped());
  EXPECT_EQ(plane_->pilotBrake, 1.0f);
  EXPECT_FALSE(plane_->vtolMode);
  EXPECT_EQ(plane_->planeState, 0);
  const std::map<std::string, std::string> keys = SavedKeys(*plane_);
  EXPECT_EQ(keys.count("planeState"), 1u);
  EXPECT_EQ(keys.count("pilotGear"), 0u);
  EXPECT_EQ(keys.count("vtolMode"), 1u);
  EXPECT_EQ(keys.count("defPilotHeight"), 1u);
  EXPECT_EQ(keys.count("pilotBrake"), 1u);
  // An archive of the other family holds none of the aircraft keys.
  ParamArchiveSave other(0x10001);
  EXPECT_EQ(plane_->Serialize(other), LSOK);
  QOStrStream out;
  ASSERT_TRUE(other.SaveToStream(out));
  EXPECT_EQ(std::string(out.str(), out.pcount()).find("planeState"), std::string::npos);
}

TEST_F(PlaneWorld, TheLastUsedThrustSourceDecidesAndANegativeThrottleBrakes) {
  Airborne(500.0f, 50.0f);
  HeliKeys keys;
  plane_->KeyboardPilot(keys, 0.05f);
  EXPECT_TRUE(plane_->autoThrust);
  now = now + 1.0f;
  keys.throttleNeg = 0.6f;  // the throttle moved: direct thrust, and a negative throttle brakes
  plane_->KeyboardPilot(keys, 0.05f);
  EXPECT_FALSE(plane_->autoThrust);
  EXPECT_EQ(plane_->thrustWanted, 0.0f);
  EXPECT_FLOAT_EQ(plane_->pilotBrake, 0.6f);
  now = now + 1.0f;
  keys.throttleNeg = 0.55f;  // a change of at most 0.1 is no use
  keys.up = 0.05f;
  plane_->KeyboardPilot(keys, 0.05f);
  EXPECT_FALSE(plane_->autoThrust);
  now = now + 1.0f;
  keys.up = 1.0f;  // the thrust key: back to the autopilot's thrust
  plane_->KeyboardPilot(keys, 0.05f);
  EXPECT_TRUE(plane_->autoThrust);
}

TEST_F(PlaneWorld, HoldingThrustUpRaisesTheWantedSpeedAndReleasingTakesTheSpeedReached) {
  Airborne(500.0f, 50.0f);
  Fly(0.05f);
  HeliKeys keys;
  keys.up = 1.0f;
  for (int i = 0; i < 40; i++) plane_->KeyboardPilot(keys, 0.05f);
  EXPECT_NEAR(plane_->pilotSpeed, plane_->ForwardSpeed() + 39 * 0.05f * 20.0f + 1.0f, 0.5f);
  EXPECT_NEAR(plane_->pilotSpeed, 90.0f, 1.5f);
  EXPECT_EQ(plane_->planeState, 2);
  keys.up = 0.0f;
  plane_->KeyboardPilot(keys, 0.05f);
  EXPECT_FLOAT_EQ(plane_->pilotSpeed, plane_->ForwardSpeed());
  // Turning keys move the rudder fully and the ailerons by a quarter.
  keys.left = 1.0f;
  plane_->KeyboardPilot(keys, 0.05f);
  EXPECT_EQ(plane_->rudderWanted, 1.0f);
  EXPECT_EQ(plane_->aileronWanted, 0.25f);
}

// The keys may ask for up to one and a half times the type's top speed (360 km/h: 150 m/s).
TEST_F(PlaneWorld, TheWantedSpeedOfTheKeysStopsAtOneAndAHalfTimesTheTopSpeed) {
  Airborne(500.0f, 50.0f);
  HeliKeys keys;
  keys.up = 1.0f;
  for (int i = 0; i < 400; i++) plane_->KeyboardPilot(keys, 0.05f);
  EXPECT_NEAR(plane_->pilotSpeed, 150.0f, 0.01f);
}

// The keys' wanted speed never drops below -10 m/s (a vectored jet backing at 30 m/s asks for
// its own speed) and the wanted height stays within 0..250 m.
TEST_F(PlaneWorld, TheKeysHoldTheWantedSpeedAboveMinusTenAndTheHeightWithinZeroTo250) {
  type_->vtol = 1;
  const struct {
    float speed, wantedSpeed;
    float height, wantedHeight;
  } cases[] = {{-30.0f, -10.0f, 400.0f, 250.0f}, {-8.0f, -8.0f, -5.0f, 0.0f}, {20.0f, 20.0f, 120.0f, 120.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    Airborne(500.0f, c.speed);
    plane_->vtolMode = true;
    ASSERT_NEAR(plane_->ForwardSpeed(), c.speed, 1e-4f);
    plane_->pilotHeight = c.height;
    plane_->KeyboardPilot(HeliKeys(), 0.05f);
    EXPECT_NEAR(plane_->pilotSpeed, c.wantedSpeed, 1e-4f);
    EXPECT_EQ(plane_->pilotHeight, c.wantedHeight);
  }
}

TEST_F(PlaneWorld, ThrustRpmAndTheGearMoveAtTheirRates) {
  Airborne(500.0f, 60.0f);
  plane_->thrust = 0.0f;
  plane_->thrustWanted = 1.0f;
  State().rpm = 0.0f;
  Fly(2.45f);
  EXPECT_LT(plane_->thrust, 1.0f);
  Fly(0.1f);
  EXPECT_EQ(plane_->thrust, 1.0f);
  EXPECT_LT(State().rpm, 0.99f);
  Fly(7.5f);
  EXPECT_NEAR(State().rpm, 1.0f, 1e-4f);
  // The gear comes down from fully up: the "Gear" event true once it passes 0.05.
  plane_->pilotGear = true;
  plane_->events.clear();
  Fly(1.9f);
  EXPECT_TRUE(plane_->events.empty());
  EXPECT_GT(State().gearsUp, 0.05f);
  Fly(0.1f);
  ASSERT_EQ(plane_->events.size(), 1u);
  EXPECT_EQ(plane_->events[0], std::make_pair(static_cast<int>(EEGear), true));
  plane_->pilotGear = false;
  Fly(1.85f);
  EXPECT_EQ(plane_->events.size(), 1u);
  Fly(0.1f);
  ASSERT_EQ(plane_->events.size(), 2u);
  EXPECT_EQ(plane_->events[1], std::make_pair(static_cast<int>(EEGear), false));
}

TEST_F(PlaneWorld, AboveTheAltitudeBandTheWingAndEngineGiveNothing) {
  Airborne(14000.0f, 60.0f);
  plane_->thrustWanted = plane_->thrust = 1.0f;
  Fly(0.5f);
  // Free fall: no thrust, lift or drag.
  EXPECT_NEAR(plane_->Speed().y, -9.8066f * 0.5f, 0.05f);
  EXPECT_NEAR(plane_->Speed().z, 60.0f, 0.05f);
  // Low down the same aeroplane holds its height far better.
  Airborne(500.0f, 60.0f);
  plane_->thrustWanted = plane_->thrust = 1.0f;
  Fly(0.5f);
  EXPECT_GT(plane_->Speed().y, -2.0f);
}

// Entering water faster than 8 m/s is a water crash: each wheel in the water adds
// (v^2 / 64 - 1) x 0.8 of the armour (40), 0.45 at 10 m/s, to the crash and that share to its
// loudness: two wheels, 36 and 0.9, kind 2; at 7 m/s none.
TEST_F(PlaneWorld, EnteringWaterAt10MetresASecondIsAWaterCrashByEachWheel) {
  ground_.water = true;
  ground_.waterDepth = 0.1f;
  const struct {
    float speed;
    int kind;
    float strength, volume;
  } cases[] = {{10.0f, 2, 36.0f, 0.9f}, {7.0f, 0, 0.0f, 0.0f}};
  for (const auto& c : cases) {
    plane_ = new RecordingPlane(type_.GetRef(), nullptr, 1);
    State().fuel = 1000.0f;
    Airborne(0.0f, c.speed);
    now = now + 1.0f;
    Fly(0.05f);
    EXPECT_TRUE(plane_->GetWaterContact()) << c.speed;
    EXPECT_EQ(plane_->crashKind, c.kind) << c.speed;
    EXPECT_NEAR(plane_->crashAmount, c.strength, 1e-3f) << c.speed;
    EXPECT_EQ(plane_->crashSoundKind, c.kind) << c.speed;
    EXPECT_FLOAT_EQ(plane_->crashSoundStrength, c.volume) << c.speed;
  }
  ground_.water = false;
}

// In the camera's view a vectored jet 5 m over the ground raises dust; flying on the wings it
// does not.
TEST_F(PlaneWorld, InViewTheVectoredJetRaisesDust) {
  class InView : public EntityServices {
  public:
    bool IsWithinCameraView(const Vector3&) const override { return true; }
  } view;
  EntityServices* previous = SetEntityServices(&view);
  type_->vtol = 1;
  for (const float vector : {1.0f, 0.0f}) {
    plane_ = new RecordingPlane(type_.GetRef(), nullptr, 1);
    State().fuel = 1000.0f;
    Airborne(5.0f, 0.0f);
    State().thrustVector = plane_->thrustVectorWanted = vector;
    plane_->thrust = plane_->thrustWanted = 1.0f;
    Fly(0.05f);
    EXPECT_EQ(plane_->DustWash() != nullptr, vector > 0.0f) << vector;
  }
  type_->vtol = 0;
  SetEntityServices(previous);
}

// The servos sound while the gear or the flaps move: the type's "soundServo" at its volume times
// the servo level, stopped once the level falls to 0.001.
TEST_F(PlaneWorld, TheServosSoundWhileTheirLevelLasts) {
  GetSoundSystem()->SetListener(Vector3(0, 0, 10), Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0));
  SoundPars& servo = type_->_sounds[8];
  servo.name = "servo.wav";
  servo.vol = 0.8f;
  servo.freq = 1.0f;
  servo.distance = 100.0f;
  plane_->servoLevel = 0.5f;
  plane_->Sound(false, 0.05f);
  ASSERT_TRUE(plane_->servoSound);
  EXPECT_FLOAT_EQ(plane_->servoSound->Volume(), 0.4f);
  EXPECT_EQ(std::string(plane_->servoSound->Name().CStr()), "servo.wav");
  const Ref<AbstractWave> wave = plane_->servoSound;
  plane_->servoLevel = 0.001f;
  plane_->Sound(false, 0.05f);
  EXPECT_FALSE(plane_->servoSound);
  EXPECT_TRUE(wave->IsTerminated());
  plane_->UnloadSounds();
  servo = SoundPars();
  GetSoundSystem()->SetListener(Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0));
}

// The engine's wash: 10 m behind the running engine at full thrust, 40 x (1 - 0.5) x (1 - 0.25)
// x 1.5 backwards; nothing ahead, beyond 40 m or with the engine off; turned down with the
// thrust vector.
TEST_F(PlaneWorld, TheEngineWashBlowsBehindAndBelowWithTheThrustVector) {
  const Vector3 calm(1, 0, 0);
  EXPECT_EQ(plane_->GetLocalWind(Vector3(0, 0, -10), calm), calm);
  plane_->EngineOn();
  State().rpm = 1.0f;
  plane_->thrust = 1.0f;
  const Vector3 behind = plane_->GetLocalWind(Vector3(0, 0, -10), calm) - calm;
  EXPECT_NEAR(behind.z, -22.5f, 1e-3f);
  EXPECT_NEAR(behind.x, 0.0f, 1e-4f);
  EXPECT_EQ(plane_->GetLocalWind(Vector3(0, 0, 10), calm), calm);
  EXPECT_EQ(plane_->GetLocalWind(Vector3(0, 0, -41), calm), calm);
  State().thrustVector = 1.0f;
  EXPECT_EQ(plane_->GetLocalWind(Vector3(0, 0, -10), calm), calm);
  EXPECT_NEAR((plane_->GetLocalWind(Vector3(0, -10, 0), calm) - calm).y, -22.5f, 1e-3f);
}

// Hitting a body of 500 kg or more at 10 m/s: the approach is cut to 5 m/s and the crash is
// (10^2 - 25) x 0.04 = 3, an object crash heard at that loudness.
TEST_F(PlaneWorld, HittingAHeavyBodyCutsTheApproachTo5MetresASecondAndCrashesBy3) {
  // The inertia of the 10 x 2.4 x 9 m, 2.5 t airframe (a text model carries none of its own).
  Matrix3 inertia, inverse;
  inertia.SetDiagonal(18000.0f, 37700.0f, 22000.0f);
  inverse.SetDiagonal(1.0f / 18000.0f, 1.0f / 37700.0f, 1.0f / 22000.0f);
  type_->GetShape()->SetInertia(inertia, inverse);
  plane_ = new RecordingPlane(type_.GetRef(), nullptr, 1);
  State().fuel = 1000.0f;
  Ref<AirplaneAuto> hangar = new AirplaneAuto(type_.GetRef(), nullptr, 1);
  hangar->SetDestructionKind(DestructBuilding);
  ground_.obstacle = hangar.GetRef();
  Airborne(100.0f, 10.0f);
  hangar->SetPosition(Vector3(0, 100, 0.5f));
  hangar->SetAngularMomentum(Vector3(0, 0, 0));
  plane_->SetAngularMomentum(Vector3(0, 0, 0));
  Fly(0.05f);
  EXPECT_TRUE(plane_->GetObjectContact());
  EXPECT_TRUE(hangar->GetObjectContact());
  EXPECT_LT(plane_->Speed().z, 5.01f);
  EXPECT_GT(plane_->Speed().z, 4.0f);
  EXPECT_EQ(plane_->crashKind, 3);
  EXPECT_NEAR(plane_->crashAmount, 3.0f, 1e-3f);
  EXPECT_EQ(plane_->crashSoundKind, 3);
  EXPECT_NEAR(plane_->crashSoundStrength, 3.0f, 1e-3f);
  ground_.obstacle = nullptr;
}

// Dropped at 12 m/s onto a fixed 2.5-t block pushing it up from below: without a roadway (a rock,
// a roof) the block is a hit that crashes the aeroplane and stops its fall at 5 m/s; a roadway at
// the contact (a runway piece's top) is ground, and the block only springs it back.
TEST_F(PlaneWorld, DroppedOntoAFixedBlockItCrashesUnlessTheBlockHasARoadwayThere) {
  struct Case {
    const char* what;
    float roadwayOver;
    bool crashes;
  };
  for (const Case& k : {Case{"no roadway", -100.0f, true}, Case{"roadway a hand over the contact", 0.1f, false},
                        Case{"roadway just under the contact", -0.2f, false}}) {
    SCOPED_TRACE(k.what);
    plane_ = new RecordingPlane(type_.GetRef(), nullptr, 1);
    State().fuel = 1000.0f;
    Ref<Object> block = new Object(type_->GetShape(), 1, ObjectId(), true);
    ASSERT_TRUE(block->IsStatic());
    ground_.obstacle = block.GetRef();
    ground_.obstacleDirection = Vector3(0, 1, 0);
    ground_.obstacleRoadwayOver = k.roadwayOver;
    Airborne(100.0f, 0.0f);
    plane_->SetSpeed(Vector3(0, -12.0f, 0));
    plane_->SetAngularMomentum(Vector3(0, 0, 0));
    Fly(0.05f);
    EXPECT_TRUE(plane_->GetObjectContact());
    if (k.crashes) {
      // (12.5^2 - 25) x 0.04 after one step of gravity: about 5.2.
      EXPECT_EQ(plane_->crashKind, 3);
      EXPECT_GT(plane_->crashAmount, 4.0f);
      EXPECT_GT(plane_->Speed().y, -5.01f);
    } else {
      EXPECT_EQ(plane_->crashKind, 0);
      EXPECT_EQ(plane_->crashAmount, 0.0f);
      EXPECT_LT(plane_->Speed().y, -10.0f);
    }
  }
  ground_.obstacle = nullptr;
  ground_.obstacleDirection = Vector3(0, 0, -1);
  ground_.obstacleRoadwayOver = -100.0f;
}

// Aloft the contact phase touches nothing: the flight model's force and torque act in full (no
// energy guard takes back what the control surfaces' torque gave), above 20 m not even the
// ground is asked for.
TEST_F(PlaneWorld, AloftTheContactPhaseLeavesTheFlightModelsForcesWhole) {
  Matrix3 inertia, inverse;
  inertia.SetDiagonal(18000.0f, 37700.0f, 22000.0f);
  inverse.SetDiagonal(1.0f / 18000.0f, 1.0f / 37700.0f, 1.0f / 22000.0f);
  type_->GetShape()->SetInertia(inertia, inverse);
  plane_ = new RecordingPlane(type_.GetRef(), nullptr, 1);
  State().fuel = 1000.0f;
  Airborne(300.0f, 1.0f);
  plane_->SetAngularMomentum(Vector3(0, 0, 0));
  const float m = plane_->GetMass();
  const float dt = 0.05f;
  Airplane::PlaneForces sums;
  sums.force = Vector3(0, 0, 2.0f * m);
  sums.torque = Vector3(5.0f * m, 0, 0);
  for (int i = 0; i < 20; i++) {
    now = now + dt;
    EntityVisualState& predicted = plane_->PredictAirState(dt);
    plane_->PlaneContactPhase(dt, 0, predicted, sums);
    plane_->SetTransform(predicted.Transform());
    plane_->SetSpeed(plane_->Speed());
  }
  EXPECT_FALSE(plane_->GetLandContact());
  EXPECT_EQ(plane_->crashKind, 0);
  EXPECT_NEAR(plane_->Speed().z, 1.0f + 2.0f * 20 * dt, 1e-3f);
  EXPECT_NEAR(plane_->AngularMomentum().x, 5.0f * m * 20 * dt, 1.0f);
}

// A dead aeroplane on the ground runs the wreck step in place of its flight model: the engine
// stops, the brake holds, the touchdown from 1 m is heard as a land crash by its approach speed
// and the wreck slides to rest.
TEST_F(PlaneWorld, AWreckLandsAsALandCrashAndSlidesToRest) {
  plane_->isDeadNow = true;
  plane_->SetLandContact(1);
  plane_->thrust = 1.0f;
  State().rpm = 1.0f;
  plane_->SetPosition(Vector3(0, 1.0f, 0));
  plane_->SetSpeed(Vector3(0, 0, 6));
  plane_->WakeUp();
  int steps = 0;
  float heard = 0.0f;
  for (; steps < 20 * 20 && !plane_->IsStopped(); steps++) {
    now = now + 0.05f;
    plane_->crashSoundKind = 0;
    plane_->Simulate(0.05f, 0);
    if (plane_->crashSoundKind == 1) heard = std::max(heard, plane_->crashSoundStrength);
  }
  EXPECT_TRUE(plane_->wreckLatched);
  EXPECT_TRUE(plane_->IsStopped()) << steps;
  EXPECT_EQ(plane_->thrust, 0.0f);
  EXPECT_EQ(State().rpm, 0.0f);
  EXPECT_EQ(plane_->pilotBrake, 1.0f);
  // About sqrt(2 g 1 m) = 4.4 m/s into the ground: volume 0.44.
  EXPECT_NEAR(heard, 0.44f, 0.06f);
  // On its wheels, the tail wheel 0.8 m up tilting it back.
  EXPECT_NEAR(plane_->Position().y, -0.15f, 0.1f);
  EXPECT_GT(plane_->CurrentState().Orientation().Up().y, 0.9f);
  EXPECT_GT(plane_->Position().z, 1.0f);
}

TEST_F(PlaneWorld, ThreeMetresOfWaterDrownTheEngine) {
  ground_.water = true;
  ground_.waterDepth = 3.0f;
  Airborne(0.0f, 1.0f);
  ASSERT_TRUE(plane_->IsEngineOn());
  Fly(0.05f);
  EXPECT_TRUE(plane_->GetWaterContact());
  EXPECT_FALSE(plane_->IsEngineOn());
  EXPECT_EQ(State().rpm, 0.0f);
}

// Floating rolled over, the aeroplane is turned back upright by the water, not further over.
TEST_F(PlaneWorld, TheWaterRightsARolledAirframe) {
  ground_.water = true;
  ground_.waterDepth = 0.5f;
  for (const float roll : {0.4f, -0.4f}) {
    plane_ = new RecordingPlane(type_.GetRef(), nullptr, 1);
    State().fuel = 1000.0f;
    Matrix3 orientation;
    orientation.SetRotationZ(roll);
    Matrix4P frame = plane_->Transform();
    frame.SetOrientation(orientation);
    frame.SetPosition(Vector3(0, 0, 0));
    plane_->SetTransform(frame);
    plane_->SetSpeed(Vector3(0, 0, 0));
    plane_->SetAngularMomentum(Vector3(0, 0, 0));
    plane_->WakeUp();
    const float tilt = plane_->CurrentState().Orientation().Up().x;
    Fly(0.05f);
    ASSERT_TRUE(plane_->GetWaterContact());
    // The spin turns the up vector back towards the vertical.
    const Vector3 turning = plane_->AngularVelocity().CrossProduct(plane_->CurrentState().Orientation().Up());
    EXPECT_LT(turning.x * tilt, 0.0f) << roll;
  }
  ground_.water = false;
}

class PilotedPlane : public PlaneWorld {
protected:
  void SetUp() override {
    PlaneWorld::SetUp();
    driver_ = new Person();
    driver_->SetBrain(new AIBrain(driver_.GetRef()));
    plane_->SetDriver(driver_.GetRef());
  }
  Ref<Person> driver_;
};

TEST_F(PilotedPlane, TheHeightFloorAndTheSpinGuard) {
  Airborne(500.0f, 30.0f);
  plane_->pilotHeight = 0.0f;
  plane_->Simulate(0.05f, 0);
  EXPECT_GE(plane_->pilotHeight, std::min(0.5f * 30.0f + 10.0f, 20.0f) - 0.5f);
  plane_->pilotHeight = 0.0f;
  plane_->SetSpeed(Vector3(0, 0, 100));
  plane_->Simulate(0.05f, 0);
  EXPECT_GE(plane_->pilotHeight, 20.0f);
  // Spinning at |w|^2 >= 100 the surfaces go neutral and the thrust to half.
  plane_->SetAngularMomentum(Vector3(1, 0, 0));
  const float unit = plane_->AngularVelocity().Size();
  ASSERT_GT(unit, 0.0f);
  plane_->SetAngularMomentum(Vector3(10.05f / unit, 0, 0));
  ASSERT_GE(plane_->AngularVelocity().SquareSize(), 100.0f);
  plane_->pilotSpeed = 200.0f;
  plane_->Simulate(0.0f, 0);
  EXPECT_EQ(plane_->elevatorWanted, 0.0f);
  EXPECT_EQ(plane_->aileronWanted, 0.0f);
  EXPECT_EQ(plane_->rudderWanted, 0.0f);
  EXPECT_EQ(plane_->thrustWanted, 0.5f);
}

TEST_F(PlaneWorld, OrdersFlapsAndGearHelpersAndRepairs) {
  // Landing orders: ignored while the player flies, but aborting works for any driver.
  Airborne(500.0f, 60.0f);
  plane_->driverIsPlayer = true;
  plane_->LandAt(0);
  EXPECT_EQ(plane_->planeState, 2);
  plane_->driverIsPlayer = false;
  plane_->LandAt(0);
  EXPECT_EQ(plane_->planeState, 3);
  EXPECT_EQ(plane_->landAtAirport, 0);
  plane_->driverIsPlayer = true;
  EXPECT_EQ(plane_->AbortLanding(), 3);
  EXPECT_EQ(plane_->planeState, 2);
  // The flap and gear helpers by forward speed (landing speed 40 m/s).
  struct Case {
    float speed;
    int flaps;
    bool gear;
  };
  for (const Case c : {Case{40.0f, 2, true}, Case{50.0f, 1, true}, Case{61.0f, 0, false}}) {
    plane_->SetSpeed(Vector3(0, 0, c.speed));
    plane_->pilotFlaps = 1;
    plane_->pilotGear = false;
    plane_->AutoFlaps(1.0f);
    plane_->AutoGear(true);
    EXPECT_EQ(plane_->pilotFlaps, c.flaps) << c.speed;
    EXPECT_EQ(plane_->pilotGear, c.gear) << c.speed;
  }
  // Flaps asked down settle at half travel after about 1.5 s.
  type_->flaps = true;
  plane_->pilotFlaps = 1;
  Fly(1.45f);
  EXPECT_LT(State().flaps, 0.5f);
  Fly(0.1f);
  EXPECT_EQ(State().flaps, 0.5f);
  // A broken gear is mended by a repair below a quarter of damage, and by no damage at all.
  plane_->gearDamage = true;
  plane_->SetDamage(0.5f);
  EXPECT_TRUE(plane_->gearDamage);
  plane_->SetDamage(0.0f);
  EXPECT_FALSE(plane_->gearDamage);
}

TEST_F(PilotedPlane, TheControlLawsHoldHeightAndSpeedAndTurnToTheWantedHeading) {
  Airborne(300.0f, 60.0f);
  plane_->pilotHeight = 300.0f;
  plane_->pilotSpeed = 70.0f;
  plane_->pilotHeading = 0.5f;
  for (int i = 0; i < 600; i++) {
    now = now + 0.05f;
    plane_->Simulate(0.05f, 0);
  }
  const Vector3 p = plane_->Position();
  const Vector3& d = plane_->Orientation().Direction();
  EXPECT_NEAR(p.y, 300.0f, 60.0f);
  EXPECT_NEAR(plane_->ForwardSpeed(), 70.0f, 15.0f);
  EXPECT_NEAR(std::atan2(d.x, d.z), 0.5f, 0.15f);
  EXPECT_GT(plane_->Orientation().Up().y, 0.8f);
}

TEST_F(PlaneWorld, RocketsAlternateAndCountermeasuresCycleThroughTheirPoints) {
  EXPECT_EQ(plane_->NextRocketPoint(), Vector3(-2, 0, 0));
  EXPECT_EQ(plane_->NextRocketPoint(), Vector3(2, 0, 0));
  EXPECT_EQ(plane_->NextRocketPoint(), Vector3(-2, 0, 0));
  AutoArray<int> salvo = plane_->CountermeasureSalvo(5);
  ASSERT_EQ(salvo.Size(), 3);
  EXPECT_EQ(salvo[0], 1);
  EXPECT_EQ(salvo[1], 2);
  EXPECT_EQ(salvo[2], 0);
  plane_->cmIndex = 0;
  salvo = plane_->CountermeasureSalvo(2);
  ASSERT_EQ(salvo.Size(), 2);
  EXPECT_EQ(salvo[1], 2);
}

TEST_F(PlaneWorld, AimQualityTargetCostAndEjection) {
  // A guided missile needs its target over 100 m ahead within the cone.
  EXPECT_EQ(AirplaneAuto::GuidedMissileQuality(Vector3(0, 0, 90), 1.0f), 0.0f);
  EXPECT_EQ(AirplaneAuto::GuidedMissileQuality(Vector3(0, 0, -500), 1.0f), 0.0f);
  EXPECT_EQ(AirplaneAuto::GuidedMissileQuality(Vector3(0, 0, 500), 1.0f), 1.0f);
  EXPECT_EQ(AirplaneAuto::GuidedMissileQuality(Vector3(600, 0, 500), 1.0f), 0.0f);
  EXPECT_EQ(AirplaneAuto::GuidedMissileQuality(Vector3(0, 0, 500), 0.4f), 0.0f);
  plane_->SetPosition(Vector3(0, 100, 0));
  EXPECT_NEAR(plane_->TargetAimCost(Vector3(0, 100, 1000), true), 0.0f, 1e-3f);
  EXPECT_NEAR(plane_->TargetAimCost(Vector3(0, 100, 2000), true), 10.0f, 1e-3f);
  EXPECT_NEAR(plane_->TargetAimCost(Vector3(0, 100, -90000), false), 45.25f, 1e-3f);
  // Without an eject speed: out plainly low down, thrown out higher up.
  Vector3 velocity(1, 1, 1);
  Airborne(20.0f, 50.0f);
  EXPECT_FALSE(plane_->EjectsCrew(velocity));
  Airborne(40.0f, 50.0f);
  EXPECT_TRUE(plane_->EjectsCrew(velocity));
  EXPECT_EQ(velocity, Vector3(0, 0, 0));
}

}  // namespace
