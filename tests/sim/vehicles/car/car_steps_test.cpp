#include "sim/vehicles/car/car_steps.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/math/time_values.hpp"
#include "entity/damage/explosion.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

using namespace car_steps;

TEST(CarSteps, ACarWithoutDriverCoastsAndBrakesOnceTheOutputIsGone) {
  Controls c;
  c.thrustWanted = 0.5f;
  c.thrust = 0.4f;
  Coast(c, 0.5f);
  EXPECT_FLOAT_EQ(c.thrustWanted, 0.45f);
  EXPECT_FALSE(c.pilotBrake);
  c.thrust = 0.001f;
  Coast(c, 0.5f);
  EXPECT_TRUE(c.pilotBrake);
  EXPECT_EQ(c.thrustWanted, 0.0f);
}

TEST(CarSteps, ThrustFollowsTheDemandAndReverseIsCutWhenFastBackwards) {
  struct Case {
    float thrust, wanted, vz, expected;
  } cases[] = {
      {0.2f, 1.0f, 0.0f, 0.3f},     // same sign: 1/s
      {0.2f, -1.0f, 0.0f, 0.0f},    // across zero: 2/s
      {0.0f, 1.0f, 0.0f, 0.2f},     // from zero: 2/s
      {-0.5f, -1.0f, -6.0f, 0.0f},  // faster than 5 m/s backwards: no reverse thrust
      {-0.5f, -1.0f, -2.5f, -0.5f}, // halfway: at most half reverse
      {0.95f, 1.0f, 0.0f, 1.0f},    // never above 1
  };
  for (const Case& k : cases) {
    EXPECT_NEAR(ThrustStep(k.thrust, k.wanted, k.vz, 0.1f), k.expected, 1e-5f)
        << k.thrust << " -> " << k.wanted << " at " << k.vz;
  }
}

TEST(CarSteps, ALimitedSteeringOnlyReturnsTowardTheCentre) {
  // Away from the centre at the up rate, back at the down rate.
  EXPECT_FLOAT_EQ(RateLimitedStep(0.2f, 1.0f, 1.0f, 3.0f, false, 0.1f), 0.3f);
  EXPECT_FLOAT_EQ(RateLimitedStep(0.5f, 0.0f, 1.0f, 3.0f, false, 0.1f), 0.2f);
  EXPECT_FLOAT_EQ(RateLimitedStep(0.2f, 1.0f, 1.0f, 3.0f, true, 0.1f), 0.2f);
  EXPECT_FLOAT_EQ(RateLimitedStep(0.5f, 0.0f, 1.0f, 3.0f, true, 0.1f), 0.2f);
  EXPECT_FLOAT_EQ(RateLimitedStep(-0.5f, 1.0f, 1.0f, 3.0f, true, 0.1f), -0.2f);
}

TEST(CarSteps, BrakeRules) {
  bool off = false;
  Controls c;
  c.thrustWanted = -1.0f;
  c.thrust = 0.5f;
  BrakeRules(c, off, false, false, false, true, 3.0f);  // reverse demand while driving forward
  EXPECT_TRUE(c.pilotBrake);
  EXPECT_EQ(c.thrustWanted, 0.0f);
  EXPECT_FALSE(off);

  c = Controls{};
  c.thrustWanted = 1.0f;
  BrakeRules(c, off, false, true, false, true, 0.0f);  // drowned engine stops
  EXPECT_TRUE(off);
  EXPECT_EQ(c.thrustWanted, 0.0f);
  EXPECT_FALSE(c.pilotBrake);

  off = false;
  c = Controls{};
  c.thrustWanted = 1.0f;
  BrakeRules(c, off, true, false, false, true, 0.0f);  // dead: engine off and brake
  EXPECT_TRUE(off);
  EXPECT_TRUE(c.pilotBrake);
}

// The drive power: x = maxSpeed (km/h) x 0.015, squared above 1; 1.125 up to 8x m/s, then 9x / |vz|.
TEST(CarSteps, TheDrivePowerFallsWithSpeedPastEightTimesTheSpeedFactor) {
  const struct {
    float maxSpeed, speed, power;
  } cases[] = {
      {50.0f, 1.0f, 1.125f},   {50.0f, -1.0f, 1.125f},  {50.0f, 10.0f, 0.675f},  // x 0.75
      {100.0f, 10.0f, 1.125f}, {100.0f, 30.0f, 0.675f}, {100.0f, -30.0f, 0.675f},  // x 1.5, squared 2.25
      {100.0f, 0.0f, 1.125f},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(DrivePower(c.maxSpeed, c.speed), c.power, 1e-5f) << c.maxSpeed << " km/h at " << c.speed;
  }
}

