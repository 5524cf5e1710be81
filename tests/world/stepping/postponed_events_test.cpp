// The world's postponed-event queue with the events that ride on it: the order of events that
// queue others, the deferred damage, the respawn of a soldier or a vehicle and the healing
// actions, on the world as it is built with its installed factories.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../world_fixture.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity_services.hpp"
#include "entity/postponed_event.hpp"
#include "net/network_manager.hpp"
#include "script/evaluator/game_state.hpp"
#include "sim/effects/postponed_events.hpp"
#include "sim/soldier/person.hpp"
#include "world/scripts/object_init_statements.hpp"

namespace {

using Journal = std::vector<std::string>;

// An event that writes its name and may queue a follower.
class NamedEvent : public IPostponedEvent {
public:
  NamedEvent(Journal& journal, std::string name, const char* follower = nullptr)
      : journal_(journal), name_(std::move(name)), follower_(follower) {}
  void Execute() override {
    journal_.push_back(name_);
    if (follower_) GEntityServices().AddPostponedEvent(new NamedEvent(journal_, follower_));
  }

private:
  Journal& journal_;
  std::string name_;
  const char* follower_;
};

// An event that queues itself again each time it runs, as a handler raising its own kind does,
// until told to stop; it writes "self" when marked, once.
struct SelfRaising {
  Journal& journal;
  int runs = 0;
  bool mark = true;
  bool stop = false;
};

class SelfRaisingEvent : public IPostponedEvent {
public:
  explicit SelfRaisingEvent(SelfRaising& state) : state_(state) {}
  void Execute() override {
    state_.runs++;
    if (state_.mark) state_.journal.push_back("self");
    state_.mark = false;
    if (!state_.stop) GEntityServices().AddPostponedEvent(new SelfRaisingEvent(state_));
  }

private:
  SelfRaising& state_;
};

class RecordingComponent : public RespawnComponent {
public:
  void SendUpdateNow(EntityAI& unit) override { updates++; }
  void DeleteBody(Entity& body) override {
    deleted++;
    RespawnComponent::DeleteBody(body);
  }
  void AddBodyToRemove(Entity&) override { bodies++; }
  void AddWreckToRemove(Entity&) override { wrecks++; }
  int updates = 0, deleted = 0, bodies = 0, wrecks = 0;
};

class PostponedEvents : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    // Ground at 12 m everywhere.
    for (int z = 0; z <= 32; z++) {
      for (int x = 0; x <= 32; x++) landscape_->SetHeight(x, z, 12.0f);
    }
  }
  void TearDown() override {
    GGameState().VarSet("hitargs", GameValue(), false, false, world_->GetMissionNamespace());
    WorldTest::TearDown();
  }
  GameValue MissionVar(const char* name) {
    return GGameState().VarGet(name, world_->GetMissionNamespace(), false);
  }
  Ref<Person> Soldier(const Vector3& at) {
    Ref<Person> p(new Person());
    p->SetPosition(at);
    return p;
  }
};

TEST_F(PostponedEvents, EventsQueuedByAnEventRunInTheSameCallAfterTheEarlierOnes) {
  Journal journal;
  world_->AddPostponedEvent(new NamedEvent(journal, "a", "c"));
  world_->AddPostponedEvent(nullptr);  // a failed allocation: queued, then skipped
  world_->AddPostponedEvent(new NamedEvent(journal, "b", "d"));
  EXPECT_EQ(world_->GetPostponedEventCount(), 3);
  world_->ProcessPostponedEvents();
  EXPECT_EQ(journal, (Journal{"a", "b", "c", "d"}));
  EXPECT_EQ(world_->GetPostponedEventCount(), 0);
}

// An event that keeps raising itself ends the call after a bounded number of runs; its latest copy
// waits for the next call, ahead of what is queued after the call.
TEST_F(PostponedEvents, AnEventThatKeepsRaisingItselfLetsTheCallReturn) {
  Journal journal;
  SelfRaising self{journal};
  world_->AddPostponedEvent(new NamedEvent(journal, "a"));
  world_->AddPostponedEvent(new SelfRaisingEvent(self));
  world_->AddPostponedEvent(new NamedEvent(journal, "b", "c"));
  world_->ProcessPostponedEvents();
  EXPECT_EQ(journal, (Journal{"a", "self", "b", "c"}));
  EXPECT_GT(self.runs, 1000);  // generous: a long cascade of raised events still runs in the call
  EXPECT_EQ(world_->GetPostponedEventCount(), 1);

  world_->AddPostponedEvent(new NamedEvent(journal, "later"));
  self.mark = true;
  world_->ProcessPostponedEvents();
  EXPECT_EQ(journal, (Journal{"a", "self", "b", "c", "self", "later"}));
  EXPECT_EQ(world_->GetPostponedEventCount(), 1);

  self.stop = true;
  world_->ProcessPostponedEvents();
  EXPECT_EQ(world_->GetPostponedEventCount(), 0);
}

