// Entity state machines from "CfgFSMs": thresholds and their random draws, pass-through
// budgets, machine slots, script handlers, configuration faults, and save and load in the
// middle of a run.

#include "entity/fsm/fsm_entity.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../../config/config_test_support.hpp"
#include "../../script/serialization/archive_test_support.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/math/random_generator.hpp"
#include "entity/entity.hpp"
#include "script/evaluator/game_state.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

// Machines shared by the tests. "Gate" waits on a drawn threshold; "Ping"/"Pong" pass through
// each other; "Boss" starts "Worker" in slot 2 and ends once it is gone.
const char* const kMachines = R"(
class CfgFSMs {
  class Gate {
    initState = "Wait";
    finalStates[] = {"Done"};
    class States {
      class Wait {
        name = "waiting";
        class Init { function = "count"; parameters[] = {}; thresholds[] = {{1, 0.2, 0.8}}; };
        class Links {
          class Low {
            priority = 1; to = "Done";
            class condition { function = "const"; parameters[] = {0.5}; threshold = 1; };
            class action { function = "nothing"; parameters[] = {}; thresholds[] = {}; };
          };
          class Never {
            priority = 2; to = "Done";
            class condition { function = " 1 - true"; parameters[] = {}; threshold = 0; };
            class action { function = "nothing"; parameters[] = {}; thresholds[] = {}; };
          };
        };
      };
      class Done {
        name = "done";
        class Init { function = "nothing"; parameters[] = {}; thresholds[] = {}; };
        class Links {
          class Back {
            priority = 5; to = "Wait";
            class condition { function = "true"; parameters[] = {}; threshold = 0; };
            class action { function = "nothing"; parameters[] = {}; thresholds[] = {}; };
          };
        };
      };
    };
  };
  class PingPong {
    initState = "Ping";
    finalStates[] = {};
    class States {
      class Ping {
        name = "ping";
        class Init { function = "count"; parameters[] = {}; thresholds[] = {}; };
        class Links {
          class Go {
            priority = 0; to = "Pong";
            class condition { function = "true"; parameters[] = {}; threshold = 0; };
            class action { function = "nothing"; parameters[] = {}; thresholds[] = {}; };
          };
        };
      };
      class Pong {
        name = "pong";
        class Init { function = "count"; parameters[] = {}; thresholds[] = {}; };
        class Links {
          class Go {
            priority = 0; to = "Ping";
            class condition { function = "true"; parameters[] = {}; threshold = 0; };
            class action { function = "nothing"; parameters[] = {}; thresholds[] = {}; };
          };
        };
      };
    };
  };
  class Boss {
    initState = "Spawn";
    finalStates[] = {"End"};
    class States {
      class Spawn {
        name = "spawn";
        class Init { function = "createFSM"; parameters[] = {2, 1}; thresholds[] = {}; };
        class Links {
          class Gone {
            priority = 0; to = "End";
            class condition { function = "fsmFinished"; parameters[] = {2}; threshold = 0; };
            class action { function = "nothing"; parameters[] = {}; thresholds[] = {}; };
          };
        };
      };
      class End { name = "end"; class Init { function = "nothing"; parameters[] = {}; thresholds[] = {}; }; };
    };
  };
  class Worker {
    initState = "Work";
    finalStates[] = {"Stop"};
    class States {
      class Work {
        name = "work";
        class Init { function = "count"; parameters[] = {}; thresholds[] = {}; };
        class Links {
          class Done {
            priority = 0; to = "Stop";
            class condition { function = "ready"; parameters[] = {}; threshold = 0; };
            class action { function = "nothing"; parameters[] = {}; thresholds[] = {}; };
          };
        };
      };
      class Stop { name = "stop"; class Init { function = "nothing"; parameters[] = {}; thresholds[] = {}; }; };
    };
  };
  class Ordered {
    initState = "A";
    finalStates[] = {};
    class States {
      class A {
        name = "a";
        class Init { function = "nothing"; parameters[] = {}; thresholds[] = {}; };
        class Links {
          class First {
            priority = 1; to = "B";
            class condition { function = "true"; parameters[] = {}; threshold = 0; };
            class action { function = "count"; parameters[] = {}; thresholds[] = {}; };
          };
          class Second {
            priority = 1; to = "C";
            class condition { function = "true"; parameters[] = {}; threshold = 0; };
            class action { function = "nothing"; parameters[] = {}; thresholds[] = {}; };
          };
        };
      };
      class B { name = "b"; class Init { function = "nothing"; parameters[] = {}; thresholds[] = {}; }; class Links {}; };
      class C { name = "c"; class Init { function = "nothing"; parameters[] = {}; thresholds[] = {}; }; class Links {}; };
    };
  };
  class Scripted {
    initState = "Idle";
    finalStates[] = {};
    class States {
      class Idle {
        name = "idle";
        class Init { function = "Script: fsmTestValue = 3"; parameters[] = {}; thresholds[] = {}; };
        class Links {
          class Go {
            priority = 0; to = "Busy";
            class condition { function = "script: fsmTestValue - 2.6"; parameters[] = {}; threshold = 0; };
            class action { function = "script: fsmTestValue = fsmTestValue + 10"; parameters[] = {}; thresholds[] = {}; };
          };
        };
      };
      class Busy { name = "busy"; class Init { function = "nothing"; parameters[] = {}; thresholds[] = {}; }; class Links {}; };
    };
  };
  class Quitter {
    initState = "Q";
    finalStates[] = {};
    class States {
      class Q {
        name = "q";
        class Init { function = "nothing"; parameters[] = {}; thresholds[] = {}; };
        class Links {
          class Quit {
            priority = 0; to = "R";
            class condition { function = "true"; parameters[] = {}; threshold = 0; };
            class action { function = "deleteFSM"; parameters[] = {0}; thresholds[] = {}; };
          };
        };
      };
      class R { name = "r"; class Init { function = "count"; parameters[] = {}; thresholds[] = {}; }; class Links {}; };
    };
  };
  class Broken {
    initState = "Nowhere";
    finalStates[] = {};
    class States {
      class Loop {
        name = "loop";
        class Init { function = "dance"; parameters[] = {}; thresholds[] = {{0, 1}, 7}; };
        class Links {
          class Lost {
            priority = 0; to = "Missing";
            class condition { function = "sing"; parameters[] = {}; threshold = -4; };
            class action { function = "count"; parameters[] = {}; thresholds[] = {}; };
          };
        };
      };
    };
  };
};
class CfgVehicles {
  class Tester {
    model = ""; simulation = "";
    fsm[] = {"Boss", "Worker", "Gate", "PingPong", "Ordered", "Scripted", "Broken", "Quitter"};
  };
};
)";

