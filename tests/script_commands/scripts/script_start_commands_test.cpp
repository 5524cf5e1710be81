// Spawned scripts as the world steps them: scriptDone follows a script to its end, sleep and
// uisleep suspend it on their clocks (not at all for 0 or less), and a save taken while it
// sleeps keeps the time left; script files outside the mission are refused, and the two
// preprocessing commands differ only in the "#line" marks.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../command_test_support.hpp"
#include "../../script/serialization/archive_test_support.hpp"
#include "core/math/time_values.hpp"
#include "script/vm/script_vm.hpp"
#include "script/vm/vm_context.hpp"
#include "script_commands/objects/script_world_services.hpp"
#include "script_commands/scripts/script_clocks.hpp"
#include "support/temp_dir.hpp"

namespace {

// The world's VM list as far as these tests need it: kept, and stepped on request.
class SteppedScripts : public ScriptWorldServices {
public:
  void AddScriptVM(ScriptVM* vm) override { vms.push_back(Ref<ScriptVM>(vm)); }
  void Step(GameState& state) {
    for (Ref<ScriptVM>& vm : vms) {
      vm->LoadCompletion(state);
      EvalStepInterrupt slice(1000);
      if (vm->Simulate(state, slice)) vm = nullptr;
    }
    std::erase_if(vms, [](const Ref<ScriptVM>& vm) { return vm.IsNull(); });
  }
  std::vector<Ref<ScriptVM>> vms;
};

UITime gUITime;
UITime TestUITime() { return gUITime; }

class ScriptStartTest : public command_test::CommandTest {
protected:
  ScriptStartTest() : savedNow_(now) {
    previous_ = SetScriptWorldServices(&scripts_);
    previousClock_ = SetScriptUIClockSource(TestUITime);
    now = Time(100000);
    gUITime = UITime(50000);
  }
  ~ScriptStartTest() override {
    scripts_.vms.clear();
    SetScriptWorldServices(previous_);
    SetScriptUIClockSource(previousClock_);
    now = savedNow_;
  }
  bool Global(const char* name) {
    GameValue v;
    return ns->VarGet(name, v) && v.GetBool();
  }
  // The one running script saved and loaded into a new VM, which replaces it; the save's text.
  std::string SaveAndReload() {
    EXPECT_EQ(scripts_.vms.size(), 1u);
    ScriptVM& vm = *scripts_.vms[0];
    const auto body = [](ScriptVM& v) {
      return [&v](ParamArchive& ar) -> LSError {
        ParamArchive child;
        if (!ar.OpenSubclass("VM", child)) return ar.OnError(LSNoEntry, "VM");
        const LSError r = v.Serialize(child);
        ar.CloseSubclass(child);
        return r;
      };
    };
    LSError saved = LSOK;
    const std::string text = script_test::SaveToText(body(vm), &saved);
    EXPECT_EQ(saved, LSOK);
    Ref<ScriptVM> loaded = new ScriptVM();
    Ref<GameDataNamespace> previous = state.SetGlobalNamespace(ns);
    EXPECT_EQ(script_test::LoadFromText(text, body(*loaded)), LSOK);
    state.SetGlobalNamespace(previous);
    scripts_.vms[0] = loaded;
    return text;
  }

