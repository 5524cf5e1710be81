/*
 * Stops script VMs in the middle of their work, saves them together with the global variables,
 * loads both into a new VM and checks that it goes on exactly as the original would have. Spawn
 * creates a VM from source text, and RunSlices runs it in portions of a few statements so that it
 * can be stopped almost anywhere. Body describes the save for both directions, and Load runs it
 * with ns as the global namespace. Because the globals are part of the save, loading also rewinds
 * trace, and the two runs can be compared entry by entry. The last tests alter the saved text and
 * check what is refused, dropped or replaced.
 */
#include <gtest/gtest.h>

#include <string>

#include "../script_test_support.hpp"
#include "archive_test_support.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_code.hpp"
#include "script/vm/call_stack_item.hpp"
#include "script/vm/script_vm.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

using script_test::LoadFromText;
using script_test::SaveToText;

// Each entry of trace depends on the sum before it, so a step lost or repeated by the load changes
// all that follow. Even squares are added and odd ones cost 1: -1, 3, 2, 18 and so on, up to 1540
// - 10 = 1530 after 20 rounds.
const char kLoop[] =
    "_sum = 0; _i = 0;"
    "while {_i < 20} do {"
    "  _i = _i + 1; _sq = _i * _i;"
    "  if (_sq % 2 == 0) then {_sum = _sum + _sq} else {_sum = _sum - 1};"
    "  trace = trace + [_sum]"
    "};"
    "total = _sum";

class VMSerializationTest : public ::testing::Test {
protected:
  // trace has to exist before a script starts, since the scripts append to it. hold owns the
  // namespace that ns points to.
  VMSerializationTest() : ns(new GameDataNamespace(nullptr, "", false)), hold(ns) {
    ns->VarSet("trace", GameValue(GameArrayType()), false);
  }
  ~VMSerializationTest() override { state.SetError(EvalOK); }

  // The local Ref owns the code object while the VM is constructed from it.
  Ref<ScriptVM> Spawn(const char* text) {
    Ref<GameData> code(new GameDataCode(state, RStringCT(text), ns));
    return new ScriptVM(state, static_cast<GameDataCode*>(code.GetRef()), GameValue(), ns);
  }
  // Slices of `steps` statement starts until the script finishes; the number of slices.
  int RunSlices(ScriptVM& vm, int steps, int maxSlices = 1000) {
    for (int i = 1; i <= maxSlices; i++) {
      EvalStepInterrupt slice(steps);
      if (vm.Simulate(state, slice)) return i;
    }
    return maxSlices;
  }
  // The mission's globals and one VM, as a world save holds them.
  script_test::ArchiveBody Body(ScriptVM& vm) {
    return [&](ParamArchive& ar) -> LSError {
      if (LSError r = ar.SerializeVariableMap("Globals", ns->_variables, 0)) return r;
      ParamArchive child;
      if (!ar.OpenSubclass("VM", child)) return ar.OnError(LSNoEntry, "VM");
      const LSError r = vm.Serialize(child);
      // The subclass is closed before the result is passed on, so a failed VM leaves the archive
      // at the level where it was.
      ar.CloseSubclass(child);
      return r;
    };
  }
  LSError Load(const std::string& text, ScriptVM& vm) {
    Ref<GameDataNamespace> previous = state.SetGlobalNamespace(ns);
    const LSError result = LoadFromText(text, Body(vm));
    // Put back whether or not the load succeeded, so the tests with refused saves do not disturb
    // the evaluator for the cases after them.
    state.SetGlobalNamespace(previous);
    return result;
  }
  // The name is looked up as given, without conversion, so callers must write it in lower case.
  GameValue Global(const char* name) const {
    GameValue v;
    ns->VarGet(name, v);
    return v;
  }

  script_test::TestLocalizer texts;
  test_support::RecordingFrameFunctions log;
  GameState& state = GGameState();
  GameDataNamespace* ns;
  Ref<GameData> hold;
};

