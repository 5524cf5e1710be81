// The AI's choice of fire over a crewed vehicle's seats: the range window of a weapon mode, the
// best attack of all seats against a target and the view cone of a vehicle class.

#include <gtest/gtest.h>

#include <vector>

#include "tests/config/config_test_support.hpp"
#include "config/files/param_file.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/transport_fire_choice.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace transport_fire_choice_test {

Ref<WeaponModeType> Mode(float minR, float midR, float maxR, float minP, float midP, float maxP) {
  Ref<WeaponModeType> mode(new WeaponModeType("Single"));
  mode->minRange = minR;
  mode->midRange = midR;
  mode->maxRange = maxR;
  mode->minRangeProbab = minP;
  mode->midRangeProbab = midP;
  mode->maxRangeProbab = maxP;
  return mode;
}

// Window: lower = 0.75 min + 0.25 mid, upper = 0.75 max + 0.25 mid; the preferred range held
// inside it and cut to what the vehicle sees.
TEST(FireChoice, TheRangeWindowOfAModeAndTheSeeingRange) {
  struct Case {
    float minP, midP, maxP, seen;
    bool weighed;
    float lower, upper, best;
  };
  // Ranges 50 / 200 / 600 m: lower 87.5, upper 500.
  const Case cases[] = {
      {0.3f, 0.5f, 0.4f, 1000.0f, true, 87.5f, 500.0f, 200.0f},  // the middle preferred
      {0.5f, 0.3f, 0.9f, 1000.0f, true, 87.5f, 500.0f, 87.5f},   // the near end, held to lower
      {0.2f, 0.5f, 0.8f, 1000.0f, true, 87.5f, 500.0f, 500.0f},  // the far end, held to upper
      {0.3f, 0.5f, 0.4f, 150.0f, true, 87.5f, 150.0f, 150.0f},   // preferred beyond sight: at sight
      {0.3f, 0.5f, 0.4f, 80.0f, false, 87.5f, 500.0f, 200.0f},   // even lower beyond sight: skipped
  };
  for (const Case& c : cases) {
    const Ref<WeaponModeType> mode = Mode(50.0f, 200.0f, 600.0f, c.minP, c.midP, c.maxP);
    FireRangeWindow window;
    EXPECT_EQ(FireRangeWindowOf(*mode, c.seen, window), c.weighed) << c.minP << " " << c.seen;
    EXPECT_FLOAT_EQ(window.lower, c.lower);
    if (!c.weighed) continue;
    EXPECT_FLOAT_EQ(window.upper, c.upper) << c.minP << " " << c.seen;
    EXPECT_FLOAT_EQ(window.best, c.best) << c.minP << " " << c.seen;
  }
}

// Records each attack weighed; slot i gains i + 1.
class RecordingVehicle : public Transport {
public:
  explicit RecordingVehicle(TransportType* type) : Transport(type) {}
  bool EvaluateSeatAttack(const TurretContext&, int slot, const Object&, const TargetNormal*, const AttackShot& shot,
                          bool, AttackResult& result) override {
    weighed.push_back({slot, shot.distance});
    result = AttackResult();
    result.weapon = slot;
    result.gain = static_cast<float>(slot + 1);
    return true;
  }
  struct Weighed {
    int slot;
    float range;
    bool operator==(const Weighed&) const = default;
  };
  std::vector<Weighed> weighed;
};

