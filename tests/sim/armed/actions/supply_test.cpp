// A supplier serves one entity with one action a step at a time: refuelling at 0.1 of the
// served entity's fuel capacity a second until it is full, repair at 0.1 of its cost a second,
// rearming at 0.05 of its full ammunition cost, service ending when the entity drives off; a
// remote entity's request is refused. The cargo of weapons and magazines: capacity (counted
// entries, or sizes in a backpack), surplus laid down in weapon holders, a holder that goes once
// empty, and the hand-over to a soldier (take, put, rearm) with the take action offered only
// for a single candidate.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity_services.hpp"
#include "net/network_manager.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/actions/supply.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/messages/cargo_messages.hpp"
#include "sim/armed/messages/gear_transfer_messages.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"
#include "sim/soldier/person.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/sim/armed/archive_text.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace supply_test {

// A car whose tank is a plain field that a test can read, fill or drain. Refuel adds whatever it
// is given without a limit, so a level of exactly 100 shows that the supplier itself stops at the
// capacity.
class Tanked : public EntityAIFull {
public:
  explicit Tanked(EntityType* type) : EntityAIFull(type) {}
  float GetFuel() const override { return fuel; }
  void Refuel(float amount) override { fuel += amount; }
  float fuel = 0.0f;
};

// A truck with fuel and repair material next to a car that needs both kinds of service. Neither is
// given a position or a speed, so they stand together at rest until a test moves the car.
class SupplyTest : public ::testing::Test {
protected:
  void SetUp() override {
    truckType_ = new EntityAIType("fuelTruck");
    // Set before the truck is made, whose cargo starts with these amounts: the first refuelling
    // step takes it from 1000 to 990.
    truckType_->_transportFuel = 1000.0f;
    truckType_->_transportRepair = 50.0f;
    truck_ = new EntityAIFull(truckType_.GetRef());
    carType_ = new EntityAIType("car");
    carType_->_fuelCapacity = 100.0f;
    carType_->cost = 20.0f;
    car_ = new Tanked(carType_.GetRef());
  }
  Ref<EntityAIType> truckType_, carType_;
  Ref<EntityAIFull> truck_;
  Ref<Tanked> car_;
};

TEST_F(SupplyTest, ATruckRefuelsAtATenthOfTheCapacityASecondAndStopsWhenFull) {
  ASSERT_TRUE(truck_->SetSupplying(car_.GetRef(), ActionBasic(ATRefuel, truck_.GetRef())));
  truck_->SimulateSupply(1.0f);
  // One second gives 0.1 x 100 = 10, and the same amount leaves the truck's cargo.
  EXPECT_FLOAT_EQ(car_->fuel, 10.0f);
  EXPECT_FLOAT_EQ(truck_->GetFuelCargo(), 990.0f);
  // Nine of these steps fill the remaining 90. The others find the service ended and take nothing,
  // which is why 900 stays in the truck and not less.
  for (int i = 0; i < 20; i++) truck_->SimulateSupply(1.0f);
  EXPECT_FLOAT_EQ(car_->fuel, 100.0f);
  EXPECT_FLOAT_EQ(truck_->GetFuelCargo(), 900.0f);
  EXPECT_EQ(truck_->GetSupply()->GetSupplying(), nullptr);  // full: the service ended
}

TEST_F(SupplyTest, RepairTakesATenthOfTheCostASecondUntilTheEntityDrivesOff) {
  car_->SetDamage(0.5f);
  ASSERT_TRUE(truck_->SetSupplying(car_.GetRef(), ActionBasic(ATRepair, truck_.GetRef())));
  truck_->SimulateSupply(1.0f);
  EXPECT_NEAR(car_->GetTotalDamage(), 0.4f, 1e-5f);
  // A tenth of the car's cost of 20 is 2, so 50 becomes 48, while the damage falls by 0.1.
  EXPECT_FLOAT_EQ(truck_->GetRepairCargo(), 48.0f);
  // The car's position does not change here; its speed alone ends the service, and it does so
  // before the step mends anything more.
  car_->SetSpeed(Vector3(3.0f, 0.0f, 0.0f));
  truck_->SimulateSupply(1.0f);
  EXPECT_EQ(truck_->GetSupply()->GetSupplying(), nullptr);
  EXPECT_NEAR(car_->GetTotalDamage(), 0.4f, 1e-5f);
}

// The player is the given entity.
class PlayerIs : public EntityServices {
public:
  // Installs itself for its own lifetime and puts the previous services back when it goes, so
  // guards of this kind have to end in the reverse order of their making. The player is only
  // pointed to and must outlive the guard.
  explicit PlayerIs(const Entity* player) : player_(player), previous_(SetEntityServices(this)) {}
  ~PlayerIs() override { SetEntityServices(previous_); }
  const Entity* RealPlayerPerson() const override { return player_; }

private:
  const Entity* player_;
  EntityServices* previous_;
};

TEST_F(SupplyTest, ThePlayersVehicleStandingAtTheSupplierIsServedByItself) {
  PlayerIs player(car_.GetRef());
  // Damage of 0.1 is just what one second mends. No SetSupplying is called in this test: the truck
  // finds the player's car by itself.
  car_->SetDamage(0.1f);
  truck_->SimulateSupply(1.0f);  // repair first
  EXPECT_NEAR(car_->GetTotalDamage(), 0.0f, 1e-5f);
  // A step serves one kind only, so the fuel waits until the repair is done.
  EXPECT_FLOAT_EQ(car_->fuel, 0.0f);
  truck_->SimulateSupply(1.0f);  // then fuel
  EXPECT_FLOAT_EQ(car_->fuel, 10.0f);
  EXPECT_TRUE(truck_->GetSupply()->wasSupplyingPlayer);
  // Nothing for a vehicle that moves, or one beyond the supplier's reach.
  car_->SetSpeed(Vector3(0.2f, 0.0f, 0.0f));
  // A speed of 0.2 already counts as moving. The flag drops in the same step, as no service of the
  // player is going on any more.
  truck_->SimulateSupply(1.0f);
  EXPECT_FLOAT_EQ(car_->fuel, 10.0f);
  EXPECT_FALSE(truck_->GetSupply()->wasSupplyingPlayer);
  car_->SetSpeed(Vector3(0.0f, 0.0f, 0.0f));
  // The car stands still again, so that the distance is the only thing that keeps it from being
  // served.
  car_->SetPosition(Vector3(50.0f, 0.0f, 0.0f));
  truck_->SimulateSupply(1.0f);
  EXPECT_FLOAT_EQ(car_->fuel, 10.0f);
}

// The armed step runs the supply where the supplier is simulated, and on another machine only
// while its supply is busy with an action, which finishes there.
TEST_F(SupplyTest, ARemoteSupplierRunsItsSupplyOnlyWhileBusyWithAnAction) {
  PlayerIs player(car_.GetRef());
  truck_->SetLocal(false);
  // The car is the player's and needs fuel, so a local truck would serve it in this step, as the
  // test before shows.
  truck_->Simulate(1.0f, 0);  // idle: the player's car standing there is not served here
  EXPECT_FLOAT_EQ(car_->fuel, 0.0f);
  EXPECT_FALSE(truck_->GetSupply()->wasSupplyingPlayer);
  // The request is made while the truck is local, and only then is it handed to another machine.
  // This gives a remote supplier whose action is already under way.
  truck_->SetLocal(true);
  ASSERT_TRUE(truck_->SetSupplying(car_.GetRef(), ActionBasic(ATRefuel, truck_.GetRef())));
  truck_->SetLocal(false);
  truck_->Simulate(1.0f, 0);
  EXPECT_FLOAT_EQ(car_->fuel, 10.0f);
  EXPECT_FLOAT_EQ(truck_->GetFuelCargo(), 990.0f);
}

// The titles shown, refreshed and faded, as text.
class TitleLog : public CutSceneTitlePlayer {
public:
  // Takes the place of the title player for its lifetime and gives it back at the end. Each call
  // becomes one line of text, so a single comparison checks the kind of call, its order and
  // whether a sound came with it.
  TitleLog() : previous_(SetCutSceneTitlePlayer(this)) {}
  ~TitleLog() override { SetCutSceneTitlePlayer(previous_); }
  bool HasCameraObject() const override { return camera; }
  void Show(const RStringCT& type, const RStringCT& title, const ParamEntry* sound) override {
    events.push_back(std::string("show ") + type.CStr() + "/" + title.CStr() + (sound ? " with sound" : ""));
  }
  void Refresh() override { events.push_back("refresh"); }
  void FadeOut() override { events.push_back("fade"); }
  // Read at each question, so a test can take the camera away while the log stays in place.
  bool camera = true;
  std::vector<std::string> events;

private:
  CutSceneTitlePlayer* previous_;
};