TEST_F(VMSerializationTest, SuspendedScriptContinuesIdenticallyAfterLoading) {
  Ref<ScriptVM> original = Spawn(kLoop);
  // Six slices of seven statement starts, 42 in all, are too few for the 20 rounds, so the script
  // is still running.
  EXPECT_EQ(RunSlices(*original, 7, 6), 6);
  const int depth = original->_context._callStack.Size();
  // Stopped inside the loop body: the simple item, the loop and the body are on the stack.
  ASSERT_GE(original->_context._callStack.Size(), 3);
  LSError saved = LSUnknownError;
  const std::string save = SaveToText(Body(*original), &saved);
  ASSERT_EQ(saved, LSOK);
  EXPECT_NE(save.find("typeName=\"repeat\""), std::string::npos) << save;

  // The original runs to its end first and provides the expected slices, trace and total. This
  // leaves 20 entries in trace, which the load below has to take back.
  const int rest = RunSlices(*original, 7);
  const RStringCT expected = Global("trace").GetText();
  const float total = Global("total").GetScalar();
  EXPECT_EQ(Global("trace").GetArrayConst().Size(), 20);

  Ref<ScriptVM> loaded = new ScriptVM();
  ASSERT_EQ(Load(save, *loaded), LSOK) << save;
  EXPECT_EQ(loaded->_context._callStack.Size(), depth);
  EXPECT_LT(Global("trace").GetArrayConst().Size(), 20);
  // An equal number of slices means that the loaded VM resumed at the very statement where the
  // other had stopped, not merely near it.
  EXPECT_EQ(RunSlices(*loaded, 7), rest);
  EXPECT_STREQ(Global("trace").GetText().CStr(), expected.CStr());
  EXPECT_EQ(Global("total").GetScalar(), total);
  // No VM may remain registered as the current one once Simulate has returned.
  EXPECT_EQ(state.GetVMContext(), nullptr);

  // Saved again after loading, the text is the same.
  Ref<ScriptVM> again = new ScriptVM();
  ASSERT_EQ(Load(save, *again), LSOK);
  // This VM is loaded but not run, so nothing but the save and the load can account for a
  // difference in the text.
  EXPECT_EQ(SaveToText(Body(*again)), save);
}

// A loaded loop's condition item holds its own copy of the condition: when the item goes on with
// the loop's empty body, that copy dies, and so does the last instruction it ran.
TEST_F(VMSerializationTest, LoadedLoopWithAnEmptyBodyRunsToItsEnd) {
  // The counting is done in the condition: _i becomes 1, 2 and 3, which let the loop go on, then
  // 4, which ends it. The total is therefore 4 although the body does nothing.
  const char kEmptyBody[] = "_i = 0; while {_i = _i + 1; _i < 4} do {}; total = _i";
  // With one statement per slice, the save point moves through the start of the script and the
  // first rounds of the loop, so the condition is caught at different places.
  for (int slices = 1; slices <= 6; slices++) {
    Ref<ScriptVM> original = Spawn(kEmptyBody);
    ASSERT_EQ(RunSlices(*original, 1, slices), slices) << slices;
    const std::string save = SaveToText(Body(*original));
    // Frees the original before the load, so the loaded VM cannot lean on instructions that the
    // original still keeps alive.
    original.Free();
    ns->VarSet("total", GameValue(0.0f), false);
    Ref<ScriptVM> loaded = new ScriptVM();
    ASSERT_EQ(Load(save, *loaded), LSOK) << save;
    // RunSlices returns 1000 when it gives up, so a smaller number means that the script ended.
    EXPECT_LT(RunSlices(*loaded, 1), 1000) << slices;
    EXPECT_EQ(Global("total").GetScalar(), 4.0f) << slices;
  }
  EXPECT_FALSE(log.AnyContains("Error"));
}

// Every kind of call-stack item suspended in a waitUntil, at every frame of the script's run.
const char kEveryKind[] =
    "_n = 0;"
    "{ _n = _n + _x; trace = trace + [_x]; waitUntil {tick >= _forEachIndex} } forEach [1, 2, 3, 4];"
    "for \"_k\" from 1 to 3 do { trace = trace + [_k * 10]; waitUntil {tick >= 4 + _k} };"
    "for [{_j = 0}, {_j < 2}, {_j = _j + 1}] do {"
    "  try { throw _j } catch { trace = trace + [100 + _exception] }; waitUntil {tick >= 8 + _j} };"
    "switch (_n) do { case 10: { waitUntil {tick >= 11}; trace = trace + [\"ten\"] }; default { trace = trace + [0] } };"
    "_w = 0; while {_w < 2} do { _w = _w + 1; if (_w == 2) exitWith { trace = trace + [\"out\"] }; waitUntil {tick >= 12} };"
    "_c = {_x > 1} count [1, 2, 3];"
    "total = _n + _c";

