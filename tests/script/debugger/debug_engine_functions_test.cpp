/*
 * Checks how debugger calls are passed on, with real fixture libraries loaded by name. If a
 * library connects and supplies an engine, the calls go to it and the script is left alone. In the
 * other cases built-in defaults act on the script directly. One helper makes the same calls for
 * both, so the tests differ only in what they expect afterwards.
 */
#include "script/debugger/debug_engine_functions.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/os/dynlib.hpp"
#include "script/debugger/debug_script.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

// A script that records what the debugger side asks of it.
class FakeScript : public IDebugScript {
public:
  int DebugAddRef() override { return ++refs; }
  int DebugRelease() override { return --refs; }
  bool IsAttached() const override { return attached; }
  bool IsEntered() const override { return entered; }
  bool IsRunning() const override { return running; }
  void AttachScript() override { attached = true; }
  void EnterScript() override { calls += "Enter;"; entered = true; }
  void RunScript(bool run) override { calls += run ? "Run(1);" : "Run(0);"; running = run; }

  int refs = 0;
  bool attached = true, entered = false, running = false;
  std::string calls;
};

std::string FixtureCalls(const QXDebugEngineFunctions& debugger) {
  // The cast has to match the signature of the exported function exactly, since a symbol lookup
  // carries no type. A missing symbol gives the placeholder text instead of a call through null.
  auto calls = reinterpret_cast<const char* (*)()>(platform::FindSymbol(debugger.GetModule(), "DebugFixtureCalls"));
  return calls ? calls() : "<no fixture>";
}

// Every operation through the object, in slot order.
void CallEverything(DebugEngineFunctions& debugger, FakeScript& script, bool& one) {
  debugger.Startup();
  one = debugger.ScriptCallbackOne(&script, "name");
  debugger.ScriptCallbackTwo(&script);
  debugger.NotificationOne(&script);
  debugger.NotificationTwo(&script, 7);
  debugger.NotificationThree(&script);
  debugger.NotificationFour(&script);
  debugger.Shutdown();
}

TEST(DebugEngineFunctions, ConnectedLibraryGetsEveryOperation) {
  QXDebugEngineFunctions debugger("test_debugger_connects");
  ASSERT_NE(debugger.GetModule(), nullptr);
  ASSERT_NE(debugger.GetEngine(), nullptr);
  const std::string before = FixtureCalls(debugger);  // the library stays loaded across repeats
  FakeScript script;
  // Starts as the opposite of the expected answer, so the check cannot pass without the call.
  bool one = true;
  CallEverything(debugger, script, one);
  EXPECT_FALSE(one);  // the fixture answers the opposite of the default
  // With an engine connected the defaults stay out of the way: nothing enters or runs the script.
  EXPECT_EQ(script.calls, "");
  // The fixture's text keeps growing while the library is loaded, so only the part added since
  // before is compared.
  EXPECT_EQ(FixtureCalls(debugger).substr(before.size()), "Startup;One(name);Two;N1;N2(7);N3;N4;Shutdown;");
  // The last 8 characters are "Connect;", which shows that constructing the object already
  // connects.
  EXPECT_EQ(before.substr(before.size() - 8), "Connect;");
}

// A library that loads but gives no engine is silent and keeps its module. A name with a slash or
// a colon is not loaded, even when it ends in the name of an existing fixture, and is reported in
// full.
TEST(DebugEngineFunctions, DefaultsWithoutAnEngine) {
  test_support::RecordingFrameFunctions log;
  const struct {
    const char* library;
    bool loaded;
    const char* logged;  // start of the expected report line, or empty
  } cases[] = {
      {nullptr, false, ""},
      {"", false, ""},
      {"test_debugger_no_connect", true, ""},
      {"test_debugger_null_engine", true, ""},
      {"no_such_debugger", false, "Script debugger "},
      {"../script/test_debugger_connects", false, "Script debugger not loaded: '../script/test_debugger_connects'"},
      {"sub/test_debugger_connects", false, "Script debugger not loaded: 'sub/test_debugger_connects'"},
      {"c:test_debugger_connects", false, "Script debugger not loaded: 'c:test_debugger_connects'"},
  };
  for (const auto& c : cases) {
    // Has to come before the object is built, because loading is tried in its constructor.
    log.Clear();
    QXDebugEngineFunctions debugger(c.library);
    const char* name = c.library ? c.library : "<null>";
    EXPECT_EQ(debugger.GetModule() != nullptr, c.loaded) << name;
    EXPECT_EQ(debugger.GetEngine(), nullptr) << name;
    FakeScript script;
    bool one = false;
    CallEverything(debugger, script, one);
    EXPECT_TRUE(one) << name;  // the script's own IsAttached
    // The defaults enter the script once and run it once; the other calls leave no trace on it.
    EXPECT_EQ(script.calls, "Enter;Run(1);") << name;
    if (*c.logged) {
      ASSERT_EQ(log.Logs().size(), 1u) << name;
      // rfind with position 0 can match only at the start, so this tests for a prefix.
      EXPECT_EQ(log.Logs()[0].rfind(c.logged, 0), 0u) << log.Logs()[0];
    } else {
      EXPECT_TRUE(log.Logs().empty()) << name;
    }
  }
}

TEST(DebugEngineFunctions, GlobalObjectLoadsNothingWithoutTheOption) {
  auto* global = dynamic_cast<QXDebugEngineFunctions*>(&GDebugEngineFunctions());
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(global->GetModule(), nullptr);
  GDebugEngineFunctions().Startup();
  GDebugEngineFunctions().Shutdown();
}

}  // namespace
