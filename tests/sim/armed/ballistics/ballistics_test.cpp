// Ballistic prediction against the reference values of ballistics_reference.py (an independent
// double-precision working of the same rules): closed form, stepped shots and stepped rockets,
// and the targets that cannot be reached.

#include <gtest/gtest.h>

#include <cmath>

#include "sim/armed/ballistics/ballistics.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"

namespace {

BallisticPars FlatShot(float initSpeed, float ttl, float friction, float coefGravity = 1.0f) {
  BallisticPars p;
  p.initSpeed = initSpeed;
  p.timeToLive = ttl;
  p.airFriction = friction;
  p.coefGravity = coefGravity;
  return p;
}

BallisticPars RocketShot(float initSpeed, float ttl, float initTime, float thrustTime, float thrust, float side) {
  BallisticPars p = FlatShot(initSpeed, ttl, 0.0f);
  p.initTime = initTime;
  p.thrustTime = thrustTime;
  p.thrust = thrust;
  p.sideAirFriction = side;
  return p;
}

enum class FlightKind { kClosedShot, kSteppedShot, kSteppedRocket };

struct FlightCase {
  const char* name;
  FlightKind kind;
  Vector3 target, shooter;
  BallisticPars pars;
  float time, aim;  // from the reference script; time kUnreachable when it cannot be reached
};

TEST(Ballistics, MatchesTheReferenceFlights) {
  const FlightCase cases[] = {
      {"closed 100 m at 40", FlightKind::kClosedShot, {100, 0, 0}, {0, 0, 0}, FlatShot(40, 0, 0), 7.717939f, 292.072814f},
      {"closed 100 m at 20", FlightKind::kClosedShot, {100, 0, 0}, {0, 0, 0}, FlatShot(20, 0, 0), kUnreachable, 0.0f},
      {"closed uphill", FlightKind::kClosedShot, {300, 50, 400}, {0, 2, 0}, FlatShot(200, 0, 0), 40.469056f, 8030.352502f},
      {"rifle 400 m", FlightKind::kSteppedShot, {0, 1, 400}, {0, 1.5f, 0}, FlatShot(900, 3, -0.0005f), 0.474741f, 0.728221f},
      {"rifle 900 m downhill", FlightKind::kSteppedShot, {600, -40, 672}, {0, 0, 0}, FlatShot(850, 5, -0.0008f), 1.515719f,
       8.412873f},
      {"slow shot decays", FlightKind::kSteppedShot, {0, 0, 3000}, {0, 0, 0}, FlatShot(100, 100, -0.05f), kUnreachable, 0.0f},
      {"shell out of time", FlightKind::kSteppedShot, {0, 0, 5000}, {0, 0, 0}, FlatShot(300, 3, -0.0005f), kUnreachable, 0.0f},
      {"rocket 800 m", FlightKind::kSteppedRocket, {800, 5, 0}, {0, 1, 0}, RocketShot(40, 20, 0.1f, 1.5f, 300, 1), 4.493321f,
       11.595749f},
      {"rocket inside initTime", FlightKind::kSteppedRocket, {0, 0, 10}, {0, 0, 0}, RocketShot(50, 20, 0.5f, 1.5f, 300, 1),
       0.205319f, 0.206620f},
  };
  for (const FlightCase& c : cases) {
    float aim = -1.0f;
    const float time = c.kind == FlightKind::kSteppedRocket ? PredictRocket(c.target, c.shooter, c.pars, aim, nullptr, false)
                                                      : PredictShot(c.target, c.shooter, c.pars, aim, nullptr,
                                                                    c.kind == FlightKind::kClosedShot);
    if (c.time == kUnreachable) {
      EXPECT_EQ(time, kUnreachable) << c.name;
      EXPECT_EQ(aim, -1.0f) << c.name << ": untouched";
      continue;
    }
    EXPECT_NEAR(time, c.time, 1e-4f * c.time + 1e-4f) << c.name;
    EXPECT_NEAR(aim, c.aim, 1e-3f * std::fabs(c.aim) + 2e-3f) << c.name;
  }
}

// The closed form of a rocket takes 7/8 of the motor's push on top of the muzzle speed, and a
// speed coefficient scales the speed of either.
TEST(Ballistics, ClosedFormSpeeds) {
  float aim = 0.0f;
  const float coef = 0.5f;
  const float plain = PredictShot({100, 0, 0}, {0, 0, 0}, FlatShot(40, 0, 0), aim, nullptr, true);
  const float rocket = PredictRocket({100, 0, 0}, {0, 0, 0}, RocketShot(20, 0, 0, 1, 40 / 1.75f, 0), aim, nullptr, true);
  EXPECT_NEAR(rocket, plain, 1e-4f);  // 20 + 0.875 x 1 x 22.857 = 40
  EXPECT_NEAR(PredictShot({100, 0, 0}, {0, 0, 0}, FlatShot(80, 0, 0), aim, &coef, true), plain, 1e-4f);
  // The high arc of 40 m/s over 100 m is about 71 degrees up.
  EXPECT_NEAR(std::atan(aim / 100.0f) * 180.0f / 3.14159265f, 71.1f, 0.1f);
}

// The soldier's fire evaluation estimates an unguided rocket's flight from its magazine: the
// stepped rocket of the reference ("rocket 800 m"), and nothing to fall for a rocket that never
// gets there.
TEST(Ballistics, TheMissileInterceptOfAMagazine) {
  Ref<AmmoType> rocket(new AmmoType("R_Test"));
  rocket->simulation = AmmoShotMissile;
  rocket->timeToLive = 20.0f;
  rocket->airFriction = 0.0f;
  rocket->initTime = 0.1f;
  rocket->thrustTime = 1.5f;
  rocket->thrust = 300.0f;
  rocket->sideAirFriction = 1.0f;
  Ref<MagazineType> magazine(new MagazineType("R_Mag", 1));
  magazine->ammo = rocket;
  magazine->initSpeed = 40.0f;
  float drop = -1.0f;
  EXPECT_NEAR(EntityAIFull::GetMissileInterceptTime(*magazine, {0, 1, 0}, {800, 5, 0}, drop), 4.493321f, 5e-4f);
  EXPECT_NEAR(drop, 11.595749f, 0.02f);
  rocket->timeToLive = 2.0f;
  EXPECT_EQ(EntityAIFull::GetMissileInterceptTime(*magazine, {0, 1, 0}, {800, 5, 0}, drop), kUnreachable);
  EXPECT_EQ(drop, 0.0f);
}

// The ballistics computer's flight in 0.1 s steps, its last step shortened to the distance;
// values worked by hand: with gravity a level shot at 100 m/s sinks g x 0.01 x (0 + 1 + ... + 9)
// in ten steps; with friction -0.001 at 20 m it closes 10 m, then 9.9 m, then 0.1 m at 98.0199 m/s.
TEST(Ballistics, TheBallisticsComputerStepsToTheTarget) {
  const auto pars = FlatShot;
  const struct {
    const char* what;
    Vector3 relative, velocity;
    BallisticPars pars;
    int state;
    float time, drift, height;
  } cases[] = {
      {"level, no gravity", {0, 0, 100}, {0, 0, 0}, pars(100, 10, 0, 0), 1, 1.0f, 0.0f, 0.0f},
      {"level, gravity", {0, 0, 100}, {0, 0, 0}, pars(100, 10, 0, 1), 1, 1.0f, 0.0f, -9.8066f * 0.45f},
      {"receding target", {0, 0, 100}, {0, 0, 10}, pars(100, 10, 0, 0), 1, 100.0f / 90.0f, 0.0f, 0.0f},
      {"crossing target", {0, 0, 100}, {5, 0, 0}, pars(100, 10, 0, 0), 1, 1.0f, 5.0f, 0.0f},
      {"target above", {0, 10, 100}, {0, 0, 0}, pars(100, 10, 0, 0), 1, std::sqrt(10100.0f) / 100.0f, 0.0f, 0.0f},
      {"friction", {0, 0, 20}, {0, 0, 0}, pars(100, 10, -0.001f, 0), 1, 0.2f + 0.1f / 98.0199f, 0.0f, 0.0f},
      {"falls too far", {0, 0, 1000}, {0, 0, 0}, pars(100, 20, 0, 1), 0, 0, 0, 0},
      {"life too short", {0, 0, 100}, {0, 0, 0}, pars(100, 0.5f, 0, 0), 0, 0, 0, 0},
      {"slows down", {0, 0, 1000}, {0, 0, 0}, pars(100, 100, -0.05f, 0), 0, 0, 0, 0},
      {"target outruns it", {0, 0, 100}, {0, 0, 150}, pars(100, 10, 0, 0), 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const BallisticsSolution s = SolveBallistics(c.relative, c.velocity, c.pars);
    EXPECT_EQ(s.state, c.state) << c.what;
    if (s.state != 1 || c.state != 1) continue;
    EXPECT_NEAR(s.time, c.time, 1e-4f) << c.what;
    EXPECT_NEAR(s.drift, c.drift, 1e-3f) << c.what;
    EXPECT_NEAR(s.heightError, c.height, 1e-3f) << c.what;
    EXPECT_NEAR(s.distance, 100.0f * (c.relative.z / 100.0f), 1e-3f) << c.what;
  }
}

}  // namespace

