// A crewed vehicle's AI gunner weighs each known enemy by the attack his weapon would make on
// it, the blast of its round around the target included: of two targets alike he takes the one
// whose blast also hits another enemy, and leaves the one whose blast would hit a friend.

#include <gtest/gtest.h>

#include "ai_fixture.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"

namespace {

using ai_test::AITest;

// The vehicle's own weighing and aiming; a shot, should the gun come to bear, is not launched.
class BlastGunnerVehicle : public Transport {
public:
  explicit BlastGunnerVehicle(TransportType* type) : Transport(type) {}
  bool FireWeapon(TurretContext&, int, Entity*) override { return true; }
};

class TransportGunnerBlast : public AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    type = new TransportType("tank");
    type->cost = 100.0f;
    type->turretTypes = {Ref<TurretType>(new TurretType(true))};
    vehicle = new BlastGunnerVehicle(type.GetRef());
    vehicle->SetTrueSide(TEast);
    center = new AICenter(TEast, 1);
    center->SetFriendship(TWest, 0.0f);
    group = new AIGroup();
    center->AddGroup(group);
    gunner = Crew();
    vehicle->GetInGunner(gunner.GetRef(), false);
    // The driver commands, so the gunner picks his own targets in the crew step.
    driver = Crew();
    vehicle->GetInDriver(driver.GetRef(), false);

    // A gun whose shell bursts 5 m round (min(4 x 5, 20 x 5 x 0.05)).
    Ref<WeaponModeType> mode(new WeaponModeType("auto"));
    mode->autoFire = true;
    mode->minRange = 0.0f;
    mode->midRange = 200.0f;
    mode->maxRange = 500.0f;
    mode->minRangeProbab = mode->midRangeProbab = mode->maxRangeProbab = 0.5f;
    mode->reloadTime = 1.0f;
    Ref<MuzzleType> muzzle(new MuzzleType("gun"));
    muzzle->modes.Add(mode);
    Ref<AmmoType> shell(new AmmoType("Sh_Test"));
    shell->simulation = AmmoShotShell;
    shell->hit = 10.0f;
    shell->indirectHit = 20.0f;
    shell->indirectHitRange = 5.0f;
    shell->cost = 2.0f;
    Ref<MagazineType> rounds(new MagazineType("Shells", 20));
    rounds->ammo = shell;
    rounds->initSpeed = 800.0f;
    rounds->maxLeadSpeed = 100.0f;
    MagazineSlot slot;
    slot.weapon = new WeaponType("Gun");
    slot.muzzle = muzzle;
    slot.weaponMode = mode;
    slot.magazine = new Magazine(rounds.GetRef());
    slot.magazine->SetAmmo(20);
    WeaponsState& weapons = vehicle->Turrets()[0]->GetWeapons();
    weapons.magazineSlots = {slot};
    weapons.currentWeapon = 0;

    soldier = new EntityAIType("soldier");
    soldier->cost = 50.0f;
    soldier->_armor = 3.0f;
  }
  Ref<Person> Crew() {
    Ref<Person> person(new Person());
    person->SetBrain(new AIBrain(person.GetRef()));
    group->AddUnit(person->GetBrain());
    return person;
  }
  // A soldier of the side the group knows well at the place.
  TargetNormal* Know(int side, const Vector3& at) {
    Ref<EntityAI> object(new EntityAI(soldier.GetRef()));
    object->SetPosition(at);
    objects.Add(Ref<Entity>(object.GetRef()));
    TargetNormal* t = group->GetTargets().Add(0, new TargetNormal(object.GetRef()));
    t->type = soldier;
    t->side = side;
    t->isKnown = true;
    t->delay = now - 1.0f;
    t->position = at;
    t->posAccuracy = 1.0f;
    t->lastSeen = now;
    return t;
  }
  Object* FireTarget() { return vehicle->Turrets()[0]->GetWeapons().fireTarget.GetLink(); }

  Ref<TransportType> type;
  Ref<BlastGunnerVehicle> vehicle;
  Ref<AICenter> center;
  Ref<AIGroup> group;
  Ref<Person> gunner, driver;
  Ref<EntityAIType> soldier;
  RefArray<Entity> objects;
};

// Two enemies alike, as far off on either side: the one whose blast reaches a second enemy
// 2 m from him wins, though the other comes first in the list (the first wins a tie).
TEST_F(TransportGunnerBlast, TheGunnerTakesTheTargetWhoseBlastHitsAnotherEnemy) {
  TargetNormal* alone = Know(TWest, Vector3(-40, 0, 100));
  TargetNormal* pair = Know(TWest, Vector3(40, 0, 100));
  TargetNormal* beside = Know(TWest, Vector3(42, 0, 100));
  ASSERT_EQ(vehicle->CrewOrderBrain(), driver->GetBrain());
  vehicle->SimulateAI(0.1f, 0);
  const Object* chosen = FireTarget();
  ASSERT_NE(chosen, nullptr);
  EXPECT_NE(chosen, alone->GetObject());
  EXPECT_TRUE(chosen == pair->GetObject() || chosen == beside->GetObject());

  // Weighed alone, the lone enemy is a target the seat can fire at.
  bool canFire = false;
  float lone = 0.0f, paired = 0.0f;
  int slot = -1;
  const TurretContext seat = vehicle->Turrets()[0]->Context();
  ASSERT_TRUE(vehicle->SeatFireResult(seat, *alone, canFire, lone, slot));
  EXPECT_TRUE(canFire);
  EXPECT_EQ(slot, 0);
  ASSERT_TRUE(vehicle->SeatFireResult(seat, *pair, canFire, paired, slot));
  // The second enemy's whole cost: the 20 of the blast against his armour of 3 kill him.
  EXPECT_NEAR(paired - lone, soldier->cost, 1e-3f);
}

