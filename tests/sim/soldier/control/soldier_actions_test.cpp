// The user actions a soldier carries out himself: charges and mines through the installed charge
// services, the hand gun, the light and laser wishes, and the actions he leaves to the entity;
// his diagnostic line.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "net/network_manager.hpp"
#include "sim/armed/actions/ui_actions.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/diag_text.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/soldier/gear/soldier_charges.hpp"
#include "tests/sim/soldier/gear_fixture.hpp"
#include "tests/sim/soldier/soldier_fixture.hpp"

namespace {

using soldier_test::SoldierFixture;

// Laid charges as the actions see them: one mine within reach, charges of an ammunition.
class FakeCharges : public SoldierChargeServices {
public:
  FakeCharges() : previous_(SetSoldierChargeServices(this)) {}
  ~FakeCharges() override { SetSoldierChargeServices(previous_); }
  Entity* FindNearestMine(const Vector3&, float range, bool activeOnly) override {
    asked.push_back(range);
    return mine;
  }
  const AmmoType* ChargeAmmo(const Entity*) const override { return ammo; }
  int ChargeRounds(const Entity*) const override { return 1; }
  void AddTimer(Entity* charge, float seconds) override { timers.push_back(seconds); }
  void DeleteCharge(Entity* charge) override { deleted.push_back(charge); }
  ChargeKind KindOf(const Entity* charge) const override {
    if (std::find(mines.begin(), mines.end(), charge) != mines.end()) return ChargeKind::Mine;
    return std::find(bombs.begin(), bombs.end(), charge) != bombs.end() ? ChargeKind::TimeBomb : ChargeKind::None;
  }
  float ChargeTimer(const Entity*) const override { return timer; }
  bool IsMineArmed(const Entity*) const override { return armed; }
  void ForChargesNear(const Vector3&, float range, const std::function<void(Entity&)>& visit) override {
    asked.push_back(range);
    for (Entity* e : around) visit(*e);
  }
  std::vector<const Entity*> bombs, mines;
  std::vector<Entity*> around;
  bool armed = true;
  float timer = 2000000.0f;
  Entity* mine = nullptr;
  const AmmoType* ammo = nullptr;
  std::vector<float> asked, timers;
  std::vector<Entity*> deleted;

private:
  SoldierChargeServices* previous_;
};

class SoldierActions : public SoldierFixture {
protected:
  std::string Graphs() const override {
    // Standing, the Combat action plays the move "A".
    std::string graphs = SoldierFixture::Graphs();
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"WalkF = \"\"; Salute = \"\"; };", "WalkF = \"\"; Salute = \"\"; Combat = \"\"; };"},
                                   {"WalkF = \"\"; Salute = \"\"; };", "WalkF = \"\"; Salute = \"\"; Combat = \"\"; };"},
                                   {"WalkF = \"Walk\";", "WalkF = \"Walk\"; Combat = \"A\";"}}) {
      const size_t at = graphs.find(from);
      if (at != std::string::npos) graphs.replace(at, from.size(), to);
    }
    return graphs + R"(
class CfgMagazines {
  class PipeBomb { type = 512; count = 1; };
  class MineMagazine { type = 512; count = 1; };
};
)";
  }
  void SetUp() override {
    SoldierFixture::SetUp();
    type_->_weaponSlots = 0x400;  // four magazine slots
    charge_ = new Entity(nullptr);
  }
  void TearDown() override {
    MagazineTypes().Clear();
    SoldierFixture::TearDown();
  }
  int Carried(const char* name) const {
    int n = 0;
    for (const Ref<Magazine>& m : man_->GetWeapons().magazines) n += m && m->GetType()->GetName() == name;
    return n;
  }
  FakeCharges charges_;
  Ref<Entity> charge_;
};

