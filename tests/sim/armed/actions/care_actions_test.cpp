// Treatment and repair offered by an armed entity: a medic heals a wounded soldier on foot, anyone
// gives first aid to an unconscious one close by, an engineer mends a badly damaged vehicle, a
// medic's vehicle offers healing; performing them hands the work to the actor's supply. And the
// backpack cargo: places counted without the bag the owner carries, a bag without room laid on
// the first free spot ahead. A weapon put together from two bags and taken apart again.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "entity/damage/damage_services.hpp"
#include "net/network_manager.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/actions/supply.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/weapons/weapons_state.hpp"

namespace care_actions_test {

// An armed entity with a unit of its own, a heal need and, when asked, the transport's answer.
class Unit : public EntityAIFull {
public:
  Unit(EntityType* type, bool transport = false) : EntityAIFull(type), brain(new AIBrain(this)), transport_(transport) {}
  AIBrain* PersonBrain() const override { return brain.GetRef(); }
  float NeedsHealing() const override { return need; }
  bool IsTransport() const override { return transport_; }
  bool CanCarryBackpack() const override { return carriesBags; }
  Ref<AIBrain> brain;
  float need = 0.0f;
  bool carriesBags = false;

private:
  bool transport_;
};

Ref<EntityAIType> TypeOf(const char* name, bool attendant, bool engineer) {
  Ref<EntityAIType> type(new EntityAIType(name));
  type->_attendant = attendant;
  type->_engineer = engineer;
  return type;
}

std::vector<UIActionType> Offered(EntityAI& target, Unit& actor, bool forPlayer = true) {
  UIActions actions;
  target.GetActions(actions, actor.brain.GetRef(), forPlayer);
  std::vector<UIActionType> types;
  for (int i = 0; i < actions.Size(); i++) types.push_back(actions[i].action->GetType());
  return types;
}

TEST(CareActions, TreatmentAndRepairAreOfferedByRoleNeedDistanceAndPlace) {
  const Ref<EntityAIType> medicType = TypeOf("medic", true, false), manType = TypeOf("man", false, false);
  const Ref<EntityAIType> engineerType = TypeOf("engineer", false, true), truckType = TypeOf("truck", false, false);
  enum Target { kWounded, kUnconscious, kRiding, kTruck };
  const struct Case {
    const char* name;
    const EntityAIType* actor;
    Target target;
    float distance;
    float need;  // the soldier's heal need, or the truck's damage
    bool remoteActor;
    std::vector<UIActionType> expected;
  } cases[] = {
      {"a medic heals the wounded", medicType.GetRef(), kWounded, 0.8f, 0.4f, false, {ATHealSoldier}},
      {"nothing to heal", medicType.GetRef(), kWounded, 0.8f, 0.0f, false, {}},
      {"a medic out of reach", medicType.GetRef(), kWounded, 5.0f, 0.4f, false, {}},
      {"a remote medic", medicType.GetRef(), kWounded, 0.8f, 0.4f, true, {}},
      {"a wounded soldier riding", medicType.GetRef(), kRiding, 0.8f, 0.4f, false, {}},
      {"first aid within sqrt 6 m", manType.GetRef(), kUnconscious, 2.4f, 0.4f, false, {ATFirstAid}},
      {"first aid too far", manType.GetRef(), kUnconscious, 2.5f, 0.4f, false, {}},
      {"a rifleman does not heal", manType.GetRef(), kWounded, 0.8f, 0.4f, false, {}},
      {"an engineer mends a wreck", engineerType.GetRef(), kTruck, 0.8f, 0.8f, false, {ATRepairVehicle}},
      {"not below 0.7 damage", engineerType.GetRef(), kTruck, 0.8f, 0.7f, false, {}},
      {"a remote engineer", engineerType.GetRef(), kTruck, 0.8f, 0.8f, true, {}},
      {"a rifleman does not mend", manType.GetRef(), kTruck, 0.8f, 0.8f, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<Unit> actor(new Unit(const_cast<EntityAIType*>(c.actor)));
    actor->SetPosition(Vector3(c.distance, 0.0f, 0.0f));
    actor->SetLocal(!c.remoteActor);
    Ref<Unit> target(new Unit(c.target == kTruck ? truckType.GetRef() : manType.GetRef(), c.target == kTruck));
    if (c.target == kTruck) {
      target->SetDamage(c.need);
    } else {
      target->need = c.need;
    }
    if (c.target == kUnconscious) target->brain->SetLifeState(AIBrain::kLifeUnconscious);
    if (c.target == kRiding) target->SetInVehicle(1);
    EXPECT_EQ(Offered(*target, *actor), c.expected);
  }
}

TEST(CareActions, PerformingThemHandsTheWorkToTheActorsSupply) {
  const Ref<EntityAIType> medicType = TypeOf("medic", true, false), manType = TypeOf("man", false, false);
  Ref<Unit> medic(new Unit(medicType.GetRef()));
  ASSERT_TRUE(medic->HasSupply());
  Ref<Unit> wounded(new Unit(manType.GetRef()));
  wounded->SetDamage(0.5f);
  wounded->PerformAction(ActionBasic(ATHealSoldier, wounded.GetRef()), medic->brain.GetRef());
  EXPECT_EQ(medic->GetSupply()->GetSupplying(), wounded.GetRef());
  medic->SimulateSupply(0.1f);
  EXPECT_FLOAT_EQ(wounded->GetTotalDamage(), 0.0f);
  EXPECT_EQ(medic->GetSupply()->GetSupplying(), nullptr);
  // First aid is the treating soldier's move: nothing is served.
  wounded->PerformAction(ActionBasic(ATFirstAid, wounded.GetRef()), medic->brain.GetRef());
  EXPECT_EQ(medic->GetSupply()->GetSupplying(), nullptr);
}

TEST(CareActions, AMedicsVehicleOffersHealingToAWoundedSoldierOnFoot) {
  const Ref<EntityAIType> ambulanceType = TypeOf("ambulance", true, false), manType = TypeOf("man", false, false);
  Ref<EntityAIFull> ambulance(new EntityAIFull(ambulanceType.GetRef()));  // no soldier of its own
  Ref<Unit> medic(new Unit(ambulanceType.GetRef()));                       // a medic on foot
  Ref<Unit> man(new Unit(manType.GetRef()));
  man->need = 0.3f;
  man->SetPosition(Vector3(0.5f, 0.0f, 0.0f));
  EXPECT_EQ(Offered(*ambulance, *man), std::vector<UIActionType>{ATHeal});
  EXPECT_EQ(Offered(*medic, *man), std::vector<UIActionType>{});
  man->need = 0.0f;
  EXPECT_EQ(Offered(*ambulance, *man), std::vector<UIActionType>{});
}

// The ground under the dropped bags: level at 0, a land grid of 48 m (spots 0.5 m apart) and
// the objects the test puts there.
class Ground : public DamageServices {
public:
  Ground() : previous_(SetDamageServices(this)) {}
  ~Ground() override { SetDamageServices(previous_); }
  float SurfaceY(float, float, float* dX, float* dZ) const override {
    if (dX) *dX = 0.0f;
    if (dZ) *dZ = 0.0f;
    return 0.0f;
  }
  float LandGrid() const override { return 48.0f; }
  void ObjectsInRange(const Vector3& position, float radius, AutoArray<Object*>& out) const override {
    for (Object* o : objects) {
      if ((o->Position() - position).SquareSize() <= radius * radius) out.Add(o);
    }
  }
  void AddVehicle(Entity* entity) override { added.push_back(entity); }
  std::vector<Object*> objects;
  std::vector<Entity*> added;

private:
  DamageServices* previous_;
};

TEST(BackpackCargo, PlacesLeaveOutTheOwnersBagAndABagWithoutRoomLiesOnTheFirstFreeSpotAhead) {
  Ground ground;
  Ref<EntityAIType> carType(new EntityAIType("car"));
  carType->_transportMaxBackpacks = 2;
  Ref<EntityAIFull> car(new EntityAIFull(carType.GetRef()));
  car->SetDirectionAndUp(Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
  car->SetPosition(Vector3(10.0f, 0.0f, 20.0f));
  Ref<EntityAIType> bagType(new EntityAIType("bag"));
  bagType->SetBackpack(true);
  bagType->_transportMaxBackpacks = 3;
  Ref<EntityAIFull> own(new EntityAIFull(bagType.GetRef())), first(new EntityAIFull(bagType.GetRef()));
  Ref<EntityAIFull> second(new EntityAIFull(bagType.GetRef())), third(new EntityAIFull(bagType.GetRef()));
  EXPECT_EQ(car->FreeBackpackCargo(), 2);
  car->GetWeapons().backpack = own.GetRef();
  EXPECT_EQ(car->FreeBackpackCargo(), 1);
  // A backpack holds no backpacks.
  EXPECT_EQ(first->FreeBackpackCargo(), 0);

  EXPECT_EQ(car->AddBackpackToCargo(first.GetRef(), false, nullptr), 0);
  EXPECT_EQ(first->GetContainer(), car.GetRef());
  EXPECT_EQ(first->GetContainment(), 2);
  EXPECT_EQ(car->FreeBackpackCargo(), 0);

  // No room: half a metre ahead of the car along its heading, half a metre up, into the world.
  EXPECT_EQ(car->AddBackpackToCargo(second.GetRef(), false, nullptr), -1);
  EXPECT_EQ(car->GetBackpackCargo().size(), 1u);
  EXPECT_NEAR((second->Position() - Vector3(10.5f, 0.5f, 20.0f)).Size(), 0.0f, 1e-5f);
  EXPECT_NEAR(second->Orientation().Up().y, 1.0f, 1e-5f);
  ASSERT_EQ(ground.added.size(), 1u);
  EXPECT_EQ(ground.added[0], second.GetRef());

  // That spot taken, and the first neighbour (one step back on both axes): the second one.
  ground.objects = {second.GetRef()};
  Ref<EntityAIFull> stone(new EntityAIFull(carType.GetRef()));
  stone->SetPosition(Vector3(10.0f, 0.0f, 19.5f));
  second->SetPosition(Vector3(10.5f, 0.0f, 20.0f));
  ground.objects.push_back(stone.GetRef());
  EXPECT_EQ(car->AddBackpackToCargo(third.GetRef(), false, nullptr), -1);
  EXPECT_NEAR((third->Position() - Vector3(10.5f, 0.5f, 19.5f)).Size(), 0.0f, 1e-5f);

  // Forced, it goes in whatever the places say; removing it gives the place back.
  Ref<EntityAIFull> fourth(new EntityAIFull(bagType.GetRef()));
  EXPECT_EQ(car->AddBackpackToCargo(fourth.GetRef(), true, nullptr), 1);
  EXPECT_TRUE(car->RemoveBackpackCargo(fourth.GetRef()));
  EXPECT_FALSE(car->RemoveBackpackCargo(fourth.GetRef()));
}

TEST(BackpackCargo, ASoldierDropsHisBagOfTheNamedClassIntoTheCrateAndAddsItBack) {
  Ref<EntityAIType> crateType(new EntityAIType("crate"));
  crateType->_transportMaxWeapons = 1;
  crateType->_transportMaxBackpacks = 1;
  Ref<EntityAIFull> crate(new EntityAIFull(crateType.GetRef()));
  const Ref<EntityAIType> manType = TypeOf("man", false, false);
  Ref<Unit> man(new Unit(manType.GetRef()));
  Ref<EntityAIType> bagType(new EntityAIType("Bag"));
  bagType->SetBackpack(true);
  Ref<EntityAIFull> bag(new EntityAIFull(bagType.GetRef()));
  man->GetWeapons().backpack = bag.GetRef();
  bag->SetContainer(man.GetRef());
  auto drop = [&](const char* name) {
    crate->PerformAction(ActionWeapon(ATDropBag, crate.GetRef(), RStringCT(name)), man->brain.GetRef());
    crate->SimulateSupply(0.1f);
  };
  drop("OtherBag");
  EXPECT_TRUE(man->HasBackpack());
  EXPECT_TRUE(crate->GetBackpackCargo().empty());
  drop("bag");
  EXPECT_FALSE(man->HasBackpack());
  ASSERT_EQ(crate->GetBackpackCargo().size(), 1u);
  EXPECT_EQ(crate->GetBackpackCargo()[0].GetRef(), bag.GetRef());
  EXPECT_EQ(bag->GetContainer(), crate.GetRef());

  // "AddBag" takes it out again by its class; no name, or another class, takes nothing.
  man->carriesBags = true;
  auto add = [&](const char* name) {
    crate->PerformAction(ActionWeapon(ATAddBag, crate.GetRef(), RStringCT(name)), man->brain.GetRef());
    crate->SimulateSupply(0.1f);
  };
  add("");
  add("OtherBag");
  EXPECT_FALSE(man->HasBackpack());
  EXPECT_EQ(crate->GetBackpackCargo().size(), 1u);
  add("BAG");
  EXPECT_EQ(man->GetWeapons().backpack.GetRef(), bag.GetRef());
  EXPECT_TRUE(crate->GetBackpackCargo().empty());
  EXPECT_EQ(bag->GetContainer(), man.GetRef());

  // A crate kept by another machine is sent the bag dropped into it (message 162) and asked for
  // it (message 156); its cargo here changes only on its owner's word.
  struct Requests : INetworkManager {
    void SendObjectRequest(const NetworkMessage& message) override { types.push_back(message.GetNetworkMessageType()); }
    std::vector<int> types;
  } network;
  INetworkManager* previous = SetNetworkManager(&network);
  crate->SetLocal(false);
  drop("bag");
  crate->PerformAction(ActionWeapon(ATAddBag, crate.GetRef(), RStringCT("Bag")), man->brain.GetRef());
  SetNetworkManager(previous);
  EXPECT_EQ(network.types, (std::vector<int>{162, 156}));
  EXPECT_FALSE(man->HasBackpack());
  EXPECT_TRUE(crate->GetBackpackCargo().empty());
}

// Makes entities of the named types and records what joins the world.
class Workshop : public DamageServices {
public:
  Workshop() : previous_(SetDamageServices(this)) {}
  ~Workshop() override { SetDamageServices(previous_); }
  Entity* CreateVehicleWithID(const char* typeName) override {
    const auto found = types.find(typeName);
    if (found == types.end()) return nullptr;
    made.emplace_back(new EntityAIFull(found->second.GetRef()));
    return made.back().GetRef();
  }
  void AddVehicle(Entity* entity) override { added.push_back(entity); }
  std::map<std::string, Ref<EntityAIType>> types;
  std::vector<Ref<EntityAIFull>> made;
  std::vector<Entity*> added;

private:
  DamageServices* previous_;
};

Ref<EntityAIType> PartType(const char* name, int kind, const char* base, const char* assembleTo) {
  Ref<EntityAIType> type(new EntityAIType(name));
  type->SetBackpack(kind != 3);
  EntityType::AssembleInfo info;
  info.kind = kind;
  info.base = RStringCT(base);
  info.assembleTo = RStringCT(assembleTo);
  info.displayName = RStringCT(kind == 0 ? "The mortar" : "");
  if (kind == 3) {
    info.disassembleTo[0] = RStringCT("Barrel");
    info.disassembleTo[1] = RStringCT("Tripod");
  }
  type->SetAssembleInfo(info);
  return type;
}

TEST(Assembly, TwoBagsMakeTheWeaponWhichTakenApartIsHeldByThePrimaryBag) {
  Workshop workshop;
  workshop.types["Barrel"] = PartType("Barrel", 0, "Tripod", "Mortar");
  workshop.types["Tripod"] = PartType("Tripod", 1, "Barrel", "");
  workshop.types["Mortar"] = PartType("Mortar", 3, "", "");
  const Ref<EntityAIType> manType = TypeOf("man", false, false);
  Ref<Unit> man(new Unit(manType.GetRef()));
  man->SetDirectionAndUp(Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 1.0f, 0.0f));
  Ref<EntityAIFull> barrel(new EntityAIFull(workshop.types["Barrel"].GetRef()));
  Ref<EntityAIFull> tripod(new EntityAIFull(workshop.types["Tripod"].GetRef()));
  tripod->SetPosition(Vector3(0.0f, 0.0f, 0.5f));
  UIActions actions;  // the last offer, kept while its entries are used
  auto offer = [&](EntityAI& target, UIActionType type) -> const UIAction* {
    actions = UIActions();
    target.GetActions(actions, man->brain.GetRef(), true);
    return actions.Find(type);
  };
  // Nothing to put together without the barrel in his hands; then the primary part's name.
  EXPECT_EQ(offer(*tripod, ATAssemble), nullptr);
  man->GetWeapons().backpack = barrel.GetRef();
  EXPECT_EQ(offer(*barrel, ATAssemble), nullptr) << "two barrels make nothing";
  const UIAction* assemble = offer(*tripod, ATAssemble);
  ASSERT_NE(assemble, nullptr);
  EXPECT_EQ(static_cast<const ActionWeapon&>(*assemble->action).GetWeapon(), RStringCT("The mortar"));

  tripod->PerformAction(*assemble->action, man->brain.GetRef());
  EXPECT_TRUE(barrel->IsDeleted());
  EXPECT_TRUE(tripod->IsDeleted());
  EXPECT_FALSE(man->HasBackpack());
  ASSERT_EQ(workshop.made.size(), 1u);
  const Ref<EntityAIFull> mortar = workshop.made[0];
  EXPECT_EQ(mortar->GetEntityType()->GetName(), RStringCT("Mortar"));
  EXPECT_NEAR((mortar->Position() - Vector3(0.0f, 0.5f, mortar->GetRadius())).Size(), 0.0f, 1e-5f);
  ASSERT_EQ(workshop.added.size(), 1u);

  // Nobody mans it: taken apart into the two bags side by side, the barrel holding it.
  mortar->SetPosition(Vector3(0.0f, 0.0f, 0.5f));
  ASSERT_NE(offer(*mortar, ATDisAssemble), nullptr);
  mortar->PerformAction(ActionBasic(ATDisAssemble, mortar.GetRef()), man->brain.GetRef());
  ASSERT_EQ(workshop.made.size(), 3u);
  const Ref<EntityAIFull> newBarrel = workshop.made[1], newTripod = workshop.made[2];
  EXPECT_EQ(newBarrel->GetEntityType()->GetName(), RStringCT("Barrel"));
  EXPECT_EQ(newTripod->GetEntityType()->GetName(), RStringCT("Tripod"));
  EXPECT_EQ(newBarrel->GetAssembledWeapon(), mortar.GetRef());
  EXPECT_EQ(mortar->GetContainer(), newBarrel.GetRef());
  EXPECT_EQ(workshop.added.size(), 3u);

  // Put together again, the held mortar comes back instead of a new one.
  man->GetWeapons().backpack = newBarrel.GetRef();
  newTripod->PerformAction(ActionWeapon(ATAssemble, newTripod.GetRef(), RStringCT("The mortar")), man->brain.GetRef());
  EXPECT_EQ(workshop.made.size(), 3u);
  EXPECT_EQ(mortar->GetContainer(), nullptr);
  EXPECT_EQ(newBarrel->GetAssembledWeapon(), nullptr);
}

}  // namespace care_actions_test