// Damage queued for later lands when the queue runs; the "Hit" event it raises runs in the same
// call; an object deleted before the queue ran takes nothing.
TEST_F(PostponedEvents, DeferredDamageLandsLaterAndNotOnAGoneObject) {
  Ref<Person> target = Soldier(Vector3(100, 12, 100));
  target->AddEventHandler(EEHit, RStringCT("hitArgs = _this"));
  DamageAccumulator damage;
  damage.total = 0.4f;
  GDestructionFactory().ApplyDoDamage(*target, damage, nullptr, RStringCT("B_556"), true);
  EXPECT_FLOAT_EQ(target->GetTotalDamage(), 0.0f);
  world_->ProcessPostponedEvents();
  EXPECT_FLOAT_EQ(target->GetTotalDamage(), 0.4f);
  const GameValue args = MissionVar("hitargs");
  ASSERT_EQ(args.GetArrayConst().Size(), 3);
  EXPECT_FLOAT_EQ(args.GetArrayConst()[2].GetScalar(), 0.4f);

  // Below 0.05 there is no "Hit".
  GGameState().VarSet("hitargs", GameValue(), false, false, world_->GetMissionNamespace());
  damage.total = 0.01f;
  GDestructionFactory().ApplyDoDamage(*target, damage, nullptr, RStringCT(), true);
  world_->ProcessPostponedEvents();
  EXPECT_TRUE(MissionVar("hitargs").IsNil());

  Ref<Person> gone = Soldier(Vector3(10, 12, 10));
  Person* raw = gone.GetRef();
  damage.total = 1.0f;
  GDestructionFactory().ApplyDoDamage(*raw, damage, nullptr, RStringCT(), true);
  gone.Free();
  world_->ProcessPostponedEvents();  // must not touch the freed object
  EXPECT_EQ(world_->GetPostponedEventCount(), 0);
}

namespace {

// A shooter that counts the requests to keep it loaded.
class CountedShooter : public Object {
public:
  using Object::Object;
  void LockLoaded() override { locks++; }
  void UnlockLoaded() override { unlocks++; }
  int locks = 0, unlocks = 0;
};

}  // namespace

TEST_F(PostponedEvents, DeferredDamageKeepsItsShooterLoadedUntilItLands) {
  Ref<Person> target = Soldier(Vector3(100, 12, 100));
  Ref<CountedShooter> shooter(new CountedShooter());
  DamageAccumulator damage;
  damage.total = 0.3f;
  GDestructionFactory().ApplyDoDamage(*target, damage, shooter.GetRef(), RStringCT(), true);
  EXPECT_EQ(shooter->locks, 1);
  EXPECT_EQ(shooter->unlocks, 0);
  world_->ProcessPostponedEvents();
  EXPECT_FLOAT_EQ(target->GetTotalDamage(), 0.3f);
  EXPECT_EQ(shooter->unlocks, 1);
}

TEST_F(PostponedEvents, RespawnHandlersPlaceTheSoldierOnTheGround) {
  const struct {
    const char* handler;
    Vector3 expected;
  } cases[] = {
      {"[120, 240, 7]", Vector3(120, 12, 240)},  // x, y on the map, height replaced by the ground
      {"[1, 1, 2]", Vector3(500, 30, 500)},      // within 3.16 m of the origin: stays
      {"[120, 240]", Vector3(500, 30, 500)},
      {"\"elsewhere\"", Vector3(500, 30, 500)},
      {"[120, \"a\", 7]", Vector3(500, 30, 500)},
  };
  for (const auto& c : cases) {
    Ref<Person> unit = Soldier(Vector3(500, 30, 500));
    Ref<Person> body = Soldier(Vector3(0, 12, 0));
    world_->AddVehicle(body);
    Ref<RecordingComponent> component(new RecordingComponent());
    unit->AddEventHandler(EERespawn, RStringCT("0"));
    unit->AddEventHandler(EERespawn, RStringCT(c.handler));  // the last value counts
    world_->AddPostponedEvent(NewSoldierRespawnEvent(component, unit, body, true));
    world_->ProcessPostponedEvents();
    EXPECT_FLOAT_EQ(unit->Position().x, c.expected.x) << c.handler;
    EXPECT_FLOAT_EQ(unit->Position().y, c.expected.y) << c.handler;
    EXPECT_FLOAT_EQ(unit->Position().z, c.expected.z) << c.handler;
    EXPECT_EQ(component->updates, c.expected.x == 120 ? 1 : 0) << c.handler;
    EXPECT_EQ(component->deleted, 1);
    EXPECT_TRUE(body->IsDeleted());
  }
}