TEST_F(SoldierActions, DeactivatedChargeGoesThroughItsServicesAndGivesOneMagazine) {
  Ref<AmmoType> plain(new AmmoType("PlainCharge"));
  charges_.ammo = plain.GetRef();
  // His own placed charge and another: only the deactivated one leaves his list.
  Ref<Entity> other(new Entity(nullptr));
  man_->pipeBombs.Add(Man::PlacedCharge{SoftLink<Entity>(other.GetRef()), 1.0f});
  man_->pipeBombs.Add(Man::PlacedCharge{SoftLink<Entity>(charge_.GetRef()), 1.0f});
  man_->PerformAction(ActionObject(ATDeactivate, nullptr, charge_.GetRef()), man_->GetBrain());
  ASSERT_EQ(man_->pipeBombs.Size(), 1);
  EXPECT_EQ(man_->pipeBombs[0].shot.GetLink(), other.GetRef());
  ASSERT_EQ(charges_.deleted.size(), 1u);
  EXPECT_EQ(charges_.deleted[0], charge_.GetRef());
  EXPECT_EQ(Carried("PipeBomb"), 1) << "an ammunition without a magazine name gives a PipeBomb";

  // Setting the timer adds 30 s (the services start an unset one from 0).
  man_->PerformAction(ActionObject(ATSetTimer, nullptr, charge_.GetRef()), man_->GetBrain());
  ASSERT_EQ(charges_.timers.size(), 1u);
  EXPECT_EQ(charges_.timers[0], 30.0f);
}

TEST_F(SoldierActions, TakeMineTakesWhatTheServicesFindWithinThreeMetresWhenItFits) {
  Ref<AmmoType> mineAmmo(new AmmoType("MineAmmo"));
  mineAmmo->defaultMagazine = RStringCT("MineMagazine");
  charges_.ammo = mineAmmo.GetRef();
  man_->PerformAction(ActionBasic(ATTakeMine, nullptr), man_->GetBrain());
  EXPECT_TRUE(charges_.deleted.empty()) << "no mine near";
  ASSERT_EQ(charges_.asked.size(), 1u);
  EXPECT_EQ(charges_.asked[0], 3.0f);

  charges_.mine = charge_.GetRef();
  man_->PerformAction(ActionBasic(ATTakeMine, nullptr), man_->GetBrain());
  EXPECT_EQ(charges_.deleted.size(), 1u);
  EXPECT_EQ(Carried("MineMagazine"), 1);
  // Two slots each: the third would not fit, and the mine stays.
  man_->PerformAction(ActionBasic(ATTakeMine, nullptr), man_->GetBrain());
  EXPECT_EQ(Carried("MineMagazine"), 2);
  man_->PerformAction(ActionBasic(ATTakeMine, nullptr), man_->GetBrain());
  EXPECT_EQ(Carried("MineMagazine"), 2);
  EXPECT_EQ(charges_.deleted.size(), 2u);
}

TEST_F(SoldierActions, LightAndLaserWishesAndADeadUnitDoesNothing) {
  man_->PerformAction(ActionBasic(ATGunLightOn, nullptr), man_->GetBrain());
  man_->PerformAction(ActionBasic(ATIRLaserOn, nullptr), man_->GetBrain());
  EXPECT_TRUE(man_->lightWanted);
  EXPECT_TRUE(man_->irEnable);
  man_->GetBrain()->SetLifeState(AIBrain::kLifeDead);
  man_->PerformAction(ActionBasic(ATGunLightOff, nullptr), man_->GetBrain());
  EXPECT_TRUE(man_->lightWanted);
  man_->GetBrain()->SetLifeState(AIBrain::kLifeAlive);
  man_->PerformAction(ActionBasic(ATGunLightOff, nullptr), man_->GetBrain());
  man_->PerformAction(ActionBasic(ATIRLaserOff, nullptr), man_->GetBrain());
  EXPECT_FALSE(man_->lightWanted);
  EXPECT_FALSE(man_->irEnable);
  man_->PerformAction(ActionBasic(ATGunLightOn, nullptr), nullptr);
  EXPECT_FALSE(man_->lightWanted) << "no unit";
}

using Names = std::vector<std::string>;

// The player's selection as the in-game interface reports it.
class SelectionView : public ArmedViewServices {
public:
  SelectionView() : previous_(SetArmedViewServices(this)) {}
  ~SelectionView() override { SetArmedViewServices(previous_); }
  void PlayerSelectedUnits(AutoArray<AIBrain*>& units) const override {
    for (AIBrain* unit : selected) units.Add(unit);
  }
  std::vector<AIBrain*> selected;

private:
  ArmedViewServices* previous_;
};