// The same two, but a friend stands 2 m from the first in the list: the gunner takes the other.
TEST_F(TransportGunnerBlast, TheGunnerLeavesTheTargetWhoseBlastWouldHitAFriend) {
  TargetNormal* nearFriend = Know(TWest, Vector3(40, 0, 100));
  Know(TEast, Vector3(42, 0, 100));
  TargetNormal* clear = Know(TWest, Vector3(-40, 0, 100));
  vehicle->SimulateAI(0.1f, 0);
  EXPECT_EQ(FireTarget(), clear->GetObject());
  EXPECT_NE(FireTarget(), nearFriend->GetObject());
}

// The search stops after 4 targets that gave a fire result, not after 4 examined: four enemies
// beyond the gun's reach come first in the list, and the fifth, within it, is taken.
TEST_F(TransportGunnerBlast, AFifthTargetInReachIsTakenAfterFourOutOfReach) {
  for (int i = 0; i < 4; i++) Know(TWest, Vector3(static_cast<float>(i) * 50.0f, 0, 5000));
  TargetNormal* inReach = Know(TWest, Vector3(0, 0, 100));
  const TurretContext seat = vehicle->Turrets()[0]->Context();
  bool canFire = true;
  float surplus = 0.0f;
  int slot = 0;
  EXPECT_FALSE(vehicle->SeatFireResult(seat, *group->GetTargets().Get(0, 0), canFire, surplus, slot)) << "none";
  EXPECT_FALSE(canFire);
  EXPECT_EQ(slot, -1);
  vehicle->SimulateAI(0.1f, 0);
  EXPECT_EQ(FireTarget(), inReach->GetObject());
}

// The seat's own search and the weapons it weighs: every weapon when the AI fires, only the
// selected one under the commander's manual fire; it runs only when some weapon that fires on its
// own has rounds, and with none selected that weapon is taken first.
TEST_F(TransportGunnerBlast, TheOwnSearchWeighsTheWeaponsTheCommanderLeavesIt) {
  WeaponsState& weapons = vehicle->Turrets()[0]->GetWeapons();
  // A machine gun beside the cannon: its rounds cost more than the shell, so the cannon is the
  // better choice against a soldier both kill.
  Ref<WeaponModeType> burst(new WeaponModeType("burst"));
  burst->minRange = 0.0f;
  burst->midRange = 200.0f;
  burst->maxRange = 500.0f;
  burst->minRangeProbab = burst->midRangeProbab = burst->maxRangeProbab = 0.5f;
  burst->reloadTime = 1.0f;
  Ref<MuzzleType> barrel(new MuzzleType("mg"));
  barrel->modes.Add(burst);
  Ref<AmmoType> bullet(new AmmoType("B_Test"));
  bullet->simulation = AmmoShotBullet;
  bullet->hit = 10.0f;
  bullet->cost = 20.0f;
  Ref<MagazineType> belt(new MagazineType("Belt", 100));
  belt->ammo = bullet;
  belt->initSpeed = 900.0f;
  belt->maxLeadSpeed = 100.0f;
  MagazineSlot mg;
  mg.weapon = new WeaponType("MG");
  mg.muzzle = barrel;
  mg.weaponMode = burst;
  mg.magazine = new Magazine(belt.GetRef());
  weapons.magazineSlots.push_back(mg);
  WeaponModeType& cannonMode = *weapons.magazineSlots[0].weaponMode;
  TargetNormal* enemy = Know(TWest, Vector3(0, 0, 100));
  const struct {
    const char* what;
    bool manualFire;
    int selected, shells, belt;
    bool mgAutoFire;
    int weapon;
    bool targetChosen;
  } cases[] = {
      {"the AI's own choice: the cannon", false, 1, 20, 100, true, 0, true},
      {"manual fire: the selected machine gun stays", true, 1, 20, 100, true, 1, true},
      {"none selected: the first loaded weapon that fires on its own", true, -1, 0, 100, true, 1, true},
      {"no weapon that fires on its own has rounds: no search", false, -1, 0, 100, false, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vehicle->manualFire = c.manualFire;
    weapons.currentWeapon = c.selected;
    weapons.fireTarget = SoftLink<Object>();
    weapons.magazineSlots[0].magazine->SetAmmo(c.shells);
    weapons.magazineSlots[1].magazine->SetAmmo(c.belt);
    burst->autoFire = c.mgAutoFire;
    cannonMode.autoFire = true;
    TurretContext seat = vehicle->Turrets()[0]->Context();
    vehicle->GunnerStep(seat, nullptr, 0.1f);
    EXPECT_EQ(weapons.currentWeapon, c.weapon);
    EXPECT_EQ(FireTarget(), c.targetChosen ? enemy->GetObject() : nullptr);
  }
}

}  // namespace