TEST_F(SupplyTest, ServingThePlayerShowsTheTitleOfTheKindServedAndFadesItWhenDone) {
  // Written into the global configuration, which the test empties again at its end so that later
  // tests do not see these classes. Only Repair has a sound entry, which lets the log tell whether
  // the sound is looked up for the kind served.
  ASSERT_EQ(config_test::ParseText(MainConfig(), "class CfgCutScenes { class Repair { titleType = \"PLAIN DOWN\";"
                                                 " title = \"Mending\"; sound[] = {\"\", 1, 1}; };"
                                                 " class Refuel { titleType = \"PLAIN\"; title = \"Filling\"; }; };"),
            0);
  TitleLog titles;
  PlayerIs player(car_.GetRef());
  // At 0.1 a second this takes two steps: the first shows the title and the second refreshes it.
  // The third step changes to fuel and shows the other title.
  car_->SetDamage(0.15f);
  truck_->SimulateSupply(1.0f);
  truck_->SimulateSupply(1.0f);
  truck_->SimulateSupply(1.0f);  // fuel now
  car_->SetSpeed(Vector3(0.2f, 0.0f, 0.0f));
  truck_->SimulateSupply(1.0f);  // driving off: nothing served
  // A second step with nothing to serve adds no event: the five steps give four events, with one
  // fade.
  truck_->SimulateSupply(1.0f);
  EXPECT_EQ(titles.events, (std::vector<std::string>{"show PLAIN DOWN/Mending with sound", "refresh",
                                                      "show PLAIN/Filling", "fade"}));
  // Without a camera object no title plays.
  titles.camera = false;
  titles.events.clear();
  car_->SetSpeed(Vector3(0.0f, 0.0f, 0.0f));
  // Gives the truck something to mend again, so that the empty log comes from the missing camera
  // and not from a lack of work.
  car_->SetDamage(0.1f);
  truck_->SimulateSupply(1.0f);
  EXPECT_TRUE(titles.events.empty());
  MainConfig().Clear();
}

TEST_F(SupplyTest, ARemoteEntitysRequestIsRefusedAndReported) {
  // Has to be in place before the refused request, whose report it catches.
  test_support::RecordingFrameFunctions recorder;
  car_->SetLocal(false);
  EXPECT_FALSE(truck_->SetSupplying(car_.GetRef(), ActionBasic(ATRefuel, truck_.GetRef())));
  EXPECT_EQ(truck_->GetSupply()->GetSupplying(), nullptr);
  // Stops the test here when there is no report, because back() on an empty list is undefined.
  ASSERT_FALSE(recorder.Reports().empty());
  // A search from the end that may only match at position 0 tests the beginning of the text. What
  // follows the prefix is left open.
  EXPECT_EQ(recorder.Reports().back().rfind("Remote entity want to supply: ", 0), 0u) << recorder.Reports().back();
}

TEST_F(SupplyTest, AnAmmunitionTruckRearmsAtAFifthOfATenthOfTheFullCostASecond) {
  Ref<EntityAIType> type(new EntityAIType("ammoTruck"));
  type->_transportAmmo = 1000.0f;
  Ref<EntityAIFull> truck(new EntityAIFull(type.GetRef()));
  Ref<MagazineType> shells(new MagazineType("shells"));
  shells->count = 100;
  shells->ammo = new AmmoType(nullptr);
  shells->ammo->cost = 2.0f;  // full: 200
  // A new magazine starts empty, so the rounds counted below all come from the truck.
  Ref<Magazine> magazine(new Magazine(shells.GetRef()));
  car_->GetWeapons().magazines.push_back(magazine);
  ASSERT_TRUE(truck->SetSupplying(car_.GetRef(), ActionBasic(ATRearm, truck.GetRef())));
  truck->SimulateSupply(1.0f);
  // The 10 of cost given in a second buy 10 / 2 = 5 rounds.
  EXPECT_EQ(magazine->GetAmmo(), 5);  // 0.05 x 200 = 10 of cost
  EXPECT_FLOAT_EQ(truck->GetAmmoCargo(), 990.0f);
  // The whole 200 takes 20 steps at 10 each. The steps after that take nothing, so the truck ends
  // with 1000 - 200 = 800.
  for (int i = 0; i < 30; i++) truck->SimulateSupply(1.0f);
  EXPECT_EQ(magazine->GetAmmo(), 100);
  EXPECT_FLOAT_EQ(truck->GetAmmoCargo(), 800.0f);
  EXPECT_EQ(truck->GetSupply()->GetSupplying(), nullptr);
}

// Records the vehicles the cargo lays on the ground.
class Ground : public DamageServices {
public:
  // Registers itself before it builds the holder type; the destructor restores the services that
  // were there. The holder type has forceSupply, which makes a holder disappear with the last of
  // its cargo.
  Ground() : previous_(SetDamageServices(this)) {
    holderType_ = new EntityAIType(EntityAI::kWeaponHolderClass);
    holderType_->_forceSupply = true;
    holderType_->_transportMaxWeapons = 10;
    holderType_->_transportMaxMagazines = 10;
  }
  ~Ground() override { SetDamageServices(previous_); }
  Entity* CreateVehicleWithID(const char* typeName) override {
    // The type name is not looked at: whatever is asked for, a weapon holder comes back.
    made.emplace_back(new EntityAIFull(holderType_.GetRef()));
    return made.back().GetRef();
  }
  void AddVehicle(Entity* entity) override { added++; }
  // Holds a reference to each holder made, so a test can still ask a holder whether it was
  // deleted.
  std::vector<Ref<EntityAIFull>> made;
  int added = 0;

private:
  DamageServices* previous_;
  Ref<EntityAIType> holderType_;
};

TEST(SupplyCargo, OverfillingACratePutsTheSurplusInWeaponHoldersThatGoOnceEmptied) {
  Ground ground;
  Ref<EntityAIType> type(new EntityAIType("crate"));
  type->_transportMaxWeapons = 3;
  type->_transportMaxMagazines = 1;
  type->_supplyPoint = Vector3(1.0f, 0.0f, 2.0f);
  Ref<EntityAIFull> crate(new EntityAIFull(type.GetRef()));
  crate->SetPosition(Vector3(10.0f, 0.0f, 10.0f));
  ASSERT_TRUE(crate->HasSupply());
  Ref<WeaponType> rifle(new WeaponType("rifle"));
  Ref<MagazineType> ball(new MagazineType("ball"));
  // Three of the five rifles fit and two are left over; of the two magazines below, one is left
  // over.
  crate->AddWeaponCargoGlobal(rifle.GetRef(), 5);
  crate->AddMagazineCargoGlobal(ball.GetRef(), 2);
  EXPECT_EQ(crate->GetWeaponCargo().size(), 3u);
  EXPECT_EQ(crate->GetMagazineCargo().size(), 1u);
  ASSERT_EQ(ground.made.size(), 3u);  // two rifles and a magazine, one holder each
  EXPECT_EQ(ground.added, 3);
  // The surplus is laid at the supply point, counted from the crate's position: (10, 0, 10) + (1,
  // 0, 2) = (11, 0, 12).
  for (const Ref<EntityAIFull>& holder : ground.made) {
    EXPECT_FLOAT_EQ((holder->Position() - Vector3(11.0f, 0.0f, 12.0f)).Size(), 0.0f);
  }
  // The holders stand in the order of the calls: the two rifles first, the magazine last.
  EXPECT_EQ(ground.made[0]->GetWeaponCargo().size(), 1u);
  EXPECT_EQ(ground.made[2]->GetMagazineCargo().size(), 1u);
  // A holder exists for its cargo alone.
  EXPECT_TRUE(ground.made[0]->RemoveWeaponCargo(rifle.GetRef()));
  EXPECT_TRUE(ground.made[0]->IsDeleted());
  // The reference in ground.made keeps the deleted holder valid for this call, which finds nothing
  // left to remove.
  EXPECT_FALSE(ground.made[0]->RemoveWeaponCargo(rifle.GetRef()));
  // The crate has no forceSupply: it stays when emptied.
  for (int i = 0; i < 3; i++) crate->RemoveWeaponCargo(rifle.GetRef());
  crate->RemoveMagazineCargo(crate->GetMagazineCargo()[0].GetRef());
  EXPECT_FALSE(crate->IsDeleted());
}