TEST_F(VMSerializationTest, EveryItemKindSavedAtEveryFrameContinuesIdentically) {
  // One frame: "tick" is the frame number, the script runs until it suspends or ends.
  auto frame = [&](ScriptVM& vm, int tick) {
    ns->VarSet("tick", GameValue(static_cast<float>(tick)), false);
    // Sets no limit on the number of statements, so a frame ends only where the script itself
    // waits or finishes.
    EvalDoNotInterrupt never;
    return vm.Simulate(state, never);
  };
  // The tick is not raised after the finishing frame, so the result is the tick in which the
  // script ended, or 100 if it did not end.
  auto runFrom = [&](ScriptVM& vm, int tick) {
    while (tick < 100 && !frame(vm, tick)) tick++;
    return tick;
  };
  Ref<ScriptVM> reference = Spawn(kEveryKind);
  const int last = runFrom(*reference, 0);
  const RStringCT expected = Global("trace").GetText();
  EXPECT_STREQ(expected.CStr(), "[1,2,3,4,10,20,30,100,101,\"ten\",\"out\"]");
  // The forEach adds 1 + 2 + 3 + 4 = 10 to _n, which also selects case 10 of the switch, and count
  // finds the two elements above 1: 10 + 2 = 12.
  EXPECT_EQ(Global("total").GetScalar(), 12.0f);
  EXPECT_EQ(state.GetErrorCode(), EvalOK);
  EXPECT_FALSE(log.AnyContains("Error"));

  // One save for each tick at which the script is still waiting. The tick in which it ends is left
  // out, as there would be nothing to continue.
  for (int at = 0; at < last; at++) {
    ns->VarSet("trace", GameValue(GameArrayType()), false);
    Ref<ScriptVM> original = Spawn(kEveryKind);
    // Replays the frames from 0 up to and including the save point; the script must not have
    // finished in any of them.
    for (int tick = 0; tick <= at; tick++) ASSERT_FALSE(frame(*original, tick)) << at;
    const std::string save = SaveToText(Body(*original));
    original.Free();
    Ref<ScriptVM> loaded = new ScriptVM();
    ASSERT_EQ(Load(save, *loaded), LSOK) << at << "\n" << save;
    // The saved VM has already run tick at, so the loaded one starts with the next. It must end in
    // the same tick as the uninterrupted run.
    EXPECT_EQ(runFrom(*loaded, at + 1), last) << at;
    EXPECT_STREQ(Global("trace").GetText().CStr(), expected.CStr()) << at;
    EXPECT_EQ(Global("total").GetScalar(), 12.0f) << at;
  }
  EXPECT_FALSE(log.AnyContains("Error"));
}

TEST_F(VMSerializationTest, ALoopArrayThatIsNotAnArrayLoadsEmpty) {
  ns->VarSet("tick", GameValue(0.0f), false);
  Ref<ScriptVM> original = Spawn(kEveryKind);
  EvalDoNotInterrupt never;
  // After tick 0 the script waits inside the forEach, the first statement that can suspend, so the
  // loop and its array are in the save.
  ASSERT_FALSE(original->Simulate(state, never));
  std::string save = SaveToText(Body(*original));
  const size_t array = save.find("class array");
  ASSERT_NE(array, std::string::npos) << save;
  // The loop's array becomes a nil number.
  const size_t type = save.find("type[]=", array);
  ASSERT_NE(type, std::string::npos) << save;
  save.insert(type, "nil=1;");
  const size_t name = save.find("\"ARRAY\"", type);
  ASSERT_NE(name, std::string::npos) << save;
  // Seven characters are "ARRAY" with its quotes. The insertion before it has shifted the text,
  // which is why the name is searched for only afterwards.
  save.replace(name, 7, "\"SCALAR\"");
  Ref<ScriptVM> loaded = new ScriptVM();
  ASSERT_EQ(Load(save, *loaded), LSOK) << save;
  bool found = false;
  for (const auto& item : loaded->_context._callStack) {
    if (auto* loop = dynamic_cast<CallStackItemArrayForEach*>(item.GetRef())) {
      found = true;
      // Nil alone would also fit the altered save. The type must differ from SCALAR as well, which
      // shows that the loader did not keep the nil number as the loop's array.
      EXPECT_TRUE(loop->_array.IsNil());
      EXPECT_FALSE(loop->_array.GetType() == SCALAR);
    }
  }
  // Without this the test would pass even if the loop item had been dropped and nothing was
  // checked.
  EXPECT_TRUE(found) << save;
  log.Clear();
  // Simulate runs before the tick is raised, so the first call still sees the tick 0 restored by
  // the load. The bound of 100 ends the test if the script keeps waiting.
  for (int tick = 1; tick < 100 && !loaded->Simulate(state, never); tick++) {
    ns->VarSet("tick", GameValue(static_cast<float>(tick)), false);
  }
  // This message would mean that the loop had tried to use a number as its array.
  EXPECT_FALSE(log.AnyContains("Bad conversion"));
}

