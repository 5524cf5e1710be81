/*
 * Checks state machines built from a table of C++ functions, where each state has a name, a
 * function run on entry and a check run by Update. The functions receive a context pointer, count
 * their calls in it and move the machine on by calling SetState. The same table serves the tests
 * of time limits, special functions, saving by state name and creation through the type registry.
 */
#include "script/fsm/fsm.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <memory>
#include <string>

#include "../serialization/archive_test_support.hpp"
#include "script/fsm/fsm_scripted.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

struct Context {
  // Has to be set before the first check runs, because the check functions change state through
  // it.
  FSMCoded* fsm = nullptr;
  int enters[2] = {};
  int checks = 0;
  int specials[2] = {};
};

Context* AsContext(void* c) { return static_cast<Context*>(c); }
void EnterAlpha(void* c) { AsContext(c)->enters[0]++; }
void EnterBeta(void* c) { AsContext(c)->enters[1]++; }
// Stays in Alpha on the first check and moves to Beta on the second. Passing c on lets Beta's
// enter function count in the same context.
void CheckAlpha(void* c) {
  if (++AsContext(c)->checks >= 2) AsContext(c)->fsm->SetState(1, c);
}
void CheckBeta(void* c) { AsContext(c)->fsm->SetState(FSM::kNoState, c); }
void Special0(void* c) { AsContext(c)->specials[0]++; }
void Special1(void* c) { AsContext(c)->specials[1]++; }

// A state's number is its index here, and its name is what a save holds, so a renamed state can no
// longer be found by saves that hold the old name.
const FSMCoded::StateInfo kStates[] = {{"Alpha", EnterAlpha, CheckAlpha}, {"Beta", EnterBeta, CheckBeta}};
const FSMCoded::StateFunction kOneSpecial[] = {Special0};
const FSMCoded::StateFunction kTwoSpecials[] = {Special0, Special1};

class FSMCodedTest : public ::testing::Test {
protected:
  // saved takes the global clock before the body sets it; the initializer has to come first.
  FSMCodedTest() : saved(now) { now = Time(10000); }
  ~FSMCodedTest() override { now = saved; }
  Time saved;
  test_support::RecordingFrameFunctions log;
};

TEST_F(FSMCodedTest, UpdateRunsOneCheckAndSetStateRunsTheEnterFunction) {
  FSMTyped<Context> fsm(kStates, 2);
  Context context;
  context.fsm = &fsm;
  EXPECT_TRUE(fsm.Update(&context));  // not started: finished
  fsm.SetState(0, &context);
  EXPECT_EQ(context.enters[0], 1);
  EXPECT_STREQ(fsm.GetStateName(), "Alpha");
  // The first update leaves checks at 1 and stays in Alpha. The second reaches 2 and enters Beta
  // within the call, the third runs CheckBeta, which ends the machine, and the fourth finds no
  // state and runs no check.
  EXPECT_FALSE(fsm.Update(&context));
  EXPECT_FALSE(fsm.Update(&context));
  EXPECT_EQ(fsm.GetState(), 1);
  EXPECT_EQ(context.enters[1], 1);
  EXPECT_TRUE(fsm.Update(&context));
  EXPECT_TRUE(fsm.Update(&context));
  EXPECT_EQ(context.checks, 2);
  // No state is left to enter, so the sum stays at 1 for Alpha plus 1 for Beta.
  fsm.ReEnterState(&context);
  EXPECT_EQ(context.enters[0] + context.enters[1], 2);
  // Out-of-range indices finish the machine instead of reading outside the table.
  fsm.SetState(7, &context);
  EXPECT_EQ(fsm.GetState(), FSM::kNoState);
  EXPECT_EQ(fsm.GetIntVar(9), 0);
  fsm.IntVarRef(-1) = 5;
  EXPECT_EQ(fsm.GetIntVar(-1), 0);
}

TEST_F(FSMCodedTest, TimeOuts) {
  FSMCoded fsm(kStates, 2);
  // A limit has to be passed, not just reached: 0 seconds is not over at once but is 1 ms later.
  // Infinity and FLT_MAX are too large for a 64-bit count of milliseconds and have to act as
  // limits that do not run out.
  struct Case {
    float seconds;
    bool atOnce;
    bool oneMsLater;
  } cases[] = {
      {std::numeric_limits<float>::infinity(), false, false},
      {FLT_MAX, false, false},
      {0.0f, false, true},
      {1.0f, false, false},
      {-1.0f, true, true},
  };
  for (const Case& c : cases) {
    const Time start = now;
    fsm.SetTimeOut(c.seconds);
    EXPECT_EQ(fsm.IsTimeOut(), c.atOnce) << c.seconds;
    now = now + 0.001f;
    EXPECT_EQ(fsm.IsTimeOut(), c.oneMsLater) << c.seconds;
    // Puts the clock back so that each case starts from the same time.
    now = start;
  }
  fsm.SetTimeOut(2.5f);
  EXPECT_FLOAT_EQ(fsm.GetTimeOut(), 2.5f);
}