class BestFireFixture : public ::testing::Test {
protected:
  void SetUp() override {
    type_ = new TransportType("TestTank");
    type_->turretTypes = {Ref<TurretType>(new TurretType(true))};
    vehicle_ = new RecordingVehicle(type_.GetRef());
    gunner_ = new Person();
    gunner_->SetBrain(new AIBrain(gunner_.GetRef()));
    vehicle_->Turrets()[0]->SetGunner(gunner_.GetRef());
    targetType_ = new EntityAIType("TestTarget");
    target_ = new Person(targetType_.GetRef());
    bullet_ = new AmmoType("B_Test");
    bullet_->simulation = AmmoShotBullet;
    bomb_ = new AmmoType("B_TimeBomb");
    bomb_->simulation = AmmoShotTimeBomb;
    WeaponsState& weapons = vehicle_->Turrets()[0]->GetWeapons();
    // 0: a gun for 50 / 200 / 600 m; 1: a launcher whose window starts at 2125 m; 2: a time
    // bomb; 3: an empty muzzle.
    weapons.magazineSlots = {Slot(Mode(50, 200, 600, 0.3f, 0.5f, 0.4f), bullet_),
                             Slot(Mode(2000, 2500, 3000, 0.5f, 0.6f, 0.9f), bullet_),
                             Slot(Mode(0, 10, 20, 0.5f, 0.5f, 0.5f), bomb_), Slot(Mode(0, 10, 20, 0.5f, 0.5f, 0.5f), nullptr)};
  }
  MagazineSlot Slot(const Ref<WeaponModeType>& mode, const Ref<AmmoType>& ammo) {
    MagazineSlot slot;
    slot.weapon = new WeaponType("W_Test");
    slot.weaponMode = mode;
    if (ammo) {
      Ref<MagazineType> magazineType(new MagazineType("M_Test", 10));
      magazineType->ammo = ammo;
      slot.magazine = new Magazine(magazineType.GetRef());
      slot.magazine->SetAmmo(10);
    }
    return slot;
  }
  using Weighed = RecordingVehicle::Weighed;
  BestFireResultForTurret Walk(AttackResult& result) {
    BestFireResultForTurret best(target_.GetRef(), result, 1000.0f);
    vehicle_->weighed.clear();
    EXPECT_FALSE(vehicle_->ForEachTurretV(vehicle_->CurrentState(), best));
    return best;
  }

  Ref<TransportType> type_;
  Ref<RecordingVehicle> vehicle_;
  Ref<Person> gunner_;
  Ref<EntityAIType> targetType_;
  Ref<Person> target_;
  Ref<AmmoType> bullet_, bomb_;
};

// Every seat with a gunner is weighed, each loaded weapon at its window's best range; a weapon
// whose window lies beyond sight, a time bomb and an empty muzzle are not. An infrared target
// seen by a vehicle that scans the ground brings the far weapon into reach.
TEST_F(BestFireFixture, EachLoadedWeaponInSightIsWeighedAndTheBestSurplusKept) {
  AttackResult result;
  BestFireResultForTurret best = Walk(result);
  EXPECT_EQ(vehicle_->weighed, (std::vector<Weighed>{{0, 200.0f}}));
  EXPECT_TRUE(best.found);
  EXPECT_EQ(result.weapon, 0);
  EXPECT_FLOAT_EQ(best.range, 200.0f);
  EXPECT_FLOAT_EQ(best.minRange, 87.5f);
  EXPECT_FLOAT_EQ(best.maxRange, 500.0f);

  targetType_->irTarget = true;
  type_->irScanGround = true;
  type_->_irScanRangeMax = 3000.0f;
  BestFireResultForTurret far = Walk(result);
  EXPECT_EQ(vehicle_->weighed, (std::vector<Weighed>{{0, 200.0f}, {1, 2875.0f}}));
  EXPECT_EQ(result.weapon, 1);
  EXPECT_FLOAT_EQ(far.range, 2875.0f);
  EXPECT_FLOAT_EQ(far.maxRange, 2875.0f);

  // Without a gunner the seat is not weighed; the driver's seat has none either.
  vehicle_->Turrets()[0]->SetGunner(nullptr);
  AttackResult none;
  const BestFireResultForTurret empty = Walk(none);
  EXPECT_TRUE(vehicle_->weighed.empty());
  EXPECT_FALSE(empty.found);
}

// The cone's four numbers land crosswise; any other count or no entry leaves it as it was.
TEST(FireChoice, ReadConeTakesExactlyFourNumbers) {
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file,
                                   "class Four { cone[] = {1, 2, 3, 4}; };"
                                   "class Three { cone[] = {1, 2, 3}; };"
                                   "class None { };"),
            0);
  float cone[4] = {-1, -1, -1, -1};
  ASSERT_TRUE(Transport::ReadCone(file.FindEntry("Four"), cone));
  EXPECT_EQ(cone[0], 3.0f);
  EXPECT_EQ(cone[1], 4.0f);
  EXPECT_EQ(cone[2], 1.0f);
  EXPECT_EQ(cone[3], 2.0f);
  float kept[4] = {9, 9, 9, 9};
  EXPECT_FALSE(Transport::ReadCone(file.FindEntry("Three"), kept));
  EXPECT_FALSE(Transport::ReadCone(file.FindEntry("None"), kept));
  EXPECT_EQ(kept[0], 9.0f);
  EXPECT_EQ(kept[3], 9.0f);
}

}  // namespace transport_fire_choice_test
