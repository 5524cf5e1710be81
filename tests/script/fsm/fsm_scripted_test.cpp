/*
 * Runs scripted state machines from description text to their finish and checks what they leave
 * behind: global variables, the machine's own variables, log lines and saved text. Descriptions
 * are written to a temporary folder and reach the type bank through a faked file lookup; machines
 * are then made from the bank's types and driven by repeated Update calls until one returns true.
 * The fixture swaps process-wide settings (file lookup, type bank, global namespace, clock) for
 * its own and puts them back afterwards. The save tests send a machine and the globals through one
 * archive body that works in both directions.
 */
#include "script/fsm/fsm_scripted.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "../script_test_support.hpp"
#include "../serialization/archive_test_support.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/sequential/script_file_functions.hpp"
#include "script/vm/script_vm.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

// Finds description names in a temporary folder (the application's lookup, faked).
class TempFSMFiles : public ScriptFileFunctions {
public:
  explicit TempFSMFiles(const test_support::TempDir& dir) : dir_(dir) {}
  RStringCT FindFSM(const RStringCT& name) override {
    const std::filesystem::path path = dir_.Path() / name.CStr();
    // The path check comes before the disk is asked, so "..\\outside.fsm" is turned down whether
    // or not such a file exists. A name without a file still gets a type from the bank, loaded but
    // with no states.
    if (!IsValidScriptPath(name.CStr()) || !std::filesystem::exists(path)) return RStringCT();
    return RStringCT(path.string().c_str());
  }

private:
  // Held by reference: the folder has to outlive this object, which the fixture ensures by
  // declaring dir before files.
  const test_support::TempDir& dir_;
};

// With n starting at 0, Tick holds for n = 0, 1 and 2 and Low for n = 3, so the machine loops
// three times before it leaves for Done. The conditions of Tick and Low cover every number between
// them, which leaves Never, last by priority, without a turn.
const char kCounter[] = R"(
class FSM
{
  fsmName = "Counter";
  initState = "Start";
  finalStates[] = {"Done"};
  class States
  {
    class Start
    {
      name = "Start state";
      itemno = 4;
      init = "entered = entered + 1";
      precondition = "pre = pre + 1";
      class Links
      {
        class Low { priority = 1; to = "Done"; condition = "n >= 3"; action = "trace = trace + ['low']"; };
        class Tick { priority = 2; to = "start"; condition = "n < 3"; action = "n = n + 1; _steps = _steps + 1; trace = trace + ['tick']"; };
        class Never { priority = 0; to = "Done"; condition = ""; action = "trace = trace + ['never']"; };
      };
    };
    class Done
    {
      name = "Done state";
      init = "done = 1";
      class Links { class Ignored { priority = 5; to = "Start"; condition = "true"; action = "ignored = 1"; }; };
    };
  };
};
)";

class FSMScriptedTest : public ::testing::Test {
protected:
  // The setters return what was installed before, kept here for the destructor. The counters start
  // at 0 and trace as an empty array because the code in kCounter adds to them.
  FSMScriptedTest() : ns(new GameDataNamespace(nullptr, "", false)), hold(ns), files(dir) {
    previousFiles = SetScriptFileFunctions(&files);
    previousBank = SetFSMScriptedTypeBank(&bank);
    previousNs = state.SetGlobalNamespace(ns);
    savedNow = now;
    now = Time(20000);
    for (const char* name : {"n", "entered", "pre"}) ns->VarSet(name, GameValue(0.0f), false);
    ns->VarSet("trace", GameValue(GameArrayType()), false);
  }
  // Members are destroyed after this body, so bank and files still exist while the settings that
  // point to them are replaced. The evaluator state is shared by the whole process, so an error
  // left by one test is reset before the next one reads it.
  ~FSMScriptedTest() override {
    now = savedNow;
    state.SetGlobalNamespace(previousNs);
    SetFSMScriptedTypeBank(previousBank);
    SetScriptFileFunctions(previousFiles);
    state.SetError(EvalOK);
  }

  // The file has to be on disk before FindOrCreate, which loads the description during the call.
  // Callers do not free the returned type.
  FSMScriptedType* Type(const char* name, const std::string& text) {
    dir.WriteFile(name, text);
    return bank.FindOrCreate(name);
  }
  // _steps is set among the machine's own variables because Tick's action adds 1 to it and needs a
  // number to start from.
  std::unique_ptr<FSMScripted> Machine(FSMScriptedType* type) {
    auto fsm = std::make_unique<FSMScripted>(type, nullptr, nullptr);
    fsm->SetVariable("_steps", GameValue(0.0f));
    return fsm;
  }
  // A name that was not assigned gives nil, which the tests take as proof that an action did not
  // run.
  GameValue Global(const char* name) const {
    GameValue v;
    ns->VarGet(name, v);
    return v;
  }
  // Updates until finished; the number of updates.
  int Run(FSM& fsm, int max = 100) {
    // Counts from 1: a machine that finishes on its first Update gives 1, and one that does not
    // finish gives max.
    for (int i = 1; i <= max; i++) {
      if (fsm.Update(nullptr)) return i;
    }
    return max;
  }

