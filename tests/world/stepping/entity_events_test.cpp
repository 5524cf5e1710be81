// Entity events on the world's postponed-event queue: the run order of the entity's and the
// type's handlers for queued and immediate events, the typed answers, "Hit" below and above its
// threshold, "Init" when the mission places an entity; and the handler lists of displays and
// controls (EventHandlerList).

#include <gtest/gtest.h>

#include <string>

#include "../world_fixture.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity_services.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/types/game_type.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/event_handler_list.hpp"

namespace {

// The list the script command "handlerListTestClear" empties (none: the command does nothing).
EventHandlerList* gListToClear = nullptr;

GameValue& ClearTestHandlerList(GameValue& result, GameState&) {
  if (gListToClear) gListToClear->Clear();
  result = GameValue();
  return result;
}

class EntityEvents : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    type_ = new EntityAIType("TestEventTank");
    Set("log", GameValue(""));
  }
  void TearDown() override {
    Set("log", GameValue());
    Set("args", GameValue());
    WorldTest::TearDown();
  }
  void Set(const char* name, const GameValue& value) {
    GGameState().VarSet(name, value, false, false, world_->GetMissionNamespace());
  }
  GameValue Var(const char* name) { return GGameState().VarGet(name, world_->GetMissionNamespace(), false); }
  std::string Log() {
    const GameValue v = Var("log");
    return v.GetType() == STRING ? std::string(v.GetString().CStr()) : std::string("?");
  }
  // A handler that appends its tag to the log and answers with the value.
  static RStringCT Tagged(const char* tag, const char* value = "nil") {
    return RStringCT((std::string("log = log + \"") + tag + "\"; " + value).c_str());
  }
  Ref<EntityAI> Tank() {
    Ref<EntityAI> tank(new EntityAI(type_));
    tank->SetPosition(Vector3(100, 0, 100));
    return tank;
  }
  Ref<EntityAIType> type_;
};

// Queued: the entity's handlers in the order added, then the type's; immediate: the type's first,
// then the entity's, and the last run decides the answer.
TEST_F(EntityEvents, QueuedAndImmediateRunOrders) {
  type_->_eventHandlers[EEFired] = Tagged("T");
  type_->_eventHandlers[EEHandleHeal] = Tagged("T", "true");
  Ref<EntityAI> tank = Tank();
  const struct {
    int kind;
    bool typeOnly;
    const char* own[2];
    std::string order;
    bool answer;
  } cases[] = {
      {EEFired, false, {"a", "b"}, "abT", false},
      {EEFired, true, {nullptr, nullptr}, "T", false},
      {EEHandleHeal, false, {"a", "b"}, "Tab", false},  // b answers nil: false
      {EEHandleHeal, true, {nullptr, nullptr}, "T", true},
  };
  for (const auto& c : cases) {
    tank->RemoveAllEventHandlers(c.kind);
    Set("log", GameValue(""));
    for (const char* tag : c.own) {
      if (tag) tank->AddEventHandler(c.kind, Tagged(tag));
    }
    if (c.kind == EEFired) {
      tank->OnEvent(EEFired, RStringCT("rifle"), static_cast<Object*>(nullptr));
      EXPECT_EQ(Log(), "") << "queued events wait for the queue";
      world_->ProcessPostponedEvents();
      EXPECT_EQ(Log(), c.order);
    } else {
      GameArrayType args;
      args.Add(GEntityServices().ObjectScriptValue(tank.GetRef()));
      EXPECT_EQ(tank->CallEventHandlersNowBool(c.kind, GameValue(args)), c.answer) << c.order;
      EXPECT_EQ(Log(), c.order);
    }
  }
}

