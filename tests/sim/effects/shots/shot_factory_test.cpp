// The shot factory: each ammunition simulation kind makes its own shot class, through the
// factory the effects library installs for the launch routines.

#include <gtest/gtest.h>

#include <string>

#include "sim/armed/ballistics/shot_launch.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/destruction/placed_charges.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "sim/effects/shots/missile.hpp"
#include "sim/effects/shots/shot.hpp"
#include "sim/effects/shots/shot_factory.hpp"
#include "sim/effects/shots/shot_spread.hpp"
#include "sim/effects/shots/special_shells.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// Checks the route from an ammunition type to a shot object, both from a launch request and from
// creating an object of the type. Each test first calls RegisterEffectsEntityKinds, then builds an
// AmmoType whose simulation value picks the shot class. The result is compared by the address of
// its class token, so a related class does not pass for the expected one. Unsupported kinds must
// give a null result, and the first test also compares the log text.
TEST(ShotFactory, EachSimulationKindMakesItsClass) {
  struct Case {
    int simulation;
    const ClassToken* made;  // null: no shot
    const char* log;         // the one log line, or null
  };
  // The kind is held as a plain int so that the bare value 3 can stand beside the named ones; it
  // must make a Missile just as AmmoShotMissile does.
  const Case cases[] = {
      {AmmoShotShell, &ShotShell::kClassToken, nullptr},
      {AmmoShotMissile, &Missile::kClassToken, nullptr},
      {3, &Missile::kClassToken, nullptr},
      {AmmoShotBullet, &ShotBullet::kClassToken, nullptr},
      {AmmoShotSpread, &ShotSpread::kClassToken, nullptr},
      {AmmoShotIlluminating, &Flare::kClassToken, nullptr},
      {AmmoShotSmoke, &SmokeShell::kClassToken, nullptr},
      {AmmoShotTimeBomb, &PipeBomb::kClassToken, "Time bomb no longer supported"},
      {AmmoShotPipeBomb, &PipeBomb::kClassToken, nullptr},
      {AmmoShotMine, &Mine::kClassToken, nullptr},
      {AmmoShotCM, &CounterMessure::kClassToken, nullptr},
      {AmmoShotNVGMarker, &MarkerLightShell::kClassToken, nullptr},
      {AmmoNone, nullptr, "Unsupported ammo type (type name A_Kind)"},
      {AmmoShotStroke, nullptr, "Unsupported ammo type (type name A_Kind)"},
      {AmmoLaserDesignate, nullptr, "Unsupported ammo type (type name A_Kind)"},
  };
  RegisterEffectsEntityKinds();
  for (const Case& c : cases) {
    // A new recorder for each case, set up before the shot is made, keeps the line count below to
    // that case alone.
    test_support::RecordingFrameFunctions log;
    // The name is part of the expected "Unsupported ammo type" text, so changing it means changing
    // those rows too.
    Ref<AmmoType> ammo = new AmmoType("A_Kind");
    ammo->simulation = static_cast<AmmoSimulation>(c.simulation);
    ShotRequest request;
    request.ammo = ammo.GetRef();
    request.local = false;
    Ref<Entity> shot(CreateShot(request));
    if (c.made) {
      // Fatal, because the checks after it dereference the shot; a failure here also ends the
      // remaining cases.
      ASSERT_TRUE(shot) << c.simulation;
      EXPECT_EQ(&shot->GetClassToken(), c.made) << c.simulation;
      EXPECT_FALSE(shot->IsLocal()) << c.simulation;
      EXPECT_EQ(DynCast<Shot>(shot.GetRef())->GetAmmoType(), ammo.GetRef()) << c.simulation;
    } else {
      EXPECT_FALSE(shot) << c.simulation;
    }
    // The log is checked apart from the result, since the two are independent: AmmoShotTimeBomb
    // makes a PipeBomb and still logs one line.
    const std::vector<std::string> lines = log.Logs();
    if (c.log) {
      ASSERT_EQ(lines.size(), 1u) << c.simulation;
      EXPECT_EQ(lines[0], c.log) << c.simulation;
    } else {
      EXPECT_TRUE(lines.empty()) << c.simulation;
    }
  }
}

// An object of an ammunition class created by name (a mission's mine) is the shot of its kind.
TEST(ShotFactory, AnAmmunitionTypeCreatesItsShot) {
  RegisterEffectsEntityKinds();
  Ref<AmmoType> mine = new AmmoType("A_Mine");
  mine->simulation = AmmoShotMine;
  Ref<Object> made(CreateObjectOfType(mine.GetRef(), 0));
  ASSERT_TRUE(made);
  EXPECT_EQ(&made->GetClassToken(), &Mine::kClassToken);
  // No launch request is involved here, and the shot comes out local, unlike the first test's
  // shots, which ask for local = false.
  EXPECT_TRUE(DynCast<Entity>(made.GetRef())->IsLocal());
  Ref<AmmoType> stroke = new AmmoType("A_Stroke");
  stroke->simulation = AmmoShotStroke;
  test_support::RecordingFrameFunctions log;
  EXPECT_FALSE(CreateObjectOfType(stroke.GetRef(), 0));
}

// The firing entity is the parent of its shot (so the shot skips it and its hits are credited).
TEST(ShotFactory, TheShooterIsTheParent) {
  RegisterEffectsEntityKinds();
  Ref<AmmoType> ammo = new AmmoType("A_Shell");
  ammo->simulation = AmmoShotShell;
  Ref<EntityAIFull> shooter(new EntityAIFull(nullptr));
  ShotRequest request;
  request.owner = shooter.GetRef();
  request.ammo = ammo.GetRef();
  Ref<Entity> shot(CreateShot(request));
  ASSERT_TRUE(shot);
  EXPECT_EQ(DynCast<Shot>(shot.GetRef())->GetParent(), shooter.GetRef());
}

}  // namespace