  script_test::TestLocalizer texts;
  test_support::RecordingFrameFunctions log;
  test_support::TempDir dir;
  GameState& state = GGameState();
  GameDataNamespace* ns;
  // Keeps the namespace alive while ns is used as a plain pointer. It is initialized from ns, so
  // it has to stay declared after it.
  Ref<GameData> hold;
  TempFSMFiles files;
  FSMScriptedTypeBank bank;
  ScriptFileFunctions* previousFiles = nullptr;
  FSMScriptedTypeBank* previousBank = nullptr;
  Ref<GameDataNamespace> previousNs;
  Time savedNow;
};

TEST_F(FSMScriptedTest, DescriptionRunsItsConditionsAndActions) {
  FSMScriptedType* type = Type("counter.fsm", kCounter);
  ASSERT_TRUE(type->IsLoaded());
  ASSERT_EQ(type->GetStateCount(), 2);
  EXPECT_STREQ(type->GetFSMName().CStr(), "Counter");
  // Links by descending priority; a final state has only the finishing link.
  const FSMScriptedState& start = type->GetState(0);
  ASSERT_EQ(start._links.Size(), 3);
  EXPECT_STREQ(start._links[0]._conditionLabel.CStr(), "Tick");
  // The target "start" resolved to index 0, the state Start, although the case differs.
  EXPECT_EQ(start._links[0]._to, 0);
  EXPECT_STREQ(start._links[2]._conditionLabel.CStr(), "Never");
  // The description gives Done the link Ignored, yet the one link kept leads to kNoState, so the
  // action that sets ignored cannot run.
  ASSERT_EQ(type->GetState(1)._links.Size(), 1);
  EXPECT_EQ(type->GetState(1)._links[0]._to, FSM::kNoState);

  auto fsm = Machine(type);
  EXPECT_STREQ(fsm->GetStateName(), "<Init>");
  // The first update enters Start and takes Tick, the next two take Tick again, the fourth finds n
  // = 3 and takes Low into Done, and the fifth follows the finishing link. A link's target is
  // entered within the same update, so entered counts 1 + 3 = 4; the precondition runs once in
  // each of the four updates that check Start's links.
  EXPECT_EQ(Run(*fsm), 5);
  EXPECT_STREQ(Global("trace").GetText().CStr(), "[\"tick\",\"tick\",\"tick\",\"low\"]");
  // Enter code runs at the start and again after every link back to the same state.
  EXPECT_EQ(Global("entered").GetScalar(), 4.0f);
  EXPECT_EQ(Global("pre").GetScalar(), 4.0f);
  EXPECT_EQ(Global("done").GetScalar(), 1.0f);
  EXPECT_TRUE(Global("ignored").IsNil());
  GameValue steps;
  EXPECT_TRUE(fsm->GetVars()->VarGet("_steps", steps));
  EXPECT_EQ(steps.GetScalar(), 3.0f);
  // A finished machine stays finished.
  EXPECT_TRUE(fsm->Update(nullptr));
  EXPECT_EQ(Global("entered").GetScalar(), 4.0f);
  EXPECT_EQ(state.GetErrorCode(), EvalOK);
}

// Links are tried in sorted order and the first whose condition holds is taken. All 24 conditions
// are true, so L0 has to win; a sort that did not keep equal keys in order could put another link
// first, and which would get its number.
TEST_F(FSMScriptedTest, EqualPrioritiesKeepFileOrder) {
  std::string links;
  for (int i = 0; i < 24; i++) {
    links += "class L" + std::to_string(i) + " { priority = 1; to = \"E\"; condition = \"true\"; action = \"which = " +
             std::to_string(i) + "\"; };\n";
  }
  FSMScriptedType* type = Type("ties.fsm", "class FSM { initState = \"S\"; finalStates[] = {\"E\"}; class States { "
                                           "class S { class Links { " +
                                               links + "}; }; class E {}; }; };");
  ASSERT_EQ(type->GetState(0)._links.Size(), 24);
  for (int i = 0; i < 24; i++) {
    EXPECT_STREQ(type->GetState(0)._links[i]._conditionLabel.CStr(), ("L" + std::to_string(i)).c_str());
  }
  auto fsm = Machine(type);
  // The first update enters S and takes L0, the second finishes in E.
  EXPECT_EQ(Run(*fsm), 2);
  EXPECT_EQ(Global("which").GetScalar(), 0.0f);
}