TEST(CarSteps, ABrokenWheelTakesItsSidesDriveAway) {
  const SideDrive intact = DriveForces(1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(intact.left, 4.0f);
  EXPECT_FLOAT_EQ(intact.right, 4.0f);
  const SideDrive broken = DriveForces(1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f);
  EXPECT_EQ(broken.left, 0.0f);
  EXPECT_FLOAT_EQ(broken.right, 4.0f);
  const SideDrive noEngine = DriveForces(1.0f, 0.5f, 2.0f, 1.0f, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(noEngine.left, 1.0f);
  EXPECT_FLOAT_EQ(noEngine.right, -1.0f);
}

// Each side drives with (1 - its wheel damage x 0.5) x (1 - engine damage) x thrust x 4, plus or
// minus the steering force, times the power; a side damaged to 0.99 or more drives no more.
TEST(CarSteps, ADamagedSideDrivesWithHalfItsDamageTakenOff) {
  const struct {
    float thrust, turn, power, engine, left, right;
    float wantLeft, wantRight;
  } cases[] = {
      {1.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.0f, 3.0f, 4.0f},      // 0.75 x 4
      {1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.6f, 4.0f, 2.8f},      // 0.7 x 4
      {1.0f, 0.0f, 1.0f, 0.0f, 0.98f, 0.99f, 2.04f, 0.0f},   // 0.51 x 4; the edge drives nothing
      {0.5f, 0.25f, 2.0f, 0.5f, 0.2f, 0.0f, 2.3f, 1.5f},     // (0.9 x 0.5 x 0.5 x 4 + 0.25) x 2, (1 - 0.25) x 2
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + " " + std::to_string(c.right));
    const SideDrive d = DriveForces(c.thrust, c.turn, c.power, c.engine, c.left, c.right);
    EXPECT_NEAR(d.left, c.wantLeft, 1e-5f);
    EXPECT_NEAR(d.right, c.wantRight, 1e-5f);
  }
}

// The steering force is held to cos(steer x 0.7) / power / rearInvLength x 5.
TEST(CarSteps, TheSteeringForceLimitFallsWithTheSteerAndThePower) {
  const struct {
    float steer, power, rearInvLength, limit;
  } cases[] = {
      {0.0f, 2.0f, 0.5f, 5.0f},
      {1.0f, 2.0f, 0.5f, 3.8242109f},  // cos 0.7 = 0.7648422
      {-1.0f, 1.0f, 0.25f, 15.296844f},
      {0.5f, 0.0f, 0.5f, 0.0f},        // no power: no steering force
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.steer) + " " + std::to_string(c.power));
    EXPECT_NEAR(TurnForceLimit(c.steer, c.power, c.rearInvLength), c.limit, 1e-4f);
  }
}

