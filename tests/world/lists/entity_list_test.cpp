#include "world/lists/entity_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "mission/arcade_enums.hpp"
#include "model/shape.hpp"
#include "model/special_levels.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/effects/triggers/detector.hpp"
#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

std::vector<Entity*> Members(const EntityList& list) {
  std::vector<Entity*> out;
  for (int i = 0; i < list.Size(); i++) out.push_back(list[i]);
  return out;
}

TEST_F(WorldTest, AddingAnEntityTwiceKeepsOneEntryAndRegistersItOnce) {
  Ref<TestEntity> e = Make();
  EntityList& list = world_->GetFastVehicles();
  list.Add(e);
  list.Add(e);
  EXPECT_EQ(list.Size(), 1);
  EXPECT_EQ(e->GetList(), &list);
  EXPECT_EQ(landscape_->RegisteredEntities(), 1);
  ASSERT_EQ(log_.Logs().size(), 1u);
  EXPECT_EQ(log_.Logs()[0], "Entity listed twice.");
}

TEST_F(WorldTest, RemovalPassDropsDeletedMovesRidersAndKeepsTheCursorOnItsEntity) {
  EntityList& list = world_->GetVehicles().SubList(0);
  Ref<TestEntity> a = Make(1), b = Make(2), c = Make(3), d = Make(4), e = Make(5);
  for (Entity* x : {a.GetRef(), b.GetRef(), c.GetRef(), d.GetRef(), e.GetRef()}) world_->AddVehicle(x);
  b->SetDelete();
  d->SetInVehicle(1);
  ASSERT_EQ(list.MarkedCount(), 2);

  int cursor = 4;  // the caller is at E
  list.RemoveMarked(*world_, &cursor);

  EXPECT_EQ(Members(list), (std::vector<Entity*>{a, c, e}));
  EXPECT_EQ(cursor, 2);
  EXPECT_EQ(list.MarkedCount(), 0);
  EXPECT_EQ(b->GetList(), nullptr);
  EXPECT_FALSE(world_->IsInOutVehicles(b));
  EXPECT_EQ(b->soundsUnloaded, 1);
  EXPECT_TRUE(world_->IsInOutVehicles(d));
  EXPECT_EQ(d->GetList(), nullptr);
  EXPECT_EQ(d->leftGrid, 1);
  EXPECT_EQ(landscape_->RegisteredEntities(), 3);
}

// An armed entity that counts its clean-ups.
class CleanedVehicle : public EntityAI {
public:
  using EntityAI::EntityAI;
  void CleanUp() override { cleanUps++; }
  int cleanUps = 0;
};

TEST_F(WorldTest, AnArmedEntityLeavingTheWorldCleansUpOnce) {
  Ref<EntityAIType> type(new EntityAIType("cleaned"));
  Ref<CleanedVehicle> gone(new CleanedVehicle(type.GetRef())), kept(new CleanedVehicle(type.GetRef()));
  world_->AddVehicle(gone);
  world_->AddVehicle(kept);
  gone->SetDelete();
  world_->GetVehicles().SubList(0).RemoveMarked(*world_, nullptr);
  EXPECT_EQ(gone->cleanUps, 1);
  EXPECT_EQ(kept->cleanUps, 0);
}

TEST_F(WorldTest, MarksInAnyOrderAndTwiceForOneEntityAreEachSettledOnce) {
  // An entity simulated late in the list may delete one before it; one entity may be marked
  // for its vehicle and again for its deletion.
  EntityList& list = world_->GetFastVehicles();
  Ref<TestEntity> a = Make(1), b = Make(2), c = Make(3), d = Make(4);
  for (Entity* x : {a.GetRef(), b.GetRef(), c.GetRef(), d.GetRef()}) list.Add(x);
  d->SetDelete();
  b->SetInVehicle(1);
  b->SetDelete();
  list.RemoveMarked(*world_);
  EXPECT_EQ(Members(list), (std::vector<Entity*>{a, c}));
  EXPECT_FALSE(world_->IsInOutVehicles(b));  // deleted wins over riding
}

TEST_F(WorldTest, AnEntityMovedIntoAContainerLeavesItsListOnceACarriedOneStays) {
  EntityList& list = world_->GetVehicles().SubList(0);
  Ref<TestEntity> box = Make(1), crate = Make(2), carried = Make(3), other = Make(4);
  for (Entity* x : {box.GetRef(), crate.GetRef(), carried.GetRef()}) world_->AddVehicle(x);
  crate->SetContainer(box);
  EXPECT_EQ(crate->GetContainment(), 1);
  EXPECT_EQ(crate->GetContainer(), box.GetRef());
  // Already inside: only the link changes, the entity is not marked again.
  crate->SetContainer(other);
  EXPECT_EQ(crate->GetContainer(), other.GetRef());
  carried->SetCarrier(box);
  EXPECT_EQ(carried->GetContainment(), 2);
  EXPECT_EQ(list.MarkedCount(), 1);
  list.RemoveMarked(*world_, nullptr);
  EXPECT_TRUE(world_->IsInOutVehicles(crate));
  EXPECT_EQ(list.Size(), 2);
  EXPECT_FALSE(world_->IsInOutVehicles(carried));
  // A free entity names no container.
  EXPECT_EQ(box->GetContainer(), nullptr);
}

