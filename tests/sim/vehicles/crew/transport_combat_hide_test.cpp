// The crew's hatches in a vehicle that hides its crew in combat: all at once when the commander
// goes to or leaves combat.

#include <gtest/gtest.h>

#include <string>

#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace transport_combat_hide_test {

// A crewman with his own unit who remembers the last move he was told to play.
class Crewman : public Person {
public:
  static Ref<Crewman> Make() {
    Ref<Crewman> man(new Crewman());
    man->SetBrain(new AIBrain(man.GetRef()));
    return man;
  }
  void SwitchActionByName(const RStringCT& action, ActionContextBase*, bool) override {
    lastAction = action.CStr() ? action.CStr() : "";
  }
  std::string lastAction;
};

// A tank with a driver, a gunner (turret 0), a commander in his cupola (turret 1) and an
// observer in a turret without weapons (turret 2); every hatch starts open.
struct Tank {
  Ref<TransportType> type{new TransportType("tank")};
  Ref<Transport> tank;
  Ref<Crewman> driver = Crewman::Make(), gunner = Crewman::Make(), commander = Crewman::Make(),
               observer = Crewman::Make();

  explicit Tank(bool hides = true) {
    Ref<TurretType> gun(new TurretType(true)), cupola(new TurretType(false, true)), watch(new TurretType());
    cupola->commanding = 2.0f;
    for (TurretType* t : {gun.GetRef(), cupola.GetRef(), watch.GetRef()}) {
      t->canHideGunner = true;
      t->gunnerAction = "GunnerOut";
      t->gunnerInAction = "GunnerIn";
    }
    type->turretTypes = {gun, cupola, watch};
    type->hideProxyInCombat = hides;
    type->driverAction = "DriverOut";
    type->driverInAction = "DriverIn";
    tank = new Transport(type.GetRef());
    tank->GetInDriver(driver.GetRef(), false);
    tank->GetInGunner(gunner.GetRef(), false);
    tank->GetInCommander(commander.GetRef(), false);
    tank->GetInTurret(tank->Turrets()[2].get(), observer.GetRef(), false);
    tank->SetEffectiveCommander(commander.GetRef());
    // The gunner's seat is armed (his is the gunner's step, the observer's is not).
    WeaponsState& weapons = tank->Turrets()[0]->GetWeapons();
    Ref<WeaponType> weapon(new WeaponType("cannon"));
    MagazineSlot slot;
    slot.weapon = weapon;
    slot.weaponMode = new WeaponModeType("cannon");
    slot.magazine = new Magazine(new MagazineType("cannon", 10));
    weapons.weapons.push_back(weapon);
    weapons.magazineSlots.push_back(slot);
    SetAllHatches(0.0f);
    for (Crewman* man : {driver.GetRef(), gunner.GetRef(), commander.GetRef(), observer.GetRef()}) {
      man->lastAction.clear();
    }
  }
  TransportVisualState& State() { return *DynCast<TransportVisualState>(tank->GetVisualState()); }
  void SetAllHatches(float hidden) {
    tank->driverHiddenWanted = hidden;
    State().driverHidden = hidden;
    for (size_t i = 0; i < 3; i++) {
      tank->Turrets()[i]->crewHiddenWanted = hidden;
      State().turrets[i].crewHidden = hidden;
    }
  }
  // The wanted and the drawn hatch of the driver (-1) or a turret must agree.
  float Hatch(int seat) {
    const float wanted = seat < 0 ? tank->driverHiddenWanted : tank->Turrets()[seat]->crewHiddenWanted;
    const float drawn = seat < 0 ? State().driverHidden : State().turrets[seat].crewHidden;
    EXPECT_EQ(wanted, drawn) << "seat " << seat;
    return wanted;
  }
};