int gCount = 0;
float gReady = 0.0f;

void CountAction(Entity*, FSMEntity*, const float*, int) { gCount++; }
float ReadyCondition(Entity*, FSMEntity*, const float*, int) { return gReady; }

FSMConditionFunctor* TestCondition(const char* name) {
  if (CompareNoCase(name, "ready") == 0) return new FSMConditionFunctor(ReadyCondition, 0);
  return EntityFSMFunctionTables().condition(name);
}
FSMActionFunctor* TestAction(const char* name) {
  if (CompareNoCase(name, "count") == 0) return new FSMActionFunctor(CountAction, 0);
  return EntityFSMFunctionTables().action(name);
}
FSMActionFunctor* TestExitAction(const char* name) {
  if (CompareNoCase(name, "count") == 0) return EntityFSMFunctionTables().exitAction("nothing");
  return EntityFSMFunctionTables().exitAction(name);
}

// A type whose tables add "ready" and "count" to the base ones.
class TesterType : public EntityType {
public:
  using EntityType::EntityType;
  FSMFunctionTables GetFSMFunctionTables() const override {
    FSMFunctionTables t;
    t.condition = TestCondition;
    t.action = TestAction;
    t.exitAction = TestExitAction;
    return t;
  }
};

// A seed whose first draw makes Gate's threshold wait (above 0.5).
uint32_t WaitingSeed() {
  for (uint32_t seed = 1;; seed++) {
    RandomGenerator g(seed);
    if (0.2f + g.RandomValue() * 0.6f > 0.55f) return seed;
  }
}

// Runs a base-table action by name.
void RunBaseAction(const char* name, Entity* e, const float* p, int n) {
  Ref<FSMActionFunctor> f(EntityFSMFunctionTables().action(name));
  f->GetFunction()(e, nullptr, p, n);
}