// What a respawn sends to the other machines.
class RecordingNetwork : public INetworkManager {
public:
  void VehMPEvent(int kind, const GameValue& args) override { events.push_back(kind); }
  void VehMPEventHandlers(Entity* entity, int kind, const AutoArray<RStringCT>& handlers) override {
    lists.push_back({kind, handlers.Size()});
  }
  std::vector<int> events;
  std::vector<std::pair<int, int>> lists;
};

// "MPRespawn" handlers (added by a script) run here and on the other machines with [unit, body]
// and their place counts over the "Respawn" one; each kind's list of multiplayer handlers is sent
// as it is added to, and again after the respawn.
TEST_F(PostponedEvents, MultiplayerRespawnHandlersRunEverywhereAndTheirPlaceCounts) {
  RecordingNetwork network;
  INetworkManager* previous = SetNetworkManager(&network);
  Ref<Person> unit = Soldier(Vector3(500, 30, 500));
  Ref<Person> body = Soldier(Vector3(0, 12, 0));
  world_->AddVehicle(body);
  unit->AddEventHandler(EERespawn, RStringCT("[120, 240, 7]"));
  world_->AddObjectInitStatement(unit, RStringCT("mpIndex = this addMPEventHandler [\"mprespawn\", {mpArgs = _this; [300, 200, 0]}]; "
                                                 "this addMPEventHandler [\"MPKilled\", \"0\"]; "
                                                 "mpNone = this addMPEventHandler [\"Respawn\", {0}]"));
  world_->RunObjectInitStatements();
  EXPECT_FLOAT_EQ(MissionVar("mpindex").GetScalar(), 0.0f);
  EXPECT_FLOAT_EQ(MissionVar("mpnone").GetScalar(), -1.0f);
  Ref<RecordingComponent> component(new RecordingComponent());
  world_->AddPostponedEvent(NewSoldierRespawnEvent(component, unit, body, false));
  world_->ProcessPostponedEvents();
  EXPECT_FLOAT_EQ(unit->Position().x, 300.0f);
  EXPECT_FLOAT_EQ(unit->Position().y, 12.0f);
  EXPECT_FLOAT_EQ(unit->Position().z, 200.0f);
  EXPECT_EQ(MissionVar("mpargs").GetArrayConst().Size(), 2);
  EXPECT_EQ(network.events, std::vector<int>{EntityAI::kMPRespawn});
  // Each adding command sent its list; the respawn sends every list that holds handlers again.
  const std::vector<std::pair<int, int>> lists = {
      {EntityAI::kMPRespawn, 1}, {0, 1}, {0, 1}, {EntityAI::kMPRespawn, 1}};
  EXPECT_EQ(network.lists, lists);
  EXPECT_EQ(component->bodies, 1);
  SetNetworkManager(previous);
  for (const char* name : {"mpindex", "mpnone", "mpargs"}) {
    GGameState().VarSet(name, GameValue(), false, false, world_->GetMissionNamespace());
  }
}