TEST_F(WorldTest, TheChainDelayIsTheRootsAndItsContainersNotTheAttachedEntitys) {
  // The rider is attached to the car; the car rides inside the ship, which rides inside the
  // carrier; each has its own time still to be stepped.
  struct Attached : TestEntity {
    Object* GetAttachedTo() const override { return to.GetLink(); }
    SoftLink<Object> to;
  };
  Ref<Attached> rider(new Attached());
  Ref<TestEntity> car = Make(1), ship = Make(2), carrier = Make(3);
  rider->to = car.GetRef();
  car->SetContainer(ship);
  ship->SetCarrier(carrier);
  rider->SetSimulationTime(0.5f);
  car->SetSimulationTime(0.01f);
  ship->SetSimulationTime(0.02f);
  carrier->SetSimulationTime(0.04f);
  EXPECT_FLOAT_EQ(rider->GetChainSimulationDelay(), 0.07f);
  EXPECT_FLOAT_EQ(ship->GetChainSimulationDelay(), 0.06f);
  EXPECT_EQ(rider->GetNetworkUpdateTime(), now + 0.07f);
  // A loop of containers ends the walk.
  carrier->SetContainer(car);
  EXPECT_GT(car->GetChainSimulationDelay(), 0.0f);
}

TEST_F(WorldTest, AMarkedEntityThatIsNeitherDeletedNorRidingStays) {
  EntityList& list = world_->GetFastVehicles();
  Ref<TestEntity> a = Make(1), b = Make(2);
  list.Add(a);
  list.Add(b);
  list.Mark(a);
  list.RemoveMarked(*world_);
  EXPECT_EQ(Members(list), (std::vector<Entity*>{a, b}));
}

TEST_F(WorldTest, AppendingADeletedEntityMarksItAtOnceAndTheListReleasesIt) {
  EntityList& list = world_->GetFastVehicles();
  SoftLink<Entity> link;
  {
    Ref<TestEntity> e = Make(7);
    e->SetDelete();
    list.Append(e);
    link = e.GetRef();
  }
  EXPECT_EQ(list.MarkedCount(), 1);
  EXPECT_NE(link.GetLink(), nullptr);  // the list still holds it
  list.RemoveMarked(*world_);
  EXPECT_EQ(list.Size(), 0);
  EXPECT_EQ(link.GetLink(), nullptr);  // the last reference went with the list's
}

TEST_F(WorldTest, SimulationStepDecidesBetweenSlowAndVerySlow) {
  Ref<TestEntity> ten = Make(1), more = Make(2);
  ten->SetSimulationStep(10.0f);
  more->SetSimulationStep(10.5f);
  world_->AddSimulatedEntity(ten);
  world_->AddSimulatedEntity(more);
  EXPECT_TRUE(world_->GetSlowVehicles().Contains(ten));
  EXPECT_EQ(world_->GetVerySlowVehicles().Find(more), 0);
}

TEST_F(WorldTest, SubListLevelOutsideZeroToThreeIsRefused) {
  Ref<TestEntity> e = Make(1);
  world_->GetVehicles().AddToSubList(4, e);
  EXPECT_EQ(world_->GetVehicles().Size(), 0);
  EXPECT_EQ(log_.Logs(), std::vector<std::string>{"Bad precision"});
  world_->GetVehicles().AddToSubList(3, e);
  EXPECT_EQ(world_->GetVehicles().SubList(3).Size(), 1);
}

TEST_F(WorldTest, ListTypesOfCreationMessagesNameTheirLists) {
  Ref<TestEntity> a = Make(1), b = Make(2), c = Make(3), d = Make(4);
  world_->AddByListType(a, 1);
  world_->AddByListType(b, 5);
  world_->AddByListType(c, 2);
  world_->AddByListType(d, 9);
  EXPECT_TRUE(world_->GetAnimals().Contains(a));
  EXPECT_TRUE(world_->IsInOutVehicles(b));
  EXPECT_EQ(b->GetContainment(), 2);
  EXPECT_TRUE(world_->GetSlowVehicles().Contains(c));
  EXPECT_EQ(d->GetList(), nullptr);
  EXPECT_EQ(log_.Logs(), (std::vector<std::string>{"Network building creation not supported.", "Bad list type"}));
}

