#include <gtest/gtest.h>

#include <string>

#include "../script_test_support.hpp"
#include "support/recording_frame_functions.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_code.hpp"
#include "script/values/game_data_kinds.hpp"
#include "script/vm/script_vm.hpp"
#include "core/containers/llink.hpp"

namespace {

class ScriptVMTest : public ::testing::Test {
protected:
  ScriptVMTest() : ns(new GameDataNamespace(nullptr, "", false)), hold(ns) {}
  ~ScriptVMTest() override { state.SetError(EvalOK); }

  Ref<ScriptVM> Spawn(const char* text, const GameValue& argument = GameValue()) {
    GameDataCode* code = new GameDataCode(state, RStringCT(text), ns);
    Ref<GameData> keep(code);
    return new ScriptVM(state, code, argument, ns);
  }
  float Global(const char* name) {
    GameValue v;
    ns->VarGet(name, v);
    return v.GetScalar();
  }
  // A script and the text of the global "r" it leaves.
  struct Case {
    const char* script;
    const char* result;
  };
  // Runs every script to its end in a VM of its own and compares "r".
  template <size_t N>
  void ExpectResults(const Case (&cases)[N]) {
    EvalDoNotInterrupt never;
    for (const Case& c : cases) {
      ns->VarSet("r", GameValue(), false);
      EXPECT_TRUE(Spawn(c.script)->Simulate(state, never)) << c.script;
      GameValue r;
      ns->VarGet("r", r);
      EXPECT_STREQ(r.GetText().CStr(), c.result) << c.script;
    }
  }