// The containers whose equipment the view was told changed.
class EquipmentRecorder : public ArmedViewServices {
public:
  EquipmentRecorder() : previous_(SetArmedViewServices(this)) {}
  ~EquipmentRecorder() override { SetArmedViewServices(previous_); }
  // A copy would restore the previous services when it is destroyed, while the first recorder is
  // still in use.
  EquipmentRecorder(const EquipmentRecorder&) = delete;
  EquipmentRecorder& operator=(const EquipmentRecorder&) = delete;
  void EquipmentChanged(const Entity* entity) override { changed.push_back(entity); }
  std::vector<const Entity*> changed;

private:
  ArmedViewServices* previous_;
};

TEST(SupplyCargo, EveryChangeOfACargoTellsTheOpenDisplays) {
  EquipmentRecorder view;
  Ref<EntityAIType> type(new EntityAIType("crate"));
  type->_transportMaxWeapons = 3;
  type->_transportMaxMagazines = 3;
  Ref<EntityAIFull> crate(new EntityAIFull(type.GetRef()));
  Ref<WeaponType> rifle(new WeaponType("rifle"));
  Ref<MagazineType> ball(new MagazineType("ball"));
  // The rows run on one crate and build on each other: two rifles go in, one is removed, and the
  // clearing needs the one that is left. They cannot be reordered freely.
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"weapons added", [&] { crate->AddWeaponCargoGlobal(rifle.GetRef(), 2); }},
      {"a magazine added", [&] { crate->AddMagazineCargoGlobal(ball.GetRef(), 1); }},
      {"a weapon removed", [&] { crate->RemoveWeaponCargo(rifle.GetRef()); }},
      {"a magazine removed", [&] { crate->RemoveMagazineCargo(crate->GetMagazineCargo()[0].GetRef()); }},
      {"the weapons cleared", [&] { crate->ClearCargoGlobal(EntityAI::kCargoWeapons); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view.changed.clear();
    c.change();
    // One message for each change, naming the crate, even where a single call adds two rifles.
    EXPECT_EQ(view.changed, std::vector<const Entity*>{crate.GetRef()});
  }
  // Nothing changed, nothing told.
  view.changed.clear();
  // The clearing in the last row took the last rifle, so this removal fails and must stay silent.
  EXPECT_FALSE(crate->RemoveWeaponCargo(rifle.GetRef()));
  EXPECT_TRUE(view.changed.empty());
}

TEST(SupplyCargo, ABackpackCountsSizesInItsMagazineBudget) {
  Ref<EntityAIType> type(new EntityAIType("pack"));
  type->SetBackpack(true);
  type->_transportMaxMagazines = 20;
  type->_transportMaxWeapons = 2;
  Ref<EntityAIFull> pack(new EntityAIFull(type.GetRef()));
  Ref<WeaponType> rifle(new WeaponType("rifle"));
  rifle->type = 1;
  Ref<WeaponType> pistol(new WeaponType("pistol"));
  pistol->type = 2;
  Ref<MagazineType> two(new MagazineType("two"));
  // The size of a magazine is read from its type: 2 << 8 counts as 2, and 1 << 4 still counts as
  // 1.
  two->type = 2 << 8;
  Ref<MagazineType> small(new MagazineType("small"));
  small->type = 1 << 4;
  EXPECT_EQ(EntityAI::CargoMagazineSize(two.GetRef()), 2);
  EXPECT_EQ(EntityAI::CargoMagazineSize(small.GetRef()), 1);
  pack->AddWeaponCargo(rifle.GetRef(), 1, false);
  pack->AddMagazineCargo(two.GetRef(), 2, false);
  // 20 - 10 - 2 x 2 = 6 free.
  EXPECT_EQ(pack->FreeMagazineCargo(two.GetRef()), 3);
  EXPECT_EQ(pack->FreeMagazineCargo(small.GetRef()), 6);
  // One of two weapons is in the bag, yet there is no place for a second rifle while a pistol
  // still fits. The answer depends on the weapon's type and not just on the number of weapons.
  EXPECT_EQ(pack->FreeWeaponCargo(rifle.GetRef()), 0);
  EXPECT_EQ(pack->FreeWeaponCargo(pistol.GetRef()), 1);
}

// A soldier who takes what his muzzles use, up to `room` magazines.
class Soldier : public EntityAIFull {
public:
  explicit Soldier(EntityType* type) : EntityAIFull(type), brain(new AIBrain(this)) {}
  AIBrain* PersonBrain() const override { return brain.GetRef(); }
  // Refuses only a weapon he already carries, compared by its type object. The cleared list says
  // that he lays nothing down in exchange.
  bool CanTakeWeapon(const WeaponType* weapon, std::vector<Ref<WeaponType>>& drop) const override {
    drop.clear();
    return std::find(GetWeapons().weapons.begin(), GetWeapons().weapons.end(), weapon) == GetWeapons().weapons.end();
  }
  // Looks at the room alone and not at the magazine's type. When shells stay in the crate, it is
  // the supply that left them out, by what his muzzles take.
  bool CanTakeMagazine(const MagazineType*, std::vector<Ref<Magazine>>& drop) const override {
    drop.clear();
    return static_cast<int>(GetWeapons().magazines.size()) < room;
  }
  Ref<AIBrain> brain;
  int room = 3;
};

class SupplyHandOverTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The rifle made below takes the ball magazines. The shells are in no muzzle's list, so they
    // serve as the magazines that must be passed over.
    ball_ = new MagazineType("ball");
    ball_->count = 30;
    shell_ = new MagazineType("shell");
    shell_->count = 5;
    Ref<MuzzleType> muzzle(new MuzzleType("rifleMuzzle"));
    muzzle->magazines.Add(ball_);
    muzzle->modes.Add(Ref<WeaponModeType>(new WeaponModeType("single")));
    rifle_ = new WeaponType("rifle");
    rifle_->type = 1;
    rifle_->muzzles.Add(muzzle);
    crateType_ = new EntityAIType("crate");
    crateType_->_displayName = RStringCT("Crate");
    crateType_->_transportMaxWeapons = 10;
    crateType_->_transportMaxMagazines = 10;
    crate_ = new EntityAIFull(crateType_.GetRef());
    manType_ = new EntityAIType("man");
    man_ = new Soldier(manType_.GetRef());
  }
  // Asks the crate's supply directly. What Find returns points into the list, so a caller that
  // goes on using an entry must keep the returned list; a mere comparison with nullptr can use the
  // temporary.
  UIActions Offered() {
    UIActions actions;
    crate_->GetSupply()->GetActions(*crate_, man_->brain.GetRef(), actions, false);
    return actions;
  }
  // One request and one short step: a hand-over needs no longer, unlike refuelling or repair. A
  // failed ASSERT_TRUE leaves only this helper, and the calling test goes on.
  void Serve(const Action& action) {
    ASSERT_TRUE(crate_->SetSupplying(man_.GetRef(), action));
    crate_->SimulateSupply(0.1f);
  }
  Ref<MagazineType> ball_, shell_;
  Ref<WeaponType> rifle_;
  Ref<EntityAIType> crateType_, manType_;
  Ref<EntityAIFull> crate_;
  Ref<Soldier> man_;
};

TEST_F(SupplyHandOverTest, ATakeActionIsOfferedOnlyForASingleCandidate) {
  // Two rifles of one type are still a single candidate.
  crate_->AddWeaponCargoGlobal(rifle_.GetRef(), 2);
  UIActions actions = Offered();
  ASSERT_NE(actions.Find(ATTakeWeapon), nullptr);
  EXPECT_FLOAT_EQ(actions.Find(ATTakeWeapon)->priority, 0.002f + 0.00001f);
  // The rifle and a magazine it takes: two candidates, no take action.
  man_->GetWeapons().AddWeapon(nullptr, rifle_.GetRef(), false, false);
  crate_->AddMagazineCargoGlobal(ball_.GetRef(), 1);
  Ref<WeaponType> pistol(new WeaponType("pistol"));
  crate_->AddWeaponCargoGlobal(pistol.GetRef(), 1);
  actions = Offered();
  EXPECT_EQ(actions.Find(ATTakeWeapon), nullptr);
  EXPECT_EQ(actions.Find(ATTakeMagazine), nullptr);
  EXPECT_NE(actions.Find(ATRearm), nullptr);
  EXPECT_NE(actions.Find(ATGear), nullptr) << "the gear remains for the choice";
}