TEST_F(WorldTest, AFastMoverOfListTypeFourIsRegisteredForTheSonicCrack) {
  TheScene->GetCamera()->SetPosition(Vector3(0, 0, 100));
  Ref<TestEntity> fast = Make(1), slow = Make(2);
  fast->SetSpeed(Vector3(0, 0, 400.0f));  // toward the camera, above the speed of sound
  slow->SetSpeed(Vector3(0, 0, 100.0f));
  world_->AddByListType(fast, 4);
  world_->AddByListType(slow, 4);
  EXPECT_GE(world_->GetFastVehicles().Find(fast), 0);
  EXPECT_GE(world_->GetFastVehicles().Find(slow), 0);
  EXPECT_EQ(world_->SupersonicCount(), 1);
  world_->ClearSupersonicEntities();
}

// A step callback per sub-list: near ones run Simulate (SimulateAll), far ones a visual step.
TEST_F(WorldTest, SimulateDistributedGivesTheNearCallbackUpToTheLastNearLevel) {
  EntitiesDistributed& list = world_->GetVehicles();
  Ref<TestEntity> e[4] = {Make(1), Make(2), Make(3), Make(4)};
  for (int k = 0; k < 4; k++) {
    e[k]->SetSimulationStep(0.01f);
    list.AddToSubList(k, e[k]);
  }
  world_->SimulateDistributed(list, 0.05f, &Entity::SimulateAll, &Entity::CatchUpVisual, 0);
  EXPECT_EQ(e[0]->steps, 1);
  EXPECT_EQ(e[0]->lastPrecision, 0);
  for (int k = 1; k < 4; k++) {
    EXPECT_EQ(e[k]->steps, 0) << k;
    EXPECT_EQ(e[k]->visualSteps, 1) << k;
    EXPECT_EQ(e[k]->GetPrecisionLevel(), k);
  }
}

// In multiplayer the near list sets the level of its local entities; one simulated on another
// machine keeps the level its owner gave it (the list's while it has none).
TEST_F(WorldTest, InMultiplayerTheNearListKeepsTheLevelOfRemoteEntities) {
  world_->SetMode(World::kModeMultiplayer);
  EntityList& list = world_->GetVehicles().SubList(0);
  Ref<TestEntity> local = Make(1), remote = Make(2), unset = Make(3);
  local->SetPrecisionLevel(3);
  remote->SetLocal(false);
  remote->SetPrecisionLevel(2);
  unset->SetLocal(false);
  list.Append(local);
  list.Append(remote);
  list.Append(unset);
  world_->SimulateList(list, 0.1f, &Entity::SimulateAll, 0);
  EXPECT_EQ(local->lastPrecision, 0);
  EXPECT_EQ(local->GetPrecisionLevel(), 0);
  EXPECT_EQ(remote->lastPrecision, 2);
  EXPECT_EQ(remote->GetPrecisionLevel(), 2);
  EXPECT_EQ(unset->lastPrecision, 0);
  // Outside multiplayer every entity takes the list's level.
  world_->SetMode(World::kModeSingle);
  world_->SimulateList(list, 0.1f, &Entity::SimulateAll, 0);
  EXPECT_EQ(remote->lastPrecision, 0);
  EXPECT_EQ(remote->GetPrecisionLevel(), 0);
}

TEST_F(WorldTest, TransientsRunOnceWithLevelOneAndDeletedOnesAreDropped) {
  Ref<TestEntity> a = Make(1), b = Make(2), c = Make(3);
  world_->AddTransient(a);
  world_->AddTransient(b);
  world_->AddTransient(c);
  b->SetDelete();
  world_->SimulateTransients(0.04f);
  EXPECT_EQ(a->steps, 1);
  EXPECT_EQ(a->lastPrecision, 1);
  ASSERT_EQ(world_->GetTransients().Size(), 2);
  EXPECT_EQ(world_->GetTransients()[0].GetRef(), a.GetRef());
  EXPECT_EQ(world_->GetTransients()[1].GetRef(), c.GetRef());
}

TEST_F(WorldTest, RemovingFromADistributedListNeedsAnOwningList) {
  Ref<TestEntity> e = Make(1), stranger = Make(2);
  world_->AddVehicle(e);
  world_->RemoveVehicle(e);
  EXPECT_FALSE(world_->IsInVehicleList(e));
  EXPECT_EQ(e->GetList(), nullptr);
  EXPECT_EQ(landscape_->RegisteredEntities(), 0);
  world_->GetVehicles().Remove(stranger);
  EXPECT_TRUE(log_.AnyContains("Deleting vehicle which is not present"));
}