TEST_F(VMSerializationTest, CorruptSavesAreRefused) {
  Ref<ScriptVM> original = Spawn(kLoop);
  RunSlices(*original, 7, 6);
  const std::string save = SaveToText(Body(*original));

  struct Case {
    const char* name;
    std::string from;
    std::string to;
    LSError expected;
  } cases[] = {
      {"bottom outside the stack", "stackBottom=0;", "stackBottom=99;", LSStructure},
      {"negative bottom", "stackBottom=0;", "stackBottom=-4;", LSStructure},
      {"parent above the item", "parent=0;", "parent=5;", LSStructure},
      {"deep call stack", "items=3;", "items=100000;", LSStructure},
      {"bad loop counter", "maxIters=10000;", "maxIters=-1;", LSStructure},
  };
  // Each case changes a single entry, the first match in an otherwise good save, so the error can
  // come only from that entry. The log and the text start from save again every time.
  for (const Case& c : cases) {
    std::string text = save;
    const size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.name << "\n" << save;
    text.replace(at, c.from.size(), c.to);
    Ref<ScriptVM> loaded = new ScriptVM();
    EXPECT_EQ(Load(text, *loaded), c.expected) << c.name;
    // A refused load must not leave half of a stack behind, since the next Simulate would run it.
    EXPECT_EQ(loaded->_context._callStack.Size(), 0) << c.name;
    // A refused VM runs to nothing.
    EvalDoNotInterrupt never;
    EXPECT_TRUE(loaded->Simulate(state, never)) << c.name;
  }

  // An item kind that is not known is left out, with a log line.
  std::string text = save;
  const size_t at = text.find("typeName=\"repeat\"");
  ASSERT_NE(at, std::string::npos);
  // Seventeen characters are the whole entry typeName="repeat" with its quotes.
  text.replace(at, 17, "typeName=\"bogus\"");
  Ref<ScriptVM> loaded = new ScriptVM();
  Load(text, *loaded);
  EXPECT_TRUE(log.AnyContains("Unknown call stack item type: bogus"));
  // The script has lost its loop, so its result is not checked; the step limit makes sure that the
  // call comes back.
  EvalStepInterrupt slice(1000);
  loaded->Simulate(state, slice);

  // A VM saved before its file was read does not read a file the path rule refuses.
  text = save;
  text.replace(text.find("loaded=1;"), 9, "loaded=0;");
  // The search can go on from the same position, because the replaced entry no longer matches the
  // pattern. Every empty file name in the save gets the absolute path.
  for (size_t p = text.find("filename=\"\""); p != std::string::npos; p = text.find("filename=\"\"", p)) {
    text.replace(p, 11, "filename=\"/etc/passwd\"");
  }
  log.Clear();
  Ref<ScriptVM> outside = new ScriptVM();
  // A refused path does not fail the load: the VM counts as loaded, has nothing on its stack, and
  // the reason is in the log.
  EXPECT_EQ(Load(text, *outside), LSOK);
  EXPECT_TRUE(outside->IsLoaded());
  EXPECT_EQ(outside->_context._callStack.Size(), 0);
  EXPECT_TRUE(log.AnyContains("Invalid path (only relative paths supported): '/etc/passwd'"));

  // Text that is not a save at all.
  Ref<ScriptVM> garbage = new ScriptVM();
  // The text breaks off in the middle of an entry, so no complete VM class can be read from it.
  EXPECT_NE(Load("class VM { class Context { callStack = ", *garbage), LSOK);
}

}  // namespace