// A soldier of the type holding one weapon whose only muzzle is selected.
Ref<Soldier> Holding(ManType& type, Ref<MuzzleType> muzzle) {
  Ref<Soldier> man(new Soldier(&type, 0));
  man->SetBrain(new AIBrain(man.GetRef()));
  Ref<WeaponType> weapon(new WeaponType(muzzle->GetName().CStr()));
  weapon->type = 1;
  weapon->muzzles.Add(muzzle);
  WeaponsState& weapons = man->GetWeapons();
  weapons.weapons.push_back(weapon);
  MagazineSlot slot;
  slot.weapon = weapon;
  slot.muzzle = muzzle;
  weapons.magazineSlots.push_back(slot);
  weapons.currentWeapon = weapons.SlotCount() - 1;
  return man;
}

std::vector<std::string> LaserAndLightActions(Man& man) {
  UIActions actions;
  man.GetActions(actions, man.GetBrain(), true);
  std::vector<std::string> names;
  for (int i = 0; i < actions.Size(); i++) {
    const UIActionType type = actions[i].action->GetType();
    if (type == ATIRLaserOn || type == ATIRLaserOff || type == ATGunLightOn || type == ATGunLightOff) {
      names.emplace_back(UIActionTypeName(type));
    }
  }
  return names;
}

// The player is offered the laser and the light his selected units can switch, on until the
// first of them found with either on; performing switches him and them.
TEST_F(SoldierActions, LasersAndLightsGoOverThePlayersSelectedUnits) {
  Ref<MuzzleType> laserMuzzle(new MuzzleType("LaserRifle"));
  laserMuzzle->irDistance = 100.0f;
  Ref<MuzzleType> lightMuzzle(new MuzzleType("LightRifle"));
  lightMuzzle->flashLight = new FlashLigthInfo();
  Ref<Soldier> laser = Holding(*type_, laserMuzzle);
  Ref<Soldier> light = Holding(*type_, lightMuzzle);
  Ref<Soldier> bare = Holding(*type_, new MuzzleType("PlainRifle"));
  SelectionView view;
  man_->GetBrain()->SetPlayer(true);
  EXPECT_TRUE(LaserAndLightActions(*man_).empty()) << "nothing selected";
  view.selected = {bare->GetBrain()};
  EXPECT_TRUE(LaserAndLightActions(*man_).empty()) << "neither laser nor light";
  view.selected = {bare->GetBrain(), light->GetBrain(), laser->GetBrain()};
  EXPECT_EQ(LaserAndLightActions(*man_), (Names{"IRLaserOn", "GunLightOn"}));

  man_->PerformAction(ActionBasic(ATIRLaserOn, man_.GetRef()), man_->GetBrain());
  EXPECT_TRUE(man_->irEnable);
  EXPECT_TRUE(laser->irEnable);
  EXPECT_FALSE(light->irEnable) << "no laser";
  laser->ir = true;  // his own step switches it on
  EXPECT_EQ(LaserAndLightActions(*man_), (Names{"IRLaserOff", "GunLightOn"}));
  man_->PerformAction(ActionBasic(ATGunLightOn, man_.GetRef()), man_->GetBrain());
  EXPECT_TRUE(light->lightWanted);
  EXPECT_FALSE(laser->lightWanted) << "no light";
  EXPECT_FALSE(bare->lightWanted);
  // The scan stops at the light: the laser behind it is not seen.
  EXPECT_EQ(LaserAndLightActions(*man_), (Names{"GunLightOff"}));
  man_->PerformAction(ActionBasic(ATGunLightOff, man_.GetRef()), man_->GetBrain());
  EXPECT_FALSE(light->lightWanted);

  // An AI soldier has no selection; nor does his action switch the player's.
  man_->GetBrain()->SetPlayer(false);
  EXPECT_TRUE(LaserAndLightActions(*man_).empty());
  man_->PerformAction(ActionBasic(ATIRLaserOff, man_.GetRef()), man_->GetBrain());
  EXPECT_FALSE(man_->irEnable);
  EXPECT_TRUE(laser->irEnable);
  for (Soldier* s : {laser.GetRef(), light.GetRef(), bare.GetRef()}) s->SetBrain(nullptr);
}