TEST(CarSteps, TheEnergyGuardNeverLetsEnergyRiseWithoutAnImpulse) {
  // A step that gained energy is scaled back to the last total.
  const float scale = EnergyScale(true, true, 100.0f, 400.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(scale, 0.5f);
  EXPECT_LE(400.0f * scale * scale, 100.0f + 1e-3f);
  // Engine work pays for the gain; an impulse or an invalid history lets it pass.
  EXPECT_EQ(EnergyScale(true, true, 100.0f, 400.0f, 0.0f, 300.0f, 0.0f), 1.0f);
  EXPECT_EQ(EnergyScale(true, false, 100.0f, 400.0f, 0.0f, 0.0f, 0.0f), 1.0f);
  EXPECT_EQ(EnergyScale(false, true, 100.0f, 400.0f, 0.0f, 0.0f, 0.0f), 1.0f);
  // Nothing left to allow stops the body.
  EXPECT_EQ(EnergyScale(true, true, 100.0f, 50.0f, 80.0f, 0.0f, 30.0f), 0.0f);
}

TEST(CarSteps, ABrakingCarRestsBelowItsLimitSpeed) {
  EXPECT_TRUE(MayRest(0.69f * 0.69f, 0.0f, true));
  EXPECT_FALSE(MayRest(0.71f * 0.71f, 0.0f, true));
  EXPECT_TRUE(MayRest(1.19f * 1.19f, 0.0f, false));
  EXPECT_FALSE(MayRest(1.21f * 1.21f, 0.0f, false));
  EXPECT_FALSE(MayRest(0.0f, 0.2f, true));
}

TEST(CarSteps, RpmAndTurnForce) {
  EXPECT_FLOAT_EQ(RpmWanted(false, 0.1f, 5.0f, 1.0f), 0.5f);
  EXPECT_FLOAT_EQ(RpmWanted(false, 0.1f, 1.0f, 1.0f), 0.5f);
  EXPECT_FLOAT_EQ(RpmWanted(false, 1.0f, 30.0f, 0.0f), 2.0f);
  EXPECT_EQ(RpmWanted(true, 1.0f, 30.0f, 1.0f), 0.0f);
  EXPECT_FLOAT_EQ(RpmStep(0.0f, 1.0f, 1.0f), 0.3f);
  EXPECT_FLOAT_EQ(RpmStep(1.0f, 0.0f, 1.0f), 0.5f);
  // Driving forward the steering force saturates at 12 m/s x 0.7; braking at 25.
  EXPECT_FLOAT_EQ(TurnForce(100.0f, 1.0f, 1.0f, 2.0f), 2.0f * 12.0f * 0.4f);
  EXPECT_FLOAT_EQ(TurnForce(100.0f, 0.0f, 1.0f, 2.0f), 2.0f * 25.0f * 0.4f);
}

// The car's own step, on a car with no model (no contacts).
class CarStep : public ::testing::Test {
protected:
  void SetUp() override {
    type_ = new CarType("Car");
    type_->wheelCircumference = 2.0f;
    car_ = new Car(type_.GetRef(), 0, 1);
  }
  Ref<CarType> type_;
  Ref<Car> car_;
};

TEST_F(CarStep, FullSteerTurnsOnlyTheOuterWheels) {
  car_->turn = car_->turnWanted = 1.0f;
  car_->thrustWanted = car_->thrust = 1.0f;
  car_->SetSpeed(Vector3(0, 0, 10));
  car_->Simulate(0.1f, 0);
  const auto& s = static_cast<const CarVisualState&>(car_->CurrentState());
  EXPECT_FLOAT_EQ(s.wheelPhaseStep, 0.5f);
  EXPECT_FLOAT_EQ(s.wheelPhase, 0.5f);
  EXPECT_FLOAT_EQ(s.wheelPhaseLeft, 1.0f);
  EXPECT_FLOAT_EQ(s.wheelPhaseRight, 0.0f);
}

TEST_F(CarStep, TheEngineBurnsFuelAndABrokenTankLeaksAndSetsTheCarToBlowUp) {
  type_->_fuelCapacity = 1.0f;
  const int tank = type_->AddHitPoint("", 1.0f, -1);
  type_->HitPointAt(tank).name = RStringCT("HitFuel");
  car_ = new Car(type_.GetRef(), 0, 1);
  auto& s = static_cast<CarVisualState&>(car_->CurrentState());
  // Standing (rpm 0) the engine burns 0.01 per second; then idling at rpm 0.2, 0.014.
  s.fuel = 0.5f;
  car_->Simulate(1.0f, 0);
  EXPECT_NEAR(s.fuel, 0.49f, 1e-5f);
  EXPECT_NEAR(s.rpm, 0.2f, 1e-5f);
  EXPECT_FALSE(car_->engineOff);
  EXPECT_EQ(car_->explodeTime, Time(Time::kMax));
  // A broken tank leaks 0.2 per second more and the car blows up 2 to 20 s later.
  car_->SetHit(nullptr, tank, 1.0f, false);
  car_->Simulate(1.0f, 0);
  EXPECT_NEAR(s.fuel, 0.49f - 0.014f - 0.2f, 1e-5f);
  EXPECT_GE(car_->explodeTime - now, 2.0f - 1e-3f);
  EXPECT_LE(car_->explodeTime - now, 20.0f + 1e-3f);
  // Dry, the engine stops and takes no demand.
  car_->thrustWanted = 1.0f;
  for (int i = 0; i < 3; i++) car_->Simulate(1.0f, 0);
  EXPECT_EQ(s.fuel, 0.0f);
  EXPECT_TRUE(car_->engineOff);
  EXPECT_EQ(car_->thrustWanted, 0.0f);
}

TEST_F(CarStep, TheLauncherMovesAtItsRateAndHoldsTheCar) {
  Ref<Entity> driver(new Entity(nullptr));
  car_->SetDriver(driver.GetRef());
  auto& s = static_cast<CarVisualState&>(car_->CurrentState());
  struct Case {
    float state, rate, after;
    bool held;
  };
  const Case cases[] = {
      {0.0f, 0.1f, 0.0f, false},   // at rest nothing moves
      {1.0f, 0.1f, 1.1f, true},    // rising
      {2.0f, 0.1f, 2.1f, true},    // fully raised: passes on only by the ignition's jump to 3
      {2.5f, 0.1f, 2.5f, true},    // prepared, waiting for the ignition
      {1.05f, -0.1f, 0.0f, true},  // cancelled below 1: down at once
      {3.5f, 0.1f, 3.6f, true},    // firing
      {4.0f, 0.1f, 4.0f, false},   // launched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    s.scudState = c.state;
    car_->scudRate = c.rate;
    car_->pilotBrake = false;
    car_->thrustWanted = 0.5f;
    car_->Simulate(1.0f, 0);
    EXPECT_NEAR(s.scudState, c.after, 1e-5f);
    EXPECT_EQ(car_->thrustWanted == 0.0f, c.held);
  }
}

// An entity attached to the car (a rider) is stepped once for each step of the car.
TEST_F(CarStep, AnAttachedEntityIsSteppedOncePerStep) {
  class Rider : public Entity {
  public:
    using Entity::Entity;
    void Simulate(float deltaT, int precision) override {
      steps++;
      Entity::Simulate(deltaT, precision);
    }
    int steps = 0;
  };
  Ref<Rider> rider(new Rider(new EntityType("Rider")));
  rider->AttachTo(car_.GetRef(), Vector3(0, 1, 0));
  car_->Simulate(0.1f, 0);
  EXPECT_EQ(rider->steps, 1);
  car_->Simulate(0.1f, 0);
  EXPECT_EQ(rider->steps, 2);
  rider->Detach();
}

// A dead car's wreck explodes 0.2 to 1.5 s after the car's first dead step; later steps keep
// that time.
TEST_F(CarStep, ADeadCarSetsItsWreckToExplodeShortlyAhead) {
  class Wreck : public Entity, public IExplosion {
  public:
    using Entity::Entity;
    IExplosion* GetExplosionInterface() override { return this; }
    void ExplodeIfDue() override { due += explosionTime <= now ? 1 : 0; }
    int due = 0;
  };
  Ref<Wreck> wreck(new Wreck(new EntityType("Wreck")));
  car_->SetDestructionEffects(wreck.GetRef());
  car_->Simulate(0.1f, 0);
  EXPECT_EQ(wreck->GetExplosionTime(), Time(Time::kMax));
  car_->SetTotalDamage(1.0f);
  car_->Simulate(0.1f, 0);
  const Time first = wreck->GetExplosionTime();
  EXPECT_GE(first - now, 0.2f - 1e-4f);
  EXPECT_LE(first - now, 1.5f + 1e-4f);
  for (int i = 0; i < 5; i++) car_->Simulate(0.1f, 0);
  EXPECT_EQ(wreck->GetExplosionTime(), first);
  EXPECT_EQ(wreck->due, 0);
}

TEST_F(CarStep, WithoutDriverTheDemandDecays) {
  car_->thrustWanted = 0.5f;
  car_->thrust = 0.5f;
  car_->SetSpeed(Vector3(0, 0, 0.2f));
  car_->Simulate(0.5f, 0);
  EXPECT_FLOAT_EQ(car_->thrustWanted, 0.45f);
  EXPECT_FALSE(car_->pilotBrake);
}

}  // namespace

#include "entity/entity_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace {

// Ground at height 0 (rising along +z when sloped) under four wheel points of the car (x +-1,
// z +-1.5 in model space).
class FlatGround : public LandscapeSurface {
public:
  int GroundContact(AutoArray<GroundContactPoint>& contacts, Object*, const ObjectVisualState& state,
                    float heightOffset, float, int, bool) const override {
    const Vector3 wheels[4] = {Vector3(-1, 0, 1.5f), Vector3(1, 0, 1.5f), Vector3(-1, 0, -1.5f), Vector3(1, 0, -1.5f)};
    for (int i = 0; i < 4; i++) {
      const Vector3& w = wheels[i];
      GroundContactPoint g;
      g.vertex = i;
      g.level = level;
      g.position = state.Transform() * w;
      g.under = heightOffset + slope * g.position.z - g.position.y;
      g.dZ = slope;
      if (waterLevel > 0.0f && waterLevel > g.position.y) {
        g.under = waterLevel - g.position.y;
        g.water = 1;
      }
      if (g.under >= 0.0f) contacts.Add(g);
    }
    return 4;
  }
  // A sea surface over the ground at this height when above 0.
  float waterLevel = 0.0f;
  // The ground rises by this much a metre along world +z.
  float slope = 0.0f;
  // The model level the points are reported from (-1: none).
  int level = -1;
};

// A 1500 kg car on the flat ground, with a living driver.
class CarOnGround : public ::testing::Test {
protected:
  void SetUp() override {
    previous_ = SetLandscapeSurface(&ground_);
    Ref<LODShape> shape = landscape_test::ModelOf(
        "car.t3d", {{landscape_test::BoxGeometry({{{-1, 0, -2}, {1, 1.5f, 2}}}), Resolution::kGeometry}});
    AutoArray<float> masses;
    const int n = shape->GeometryLevel()->NVertices();
    for (int i = 0; i < n; i++) masses.Add(1500.0f / static_cast<float>(n));
    shape->SetMassPoints(masses);
    shape->CalculateMass();
    type_ = new CarType("Car");
    static_cast<EntityType*>(type_.GetRef())->ShapeLoaded(shape.GetRef());
    type_->maxSpeed = 100.0f;
    type_->turnCoef = 2.0f;
    type_->wheelCircumference = 2.0f;
    car_ = new Car(type_.GetRef(), 0, 1);
    driver_ = new Entity(nullptr);
    car_->SetDriver(driver_.GetRef());
  }
  void TearDown() override { SetLandscapeSurface(previous_); }
  float Energy() const {
    const float m = car_->GetMass();
    return 0.5f * m * car_->Speed().SquareSize() + m * 9.8066f * car_->Position().y;
  }

  FlatGround ground_;
  const LandscapeSurface* previous_ = nullptr;
  Ref<CarType> type_;
  Ref<Car> car_;
  Ref<Entity> driver_;
};

TEST_F(CarOnGround, ThrottleDrivesTheCarForwardAndTheBrakeStopsIt) {
  ASSERT_GT(car_->GetMass(), 1000.0f);
  car_->thrustWanted = 1.0f;
  car_->WakeUp();
  for (int i = 0; i < 90; i++) car_->Simulate(1.0f / 30, 0);
  const float vz = car_->CurrentState().ModelSpeed().z;
  EXPECT_GT(car_->Position().z, 1.0f);
  EXPECT_GT(vz, 1.0f);
  // The springs hold it on the ground: neither sunk through nor thrown up.
  EXPECT_GT(car_->Position().y, -0.3f);
  EXPECT_LT(car_->Position().y, 0.3f);

  car_->thrustWanted = 0.0f;
  car_->pilotBrake = true;
  for (int i = 0; i < 300 && !car_->IsStopped(); i++) car_->Simulate(1.0f / 30, 0);
  EXPECT_TRUE(car_->IsStopped());
  EXPECT_LT(car_->Speed().Size(), 0.7f);
}

TEST_F(CarOnGround, ACarLetGoOnTheGroundSettlesAndComesToRest) {
  // Set down 5 cm above its rest height with the brake on: it sinks onto its springs, neither
  // bouncing clear of the ground nor creeping away, and goes to sleep.
  car_->SetPosition(Vector3(0, 0.05f, 0));
  car_->WakeUp();
  car_->pilotBrake = true;
  float highest = -1.0f;
  for (int i = 0; i < 120 && !car_->IsStopped(); i++) {
    car_->Simulate(1.0f / 30, 0);
    highest = std::max(highest, car_->Position().y);
  }
  EXPECT_TRUE(car_->IsStopped());
  EXPECT_LE(highest, 0.05f + 1e-4f);
  EXPECT_NEAR(car_->Position().x, 0.0f, 0.01f);
  EXPECT_NEAR(car_->Position().z, 0.0f, 0.01f);
  EXPECT_GT(car_->Position().y, -0.1f);
}

TEST_F(CarOnGround, ACarDeeperInWaterThanHalfItsHeightDrownsItsEngine) {
  // The 1.5 m tall car (drowning below 0.75 m) in 0.7 m of water keeps its engine; in 1 m the
  // engine stops.
  type_->_invArmor = 1.0f;
  car_->SetDestructionKind(DestructEngine);
  ground_.waterLevel = 0.7f;
  car_->thrustWanted = 1.0f;
  car_->WakeUp();
  car_->Simulate(1.0f / 30, 0);
  EXPECT_FALSE(car_->engineDrowned);
  EXPECT_EQ(car_->GetTotalDamage(), 0.0f);

  ground_.waterLevel = 1.0f;
  car_->SetPosition(Vector3(0, 0, 0));
  car_->Simulate(1.0f / 30, 0);
  EXPECT_TRUE(car_->engineDrowned);
  EXPECT_GT(car_->GetTotalDamage(), 0.0f) << "the water damages it";
  car_->Simulate(1.0f / 30, 0);
  EXPECT_TRUE(car_->engineOff);
  EXPECT_EQ(car_->thrustWanted, 0.0f);
}