// A refused description counts as loaded but has no states, so its machine finishes on the first
// Update without running the broken link's action. The refusal is a log line and not an error.
TEST_F(FSMScriptedTest, ALinkToAMissingStateRefusesTheDescriptionOnly) {
  FSMScriptedType* type = Type("broken.fsm",
                               "class FSM { initState = \"S\"; class States { class S { class Links { class Broken { "
                               "priority = 1; to = \"Nowhere\"; condition = \"true\"; action = \"x = 1\"; }; }; }; }; };");
  EXPECT_TRUE(log.AnyContains(
      "FSM 'broken.fsm': link 'Broken' of state 'S' leads to the unknown state 'Nowhere'; the FSM is refused."));
  EXPECT_TRUE(log.Errors().empty());
  EXPECT_TRUE(type->IsLoaded());
  EXPECT_EQ(type->GetStateCount(), 0);
  auto fsm = Machine(type);
  EXPECT_TRUE(fsm->Update(nullptr));
  EXPECT_STREQ(fsm->GetStateName(), "<Init>");
  EXPECT_TRUE(Global("x").IsNil());
  // Other descriptions still load.
  EXPECT_EQ(Type("counter.fsm", kCounter)->GetStateCount(), 2);
}

TEST_F(FSMScriptedTest, LoadingEdgeCases) {
  // A wrong initial state starts in the first state class.
  FSMScriptedType* wrong = Type("wrong.fsm",
                                "class FSM { initState = \"Missing\"; class States { class First { init = \"f = 1\"; "
                                "}; class Second {}; }; };");
  EXPECT_TRUE(log.AnyContains("Wrong init state"));
  EXPECT_EQ(wrong->GetInitState(), 0);
  auto fsm = Machine(wrong);
  // First has no links and is not listed as final, so its enter code runs but the machine stays
  // there unfinished.
  EXPECT_FALSE(fsm->Update(nullptr));
  EXPECT_EQ(Global("f").GetScalar(), 1.0f);

  // No state at all, a missing file and a refused path: machines finish at once.
  const char* empty[] = {"nostates.fsm", "missing.fsm", "..\\outside.fsm"};
  dir.WriteFile("nostates.fsm", "class FSM { class States { x = 1; }; };");
  for (const char* name : empty) {
    // Cleared for each name, so the two log checks after the loop see only the lines of the last
    // one, the refused path.
    log.Clear();
    FSMScriptedType* type = bank.FindOrCreate(name);
    EXPECT_TRUE(type->IsLoaded()) << name;
    EXPECT_EQ(type->GetInitState(), FSM::kNoState) << name;
    EXPECT_TRUE(Machine(type)->Update(nullptr)) << name;
  }
  EXPECT_TRUE(log.AnyContains("FSM '..\\outside.fsm' cannot be loaded."));
  EXPECT_TRUE(log.AnyContains("Invalid path (only relative paths supported)"));

  // A syntax error is a report line, not the end of the program.
  log.Clear();
  FSMScriptedType* bad = Type("syntax.fsm", "class FSM { initState = ; class States {");
  EXPECT_EQ(bad->GetStateCount(), 0);
  EXPECT_TRUE(log.Errors().empty());

  // A description not loaded yet holds its machines.
  Ref<FSMScriptedType> pending(new FSMScriptedType("pending.fsm", false));
  FSMScripted waiting(pending, nullptr, nullptr);
  EXPECT_FALSE(waiting.Update(nullptr));
  EXPECT_STREQ(waiting.GetStateName(), "<Init>");
}

// SetVariable writes to the machine's own space even when the parent space has the name. So outer
// keeps 1, the machine's _foo is 2 under either letter case, and the expression gives 2 + 1 = 3.
TEST_F(FSMScriptedTest, VariablesLiveInTheMachine) {
  GameVarSpace outer(false);
  outer.VarSet("_foo", GameValue(1.0f), false);
  FSMScripted fsm(Type("counter.fsm", kCounter), nullptr, &outer);
  fsm.SetVariable("_FOO", GameValue(2.0f));
  GameValue value;
  outer.VarGet("_foo", value);
  EXPECT_EQ(value.GetScalar(), 1.0f);
  ASSERT_NE(fsm.GetVars()->FindLocal("_foo"), nullptr);
  EXPECT_TRUE(fsm.EvaluateInContext(value, "_foo + 1"));
  EXPECT_EQ(value.GetScalar(), 3.0f);
  EXPECT_FALSE(fsm.IsExclusive(0));
  // IsExclusive follows the machine's variable _fsmExclusive and is false while that is unset.
  fsm.SetVariable("_fsmExclusive", GameValue(true));
  EXPECT_TRUE(fsm.IsExclusive(0));
  fsm.SetTimeOut(2.0f);
  EXPECT_FALSE(fsm.IsTimeOut());
  // The limit lies 2 seconds after the SetTimeOut call; moving the clock by 2.5 passes it without
  // an Update.
  now = now + 2.5f;
  EXPECT_TRUE(fsm.IsTimeOut());
}