// A campaign's weapon pool that marks bodies, with its list of marked ones.
class MarkingView : public ArmedViewServices {
public:
  MarkingView() : previous_(SetArmedViewServices(this)) {}
  ~MarkingView() override { SetArmedViewServices(previous_); }
  bool MarksWeapons() const override { return on; }
  bool IsMarked(const Entity* entity) const override {
    return std::find(marked.begin(), marked.end(), entity) != marked.end();
  }
  void MarkEntity(Entity* entity) override { marked.push_back(entity); }
  bool on = true;
  std::vector<const Entity*> marked;

private:
  ArmedViewServices* previous_;
};

// A body with gear is offered for marking while the pool marks and he is not marked yet;
// performing marks him once.
TEST_F(SoldierActions, ABodyWithGearIsOfferedForMarkingOnce) {
  Ref<Soldier> body(new Soldier(type_.GetRef(), 0));
  body->SetBrain(new AIBrain(body.GetRef()));
  body->SetDamage(1.0f);
  auto marks = [&] {
    UIActions actions;
    body->GetActions(actions, man_->GetBrain(), false);
    return actions.Find(ATMarkEntity) != nullptr;
  };
  {
    // Without a campaign nothing is marked.
    Ref<WeaponType> rifle = WeaponTypes().New("MarkRifle");
    body->GetWeapons().AddWeapon(nullptr, rifle.GetRef(), false, false);
    EXPECT_FALSE(marks());
  }
  MarkingView view;
  EXPECT_TRUE(marks());
  body->GetWeapons().weapons.clear();
  EXPECT_FALSE(marks()) << "nothing to mark";
  body->GetWeapons().AddWeapon(nullptr, WeaponTypes().New("MarkRifle").GetRef(), false, false);
  view.on = false;
  EXPECT_FALSE(marks());
  view.on = true;
  UIActions actions;
  body->GetActions(actions, man_->GetBrain(), false);
  ASSERT_NE(actions.Find(ATMarkEntity), nullptr);
  body->PerformAction(*actions.Find(ATMarkEntity)->action, man_->GetBrain());
  EXPECT_EQ(view.marked, (std::vector<const Entity*>{body.GetRef()}));
  EXPECT_FALSE(marks()) << "marked already";
  body->SetBrain(nullptr);
  WeaponTypes().Clear();
}

// The actions of a soldier's own that he is offered himself (the armed entity's weapon
// switching left out).
std::vector<std::string> OwnActions(Man& man) {
  static const std::vector<std::string> kOwn = {
      "WeaponInHand", "WeaponOnBack", "HandGunOn", "HandGunOnStand", "HandGunOff", "HandGunOffStand", "Salute",
      "SitDown", "TouchOff", "StartTimer", "SetTimer", "Deactivate", "PutBag", "Assemble", "DeactivateMine",
      "TakeMine"};
  UIActions actions;
  man.GetActions(actions, man.GetBrain(), true);
  std::vector<std::string> names;
  for (int i = 0; i < actions.Size(); i++) {
    const std::string name = UIActionTypeName(actions[i].action->GetType());
    if (std::find(kOwn.begin(), kOwn.end(), name) != kOwn.end()) names.push_back(name);
  }
  return names;
}

std::vector<std::string> Text(Man& man, const Action& action, bool* shown = nullptr) {
  std::vector<RStringCT> arguments;
  const bool ok = man.GetActionText(arguments, action, man.GetBrain());
  if (shown) *shown = ok;
  std::vector<std::string> out;
  for (const RStringCT& a : arguments) out.emplace_back(a.CStr());
  return out;
}