// The list of attached objects holds each entity once; removal keeps the order of the rest,
// and an armed entity leaves it as it is destroyed.
TEST_F(WorldTest, AttachedObjectsKeepTheirOrderAndADestroyedEntityLeaves) {
  Ref<EntityAI> a = new EntityAI(nullptr), b = new EntityAI(nullptr), c = new EntityAI(nullptr),
                d = new EntityAI(nullptr);
  for (EntityAI* x : {a.GetRef(), b.GetRef(), c.GetRef(), d.GetRef(), a.GetRef()}) x->RegisterAttachedObject();
  const auto members = [&] {
    std::vector<Entity*> out;
    const SoftLinkArray<Entity>& list = world_->GetAttachedObjects();
    for (int i = 0; i < list.Size(); i++) out.push_back(list[i].GetLink());
    return out;
  };
  EXPECT_EQ(members(), (std::vector<Entity*>{a.GetRef(), b.GetRef(), c.GetRef(), d.GetRef()}));
  b.Free();
  EXPECT_EQ(members(), (std::vector<Entity*>{a.GetRef(), c.GetRef(), d.GetRef()}));
  world_->RemoveAttachedObject(a.GetRef());
  world_->RemoveAttachedObject(a.GetRef());
  EXPECT_EQ(members(), (std::vector<Entity*>{c.GetRef(), d.GetRef()}));
}

// A truck placed in the world makes its type's headlight and joins the attached objects; each
// step's light update then puts the light on the lamp's memory point where the truck now is.
TEST_F(WorldTest, APlacedTrucksHeadlightFollowsItThroughTheAttachedObjectsUpdate) {
  Ref<LODShape> model(new LODShape("truck.t3d", 1000.0f));
  model->AddShape(new Shape(), 1.0f);
  Ref<Shape> memory(new Shape());
  memory->AddVertex(Vector3(1, 1, 2), Vector3(0, 1, 0), 0, 0, 0);
  model->AddShape(memory.GetRef(), Resolution::kMemory);
  model->ScanSpecialLevels();
  Ref<EntityAIType> type(new EntityAIType("LampTruck"));
  Ref<ReflectorGroupType> lamps(new ReflectorGroupType());
  lamps->entries.Append().positionPoint = 0;
  type->_aggReflectors.Add(lamps);
  Ref<EntityAIFull> truck(new EntityAIFull(type.GetRef(), model.GetRef()));
  truck->SetPosition(Vector3(10, 0, 20));
  truck->InitState(truck->Transform(), true);
  ASSERT_EQ(truck->ReflectorGroups().Size(), 1);
  ASSERT_EQ(world_->GetAttachedObjects().Size(), 1);
  EXPECT_EQ(world_->GetAttachedObjects()[0].GetLink(), truck.GetRef());

  truck->SetPosition(Vector3(110, 0, 220));
  world_->UpdateVehicleAttached();
  world_->UpdateAttachedObjects();
  const ReflectorGroup& group = truck->ReflectorGroups()[0];
  EXPECT_EQ(group.lights[0]->GetPosition(), Vector3(111, 1, 222));
  ASSERT_TRUE(group.aggregate.NotNull());
  EXPECT_EQ(group.aggregate->GetPosition(), Vector3(111, 1, 222));
}

// A trigger's presence test reads the world's vehicle list in runs: every member of every
// sub-list is seen once, the last partial run and the sub-list bounds included.
TEST_F(WorldTest, APresenceTriggerSeesEveryListedVehicleOnceAcrossRunsAndSubLists) {
  Ref<EntityAIType> type(new EntityAIType("soldier"));
  std::vector<Ref<EntityAI>> units;
  int westInside = 0;
  for (int i = 0; i < 301; i++) {
    Ref<EntityAI> u(new EntityAI(type.GetRef()));
    u->SetTargetSide(i % 4 == 0 ? 0 : 1);
    // Every fifth unit stands outside the area.
    u->SetPosition(Vector3(i % 5 == 4 ? 500.0f : static_cast<float>(i % 40), 0.0f, 10.0f));
    if (i % 4 != 0 && i % 5 != 4) westInside++;
    world_->GetVehicles().AddToSubList(i % 3, u.GetRef());
    units.push_back(u);
  }
  Ref<Detector> trigger(new Detector());
  trigger->SetPosition(Vector3(20, 0, 10));
  trigger->SetArea(60.0f, 60.0f, 0.0f, false);
  trigger->SetActivation(ASAWest, ASATPresent, true);
  trigger->Check();
  ASSERT_EQ(trigger->ThisListCount(), westInside);
  std::vector<Entity*> listed;
  for (int i = 0; i < trigger->ThisListCount(); i++) listed.push_back(trigger->ThisListItem(i));
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(std::adjacent_find(listed.begin(), listed.end()), listed.end());
  for (const Ref<EntityAI>& u : units) world_->GetVehicles().Remove(u.GetRef());
}

}  // namespace
}  // namespace world_test