// The deferred damage raises "MPHit" with [entity, killer, damage] and, once the entity is
// destroyed, "MPKilled" with [entity, killer]: each runs here and goes to the other machines.
TEST_F(PostponedEvents, MultiplayerHitAndKilledHandlersRunHereAndGoToTheOtherMachines) {
  RecordingNetwork network;
  INetworkManager* previous = SetNetworkManager(&network);
  Ref<Person> target = Soldier(Vector3(100, 12, 100));
  target->AddMPEventHandler(EntityAI::kMPHit, RStringCT("mpHit = _this"));
  target->AddMPEventHandler(EntityAI::kMPKilled, RStringCT("mpKilled = _this"));
  DamageAccumulator damage;
  damage.total = 0.4f;
  GDestructionFactory().ApplyDoDamage(*target, damage, nullptr, RStringCT("B_556"), true);
  world_->ProcessPostponedEvents();
  ASSERT_EQ(MissionVar("mphit").GetArrayConst().Size(), 3);
  EXPECT_FLOAT_EQ(MissionVar("mphit").GetArrayConst()[2].GetScalar(), 0.4f);
  EXPECT_TRUE(MissionVar("mpkilled").IsNil());
  EXPECT_EQ(network.events, std::vector<int>{EntityAI::kMPHit});
  damage.total = 0.6f;
  GDestructionFactory().ApplyDoDamage(*target, damage, nullptr, RStringCT("B_556"), true);
  world_->ProcessPostponedEvents();
  EXPECT_EQ(MissionVar("mpkilled").GetArrayConst().Size(), 2);
  const std::vector<int> sent = {EntityAI::kMPHit, EntityAI::kMPHit, EntityAI::kMPKilled};
  EXPECT_EQ(network.events, sent);
  SetNetworkManager(previous);
  for (const char* name : {"mphit", "mpkilled"}) {
    GGameState().VarSet(name, GameValue(), false, false, world_->GetMissionNamespace());
  }
}

TEST_F(PostponedEvents, RespawnSettlesTheBodyOrTheWreckAndNothingOnceTheyAreGone) {
  Ref<RecordingComponent> component(new RecordingComponent());
  Ref<Person> unit = Soldier(Vector3(500, 30, 500));
  unit->AddEventHandler(EERespawn, RStringCT("[120, 240, 0]"));
  Ref<Person> body = Soldier(Vector3(0, 12, 0));
  world_->AddPostponedEvent(NewSoldierRespawnEvent(component, unit, body, false));
  Ref<Person> lost = Soldier(Vector3(0, 12, 0));
  world_->AddPostponedEvent(NewSoldierRespawnEvent(component, unit, lost, true));
  lost.Free();
  world_->ProcessPostponedEvents();
  EXPECT_EQ(component->bodies, 1);
  EXPECT_EQ(component->deleted, 0);
  EXPECT_EQ(component->updates, 1);
  EXPECT_FALSE(body->IsDeleted());

  Ref<Person> vehicle = Soldier(Vector3(500, 30, 500));
  vehicle->AddEventHandler(EERespawn, RStringCT("[300, 200, 50]"));
  Ref<Person> wreck = Soldier(Vector3(0, 12, 0));
  world_->AddPostponedEvent(NewVehicleRespawnEvent(component, vehicle, wreck));
  world_->ProcessPostponedEvents();
  EXPECT_FLOAT_EQ(vehicle->Position().x, 300.0f);
  EXPECT_FLOAT_EQ(vehicle->Position().z, 200.0f);
  EXPECT_EQ(component->wrecks, 1);
  EXPECT_EQ(component->updates, 2);
}