TEST_F(CarOnGround, OnASlopeTheBrakedCarSettlesAlongTheGroundAndComesToRest) {
  // A 15 % slope rising ahead of the car; the driver brakes and wants no thrust. It tips onto
  // all four wheels along the slope, does not slide down and goes to sleep.
  ground_.slope = 0.15f;
  car_->WakeUp();
  for (int i = 0; i < 150 && !car_->IsStopped(); i++) {
    car_->thrustWanted = 0.0f;
    car_->pilotBrake = true;
    car_->Simulate(1.0f / 30, 0);
  }
  EXPECT_TRUE(car_->IsStopped());
  EXPECT_GT(car_->Position().z, -0.3f) << "held where it stood";
  EXPECT_NEAR(car_->CurrentState().Orientation().Direction().y, 0.15f / std::sqrt(1.0f + 0.15f * 0.15f), 0.01f);
  EXPECT_LT(car_->Speed().Size(), 0.7f);
}

TEST_F(CarOnGround, TheEnergyNeverRisesWithoutAnImpulseAndAnImpulseMayRaiseIt) {
  // Pressed 0.3 m into the ground and sliding sideways, without thrust or brake: the springs
  // and the push-out bring it up, but the body's kinetic, potential and stored energy never
  // grow from one step to the next (a little slack for rounding).
  car_->SetPosition(Vector3(0, -0.3f, 0));
  car_->SetSpeed(Vector3(3.0f, -2.0f, 0));
  car_->WakeUp();
  const float m = car_->GetMass();
  const auto total = [&] { return car_->lastEnergy + m * 9.8066f * car_->Position().y; };
  float before = 0.0f;
  for (int i = 0; i < 30; i++) {
    car_->thrustWanted = 0.0f;
    car_->pilotBrake = false;
    car_->Simulate(1.0f / 30, 0);
    if (i > 0) {
      EXPECT_TRUE(car_->lastEnergyValid);
      EXPECT_LE(total(), before + 1e-4f * m) << "step " << i;
    }
    before = total();
  }
  EXPECT_GT(car_->Position().y, -0.3f) << "it came out of the ground";
  // A push from outside (a collision of another body) is not taken back: the step with it
  // turns the guard off for the next step, and the car flies up.
  car_->AddImpulse(Vector3(0, m * 4.0f, 0), Vector3(0, 0, 0));
  car_->Simulate(1.0f / 30, 0);
  EXPECT_FALSE(car_->lastEnergyValid);
  car_->Simulate(1.0f / 30, 0);
  EXPECT_GT(car_->Speed().y, 0.3f) << "thrown up";
  EXPECT_GT(total(), before + 0.1f * m);
}