TEST_F(SupplyHandOverTest, TheCargoOpensAsGearOrAsABagButNotForAVehiclesCrew) {
  UIActions actions = Offered();
  ASSERT_NE(actions.Find(ATGear), nullptr);
  EXPECT_EQ(actions.Find(ATOpenBag), nullptr);
  std::vector<RStringCT> arguments;
  EXPECT_TRUE(crate_->GetActionText(arguments, *actions.Find(ATGear)->action, man_->brain.GetRef())) << "a menu text";
  // The flag is read from the type when the actions are collected, so the crate that exists
  // already changes from gear to bag.
  crateType_->SetBackpack(true);
  actions = Offered();
  EXPECT_EQ(actions.Find(ATGear), nullptr);
  EXPECT_NE(actions.Find(ATOpenBag), nullptr);
  // A unit whose vehicle is not his own person (a crew member) is not offered the cargo.
  crateType_->SetBackpack(false);
  Ref<EntityAIFull> car(new EntityAIFull(manType_.GetRef()));
  // Both the flag and the link are set, which makes the car and not his own person the vehicle of
  // his unit.
  man_->SetInVehicle(1);
  man_->SetInVehicleLink(car.GetRef());
  // The list still holds the earlier offer, which would hide the result of the next call.
  actions.Clear();
  crate_->GetSupply()->GetActions(*crate_, man_->brain.GetRef(), actions, false);
  EXPECT_EQ(actions.Find(ATGear), nullptr);
  // Undone before the car, a local of this test, is released.
  man_->SetInVehicle(0);
  man_->SetInVehicleLink(nullptr);
}

TEST_F(SupplyHandOverTest, TakingARifleTakesItsMagazinesWhileTheyFitAndPuttingItDownGivesThemBack) {
  crate_->AddWeaponCargoGlobal(rifle_.GetRef(), 1);
  crate_->AddMagazineCargoGlobal(ball_.GetRef(), 5);
  crate_->AddMagazineCargoGlobal(shell_.GetRef(), 1);
  // One of the five ball magazines is made the weakest, to show which of them the soldier leaves
  // behind.
  crate_->GetMagazineCargo()[2]->SetAmmo(12);
  // The name is written in capitals on purpose: the class is found whatever the case of its
  // letters.
  Serve(ActionWeapon(ATTakeWeapon, crate_.GetRef(), RStringCT("RIFLE")));
  ASSERT_EQ(man_->GetWeapons().weapons.size(), 1u);
  EXPECT_TRUE(crate_->GetWeaponCargo().empty());
  // Three magazines fit: the fullest go first, the shells stay.
  ASSERT_EQ(man_->GetWeapons().magazines.size(), 3u);
  EXPECT_EQ(crate_->GetMagazineCargo().size(), 3u);
  int ammo = 0;
  for (const Ref<Magazine>& m : crate_->GetMagazineCargo()) ammo += m->GetAmmo();
  // What stays is the magazine with 12 rounds, the fourth full one with 30 and the shells with 5,
  // which gives 47.
  EXPECT_EQ(ammo, 12 + 30 + 5);
  EXPECT_EQ(crate_->GetSupply()->GetSupplying(), nullptr);

  // Of his three magazines one is now empty. Putting the rifle down returns the other two, and 3 +
  // 2 = 5 are in the crate.
  man_->GetWeapons().magazines[0]->SetAmmo(0);
  Serve(ActionWeapon(ATPutWeapon, crate_.GetRef(), RStringCT("rifle")));
  EXPECT_TRUE(man_->GetWeapons().weapons.empty());
  EXPECT_TRUE(man_->GetWeapons().magazines.empty());
  EXPECT_EQ(crate_->GetWeaponCargo().size(), 1u);
  EXPECT_EQ(crate_->GetMagazineCargo().size(), 5u);  // the empty one is not kept
}

TEST_F(SupplyHandOverTest, ASoldierRearmsWithTheMagazinesHisWeaponsTake) {
  man_->GetWeapons().AddWeapon(nullptr, rifle_.GetRef(), false, false);
  crate_->AddMagazineCargoGlobal(shell_.GetRef(), 2);
  EXPECT_EQ(Offered().Find(ATRearm), nullptr);  // nothing his rifle takes
  // One more than the soldier's room of 3, so that one ball magazine has to stay behind.
  crate_->AddMagazineCargoGlobal(ball_.GetRef(), 4);
  ASSERT_NE(Offered().Find(ATRearm), nullptr);
  Serve(ActionBasic(ATRearm, crate_.GetRef()));
  EXPECT_EQ(man_->GetWeapons().magazines.size(), 3u);
  EXPECT_EQ(crate_->GetMagazineCargo().size(), 3u);  // two shells and one ball left
  // A magazine put down is the emptiest one no slot holds.
  man_->GetWeapons().magazines[1]->SetAmmo(7);
  Serve(ActionMagazineType(ATPutMagazine, crate_.GetRef(), RStringCT("ball")));
  ASSERT_EQ(crate_->GetMagazineCargo().size(), 4u);
  // A magazine put in goes to the end of the cargo, so the last entry is the one he gave up.
  EXPECT_EQ(crate_->GetMagazineCargo().back()->GetAmmo(), 7);
  // The crate now has a full ball magazine and the one with 7 rounds, and he gets the fuller.
  Serve(ActionMagazineType(ATTakeMagazine, crate_.GetRef(), RStringCT("ball")));
  EXPECT_EQ(man_->GetWeapons().magazines.back()->GetAmmo(), 30);
}

// Knows one world object by its id.
class OneObject : public DamageServices {
public:
  // Stands in for the world while links are loaded. Any other id gives an empty link, as for an
  // object that is gone. The object is not owned and must outlive this guard.
  explicit OneObject(Object* object) : object_(object), previous_(SetDamageServices(this)) {}
  ~OneObject() override { SetDamageServices(previous_); }
  SoftLink<Object> ObjectLink(ObjectId id) const override {
    return id == object_->GetObjectId() ? SoftLink<Object>(object_) : SoftLink<Object>();
  }

private:
  Object* object_;
  DamageServices* previous_;
};