enum Machine { kBoss, kWorker, kGate, kPingPong, kOrdered, kScripted, kBroken, kQuitter };

class FSMEntityTest : public ::testing::Test {
protected:
  void SetUp() override {
    savedSeed_ = GRandGen.GetSeed();
    savedNow_ = now;
    gCount = 0;
    gReady = 0.0f;
    ASSERT_EQ(config_test::ParseText(MainConfig(), kMachines), 0);
    type_ = new TesterType(ParamEntryPtr());
    type_->Load(MainConfig() >> "CfgVehicles" >> "Tester");
    ASSERT_EQ(type_->StateMachines().Size(), 8);
  }
  void TearDown() override {
    type_.Free();
    ClearFSMEntityTypes();
    MainConfig().Clear();
    GRandGen.SetSeed(savedSeed_);
    now = savedNow_;
  }
  FSMEntityType* Type(Machine m) const { return type_->StateMachines()[m]; }
  // An entity without a model; slot 0 holds the type's first machine from construction.
  Ref<Entity> NewEntity() {
    Ref<Entity> e(new Entity(type_.GetRef()));
    return e;
  }

  Ref<TesterType> type_;
  test_support::RecordingFrameFunctions log_;

private:
  uint32_t savedSeed_ = 0;
  Time savedNow_;
};

TEST_F(FSMEntityTest, RandomThresholdsDecideWhetherALinkHolds) {
  FSMEntityType* gate = Type(kGate);
  ASSERT_EQ(gate->NThresholds(), 2);
  // The negated "true" outranks the other link and never holds at 0.5 (1 - 1 < 0.5).
  ASSERT_EQ(gate->GetState(0).links.Size(), 2);
  EXPECT_EQ(gate->GetState(0).links[0].priority, 2.0f);
  EXPECT_TRUE(gate->GetState(0).links[0].condition.negate);
  bool sawHold = false, sawWait = false;
  for (uint32_t seed = 1; seed < 40 && !(sawHold && sawWait); seed++) {
    Ref<Entity> e = NewEntity();
    FSMEntity fsm(gate);
    EXPECT_EQ(fsm.Thresholds()[0], 0.5f);
    EXPECT_EQ(fsm.Thresholds()[1], 0.5f);
    GRandGen.SetSeed(seed);
    RandomGenerator copy(seed);
    const float expected = 0.2f + copy.RandomValue() * (0.8f - 0.2f);
    EXPECT_EQ(fsm.Update(e.GetRef()), expected <= 0.5f);
    EXPECT_FLOAT_EQ(fsm.GetThreshold(1), expected);
    EXPECT_GE(fsm.GetThreshold(1), 0.2f);
    EXPECT_LT(fsm.GetThreshold(1), 0.8f);
    // "const" 0.5 holds only when the drawn threshold is at most 0.5; then the final state
    // ends the machine at once, its own links notwithstanding.
    if (expected <= 0.5f) {
      EXPECT_EQ(fsm.GetState(), FSM::kNoState);
      sawHold = true;
    } else {
      EXPECT_STREQ(fsm.GetStateName(), "waiting");
      sawWait = true;
    }
  }
  EXPECT_TRUE(sawHold);
  EXPECT_TRUE(sawWait);
}

TEST_F(FSMEntityTest, FinalStateEndsOnTheNextUpdateWhateverItsLinks) {
  Ref<Entity> e = NewEntity();
  FSMEntity fsm(Type(kGate));
  GRandGen.SetSeed(WaitingSeed());
  EXPECT_FALSE(fsm.Update(e.GetRef()));
  fsm.SetThreshold(1, 0.1f);  // "const" 0.5 holds now
  // Entering a final state ends at once through the pass-through (threshold 0 is 0.5 <= 1).
  EXPECT_TRUE(fsm.Update(e.GetRef()));
  EXPECT_EQ(fsm.GetState(), FSM::kNoState);
  EXPECT_TRUE(fsm.Update(e.GetRef()));
  EXPECT_STREQ(fsm.GetStateName(), "");
}