TEST_F(CarOnGround, SteeringHarderThanTheGripAllowsLimitsTheSteering) {
  struct Case {
    float speed, turn;
    bool limited;
  };
  const Case cases[] = {{25.0f, 1.0f, true}, {3.0f, 0.1f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    Ref<Car> car(new Car(type_.GetRef(), 0, 1));
    car->SetDriver(driver_.GetRef());
    car->SetSpeed(Vector3(0, 0, c.speed));
    car->turn = car->turnWanted = c.turn;
    car->thrustWanted = 1.0f;
    car->WakeUp();
    car->Simulate(1.0f / 30, 0);
    EXPECT_EQ(car->turnLimited, c.limited);
    if (c.limited) {
      // Limited, the wheel does not turn further out, only back.
      const float held = car->turn;
      car->Simulate(1.0f / 30, 0);
      EXPECT_LE(std::fabs(car->turn), std::fabs(held) + 1e-6f);
    }
    car->SetDriver(nullptr);
  }
}

TEST_F(CarOnGround, WaterDragsAFloatingCarToAHalt) {
  // Afloat in 3 m of water and drifting sideways at 5 m/s: the water's drag (it grows with the
  // square of the speed) takes most of that within a second; the air alone would not.
  type_->canFloat = true;
  ground_.waterLevel = 3.0f;
  car_->SetPosition(Vector3(0, 2.0f, 0));
  car_->SetSpeed(Vector3(5.0f, 0, 0));
  car_->WakeUp();
  for (int i = 0; i < 30; i++) car_->Simulate(1.0f / 30, 0);
  EXPECT_TRUE(car_->GetWaterContact());
  EXPECT_LT(std::fabs(car_->Speed().x), 4.0f);
  EXPECT_GT(car_->Speed().x, 0.0f);
}

TEST_F(CarOnGround, AFloatingCarUnderWayThrowsSprayAndOneThatSinksNone) {
  ground_.waterLevel = 3.0f;
  for (const bool floats : {false, true}) {
    SCOPED_TRACE(floats);
    type_->canFloat = floats;
    Ref<Car> car(new Car(type_.GetRef(), 0, 1));
    car->SetDriver(driver_.GetRef());
    car->SetPosition(Vector3(0, 2.0f, 0));
    car->SetSpeed(Vector3(0, 0, 3));
    car->thrustWanted = 1.0f;
    car->WakeUp();
    for (int i = 0; i < 10; i++) car->Simulate(1.0f / 30, 0);
    ASSERT_TRUE(car->GetWaterContact());
    EXPECT_EQ(car->WaterEffects(0) != nullptr, floats);
    EXPECT_EQ(car->WaterEffects(1) != nullptr, floats);
  }
}

TEST_F(CarOnGround, ADrivingCarLaysWheelMarksBehindItAndAStandingOneNone) {
  // One strip per wheel, 0.3 m wide at the wheel points.
  const float x[4] = {-1, 1, -1, 1}, z[4] = {1.5f, 1.5f, -1.5f, -1.5f};
  for (int i = 0; i < 4; i++) car_->wheelMarks.strips[i].Init(Vector3(x[i] + 0.15f, 0, z[i]), Vector3(x[i] - 0.15f, 0, z[i]), 0.7f);
  car_->pilotBrake = true;
  car_->WakeUp();
  for (int i = 0; i < 30; i++) car_->Simulate(1.0f / 30, 0);
  EXPECT_FALSE(car_->wheelMarks.current);

  car_->pilotBrake = false;
  car_->thrustWanted = 1.0f;
  car_->WakeUp();
  for (int i = 0; i < 90; i++) car_->Simulate(1.0f / 30, 0);
  ASSERT_GT(car_->Position().z, 2.0f);
  ASSERT_TRUE(car_->wheelMarks.current);
  const AutoArray<TrackQuad>& quads = car_->wheelMarks.current->quads;
  ASSERT_GT(quads.Size(), 0);
  // Every quad lies on the ground along the way the car came, none ahead of its front wheels.
  for (const TrackQuad& q : quads) {
    for (const Vector3& p : {q.a0, q.b0, q.a1, q.b1}) {
      EXPECT_NEAR(p.y, 0.02f, 0.01f);
      EXPECT_LE(p.z, car_->Position().z + 1.5f + 0.01f);
      EXPECT_GE(p.z, -1.5f - 0.01f);
    }
  }
}

TEST_F(CarOnGround, RoughGroundHoldsTheCarBackAndDustyGroundRaisesDust) {
  // Let go at 10 m/s without throttle: the rougher the ground, the shorter it rolls.
  type_->terrainCoef = 3.0f;
  float rolled[2] = {};
  for (const int rough : {0, 1}) {
    Ref<Car> car(new Car(type_.GetRef(), 0, 1));
    car->SetDriver(driver_.GetRef());
    car->roughness = rough ? 2.5f : 0.0f;
    car->SetSpeed(Vector3(0, 0, 10));
    car->WakeUp();
    for (int i = 0; i < 30; i++) car->Simulate(1.0f / 30, 0);
    rolled[rough] = car->Position().z;
  }
  EXPECT_GT(rolled[0], 5.0f);
  EXPECT_LT(rolled[1], rolled[0] - 0.5f);

  // Driving on dusty ground the wheels raise dust on both sides; on bare ground none.
  for (const float dust : {0.0f, 0.5f}) {
    SCOPED_TRACE(dust);
    Ref<Car> car(new Car(type_.GetRef(), 0, 1));
    car->SetDriver(driver_.GetRef());
    car->dust = dust;
    car->SetSpeed(Vector3(0, 0, 8));
    car->thrustWanted = 1.0f;
    car->WakeUp();
    for (int i = 0; i < 10; i++) car->Simulate(1.0f / 30, 0);
    EXPECT_EQ(car->DustEffects(0) != nullptr, dust > 0.0f);
    EXPECT_EQ(car->DustEffects(1) != nullptr, dust > 0.0f);
  }
}

TEST(CarDust, TheWheelsDustGrowsWithSpeedAndDustiness) {
  const Vector3 lf(-1, 0, 1.5f), lb(-1, 0, -1.5f), rf(1, 0, 1.5f), rb(1, 0, -1.5f);
  struct Case {
    float speed, dust, intensity, density;
  };
  const Case cases[] = {{10, 0.5f, 0.5f, 1.0f}, {10, 0.05f, 0.05f, 0.4f}, {-10, 0.05f, 0.05f, 0.4f},
                        {10, 0.0f, 0.0025f, 0.02f}, {100, 0.5f, 1.0f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    const Car::DustValues v = Car::DustAt(lf, lb, rf, rb, Vector3(0, 0, c.speed), Vector3(4, 0, 0), c.dust);
    EXPECT_FLOAT_EQ(v.intensity, c.intensity);
    EXPECT_FLOAT_EQ(v.density, c.density);
  }
  // Beside each side's middle, a little up, ahead by a fifth of the speed; at half the world speed.
  const Car::DustValues v = Car::DustAt(lf, lb, rf, rb, Vector3(0, 0, 5), Vector3(4, 0, 0), 0.5f);
  EXPECT_FLOAT_EQ(v.left.x, -1.2f);
  EXPECT_FLOAT_EQ(v.right.x, 1.2f);
  EXPECT_FLOAT_EQ(v.left.y, 0.1f);
  EXPECT_FLOAT_EQ(v.left.z, 1.0f);
  EXPECT_FLOAT_EQ(v.velocity.x, 2.0f);
}

// While the car turns, a stabilised turret keeps its aim in the world; a plain one turns with the
// hull.
TEST_F(CarOnGround, AStabilisedTurretKeepsItsWorldAimWhileTheCarTurns) {
  auto* turretType = new TurretType(true);
  turretType->minTurn = -10.0f;
  turretType->maxTurn = 10.0f;
  turretType->minElev = -1.0f;
  turretType->maxElev = 1.0f;
  turretType->lockWhenVehicleSpeed = -1.0f;
  Turret* held = car_->AddTurret(turretType);
  car_->AddTurret(new TurretType(false));
  // Only a manned turret is stabilised.
  Ref<Person> gunner(new Person());
  gunner->SetBrain(new AIBrain(gunner.GetRef()));
  held->SetGunner(gunner.GetRef());
  car_->SetSpeed(Vector3(0, 0, 8));
  car_->thrustWanted = 0.5f;
  car_->turnWanted = 1.0f;
  car_->WakeUp();
  for (int i = 0; i < 20; i++) car_->Simulate(1.0f / 30, 0);
  // The step replaces the visual state: each look takes the current one.
  const auto seat = [&](int i) -> TurretVisualState& {
    return DynCast<TransportVisualState>(car_->GetVisualState())->turrets.at(static_cast<size_t>(i));
  };
  // Aimed where it points, so that its own drive has nothing to turn.
  seat(0).crewHidden = 1.0f;  // turned in: free to aim
  seat(0).yRot = held->yRotWanted = 0.3f;
  seat(0).xRot = held->xRotWanted = 0.1f;
  held->SetStabilized(true, car_->CurrentState().Orientation());
  const auto worldAim = [&](int i) {
    const TurretVisualState& t = seat(i);
    float elevation = t.xRot, turn = t.yRot;
    Turret::AnglesToWorld(elevation, turn, car_->CurrentState().Orientation());
    return Vector3(elevation, turn, 0.0f);
  };
  const Vector3 heldBefore = worldAim(0), looseBefore = worldAim(1);
  const Vector3 heading = car_->CurrentState().Orientation().Direction();
  for (int i = 0; i < 5; i++) car_->Simulate(1.0f / 30, 0);
  ASSERT_FALSE(held->locked);
  ASSERT_LT(car_->CurrentState().Orientation().Direction().DotProduct(heading), 0.99999f) << "the car did not turn";
  EXPECT_LT((worldAim(0) - heldBefore).Size(), 1e-3f);
  EXPECT_GT((worldAim(1) - looseBefore).Size(), 0.004f) << "a plain turret turns with the hull";
}

// A copy of another machine's car moves by its own physics only while its received state is fresh
// (its time stamp not reached); the owner's car and a copy still without an update always move.
TEST_F(CarOnGround, AStaleCopyOfAnotherMachinesCarIsNotMovedByItsPhysics) {
  class Clock : public EntityServices {
  public:
    Clock() : previous_(SetEntityServices(this)) {}
    ~Clock() override { SetEntityServices(previous_); }
    int64_t SimulationTimeMs() const override { return 50000; }

  private:
    EntityServices* previous_;
  } clock;
  struct Case {
    const char* what;
    bool local;
    int64_t stamp;
    bool moves;
  };
  const Case cases[] = {{"own car, stamp passed", true, 1000, true},
                        {"copy, fresh", false, 50001, true},
                        {"copy, stamp just reached", false, 50000, false},
                        {"copy, stamp long passed", false, 1000, false},
                        {"copy without an update yet", false, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<Car> car(new Car(type_.GetRef(), 0, 1));
    car->SetDriver(driver_.GetRef());
    car->SetLocal(c.local);
    car->SetNetworkTimeStamp(c.stamp);
    car->SetSpeed(Vector3(0, 0, 10));
    car->WakeUp();
    for (int i = 0; i < 10; i++) car->Simulate(1.0f / 30, 0);
    EXPECT_EQ(car->Position().z > 1.0f, c.moves) << car->Position().z;
  }
}

// A truck: 8 t in a body 2.4 m wide and 1.5 m tall standing 1 m above its four wheels' contact
// points (the land-contact level), its centre of mass 1.75 m over them.
class TruckOnGround : public ::testing::Test {
protected:
  void SetUp() override {
    previous_ = SetLandscapeSurface(&ground_);
    Ref<LODShape> shape = landscape_test::ModelOf(
        "truck.t3d", {{landscape_test::BoxGeometry({{{-1.2f, 1.0f, -3.5f}, {1.2f, 2.5f, 3.5f}}}), Resolution::kGeometry},
                      {landscape_test::PointsLevel({{-1, 0, 1.5f}, {1, 0, 1.5f}, {-1, 0, -1.5f}, {1, 0, -1.5f}}),
                       Resolution::kLandContact}});
    AutoArray<float> masses;
    const int n = shape->GeometryLevel()->NVertices();
    for (int i = 0; i < n; i++) masses.Add(8000.0f / static_cast<float>(n));
    shape->SetMassPoints(masses);
    shape->CalculateMass();
    ground_.level = shape->FindLandContactLevel();
    type_ = new CarType("Car");
    static_cast<EntityType*>(type_.GetRef())->ShapeLoaded(shape.GetRef());
    type_->maxSpeed = 90.0f;
    type_->turnCoef = 2.5f;
    type_->wheelCircumference = 3.0f;
    car_ = new Car(type_.GetRef(), 0, 1);
  }
  void TearDown() override { SetLandscapeSurface(previous_); }

  FlatGround ground_;
  const LandscapeSurface* previous_ = nullptr;
  Ref<CarType> type_;
  Ref<Car> car_;
};

TEST_F(TruckOnGround, SetDownOrPressedIntoTheGroundItStaysUprightAndSettles) {
  // Set down on its wheels, and pressed 0.3 m into the ground: stepped at the car's own
  // period (the longer one once it stands on land), it stays on its wheels, is never thrown
  // clear of the ground and goes to sleep with the brake on.
  for (const float depth : {0.0f, 0.3f}) {
    SCOPED_TRACE(depth);
    car_->SetPosition(Vector3(0, -depth, 0));
    car_->SetSpeed(Vector3(0, 0, 0));
    car_->SetAngularMomentum(Vector3(0, 0, 0));
    car_->pilotBrake = true;
    car_->WakeUp();
    float highest = -1.0f, lowestUp = 1.0f;
    float time = 0.0f;
    for (int i = 0; i < 300 && !car_->IsStopped(); i++) {
      car_->Simulate(car_->GetSimulationStep(), 0);
      time += car_->GetSimulationStep();
      highest = std::max(highest, car_->Position().y);
      lowestUp = std::min(lowestUp, car_->Orientation().Up().y);
    }
    EXPECT_TRUE(car_->IsStopped());
    EXPECT_LT(time, 5.0f);
    EXPECT_GT(lowestUp, 0.99f);
    // Moved out to 0.2 m deep before its springs push, it hops at most a little clear of the
    // ground (without that it flew almost 1 m up).
    EXPECT_LT(highest, depth > 0.0f ? 0.2f : 0.01f);
    EXPECT_GT(car_->Position().y, -0.1f);
    EXPECT_NEAR(car_->Position().x, 0.0f, 0.05f);
    EXPECT_NEAR(car_->Position().z, 0.0f, 0.05f);
  }
}

}  // namespace

#include <algorithm>
#include <vector>

#include "entity/drawing/draw_services.hpp"
#include "model/named_selection.hpp"
#include "model/shape.hpp"
#include "model/special_levels.hpp"

namespace {

// A launcher car: its first level holds a "scud" proxy 1, 2, 3 from the origin, and the
// missile's "tryska" point lies 2 m ahead of the missile's origin; `fire` is the burning missile.
struct LauncherCar {
  Ref<LODShape> missile, fire, model;
  Ref<Car> car;
  explicit LauncherCar(CarType& type) {
    missile = new LODShape("", 100.0f);
    Ref<Shape> body(new Shape);
    body->AddVertex(Vector3(0, 0, 0), Vector3(0, 1, 0), 0, 0, 0);
    missile->AddShape(body, 1.0f);
    Ref<Shape> memory(new Shape);
    memory->AddVertex(Vector3(0, 0, 2), Vector3(0, 1, 0), 0, 0, 0);
    const int16_t nozzle[] = {0};
    memory->AddNamedSel(NamedSelection("tryska", IndexSelection(nozzle, 1), IndexSelection()));
    missile->AddShape(memory, Resolution::kMemory);
    missile->ScanSpecialLevels();
    fire = new LODShape("", 100.0f);
    fire->AddShape(new Shape, 1.0f);

    model = new LODShape("", 1000.0f);
    Ref<Shape> level(new Shape);
    level->AddVertex(Vector3(0, 0, 0), Vector3(0, 1, 0), 0, 0, 0);
    Ref<ProxyObject> proxy(new ProxyObject("\\proxy\\scud"));
    proxy->transform.SetTranslation(Vector3(1, 2, 3));
    level->Proxies().Add(proxy);
    model->AddShape(level, 1.0f);
    type.ShapeLoaded(model.GetRef());
    type.LevelLoaded(model.GetRef(), 0);
    type.scudModel = missile;
    type.scudFireModel = fire;
    car = new Car(&type, 0, 1);
  }
};

TEST_F(CarStep, TheLaunchersNozzleFollowsTheMissileProxyAndItsLaunchRunsTheEffect) {
  LauncherCar launcher(*type_);
  ASSERT_EQ(type_->ScudProxies(0).Size(), 1);
  Car* car = launcher.car.GetRef();
  ASSERT_EQ(car->GetShape(), launcher.model.GetRef());
  Ref<Entity> driver(new Entity(nullptr));
  car->SetDriver(driver.GetRef());
  auto& s = static_cast<CarVisualState&>(car->CurrentState());

  car->Simulate(0.5f, 0);
  EXPECT_NEAR(car->scudPos.x, 1.0f, 1e-5f);
  EXPECT_NEAR(car->scudPos.y, 2.0f, 1e-5f);
  EXPECT_NEAR(car->scudPos.z, 5.0f, 1e-5f);
  EXPECT_NEAR(car->scudSpeed.z, 10.0f, 1e-4f) << "from the origin to 5 m in half a second";
  EXPECT_EQ(car->ScudEffect(), nullptr) << "no launch yet";
  car->Simulate(0.5f, 0);
  EXPECT_NEAR(car->scudSpeed.Size(), 0.0f, 1e-5f);
  s.scudState = 3.2f;
  car->scudRate = 0.1f;
  car->Simulate(0.5f, 0);
  EXPECT_NE(car->ScudEffect(), nullptr) << "the launch runs its effect";
}

// Draw services that give every model one level and record what is queued.
class MissileDrawServices : public ObjectDrawServices {
public:
  int ProxyLevel(const LODShape* shape, float, float) const override {
    asked.push_back(shape);
    return 0;
  }
  void QueueProxy(Object* proxy, const Matrix4P& transform, int, Object*) override {
    // Only the missiles (the model's own proxies of no type go their usual way).
    if (proxy->GetShape() != missile && proxy->GetShape() != fire) return;
    queued.push_back(proxy->GetShape());
    positions.push_back(transform.Position());
  }
  const LODShape* missile = nullptr;
  const LODShape* fire = nullptr;
  mutable std::vector<const LODShape*> asked;
  std::vector<const LODShape*> queued;
  std::vector<Vector3> positions;
};

TEST_F(CarStep, TheLauncherShowsThePlainMissileUpTo3TheBurningOneTo4AndNoneFrom4) {
  LauncherCar launcher(*type_);
  Car* car = launcher.car.GetRef();
  auto& s = static_cast<CarVisualState&>(car->CurrentState());
  Matrix4P at;
  at.SetTranslation(Vector3(10, 0, 0));
  const struct {
    float state;
    const LODShape* drawn;
    bool fireReadied;
  } cases[] = {
      {0.0f, launcher.missile.GetRef(), false}, {1.95f, launcher.missile.GetRef(), true},
      {2.99f, launcher.missile.GetRef(), true}, {3.0f, launcher.fire.GetRef(), false},
      {3.9f, launcher.fire.GetRef(), false},    {4.0f, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    s.scudState = c.state;
    MissileDrawServices services;
    services.missile = launcher.missile.GetRef();
    services.fire = launcher.fire.GetRef();
    ObjectDrawServices* previous = SetObjectDrawServices(&services);
    DrawParameters dp;
    car->PrepareProxiesForDrawing(nullptr, launcher.model.GetRef(), launcher.model.GetRef(), at, 0, 0, dp);
    SetObjectDrawServices(previous);
    if (!c.drawn) {
      EXPECT_TRUE(services.queued.empty());
      continue;
    }
    ASSERT_EQ(services.queued.size(), 1u);
    EXPECT_EQ(services.queued[0], c.drawn);
    EXPECT_FLOAT_EQ(services.positions[0].x, 11.0f);
    EXPECT_FLOAT_EQ(services.positions[0].z, 3.0f);
    const bool readied = c.drawn != launcher.fire.GetRef() &&
                         std::find(services.asked.begin(), services.asked.end(), launcher.fire.GetRef()) != services.asked.end();
    EXPECT_EQ(readied, c.fireReadied);
  }
}

}  // namespace