// "Init" runs before the raising call returns; an entity gone before the queue runs gets no call;
// a kind without any handler queues nothing.
TEST_F(EntityEvents, InitAtOnceAndQueuedCallsHoldOnlyASoftLink) {
  type_->_eventHandlers[EEInit] = Tagged("I");
  Ref<EntityAI> tank = Tank();
  tank->PostInit();
  EXPECT_EQ(Log(), "I");

  tank->OnEvent(EEEngine, true);
  EXPECT_EQ(world_->GetPostponedEventCount(), 0) << "no handler of the kind";
  tank->AddEventHandler(EEEngine, Tagged("E"));
  tank->OnEvent(EEEngine, true);
  EXPECT_EQ(world_->GetPostponedEventCount(), 1);
  tank.Free();
  world_->ProcessPostponedEvents();
  EXPECT_EQ(Log(), "I");
}

TEST_F(EntityEvents, TypedAnswers) {
  Ref<EntityAI> tank = Tank();
  GameArrayType self;
  self.Add(GEntityServices().ObjectScriptValue(tank.GetRef()));
  const GameValue args(self);

  const struct {
    const char* answer;
    Vector3 vector;
  } vectors[] = {
      {"[1, 2, 3]", Vector3(1, 3, 2)},  // [x, z, height]
      {"[1, 2]", Vector3(0, 0, 0)},
      {"[1, \"a\", 3]", Vector3(0, 0, 0)},
      {"7", Vector3(0, 0, 0)},
  };
  for (const auto& c : vectors) {
    tank->RemoveAllEventHandlers(EERespawn);
    tank->AddEventHandler(EERespawn, RStringCT(c.answer));
    const Vector3 v = tank->CallEventHandlersNowVector(EERespawn, args);
    EXPECT_FLOAT_EQ(v.x, c.vector.x) << c.answer;
    EXPECT_FLOAT_EQ(v.y, c.vector.y) << c.answer;
    EXPECT_FLOAT_EQ(v.z, c.vector.z) << c.answer;
  }

  // "HandleDamage": the handlers' number replaces the damage; an answer without a value gives 0.
  bool handled = true;
  EXPECT_FLOAT_EQ(tank->OnHandleDamage(-1, 0.3f, nullptr, RStringCT("B_556"), handled), 0.3f);
  EXPECT_FALSE(handled);
  tank->AddEventHandler(EEHandleDamage, RStringCT("args = _this; (_this select 2) * 2"));
  EXPECT_FLOAT_EQ(tank->OnHandleDamage(-1, 0.3f, nullptr, RStringCT("B_556"), handled), 0.6f);
  EXPECT_TRUE(handled);
  ASSERT_EQ(Var("args").GetArrayConst().Size(), 5);
  EXPECT_EQ(std::string(Var("args").GetArrayConst()[1].GetString().CStr()), "");
  EXPECT_EQ(std::string(Var("args").GetArrayConst()[4].GetString().CStr()), "B_556");
  tank->AddEventHandler(EEHandleDamage, RStringCT("nil"));
  EXPECT_FLOAT_EQ(tank->OnHandleDamage(-1, 0.3f, nullptr, RStringCT(), handled), 0.0f);
}

// "Hit" from 0.05 on, for the hit that kills too, but not for damage to an entity already dead.
TEST_F(EntityEvents, HitIsRaisedFromFiveHundredthsOnWhileAlive) {
  const struct {
    float before, damage;
    bool hit;
  } cases[] = {
      {0.0f, 0.04f, false},
      {0.0f, 0.05f, true},
      {0.0f, 1.0f, true},  // the hit that destroys it
      {1.0f, 0.5f, false},
  };
  for (const auto& c : cases) {
    Ref<EntityAI> tank = Tank();
    DamageAccumulator record;
    if (c.before > 0.0f) {
      record.total = c.before;
      RunApplyDoDamage(*tank, record, nullptr, RStringCT());
      world_->ProcessPostponedEvents();
      ASSERT_TRUE(tank->IsDead());
    }
    tank->AddEventHandler(EEHit, RStringCT("args = _this"));
    Set("args", GameValue());
    record.total = c.damage;
    RunApplyDoDamage(*tank, record, nullptr, RStringCT());
    world_->ProcessPostponedEvents();
    if (!c.hit) {
      EXPECT_TRUE(Var("args").IsNil()) << c.before << " " << c.damage;
      continue;
    }
    ASSERT_EQ(Var("args").GetArrayConst().Size(), 3) << c.damage;
    EXPECT_FLOAT_EQ(Var("args").GetArrayConst()[2].GetScalar(), c.damage);
  }
}