TEST_F(FSMCodedTest, SpecialFunctionsFollowTheTable) {
  Context context;
  // The table has one entry, so the call of SpecialFunction1 does nothing.
  FSMCoded one(kStates, 2, kOneSpecial, 1);
  one.SpecialFunction0(&context);
  one.SpecialFunction1(&context);
  EXPECT_EQ(context.specials[0], 1);
  EXPECT_EQ(context.specials[1], 0);
  FSMCoded two(kStates, 2, kTwoSpecials, 2);
  two.SpecialFunction1(&context);
  EXPECT_EQ(context.specials[1], 1);
}

TEST_F(FSMCodedTest, SavesAndRestoresStateByNameWithoutEnterFunction) {
  FSMCoded fsm(kStates, 2);
  Context context;
  context.fsm = &fsm;
  fsm.SetState(1, &context);
  fsm.IntVarRef(3) = 42;
  fsm.TimeVarRef(2) = now + 5.0f;
  fsm.SetTimeOut(3.0f);
  // One body for both directions. It refers to the machine, which has to outlive it.
  auto body = [](FSMCoded& machine) {
    return [&](ParamArchive& ar) { return ar.Serialize("M", machine, 0); };
  };
  const std::string save = script_test::SaveToText(body(fsm));
  // Only variables that differ from 0 are written.
  EXPECT_NE(save.find("Var3"), std::string::npos);
  EXPECT_EQ(save.find("Var0"), std::string::npos);

  // A name that differs in case only finds the state; no enter function runs on load.
  std::string text = save;
  text.replace(text.find("\"Beta\""), 6, "\"beta\"");
  FSMCoded loaded(kStates, 2);
  Context other;
  ASSERT_EQ(script_test::LoadFromText(text, body(loaded)), LSOK) << text;
  EXPECT_EQ(loaded.GetState(), 1);
  EXPECT_EQ(other.enters[1], 0);
  EXPECT_EQ(loaded.GetIntVar(3), 42);
  Time t;
  loaded.GetTimeVar(t, 2);
  EXPECT_EQ(t.Ms(), (now + 5.0f).Ms());
  EXPECT_FLOAT_EQ(loaded.GetTimeOut(), 3.0f);

  // By now the text holds the lower-case name, so that is what is searched for. A name the table
  // lacks fails the load and leaves the machine without a state.
  text.replace(text.find("\"beta\""), 6, "\"Gamma\"");
  FSMCoded refused(kStates, 2);
  EXPECT_EQ(script_test::LoadFromText(text, body(refused)), LSStructure);
  EXPECT_EQ(refused.GetState(), FSM::kNoState);
}

// The caller owns the new machine; the test puts it in a unique_ptr.
FSM* CreateTestMachine() { return new FSMCoded(kStates, 2); }
// Another module's registry entry, linked in before the entry point like theirs.
FSMTypeInfo gTestMachineType("TestCodedFSM", CreateTestMachine);

// Type names are found in any letter case, and an unknown one gives null.
TEST_F(FSMCodedTest, RegistryCreatesMachinesByName) {
  std::unique_ptr<FSM> scripted(FindAndCreateFSM("fsmscripted"));
  ASSERT_NE(scripted, nullptr);
  EXPECT_EQ(scripted->GetTypeInfo(), &GFSMScriptedTypeInfo);
  std::unique_ptr<FSM> test(FindAndCreateFSM("TESTCODEDFSM"));
  ASSERT_NE(test, nullptr);
  EXPECT_STREQ(test->GetStateName(), "");
  EXPECT_EQ(FindAndCreateFSM("NoSuchFSM"), nullptr);

  const LSError result = script_test::LoadFromText("x = 1;", [&](ParamArchive& ar) {
    // The archive holds no type name, so no machine is made and a line is logged. The LSOK checked
    // below is the lambda's own result.
    EXPECT_EQ(CreateFSMFromArchive(ar), nullptr);
    return LSOK;
  });
  EXPECT_EQ(result, LSOK);
  EXPECT_TRUE(log.AnyContains("Error"));
}

}  // namespace