  script_test::TestLocalizer texts;
  test_support::RecordingFrameFunctions log;
  GameState& state = GGameState();
  GameDataNamespace* ns;
  Ref<GameData> hold;
};

TEST_F(ScriptVMTest, SuspendsAtStatementStartsAndResumesToTheSameResult) {
  std::string text = "_sum = 0;";
  for (int i = 1; i <= 100; i++) text += " _sum = _sum + " + std::to_string(i) + ";";
  text += " total = _sum";

  // Straight through.
  Ref<ScriptVM> once = Spawn(text.c_str());
  EvalDoNotInterrupt never;
  EXPECT_TRUE(once->Simulate(state, never));
  EXPECT_EQ(Global("total"), 5050.0f);
  ns->VarSet("total", GameValue(0.0f), false);

  // Ten statements per slice, the locals survive between the slices.
  Ref<ScriptVM> sliced = Spawn(text.c_str());
  int slices = 0;
  for (;;) {
    EvalStepInterrupt budget(10);
    slices++;
    if (sliced->Simulate(state, budget)) break;
    ASSERT_LT(slices, 1000);
    EXPECT_EQ(Global("total"), 0.0f);
  }
  EXPECT_GE(slices, 10);
  EXPECT_EQ(Global("total"), 5050.0f);
  EXPECT_EQ(state.GetVMContext(), nullptr);
}

// A test that stops at every statement start stops at those of every loop pass too (the
// condition's and the body's), as at the script's own: one slice per start and the last one.
TEST_F(ScriptVMTest, StepInterruptsStopAtTheStatementStartsOfEveryLoopPass) {
  struct Loop {
    int passes;
    int slices;  // three starts of the script, one per condition run, one per body run, plus one
  };
  for (const Loop& loop : {Loop{0, 5}, Loop{2, 9}, Loop{3, 11}}) {
    const std::string text = "i = 0; while {i < " + std::to_string(loop.passes) + "} do {i = i + 1}; done = 1";
    ns->VarSet("done", GameValue(0.0f), false);
    Ref<ScriptVM> vm = Spawn(text.c_str());
    int slices = 0;
    for (;;) {
      EvalStepInterrupt everyStart(0);
      slices++;
      if (vm->Simulate(state, everyStart)) break;
      ASSERT_LT(slices, 100);
    }
    EXPECT_EQ(slices, loop.slices) << text;
    EXPECT_EQ(Global("done"), 1.0f);
  }
}

// A condition comparing local numbers is worked out without running its code, yet it starts a
// statement as its code does: whatever the test's budget, a loop over local names stops as
// often as the same loop over global names (which runs its condition's code), and ends alike.
TEST_F(ScriptVMTest, LoopConditionsOfLocalNumbersStopAsTheirCodeWould) {
  for (int budget : {0, 1, 2, 5}) {
    for (int passes : {0, 2, 3}) {
      const std::string n = std::to_string(passes);
      const std::string globals = "i = 0; n = " + n + "; while {i < n} do {i = i + 1}; done = i";
      const std::string locals = "_i = 0; _n = " + n + "; while {_i < _n} do {_i = _i + 1}; done = _i";
      int slices[2] = {0, 0};
      for (int k = 0; k < 2; k++) {
        ns->VarSet("done", GameValue(-1.0f), false);
        Ref<ScriptVM> vm = Spawn((k == 0 ? globals : locals).c_str());
        for (;;) {
          EvalStepInterrupt slice(budget);
          slices[k]++;
          if (vm->Simulate(state, slice)) break;
          ASSERT_LT(slices[k], 100);
        }
        EXPECT_EQ(Global("done"), static_cast<float>(passes)) << (k == 0 ? globals : locals);
      }
      EXPECT_EQ(slices[0], slices[1]) << "budget " << budget << ", passes " << passes;
    }
  }
}

// Loops of many passes whose bodies run without a command (every pass after the first ones
// restarts in place) stop at the statement starts of every pass, whatever the test's budget, as
// the same loops over global names do, and end alike.
TEST_F(ScriptVMTest, LongLoopsOfLocalNumbersStopAtEveryPassAsTheirCodeWould) {
  const char* const scripts[] = {
      "$i = 0; while {$i < 25} do {$i = $i + 1}; r = $i",
      "$i = 0; $n = 12; $a = []; while {$i <= $n} do {$a set [$i, $i * 2]; $i = $i + 1}; r = [$i, count $a, $a select 12]",
      "$i = 3; $s = 0; while {$i > 0} do {$s = $s + $i; $i = $i - 1; $s = $s * 1}; r = [$i, $s]",
  };
  for (const char* script : scripts) {
    for (int budget : {1, 2, 3, 4, 7}) {
      std::string outcomes[2];
      for (int k = 0; k < 2; k++) {
        std::string text = script;
        for (size_t at; (at = text.find('$')) != std::string::npos;) text.replace(at, 1, k == 0 ? "q" : "_");
        ns->VarSet("r", GameValue(), false);
        Ref<ScriptVM> vm = Spawn(text.c_str());
        int slices = 1;
        for (;;) {
          EvalStepInterrupt slice(budget);
          if (vm->Simulate(state, slice)) break;
          slices++;
          ASSERT_LT(slices, 1000) << text;
        }
        GameValue r;
        ns->VarGet("r", r);
        outcomes[k] = std::to_string(slices) + " " + r.GetText().CStr();
      }
      EXPECT_EQ(outcomes[1], outcomes[0]) << script << ", budget " << budget;
    }
  }
}

// A loop whose condition of local numbers is false at its first test ends without its code run
// (once the condition's operator is known from an earlier run), yet as that run would end it:
// the same values, the same run after it, the same stops at statement starts, and an error that
// comes right after it (before any other instruction) placed at the condition, as the same loop
// over global names (which runs its condition's code) leaves them.
TEST_F(ScriptVMTest, LoopsNotEnteredEndAsTheirConditionsRunWould) {
  const char* const scripts[] = {
      "$j = 5; $c = {$j < 3}; while $c do {}; r = [1, while $c do {$j = 0}, $j]",
      "$j = 5; $k = 0; $c = {$j <= $k}; while $c do {}; if (true) then {$k = 1; while $c do {$k = 2}}; r = [$j, $k]",
      "$j = 5; $k = 0; while {$k < 3} do {if ($k >= 1) then {while {$j < $k} do {}}; $k = $k + 1}; r = $k",
      "$j = 5; $c = {$j < 3}; while $c do {}; waitUntil {while $c do {}}; r = 1",
  };
  for (const char* script : scripts) {
    // -1: never stopped; else the statement starts each slice may run.
    for (int budget : {-1, 0, 1, 2, 3, 6, 20}) {
      std::string outcomes[2];
      for (int k = 0; k < 2; k++) {
        // Names of the same length, so that positions compare ("q" appears in no message).
        std::string text = script;
        for (size_t at; (at = text.find('$')) != std::string::npos;) text.replace(at, 1, k == 0 ? "q" : "_");
        log.Clear();
        ns->VarSet("r", GameValue(), false);
        Ref<ScriptVM> vm = Spawn(text.c_str());
        int slices = 1;
        if (budget < 0) {
          EvalDoNotInterrupt never;
          EXPECT_TRUE(vm->Simulate(state, never)) << text;
        } else {
          for (;;) {
            EvalStepInterrupt slice(budget);
            if (vm->Simulate(state, slice)) break;
            slices++;
            ASSERT_LT(slices, 100) << text;
          }
        }
        GameValue r;
        ns->VarGet("r", r);
        outcomes[k] = std::to_string(slices) + " " + r.GetText().CStr();
        for (const std::vector<std::string>& lines : {log.Logs(), log.Errors(), log.Reports()}) {
          for (std::string line : lines) {
            for (char& c : line) c = c == 'q' ? '_' : c;
            outcomes[k] += "\n" + line;
          }
        }
      }
      EXPECT_EQ(outcomes[1], outcomes[0]) << script << ", budget " << budget;
    }
  }
}

// The code a "call" runs starts its statements as any code does: a test that stops at every
// statement start stops at those of the called code too, and the run ends alike.
TEST_F(ScriptVMTest, StepInterruptsStopAtTheStatementStartsOfCalledCode) {
  struct Call {
    const char* script;
    int slices;  // one per statement start (the script's and every called code's), plus one
    float done;
  };
  const Call calls[] = {
      {"_f = {_this + 1}; done = 2 call _f", 2 + 1 + 1, 3.0f},
      {"_f = {_a = _this; _a * 2}; done = 2 call _f", 2 + 2 + 1, 4.0f},
      {"_f = {_this + 1}; _g = {(_this call _f) * 2}; done = 1 call _g", 3 + 1 + 1 + 1, 4.0f},
      {"_f = {_this + 1}; _i = 0; _x = 0; while {_i < 2} do {_x = _x + (_i call _f); _i = _i + 1}; done = _x",
       5 + 3 * 1 + 2 * (2 + 1) + 1, 3.0f},
      {"_f = {_a = _this; _a * 2}; _i = 0; _x = 0; while {_i < 3} do {_x = _x + (_i call _f); _i = _i + 1}; done = _x",
       5 + 4 * 1 + 3 * (2 + 2) + 1, 6.0f},
  };
  for (const Call& call : calls) {
    ns->VarSet("done", GameValue(-1.0f), false);
    Ref<ScriptVM> vm = Spawn(call.script);
    int slices = 0;
    for (;;) {
      EvalStepInterrupt everyStart(0);
      slices++;
      if (vm->Simulate(state, everyStart)) break;
      ASSERT_LT(slices, 100);
    }
    EXPECT_EQ(slices, call.slices) << call.script;
    EXPECT_EQ(Global("done"), call.done) << call.script;
  }
}

// A number operator with a constant right operand works on the left number in place only when
// nothing but the value stack holds it: constants, elements and variables keep their numbers.
TEST_F(ScriptVMTest, NumberOperatorsWithConstantsLeaveHeldNumbersAlone) {
  const Case cases[] = {
      {"_s = 0; _k = 0; while {_k < 3} do {_s = _s + (1 + 2); _k = _k + 1}; r = _s", "9"},
      {"_a = [5]; _b = (_a select 0) + 1; r = [_a select 0, _b]", "[5,6]"},
      {"_a = 5; _b = (_a + 1) * 2 - 3; r = [_a, _b]", "[5,9]"},
      {"_a = 5; r = [(_a + 1) < 7, (_a + 1) == 7, (_a * 1) >= 5, (_a - 1) != 4]", "[true,false,true,false]"},
      {"_f = {(_this + 1) * 2}; r = [1 call _f, 2 call _f, 1 call _f]", "[4,6,4]"},
      {"_a = \"x\"; r = (_a + \"y\") + \"z\"", "\"xyz\""},
  };
  ExpectResults(cases);
}

// "argument call _code" of a local gives what the operator gives, pass after pass, also when the
// argument's type changes, the argument is nil or the variable no longer holds code.
TEST_F(ScriptVMTest, CallsOfLocalCodeGiveWhatTheOperatorGives) {
  const Case cases[] = {
      {"_f = {[_this, isNil \"_this\"]}; _r = []; {_r set [count _r, _x call _f]} forEach [1, \"a\", 2]; r = _r",
       "[[1,false],[\"a\",false],[2,false]]"},
      {"_f = {[_this, isNil \"_this\"]}; _r = []; _i = 0;"
       " while {_i < 3} do {_a = if (_i == 1) then {_nil} else {_i}; _r set [count _r, _a call _f]; _i = _i + 1}; r = _r",
       "[[0,false],any,[2,false]]"},
      // A text is no code: the error of the call stops the script.
      {"_f = {_this + 1}; r = []; _i = 0;"
       " while {_i < 3} do {r set [count r, _i call _f]; if (_i == 0) then {_f = \"x\"}; _i = _i + 1}",
       "[1]"},
  };
  ExpectResults(cases);
}

// "select" of a local array gives what the operator gives for the same array held globally,
// inside its range and outside it.
TEST_F(ScriptVMTest, SelectsOfLocalArraysGiveWhatTheOperatorGives) {
  EvalDoNotInterrupt never;
  for (const char* index : {"0", "2", "_k", "1.6", "true", "3", "-1", "\"a\"", "_u"}) {
    std::string results[2];
    size_t logged[2];
    for (int k = 0; k < 2; k++) {
      const std::string array = k == 0 ? "_a" : "a";
      // Twice, so that the second pass runs with what the first one learnt of the operator.
      const std::string text = array + " = [1, [2], \"c\"]; _k = 1; _n = 0; while {_n < 2} do {r = " + array +
                               " select " + index + "; _n = _n + 1}";
      ns->VarSet("r", GameValue(-1.0f), false);
      const size_t before = log.Logs().size();
      EXPECT_TRUE(Spawn(text.c_str())->Simulate(state, never)) << text;
      state.SetError(EvalOK);
      GameValue r;
      ns->VarGet("r", r);
      results[k] = r.GetText().CStr();
      logged[k] = log.Logs().size() - before;
    }
    EXPECT_EQ(results[0], results[1]) << index;
    EXPECT_EQ(logged[0], logged[1]) << index;
  }
}

// Such a condition reads the loop's variables as its code would, from a space of its own: a
// local the body declares is not seen, and anything but two plain numbers runs the code.
TEST_F(ScriptVMTest, LoopConditionsOfLocalNumbersSeeWhatTheirCodeSees) {
  const Case cases[] = {
      {"_i = 0; _n = 0; while {_i < 3} do {_i = _i + 1; local _i = -100; _n = _n + 1}; r = _n", "3"},
      {"_i = 0; _e = 2; while {_i <= _e} do {_i = _i + 1}; r = _i", "3"},
      {"_i = 0; _e = 2; while {_i <= _e} do {_i = _i + 1; if (_i == 2) then {_e = 1}}; r = _i", "2"},
      {"_i = 0; while {_i != 3} do {_i = _i + 1; if (_i == 2) then {_i = 3}}; r = _i", "3"},
      {"_s = \"a\"; _k = 0; while {_s != \"aaa\"} do {_s = _s + \"a\"; _k = _k + 1}; r = _k", "2"},
  };
  ExpectResults(cases);
}

TEST_F(ScriptVMTest, LoopsOfScheduledScriptsYieldEveryMaximumPasses) {
  Ref<ScriptVM> vm = Spawn("i = 0; while {i < 25000} do {i = i + 1}; done = 1");
  EvalDoNotInterrupt never;
  EXPECT_FALSE(vm->Simulate(state, never));
  EXPECT_EQ(Global("i"), 10000.0f);
  EXPECT_FALSE(vm->Simulate(state, never));
  EXPECT_EQ(Global("i"), 20000.0f);
  EXPECT_TRUE(vm->Simulate(state, never));
  EXPECT_EQ(Global("i"), 25000.0f);
  EXPECT_EQ(Global("done"), 1.0f);
}

// An error a command records in a pass of a loop (one that does not stop the script) is
// reported when that pass ends, pass after pass.
TEST_F(ScriptVMTest, ErrorsOfLoopPassesAreReportedEveryPass) {
  Ref<ScriptVM> vm = Spawn("i = 0; while {i < 3} do {i = i + 1; z = 1 / 0}; done = 1");
  EvalDoNotInterrupt never;
  EXPECT_TRUE(vm->Simulate(state, never));
  EXPECT_EQ(Global("i"), 3.0f);
  EXPECT_EQ(Global("done"), 1.0f);
  int reported = 0;
  for (const std::string& line : log.Logs()) reported += line.rfind("Error in expression", 0) == 0;
  EXPECT_EQ(reported, 3);
}

TEST_F(ScriptVMTest, TimeBudgetEndsASliceAtTheNextStatement) {
  // A zero budget stops at the first statement start after one instruction ran.
  Ref<ScriptVM> vm = Spawn("a1 = 1; a2 = 2; a3 = 3");
  EXPECT_FALSE(vm->Simulate(state, 0.0f));
  int runs = 1;
  while (!vm->Simulate(state, 0.0f)) runs++;
  EXPECT_GE(runs, 2);
  EXPECT_EQ(Global("a3"), 3.0f);
}

TEST_F(ScriptVMTest, SpawnedScriptsSeeTheirArgumentAndAreScheduled) {
  // A minimal scheduler: every script gets a slice per frame until it finishes.
  AutoArray<Ref<ScriptVM>> scheduled;
  scheduled.Add(Spawn("r1 = _this select 0; r1 = r1 + 1", GameValue(GameArrayType{})));
  GameArrayType args;
  args.Add(GameValue(41.0f));
  scheduled[0] = Spawn("r1 = (_this select 0) + 1", GameValue(args));
  scheduled.Add(Spawn("_this = 5; r2 = _this", GameValue(1.0f)));
  scheduled.Add(Spawn("r3 = 1; r3 = r3 +"));  // compile error: finishes at once
  int frames = 0;
  while (scheduled.Size() > 0 && frames < 100) {
    frames++;
    for (int i = scheduled.Size() - 1; i >= 0; i--) {
      EvalStepInterrupt slice(1);
      if (scheduled[i]->Simulate(state, slice)) scheduled.Delete(i);
    }
  }
  EXPECT_EQ(scheduled.Size(), 0);
  EXPECT_EQ(Global("r1"), 42.0f);
  // _this is read-only, a flag that is not enforced: the script's assignment to it holds.
  EXPECT_EQ(Global("r2"), 5.0f);
  EXPECT_STREQ(Spawn("1")->GetDisplayName().CStr(), "<spawn>");
}

TEST_F(ScriptVMTest, ErrorsInScheduledScriptsAreReported) {
  Ref<ScriptVM> vm = Spawn("x = 1; y = x / 0; z = 3");
  EvalDoNotInterrupt never;
  EXPECT_TRUE(vm->Simulate(state, never));
  EXPECT_TRUE(log.AnyContains("Error Zero divisor"));
  // A handler error does not stop the script.
  EXPECT_EQ(Global("z"), 3.0f);
  EXPECT_EQ(state.GetErrorCode(), EvalOK);
  // An error that stops it is its own: the context it ran in (not its caller's) stays clean.
  log.Clear();
  vm = Spawn("call {sin \"a\"}; w = 3");
  EXPECT_TRUE(vm->Simulate(state, never));
  EXPECT_TRUE(log.AnyContains("Error in expression"));
  EXPECT_EQ(Global("w"), 0.0f);
  EXPECT_EQ(state.GetErrorCode(), EvalOK);
}

// STACK OVERFLOW stops a scheduled script and is reported there; the context the scheduler
// runs it in keeps what it holds, clean or an earlier error.
TEST_F(ScriptVMTest, ScheduledScriptsKeepTheirStackOverflow) {
  texts.Set("STR_EVAL_STACK OVERFLOW", "Stack overflow");
  const char* scripts[] = {
      "f = {call f}; call f; w = 4",
      "isNil {f = {call f}; call f}; w = 4",
      "f = {isNil {call f}}; call f; w = 4",
      "f = {recurse do {}}; f2 = {call f}; call f2; w = 4",
  };
  // A switch whose case chose a text (scripts only store code there).
  GameDataSwitch* textCase = new GameDataSwitch();
  textCase->_state = 2;
  textCase->_caseCode = GameValue("call f");
  ns->VarSet("recurse", GameValue(textCase), false);
  EvalDoNotInterrupt never;
  GameVarSpace vars(nullptr, false);
  for (const char* text : scripts) {
    for (const EvalError earlier : {EvalOK, EvalDim}) {
      log.Clear();
      state.BeginContext(&vars);
      state.SetError(earlier);
      const int depth = state.GetContextDepth();
      EXPECT_TRUE(Spawn(text)->Simulate(state, never)) << text;
      EXPECT_EQ(state.GetContextDepth(), depth);
      EXPECT_EQ(state.GetErrorCode(), earlier) << text;
      EXPECT_TRUE(log.AnyContains("Error Stack overflow")) << text;
      EXPECT_EQ(Global("w"), 0.0f) << text;
      state.EndContextKeepingErrors();
    }
  }
}

TEST_F(ScriptVMTest, ScriptFilesFollowThePathRule) {
  const char* refused[] = {"\\scripts\\a.sqf", "/etc/passwd", "c:\\a.sqf", "..\\a.sqf", "a\\..\\..\\b.sqf", "a/../b"};
  for (const char* name : refused) {
    log.Clear();
    Ref<ScriptVM> vm = new ScriptVM(name, ns);
    EXPECT_TRUE(vm->IsLoaded()) << name;
    EXPECT_TRUE(log.AnyContains("Invalid path (only relative paths supported)")) << name;
    EvalDoNotInterrupt never;
    EXPECT_TRUE(vm->Simulate(state, never));
  }
  EXPECT_TRUE(IsValidScriptPath("scripts\\..a\\b.sqf"));
  log.Clear();
  Ref<ScriptVM> missing = new ScriptVM("no_such_script_file.sqf", ns);
  EXPECT_TRUE(log.AnyContains("ScriptVM file no_such_script_file.sqf does not exists!"));
}

}  // namespace