// The damage that destroys a local entity raises "Killed" with the killer; a remote one leaves it
// to its owner.
TEST_F(EntityEvents, KilledWhenDestroyedHere) {
  for (const bool local : {true, false}) {
    Set("args", GameValue());
    Ref<EntityAI> tank = Tank();
    Ref<EntityAI> killer = Tank();
    tank->SetLocal(local);
    tank->AddEventHandler(EEKilled, RStringCT("args = _this"));
    DamageAccumulator record;
    record.total = 1.0f;
    RunApplyDoDamage(*tank, record, killer.GetRef(), RStringCT());
    world_->ProcessPostponedEvents();
    if (!local) {
      EXPECT_TRUE(Var("args").IsNil());
      continue;
    }
    ASSERT_EQ(Var("args").GetType(), ARRAY);
    ASSERT_EQ(Var("args").GetArrayConst().Size(), 2);
    EXPECT_TRUE(Var("args").GetArrayConst()[1].IsEqualTo(GEntityServices().ObjectScriptValue(killer.GetRef())));
  }
}

// A crash is taken after the step, through the world's postponed events: its "Hit" names the
// entity itself when nobody drives it.
TEST_F(EntityEvents, CrashDamageIsPostponedAndTheDriverlessEntityIsItsOwnKiller) {
  Ref<EntityAI> tank = Tank();
  tank->SetDestructionKind(DestructEngine);  // as its type gives a vehicle
  tank->AddEventHandler(EEHit, RStringCT("args = _this"));
  tank->CrashDamage(Vector3(0, 0, 1), 0.3f, 1.0f);
  EXPECT_EQ(tank->GetTotalDamage(), 0.0f) << "nothing before the queue runs";
  world_->ProcessPostponedEvents();
  EXPECT_GT(tank->GetTotalDamage(), 0.0f);
  world_->ProcessPostponedEvents();  // the "Hit" the damage raised
  ASSERT_EQ(Var("args").GetType(), ARRAY);
  ASSERT_EQ(Var("args").GetArrayConst().Size(), 3);
  EXPECT_TRUE(Var("args").GetArrayConst()[1].IsEqualTo(GEntityServices().ObjectScriptValue(tank.GetRef())));
}

// The entity remembers who damaged it last: another entity at once, itself only once the last
// note is over a minute old; a dead entity notes nobody.
TEST_F(EntityEvents, TheLastDamagingEntity) {
  Ref<EntityAI> tank = Tank();
  tank->SetDestructionKind(DestructEngine);
  Ref<EntityAI> shooter = Tank();
  const Time saved = now;
  now = Time(100000);
  DamageAccumulator hit;
  hit.total = 0.01f;
  tank->ApplyDamage(hit, shooter.GetRef(), RStringCT());
  EXPECT_EQ(tank->LastDamaging(), shooter.GetRef());
  now = now + 30.0f;
  tank->ApplyDamage(hit, tank.GetRef(), RStringCT());
  EXPECT_EQ(tank->LastDamaging(), shooter.GetRef()) << "its own damage within the minute";
  now = now + 31.0f;
  tank->ApplyDamage(hit, tank.GetRef(), RStringCT());
  EXPECT_EQ(tank->LastDamaging(), tank.GetRef());
  EXPECT_EQ(tank->LastDamagingTime(), now);
  hit.total = 1.0f;
  tank->ApplyDamage(hit, shooter.GetRef(), RStringCT());
  world_->ProcessPostponedEvents();
  ASSERT_TRUE(tank->IsDead());
  tank->ApplyDamage(hit, shooter.GetRef(), RStringCT());
  EXPECT_EQ(tank->LastDamaging(), shooter.GetRef());
  Ref<EntityAI> late = Tank();
  tank->ApplyDamage(hit, late.GetRef(), RStringCT());
  EXPECT_EQ(tank->LastDamaging(), shooter.GetRef()) << "the dead note nobody";
  world_->ProcessPostponedEvents();
  now = saved;
}