TEST_F(SupplyTest, TheSupplyIsSavedWithItsCargoAndItsLinksByObjectId) {
  // The saved magazines are made again from their class, so the class has to be in the
  // configuration while the test saves and loads.
  ASSERT_EQ(config_test::ParseText(MainConfig(), "class CfgMagazines { class ball { scope = 2; picture = \"\";"
                                                 " displayName = \"\"; displayNameShort = \"\"; nameSound = \"\";"
                                                 " class Library { libTextDesc = \"\"; }; type = 256; count = 30;"
                                                 " maxLeadSpeed = 0; initSpeed = 900; reloadAction = \"\";"
                                                 " modelSpecial = \"\"; ammo = \"\"; }; };"),
            0);
  car_->SetObjectId(ObjectId(7));
  Ref<MagazineType> ball = MagazineTypes().New("ball");
  // The truck exists already, so this works because the limit is read from the type when cargo is
  // added.
  truckType_->_transportMaxMagazines = 10;
  truck_->AddMagazineCargoGlobal(ball.GetRef(), 2);
  ASSERT_EQ(truck_->GetMagazineCargo().size(), 2u);
  truck_->GetMagazineCargo()[1]->SetAmmo(4);
  // The reservation and the entity being served are separate links, saved as Alloc and Supplying.
  // Here both lead to the car with id 7.
  truck_->GetSupply()->Reserve(car_.GetRef());
  ASSERT_TRUE(truck_->SetSupplying(car_.GetRef(), ActionBasic(ATRefuel, truck_.GetRef())));
  truck_->SimulateSupply(1.0f);
  // Set by hand, as no player is served here, and after the step, so that the step cannot change
  // it.
  truck_->GetSupply()->wasSupplyingPlayer = true;
  // A bag in the cargo is saved whole and made again from its type.
  Ref<EntityAIType> bagType(new EntityAIType("SaveBag"));
  bagType->SetBackpack(true);
  // The bag type has to be in the bank, where the load looks for it to make the bag again.
  VehicleTypes().Add(bagType.GetRef());
  Ref<Entity> bag(CreateEntityOfType(bagType.GetRef(), 0));
  ASSERT_TRUE(bag);
  truckType_->_transportMaxBackpacks = 2;
  ASSERT_EQ(truck_->AddBackpackToCargo(bag.GetRef(), false, nullptr), 0);

  ParamArchiveSave save(1);
  ASSERT_EQ(truck_->GetSupply()->Serialize(save, *truck_), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  // Built with the length from pcount, so the text does not depend on a closing zero in the
  // stream's buffer.
  const std::string text(out.str(), out.pcount());
  EXPECT_NE(text.find("fuelCargo=990;"), std::string::npos) << text;
  EXPECT_NE(text.find("class Supplying\r\n{\r\n\toid=7;"), std::string::npos) << text;
  EXPECT_NE(text.find("class Alloc\r\n{\r\n\toid=7;"), std::string::npos) << text;

  // Must be in place before the load, which asks it for the object with id 7.
  OneObject world(car_.GetRef());
  Ref<EntityAIFull> copy(new EntityAIFull(truckType_.GetRef()));
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad load;
  ASSERT_TRUE(load.LoadStream(in));
  // The same archive is read twice, in this order, and the results are checked only after both
  // passes.
  for (int pass : {ParamArchive::PassFirst, ParamArchive::PassSecond}) {
    load.SetPass(pass);
    ASSERT_EQ(copy->GetSupply()->Serialize(load, *copy), LSOK);
  }
  EXPECT_FLOAT_EQ(copy->GetFuelCargo(), 990.0f);
  EXPECT_FLOAT_EQ(copy->GetRepairCargo(), 50.0f);
  EXPECT_EQ(copy->GetSupply()->GetSupplying(), car_.GetRef());
  EXPECT_EQ(copy->GetSupply()->GetReserved(), car_.GetRef());
  ASSERT_EQ(copy->GetMagazineCargo().size(), 2u);
  EXPECT_EQ(copy->GetMagazineCargo()[1]->GetAmmo(), 4);
  EXPECT_TRUE(copy->GetSupply()->wasSupplyingPlayer);
  ASSERT_EQ(copy->GetBackpackCargo().size(), 1u);
  // The loaded bag is a new object of the same type; the saved one stays in the first truck's
  // cargo.
  EXPECT_NE(copy->GetBackpackCargo()[0].GetRef(), bag.GetRef());
  EXPECT_EQ(copy->GetBackpackCargo()[0]->GetEntityType(), bagType.GetRef());
  // The entities and the magazine type are let go before the type bank and the configuration they
  // came from are emptied.
  copy = nullptr;
  bag = nullptr;
  truck_ = nullptr;
  ball = nullptr;
  VehicleTypes().Clear();
  MainConfig().Clear();
}

// A supplier with a living commander, so that units may queue for it.
class CommandedTruck : public EntityAIFull {
public:
  explicit CommandedTruck(EntityType* type) : EntityAIFull(type) {}
  // The commander is not owned: the test keeps his person for as long as the truck may ask for
  // him.
  AIBrain* EffectiveCommanderBrain() const override { return commander; }
  AIBrain* commander = nullptr;
};

// The units waiting for a supplier are saved by their persons' ids with the entity, and the
// load finds them again; a unit gone by then is left out.
TEST_F(SupplyTest, TheWaitingUnitsAreSavedWithTheSupplierAndFoundAgain) {
  Ref<Person> chief(new Person());
  chief->SetBrain(new AIBrain(chief.GetRef()));
  Ref<Person> soldier(new Person());
  soldier->SetBrain(new AIUnit(soldier.GetRef()));
  soldier->SetObjectId(ObjectId(9));
  Ref<CommandedTruck> supplier(new CommandedTruck(truckType_.GetRef()));
  supplier->commander = chief->GetBrain();
  // With nobody waiting the entry is left out entirely, which also shows that the later find is
  // due to the request.
  EXPECT_EQ(armed_test::SavedText(*supplier, 20).find("SupplyUnits"), std::string::npos);
  supplier->RequestSupply(soldier->GetBrain());
  ASSERT_EQ(supplier->GetSupply()->WaitingCount(), 1);
  const std::string text = armed_test::SavedText(*supplier, 20);
  ASSERT_NE(text.find("SupplyUnits"), std::string::npos) << text;

  Ref<CommandedTruck> copy(new CommandedTruck(truckType_.GetRef()));
  {
    // The block ends the guard after the first load. The second load, into alone, then finds no
    // object with id 9 and drops the unit.
    OneObject world(soldier.GetRef());
    armed_test::LoadText(*copy, text, 20);
  }
  // The copy has no commander, so the queue comes back from the saved text alone and not through a
  // new request.
  ASSERT_EQ(copy->GetSupply()->WaitingCount(), 1);
  EXPECT_EQ(copy->GetSupply()->GetWaiting(0), soldier->GetBrain());
  Ref<CommandedTruck> alone(new CommandedTruck(truckType_.GetRef()));
  armed_test::LoadText(*alone, text, 20);
  EXPECT_EQ(alone->GetSupply()->WaitingCount(), 0);
}

// A car whose tank leaks is topped up at every step and never counts as full; once the
// supplier forgets its unit (its refuel command ended), the truck serves nobody and is free.
// Another unit's leaving changes nothing.
TEST_F(SupplyTest, ForgettingTheUnitEndsTheServiceOfItsLeakingCar) {
  Ref<Person> chief(new Person());
  chief->SetBrain(new AIBrain(chief.GetRef()));
  Ref<CommandedTruck> supplier(new CommandedTruck(truckType_.GetRef()));
  supplier->commander = chief->GetBrain();
  Ref<AIBrain> driver(new AIBrain(car_.GetRef()));
  Ref<Person> other(new Person());
  Ref<AIBrain> bystander(new AIBrain(other.GetRef()));
  // Two units queue, but only the driver's vehicle is reserved and served. Releasing each in turn
  // shows whose leaving matters.
  supplier->RequestSupply(driver.GetRef());
  supplier->RequestSupply(bystander.GetRef());
  supplier->GetSupply()->Reserve(car_.GetRef());
  ASSERT_TRUE(supplier->SetSupplying(car_.GetRef(), ActionBasic(ATRefuel, supplier.GetRef())));
  for (int i = 0; i < 20; i++) {
    supplier->SimulateSupply(1.0f);
    // The leak comes after the step, so the next step always finds the tank below its capacity.
    // Ten rounds of +10 and -0.5 give 95; the eleventh adds the missing 5 and leaves 99.5, and
    // from then on each step replaces the 0.5 that was lost.
    car_->fuel -= 0.5f;
  }
  EXPECT_NEAR(car_->fuel, 99.5f, 1e-3f);
  ASSERT_EQ(supplier->GetSupplying(), car_.GetRef()) << "the leak keeps the service going";
  supplier->ReleaseSupply(bystander.GetRef());
  EXPECT_EQ(supplier->GetSupplying(), car_.GetRef());
  EXPECT_EQ(supplier->GetAlloc(), car_.GetRef());
  supplier->ReleaseSupply(driver.GetRef());
  // The release takes back the reservation, the service and its action together. If one of them
  // stayed, the truck would not be free for the next unit.
  EXPECT_EQ(supplier->GetAlloc(), nullptr);
  EXPECT_EQ(supplier->GetSupplying(), nullptr);
  EXPECT_EQ(supplier->GetSupply()->GetAction(), nullptr);
  EXPECT_EQ(supplier->GetSupply()->WaitingCount(), 0);
  // The car is still half a unit below full, so an unchanged level shows that the service has
  // ended and not that there was no room.
  const float before = car_->fuel;
  supplier->SimulateSupply(1.0f);
  EXPECT_FLOAT_EQ(car_->fuel, before) << "nothing more is given";
}

TEST_F(SupplyTest, TheNetworkFormTakesTheAmountsAndTheReservation) {
  car_->SetNetworkId(NetworkId{2, 9});
  truck_->GetSupply()->Reserve(car_.GetRef());
  NetworkMessageUpdateSupply sent;
  // The last argument gives the direction: true writes the supply into the message, and false,
  // used below for the copy, reads the message into the supply.
  MessageTransferContext send(&sent, NMCUpdateGeneric, true);
  ASSERT_EQ(truck_->GetSupply()->TransferMsg(send), TMOK);
  EXPECT_FLOAT_EQ(sent.fuelCargo, 1000.0f);
  EXPECT_EQ(sent.alloc, (NetworkIdField{2, 9}));

  // Static, so that the lambda below can name it without a capture. The initializer runs only
  // once, so the car is assigned separately each time the test runs.
  static Object* known = nullptr;
  known = car_.GetRef();
  const Supply::ObjectResolver previous =
      Supply::SetObjectResolver([](const NetworkIdField& id) { return id == NetworkIdField{2, 9} ? known : nullptr; });
  // The copy has no reservation of its own: it gets the car only by resolving the network id {2,
  // 9} from the message.
  Ref<EntityAIFull> copy(new EntityAIFull(truckType_.GetRef(), nullptr, false));
  MessageTransferContext receive(&sent, NMCUpdateGeneric, false);
  ASSERT_EQ(copy->GetSupply()->TransferMsg(receive), TMOK);
  EXPECT_FLOAT_EQ(copy->GetFuelCargo(), 1000.0f);
  EXPECT_EQ(copy->GetSupply()->GetReserved(), car_.GetRef());
  // The resolver is shared by all supplies, so it is put back for later tests.
  Supply::SetObjectResolver(previous);

  // The error: 100 for another reservation, a thousandth of the amounts' differences.
  NetworkMessageUpdateSupply other = sent;
  other.fuelCargo -= 30.0f;
  other.ammoCargo += 20.0f;
  // (30 + 20) / 1000 = 0.05. One amount falls and the other rises, and they still add up instead
  // of cancelling out.
  EXPECT_FLOAT_EQ(sent.CalculateError(other), 0.05f);
  other.alloc = NetworkIdField();
  EXPECT_FLOAT_EQ(sent.CalculateError(other), 100.05f);
  const NetworkMessageFormatBase& format = Supply::MessageFormat();
  ASSERT_EQ(format.NItems(), 4);
  EXPECT_STREQ(format.GetItem(3).name.CStr(), "alloc");
  EXPECT_EQ(format.GetItem(3).spec.type, NDTNetworkId);
}

// A Soldier who may also wear a bag, which TakeBag needs; the other rules for weapons and
// magazines stay as they are.
class Carrier : public Soldier {
public:
  using Soldier::Soldier;
  bool CanCarryBackpack() const override { return true; }
};

TEST(Bags, TakingABagLaysTheOldOneAndTheLaunchersInFrontOfTheSoldier) {
  Ground ground;
  Ref<EntityAIType> manType(new EntityAIType("man"));
  Ref<Carrier> man(new Carrier(manType.GetRef()));
  // He faces along z, so half a metre ahead of (100, 0, 50) is z = 50.5.
  man->SetDirectionAndUp(Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 1.0f, 0.0f));
  man->SetPosition(Vector3(100.0f, 0.0f, 50.0f));
  Ref<WeaponType> launcher(new WeaponType("launcher"));
  // Type 4 marks the weapon that cannot stay with a bag, type 1 the one that can. Neither has any
  // other property that would tell them apart but its name.
  launcher->type = 4;
  Ref<WeaponType> rifle(new WeaponType("rifle"));
  rifle->type = 1;
  man->GetWeapons().AddWeapon(nullptr, rifle.GetRef(), false, false);
  man->GetWeapons().AddWeapon(nullptr, launcher.GetRef(), false, false);
  Ref<EntityAIType> bagType(new EntityAIType("bag"));
  bagType->SetBackpack(true);
  Ref<EntityAIFull> first(new EntityAIFull(bagType.GetRef())), second(new EntityAIFull(bagType.GetRef()));

  first->PerformAction(ActionBasic(ATTakeBag, first.GetRef()), man->brain.GetRef());
  EXPECT_EQ(man->GetWeapons().backpack.GetRef(), first.GetRef());
  EXPECT_EQ(first->GetContainer(), man.GetRef());
  // The launcher lies in a new holder half a metre ahead and half a metre up; the rifle stays.
  ASSERT_EQ(man->GetWeapons().weapons.size(), 1u);
  EXPECT_EQ(man->GetWeapons().weapons[0].GetRef(), rifle.GetRef());
  ASSERT_EQ(ground.made.size(), 1u);
  ASSERT_EQ(ground.made[0]->GetWeaponCargo().size(), 1u);
  EXPECT_EQ(ground.made[0]->GetWeaponCargo()[0].GetRef(), launcher.GetRef());
  EXPECT_FLOAT_EQ((ground.made[0]->Position() - Vector3(100.0f, 0.5f, 50.5f)).Size(), 0.0f);

  // A second bag: the first is laid in front of him, free again.
  second->PerformAction(ActionBasic(ATTakeBag, second.GetRef()), man->brain.GetRef());
  EXPECT_EQ(man->GetWeapons().backpack.GetRef(), second.GetRef());
  EXPECT_EQ(first->GetContainer(), nullptr);
  EXPECT_FLOAT_EQ((first->Position() - Vector3(100.0f, 0.5f, 50.5f)).Size(), 0.0f);
  // Two things joined the world: the holder with the launcher and then the first bag itself, which
  // needs no holder.
  EXPECT_EQ(ground.added, 2);

  // A remote soldier's bag is his owner's to change; a thing that is no bag is not taken.
  man->SetLocal(false);
  first->PerformAction(ActionBasic(ATTakeBag, first.GetRef()), man->brain.GetRef());
  EXPECT_EQ(man->GetWeapons().backpack.GetRef(), second.GetRef());
  man->SetLocal(true);
  // Made from the man's type, which is not marked as a backpack, so TakeBag must leave the worn
  // bag alone.
  Ref<EntityAIFull> crate(new EntityAIFull(manType.GetRef()));
  man->TakeBag(crate.GetRef());
  EXPECT_EQ(man->GetWeapons().backpack.GetRef(), second.GetRef());
  man->DropBag();
  EXPECT_TRUE(man->GetWeapons().backpack.IsNull());
  // A dropped bag loses its link to the soldier as well; clearing only his slot would leave it
  // bound to him.
  EXPECT_EQ(second->GetContainer(), nullptr);
}


