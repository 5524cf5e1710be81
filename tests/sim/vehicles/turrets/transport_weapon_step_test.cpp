// The weapon step of a crewed vehicle's positions in its per-frame step: every position that has
// something to do is stepped in the order of the seat walk (the vehicle's own seat, then the
// turrets depth first), whether the player's locked target or a position's own fire target
// gives it a target, and what a position left behind (a lock warned, a designator marker, a
// finished continuous sound, a running muzzle effect) is still dealt with.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/math/time_values.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "tests/sim/armed/player_view.hpp"

namespace transport_weapon_step_test {

// Names each position whose target is weighed, in the order the step weighs them.
class AimingVehicle : public Transport {
public:
  explicit AimingVehicle(TransportType* type) : Transport(type) {}
  float AimQualityAt(const TurretContext& context, int, const Object* target) override {
    aimed.push_back(Name(context.turret) + (target == expected ? "" : "?"));
    return 0.5f;
  }
  std::string Name(const Turret* turret) const {
    if (!turret) return "own";
    if (turret == Turrets()[0].get()) return "gun";
    if (turret == Turrets()[0]->Turrets()[0].get()) return "loader";
    return turret == Turrets()[1].get() ? "cupola" : "other";
  }
  std::vector<std::string> aimed;
  const Object* expected = nullptr;
};

using armed_test::PlayerView;

// A tank whose gun carries a loader's sub-turret, beside a commander's cupola; a driver and
// a gunner aboard. None of the positions has a weapon.
class WeaponStep : public ::testing::Test {
protected:
  WeaponStep() : type_(new TransportType("tank")) {
    Ref<TurretType> gun(new TurretType(true)), cupola(new TurretType(false, true));
    gun->turrets.push_back(Ref<TurretType>(new TurretType()));
    type_->turretTypes = {gun, cupola};
    vehicle_ = new AimingVehicle(type_.GetRef());
    vehicle_->GetInDriver(Soldier(), false);
    vehicle_->GetInGunner(Soldier(), false);
    target_ = new Person();
    vehicle_->expected = target_.GetRef();
  }
  ~WeaponStep() override { now = saved_; }
  Person* Soldier() {
    Ref<Person> p(new Person());
    p->SetBrain(new AIBrain(p.GetRef()));
    crew_.push_back(p);
    return p.GetRef();
  }
  WeaponsState& Own() { return vehicle_->GetWeapons(); }
  WeaponsState& Gun() { return vehicle_->Turrets()[0]->GetWeapons(); }
  WeaponsState& Loader() { return vehicle_->Turrets()[0]->Turrets()[0]->GetWeapons(); }
  WeaponsState& Cupola() { return vehicle_->Turrets()[1]->GetWeapons(); }
  void Step() {
    now += 0.05f;
    vehicle_->SimulateTransport(0.05f, 0, now);
  }

  Time saved_ = now;
  Ref<TransportType> type_;
  Ref<AimingVehicle> vehicle_;
  std::vector<Ref<Person>> crew_;
  Ref<Person> target_;
};

TEST_F(WeaponStep, EachPositionWithATargetIsSteppedInTheSeatWalksOrder) {
  Step();
  EXPECT_TRUE(vehicle_->aimed.empty());  // nothing to aim at anywhere
  // A position's own fire target: the loader's, below the gun, comes before the cupola.
  Cupola().fireTarget = target_.GetRef();
  Loader().fireTarget = target_.GetRef();
  Own().fireTarget = target_.GetRef();
  Step();
  EXPECT_EQ(vehicle_->aimed, (std::vector<std::string>{"own", "loader", "cupola"}));
  // The player aboard: the target he locked is every position's, their own ones ignored.
  Own().fireTarget = nullptr;
  Loader().fireTarget = nullptr;
  Ref<Person> locked(new Person());
  PlayerView view;
  view.player = vehicle_->GetDriver();
  view.locked = locked.GetRef();
  vehicle_->expected = locked.GetRef();
  vehicle_->aimed.clear();
  Step();
  EXPECT_EQ(vehicle_->aimed, (std::vector<std::string>{"own", "gun", "loader", "cupola"}));
  // Aboard with nothing locked: no position has a target, not even the cupola its own.
  view.locked = nullptr;
  vehicle_->aimed.clear();
  Step();
  EXPECT_TRUE(vehicle_->aimed.empty());
  // Elsewhere, the positions' own targets count again.
  view.player = target_.GetRef();
  vehicle_->expected = target_.GetRef();
  Step();
  EXPECT_EQ(vehicle_->aimed, (std::vector<std::string>{"cupola"}));
}

TEST_F(WeaponStep, WhatAPositionLeftBehindIsDealtWith) {
  Ref<Person> marker;
  const struct Case {
    const char* left;
    std::function<void(WeaponsState&)> leave;
    std::function<bool(WeaponsState&)> dealtWith;
  } cases[] = {
      {"a lock warned to a target gone",
       [this](WeaponsState& w) { w.lockWarned = target_.GetRef(); },
       [](WeaponsState& w) { return w.lockWarned.IsNull(); }},
      {"a designator marker while switched off",
       [&](WeaponsState& w) {
         marker = new Person();
         w.laserTarget = marker.GetRef();
       },
       [&](WeaponsState& w) { return w.laserTarget.IsNull() && marker->IsDeleted(); }},
      {"a continuous sound that finished",
       [](WeaponsState& w) { w.continuousSounds.push_back(ContinuousWeaponSound()); },
       [](WeaponsState& w) { return w.continuousSounds.empty(); }},
  };
  for (const Case& c : cases) {
    for (const bool ownSeat : {true, false}) {
      WeaponsState& weapons = ownSeat ? Own() : Loader();
      c.leave(weapons);
      Step();
      EXPECT_TRUE(c.dealtWith(weapons)) << c.left << (ownSeat ? " (own seat)" : " (loader)");
    }
  }
  // The vehicle's own seat moves its muzzle smoke on (a turret's step moves its own).
  Own().StartClouds(1.0f);
  Step();
  EXPECT_LT(Own().gunClouds.timeToLive, 1.0f);
  EXPECT_TRUE(vehicle_->aimed.empty());
}

}  // namespace transport_weapon_step_test