namespace {

TEST_F(ScriptVMTest, DisableSerializationTurnsTheChecksOffForTheRunningScript) {
  Ref<ScriptVM> vm = Spawn("a = 1; call {disableSerialization}; b = 2");
  vm->_context._serializationCheck = true;
  EvalDoNotInterrupt never;
  EXPECT_TRUE(vm->Simulate(state, never));
  EXPECT_FALSE(vm->_context._serializationCheck);
  EXPECT_EQ(Global("b"), 2.0f);
  // Outside a script it changes nothing and records nothing.
  state.Evaluate("disableSerialization", EvalOptions(), ns);
  EXPECT_EQ(state.GetErrorCode(), EvalOK);
}

TEST_F(ScriptVMTest, LinksAndTheDebuggerFaceFollowTheVMsOwnCount) {
  Ref<ScriptVM> held = Spawn("a = 1");
  ScriptVM* vm = held;
  LLink<ScriptVM> link(vm);
  IDebugScript* face = vm;
  EXPECT_EQ(face->DebugAddRef(), 2);
  EXPECT_EQ(vm->RefCounter(), 2);
  EXPECT_TRUE(face->IsAttached() && face->IsEntered() && face->IsRunning());
  face->RunScript(false);  // requests do nothing
  held.Free();
  EXPECT_EQ(link.GetLink(), vm);
  // The last holder lets go through the face: the VM is deleted and its links read null.
  EXPECT_EQ(face->DebugRelease(), 0);
  EXPECT_TRUE(link.IsNull());

  // Deleting through the face runs the VM's own destructor (the sanitizer sees any leak).
  IDebugScript* loose = new ScriptVM();
  delete loose;
}

}  // namespace