// The player's soldier standing (weapon on his back) is offered his rifle in hand, the hand gun
// and the salute his move allows; an AI soldier only the salute.
TEST_F(SoldierActions, TheStandingPlayerIsOfferedHisWeaponTheHandGunAndHisMoves) {
  Ref<WeaponType> rifle = WeaponTypes().New("OwnRifle");
  rifle->type = 1;
  rifle->displayName = RStringCT("Own rifle");
  Ref<WeaponType> pistol = WeaponTypes().New("OwnPistol");
  pistol->type = 2;
  pistol->displayName = RStringCT("Own pistol");
  man_->GetWeapons().AddWeapon(nullptr, rifle.GetRef(), false, false);
  EXPECT_EQ(OwnActions(*man_), (Names{"Salute"})) << "an AI soldier";
  man_->GetBrain()->SetPlayer(true);
  EXPECT_EQ(OwnActions(*man_), (Names{"WeaponInHand", "Salute"}));
  man_->GetWeapons().AddWeapon(nullptr, pistol.GetRef(), false, false);
  EXPECT_EQ(OwnActions(*man_), (Names{"WeaponInHand", "HandGunOnStand", "Salute"}));
  man_->SelectHandGun(true);
  UIActions actions;
  man_->GetActions(actions, man_->GetBrain(), true);
  std::vector<std::string> weapons;
  for (int i = 0; i < actions.Size(); i++) {
    if (const auto* a = dynamic_cast<const ActionWeapon*>(actions[i].action.GetRef())) {
      weapons.push_back(std::string(UIActionTypeName(a->GetType())) + " " + a->GetWeapon().CStr());
    }
  }
  EXPECT_EQ(weapons, (Names{"WeaponInHand OwnPistol", "HandGunOffStand OwnRifle"}));

  // The menu texts name the weapons; a hand gun action without the hand gun is not shown.
  EXPECT_EQ(Text(*man_, ActionWeapon(ATHandGunOffStand, man_.GetRef(), RStringCT("OwnRifle"))), (Names{"Own rifle"}));
  bool shown = true;
  EXPECT_TRUE(Text(*man_, ActionWeapon(ATWeaponInHand, man_.GetRef(), RStringCT("NoSuchGun")), &shown).empty());
  EXPECT_FALSE(shown);
  man_->GetWeapons().RemoveWeapon(nullptr, pistol.GetRef(), false);
  Text(*man_, ActionWeapon(ATHandGunOn, man_.GetRef(), RStringCT("OwnPistol")), &shown);
  EXPECT_FALSE(shown);
  // The actions of his moves are shown with their type's text alone.
  for (const UIActionType type : {ATSitDown, ATSalute, ATSurrender, ATGetOver}) {
    shown = false;
    EXPECT_TRUE(Text(*man_, ActionBasic(type, man_.GetRef()), &shown).empty()) << UIActionTypeName(type);
    EXPECT_TRUE(shown) << UIActionTypeName(type);
  }
  man_->GetBrain()->SetPlayer(false);
  WeaponTypes().Clear();
}

// His charges: TouchOff while one lies within 300 m; the timer and Deactivate for the one
// within 3 m; a dead link is dropped; touching off leaves a charge beyond 300 m laid.
TEST_F(SoldierActions, HisChargesOfferTouchOffWithin300MetresAndTheTimerWithinThree) {
  Ref<Entity> far(new Entity(nullptr));
  Ref<Entity> near(new Entity(nullptr));
  charges_.bombs = {far.GetRef(), near.GetRef()};
  {
    Ref<Entity> gone(new Entity(nullptr));
    man_->pipeBombs.Add(Man::PlacedCharge{SoftLink<Entity>(gone.GetRef()), 1.0f});
  }
  man_->pipeBombs.Add(Man::PlacedCharge{SoftLink<Entity>(far.GetRef()), 1.0f});
  struct Case {
    float farAt;
    Names offered;
  } cases[] = {{250.0f, {"Salute", "TouchOff"}}, {301.0f, {"Salute"}}};
  for (const Case& c : cases) {
    far->SetPosition(Vector3(c.farAt, 0.0f, 0.0f));
    EXPECT_EQ(OwnActions(*man_), c.offered) << c.farAt;
  }
  EXPECT_EQ(man_->pipeBombs.Size(), 1) << "the dead link is dropped";

  man_->pipeBombs.Add(Man::PlacedCharge{SoftLink<Entity>(near.GetRef()), 1.0f});
  near->SetPosition(Vector3(1.0f, 0.0f, 0.0f));
  charges_.timer = 1000001.0f;
  EXPECT_EQ(OwnActions(*man_), (Names{"Salute", "TouchOff", "StartTimer", "Deactivate"}));
  charges_.timer = 1000000.0f;
  EXPECT_EQ(OwnActions(*man_), (Names{"Salute", "TouchOff", "SetTimer", "Deactivate"}));
  EXPECT_EQ(Text(*man_, ActionObject(ATStartTimer, man_.GetRef(), near.GetRef())), (Names{"30"}));
  EXPECT_EQ(Text(*man_, ActionObject(ATSetTimer, man_.GetRef(), near.GetRef())), (Names{"30", "1000000"}));
  EXPECT_EQ(Text(*man_, ActionBasic(ATTouchOff, man_.GetRef())), (Names{"1"})) << "the far one is beyond 300 m";
  bool shown = true;
  Text(*man_, ActionObject(ATStartTimer, man_.GetRef(), man_.GetRef()), &shown);
  EXPECT_FALSE(shown) << "no bomb";

  man_->PerformAction(ActionBasic(ATTouchOff, man_.GetRef()), man_->GetBrain());
  ASSERT_EQ(man_->pipeBombs.Size(), 1);
  EXPECT_EQ(man_->pipeBombs[0].shot.GetLink(), far.GetRef());
}