// "HandleHeal" answering true takes "HealSoldier" over; "FirstAid" heals whatever it answers;
// a medic gone before the queue ran heals nobody.
TEST_F(PostponedEvents, HealingOffersHandleHealFirst) {
  Ref<Person> medic = Soldier(Vector3(10, 12, 10));
  Ref<Person> treated = Soldier(Vector3(11, 12, 10));
  treated->AddEventHandler(EEHandleHeal, RStringCT("healArgs = _this; true"));
  world_->AddPostponedEvent(NewHealingEvent(medic, HealingAction{HealingHealSoldier, treated}));
  world_->ProcessPostponedEvents();
  EXPECT_EQ(medic->GetHealingsStarted(), 0);
  ASSERT_EQ(MissionVar("healargs").GetArrayConst().Size(), 3);
  EXPECT_TRUE(MissionVar("healargs").GetArrayConst()[2].GetBool());

  world_->AddPostponedEvent(NewHealingEvent(medic, HealingAction{HealingFirstAid, treated}));
  world_->ProcessPostponedEvents();
  EXPECT_EQ(medic->GetHealingsStarted(), 1);
  EXPECT_FALSE(MissionVar("healargs").GetArrayConst()[2].GetBool());

  treated->RemoveAllEventHandlers(EEHandleHeal);
  world_->AddPostponedEvent(NewHealingEvent(medic, HealingAction{HealingHealSoldier, treated}));
  Ref<Person> leaving = Soldier(Vector3(10, 12, 10));
  world_->AddPostponedEvent(NewHealingEvent(leaving, HealingAction{HealingHealSoldier, treated}));
  leaving.Free();
  world_->ProcessPostponedEvents();
  EXPECT_EQ(medic->GetHealingsStarted(), 2);

  // The soldier's own healing actions go through the same queue: nothing happens until it runs.
  treated->AddEventHandler(EEHandleHeal, RStringCT("healArgs = _this; true"));
  medic->PerformHealingAction(treated, false);
  EXPECT_EQ(medic->GetHealingsStarted(), 2);
  world_->ProcessPostponedEvents();
  EXPECT_EQ(medic->GetHealingsStarted(), 2);
  EXPECT_TRUE(MissionVar("healargs").GetArrayConst()[2].GetBool());
  medic->PerformHealingAction(treated, true);
  world_->ProcessPostponedEvents();
  EXPECT_EQ(medic->GetHealingsStarted(), 3);

  // A script's "action" asks for them: a unit with a brain, a plain action's two elements.
  Ref<AIBrain> brain(new AIBrain(medic));
  medic->SetBrain(brain);
  GGameState().VarSet("treated", ObjectScriptValue(treated), false, false, world_->GetMissionNamespace());
  world_->AddObjectInitStatement(medic, RStringCT("this action [\"firstAid\", treated]"));
  world_->AddObjectInitStatement(medic, RStringCT("this action [\"FirstAid\", treated, 1]"));
  world_->AddObjectInitStatement(medic, RStringCT("this action [\"Repair\", treated]"));
  world_->RunObjectInitStatements();
  EXPECT_EQ(medic->GetHealingsStarted(), 3);
  world_->ProcessPostponedEvents();
  EXPECT_EQ(medic->GetHealingsStarted(), 4);
  medic->SetBrain(nullptr);
  GGameState().VarSet("treated", GameValue(), false, false, world_->GetMissionNamespace());
  GGameState().VarSet("healargs", GameValue(), false, false, world_->GetMissionNamespace());
}

// Scripts add handlers to an entity's list of a kind named in any case and get their index (-1
// for a kind that is not one); the healing event then offers "HandleHeal" to them, the last
// one's answer taking the treatment over; removeAllEventHandlers empties the list.
TEST_F(PostponedEvents, ScriptsAddAndRemoveTheHandlersAnEventRuns) {
  Ref<Person> medic = Soldier(Vector3(10, 12, 10));
  Ref<Person> treated = Soldier(Vector3(11, 12, 10));
  world_->AddObjectInitStatement(treated, RStringCT("first = this addEventHandler [\"handleheal\", {healArgs = _this}]; "
                                                    "second = this addEventHandler [\"HandleHeal\", \"true\"]; "
                                                    "none = this addEventHandler [\"NoSuchEvent\", {true}]"));
  world_->RunObjectInitStatements();
  EXPECT_FLOAT_EQ(MissionVar("first").GetScalar(), 0.0f);
  EXPECT_FLOAT_EQ(MissionVar("second").GetScalar(), 1.0f);
  EXPECT_FLOAT_EQ(MissionVar("none").GetScalar(), -1.0f);
  world_->AddPostponedEvent(NewHealingEvent(medic, HealingAction{HealingHealSoldier, treated}));
  world_->ProcessPostponedEvents();
  ASSERT_EQ(MissionVar("healargs").GetArrayConst().Size(), 3);
  EXPECT_EQ(medic->GetHealingsStarted(), 0);

  world_->AddObjectInitStatement(treated, RStringCT("this removeAllEventHandlers \"HANDLEHEAL\""));
  world_->RunObjectInitStatements();
  EXPECT_FALSE(treated->HasEventHandlers(EEHandleHeal));
  world_->AddPostponedEvent(NewHealingEvent(medic, HealingAction{HealingHealSoldier, treated}));
  world_->ProcessPostponedEvents();
  EXPECT_EQ(medic->GetHealingsStarted(), 1);
  for (const char* name : {"first", "second", "none", "healargs"}) {
    GGameState().VarSet(name, GameValue(), false, false, world_->GetMissionNamespace());
  }
}

}  // namespace