// The machine as a world save holds it: the mission's globals and the machine by type name.
class SavedMachine {
public:
  explicit SavedMachine(GameDataNamespace* ns) : ns_(ns) {}
  std::unique_ptr<FSM> machine;
  // One body serves saving and loading, which keeps both in the same entry order. It captures
  // this, so the SavedMachine has to outlive the returned body.
  script_test::ArchiveBody Body() {
    return [this](ParamArchive& ar) -> LSError {
      if (LSError r = ar.SerializeVariableMap("Globals", ns_->_variables, 0)) return r;
      ParamArchive child;
      if (!ar.OpenSubclass("FSM", child)) return ar.OnError(LSNoEntry, "FSM");
      // The machine is created in the first loading pass only; a later pass has to fill the same
      // object, since a new one would lose what the first pass restored.
      if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) machine.reset(CreateFSMFromArchive(child));
      // If no machine could be created, the result is LSStructure. It is kept in r so that the
      // subclass is closed on failure too.
      const LSError r = machine ? machine->Serialize(child) : LSStructure;
      ar.CloseSubclass(child);
      return r;
    };
  }

private:
  GameDataNamespace* ns_;
};

TEST_F(FSMScriptedTest, SavedMidWayAndLoadedContinuesIdentically) {
  FSMScriptedType* type = Type("counter.fsm", kCounter);
  SavedMachine original(ns);
  original.machine = Machine(type);
  original.machine->SetTimeOut(7.0f);
  EXPECT_FALSE(original.machine->Update(nullptr));
  EXPECT_FALSE(original.machine->Update(nullptr));
  const std::string save = script_test::SaveToText(original.Body(), nullptr, 22);
  EXPECT_NE(save.find("typeInfoName=\"FSMScripted\""), std::string::npos) << save;
  // The save names the state by its class, Start, while GetStateName gives its name entry, "Start
  // state".
  EXPECT_NE(save.find("curState=\"Start\""), std::string::npos) << save;

  // Running the original to its end changes the globals that both machines share. The load
  // therefore has to bring n back to 2 and trace back to two ticks, or the loaded machine would
  // take other links. rest is 3: the third Tick, Low and the finish.
  const int rest = Run(*original.machine);
  const RStringCT expected = Global("trace").GetText();

  SavedMachine loaded(ns);
  ASSERT_EQ(script_test::LoadFromText(save, loaded.Body()), LSOK) << save;
  ASSERT_NE(loaded.machine, nullptr);
  EXPECT_STREQ(loaded.machine->GetStateName(), "Start state");
  EXPECT_FLOAT_EQ(loaded.machine->GetTimeOut(), 7.0f);
  // One entry at the start and one after each of two ticks make 3. Enter code run by the load
  // would make it 4.
  EXPECT_EQ(Global("entered").GetScalar(), 3.0f);
  EXPECT_EQ(Run(*loaded.machine), rest);
  EXPECT_STREQ(Global("trace").GetText().CStr(), expected.CStr());
  GameValue steps;
  loaded.machine->GetVars()->VarGet("_steps", steps);
  EXPECT_EQ(steps.GetScalar(), 3.0f);
}

TEST_F(FSMScriptedTest, SavesBeforeTheFirstUpdateAndRefusesIncompatibleSaves) {
  // Not started: saved in its initial state, and the enter code is still due after loading.
  SavedMachine fresh(ns);
  fresh.machine = Machine(Type("counter.fsm", kCounter));
  const std::string save = script_test::SaveToText(fresh.Body(), nullptr, 22);
  EXPECT_NE(save.find("curState=\"Start\""), std::string::npos) << save;
  SavedMachine loaded(ns);
  ASSERT_EQ(script_test::LoadFromText(save, loaded.Body()), LSOK);
  EXPECT_FALSE(loaded.machine->Update(nullptr));
  // The update runs the pending enter code, then takes Tick, which enters Start again: 2. A load
  // that took the state as already entered would give 1.
  EXPECT_EQ(Global("entered").GetScalar(), 2.0f);

  std::string text = save;
  // The 16 characters replaced are the whole entry up to its closing quote. Gone is not a state of
  // the description, so the load fails instead of starting over in the initial state.
  text.replace(text.find("curState=\"Start\""), 16, "curState=\"Gone\"");
  SavedMachine refused(ns);
  EXPECT_EQ(script_test::LoadFromText(text, refused.Body()), LSStructure);
  EXPECT_TRUE(log.AnyContains("Incompatible game FSMs in between Save and later Load."));
  EXPECT_TRUE(log.Errors().empty());
}

}  // namespace