// A soldier who may deactivate mines is offered the mines and, as an engineer, one foreign
// charge around him: DeactivateMine for an armed mine, TakeMine while its magazine fits.
TEST_F(SoldierActions, AMineClearerIsOfferedTheMinesAndChargesAroundHim) {
  Ref<AmmoType> mineAmmo(new AmmoType("MineAmmo"));
  mineAmmo->defaultMagazine = RStringCT("MineMagazine");
  charges_.ammo = mineAmmo.GetRef();
  Ref<Entity> mine(new Entity(nullptr)), bomb(new Entity(nullptr)), other(new Entity(nullptr));
  charges_.mines = {mine.GetRef()};
  charges_.bombs = {bomb.GetRef(), other.GetRef()};
  charges_.around = {bomb.GetRef(), mine.GetRef(), other.GetRef()};
  EXPECT_EQ(OwnActions(*man_), (Names{"Salute"})) << "his type may not";
  type_->canDeactivateMines = true;
  EXPECT_EQ(OwnActions(*man_), (Names{"Salute", "DeactivateMine", "TakeMine"}));
  EXPECT_EQ(charges_.asked.back(), 3.0f);
  type_->_engineer = true;
  charges_.armed = false;
  EXPECT_EQ(OwnActions(*man_), (Names{"Salute", "Deactivate", "TakeMine"}));
  // Two mine magazines fill his slots: a third is not offered.
  man_->PerformAction(ActionBasic(ATTakeMine, nullptr), man_->GetBrain());
  charges_.mine = mine.GetRef();
  man_->PerformAction(ActionBasic(ATTakeMine, nullptr), man_->GetBrain());
  man_->PerformAction(ActionBasic(ATTakeMine, nullptr), man_->GetBrain());
  ASSERT_EQ(Carried("MineMagazine"), 2);
  EXPECT_EQ(OwnActions(*man_), (Names{"Salute", "Deactivate"}));
  type_->canDeactivateMines = false;
  type_->_engineer = false;
}


// Putting the hand gun away standing, he takes up Combat with his rifle.
TEST_F(SoldierActions, PuttingTheHandGunAwayStandingTakesUpTheRifleInCombat) {
  Ref<WeaponType> rifle = WeaponTypes().New("BackRifle");
  rifle->type = 1;
  Ref<WeaponType> pistol = WeaponTypes().New("BackPistol");
  pistol->type = 2;
  man_->GetWeapons().AddWeapon(nullptr, rifle.GetRef(), false, false);
  man_->GetWeapons().AddWeapon(nullptr, pistol.GetRef(), false, false);
  man_->SelectHandGun(true);
  ASSERT_TRUE(man_->handGun);
  man_->PerformAction(ActionWeapon(ATHandGunOffStand, man_.GetRef(), RStringCT("BackRifle")), man_->GetBrain());
  ASSERT_GT(man_->QueuedMoves().Size(), 0);
  EXPECT_EQ(man_->QueuedMoves()[man_->QueuedMoves().Size() - 1].id, Move("A"));
  WeaponTypes().Clear();
}

// A context that counts its cancellations.
class CountedContext : public ActionContextBase {
public:
  void NotifyCancel() override { cancels++; }
  int cancels = 0;
};