TEST_F(FSMEntityTest, PassThroughStopsWhereItStartedOrWhenTheBudgetIsSpent) {
  Ref<Entity> e = NewEntity();
  FSMEntity fsm(Type(kPingPong));
  // Ping's Init, then Ping -> Pong, and the pass-through Pong -> Ping -> Pong: back at the
  // first state entered, so 3 changes (state count + 1) in one update.
  EXPECT_FALSE(fsm.Update(e.GetRef()));
  EXPECT_EQ(gCount, 4);
  EXPECT_STREQ(fsm.GetStateName(), "pong");
  gCount = 0;
  EXPECT_FALSE(fsm.Update(e.GetRef()));
  EXPECT_EQ(gCount, 3);
  // A threshold above 1 stops the pass-through after the first change.
  fsm.SetThreshold(0, 1.0f);
  gCount = 0;
  EXPECT_FALSE(fsm.Update(e.GetRef()));
  EXPECT_EQ(gCount, 3);
  fsm.SetThreshold(0, 1.01f);
  gCount = 0;
  EXPECT_FALSE(fsm.Update(e.GetRef()));  // "true" (1) no longer reaches 1.01: nothing moves
  EXPECT_EQ(gCount, 0);
}

TEST_F(FSMEntityTest, LinksOfEqualPriorityKeepTheirClassOrder) {
  Ref<Entity> e = NewEntity();
  for (int i = 0; i < 3; i++) {
    FSMEntity fsm(Type(kOrdered));
    fsm.Update(e.GetRef());
    EXPECT_STREQ(fsm.GetStateName(), "b");
  }
  EXPECT_EQ(gCount, 3);
}

TEST_F(FSMEntityTest, SlotsAreFilledAndEmptiedByTheMachines) {
  Ref<Entity> e = NewEntity();
  // Slot 0 holds the type's first machine from construction.
  ASSERT_EQ(e->NFSMSlots(), 1);
  FSMEntity* boss = e->GetFSM(0);
  ASSERT_NE(boss, nullptr);
  EXPECT_EQ(boss->GetType(), Type(kBoss));
  EXPECT_TRUE(boss->IsInitNeeded());

  e->UpdateFSMs();
  ASSERT_EQ(e->NFSMSlots(), 3);
  FSMEntity* worker = e->GetFSM(2);
  ASSERT_NE(worker, nullptr);
  EXPECT_EQ(worker->GetType(), Type(kWorker));
  EXPECT_STREQ(worker->GetStateName(), "work");
  EXPECT_EQ(gCount, 1);
  // Running createFSM {2, 1} again keeps the machine that runs there.
  boss->ReEnterState(e.GetRef());
  EXPECT_EQ(e->GetFSM(2), worker);
  EXPECT_EQ(gCount, 1);

  gReady = 1.0f;
  e->UpdateFSMs();  // the boss looks first; the worker then ends and leaves its slot
  EXPECT_EQ(e->GetFSM(0), boss);
  EXPECT_EQ(e->GetFSM(2), nullptr);
  e->UpdateFSMs();
  EXPECT_EQ(e->GetFSM(0), nullptr);

  // deleteFSM of an empty slot, and of a slot past the last.
  const float slot[] = {2.0f, 40.0f};
  RunBaseAction("deleteFSM", e.GetRef(), &slot[0], 1);
  RunBaseAction("deleteFSM", e.GetRef(), &slot[1], 1);
  int deleteLines = 0;
  for (const std::string& line : log_.Logs()) deleteLines += line.find("Cannot delete FSM, no FSM in slot") != std::string::npos;
  EXPECT_EQ(deleteLines, 2);
  // createFSM needs a machine index below the type's count.
  const float bad[] = {1.0f, 8.0f};
  RunBaseAction("createFSM", e.GetRef(), bad, 2);
  EXPECT_EQ(e->GetFSM(1), nullptr);
  const float good[] = {1.4f, 2.6f};  // rounded: slot 1, machine 3
  RunBaseAction("createFSM", e.GetRef(), good, 2);
  ASSERT_NE(e->GetFSM(1), nullptr);
  EXPECT_EQ(e->GetFSM(1)->GetType(), Type(kPingPong));
}