namespace {

// The requests a machine sends about objects others keep.
class RequestRecorder : public INetworkManager {
public:
  // Keeps just the kind of each message, in the order of sending; nothing is answered, so a
  // request stays without effect here.
  void SendObjectRequest(const NetworkMessage& message) override { types.push_back(message.GetNetworkMessageType()); }
  std::vector<int> types;
};

}  // namespace

TEST_F(SupplyHandOverTest, TakingFromAContainerKeptElsewhereAsksItsOwner) {
  RequestRecorder network;
  INetworkManager* before = SetNetworkManager(&network);
  // The crate is filled while it is still local and only then given to another owner.
  crate_->AddWeaponCargoGlobal(rifle_.GetRef(), 1);
  crate_->SetNetworkId(NetworkId{2, 1});
  crate_->SetLocal(false);
  man_->SetNetworkId(NetworkId{3, 1});
  WeaponTypes().Clear();
  // The request finds the weapon by its name in the bank. The fixture's rifle was made outside the
  // bank, so one of the same name is registered here.
  const Ref<WeaponType> banked = WeaponTypes().New("rifle");
  crate_->PerformAction(ActionWeapon(ATTakeWeapon, crate_.GetRef(), RStringCT("rifle")), man_->brain.GetRef());
  // Nothing changes here: the crate's owner answers.
  ASSERT_EQ(network.types.size(), 1u);
  EXPECT_EQ(network.types[0], NMTAskWeapon);
  EXPECT_EQ(crate_->GetWeaponCargo().size(), 1u);
  EXPECT_TRUE(man_->GetWeapons().weapons.empty());
  // A name the banks do not hold asks for nothing.
  crate_->PerformAction(ActionWeapon(ATTakeWeapon, crate_.GetRef(), RStringCT("NoSuchRifle")), man_->brain.GetRef());
  EXPECT_EQ(network.types.size(), 1u);
  WeaponTypes().Clear();
  // No guard does this here: the recorder is a local object and must not stay installed after the
  // test.
  SetNetworkManager(before);
}