// CancelAction: the first queued request with an action goes (the others stay); then the
// external move's action, the next request following it; the running move's action first of all.
TEST_F(SoldierActions, CancelActionCancelsTheRunningThenTheExternalThenTheFirstQueuedAction) {
  Ref<CountedContext> queued(new CountedContext), external(new CountedContext), running(new CountedContext);
  const int walk = man_->GetManType()->GetMovesType()->GetMoveIndex("Walk");
  ASSERT_GE(walk, 0);
  man_->PlayMove(RStringCT("Walk"));
  man_->PlayMove(RStringCT("Walk"), queued.GetRef());
  man_->PlayMove(RStringCT("Walk"));
  const ActionBasic cancel(ATCancelAction, man_.GetRef());
  man_->PerformAction(cancel, man_->GetBrain());
  EXPECT_EQ(queued->cancels, 1);
  ASSERT_EQ(man_->QueuedMoves().Size(), 2);
  EXPECT_FALSE(man_->QueuedMoves()[0].context || man_->QueuedMoves()[1].context);

  man_->Moves().SetExternalMove(MoveRef(walk, external.GetRef()));
  man_->PerformAction(cancel, man_->GetBrain());
  EXPECT_EQ(external->cancels, 1);
  EXPECT_EQ(man_->Moves().GetExternalMove().context, nullptr);
  EXPECT_EQ(man_->Moves().GetExternalMove().id, walk) << "the next request follows";
  EXPECT_EQ(man_->QueuedMoves().Size(), 1);

  man_->Moves().SetExternalMove(MoveRef(walk, external.GetRef()));
  man_->MovesBlend().primary.move.context = running.GetRef();
  man_->PerformAction(cancel, man_->GetBrain());
  EXPECT_EQ(running->cancels, 1);
  EXPECT_EQ(external->cancels, 1) << "the running move's action alone is cancelled";
  EXPECT_EQ(queued->cancels, 1);
  man_->MovesBlend().primary.move.context.Free();
}

// A body simulated here is hidden at once; one owned elsewhere is hidden through its owner.
class HideRequests : public INetworkManager {
public:
  void AskForHideBody(Person* body) override { asked.push_back(body); }
  std::vector<Person*> asked;
};

TEST_F(SoldierActions, HidingABodyOwnedElsewhereAsksItsOwner) {
  HideRequests session;
  INetworkManager* const previous = SetNetworkManager(&session);
  Ref<Soldier> local = new Soldier(type_.GetRef(), 0), remote = new Soldier(type_.GetRef(), 0);
  remote->SetLocal(false);
  man_->PerformAction(ActionObject(ATHideBody, local.GetRef(), nullptr), man_->GetBrain());
  man_->PerformAction(ActionObject(ATHideBody, remote.GetRef(), nullptr), man_->GetBrain());
  EXPECT_EQ(local->hideBodyWanted, 1.0f);
  EXPECT_EQ(remote->hideBodyWanted, 0.0f);
  EXPECT_EQ(session.asked, std::vector<Person*>{remote.GetRef()});
  SetNetworkManager(previous);
}

// The line names the weapon he fires at his target, "Prep" while none is chosen or he only
// prepares to fire, with the walking speed he wants in km/h; the armed entity's line follows.
TEST_F(SoldierActions, TheDiagnosticLineNamesTheWeaponHeFiresAndHisWantedWalkingSpeed) {
  type_->_weaponSlots = 0x1;
  man_->GetWeapons().AddWeapon(man_.GetRef(), gear_test::SlottedWeapon("Rifle", 1).GetRef(), false, true);
  ASSERT_EQ(man_->GetWeapons().magazineSlots.size(), 1u);
  man_->walkSpeedWanted = 2.5f;
  ::DiagText base;
  man_->EntityAI::DiagText(base);
  const struct {
    int fireMode;
    bool prepareOnly;
    const char* start;
  } kCases[] = {{-1, false, "Prep spdw 9.0 "}, {0, true, "Prep spdw 9.0 "}, {0, false, "Rifle spdw 9.0 "},
                {3, false, "Prep spdw 9.0 "}};
  for (const auto& c : kCases) {
    man_->GetWeapons().fireMode = c.fireMode;
    man_->GetWeapons().firePrepareOnly = c.prepareOnly;
    ::DiagText line;
    man_->DiagText(line);
    EXPECT_EQ(std::string(line.Text()), std::string(c.start) + base.Text()) << c.fireMode << c.prepareOnly;
  }
}

}  // namespace