TEST_F(FSMEntityTest, EverySimulationStepRunsTheMachines) {
  Ref<Entity> e = NewEntity();
  e->SimulateStep(0.1f, 0);
  ASSERT_EQ(e->NFSMSlots(), 3);
  ASSERT_NE(e->GetFSM(2), nullptr);
  EXPECT_EQ(gCount, 1);
  gReady = 1.0f;
  e->SimulateStep(0.1f, 0);
  EXPECT_EQ(e->GetFSM(2), nullptr);
  // A remote copy's machines stand still, and so do a deleted entity's.
  e->SetLocal(false);
  e->SimulateStep(0.1f, 0);
  EXPECT_NE(e->GetFSM(0), nullptr);
  e->SetLocal(true);
  e->SetDelete();
  e->SimulateStep(0.1f, 0);
  EXPECT_NE(e->GetFSM(0), nullptr);
}

TEST_F(FSMEntityTest, AMachineMayDeleteItsOwnSlotWhileItRuns) {
  Ref<Entity> e = NewEntity();
  e->SetFSM(0, new FSMEntity(Type(kQuitter)));
  // The link's action empties slot 0, the machine that runs it; the machine still finishes
  // its step (R's Init runs) and is released after the update.
  e->UpdateFSMs();
  EXPECT_EQ(e->GetFSM(0), nullptr);
  EXPECT_EQ(gCount, 1);
}

TEST_F(FSMEntityTest, ScriptConditionsAndActionsRunThroughTheEntity) {
  Ref<Entity> e = NewEntity();
  FSMEntity fsm(Type(kScripted));
  EXPECT_FALSE(fsm.Update(e.GetRef()));
  // Init set 3; 3 - 2.6 = 0.4 does not reach 0.5.
  EXPECT_STREQ(fsm.GetStateName(), "idle");
  EXPECT_FLOAT_EQ(GGameState().Evaluate("fsmTestValue").GetScalar(), 3.0f);
  fsm.SetThreshold(0, 0.3f);
  fsm.Update(e.GetRef());
  EXPECT_STREQ(fsm.GetStateName(), "busy");
  EXPECT_FLOAT_EQ(GGameState().Evaluate("fsmTestValue").GetScalar(), 13.0f);
  // Texts without the prefix do nothing and never hold.
  EXPECT_EQ(e->EvaluateScriptHandler("1"), Entity::kNoScriptValue);
  e->RunScriptHandler("fsmTestValue = 0");
  EXPECT_FLOAT_EQ(GGameState().Evaluate("fsmTestValue").GetScalar(), 13.0f);
}

TEST_F(FSMEntityTest, ConfigurationFaultsAreLoggedAndLoadingGoesOn) {
  FSMEntityType* broken = Type(kBroken);
  for (const char* line : {"Wrong init state", "Unknown FSMEntity action function: dance",
                           "Unknown FSMEntity condition function: sing", "Wrong threshold",
                           "Wrong thresholds structure"}) {
    EXPECT_TRUE(log_.AnyContains(line)) << line;
  }
  EXPECT_EQ(broken->GetInitState(), 0);
  EXPECT_EQ(broken->GetState(0).init.thresholds.Size(), 0);
  ASSERT_EQ(broken->GetState(0).links.Size(), 1);
  EXPECT_EQ(broken->GetState(0).links[0].target, FSMLink::kNotFound);
  EXPECT_EQ(broken->GetState(0).links[0].condition.threshold, 0);
  // The unknown condition binds "false": the link's action never runs; held true it runs
  // every update and the state stays.
  Ref<Entity> e = NewEntity();
  FSMEntity fsm(broken);
  EXPECT_FALSE(fsm.Update(e.GetRef()));
  EXPECT_EQ(gCount, 0);
  fsm.SetThreshold(0, 0.0f);
  EXPECT_FALSE(fsm.Update(e.GetRef()));
  EXPECT_FALSE(fsm.Update(e.GetRef()));
  EXPECT_EQ(gCount, 2);
  EXPECT_STREQ(fsm.GetStateName(), "loop");
}

TEST_F(FSMEntityTest, TheBankSharesDescriptionsByNameAndTables) {
  EXPECT_EQ(NewFSMEntityType("gate", type_->GetFSMFunctionTables()), Type(kGate));
  FSMEntityType* base = NewFSMEntityType("Gate", EntityFSMFunctionTables());
  EXPECT_NE(base, Type(kGate));
  EXPECT_EQ(NewFSMEntityType("GATE", EntityFSMFunctionTables()), base);
}

