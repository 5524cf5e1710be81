// The helicopter's aim: the lead of a moving target held to the magazine's lead speed, how well
// a guided missile bears on a target ahead, and how well its weapons bear on a direction.

#include <gtest/gtest.h>

#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/helicopter/helicopter.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace helicopter_aim_test {

class HelicopterAim : public ::testing::Test {
protected:
  void SetUp() override {
    type_ = new HelicopterType("AimHeli");
    type_->turretTypes = {Ref<TurretType>(new TurretType(true))};
    heli_ = new HelicopterAuto(type_.GetRef(), nullptr, 1);
    heli_->SetTransform(Matrix4P(M3Identity, Vector3(0, 100, 0)));
    gunner_ = new Person();
    gunner_->SetBrain(new AIBrain(gunner_.GetRef()));
    heli_->GetInGunner(gunner_.GetRef(), false);
    ASSERT_TRUE(heli_->FindTurret(gunner_.GetRef(), seat_));
    // A guided missile: no flight time is aimed for, only the lead.
    ammo_ = new AmmoType("M_Guided");
    ammo_->simulation = AmmoShotMissile;
    ammo_->maxControlRange = 5000.0f;
    magazine_ = new MagazineType("Mag_Guided", 4);
    magazine_->ammo = ammo_;
    magazine_->initSpeed = 300.0f;
    magazine_->maxLeadSpeed = 30.0f;
    MagazineSlot slot;
    slot.weapon = new WeaponType("Launcher");
    slot.weaponMode = new WeaponModeType("Single");
    slot.magazine = new Magazine(magazine_.GetRef());
    slot.magazine->SetAmmo(4);
    seat_.weapons->weapons.push_back(slot.weapon);
    seat_.weapons->magazineSlots.push_back(slot);
  }
  // A soldier standing at the point, moving at the velocity.
  Ref<Person> TargetAt(const Vector3& at, const Vector3& velocity = Vector3(0, 0, 0)) {
    Ref<Person> target(new Person());
    target->SetTransform(Matrix4P(M3Identity, at));
    target->SetSpeed(velocity);
    return target;
  }
  Ref<HelicopterType> type_;
  Ref<HelicopterAuto> heli_;
  Ref<Person> gunner_;
  TurretContext seat_;
  Ref<AmmoType> ammo_;
  Ref<MagazineType> magazine_;
};

TEST_F(HelicopterAim, TheLeadIsWhatTheTargetGainsHeldToTheMagazinesLeadSpeed) {
  const struct {
    float targetSpeed, ownSpeed, lead;
  } cases[] = {
      {10.0f, 0.0f, 2.5f},   // 10 m/s over the least lead time of 0.25 s
      {80.0f, 0.0f, 7.5f},   // held to 30 m/s
      {80.0f, 60.0f, 5.0f},  // it gains 20 m/s on the helicopter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.targetSpeed);
    heli_->SetSpeed(Vector3(c.ownSpeed, 0, 0));
    const Ref<Person> target = TargetAt(Vector3(0, 100, 400), Vector3(c.targetSpeed, 0, 0));
    EntityAIFull::AimSolution plain, led;
    ASSERT_TRUE(heli_->EntityAIFull::GetAimPoint(seat_, 0, *target, true, plain));
    ASSERT_TRUE(heli_->GetAimPoint(seat_, 0, *target, true, led));
    EXPECT_NEAR(led.point.x - plain.point.x, c.lead, 1e-3f);
    EXPECT_NEAR(led.point.y, plain.point.y, 1e-4f) << "a guided missile is aimed without drop";
    EXPECT_NEAR(led.point.z, plain.point.z, 1e-4f);
  }
}

TEST_F(HelicopterAim, AGuidedMissileBearsOnlyOnATargetFarEnoughAheadAndNearTheNose) {
  const struct {
    Vector3 at;  // model space
    float quality;
  } cases[] = {
      {Vector3(0, 0, 40), 0.0f},     // too close
      {Vector3(0, 0, 200), 1.0f},    // dead ahead
      {Vector3(60, 0, 200), 0.7f},   // 1 - 60 / 200
      {Vector3(0, -80, 200), 0.6f},  // below the nose alike
      {Vector3(120, 0, 200), 0.0f},  // 0.4 is too little
      {Vector3(0, 0, -200), 0.0f},   // behind
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(HelicopterAuto::GuidedMissileAimQuality(c.at), c.quality, 1e-6f) << c.at.x << "," << c.at.y << "," << c.at.z;
  }
  // The gunner's fire decision asks the same: a soldier 40 m ahead, then 200 m ahead (his aim
  // point a little above his feet).
  EXPECT_EQ(heli_->GetAimed(seat_, 0, TargetAt(Vector3(0, 100, 40)).GetRef(), true), 0.0f);
  EXPECT_NEAR(heli_->GetAimed(seat_, 0, TargetAt(Vector3(0, 100, 200)).GetRef(), true), 1.0f, 0.02f);
}

TEST_F(HelicopterAim, ItsWeaponsBearOnLevelDirectionsAndDownToASlopeOfAQuarter) {
  const struct {
    Vector3 direction;
    float quality;
  } cases[] = {
      {Vector3(0, 0, 1), 1.0f},       {Vector3(0, -0.125f, 1), 1.5f}, {Vector3(0, -0.25f, 1), 2.0f},
      {Vector3(0, -0.26f, 1), 0.0f},  {Vector3(0, 0.01f, 1), 0.0f},   {Vector3(0, -1, 0), 0.0f},
      {Vector3(0, 0, 0), 0.0f},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(heli_->GetDirectionAimQuality(seat_, 0, c.direction), c.quality, 1e-5f) << c.direction.y;
  }
}

}  // namespace helicopter_aim_test