TEST_F(EntityEvents, HandlerListIdsAndOrder) {
  EventHandlerList list;
  EXPECT_EQ(list.Add(RStringCT("true")), 0);
  EXPECT_EQ(list.Add(RStringCT("true")), 1);
  EXPECT_EQ(list.Add(RStringCT("true")), 2);
  list.Remove(1);
  EXPECT_EQ(list.Add(RStringCT("true")), 3);
  list.Clear();
  EXPECT_EQ(list.Add(RStringCT("true")), 4);
  list.Remove(99);  // no such handler
  EXPECT_EQ(list.Size(), 1);

  // The last added runs first and a true answer stops the walk.
  EventHandlerList order;
  order.Add(Tagged("a", "false"));
  order.Add(Tagged("b", "true"));
  order.Add(Tagged("c", "false"));
  EXPECT_TRUE(order.AnyTrue(GameValue()));
  EXPECT_EQ(Log(), "cb");
  Set("log", GameValue(""));
  EXPECT_FALSE(order.AllTrue(GameValue()));
  EXPECT_EQ(Log(), "c");

  const struct {
    const char* first;
    const char* second;
    bool any, all, returns;
  } cases[] = {
      {"true", "false", true, false, true},
      {"false", "false", false, false, false},
      {"true", "true", true, true, true},
      {"1", "\"true\"", false, false, false},  // only a boolean true counts
  };
  for (const auto& c : cases) {
    EventHandlerList l;
    l.Add(RStringCT(c.first));
    l.Add(RStringCT(c.second));
    EXPECT_EQ(l.AnyTrue(GameValue()), c.any) << c.first << " " << c.second;
    EXPECT_EQ(l.AllTrue(GameValue()), c.all) << c.first << " " << c.second;
    EXPECT_EQ(l.AnyReturnsTrue(GameValue()), c.returns) << c.first << " " << c.second;
  }
  EXPECT_FALSE(EventHandlerList().AnyTrue(GameValue()));
  EXPECT_TRUE(EventHandlerList().AllTrue(GameValue()));
}

// A handler that empties the list it runs from: the walk goes on over the handlers it began with
// and reads nothing freed; later walks see the empty list.
TEST_F(EntityEvents, AHandlerThatClearsItsListEndsTheWalkSafely) {
  GGameState().NewNular(NularCommandRecord(NOTHING, "handlerListTestClear", ClearTestHandlerList));
  EventHandlerList list;
  gListToClear = &list;
  list.Add(Tagged("a", "false"));
  list.Add(RStringCT((std::string("handlerListTestClear; ") + Tagged("b", "false").CStr()).c_str()));
  list.Add(Tagged("c", "false"));
  EXPECT_FALSE(list.AnyTrue(GameValue()));
  EXPECT_EQ(Log(), "cba");
  EXPECT_EQ(list.Size(), 0);
  EXPECT_FALSE(list.AnyTrue(GameValue()));
  EXPECT_EQ(Log(), "cba");
  for (int kind = 0; kind < 2; kind++) {
    Set("log", GameValue(""));
    list.Add(Tagged("a", "true"));
    list.Add(RStringCT((std::string("handlerListTestClear; ") + Tagged("b", "true").CStr()).c_str()));
    EXPECT_TRUE(kind == 0 ? list.AllTrue(GameValue()) : list.AnyReturnsTrue(GameValue()));
    EXPECT_EQ(Log(), kind == 0 ? "ba" : "b");
  }
  gListToClear = nullptr;
  EXPECT_TRUE(GGameState().RemoveNular("handlerlisttestclear"));
  EXPECT_EQ(GGameState().FindNular("handlerlisttestclear"), nullptr);
}

}  // namespace
