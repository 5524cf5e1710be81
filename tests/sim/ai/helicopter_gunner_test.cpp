// A helicopter's AI gunner: standing down without a fire target, turning to another known target
// in reach when the fire target is beyond the weapon, and holding the fire state after a shot.

#include <gtest/gtest.h>

#include "ai_fixture.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/helicopter/helicopter.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

using ai_test::AITest;

// A helicopter whose aim is always good and whose shots are counted (a shot stamps the weapons'
// last shot time as a real launch does).
class CountingHeli : public HelicopterAuto {
public:
  explicit CountingHeli(HelicopterType* type) : HelicopterAuto(type, nullptr, 1) {}
  float AimQualityAt(const TurretContext&, int, const Object*) override { return 1.0f; }
  bool FireWeapon(TurretContext& context, int slot, Entity* target) override {
    shots++;
    lastTarget = target;
    context.weapons->lastShotTime = now;
    (void)slot;
    return true;
  }
  int shots = 0;
  Entity* lastTarget = nullptr;
};

class HelicopterGunner : public AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    type = new HelicopterType("GunnerHeli");
    Ref<TurretType> gun(new TurretType(true));
    type->turretTypes = {gun};
    heli = new CountingHeli(type.GetRef());
    heli->SetTrueSide(TEast);
    center = new AICenter(TEast, 1);
    center->SetFriendship(TWest, 0.0f);
    group = new AIGroup();
    center->AddGroup(group);
    gunner = new Person();
    gunner->SetBrain(new AIBrain(gunner.GetRef()));
    group->AddUnit(gunner->GetBrain());
    heli->GetInGunner(gunner.GetRef(), false);
    WeaponsState& weapons = heli->Turrets()[0]->GetWeapons();
    weapons.magazineSlots.resize(1);
    // A gun that hits half its shots out to 500 m, each hit harming a truck.
    Ref<WeaponModeType> mode(new WeaponModeType("gun"));
    mode->autoFire = true;
    mode->midRange = 250.0f;
    mode->maxRange = 500.0f;
    mode->minRangeProbab = mode->midRangeProbab = mode->maxRangeProbab = 0.5f;
    weapons.magazineSlots[0].weaponMode = mode;
    Ref<MagazineType> rounds(new MagazineType("GunnerHeliRounds", 100));
    rounds->ammo = new AmmoType("GunnerHeliBullet");
    rounds->ammo->hit = 10.0f;
    weapons.magazineSlots[0].magazine = new Magazine(rounds.GetRef());
    weapons.magazineSlots[0].magazine->SetAmmo(100);
    weapons.currentWeapon = 0;
    weapons.firePrepareOnly = false;
    heli->fireState = EntityAIFull::kFireInit;
  }
  // A target of the side at the distance ahead, known to the group (or not).
  TargetNormal* Know(int side, float distance, bool known = true) {
    Ref<EntityAIType> truck(new EntityAIType("truck"));
    truck->cost = 10.0f;
    truck->_armor = 3.0f;
    Ref<EntityAI> object(new EntityAI(truck.GetRef()));
    object->SetPosition(Vector3(0, 0, distance));
    objects.Add(Ref<Entity>(object.GetRef()));
    TargetNormal* t = group->GetTargets().Add(0, new TargetNormal(object.GetRef()));
    t->side = side;
    t->isKnown = known;
    t->delay = now - 1.0f;
    return t;
  }
  TurretContext Seat() { return heli->Turrets()[0]->Context(); }

  Ref<HelicopterType> type;
  Ref<CountingHeli> heli;
  Ref<AICenter> center;
  Ref<AIGroup> group;
  Ref<Person> gunner;
  RefArray<Entity> objects;
};

TEST_F(HelicopterGunner, WithoutAFireTargetTheSeatStandsDown) {
  TurretContext seat = Seat();
  heli->AIGunner(seat, 0.1f);
  EXPECT_EQ(seat.weapons->currentWeapon, -1);
  EXPECT_EQ(seat.weapons->fireTarget.GetLink(), nullptr);
  EXPECT_EQ(heli->shots, 0);
}

TEST_F(HelicopterGunner, AFireTargetBeyondReachGivesWayToTheFirstWellKnownEnemyInReach) {
  TargetNormal* far = Know(TWest, 1000.0f);
  Know(TWest, 100.0f, false);         // not known: passed over
  Know(TWest, 800.0f);                // known but beyond reach too
  TargetNormal* near = Know(TWest, 200.0f);
  Know(TWest, 150.0f);                // in reach, but after the first one found
  TurretContext seat = Seat();
  seat.weapons->fireTarget = SoftLink<Object>(far->GetObject());
  heli->AIGunner(seat, 0.1f);
  EXPECT_EQ(heli->shots, 1);
  EXPECT_EQ(heli->lastTarget, near->GetObject());
  EXPECT_EQ(heli->fireState, EntityAIFull::kFireDone);
  EXPECT_EQ(heli->fireStateDelay, now + 5.0f);
}

TEST_F(HelicopterGunner, AShotAtTheFireTargetHoldsTheFireStateForFiveSeconds) {
  TargetNormal* enemy = Know(TWest, 300.0f);
  TurretContext seat = Seat();
  seat.weapons->fireTarget = SoftLink<Object>(enemy->GetObject());
  heli->AIGunner(seat, 0.1f);
  ASSERT_EQ(heli->shots, 1);
  EXPECT_EQ(heli->lastTarget, enemy->GetObject());
  EXPECT_EQ(heli->fireState, EntityAIFull::kFireDone);
  EXPECT_EQ(heli->fireStateDelay, now + 5.0f);
}

}  // namespace