namespace {

// Local names resolve by the spaces the running code sits in, wherever the same compiled code
// runs: from different callers, in loops whose bodies declare variables, through deep chains.
TEST_F(ScriptVMTest, LocalsFollowTheScopeOfEveryRun) {
  const Case cases[] = {
      // One code value read from scopes with and without a private _a of their own.
      {"_f = {_a}; _a = 1; _x = call _f; _y = [] call {private \"_a\"; _a = 2; call _f}; r = [_x, _y, call _f]",
       "[1,2,1]"},
      // The same assignment changes the caller's _a or the outer one, pass by pass.
      {"_a = 0; _inc = {_a = _a + 1}; _i = 0;"
       " while {_i < 4} do {_i = _i + 1; if (_i % 2 == 0) then {private \"_a\"; _a = 100; call _inc} else {call _inc}};"
       " r = _a",
       "2"},
      // A name the caller's frame gains between two runs of the same code.
      {"_f = {_c}; _a = call _f; local _c = 5; r = [isNil \"_a\", call _f]", "[true,5]"},
      {"_f = {_c}; _a = call _f; private \"_c\"; _c = 6; r = [isNil \"_a\", call _f]", "[true,6]"},
      {"_f = {_c}; _a = call _f; _c = 7; r = [isNil \"_a\", call _f]", "[true,7]"},
      // A variable the body makes lives for one pass only.
      {"_n = 0; for \"_i\" from 1 to 3 do {if (isNil \"_t\") then {_n = _n + 1}; _t = _i}; r = [_n, isNil \"_t\"]",
       "[3,true]"},
      {"_n = 0; _i = 0; while {_i < 3} do {_i = _i + 1; if (isNil \"_t\") then {_n = _n + 1}; _t = _i}; r = _n", "3"},
      {"_x = 5; _s = 0; {_s = _s + _x} forEach [1, 2, 3]; r = [_s, _x]", "[6,5]"},
      // A frame used again for other code holds none of the variables of its last use.
      {"_g = {isNil \"_t\"}; _x = 1 call {_t = _this; _t}; r = [_x, call _g, 2 call {isNil \"_t\"}]",
       "[1,true,true]"},
      // The frame of a call used again by a run without an argument, by a call from another
      // frame and by a call of its own code: each sees its own "_this" only.
      {"_this = 9; _f = {_this}; _a = 1 call _f; _b = call _f; _c = if (true) then _f; _d = 2 call _f;"
       " _e = [] call {3 call _f}; _h = 4 call {[_this, 5 call _f, _this]}; r = [_a, _b, _c, _d, _e, _h]",
       "[1,9,9,2,3,[4,5,4]]"},
      {"_this = 9; _f = {_this}; _a = 1 call _f; call {_this = 7}; _b = 2 call _f; if (true) then {_this = _this + 1};"
       " r = [_a, _b, _this]",
       "[1,2,8]"},
      {"_f = {if (_this > 0) then {[_this, (_this - 1) call _f]} else {_this}}; r = 2 call _f", "[2,[1,0]]"},
      // Chains deeper than any cache: found far out, missing, made innermost.
      {"_a = 7; r = call {call {call {call {call {call {call {call {_a}}}}}}}}", "7"},
      {"_q = call {call {call {call {call {call {call {_b = 1; _b}}}}}}}; r = [_q, isNil \"_b\"]", "[1,true]"},
      // A local that an enclosing block makes after the first read.
      {"_r = []; for \"_i\" from 1 to 2 do {_r set [count _r, isNil \"_c\"]; call {_c = 1}; _r set [count _r, isNil \"_c\"]};"
       " r = _r",
       "[true,true,true,true]"},
      {"_r = []; _g = {_r set [count _r, if (isNil \"_c\") then {0} else {_c}]}; call _g; [] call {_c = 3; call _g};"
       " call _g; r = _r",
       "[0,3,0]"},
  };
  ExpectResults(cases);
}

// Lookups cached through chains of frames that hold no names, pass after pass: a frame on the
// way that gains the name (a private of an inner block) is seen, and so is one further out that
// gains it after a lookup found it nowhere; an assignment to a name no frame has declares it in
// the innermost frame only.
TEST_F(ScriptVMTest, CachedLookupsFollowFramesThatGainNames) {
  const Case cases[] = {
      {"_x = 1; _r = []; _g = {_r set [count _r, _x]}; _i = 0;"
       " while {_i < 4} do {if (_i % 2 == 1) then {private \"_x\"; _x = 10 + _i; call _g} else {call {call _g}};"
       " _i = _i + 1}; r = [_r, _x]",
       "[[1,11,1,13],1]"},
      {"_r = []; _i = 0; while {_i < 3} do {call {_w = _i; _r set [count _r, _w]}; _i = _i + 1}; r = [_r, isNil \"_w\"]",
       "[[0,1,2],true]"},
      {"_r = []; _f = {_u = _this; _r set [count _r, _u]}; 1 call _f; _u = 0; 2 call _f; 3 call _f; r = [_r, _u]",
       "[[1,2,3],3]"},
      {"_r = []; _f = {_r set [count _r, if (isNil \"_z\") then {0} else {_z}]}; _i = 0;"
       " while {_i < 3} do {call {call _f; if (_i == 1) then {_z = 5; call _f}}; _i = _i + 1}; call _f; r = _r",
       "[0,0,5,0,0]"},
      {"_s = 0; _i = 0; while {_i < 3} do {if (true) then {_j = _i * 2; while {_j < 6} do {_s = _s + _j; _j = _j + 4}};"
       " _i = _i + 1}; r = [_s, isNil \"_j\"]",
       "[10,true]"},
  };
  ExpectResults(cases);
}

// An array literal run again makes an array of its own whenever the one it made before is
// still held (by a variable, an element or the value stack of a nested run), and elements
// that the arrays of finished passes held are gone with them.
TEST_F(ScriptVMTest, ArrayLiteralsRunAgainGiveArraysOfTheirOwn) {
  const Case cases[] = {
      {"_r = []; _i = 0; while {_i < 3} do {_r set [_i, [_i]]; _i = _i + 1}; r = _r", "[[0],[1],[2]]"},
      {"_r = []; for \"_i\" from 0 to 2 do {_t = [_i, _i]; _t set [0, -1]; _r set [_i, _t]}; r = _r",
       "[[-1,0],[-1,1],[-1,2]]"},
      {"_f = {if (_this > 0) then {[_this, (_this - 1) call _f]} else {[]}}; r = 2 call _f", "[2,[1,[]]]"},
      {"_a = []; _n = 0; _i = 0; while {_i < 3} do {_a = [_i]; _a resize 100; _n = _n + count [_i]; _i = _i + 1};"
       " r = [_n, count _a]",
       "[3,100]"},
  };
  ExpectResults(cases);
}

// "if (c) then {code}" runs in the machine itself once both instructions have chosen their
// overloads (from the second pass on) and the condition is false: the statement is left with
// nothing, as the handlers leave it. A true condition and a "then" of another overload go
// through the handlers.
TEST_F(ScriptVMTest, IfThenInLoopsDoesWhatItsHandlersDo) {
  const Case cases[] = {
      {"_n = 0; _i = 0; while {_i < 6} do {if (_i % 3 == 0) then {_n = _n + 1}; _i = _i + 1}; r = _n", "2"},
      {"_r = []; _i = 0; while {_i < 4} do {_r set [_i, typeName (if (_i == 2) then {_i})]; _i = _i + 1}; r = _r",
       "[\"NOTHING\",\"NOTHING\",\"SCALAR\",\"NOTHING\"]"},
      {"_r = []; _i = 0; while {_i < 3} do {_r set [_i, if (_i == 1) then {_i} else {-1}]; _i = _i + 1}; r = _r",
       "[-1,1,-1]"},
      {"_f = {if (_this) then {1}}; _r = []; {_r set [count _r, typeName (_x call _f)]} forEach [false, false, true];"
       " r = _r",
       "[\"NOTHING\",\"NOTHING\",\"SCALAR\"]"},
  };
  ExpectResults(cases);
}

// "select" and "set [i, v]" run in the machine itself once their instructions have chosen the
// array overload (from the second pass on); indexes round as the handlers round them, arrays
// grow, an element selected stays the array's too, and every other case (a nil or array value,
// a bool index, an index past the end or below 0, where the error leaves the statement without
// a value) does what the handlers do.
TEST_F(ScriptVMTest, ArraySelectAndSetInLoopsDoWhatTheirHandlersDo) {
  const Case cases[] = {
      {"_a = []; _i = 0; while {_i < 5} do {_a set [_i * 0.5, _i]; _i = _i + 1}; r = _a", "[1,2,4]"},
      {"_a = []; _i = 0; while {_i < 3} do {_a set [_i * 2, _i]; _i = _i + 1}; r = _a", "[0,<null>,1,<null>,2]"},
      {"_a = [1, 2, 3]; _r = []; _i = 0; while {_i < 4} do {_r set [count _r, _a select _i]; _i = _i + 1}; r = _r",
       "[1,2,3,<null>]"},
      {"_a = [1]; _x = 0; _i = 0; while {_i < 2} do {_x = (_a select 0) + 1; _i = _i + 1}; r = [_a, _x]", "[[1],2]"},
      {"_b = [10, 20]; _r = []; {_r set [count _r, _b select _x]} forEach [0, true, 1, false, 1.4]; r = _r",
       "[10,20,20,10,20]"},
      {"_a = [0]; _r = []; _i = 0; while {_i < 3} do {_a set [0, _r]; _r = [_i]; _i = _i + 1}; r = _a", "[[1]]"},
      {"r = 1; _a = [0]; _i = 0; while {_i < 3} do {_a set [0, _a]; r = 2; _i = _i + 1}", "2"},
      {"_a = [0]; _i = 0; while {_i < 3} do {_a set [1 - _i, 5]; r = +_a; _i = _i + 1}", "[5,5]"},
      {"_a = [7]; _i = 0; while {_i < 3} do {r = _a select (1 - _i); _i = _i + 1}", "<null>"},
  };
  ExpectResults(cases);
}

// "_a set [i, v]" of a local array with an index and a value that are constants, local names or
// constant commands ("true") runs in the machine itself without the three pushed; the element
// shares the value with its variable as the handler leaves it, and an array value goes through
// the handler.
TEST_F(ScriptVMTest, ArraySetOfPushedOperandsInLoopsDoesWhatItsHandlerDoes) {
  const Case cases[] = {
      {"_a = []; _i = 0; while {_i < 3} do {_a set [_i, _i]; _i = _i + 1}; r = _a", "[0,1,2]"},
      {"_a = []; _i = 0; while {_i < 3} do {_a set [_i, true]; _i = _i + 1}; r = _a", "[true,true,true]"},
      {"_a = [0, 0]; _x = 5; _i = 0; while {_i < 2} do {_a set [1, _x]; _x = _x + 1; _i = _i + 1}; r = [_a, _x]",
       "[[0,6],7]"},
      {"_a = []; _k = 1.6; _i = 0; while {_i < 2} do {_a set [_k, _i]; _i = _i + 1}; r = _a", "[<null>,<null>,1]"},
      {"_a = [0]; _b = [1]; _i = 0; while {_i < 2} do {_a set [_i, _b]; _i = _i + 1}; _b set [0, 2]; r = _a",
       "[[2],[2]]"},
  };
  ExpectResults(cases);
}

// Number operators run in the machine itself once an instruction has chosen its overload (from
// its second run on: every case runs twice): a number that only the value stack holds takes
// the result in place, and "_x = _x op y" changes the variable's own number; a number that an
// element, another variable or the other operand holds too keeps its value.
TEST_F(ScriptVMTest, NumbersTakingResultsInPlaceKeepEveryOtherHoldersValue) {
  const Case cases[] = {
      {"_x = 1; _a = [_x]; _x = _x * 3; r = [_x, _a select 0]", "[3,1]"},
      {"_x = 1; _y = 5; _y = _x + 1; r = [_x, _y]", "[1,2]"},
      {"_x = 2; _y = (_x + 1) * 2; r = [_x, _y]", "[2,6]"},
      {"_x = 4; _x = _x - _x; r = _x", "0"},
      {"_x = 2; _a = [_x, _x]; _x = _x + 1; r = [_x, _a]", "[3,[2,2]]"},
      {"_x = 2; while {_x < 100} do {_x = _x * _x}; r = _x", "256"},
      {"_x = 1; _f = {_x = _x + 10}; call _f; r = _x", "11"},
      {"r = [1 < 2, 2 < 1, 1 == 1, 1 != 1, 2 >= 2, 1 <= 0, 3 > 2, 5 - 7]",
       "[true,false,true,false,true,false,true,-2]"},
  };
  for (const Case& c : cases) {
    const std::string twice = std::string("_pass = 0; while {_pass < 2} do {") + c.script + "; _pass = _pass + 1}";
    const Case run[] = {{twice.c_str(), c.result}};
    ExpectResults(run);
  }
}

// Two scripts run one compiled code value in turns, a statement at a time, each with its own
// locals and argument.
TEST_F(ScriptVMTest, ScriptsSharingCodeKeepTheirOwnLocals) {
  GameDataCode* code = new GameDataCode(
      state, RStringCT("_s = 0; _k = 0; while {_k < 30} do {_k = _k + 1; _s = _s + _this};"
                       " if (_this == 1) then {r1 = _s} else {r2 = _s}"),
      ns);
  Ref<GameData> keep(code);
  Ref<ScriptVM> first = new ScriptVM(state, code, GameValue(1.0f), ns);
  Ref<ScriptVM> second = new ScriptVM(state, code, GameValue(2.0f), ns);
  bool firstDone = false;
  bool secondDone = false;
  for (int turn = 0; turn < 10000 && !(firstDone && secondDone); turn++) {
    EvalStepInterrupt a(1);
    EvalStepInterrupt b(1);
    if (!firstDone) firstDone = first->Simulate(state, a);
    if (!secondDone) secondDone = second->Simulate(state, b);
  }
  EXPECT_TRUE(firstDone && secondDone);
  EXPECT_EQ(Global("r1"), 30.0f);
  EXPECT_EQ(Global("r2"), 60.0f);
}

}  // namespace