namespace {

// The gear a machine sends back to containers others keep: type, container, and what it names.
class ReturnRecorder : public INetworkManager {
public:
  // The senders below fill this with brace lists, so the order of the fields matters. The name is
  // copied into a string and does not depend on the message, which is gone after the call.
  struct Sent {
    int type;
    NetworkIdField container;
    std::string name;
    NetworkIdField backpack;
    int ammo;
  };
  void SendObjectRequest(const NetworkMessage& message) override {
    if (const auto* w = dynamic_cast<const NetworkMessageReturnWeapon*>(&message)) {
      sent.push_back({w->GetNetworkMessageType(), w->from, w->weapon.CStr(), {}, 0});
    } else if (const auto* m = dynamic_cast<const NetworkMessageReturnMagazine*>(&message)) {
      // The magazine travels as a message within the message; its class and rounds are read from
      // there.
      const auto& record = static_cast<const NetworkMessageMagazine&>(*m->magazine);
      sent.push_back({m->GetNetworkMessageType(), m->from, record.type.CStr(), {}, record.ammo});
    } else if (const auto* b = dynamic_cast<const NetworkMessageReturnBackpack*>(&message)) {
      sent.push_back({b->GetNetworkMessageType(), b->from, "", b->backpack, 0});
    } else {
      // Other kinds are recorded as well, with their type only, so that an unexpected message
      // shows up in the counts.
      sent.push_back({message.GetNetworkMessageType(), {}, "", {}, 0});
    }
  }
  std::vector<Sent> sent;
};

}  // namespace

// What a soldier kept here puts into a container kept elsewhere leaves him and is sent to the
// container's owner; the copy's cargo waits for the owner's word.
TEST_F(SupplyHandOverTest, PuttingIntoAContainerKeptElsewhereSendsTheGearToItsOwner) {
  ReturnRecorder network;
  INetworkManager* before = SetNetworkManager(&network);
  crate_->SetNetworkId(NetworkId{2, 1});
  crate_->SetLocal(false);
  man_->SetNetworkId(NetworkId{3, 1});
  man_->GetWeapons().AddWeapon(nullptr, rifle_.GetRef(), false, false);
  // Three magazines of one class with different loads, so the ammunition in a message tells which
  // of them was sent.
  Ref<Magazine> half(new Magazine(ball_.GetRef())), empty(new Magazine(ball_.GetRef())), spare(new Magazine(ball_.GetRef()));
  half->SetAmmo(12);
  empty->SetAmmo(0);
  spare->SetAmmo(30);
  man_->GetWeapons().AddMagazine(nullptr, spare.GetRef(), false);
  Ref<EntityAIType> bagType(new EntityAIType("pack"));
  bagType->SetBackpack(true);
  Ref<EntityAIFull> bag(new EntityAIFull(bagType.GetRef()));
  bag->SetNetworkId(NetworkId{3, 5});
  man_->GetWeapons().backpack = bag;
  const NetworkIdField crate{2, 1};

  // A magazine first: the emptiest of the class he holds.
  crate_->PerformAction(ActionMagazineType(ATPutMagazine, crate_.GetRef(), RStringCT("ball")), man_->brain.GetRef());
  ASSERT_EQ(network.sent.size(), 1u);
  EXPECT_EQ(network.sent[0].type, NMTReturnMagazine);
  EXPECT_EQ(network.sent[0].container, crate);
  // The spare one is the only magazine he holds so far, so a full magazine is the emptiest here.
  EXPECT_EQ(network.sent[0].ammo, 30);
  EXPECT_TRUE(man_->GetWeapons().magazines.empty());

  // The rifle, and with it the magazines no weapon he keeps takes (an empty one is not sent).
  man_->GetWeapons().AddMagazine(nullptr, half.GetRef(), false);
  man_->GetWeapons().AddMagazine(nullptr, empty.GetRef(), false);
  network.sent.clear();
  crate_->PerformAction(ActionWeapon(ATPutWeapon, crate_.GetRef(), RStringCT("rifle")), man_->brain.GetRef());
  // The rifle goes first and then the magazine with 12 rounds. The empty one leaves the soldier
  // too, but no message is sent for it.
  ASSERT_EQ(network.sent.size(), 2u);
  EXPECT_EQ(network.sent[0].type, NMTReturnWeapon);
  EXPECT_EQ(network.sent[0].name, "rifle");
  EXPECT_EQ(network.sent[1].type, NMTReturnMagazine);
  EXPECT_EQ(network.sent[1].ammo, 12);
  EXPECT_TRUE(man_->GetWeapons().weapons.empty());
  EXPECT_TRUE(man_->GetWeapons().magazines.empty());

  // His bag: one of another class stays on him; his own class, or any, goes.
  network.sent.clear();
  crate_->PerformAction(ActionWeapon(ATDropBag, crate_.GetRef(), RStringCT("OtherPack")), man_->brain.GetRef());
  EXPECT_TRUE(network.sent.empty());
  EXPECT_EQ(man_->GetWeapons().backpack.GetRef(), bag.GetRef());
  crate_->PerformAction(ActionWeapon(ATDropBag, crate_.GetRef(), RStringCT("")), man_->brain.GetRef());
  ASSERT_EQ(network.sent.size(), 1u);
  EXPECT_EQ(network.sent[0].type, NMTReturnBackpack);
  EXPECT_EQ(network.sent[0].container, crate);
  // A bag is an entity, so the message names it by its network id and not by its class, as it does
  // a weapon.
  EXPECT_EQ(network.sent[0].backpack, (NetworkIdField{3, 5}));
  EXPECT_TRUE(man_->GetWeapons().backpack.IsNull());

  // Nothing went into the copy's cargo; a soldier kept elsewhere puts nothing from here.
  EXPECT_TRUE(crate_->GetWeaponCargo().empty());
  EXPECT_TRUE(crate_->GetMagazineCargo().empty());
  EXPECT_TRUE(crate_->GetBackpackCargo().empty());
  // He gets a rifle again, so that the silence that follows comes from his being remote and not
  // from empty hands.
  man_->GetWeapons().AddWeapon(nullptr, rifle_.GetRef(), false, false);
  man_->SetLocal(false);
  network.sent.clear();
  crate_->PerformAction(ActionWeapon(ATPutWeapon, crate_.GetRef(), RStringCT("rifle")), man_->brain.GetRef());
  EXPECT_TRUE(network.sent.empty());
  EXPECT_EQ(man_->GetWeapons().weapons.size(), 1u);
  SetNetworkManager(before);
}

namespace {

// The cargo changes a machine announces: type, container, and the weapon or magazine (with its
// ammunition) they name.
class CargoChangeRecorder : public INetworkManager {
public:
  struct Sent {
    int type;
    NetworkIdField container;
    std::string name;
    int ammo;
  };
  void SendObjectRequest(const NetworkMessage& message) override {
    // A removed weapon is matched by the general cargo message, while a removed magazine has its
    // own kind, which also carries the rounds.
    if (const auto* w = dynamic_cast<const NetworkMessageWeaponCargo*>(&message)) {
      sent.push_back({w->GetNetworkMessageType(), w->vehicle, w->weapon.CStr(), 0});
    } else if (const auto* m = dynamic_cast<const NetworkMessageRemoveMagazineCargo*>(&message)) {
      sent.push_back({m->GetNetworkMessageType(), m->vehicle, m->type.CStr(), m->ammo});
    } else {
      sent.push_back({message.GetNetworkMessageType(), {}, "", 0});
    }
  }
  std::vector<Sent> sent;
};

// The in-game interface of a player whose person is `player`: how often it was told his
// weapons changed.
class PlayerInterface : public ArmedViewServices {
public:
  PlayerInterface() : previous_(SetArmedViewServices(this)) {}
  ~PlayerInterface() override { SetArmedViewServices(previous_); }
  PlayerInterface(const PlayerInterface&) = delete;
  PlayerInterface& operator=(const PlayerInterface&) = delete;
  // Null until a test sets it, which means that no person here is the player's.
  const Entity* PlayerPerson() const override { return player; }
  void PlayerWeaponsChanged() override { told++; }
  const Entity* player = nullptr;
  int told = 0;

private:
  ArmedViewServices* previous_;
};

}  // namespace

