// The weapons state of a position: slot layout, adding and removing, selection, heat, magazine
// choice and the saved form; and the entity routines on it: reloading, readiness, lock, the
// ammunition totals and the per-step weapon activity.

#include <gtest/gtest.h>

#include <cmath>

#include <initializer_list>
#include <string>
#include <vector>

#include "app/input/difficulty_settings.hpp"
#include "audio/sound_scene.hpp"
#include "config/archive/param_archive.hpp"
#include "tests/config/config_test_support.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "core/math/random_generator.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/drawing/draw_services.hpp"
#include "entity/entity_services.hpp"
#include "model/lod_shape.hpp"
#include "net/network_manager.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/actions/ui_actions.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/sim/armed/player_view.hpp"
#include "tests/sim/armed/save_magazine_config.hpp"

namespace {

Ref<WeaponModeType> Mode(const char* name, int burst = 1, int multiplier = 1, float reloadTime = 0.1f) {
  Ref<WeaponModeType> mode(new WeaponModeType(name));
  mode->burst = burst;
  mode->multiplier = multiplier;
  mode->reloadTime = reloadTime;
  mode->showToPlayer = true;
  return mode;
}

Ref<MuzzleType> Muzzle(const char* name, std::initializer_list<Ref<WeaponModeType>> modes,
                       std::initializer_list<Ref<MagazineType>> magazines, int primary = 10) {
  Ref<MuzzleType> muzzle(new MuzzleType(name));
  for (const Ref<WeaponModeType>& m : modes) muzzle->modes.Add(m);
  for (const Ref<MagazineType>& m : magazines) muzzle->magazines.Add(m);
  muzzle->primary = primary;
  muzzle->magazineReloadTime = 2.0f;
  return muzzle;
}

Ref<WeaponType> Weapon(const char* name, int type, std::initializer_list<Ref<MuzzleType>> muzzles) {
  Ref<WeaponType> weapon(new WeaponType(name));
  weapon->type = type;
  for (const Ref<MuzzleType>& m : muzzles) weapon->muzzles.Add(m);
  return weapon;
}

Ref<Magazine> Loaded(MagazineType* type, int ammo) {
  Ref<Magazine> magazine(new Magazine(type));
  magazine->SetAmmo(ammo);
  return magazine;
}

class Recorder : public INetworkManager {
public:
  void AskForAmmo(Entity* entity, Turret* turret, int slot, int count) override {
    asks++;
    lastCount = count;
  }
  void AskForSelectWeapon(Entity* entity, Turret* turret, int slot) override { selections.push_back(slot); }
  void WeaponLocked(Entity* target, Entity* shooter, Person* gunner, bool locked) override {
    locks.emplace_back(target, locked);
  }
  void FireWeapon(Entity* entity, Person* gunner, int slot, const Magazine* magazine, Object* target,
                  Object* shot) override {
    fired.push_back({slot, magazine, target});
  }
  void PlaySound(Entity* source, const RStringCT& name, const Vector3& position, float volume, float frequency,
                 float distance, AbstractWave* wave) override {
    sounds.emplace_back(name.CStr());
  }
  struct Fired {
    int slot;
    const Magazine* magazine;
    Object* target;
  };
  int asks = 0;
  int lastCount = 0;
  std::vector<Fired> fired;
  std::vector<std::string> sounds;
  std::vector<std::pair<Entity*, bool>> locks;
  std::vector<int> selections;
};

class WeaponsStateTest : public ::testing::Test {
protected:
  void SetUp() override {
    previousRandom_ = SetWeaponsRandom(&random_);
    bullets_ = new MagazineType("Bullets30", 30);
    bullets_->ammo = new AmmoType(nullptr);
    bullets_->ammo->simulation = AmmoShotBullet;
    bullets_->ammo->cost = 2.0f;
    bullets_->ammo->hit = 10.0f;
    grenades_ = new MagazineType("Grenade1", 1);
    // A rifle with a three-mode main muzzle and a one-mode grenade launcher.
    rifle_ = Weapon("Rifle", kWeaponTypePrimary,
                    {Muzzle("RifleMuzzle", {Mode("Single"), Mode("Burst", 3), Mode("Auto")}, {bullets_}),
                     Muzzle("GL", {Mode("GLSingle")}, {grenades_}, 5)});
  }
  void TearDown() override { SetWeaponsRandom(previousRandom_); }
  // An entity with a unit on foot (a soldier) or without one (a vehicle).
  Ref<EntityAIFull> Soldier() {
    Ref<Person> person(new Person());
    person->SetBrain(new AIBrain(person.GetRef()));
    return Ref<EntityAIFull>(person.GetRef());
  }
  int Count(const char* text) const {
    int n = 0;
    for (const auto& lines : {log_.Warnings(), log_.Reports(), log_.Logs(), log_.Errors()}) {
      for (const std::string& line : lines) n += line.find(text) != std::string::npos ? 1 : 0;
    }
    return n;
  }
  RandomGenerator random_{12345};
  RandomGenerator* previousRandom_ = nullptr;
  Ref<MagazineType> bullets_, grenades_;
  Ref<WeaponType> rifle_;
  test_support::RecordingFrameFunctions log_;
};

TEST_F(WeaponsStateTest, SlotsFollowWeaponsMuzzlesAndModesAndAMuzzleSharesItsMagazine) {
  WeaponsState state;
  state.AddMagazine(nullptr, Loaded(bullets_.GetRef(), 30).GetRef(), false);
  ASSERT_EQ(state.AddWeapon(nullptr, rifle_.GetRef(), true, false), 0);
  ASSERT_EQ(state.SlotCount(), 4);
  EXPECT_EQ(state.visionPars.size(), 4u);
  for (int i = 0; i < 3; i++) EXPECT_EQ(state.magazineSlots[i].magazine, state.magazines[0]) << i;
  EXPECT_EQ(state.magazineSlots[3].magazine, nullptr);
  EXPECT_EQ(state.magazineSlots[3].muzzle->GetName(), "GL");

  // The selection keeps naming the same slot when an earlier weapon goes.
  Ref<WeaponType> pistol = Weapon("Pistol", kWeaponTypeHandGun, {Muzzle("PistolMuzzle", {Mode("P")}, {})});
  WeaponsState two;
  two.AddWeapon(nullptr, pistol.GetRef(), false, false);
  two.AddWeapon(nullptr, rifle_.GetRef(), false, false);
  two.SelectWeapon(nullptr, 3, true);
  two.RemoveWeapon(nullptr, pistol.GetRef(), false);
  EXPECT_EQ(two.SlotCount(), 4);
  EXPECT_EQ(two.currentWeapon, 2);
  EXPECT_EQ(two.CurrentSlot()->weaponMode->GetName(), "Auto");
  two.RemoveWeapon(nullptr, rifle_.GetRef(), true);
  EXPECT_EQ(two.currentWeapon, -1);
  EXPECT_EQ(two.SlotCount(), 0);
}

// Creation fills the weapons once the entity is whole: the new entity's own handlers see them.
class ArmedOnCreation : public EntityAIFull {
public:
  using EntityAIFull::EntityAIFull;
  void OnWeaponsChanged() override { changes++; }
  int changes = 0;
};
class ArmedOnCreationType : public EntityAIType {
public:
  using EntityAIType::EntityAIType;
  Object* CreateEntity(int) override { return new ArmedOnCreation(this); }
};

TEST_F(WeaponsStateTest, CreationFillsTheTypesWeaponsThroughTheEntitysOwnHandlers) {
  Ref<ArmedOnCreationType> type(new ArmedOnCreationType("TestArmedOnCreation"));
  type->_weapons.Add(rifle_);
  type->_magazines.Add(bullets_);
  Ref<Entity> made(CreateEntityOfType(type.GetRef(), 0));
  auto* armed = dynamic_cast<ArmedOnCreation*>(made.GetRef());
  ASSERT_NE(armed, nullptr);
  EXPECT_GT(armed->changes, 0);
  const WeaponsState& weapons = armed->GetWeapons();
  ASSERT_EQ(weapons.SlotCount(), 4);
  ASSERT_NE(weapons.CurrentSlot(), nullptr);
  EXPECT_EQ(weapons.CurrentSlot()->weapon, rifle_.GetRef());
  ASSERT_NE(weapons.CurrentSlot()->magazine, nullptr);
  EXPECT_EQ(weapons.CurrentSlot()->magazine->GetAmmo(), 30);
  // Built by hand, the entity is not armed until asked.
  Ref<ArmedOnCreation> plain(new ArmedOnCreation(type.GetRef()));
  EXPECT_EQ(plain->GetWeapons().SlotCount(), 0);
  plain->InitWeaponsFromType();
  EXPECT_EQ(plain->GetWeapons().SlotCount(), 4);
}

TEST_F(WeaponsStateTest, ADuplicateWeaponIsRefusedOnlyForALivingOwner) {
  Ref<EntityAIFull> owner = Soldier();
  WeaponsState state;
  EXPECT_EQ(state.AddWeapon(owner.GetRef(), rifle_.GetRef(), false, false), 0);
  EXPECT_EQ(state.AddWeapon(owner.GetRef(), rifle_.GetRef(), false, false), -1);
  EXPECT_TRUE(log_.AnyContains("Duplicate weapon Rifle detected for"));
  EXPECT_EQ(state.weapons.size(), 1u);
  owner->SetIsDead(true);
  EXPECT_EQ(state.AddWeapon(owner.GetRef(), rifle_.GetRef(), false, false), 1);
  EXPECT_EQ(state.SlotCount(), 8);
}

TEST_F(WeaponsStateTest, TypeMasksDecideTheHeatClassAndWhatRemovingItemsTakes) {
  struct Case {
    int type;
    float primary, secondary, handGun;
    bool item;
  };
  const Case cases[] = {
      {1, 1.0f / 30, 0, 0, false},
      {4, 0, 1.0f / 30, 0, false},
      {2, 0, 0, 1.0f / 30, false},
      {0x20000, 0, 0, 0, true},
      {0x100000, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    WeaponsState state;
    Ref<WeaponType> weapon = Weapon("W", c.type, {Muzzle("M", {Mode("m")}, {})});
    state.AddWeapon(nullptr, weapon.GetRef(), false, false);
    state.UpdateHeat(c.type, true, 0.0f);
    EXPECT_FLOAT_EQ(state.primaryHeatFactor, c.primary) << c.type;
    EXPECT_FLOAT_EQ(state.secondaryHeatFactor, c.secondary) << c.type;
    EXPECT_FLOAT_EQ(state.handGunHeatFactor, c.handGun) << c.type;
    state.RemoveAllItems();
    EXPECT_EQ(state.weapons.empty(), c.item) << c.type;
    EXPECT_EQ(state.SlotCount(), 1) << c.type;  // the slots stay
  }
  WeaponsState hot;
  for (int i = 0; i < 40; i++) hot.UpdateHeat(kWeaponTypePrimary, true, 0.0f);
  EXPECT_EQ(hot.primaryHeatFactor, 1.0f);
  hot.UpdateHeat(kWeaponTypePrimary, false, 60.0f);
  EXPECT_FLOAT_EQ(hot.primaryHeatFactor, 0.75f);
  hot.UpdateHeat(0, false, 1000.0f);
  EXPECT_EQ(hot.primaryHeatFactor, 0.0f);
}

// Removing the weapons keeps the item classes unless all are asked for, and forgets the firing
// in progress: mode, forced weapon and the gunner who fired.
TEST_F(WeaponsStateTest, RemovingAllWeaponsKeepsItemsAndForgetsTheFiring) {
  Ref<EntityAIFull> gunner = Soldier();
  Ref<WeaponType> item = Weapon("Binocular", 0x20000, {Muzzle("BinocularMuzzle", {Mode("b")}, {})});
  WeaponsState state;
  state.AddWeapon(nullptr, rifle_.GetRef(), false, false);
  state.AddWeapon(nullptr, item.GetRef(), false, false);
  state.fireGunner = gunner.GetRef();
  state.fireMode = 1;
  state.forceFireWeapon = 2;
  state.RemoveAllWeapons(nullptr, false);
  ASSERT_EQ(state.weapons.size(), 1u);
  EXPECT_EQ(state.weapons[0], item);
  EXPECT_EQ(state.SlotCount(), 0);
  EXPECT_EQ(state.fireGunner.GetLink(), nullptr);
  EXPECT_EQ(state.fireMode, -1);
  EXPECT_EQ(state.forceFireWeapon, -1);
  state.RemoveAllWeapons(nullptr, true);
  EXPECT_TRUE(state.weapons.empty());
}

// The weapons' range counts only muzzles that take a magazine.
TEST_F(WeaponsStateTest, TheMaxWeaponRangeSkipsMuzzlesWithoutMagazines) {
  Ref<WeaponModeType> near = Mode("Near"), far = Mode("Far"), farthest = Mode("Farthest");
  near->maxRange = 300.0f;
  far->maxRange = 800.0f;
  farthest->maxRange = 5000.0f;
  Ref<WeaponType> gun = Weapon("Gun", kWeaponTypePrimary, {Muzzle("GunMuzzle", {near, far}, {bullets_}),
                                                         Muzzle("Empty", {farthest}, {})});
  EXPECT_EQ(EntityAI::GetMaxWeaponRange({}), 0.0f);
  EXPECT_EQ(EntityAI::GetMaxWeaponRange({gun}), 800.0f);
  Ref<WeaponType> unfed = Weapon("Unfed", kWeaponTypePrimary, {Muzzle("UnfedMuzzle", {farthest}, {})});
  EXPECT_EQ(EntityAI::GetMaxWeaponRange({unfed}), 0.0f);
}

// A position of this machine selects at once (an index outside the slots selects none); a
// remote one asks its owner.
TEST_F(WeaponsStateTest, SelectWeaponOfAsksTheOwnerOfARemotePosition) {
  Recorder network;
  INetworkManager* previous = SetNetworkManager(&network);
  Ref<EntityAIFull> entity(new EntityAIFull(nullptr));
  WeaponsState& state = entity->GetWeapons();
  state.AddWeapon(nullptr, rifle_.GetRef(), false, false);
  TurretContext context;
  entity->GetPrimaryGunnerTurret(context);
  entity->SelectWeaponOf(context, 2);
  EXPECT_EQ(state.currentWeapon, 2);
  entity->SelectWeaponOf(context, 9);
  EXPECT_EQ(state.currentWeapon, -1);
  entity->SetLocal(false);
  entity->SelectWeaponOf(context, 1);
  EXPECT_EQ(state.currentWeapon, -1);
  EXPECT_EQ(network.selections, (std::vector<int>{1}));
  EXPECT_FALSE(log_.AnyContains("Wrong weapon selection"));
  SetNetworkManager(previous);
}

TEST_F(WeaponsStateTest, SelectionReportsWrongIndicesAndClearsTheOldBurst) {
  WeaponsState state;
  state.AddMagazine(nullptr, Loaded(bullets_.GetRef(), 30).GetRef(), false);
  state.AddWeapon(nullptr, rifle_.GetRef(), true, false);
  state.SelectWeapon(nullptr, 1, false);
  state.magazines[0]->burstLeft = 2;
  state.SelectWeapon(nullptr, 1, false);  // the current slot again: nothing
  EXPECT_EQ(state.magazines[0]->burstLeft, 2);
  state.SelectWeapon(nullptr, 1, true);
  EXPECT_EQ(state.magazines[0]->burstLeft, 0);
  state.SelectWeapon(nullptr, 4, true);
  EXPECT_TRUE(log_.AnyContains("Wrong weapon selection"));
  EXPECT_EQ(state.currentWeapon, 1);
  state.SelectWeapon(nullptr, -1, true);
  EXPECT_EQ(state.currentWeapon, -1);
  // The best weapon is the highest primary value holding ammunition: the rifle's muzzle.
  EXPECT_EQ(state.SelectBestWeapon(nullptr), 0);
}

TEST_F(WeaponsStateTest, TheBestMagazinePrefersTheHeldTypeThenTheMuzzlesOrder) {
  Ref<MagazineType> other(new MagazineType("Other30", 30));
  Ref<MuzzleType> muzzle = Muzzle("AB", {Mode("m")}, {bullets_, other});
  WeaponsState state;
  state.AddMagazine(nullptr, Loaded(other.GetRef(), 30).GetRef(), false);
  state.AddMagazine(nullptr, Loaded(bullets_.GetRef(), 10).GetRef(), false);
  state.AddMagazine(nullptr, Loaded(bullets_.GetRef(), 15).GetRef(), false);
  state.AddMagazine(nullptr, Loaded(bullets_.GetRef(), 0).GetRef(), false);
  EXPECT_EQ(state.FindBestMagazine(muzzle.GetRef(), bullets_.GetRef()), 2);
  EXPECT_EQ(state.FindBestMagazine(muzzle.GetRef(), nullptr), 2);
  EXPECT_EQ(state.FindBestMagazine(muzzle.GetRef(), other.GetRef()), 0);
  state.RemoveMagazinesByName("bullets30");
  EXPECT_EQ(state.magazines.size(), 1u);
  EXPECT_EQ(state.FindBestMagazine(muzzle.GetRef(), bullets_.GetRef()), 0);
}

TEST_F(WeaponsStateTest, IsSlotReadyTakesItsCasesInOrder) {
  Ref<EntityAIFull> entity(new EntityAIFull(nullptr));
  WeaponsState& state = entity->GetWeapons();
  state.AddWeapon(nullptr, rifle_.GetRef(), false, false);
  EXPECT_TRUE(entity->IsSlotReady(state, -1));
  EXPECT_TRUE(entity->IsSlotReady(state, 0));  // no magazine
  Ref<MagazineType> plain(new MagazineType("NoAmmo", 5));
  Ref<Magazine> noAmmo = Loaded(plain.GetRef(), 0);
  state.magazineSlots[3].magazine = noAmmo;
  EXPECT_TRUE(entity->IsSlotReady(state, 3));  // no ammunition type
  Ref<Magazine> m = Loaded(bullets_.GetRef(), 1);
  state.magazineSlots[0].magazine = m;
  m->reload = 0.5f;
  EXPECT_FALSE(entity->IsSlotReady(state, 0));
  m->reload = 0.0f;
  m->reloadMagazine = 1.0f;
  EXPECT_FALSE(entity->IsSlotReady(state, 0));
  m->reloadMagazine = 0.0f;
  EXPECT_TRUE(entity->IsSlotReady(state, 0));
  m->SetAmmo(0);
  EXPECT_FALSE(entity->IsSlotReady(state, 0));

  // A loaded gun waits while its owner is busy with the move action 2 (and only that one).
  class Busy : public EntityAIFull {
  public:
    Busy() : EntityAIFull(nullptr) {}
    bool IsActionInProgress(int action) const override { return action == busyWith; }
    int busyWith = 2;
  };
  Ref<Busy> busy(new Busy());
  busy->GetWeapons().AddWeapon(nullptr, rifle_.GetRef(), false, false);
  busy->GetWeapons().magazineSlots[0].magazine = Loaded(bullets_.GetRef(), 5);
  EXPECT_FALSE(busy->IsSlotReady(busy->GetWeapons(), 0));
  busy->busyWith = 1;
  EXPECT_TRUE(busy->IsSlotReady(busy->GetWeapons(), 0));
}

TEST_F(WeaponsStateTest, CanFireAtRateScalesTheIntervalByDistance) {
  Ref<EntityAIFull> entity(new EntityAIFull(nullptr));
  WeaponsState& state = entity->GetWeapons();
  Ref<WeaponModeType> mode = Mode("ai");
  mode->aiRateOfFire = 2.0f;
  mode->aiRateOfFireDistance = 500.0f;
  Ref<WeaponType> gun = Weapon("Gun", 1, {Muzzle("G", {mode}, {})});
  state.AddWeapon(nullptr, gun.GetRef(), false, false);
  const Time saved = now;
  struct Case {
    float since, distance;
    bool fires;
  };
  const Case cases[] = {{0.3f, 100, false}, {0.5f, 100, true}, {1.9f, 800, false}, {2.1f, 800, true}, {0.0f, -1, true}};
  for (const Case& c : cases) {
    now = Time(100000);
    state.lastShotTime = now - c.since;
    EXPECT_EQ(entity->CanFireAtRate(state, 0, c.distance), c.fires) << c.since << " s at " << c.distance;
  }
  EXPECT_FALSE(entity->CanFireAtRate(state, 1, 100));
  now = saved;
}

// One guided missile in the air at a time: a control range of 10 m already makes it guided.
TEST_F(WeaponsStateTest, ASecondGuidedMissileWaitsForTheFirst) {
  class Tracker : public EntityAIFull {
  public:
    Tracker() : EntityAIFull(nullptr) {}
    bool TracksGuidedShots() const override { return true; }
  };
  Ref<EntityAIFull> entity(new Tracker());
  WeaponsState& state = entity->GetWeapons();
  Ref<MagazineType> rockets(new MagazineType("Rockets", 4));
  Ref<AmmoType> missile(new AmmoType(nullptr));
  missile->simulation = AmmoShotMissile;
  missile->maxControlRange = 10.0f;
  rockets->ammo = missile;
  Ref<WeaponModeType> mode = Mode("r");
  mode->aiRateOfFire = 0.0f;
  state.AddMagazine(nullptr, Loaded(rockets.GetRef(), 4).GetRef(), false);
  state.AddWeapon(nullptr, Weapon("Launcher", 4, {Muzzle("R", {mode}, {rockets})}).GetRef(), true, false);
  EXPECT_EQ(entity->CountGuidedMissiles(), 4);
  state.lastShotTime = now - 5.0f;
  EXPECT_TRUE(entity->CanFireAtRate(state, 0, 100));
  Ref<Entity> flying(new Entity(missile.GetRef()));
  state.lastShot = flying.GetRef();
  EXPECT_FALSE(entity->CanFireAtRate(state, 0, 100));
  missile->maxControlRange = 9.0f;  // unguided: the interval alone counts
  EXPECT_TRUE(entity->CanFireAtRate(state, 0, 100));
  EXPECT_EQ(entity->CountGuidedMissiles(), 0);
}

TEST_F(WeaponsStateTest, ALockNeedsTheDelayOfSteadyAimAndCounterMeasuresBreakIt) {
  Ref<EntityAIFull> entity(new EntityAIFull(nullptr));
  WeaponsState& state = entity->GetWeapons();
  Ref<WeaponType> launcher = Weapon("Launcher", 4, {Muzzle("L", {Mode("l")}, {})});
  launcher->weaponLockDelay = 3.0f;
  launcher->cmImmunity = 0.5f;
  state.AddWeapon(nullptr, launcher.GetRef(), false, false);
  state.SelectWeapon(nullptr, 0, true);
  Ref<RefCount> target(new RefCount());
  const Time saved = now;
  now = Time(10000);
  EXPECT_FALSE(entity->CheckLockDelay(state, target.GetRef(), 0, 0.5f));
  now = Time(12000);
  EXPECT_FALSE(entity->CheckLockDelay(state, target.GetRef(), 0, 0.5f));
  now = Time(13000);
  EXPECT_TRUE(entity->CheckLockDelay(state, target.GetRef(), 0, 0.5f));
  EXPECT_FALSE(entity->CheckLockDelay(state, target.GetRef(), 0, 0.2f));  // poor aim starts over
  // With p = 0.5^2 for two counter-measures, a draw of p or more breaks the lock: seed 1 draws
  // 0.514 (broken), seed 2 draws 0.028 (held).
  now = Time(20000);
  for (const auto& [seed, breaks] : {std::pair<uint32_t, bool>{1, true}, {2, false}}) {
    random_.SetSeed(seed);
    state.lockReadyTime = now;
    entity->BreakLockByCounterMeasures(state, 2);
    EXPECT_EQ(state.lockReadyTime > now, breaks) << seed;
  }
  now = saved;
}

TEST_F(WeaponsStateTest, RearmCarriesTheFractionAndNeedsRearmTakesTheLowerFill) {
  Ref<EntityAIFull> entity(new EntityAIFull(nullptr));
  WeaponsState& state = entity->GetWeapons();
  state.AddMagazine(nullptr, Loaded(bullets_.GetRef(), 10).GetRef(), false);
  // 1.5 x 10 / 30 = 0.5 against a hit ratio of 1/3: the lower one counts.
  EXPECT_FLOAT_EQ(entity->NeedsRearm(), 1.0f - 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(entity->Rearm(2.5f * 2.0f), 1.0f);
  EXPECT_EQ(state.magazines[0]->GetAmmo(), 12);
  EXPECT_FLOAT_EQ(entity->RearmRemainder(), 1.0f);
  EXPECT_FLOAT_EQ(entity->Rearm(1.0f), 0.0f);  // the carried half shot completes one
  EXPECT_EQ(state.magazines[0]->GetAmmo(), 13);
  state.AddMagazine(nullptr, Loaded(bullets_.GetRef(), 30).GetRef(), false);
  state.magazines[0]->SetAmmo(20);
  EXPECT_FLOAT_EQ(entity->NeedsRearm(), 1.0f - 50.0f / 60.0f);
  entity->SetIsDead(true);
  EXPECT_EQ(entity->NeedsRearm(), 0.0f);
  EXPECT_FLOAT_EQ(entity->GetAmmoHit(), 500.0f);
}

TEST_F(WeaponsStateTest, AttachMagazineDrawsItsTimesAndASoldierDropsTheEmptyMagazine) {
  for (const bool soldier : {true, false}) {
    random_.SetSeed(777);
    Ref<EntityAIFull> entity = soldier ? Soldier() : Ref<EntityAIFull>(new EntityAIFull(nullptr));
    WeaponsState& state = entity->GetWeapons();
    state.AddMagazine(nullptr, Loaded(bullets_.GetRef(), 0).GetRef(), false);
    state.AddWeapon(nullptr, rifle_.GetRef(), true, false);
    state.LoadMagazineIntoMuzzle(nullptr, state.magazineSlots[0].muzzle.GetRef(), state.magazines[0].GetRef());
    state.AddMagazine(nullptr, Loaded(bullets_.GetRef(), 30).GetRef(), false);
    ASSERT_TRUE(entity->AttachMagazine(state, 1, 1, false));
    RandomGenerator expected(777);
    expected.RandomValue();  // the fire-timing value the entity drew when it was built
    const float inverse = soldier ? 1.0f : 5.0f;  // an average unit, or no commander
    const float change = (0.8f + 0.4f * expected.RandomValue()) * inverse * 2.0f;
    const float duration = (0.9f + 0.2f * expected.RandomValue()) * ((inverse - 1.0f) * 0.25f + 1.0f);
    const Magazine& fresh = *state.magazineSlots[0].magazine;
    EXPECT_EQ(fresh.GetAmmo(), 30);
    EXPECT_FLOAT_EQ(fresh.reloadMagazine, change);
    EXPECT_FLOAT_EQ(fresh.reloadMagazineTotal, change);
    EXPECT_FLOAT_EQ(fresh.reloadDuration, duration);
    EXPECT_EQ(fresh.reload, 1.0f);
    for (int i = 0; i < 3; i++) EXPECT_EQ(state.magazineSlots[i].magazine.GetRef(), &fresh);
    EXPECT_EQ(state.magazines.size(), soldier ? 1u : 2u);
  }
  Ref<EntityAIFull> entity(new EntityAIFull(nullptr));
  WeaponsState& state = entity->GetWeapons();
  state.AddWeapon(nullptr, rifle_.GetRef(), false, false);
  state.AddMagazine(nullptr, Loaded(bullets_.GetRef(), 30).GetRef(), false);
  EXPECT_FALSE(entity->AttachMagazine(state, 3, 0, false));
  EXPECT_TRUE(log_.AnyContains("Cannot use magazine Bullets30 in muzzle GL"));
  EXPECT_EQ(state.magazineSlots[3].magazine, nullptr);
}

// An armed entity without crew positions loads into its own weapons: the magazine named by
// its identity goes into the first slot whose weapon and muzzle carry the names (without case),
// through the attach, which reports a magazine the muzzle cannot take.
TEST_F(WeaponsStateTest, LoadMagazineAttachesTheNamedMagazineToTheNamedMuzzle) {
  Ref<EntityAIFull> entity(new EntityAIFull(nullptr));
  WeaponsState& state = entity->GetWeapons();
  state.AddWeapon(nullptr, rifle_.GetRef(), false, false);
  Ref<Magazine> bullets = Loaded(bullets_.GetRef(), 30);
  bullets->creator = 3;
  bullets->id = 41;
  Ref<Magazine> grenade = Loaded(grenades_.GetRef(), 1);
  grenade->creator = 3;
  grenade->id = 42;
  state.AddMagazine(nullptr, bullets.GetRef(), false);
  state.AddMagazine(nullptr, grenade.GetRef(), false);
  // Names no slot has, and a magazine not carried: nothing, and nothing said.
  entity->LoadMagazine(3, 41, "Rifle", "NoSuchMuzzle");
  entity->LoadMagazine(3, 40, "Rifle", "RifleMuzzle");
  EXPECT_EQ(state.magazineSlots[0].magazine, nullptr);
  EXPECT_EQ(Count("Cannot use magazine"), 0);
  // A grenade for the rifle's muzzle: reported, and not loaded.
  entity->LoadMagazine(3, 42, "rifle", "riflemuzzle");
  EXPECT_EQ(state.magazineSlots[0].magazine, nullptr);
  EXPECT_EQ(Count("Cannot use magazine Grenade1 in muzzle RifleMuzzle"), 1);
  entity->LoadMagazine(3, 41, "RIFLE", "riflemuzzle");
  EXPECT_EQ(state.magazineSlots[0].magazine.GetRef(), bullets.GetRef());
  entity->LoadMagazine(3, 42, "Rifle", "GL");
  EXPECT_EQ(state.magazineSlots[3].magazine.GetRef(), grenade.GetRef());
}

TEST_F(WeaponsStateTest, ReloadNeedAndReloadAllWeaponsWorkMuzzleByMuzzle) {
  Ref<EntityAIFull> entity(new EntityAIFull(nullptr));
  WeaponsState& state = entity->GetWeapons();
  state.AddMagazine(nullptr, Loaded(bullets_.GetRef(), 10).GetRef(), false);
  state.AddWeapon(nullptr, Weapon("Gun", 1, {Muzzle("Main", {Mode("a"), Mode("b")}, {bullets_})}).GetRef(), true, false);
  EXPECT_EQ(entity->ReloadNeed(), 0.0f);  // no fuller magazine
  state.AddMagazine(nullptr, Loaded(bullets_.GetRef(), 30).GetRef(), false);
  EXPECT_FLOAT_EQ(entity->ReloadNeed(), 1.0f - 10.0f / 30.0f);
  state.magazines[0]->SetAmmo(30 - 30 * 3 / 4);
  state.magazines[0]->SetAmmo(10);
  state.AddMagazine(nullptr, Loaded(bullets_.GetRef(), 40).GetRef(), false);
  entity->ReloadAllWeapons();
  EXPECT_EQ(state.magazineSlots[0].magazine->GetAmmo(), 40);
  EXPECT_EQ(state.magazineSlots[1].magazine, state.magazineSlots[0].magazine);
  // Loading every muzzle at once ends the running reload and starts no new one.
  state.magazineSlots[0].magazine->reloadMagazine = 0.0f;
  state.magazineSlots[0].magazine->reload = 1.0f;
  EXPECT_EQ(entity->LoadAllMuzzles(state, true), -1);
  EXPECT_EQ(state.magazineSlots[0].magazine->reload, 0.0f);
  EXPECT_EQ(state.magazineSlots[0].magazine->GetAmmo(), 40);
}

TEST_F(WeaponsStateTest, ReloadNeedOfAGunHolding10Of40WithAFullMagazineIsThreeQuarters) {
  Ref<MagazineType> shells(new MagazineType("Shells40", 40));
  Ref<EntityAIFull> entity(new EntityAIFull(nullptr));
  WeaponsState& state = entity->GetWeapons();
  state.AddMagazine(nullptr, Loaded(shells.GetRef(), 10).GetRef(), false);
  state.AddWeapon(nullptr, Weapon("Cannon", 1, {Muzzle("C", {Mode("c")}, {shells})}).GetRef(), true, false);
  EXPECT_EQ(entity->ReloadNeed(), 0.0f);
  state.AddMagazine(nullptr, Loaded(shells.GetRef(), 40).GetRef(), false);
  EXPECT_FLOAT_EQ(entity->ReloadNeed(), 0.75f);
  state.magazines[1]->SetAmmo(30);  // a fuller one, not full: the share of the type's count
  EXPECT_FLOAT_EQ(entity->ReloadNeed(), 0.75f);
}

TEST_F(WeaponsStateTest, ASharedMagazineRunsDownOncePerStepAndADuplicateIsReportedOnce) {
  Ref<EntityAIFull> entity(new EntityAIFull(nullptr));
  WeaponsState& state = entity->GetWeapons();
  state.AddMagazine(nullptr, Loaded(bullets_.GetRef(), 30).GetRef(), false);
  state.AddWeapon(nullptr, rifle_.GetRef(), true, false);
  Magazine& m = *state.magazines[0];
  m.reload = 1.0f;
  m.reloadDuration = 1.0f;
  TurretContext context;
  entity->GetPrimaryGunnerTurret(context);
  entity->SimulateWeaponActivity(context, 0.025f);  // reloadTime 0.1: a quarter a step
  EXPECT_FLOAT_EQ(m.reload, 0.75f);
  EXPECT_FALSE(log_.AnyContains("Duplicate magazine"));
  // The same magazine in a later weapon's slot too (a fault of the data): reported once a step,
  // counted down once.
  state.AddWeapon(nullptr, Weapon("Pistol", kWeaponTypeHandGun, {Muzzle("P", {Mode("p")}, {bullets_})}).GetRef(),
                  false, false);
  state.magazineSlots[3].magazine = Loaded(grenades_.GetRef(), 1);
  state.magazineSlots[4].magazine = state.magazines[0];
  entity->SimulateWeaponActivity(context, 0.025f);
  EXPECT_FLOAT_EQ(m.reload, 0.5f);
  EXPECT_EQ(Count("Duplicate magazine Bullets30 detected"), 1);
  m.reload = 0.0f;
  m.reloadMagazine = 1.0f;
  entity->SimulateWeaponActivity(context, 0.25f);
  EXPECT_FLOAT_EQ(m.reloadMagazine, 0.75f);
}

// The reload sounds start once the wait left is no longer than the sound, one at a time: the
// shot reload's with a spread frequency, also told to the other machines; the magazine
// change's likewise. Unloading the sounds stops them.
TEST_F(WeaponsStateTest, ReloadSoundsStartAsTheWaitComesDownToTheirLength) {
  Recorder network;
  INetworkManager* previous = SetNetworkManager(&network);
  Ref<MuzzleType> muzzle = Muzzle("Cannon", {Mode("Shell", 1, 1, 2.0f)}, {bullets_});
  muzzle->reloadSound.name = "reload.wss";
  muzzle->reloadSound.vol = 1.0f;
  muzzle->reloadSound.freq = 2.0f;
  muzzle->reloadSoundLength = 0.5f;
  muzzle->reloadMagazineSound.name = "change.wss";
  muzzle->reloadMagazineSoundLength = 1.0f;
  Ref<EntityAIFull> entity(new EntityAIFull(nullptr));
  WeaponsState& state = entity->GetWeapons();
  state.AddMagazine(nullptr, Loaded(bullets_.GetRef(), 30).GetRef(), false);
  state.AddWeapon(nullptr, Weapon("Gun", kWeaponTypePrimary, {muzzle}).GetRef(), true, false);
  Magazine& m = *state.magazines[0];
  m.reload = 1.0f;
  m.reloadDuration = 0.5f;  // a wait of 0.5 x 2 s
  TurretContext context;
  entity->GetPrimaryGunnerTurret(context);
  const SoundScene& scene = GetSoundScene();
  const size_t before = scene.OneShots().size();
  random_.SetSeed(7);
  entity->SimulateWeaponActivity(context, 0.4f);  // 0.6 s left
  EXPECT_EQ(state.reloadSound, nullptr);
  entity->SimulateWeaponActivity(context, 0.2f);  // 0.4 s left: within the sound's length
  ASSERT_NE(state.reloadSound, nullptr);
  EXPECT_EQ(std::string(state.reloadSound->Name().CStr()), "reload.wss");
  RandomGenerator expected(7);
  EXPECT_FLOAT_EQ(state.reloadSound->Frequency(), 2.0f * (0.95f + 0.1f * expected.RandomValue()));
  EXPECT_EQ(network.sounds, (std::vector<std::string>{"reload.wss"}));
  entity->SimulateWeaponActivity(context, 0.1f);  // still playing: no second one
  EXPECT_EQ(scene.OneShots().size(), before + 1);

  m.reload = 0.0f;
  m.reloadMagazine = 2.0f;
  entity->SimulateWeaponActivity(context, 0.5f);
  EXPECT_EQ(state.reloadMagazineSound, nullptr);
  entity->SimulateWeaponActivity(context, 0.6f);  // 0.9 s left of the change
  ASSERT_NE(state.reloadMagazineSound, nullptr);
  EXPECT_EQ(std::string(state.reloadMagazineSound->Name().CStr()), "change.wss");
  EXPECT_EQ(network.sounds.size(), 1u);

  const Ref<AbstractWave> reload = state.reloadSound;
  entity->UnloadSounds();
  EXPECT_TRUE(reload->IsTerminated());
  EXPECT_EQ(state.reloadSound, nullptr);
  EXPECT_EQ(state.reloadMagazineSound, nullptr);
  SetNetworkManager(previous);
}

TEST_F(WeaponsStateTest, ABurstIsCutToTheAmmunitionAndItsLastShotTakesTheSkillDuration) {
  Recorder network;
  INetworkManager* previous = SetNetworkManager(&network);
  Ref<EntityAIFull> entity(new EntityAIFull(nullptr));
  WeaponsState& state = entity->GetWeapons();
  state.AddMagazine(nullptr, Loaded(bullets_.GetRef(), 2).GetRef(), false);
  state.AddWeapon(nullptr, rifle_.GetRef(), true, false);
  TurretContext context;
  entity->GetPrimaryGunnerTurret(context);
  random_.SetSeed(99);
  Magazine& m = *state.magazines[0];
  ASSERT_TRUE(entity->OnWeaponFired(context, 1, nullptr));  // the "Burst" mode: 3
  EXPECT_EQ(m.burstLeft, 1);
  EXPECT_EQ(m.reloadDuration, 1.0f);
  EXPECT_EQ(m.GetAmmo(), 1);
  EXPECT_EQ(m.reload, 1.0f);
  ASSERT_TRUE(entity->OnWeaponFired(context, 1, nullptr));
  RandomGenerator expected(99);
  EXPECT_FLOAT_EQ(m.reloadDuration, (0.9f + 0.2f * expected.RandomValue()) * 5.0f);
  EXPECT_EQ(m.burstLeft, 0);
  EXPECT_EQ(m.GetAmmo(), 0);
  EXPECT_EQ(m.reload, 0.0f);  // empty: offered for reloading
  EXPECT_EQ(network.asks, 0);
  // Each shot is reported to the other machines with its slot and magazine.
  ASSERT_EQ(network.fired.size(), 2u);
  EXPECT_EQ(network.fired[1].slot, 1);
  EXPECT_EQ(network.fired[1].magazine, &m);
  EXPECT_FALSE(entity->OnWeaponFired(context, 9, nullptr));
  // A position simulated elsewhere asks its owner to take the rounds.
  entity->SetLocal(false);
  m.SetAmmo(5);
  entity->OnWeaponFired(context, 0, nullptr);
  EXPECT_EQ(network.asks, 1);
  EXPECT_EQ(network.lastCount, 1);
  SetNetworkManager(previous);
}

// After a shot the next waits the plain interval (reloadDuration 1) while the mode fires
// automatically or its burst goes on; the last shot of a burst, and every shot of a mode whose
// "burst" is 0, takes the reload skill's duration (no unit: 5 x [0.9, 1.1)).
TEST_F(WeaponsStateTest, OnlyAnAutomaticModeOrAGoingBurstSkipsTheSkillDuration) {
  Ref<WeaponModeType> autoOne = Mode("AutoOne");
  autoOne->autoFire = true;
  Ref<WeaponModeType> autoZero = Mode("AutoZero", 0);
  autoZero->autoFire = true;
  const Ref<WeaponType> gun = Weapon("ModesGun", kWeaponTypePrimary,
                                     {Muzzle("ModesMuzzle", {Mode("One"), Mode("Zero", 0), Mode("Three", 3), autoOne, autoZero},
                                             {bullets_})});
  Ref<EntityAIFull> entity(new EntityAIFull(nullptr));
  WeaponsState& state = entity->GetWeapons();
  state.AddMagazine(nullptr, Loaded(bullets_.GetRef(), 10).GetRef(), false);
  state.AddWeapon(nullptr, gun.GetRef(), true, false);
  ASSERT_EQ(state.SlotCount(), 5);
  TurretContext context;
  entity->GetPrimaryGunnerTurret(context);
  Magazine& m = *state.magazines[0];
  const struct {
    int slot;
    bool skill;
  } cases[] = {{0, true}, {1, true}, {2, false}, {3, false}, {4, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(state.magazineSlots[static_cast<size_t>(c.slot)].weaponMode->GetName().CStr());
    m.SetAmmo(10);
    m.burstLeft = 0;
    ASSERT_TRUE(entity->OnWeaponFired(context, c.slot, nullptr));
    if (c.skill) {
      EXPECT_GE(m.reloadDuration, 4.5f);
      EXPECT_LT(m.reloadDuration, 5.5f);
    } else {
      EXPECT_EQ(m.reloadDuration, 1.0f);
    }
  }
}

namespace {
// A crewed position whose gunner is a unit of its own.
class CrewedGun : public EntityAIFull {
public:
  CrewedGun() : EntityAIFull(nullptr) {}
  const AIBrain* PositionGunnerBrain(const TurretContext& context) const override {
    return context.turret ? gunner.GetRef() : nullptr;
  }
  Ref<AIBrain> gunner{new AIBrain(nullptr)};
};
}  // namespace

// The last shot of a turret's burst takes the reload skill of the turret's own unit; the
// entity's own seat that of the commanding unit (5 without one).
TEST_F(WeaponsStateTest, TheLastShotOfATurretTakesItsGunnersReloadSkill) {
  Ref<CrewedGun> vehicle(new CrewedGun());
  vehicle->gunner->SetAbility(7, 0.5f);
  Ref<TurretType> turretType(new TurretType(true, false));
  Turret turret(turretType.GetRef());
  for (const bool onTurret : {true, false}) {
    WeaponsState& state = onTurret ? turret.GetWeapons() : vehicle->GetWeapons();
    state.AddMagazine(nullptr, Loaded(bullets_.GetRef(), 30).GetRef(), false);
    state.AddWeapon(nullptr, rifle_.GetRef(), true, false);
    TurretContext context;
    if (onTurret) {
      context = turret.Context();
    } else {
      vehicle->GetPrimaryGunnerTurret(context);
    }
    random_.SetSeed(5);
    ASSERT_TRUE(vehicle->OnWeaponFired(context, 0, nullptr));  // "Single": the last of its burst
    RandomGenerator expected(5);
    const float inverse = onTurret ? 2.0f : 5.0f;
    EXPECT_FLOAT_EQ(state.magazines[0]->reloadDuration, (0.9f + 0.2f * expected.RandomValue()) * inverse) << onTurret;
  }
}

namespace {
// Records the shots the weapon step asks for, and fires none.
class ShotRecorder : public EntityAIFull {
public:
  ShotRecorder() : EntityAIFull(nullptr) {}
  bool FireWeapon(TurretContext&, int slot, Entity* target) override {
    shots.emplace_back(slot, target);
    return fires;
  }
  bool AimWeapon(TurretContext&, int, const Vector3& direction) override {
    aimedAt = direction;
    return aims;
  }
  Vector3 GetWeaponDirectionIn(const ObjectVisualState& state, const TurretContext& context, int slot) const override {
    return pointing.SquareSize() > 0.0f ? pointing : EntityAIFull::GetWeaponDirectionIn(state, context, slot);
  }
  std::vector<std::pair<int, Entity*>> shots;
  bool fires = true, aims = false;
  Vector3 aimedAt{0.0f, 0.0f, 0.0f};
  Vector3 pointing{0.0f, 0.0f, 0.0f};  // the weapon's direction when set
};
}  // namespace

// A forced shot whose aim did not succeed still goes when the weapon already points up at least
// 0.7 (the vertical part of its direction).
TEST_F(WeaponsStateTest, AForcedShotThatCannotAimGoesOnceTheWeaponPointsUpSteeply) {
  const struct {
    float up;
    bool fired;
  } cases[] = {{0.0f, false}, {0.69f, false}, {0.7f, true}, {1.0f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.up);
    Ref<ShotRecorder> entity(new ShotRecorder());
    WeaponsState& state = entity->GetWeapons();
    state.AddMagazine(nullptr, Loaded(bullets_.GetRef(), 30).GetRef(), false);
    state.AddWeapon(nullptr, rifle_.GetRef(), true, false);
    TurretContext context;
    entity->GetPrimaryGunnerTurret(context);
    state.magazines[0]->reload = 0.0f;
    state.currentWeapon = state.forceFireWeapon = 0;
    entity->pointing = Vector3(0.0f, c.up, std::sqrt(1.0f - c.up * c.up));
    entity->SimulateWeaponActivity(context, 0.0f);
    EXPECT_EQ(entity->shots.size(), c.fired ? 1u : 0u);
    EXPECT_EQ(state.forceFireWeapon, c.fired ? -1 : 0);
  }
}

// A running burst goes on at the last shot's target; a countermeasure burst goes on at none.
TEST_F(WeaponsStateTest, BurstsGoOnAtTheLastShotsTargetAndCountermeasuresAtNone) {
  Ref<ShotRecorder> entity(new ShotRecorder());
  WeaponsState& state = entity->GetWeapons();
  state.AddMagazine(nullptr, Loaded(bullets_.GetRef(), 30).GetRef(), false);
  state.AddMagazine(nullptr, Loaded(grenades_.GetRef(), 1).GetRef(), false);
  state.AddWeapon(nullptr, rifle_.GetRef(), true, false);
  TurretContext context;
  entity->GetPrimaryGunnerTurret(context);
  Ref<EntityAIFull> target(new EntityAIFull(nullptr));
  state.currentWeapon = 1;  // the "Burst" mode: 3
  ASSERT_TRUE(entity->OnWeaponFired(context, 1, target.GetRef()));
  ASSERT_EQ(state.magazines[0]->burstLeft, 2);
  entity->SimulateWeaponActivity(context, 0.01f);
  ASSERT_EQ(entity->shots.size(), 1u);
  EXPECT_EQ(entity->shots[0], std::make_pair(1, static_cast<Entity*>(target.GetRef())));

  state.magazines[0]->burstLeft = 0;
  state.currentCounterMeasures = 3;
  state.magazineSlots[3].magazine->burstLeft = 1;
  entity->SimulateWeaponActivity(context, 0.01f);
  ASSERT_EQ(entity->shots.size(), 2u);
  EXPECT_EQ(entity->shots[1], std::make_pair(3, static_cast<Entity*>(nullptr)));
}

// A forced shot waits for its slot to be current and ready and for the weapon to be aimed up;
// a refused shot stays asked for.
TEST_F(WeaponsStateTest, AForcedShotWaitsForTheSlotAndTheAimAndStaysUntilItFires) {
  Ref<ShotRecorder> entity(new ShotRecorder());
  WeaponsState& state = entity->GetWeapons();
  state.AddMagazine(nullptr, Loaded(bullets_.GetRef(), 30).GetRef(), false);
  state.AddWeapon(nullptr, rifle_.GetRef(), true, false);
  TurretContext context;
  entity->GetPrimaryGunnerTurret(context);
  Magazine& m = *state.magazines[0];
  m.reload = 0.0f;
  state.currentWeapon = 0;
  state.forceFireWeapon = 1;  // not the current slot
  entity->SimulateWeaponActivity(context, 0.01f);
  EXPECT_TRUE(entity->shots.empty());
  state.forceFireWeapon = 0;
  entity->SimulateWeaponActivity(context, 0.01f);  // the weapon points ahead and cannot turn
  EXPECT_TRUE(entity->shots.empty());
  // Aimed along the heading raised to 3 up.
  EXPECT_NEAR(entity->aimedAt.y, 3.0f / std::sqrt(10.0f), 1e-5f);
  entity->aims = true;
  m.reload = 0.5f;
  entity->SimulateWeaponActivity(context, 0.0f);  // still reloading
  EXPECT_TRUE(entity->shots.empty());
  m.reload = 0.0f;
  entity->fires = false;
  entity->SimulateWeaponActivity(context, 0.0f);
  EXPECT_EQ(entity->shots.size(), 1u);
  EXPECT_EQ(state.forceFireWeapon, 0);
  entity->fires = true;
  entity->SimulateWeaponActivity(context, 0.0f);
  EXPECT_EQ(entity->shots.size(), 2u);
  EXPECT_EQ(state.forceFireWeapon, -1);
}

namespace {
// A soldier whose weapon actions are recorded, with the unit given.
class ActionRecorder : public ShotRecorder {
public:
  AIBrain* PersonBrain() const override { return unit.GetRef(); }
  void StartUIAction(const Action& action, AIBrain* by) override {
    const auto* weapon = dynamic_cast<const ActionWeaponIndex*>(&action);
    started.push_back({action.GetType(), weapon ? weapon->GetSlot() : -1, by});
  }
  struct Started {
    UIActionType type;
    int slot;
    AIBrain* unit;
  };
  Ref<AIBrain> unit;
  std::vector<Started> started;
};
}  // namespace

// A forced shot of a mode used as an action (a charge put down by hand) goes to the gunner's
// unit as his weapon action on the slot, and is not asked for again; without a unit the weapon
// fires.
TEST_F(WeaponsStateTest, AForcedShotOfAModeUsedAsAnActionGoesToTheGunnersUnitAsItsWeaponAction) {
  for (const bool withUnit : {true, false}) {
    SCOPED_TRACE(withUnit ? "a unit" : "no unit");
    Ref<ActionRecorder> entity(new ActionRecorder());
    if (withUnit) entity->unit = new AIBrain();
    WeaponsState& state = entity->GetWeapons();
    state.AddMagazine(nullptr, Loaded(bullets_.GetRef(), 30).GetRef(), false);
    state.AddWeapon(nullptr, rifle_.GetRef(), true, false);
    TurretContext context;
    entity->GetPrimaryGunnerTurret(context);
    state.magazines[0]->reload = 0.0f;
    state.currentWeapon = 0;
    ASSERT_TRUE(state.magazineSlots[0].weaponMode.NotNull());
    state.magazineSlots[0].weaponMode->useAction = true;
    entity->aims = true;
    state.forceFireWeapon = 0;
    entity->SimulateWeaponActivity(context, 0.0f);
    EXPECT_EQ(state.forceFireWeapon, -1);
    if (withUnit) {
      ASSERT_EQ(entity->started.size(), 1u);
      EXPECT_EQ(entity->started[0].type, ATUseWeapon);
      EXPECT_EQ(static_cast<int>(entity->started[0].type), 19);
      EXPECT_EQ(entity->started[0].slot, 0);
      EXPECT_EQ(entity->started[0].unit, entity->unit.GetRef());
      EXPECT_TRUE(entity->shots.empty());
    } else {
      EXPECT_TRUE(entity->started.empty());
      EXPECT_EQ(entity->shots.size(), 1u);
    }
  }
}

// The hit sum stops at its threshold, a burst keeps the magazine busy, the last shot time is the
// position's, and the reload-all functor loads every empty muzzle.
TEST_F(WeaponsStateTest, AmmunitionHitThresholdBurstIdleLastShotAndReloadAll) {
  Ref<EntityAIFull> entity(new EntityAIFull(nullptr));
  WeaponsState& state = entity->GetWeapons();
  state.AddWeapon(nullptr, rifle_.GetRef(), false, false);
  state.AddMagazine(nullptr, Loaded(bullets_.GetRef(), 5).GetRef(), false);  // hit 10 each: 50
  const struct {
    float threshold;
    bool reached;
  } rows[] = {{0.0f, true}, {49.0f, true}, {50.0f, true}, {50.5f, false}};
  for (const auto& row : rows) EXPECT_EQ(entity->CheckAmmoHit(row.threshold), row.reached) << row.threshold;

  EXPECT_TRUE(entity->IsMagazineIdle());  // no current slot
  AutoReloadFunc reloadAll(true);
  entity->ForEachTurret(reloadAll);
  ASSERT_EQ(state.magazineSlots[0].magazine.GetRef(), state.magazines[0].GetRef());
  state.currentWeapon = 0;
  EXPECT_TRUE(entity->IsMagazineIdle());
  state.magazines[0]->burstLeft = 1;
  EXPECT_FALSE(entity->IsMagazineIdle());

  state.lastShotTime = Time(4000);
  WeaponsState* holder = nullptr;
  EXPECT_EQ(entity->GetLastShotTime(&holder), Time(4000));
  EXPECT_EQ(holder, &state);
}

// Missile proxies count the guided magazines' full counts; a fired missile shows nothing, and a
// magazine of unguided rockets takes no proxy.
TEST_F(WeaponsStateTest, MissileProxiesShowTheMissilesStillInTheirMagazines) {
  Ref<MagazineType> missiles(new MagazineType("Missiles2", 2));
  missiles->ammo = new AmmoType(nullptr);
  missiles->ammo->simulation = AmmoShotMissile;
  missiles->ammo->maxControlRange = 10.0f;
  missiles->ammo->proxyShape = new LODShapeWithShadow();
  Ref<MagazineType> rockets(new MagazineType("Rockets4", 4));
  rockets->ammo = new AmmoType(nullptr);
  rockets->ammo->simulation = AmmoShotMissile;
  rockets->ammo->maxControlRange = 0.0f;
  rockets->ammo->proxyShape = new LODShapeWithShadow();
  Ref<EntityAIFull> entity(new EntityAIFull(nullptr));
  WeaponsState& state = entity->GetWeapons();
  state.AddMagazine(nullptr, Loaded(missiles.GetRef(), 1).GetRef(), false);  // the first is gone
  state.AddMagazine(nullptr, Loaded(rockets.GetRef(), 4).GetRef(), false);
  state.AddMagazine(nullptr, Loaded(missiles.GetRef(), 2).GetRef(), false);
  LODShapeWithShadow* shown = missiles->ammo->proxyShape.GetRef();
  const struct {
    int n;
    LODShapeWithShadow* model;
  } rows[] = {{1, nullptr}, {2, shown}, {3, shown}, {4, shown}, {5, nullptr}};
  for (const auto& row : rows) EXPECT_EQ(entity->GetGuidedMissileProxy(row.n), row.model) << row.n;
}

// A reload runs by itself for an auto-reloading muzzle or difficulty; a forced one runs unless
// the player's own unit commands the entity (a unit that a player on another machine has is
// not his).
TEST_F(WeaponsStateTest, TryReloadRunsByItselfOrWhenForcedForAnyoneButThePlayer) {
  DifficultySettings saved = GDifficultySettings;
  GDifficultySettings.levels.assign(1, DifficultyLevel());
  GDifficultySettings.currentLevel = 0;
  const struct {
    bool muzzleAuto, difficultyAuto, forced, player, reloads, otherPlayer = false;
  } rows[] = {
      {false, false, false, false, false}, {false, false, true, false, true}, {false, false, true, true, false},
      {true, false, false, true, true},    {false, true, false, true, true},  {false, false, true, false, true, true},
  };
  for (const auto& row : rows) {
    Ref<EntityAIFull> entity = Soldier();
    entity->EffectiveCommanderBrain()->SetPlayer(row.player);
    if (row.otherPlayer) entity->EffectiveCommanderBrain()->SetAnyPlayer(true);
    GDifficultySettings.levels[0].autoreload = row.difficultyAuto;
    WeaponsState& state = entity->GetWeapons();
    state.AddWeapon(nullptr, rifle_.GetRef(), false, false);
    state.AddMagazine(nullptr, Loaded(bullets_.GetRef(), 30).GetRef(), false);
    state.magazineSlots[0].muzzle->autoReload = row.muzzleAuto;
    EXPECT_EQ(entity->TryReload(state, 0, row.forced, true), row.reloads)
        << row.muzzleAuto << row.difficultyAuto << row.forced << row.player << row.otherPlayer;
    state.magazineSlots[0].muzzle->autoReload = false;
  }
  GDifficultySettings = saved;
}

TEST_F(WeaponsStateTest, OpticsAndVisionModesStepForTheWholeMuzzle) {
  Ref<MuzzleType> sight = Muzzle("Sight", {Mode("a"), Mode("b")}, {});
  sight->opticsModes.Resize(2);
  sight->opticsModes[0].visionModes.Add(VMNormal);
  sight->opticsModes[0].visionModes.Add(VMTi);
  sight->opticsModes[0].thermalModes.Add(0);
  sight->opticsModes[0].thermalModes.Add(1);
  sight->opticsModes[1].visionModes.Add(VMNvg);
  sight->opticsModes[1].discreteInitIndex = 2;
  Ref<MuzzleType> single = Muzzle("Single", {Mode("s")}, {});
  single->opticsModes.Resize(1);
  WeaponsState state;
  state.AddWeapon(nullptr, Weapon("Scoped", 1, {sight, single}).GetRef(), false, false);
  state.SelectWeapon(nullptr, 0, true);
  // Normal, thermal 0, thermal 1, back to normal; the other mode of the muzzle follows.
  const int expected[][2] = {{VMTi, 0}, {VMTi, 1}, {VMNormal, 0}};
  for (const auto& e : expected) {
    ASSERT_TRUE(state.NextVisionMode());
    EXPECT_EQ(state.visionPars[0].visionMode, e[0]);
    EXPECT_EQ(state.visionPars[1].visionMode, e[0]);
    EXPECT_EQ(state.visionPars[0].tiIndex, e[1]);
  }
  state.NextOpticsMode(nullptr);
  EXPECT_EQ(state.magazineSlots[0].opticsMode, 1);
  EXPECT_EQ(state.magazineSlots[1].opticsMode, 1);
  EXPECT_EQ(state.magazineSlots[1].discreteIndex, 2);
  EXPECT_EQ(state.visionPars[1].visionMode, VMNvg);  // the new mode does not offer normal vision
  state.NextOpticsMode(nullptr);
  EXPECT_EQ(state.magazineSlots[0].opticsMode, 0);
  // A muzzle with a single optics mode keeps it.
  state.SelectWeapon(nullptr, 2, true);
  state.NextOpticsMode(nullptr);
  EXPECT_EQ(state.magazineSlots[2].opticsMode, 0);
  EXPECT_FALSE(state.NextVisionMode());
}

TEST_F(WeaponsStateTest, QueriesOverThePositionsFindWeaponsAndMagazines) {
  Ref<EntityAIFull> entity(new EntityAIFull(nullptr));
  WeaponsState& state = entity->GetWeapons();
  EXPECT_FALSE(entity->HasWeapons());
  EXPECT_FALSE(entity->IsCombatUnit());
  EXPECT_EQ(entity->EnsureWeaponSelected(entity.GetRef()), -1);
  state.AddWeapon(nullptr, rifle_.GetRef(), false, false);
  EXPECT_FALSE(entity->HasWeapons());  // a weapon without a magazine
  EXPECT_TRUE(entity->IsCombatUnit());  // its muzzles take magazines
  Ref<Magazine> low = Loaded(bullets_.GetRef(), 5);
  Ref<Magazine> high = Loaded(bullets_.GetRef(), 25);
  state.AddMagazine(nullptr, low.GetRef(), false);
  state.AddMagazine(nullptr, high.GetRef(), false);
  state.AddMagazine(nullptr, Loaded(bullets_.GetRef(), 0).GetRef(), false);
  EXPECT_TRUE(entity->HasWeapons());
  int count = -1;
  EXPECT_TRUE(entity->FindWeapon(rifle_.GetRef(), &count));
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(entity->FindMagazine(high.GetRef()));
  EXPECT_EQ(entity->FindMagazineById(high->creator, high->id), high.GetRef());
  EXPECT_EQ(entity->FindMagazineById(high->creator, -5), nullptr);
  EXPECT_EQ(entity->EnsureWeaponSelected(entity.GetRef()), -1);  // nothing loaded to fire
  state.LoadMagazineIntoMuzzle(nullptr, state.magazineSlots[0].muzzle.GetRef(), high.GetRef());
  EXPECT_EQ(entity->EnsureWeaponSelected(entity.GetRef()), 0);
  EXPECT_EQ(state.currentWeapon, 0);
}

class WeaponsSaveTest : public WeaponsStateTest {
protected:
  void SetUp() override {
    WeaponsStateTest::SetUp();
    VehicleTypes().Clear();
    const std::string gun =
        "class CfgWeapons { class SaveGun { scope = 2; displayName = \"\"; model = \"\"; type = 1;"
        " muzzles[] = {\"this\"}; magazines[] = {\"SaveMag\"}; modes[] = {\"this\"}; primary = 10;"
        " showToPlayer = 1; }; };";
    ASSERT_EQ(config_test::ParseText(MainConfig(), armed_test::kSaveMagazineConfig + gun), 0);
  }
  void TearDown() override {
    VehicleTypes().Clear();
    MainConfig().Clear();
    WeaponsStateTest::TearDown();
  }
  static std::string Saved(WeaponsState& state, int version) {
    ParamArchiveSave save(version);
    EXPECT_EQ(state.Serialize(save), LSOK);
    QOStrStream out;
    EXPECT_TRUE(save.SaveToStream(out));
    return std::string(out.str(), out.pcount());
  }
  static LSError Load(WeaponsState& state, const std::string& text) {
    QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
    ParamArchiveLoad load;
    EXPECT_TRUE(load.LoadStream(in));
    load.SetPass(ParamArchive::PassFirst);
    return state.Serialize(load);
  }
};

TEST_F(WeaponsSaveTest, TheStateRoundTripsAndTheBestWeaponIsReselected) {
  WeaponsState state;
  ASSERT_GE(state.AddMagazineByName(nullptr, "SaveMag"), 0);
  state.AddMagazineByName(nullptr, "SaveMag");
  state.magazines[1]->SetAmmo(7);
  ASSERT_EQ(state.AddWeaponByName(nullptr, "SaveGun", true, false), 0);
  EXPECT_EQ(state.AddMagazineByName(nullptr, "NoSuchMag"), -1);
  state.magazineSlots[0].magazine = state.magazines[1];
  state.primaryHeatFactor = 0.5f;
  state.fireMode = 3;
  const std::string text = Saved(state, 7);
  WeaponsState back;
  ASSERT_EQ(Load(back, text), LSOK) << text;
  ASSERT_EQ(back.SlotCount(), 1);
  ASSERT_EQ(back.magazines.size(), 2u);
  EXPECT_EQ(back.magazineSlots[0].magazine, back.magazines[1]);
  EXPECT_EQ(back.magazines[1]->GetAmmo(), 7);
  EXPECT_EQ(back.primaryHeatFactor, 0.5f);
  EXPECT_EQ(back.fireMode, 3);
  EXPECT_EQ(back.currentWeapon, 0);  // none was saved: the best one

  // A network-transfer archive leaves out the fire state and the selection.
  const std::string transfer = Saved(state, (1 << 16) | 7);
  EXPECT_EQ(transfer.find("fireMode"), std::string::npos);
  EXPECT_EQ(transfer.find("currentWeapon"), std::string::npos);
  EXPECT_NE(transfer.find("Weapons"), std::string::npos);
  // Before version 7 only the fire state is kept.
  EXPECT_EQ(Saved(state, 6).find("Weapons"), std::string::npos);
}

// The carried bag: only an entity nobody has taken becomes it; the bag is saved whole with the
// weapons, made again from its type when loaded, and goes inside the loaded soldier. A save
// without a bag keeps the one carried now; a network-transfer archive leaves it out.
TEST_F(WeaponsSaveTest, TheCarriedBagIsTakenOnlyWhenFreeAndIsSavedWithTheWeapons) {
  Ref<EntityAIType> bagType(new EntityAIType("SaveBag"));
  bagType->SetBackpack(true);
  VehicleTypes().Add(bagType.GetRef());
  Ref<EntityAIFull> soldier(new EntityAIFull(bagType.GetRef())), other(new EntityAIFull(bagType.GetRef()));
  Ref<Entity> bag(CreateEntityOfType(bagType.GetRef(), 0)), taken(CreateEntityOfType(bagType.GetRef(), 0));
  ASSERT_TRUE(bag && taken);
  WeaponsState& state = soldier->GetWeapons();
  taken->SetContainer(other.GetRef());
  state.SetBackpack(soldier.GetRef(), nullptr);
  state.SetBackpack(soldier.GetRef(), taken.GetRef());
  EXPECT_TRUE(state.backpack.IsNull());
  EXPECT_EQ(taken->GetContainer(), other.GetRef());
  state.SetBackpack(soldier.GetRef(), bag.GetRef());
  EXPECT_EQ(state.backpack.GetRef(), bag.GetRef());
  EXPECT_EQ(bag->GetContainer(), soldier.GetRef());

  EXPECT_NE(Saved(state, 7).find("class backpack"), std::string::npos);
  EXPECT_EQ(Saved(state, (1 << 16) | 7).find("backpack"), std::string::npos);
  // The soldier's own saved form, loaded into another soldier in both passes.
  ParamArchiveSave save(7);
  ASSERT_EQ(soldier->Serialize(save), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  const std::string text(out.str(), out.pcount());
  Ref<EntityAIFull> copy(new EntityAIFull(bagType.GetRef()));
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad load;
  ASSERT_TRUE(load.LoadStream(in));
  for (int pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
    load.SetPass(pass);
    ASSERT_EQ(copy->Serialize(load), LSOK) << text;
  }
  const Entity* loaded = copy->GetWeapons().backpack.GetRef();
  ASSERT_NE(loaded, nullptr);
  EXPECT_NE(loaded, bag.GetRef());
  EXPECT_EQ(loaded->GetEntityType(), bagType.GetRef());
  EXPECT_EQ(loaded->GetContainer(), copy.GetRef());

  // A save without a bag keeps the bag carried now.
  WeaponsState empty;
  ASSERT_EQ(Load(state, Saved(empty, 7)), LSOK);
  EXPECT_EQ(state.backpack.GetRef(), bag.GetRef());
  state.backpack = nullptr;
  copy->GetWeapons().backpack = nullptr;
  VehicleTypes().Clear();
}

TEST_F(WeaponsSaveTest, ASavedMagazineTheMuzzleNoLongerTakesLeavesItsSlotEmpty) {
  WeaponsState back;
  const char* text =
      "version = 7; Weapons[] = {\"SaveGun\", \"GoneGun\"};"
      "class Magazines { items = 2; class Item0 { type = \"Other\"; ammo = 3; };"
      " class Item1 { type = \"SaveMag\"; ammo = 4; }; };"
      "magazineSlots[] = {0};"
      "currentWeapon = 0;";
  ASSERT_EQ(Load(back, text), LSOK);
  EXPECT_EQ(back.weapons.size(), 1u);  // the class that no longer exists is dropped
  EXPECT_EQ(back.magazines.size(), 2u);
  EXPECT_EQ(back.magazineSlots[0].magazine, nullptr);
  EXPECT_TRUE(log_.AnyContains("Cannot use magazine Other in muzzle"));
  // A magazine class missing from the list leaves no empty entry, and the state saves and
  // loads again.
  WeaponsState gap;
  ASSERT_EQ(Load(gap, "version = 7; Weapons[] = {\"SaveGun\"}; class Magazines { items = 2;"
                      " class Item1 { type = \"SaveMag\"; ammo = 4; }; }; magazineSlots[] = {1};"),
            LSOK);
  ASSERT_EQ(gap.magazines.size(), 1u);
  EXPECT_EQ(gap.magazineSlots[0].magazine, gap.magazines[0]);
  WeaponsState again;
  ASSERT_EQ(Load(again, Saved(gap, 7)), LSOK);
  EXPECT_EQ(again.magazineSlots[0].magazine->GetAmmo(), 4);
  // A count beyond what any archive holds is refused before anything is made.
  WeaponsState bad;
  EXPECT_NE(Load(bad, "version = 7; Weapons[] = {\"SaveGun\"}; class Magazines { items = 100000000; };"), LSOK);
}

}  // namespace

namespace {
// The world's add-on check answering that no class is active, recording what it was asked.
class NoClassActive : public EntityServices {
public:
  bool IsClassActive(const ParamClass& cls) const override {
    asked.emplace_back(cls.GetName().CStr());
    return false;
  }
  mutable std::vector<std::string> asked;
};
}  // namespace

// A weapon or magazine of an inactive add-on goes through the add-on check and is added all the
// same.
TEST_F(WeaponsSaveTest, WeaponsAndMagazinesGoThroughTheAddonCheckWhichOnlyWarns) {
  NoClassActive services;
  EntityServices* previous = SetEntityServices(&services);
  WeaponsState state;
  const int weapon = state.AddWeaponByName(nullptr, "SaveGun", false, false);
  const int magazine = state.AddMagazineByName(nullptr, "SaveMag");
  SetEntityServices(previous);
  EXPECT_EQ(weapon, 0);
  EXPECT_EQ(magazine, 0);
  EXPECT_EQ(services.asked, (std::vector<std::string>{"SaveGun", "SaveMag"}));
}

namespace {

// The entities the world would find near a point.
class NearbyEntities : public DamageServices {
public:
  void ObjectsInRange(const Vector3& position, float radius, AutoArray<Object*>& out) const override {
    for (Object* o : objects) {
      if ((o->Position() - position).Size() <= radius) out.Add(o);
    }
  }
  std::vector<Object*> objects;
};

// An armed entity commanded by a given unit; it aims along +z.
class Commanded : public EntityAIFull {
public:
  Commanded() : EntityAIFull(nullptr) {}
  explicit Commanded(LODShape* shape) : EntityAIFull(nullptr, shape) {}
  AIBrain* EffectiveCommanderBrain() const override { return brain; }
  bool AreOwnFireResourcesReady(const TurretContext&, int) override { return ownReady; }
  Object* LockWarningTarget(const TurretContext&) const override { return lockOn; }
  float AimQualityAt(const TurretContext&, int, const Object*) override { return 0.75f; }
  void UpdateLaserTarget(TurretContext&, int slot) override { laserUpdates.push_back(slot); }
  AIBrain* brain = nullptr;
  bool ownReady = true;
  Object* lockOn = nullptr;
  std::vector<int> laserUpdates;
};

class LineOfFireTest : public WeaponsStateTest {
protected:
  void SetUp() override {
    WeaponsStateTest::SetUp();
    center_ = new AICenter(TWest, AICMArcade);
    center_->SetFriendship(TWest, 1.0f);
    center_->SetFriendship(TEast, 0.0f);
    group_ = new AIGroup();
    center_->AddGroup(group_.GetRef());
    brain_ = new AIBrain(nullptr);
    brain_->SetGroup(group_.GetRef());
    previousDamage_ = SetDamageServices(&nearby_);
    pellets_ = new MagazineType("Pellets", 8);
    pellets_->ammo = new AmmoType(nullptr);
    pellets_->ammo->simulation = AmmoShotSpread;
    Ref<MuzzleType> shotgun = Muzzle("Shotgun", {Mode("Pump")}, {pellets_});
    shotgun->fireSpreadAngle = 5.0f;
    shooter_ = new Commanded();
    shooter_->brain = brain_.GetRef();
    WeaponsState& state = shooter_->GetWeapons();
    state.AddMagazine(nullptr, Loaded(bullets_.GetRef(), 30).GetRef(), false);
    state.AddMagazine(nullptr, Loaded(pellets_.GetRef(), 8).GetRef(), false);
    state.AddMagazine(nullptr, Loaded(grenades_.GetRef(), 1).GetRef(), false);
    state.AddWeapon(nullptr, rifle_.GetRef(), true, false);  // slots 0-2 bullets, 3 the grenade
    state.AddWeapon(nullptr, Weapon("Shotgun", kWeaponTypePrimary, {shotgun}).GetRef(), true, false);  // slot 4
    shooter_->GetPrimaryGunnerTurret(context_);
  }
  void TearDown() override {
    SetDamageServices(previousDamage_);
    WeaponsStateTest::TearDown();
  }
  // A unit of the given side standing at the point.
  Ref<Commanded> Bystander(const Vector3& at, int side) {
    Ref<Commanded> e(new Commanded());
    e->brain = brain_.GetRef();
    e->SetTrueSide(side);
    e->SetPosition(at);
    nearby_.objects.push_back(e.GetRef());
    return e;
  }
  Ref<AICenter> center_;
  Ref<AIGroup> group_;
  Ref<AIBrain> brain_;
  NearbyEntities nearby_;
  DamageServices* previousDamage_ = nullptr;
  Ref<MagazineType> pellets_;
  Ref<Commanded> shooter_;
  TurretContext context_;
};

}  // namespace

// A friendly unit beside the line 10 m ahead: a bullet passes him, a spread of 5 degrees
// (0.87 m wide there) does not; nor does a bullet at one standing on the line, or one walking
// onto it. Enemies, the dead, units behind, the target itself and a grenade hold nothing back.
TEST_F(LineOfFireTest, FriendsInTheCorridorHoldBackBulletsAndSpreadShots) {
  Ref<EntityAIFull> target(new EntityAIFull(nullptr));
  target->SetPosition(Vector3(0.0f, 0.0f, 40.0f));
  constexpr int kBullet = 0, kGrenade = 3, kSpread = 4;
  struct Case {
    const char* what;
    Vector3 at;
    int side;
    int slot;
    bool clear;
  };
  const Case cases[] = {
      {"a friend beside the line, a bullet", {0.3f, 0.0f, 10.0f}, TWest, kBullet, true},
      {"a friend beside the line, a spread shot", {0.3f, 0.0f, 10.0f}, TWest, kSpread, false},
      {"a friend on the line, a bullet", {0.0f, 0.0f, 10.0f}, TWest, kBullet, false},
      {"a friend on the line, a grenade", {0.0f, 0.0f, 10.0f}, TWest, kGrenade, true},
      {"an enemy on the line", {0.0f, 0.0f, 10.0f}, TEast, kBullet, true},
      {"a friend behind the shooter", {0.0f, 0.0f, -3.0f}, TWest, kBullet, true},
      {"a friend far to the side", {3.0f, 0.0f, 10.0f}, TWest, kSpread, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nearby_.objects.clear();
    Ref<Commanded> other = Bystander(c.at, c.side);
    EXPECT_EQ(shooter_->IsLineOfFireClear(context_, c.slot, target.GetRef()), c.clear);
  }
  // The same friend on the line, but dead, or the target itself.
  nearby_.objects.clear();
  Ref<Commanded> fallen = Bystander({0.0f, 0.0f, 10.0f}, TWest);
  fallen->SetIsDead(true);
  EXPECT_TRUE(shooter_->IsLineOfFireClear(context_, kBullet, target.GetRef()));
  nearby_.objects.clear();
  Ref<Commanded> aimedAt = Bystander({0.0f, 0.0f, 10.0f}, TWest);
  EXPECT_TRUE(shooter_->IsLineOfFireClear(context_, kBullet, aimedAt.GetRef()));
  // One 0.9 m aside walking towards the line at 2 m/s: his corridor is 0.5 x 2 + 1 m wide.
  nearby_.objects.clear();
  Ref<Commanded> walker = Bystander({0.9f, 0.0f, 10.0f}, TWest);
  EXPECT_TRUE(shooter_->IsLineOfFireClear(context_, kBullet, target.GetRef()));
  walker->SetSpeed(Vector3(-2.0f, 0.0f, 0.0f));
  EXPECT_FALSE(shooter_->IsLineOfFireClear(context_, kBullet, target.GetRef()));
}

// Far from the camera, or for an empty slot, nothing needs loading; near it the entity's own
// resources count.
// The corridor a bullet needs: friends count up to 50 m out, from half the corridor's width
// behind the shooter; the corridor is 2 m wide for a target 50 m or more away, 1 m from 25 m,
// 0.5 m nearer; a friend blocks within the smaller of twice his radius and that width of the
// line, or within half his speed towards the line plus the width.
TEST_F(LineOfFireTest, TheCorridorIsSetByTheTargetsDistanceTheFriendsSizeAndHisWalk) {
  constexpr int kBullet = 0;
  struct Case {
    const char* what;
    float targetZ;
    Vector3 at;
    float radius, towards;  // his size, his speed towards the line
    bool clear;
  };
  const Case cases[] = {
      {"on the line at 45 m of 50 counted", 80.0f, {0.0f, 0.0f, 45.0f}, 0.0f, 0.0f, false},
      {"on the line at 55 m, past the 50 counted", 80.0f, {0.0f, 0.0f, 55.0f}, 0.0f, 0.0f, true},
      {"1.9 m aside, a target at 60 m: width 2", 60.0f, {1.9f, 0.0f, 10.0f}, 2.0f, 0.0f, false},
      {"2.1 m aside, a target at 60 m", 60.0f, {2.1f, 0.0f, 10.0f}, 2.0f, 0.0f, true},
      {"0.9 m aside, a target at 30 m: width 1", 30.0f, {0.9f, 0.0f, 10.0f}, 2.0f, 0.0f, false},
      {"1.1 m aside, a target at 30 m", 30.0f, {1.1f, 0.0f, 10.0f}, 2.0f, 0.0f, true},
      {"0.45 m aside, a target at 20 m: width 0.5", 20.0f, {0.45f, 0.0f, 5.0f}, 2.0f, 0.0f, false},
      {"0.55 m aside, a target at 20 m", 20.0f, {0.55f, 0.0f, 5.0f}, 2.0f, 0.0f, true},
      {"0.7 m aside, radius 0.4: twice it", 60.0f, {0.7f, 0.0f, 10.0f}, 0.4f, 0.0f, false},
      {"0.9 m aside, radius 0.4", 60.0f, {0.9f, 0.0f, 10.0f}, 0.4f, 0.0f, true},
      {"0.8 m behind, width 2", 60.0f, {0.0f, 0.0f, -0.8f}, 0.0f, 0.0f, false},
      {"1.2 m behind, width 2", 60.0f, {0.0f, 0.0f, -1.2f}, 0.0f, 0.0f, true},
      {"1.8 m aside walking in at 2 m/s: 0.5 x 2 + 1", 40.0f, {1.8f, 0.0f, 10.0f}, 0.0f, 2.0f, false},
      {"2.5 m aside walking in at 2 m/s", 40.0f, {2.5f, 0.0f, 10.0f}, 0.0f, 2.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nearby_.objects.clear();
    Ref<EntityAIFull> target(new EntityAIFull(nullptr));
    target->SetPosition(Vector3(0.0f, 0.0f, c.targetZ));
    Ref<LODShape> model(new LODShape);
    model->SetBoundingSphere(c.radius);
    Ref<Commanded> friendly(c.radius > 0.0f ? new Commanded(model.GetRef()) : new Commanded());
    friendly->brain = brain_.GetRef();
    friendly->SetTrueSide(TWest);
    friendly->SetPosition(c.at);
    friendly->SetSpeed(Vector3(c.at.x > 0.0f ? -c.towards : 0.0f, 0.0f, 0.0f));
    ASSERT_NEAR(friendly->GetRadius(), c.radius, 1e-6f);
    nearby_.objects.push_back(friendly.GetRef());
    EXPECT_EQ(shooter_->IsLineOfFireClear(context_, kBullet, target.GetRef()), c.clear);
  }
}

TEST_F(LineOfFireTest, FireResourcesMatterOnlyNearTheCamera) {
  class Camera : public ObjectDrawServices {
  public:
    Vector3 CameraPosition() const override { return at; }
    Vector3 at{0.0f, 0.0f, 0.0f};
  } camera;
  ObjectDrawServices* previous = SetObjectDrawServices(&camera);
  shooter_->ownReady = false;
  EXPECT_FALSE(shooter_->AreFireResourcesReady(context_, 0));
  EXPECT_TRUE(shooter_->AreFireResourcesReady(context_, 99));
  shooter_->GetWeapons().magazineSlots[0].magazine = nullptr;
  EXPECT_TRUE(shooter_->AreFireResourcesReady(context_, 0));
  EXPECT_FALSE(shooter_->AreFireResourcesReady(context_, 4));
  camera.at = Vector3(0.0f, 0.0f, 250.0f);
  EXPECT_TRUE(shooter_->AreFireResourcesReady(context_, 4));
  shooter_->ownReady = true;
  camera.at = Vector3(0.0f, 0.0f, 50.0f);
  EXPECT_TRUE(shooter_->AreFireResourcesReady(context_, 4));
  SetObjectDrawServices(previous);
}

// The lock warning follows the position's target when its weapon has a lock system: the old
// target is told the lock is gone, the new one that it is locked (a remote one through the
// network); the aim at the target is stored. The designator follows its switch.
TEST_F(LineOfFireTest, TheLockWarningFollowsTheTargetAndTheDesignatorItsSwitch) {
  Recorder network;
  INetworkManager* previous = SetNetworkManager(&network);
  WeaponsState& state = shooter_->GetWeapons();
  state.currentWeapon = 0;
  Ref<Commanded> tank = Bystander({0.0f, 0.0f, 300.0f}, TEast);
  Ref<Commanded> truck = Bystander({50.0f, 0.0f, 300.0f}, TEast);
  shooter_->lockOn = tank.GetRef();
  shooter_->SimulateWeaponActivity(context_, 0.01f);
  EXPECT_EQ(tank->LockedByCount(), 0);  // the rifle has no lock system
  EXPECT_FLOAT_EQ(state.targetAimed, 0.75f);
  rifle_->weaponLockSystem = 2;
  shooter_->SimulateWeaponActivity(context_, 0.01f);
  EXPECT_EQ(tank->LockedByCount(), 1);
  shooter_->SimulateWeaponActivity(context_, 0.01f);
  EXPECT_EQ(tank->LockedByCount(), 1);  // told once
  // To a remote truck: its owner hears of the lock; the tank is not told the lock left, as the
  // position has no gunner.
  truck->SetLocal(false);
  shooter_->lockOn = truck.GetRef();
  shooter_->SimulateWeaponActivity(context_, 0.01f);
  EXPECT_EQ(tank->LockedByCount(), 1);
  EXPECT_EQ(truck->LockedByCount(), 0);
  ASSERT_EQ(network.locks.size(), 1u);
  EXPECT_EQ(network.locks[0], std::make_pair(static_cast<Entity*>(truck.GetRef()), true));
  // A shooter that goes no longer counts.
  tank->SetLockedBy(truck.GetRef(), true);
  EXPECT_EQ(tank->LockedByCount(), 2);
  tank->SetLockedBy(shooter_.GetRef(), false);
  EXPECT_EQ(tank->LockedByCount(), 1);

  state.laserTargetOn = true;
  shooter_->SimulateWeaponActivity(context_, 0.01f);
  EXPECT_EQ(shooter_->laserUpdates, (std::vector<int>{0}));
  Ref<EntityAIFull> marker(new EntityAIFull(nullptr));
  state.laserTarget = marker.GetRef();
  state.laserTargetOn = false;
  shooter_->SimulateWeaponActivity(context_, 0.01f);
  EXPECT_TRUE(marker->IsDeleted());
  EXPECT_EQ(state.laserTarget.GetLink(), nullptr);
  EXPECT_EQ(shooter_->laserUpdates.size(), 1u);
  SetNetworkManager(previous);
}

namespace {
using armed_test::PlayerView;
}  // namespace

// Without a target of its own choosing the position warns its fire target; in the player's
// vehicle, the target his interface locked.
TEST_F(LineOfFireTest, TheLockWarningGoesToTheFireTargetOrThePlayersLockedOne) {
  Ref<EntityAIFull> gun(new EntityAIFull(nullptr));
  WeaponsState& state = gun->GetWeapons();
  state.AddMagazine(nullptr, Loaded(bullets_.GetRef(), 30).GetRef(), false);
  state.AddWeapon(nullptr, rifle_.GetRef(), true, false);
  state.currentWeapon = 0;
  rifle_->weaponLockSystem = 2;
  TurretContext context;
  gun->GetPrimaryGunnerTurret(context);
  Ref<Commanded> tank = Bystander({0.0f, 0.0f, 300.0f}, TEast);
  Ref<Commanded> truck = Bystander({50.0f, 0.0f, 300.0f}, TEast);
  state.fireTarget = tank.GetRef();
  gun->SimulateWeaponActivity(context, 0.01f);
  EXPECT_EQ(tank->LockedByCount(), 1);
  EXPECT_EQ(truck->LockedByCount(), 0);
  PlayerView view;
  view.locked = truck.GetRef();
  view.player = tank.GetRef();  // someone else's vehicle: still the fire target
  gun->SimulateWeaponActivity(context, 0.01f);
  EXPECT_EQ(truck->LockedByCount(), 0);
  view.player = gun.GetRef();
  gun->SimulateWeaponActivity(context, 0.01f);
  EXPECT_EQ(truck->LockedByCount(), 1);
}