// The commander's combat mode sets every hatch at once, the seat's flags overriding it; each
// crewman plays his seat's move for his new hatch.
TEST(CombatHide, TheCommandersCombatModeSetsEveryHatchAtOnce) {
  const struct {
    const char* name;
    int mode;
    bool forceDriver, forceGunner, gunCanHide;
    float driver, gun, cupola;
  } cases[] = {
      {"combat turns all in", AIBrain::kCombatCombat, false, false, true, 1, 1, 1},
      {"aware is above safe", AIBrain::kCombatAware, false, false, true, 1, 1, 1},
      {"safe turns all out", AIBrain::kCombatSafe, false, false, true, 0, 0, 0},
      {"a forced driver stays in", AIBrain::kCombatSafe, true, false, true, 1, 0, 0},
      {"a forced gunner stays in", AIBrain::kCombatSafe, false, true, true, 0, 1, 0},
      {"a gunner who cannot hide is out", AIBrain::kCombatCombat, false, false, false, 1, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tank t;
    t.SetAllHatches(0.5f);
    t.type->forceHideDriver = c.forceDriver;
    t.type->turretTypes[0]->forceHideGunner = c.forceGunner;
    t.type->turretTypes[0]->canHideGunner = c.gunCanHide;
    t.commander->GetBrain()->SetCombatMode(c.mode);
    t.tank->ApplyCombatHide();
    EXPECT_EQ(t.Hatch(-1), c.driver);
    EXPECT_EQ(t.Hatch(0), c.gun);
    EXPECT_EQ(t.Hatch(1), c.cupola);
    EXPECT_EQ(t.driver->lastAction, c.driver > 0.5f ? "DriverIn" : "DriverOut");
    EXPECT_EQ(t.gunner->lastAction, c.gun > 0.5f ? "GunnerIn" : "GunnerOut");
    EXPECT_EQ(t.commander->lastAction, c.cupola > 0.5f ? "GunnerIn" : "GunnerOut");
  }
  // A type that does not hide its crew, or a vehicle without an effective commander: nothing.
  for (const bool hides : {false, true}) {
    SCOPED_TRACE(hides ? "no commander" : "type keeps its crew out");
    Tank t(hides);
    t.SetAllHatches(0.5f);
    t.commander->GetBrain()->SetCombatMode(AIBrain::kCombatCombat);
    if (hides) {
      for (Crewman* man : {t.driver.GetRef(), t.gunner.GetRef(), t.commander.GetRef(), t.observer.GetRef()}) {
        man->SetBrain(nullptr);
      }
    }
    t.tank->ApplyCombatHide();
    for (int seat = -1; seat < 3; seat++) EXPECT_EQ(t.Hatch(seat), 0.5f) << seat;
    EXPECT_EQ(t.driver->lastAction, "");
  }
}

// The crew step: a turned-out crew whose commander goes to combat is turned in within that one
// step, hatches drawn closed, and turned out again when he leaves it. The first step under a
// commander only takes note of his mode.
TEST(CombatHide, TheCrewStepTurnsTheCrewInAtOnceWhenTheCommanderGoesToCombat) {
  Tank t;
  AIBrain& commander = *t.commander->GetBrain();
  commander.SetCombatMode(AIBrain::kCombatSafe);
  t.tank->SimulateAI(0.01f, 0);
  for (int seat = -1; seat < 3; seat++) EXPECT_EQ(t.Hatch(seat), 0.0f) << seat;
  commander.SetCombatMode(AIBrain::kCombatCombat);
  t.tank->SimulateAI(0.01f, 0);
  for (int seat = -1; seat < 3; seat++) EXPECT_EQ(t.Hatch(seat), 1.0f) << seat;
  EXPECT_EQ(t.gunner->lastAction, "GunnerIn");
  EXPECT_EQ(t.driver->lastAction, "DriverIn");
  commander.SetCombatMode(AIBrain::kCombatSafe);
  t.tank->SimulateAI(0.01f, 0);
  for (int seat = -1; seat < 3; seat++) EXPECT_EQ(t.Hatch(seat), 0.0f) << seat;

  // A new commander already in combat: his first step changes nothing at once.
  Tank other;
  other.commander->GetBrain()->SetCombatMode(AIBrain::kCombatCombat);
  other.SetAllHatches(0.0f);
  other.tank->SimulateAI(0.01f, 0);
  EXPECT_EQ(other.State().driverHidden, 0.0f);
  EXPECT_EQ(other.State().turrets[0].crewHidden, 0.0f);
}

// Contact: the crew's group meets an enemy and goes to combat while the commander's own mode
// stays "SAFE"; the crew turns in at once, and the gunner keeps following the commander's hatch
// in his own step (a gunner forced in stays in whatever the commander does).
TEST(CombatHide, ContactTurnsTheCrewInAndTheGunnerFollowsTheCommandersHatch) {
  Tank t;
  Ref<AIGroup> group(new AIGroup());
  for (Crewman* man : {t.commander.GetRef(), t.driver.GetRef(), t.gunner.GetRef(), t.observer.GetRef()}) {
    group->AddUnit(man->GetBrain());
    man->GetBrain()->SetCombatMode(AIBrain::kCombatSafe);
  }
  t.tank->SimulateAI(0.01f, 0);
  for (int seat = -1; seat < 3; seat++) EXPECT_EQ(t.Hatch(seat), 0.0f) << seat;
  group->EnemyDetected(nullptr);
  ASSERT_EQ(group->GetCombatModeMinor(), AIBrain::kCombatCombat);
  EXPECT_EQ(Transport::CrewCombatMode(*t.commander->GetBrain()), AIBrain::kCombatCombat);
  t.tank->SimulateAI(0.01f, 0);
  for (int seat = -1; seat < 3; seat++) EXPECT_EQ(t.Hatch(seat), 1.0f) << seat;
  // The commander's cupola drawn open again (it closes over the next frames): the gunner
  // follows him out in his step.
  t.State().turrets[1].crewHidden = 0.0f;
  t.tank->SimulateAI(0.01f, 0);
  EXPECT_EQ(t.tank->Turrets()[0]->crewHiddenWanted, 0.0f);
  t.type->turretTypes[0]->forceHideGunner = true;
  t.tank->SimulateAI(0.01f, 0);
  EXPECT_EQ(t.tank->Turrets()[0]->crewHiddenWanted, 1.0f);
  // A careless commander is not raised by his group.
  t.commander->GetBrain()->SetCombatMode(AIBrain::kCombatCareless);
  group->SetCombatModeMinor(AIBrain::kCombatCombat);
  EXPECT_EQ(Transport::CrewCombatMode(*t.commander->GetBrain()), AIBrain::kCombatCareless);
}

// The commander at the armed gun: in the crew step his own hatch follows his combat mode, not
// the hatch he is drawn with, while the crew follows him as drawn.
TEST(CombatHide, TheCommanderAtTheGunKeepsHisOwnHatchInTheCrewStep) {
  Tank t;
  t.tank->SetEffectiveCommander(t.gunner.GetRef());
  t.gunner->GetBrain()->SetCombatMode(AIBrain::kCombatSafe);
  t.tank->SimulateAI(0.01f, 0);
  // Drawn turned in (his hatch still closing) while he wants it open.
  t.State().turrets[0].crewHidden = 1.0f;
  t.tank->SimulateAI(0.01f, 0);
  EXPECT_EQ(t.tank->Turrets()[0]->crewHiddenWanted, 0.0f);
  EXPECT_EQ(t.tank->Turrets()[1]->crewHiddenWanted, 1.0f) << "the cupola follows him";
  EXPECT_EQ(t.tank->driverHiddenWanted, 1.0f) << "so does the driver";
}

}  // namespace transport_combat_hide_test