  SteppedScripts scripts_;
  ScriptWorldServices* previous_ = nullptr;
  ScriptUIClockSource previousClock_ = nullptr;
  Time savedNow_;
};

TEST_F(ScriptStartTest, ScriptDoneOfAFreshSpawnIsFalseUntilTheScriptEnds) {
  EXPECT_EQ(Run("h = [1] spawn {x = _this select 0}; scriptDone h"), "false");
  EXPECT_EQ(Run("isNil \"x\""), "true") << "not stepped at once";
  scripts_.Step(state);
  EXPECT_EQ(Run("x"), "1");
  EXPECT_EQ(Run("scriptDone h"), "true");
}

TEST_F(ScriptStartTest, SleepOfZeroOrLessDoesNotSuspend) {
  for (const char* seconds : {"0", "-1"}) {
    SCOPED_TRACE(seconds);
    Run((std::string("done = false; [] spawn {sleep ") + seconds + "; done = true}").c_str());
    scripts_.Step(state);
    EXPECT_TRUE(Global("done"));
    EXPECT_TRUE(scripts_.vms.empty());
  }
}

// Saved 4 s into a 10 s sleep, the script wakes 6 s after the load.
TEST_F(ScriptStartTest, ASaveDuringSleepKeepsTheTimeLeft) {
  Run("woke = false; [] spawn {sleep 10; woke = true}");
  scripts_.Step(state);
  now = now + 4.0f;
  scripts_.Step(state);
  EXPECT_FALSE(Global("woke"));
  const std::string text = SaveAndReload();
  EXPECT_NE(text.find("typeName=\"sleep\""), std::string::npos) << text;
  EXPECT_NE(text.find("waitUntil=6"), std::string::npos) << text;
  now = now + 5.9f;
  scripts_.Step(state);
  EXPECT_FALSE(Global("woke"));
  now = now + 0.2f;
  scripts_.Step(state);
  EXPECT_TRUE(Global("woke"));
}

// uisleep runs on the user-interface clock alone, and saves the seconds left the same way.
TEST_F(ScriptStartTest, UISleepWaitsForTheUserInterfaceClock) {
  Run("woke = false; [] spawn {uisleep 10; woke = true}");
  scripts_.Step(state);
  now = now + 60.0f;
  gUITime = gUITime + 4.0f;
  scripts_.Step(state);
  EXPECT_FALSE(Global("woke"));
  const std::string text = SaveAndReload();
  EXPECT_NE(text.find("typeName=\"uisleep\""), std::string::npos) << text;
  EXPECT_NE(text.find("waitUIDiff=6"), std::string::npos) << text;
  gUITime = gUITime + 5.9f;
  scripts_.Step(state);
  EXPECT_FALSE(Global("woke"));
  gUITime = gUITime + 0.2f;
  scripts_.Step(state);
  EXPECT_TRUE(Global("woke"));
}

// Code that may not suspend writes the line and goes on at once.
TEST_F(ScriptStartTest, SleepWhereScriptsMayNotSuspendGoesOnAtOnce) {
  EXPECT_EQ(Run("sleep 5; 7"), "7");
  EXPECT_TRUE(log.AnyContains("Suspending not allowed in this context"));
}

// Names outside the mission's folders are refused with the invalid-path line: empty text.
TEST_F(ScriptStartTest, ScriptFilesOutsideTheMissionAreRefused) {
  for (const char* name : {"/etc/passwd", "..\\x.sqf", "C:\\x.sqf"}) {
    SCOPED_TRACE(name);
    log.Clear();
    EXPECT_EQ(Str((std::string("preprocessFile \"") + name + "\"").c_str()), "");
    EXPECT_EQ(Str((std::string("loadFile \"") + name + "\"").c_str()), "");
    EXPECT_TRUE(log.AnyContains("Invalid path (only relative paths supported)"));
    EXPECT_EQ(Run((std::string("isNil {execVM \"") + name + "\"}").c_str()), "true");
  }
}

// A file of the working folder: loadFile keeps its text, preprocessFile expands it without
// "#line" marks, preprocessFileLineNumbers with them.
TEST_F(ScriptStartTest, OnlyTheLineNumbersFormWritesLineMarks) {
  test_support::TempDir dir;
  std::ofstream(dir.Path() / "lines.sqf", std::ios::binary) << "#define TWO 2\nx = TWO;\n";
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  const std::string whole = Str("loadFile \"lines.sqf\"");
  const std::string plain = Str("preprocessFile \"lines.sqf\"");
  const std::string marked = Str("preprocessFileLineNumbers \"lines.sqf\"");
  std::filesystem::current_path(previous);
  EXPECT_EQ(whole, "#define TWO 2\nx = TWO;\n");
  EXPECT_NE(plain.find("x = 2;"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("#line"), std::string::npos) << plain;
  EXPECT_NE(marked.find("#line 1 "), std::string::npos) << marked;
  EXPECT_NE(marked.find("x = 2;"), std::string::npos) << marked;
}

}  // namespace