// Asked to put from his bag, the soldier's bag gives up the weapon, or its fullest magazine of
// the class, announcing the change of its cargo; his own gear stays. The player's interface
// hears of a magazine or the whole bag leaving his person.
TEST_F(SupplyHandOverTest, PuttingFromTheBagTakesFromItsCargoAndTellsThePlayersInterface) {
  CargoChangeRecorder network;
  INetworkManager* before = SetNetworkManager(&network);
  PlayerInterface view;
  Ref<EntityAIType> bagType(new EntityAIType("pack"));
  bagType->SetBackpack(true);
  bagType->_transportMaxWeapons = 2;
  bagType->_transportMaxMagazines = 20;
  Ref<EntityAIFull> bag(new EntityAIFull(bagType.GetRef()));
  bag->AddWeaponCargo(rifle_.GetRef(), 1, false);
  bag->AddMagazineCargo(ball_.GetRef(), 3, false);
  // The bag now holds magazines with 12, 30 and 20 rounds, so the order in which they leave can be
  // followed by their ammunition.
  bag->GetMagazineCargo()[0]->SetAmmo(12);
  bag->GetMagazineCargo()[2]->SetAmmo(20);
  bag->SetNetworkId(NetworkId{3, 5});
  man_->GetWeapons().backpack = bag;
  // He also carries a rifle of the same type and a ball magazine with 4 rounds. A wrong source
  // would show in his own gear or in the rounds that reach the crate.
  man_->GetWeapons().AddWeapon(nullptr, rifle_.GetRef(), false, false);
  Ref<Magazine> own(new Magazine(ball_.GetRef()));
  own->SetAmmo(4);
  man_->GetWeapons().AddMagazine(nullptr, own.GetRef(), false);
  const NetworkIdField bagId{3, 5};

  // The last argument, true, asks for the bag's cargo as the source; without it the same action
  // takes the weapon from the soldier himself.
  Serve(ActionWeapon(ATPutWeapon, crate_.GetRef(), RStringCT("RIFLE"), true));
  EXPECT_TRUE(bag->GetWeaponCargo().empty());
  ASSERT_EQ(crate_->GetWeaponCargo().size(), 1u);
  EXPECT_EQ(crate_->GetWeaponCargo()[0].GetRef(), rifle_.GetRef());
  ASSERT_EQ(network.sent.size(), 1u);
  EXPECT_EQ(network.sent[0].type, NMTRemoveWeaponCargo);
  EXPECT_EQ(network.sent[0].container, bagId);
  EXPECT_EQ(network.sent[0].name, "rifle");
  EXPECT_EQ(man_->GetWeapons().weapons.size(), 1u) << "his own rifle stays";
  EXPECT_EQ(man_->GetWeapons().magazines.size(), 1u);
  // The bag has no rifle left: nothing more goes.
  Serve(ActionWeapon(ATPutWeapon, crate_.GetRef(), RStringCT("rifle"), true));
  EXPECT_EQ(crate_->GetWeaponCargo().size(), 1u);
  EXPECT_EQ(man_->GetWeapons().weapons.size(), 1u);

  // A magazine: the bag's fullest, whether the soldier is the player's or not.
  const struct {
    const Entity* player;
    int ammo;
    int told;
  } magazines[] = {{nullptr, 30, 0}, {man_.GetRef(), 20, 1}};
  // The rows share one bag and depend on their order: the first takes the magazine with 30 rounds,
  // which makes the one with 20 the fullest for the second. The one with 12 stays.
  for (const auto& c : magazines) {
    SCOPED_TRACE(c.ammo);
    view.player = c.player;
    view.told = 0;
    network.sent.clear();
    Serve(ActionMagazineType(ATPutMagazine, crate_.GetRef(), RStringCT("ball"), true));
    ASSERT_EQ(network.sent.size(), 1u);
    EXPECT_EQ(network.sent[0].type, NMTRemoveMagazineCargo);
    EXPECT_EQ(network.sent[0].container, bagId);
    EXPECT_EQ(network.sent[0].ammo, c.ammo);
    ASSERT_FALSE(crate_->GetMagazineCargo().empty());
    EXPECT_EQ(crate_->GetMagazineCargo().back()->GetAmmo(), c.ammo);
    // The interface is told only when the soldier is the player's person: not in the first row,
    // once in the second.
    EXPECT_EQ(view.told, c.told);
  }
  EXPECT_EQ(bag->GetMagazineCargo().size(), 1u);
  EXPECT_EQ(man_->GetWeapons().magazines.size(), 1u) << "his own magazine stays";

  // The whole bag: another player's interface hears nothing, his own is told.
  Ref<EntityAIFull> other(new EntityAIFull(manType_.GetRef()));
  view.player = other.GetRef();
  view.told = 0;
  crateType_->_transportMaxBackpacks = 2;
  Ref<EntityAIFull> spare(new EntityAIFull(bagType.GetRef()));
  // The spare bag takes the slot for this step. The first one is still held by its own reference
  // and is put back on him below.
  man_->GetWeapons().backpack = spare;
  Serve(ActionWeapon(ATDropBag, crate_.GetRef(), RStringCT("")));
  EXPECT_TRUE(man_->GetWeapons().backpack.IsNull());
  EXPECT_EQ(view.told, 0);
  view.player = man_.GetRef();
  man_->GetWeapons().backpack = bag;
  // Here the bag goes by another action, ATPutBag, and its class is again found whatever the case
  // of its letters.
  Serve(ActionWeapon(ATPutBag, crate_.GetRef(), RStringCT("PACK")));
  EXPECT_TRUE(man_->GetWeapons().backpack.IsNull());
  EXPECT_EQ(view.told, 1);
  // The spare bag and the first one, which fill the two places set above.
  EXPECT_EQ(crate_->GetBackpackCargo().size(), 2u);
  SetNetworkManager(before);
}

// Put from his bag into a container kept elsewhere, the bag's item is announced gone and sent to
// the container's owner.
TEST_F(SupplyHandOverTest, PuttingFromTheBagIntoAContainerKeptElsewhereSendsTheBagsItem) {
  ReturnRecorder network;
  INetworkManager* before = SetNetworkManager(&network);
  crate_->SetNetworkId(NetworkId{2, 1});
  crate_->SetLocal(false);
  man_->SetNetworkId(NetworkId{3, 1});
  // His own rifle is of the type that the bag holds, so the last check can tell that only the
  // bag's was taken.
  man_->GetWeapons().AddWeapon(nullptr, rifle_.GetRef(), false, false);
  Ref<EntityAIType> bagType(new EntityAIType("pack"));
  bagType->SetBackpack(true);
  bagType->_transportMaxWeapons = 2;
  bagType->_transportMaxMagazines = 20;
  Ref<EntityAIFull> bag(new EntityAIFull(bagType.GetRef()));
  bag->AddWeaponCargo(rifle_.GetRef(), 1, false);
  bag->AddMagazineCargo(ball_.GetRef(), 1, false);
  bag->SetNetworkId(NetworkId{3, 5});
  man_->GetWeapons().backpack = bag;

  crate_->PerformAction(ActionWeapon(ATPutWeapon, crate_.GetRef(), RStringCT("rifle"), true), man_->brain.GetRef());
  crate_->PerformAction(ActionMagazineType(ATPutMagazine, crate_.GetRef(), RStringCT("ball"), true),
                        man_->brain.GetRef());
  // Two messages for each item, in this order: first the bag's cargo is announced as changed, then
  // the item goes to the owner of the crate.
  ASSERT_EQ(network.sent.size(), 4u);
  EXPECT_EQ(network.sent[0].type, NMTRemoveWeaponCargo);
  EXPECT_EQ(network.sent[1].type, NMTReturnWeapon);
  EXPECT_EQ(network.sent[1].name, "rifle");
  EXPECT_EQ(network.sent[2].type, NMTRemoveMagazineCargo);
  EXPECT_EQ(network.sent[3].type, NMTReturnMagazine);
  // The magazine was put into the bag full, and it is sent with all of its 30 rounds.
  EXPECT_EQ(network.sent[3].ammo, 30);
  EXPECT_TRUE(bag->GetWeaponCargo().empty());
  EXPECT_TRUE(bag->GetMagazineCargo().empty());
  EXPECT_EQ(man_->GetWeapons().weapons.size(), 1u) << "his own rifle stays";
  SetNetworkManager(before);
}

}  // namespace supply_test