std::string SaveMachine(FSMEntity& fsm) {
  return script_test::SaveToText([&](ParamArchive& ar) { return ar.Serialize("FSM", fsm, 1); });
}

LSError LoadMachine(const std::string& text, FSMEntity& fsm) {
  return script_test::LoadFromText(text, [&](ParamArchive& ar) { return ar.Serialize("FSM", fsm, 1); });
}

TEST_F(FSMEntityTest, SavedMidwayAMachineGoesOnAlike) {
  Ref<Entity> e = NewEntity();
  FSMEntity fsm(Type(kGate));
  GRandGen.SetSeed(WaitingSeed());
  now = Time(5000);
  fsm.Update(e.GetRef());
  ASSERT_STREQ(fsm.GetStateName(), "waiting");
  fsm.SetThreshold(1, 0.7f);
  fsm.SetTimeOut(2.0f);
  const std::string text = SaveMachine(fsm);
  EXPECT_NE(text.find("typeInfoName=\"FSMEntity\""), std::string::npos) << text;
  EXPECT_NE(text.find("curState=\"Wait\""), std::string::npos) << text;

  FSMEntity loaded;
  loaded.SetType(Type(kGate));
  ASSERT_EQ(LoadMachine(text, loaded), LSOK);
  EXPECT_STREQ(loaded.GetStateName(), "waiting");
  EXPECT_FALSE(loaded.IsInitNeeded());
  EXPECT_FLOAT_EQ(loaded.GetThreshold(1), 0.7f);
  EXPECT_FLOAT_EQ(loaded.GetTimeOut(), 2.0f);
  // Both go on alike: the held threshold keeps "const" 0.5 from holding, then a lower one lets
  // both end.
  EXPECT_FALSE(fsm.Update(e.GetRef()));
  EXPECT_FALSE(loaded.Update(e.GetRef()));
  fsm.SetThreshold(1, 0.4f);
  loaded.SetThreshold(1, 0.4f);
  EXPECT_TRUE(fsm.Update(e.GetRef()));
  EXPECT_TRUE(loaded.Update(e.GetRef()));

  // The machine a registry name makes is one of this kind.
  FSM* made = FindAndCreateFSM("fsmentity");
  ASSERT_NE(made, nullptr);
  EXPECT_NE(dynamic_cast<FSMEntity*>(made), nullptr);
  delete made;
}

TEST_F(FSMEntityTest, SavesThatNoLongerMatchTheTypeLoadSafely) {
  Ref<Entity> e = NewEntity();
  FSMEntity fsm(Type(kGate));
  GRandGen.SetSeed(WaitingSeed());
  fsm.Update(e.GetRef());
  std::string text = SaveMachine(fsm);
  struct Case {
    const char* from;
    const char* to;
    bool ended;
  } cases[] = {
      {"curState=\"Wait\"", "curState=\"Vanished\"", true},  // a state the type lost
      {"curState=\"Wait\"", "curState=\"\"", true},
      {"thresholds[]=", "other[]=", false},  // no thresholds: every value 0.5 again
  };
  for (const Case& c : cases) {
    std::string edited = text;
    const size_t at = edited.find(c.from);
    ASSERT_NE(at, std::string::npos) << text;
    edited.replace(at, std::string(c.from).size(), c.to);
    FSMEntity loaded;
    loaded.SetType(Type(kGate));
    ASSERT_EQ(LoadMachine(edited, loaded), LSOK) << c.to;
    ASSERT_EQ(loaded.Thresholds().Size(), 2) << c.to;
    EXPECT_EQ(loaded.GetState() == FSM::kNoState, c.ended) << c.to;
    if (!c.ended) {
      EXPECT_STREQ(loaded.GetStateName(), "waiting");
      EXPECT_EQ(loaded.GetThreshold(1), 0.5f);
    }
    // Ended, or at 0.5 again so that "const" 0.5 holds and the final state ends the machine.
    EXPECT_TRUE(loaded.Update(e.GetRef())) << c.to;
  }
}

}  // namespace
