/*
 * Tests line-based scripts from loading to saving by writing them to a temporary folder and
 * running them against a world clock that the fixture moves by hand. Start writes and loads a
 * script, Run calls Simulate once per frame, and the checks read the variables the script left in
 * the namespace ns or the messages caught by the recording log. The clock, the evaluator and the
 * file lookup are shared by the whole process, so the fixture puts them back after each test. The
 * save tests also rewind the clock and the frame counter, because a waiting script depends on
 * both.
 */
#include "script/sequential/script.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../script_test_support.hpp"
#include "../serialization/archive_test_support.hpp"
#include "core/io/qi_stream.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/sequential/script_file_functions.hpp"
#include "script/sequential/script_line_reader.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

// Finds script names in a temporary folder (the application's mission folder lookup, faked).
class TempScriptFiles : public ScriptFileFunctions {
public:
  explicit TempScriptFiles(const test_support::TempDir& dir) : dir_(dir) {}
  // Looks in the temporary folder first and hands names it lacks to the base class, so the lookup
  // for missing scripts stays the real one.
  RStringCT FindScript(const RStringCT& name) override {
    const std::filesystem::path path = dir_.Path() / name.CStr();
    if (!std::filesystem::exists(path)) return ScriptFileFunctions::FindScript(name);
    return RStringCT(path.string().c_str());
  }

private:
  const test_support::TempDir& dir_;
};

class ScriptTest : public ::testing::Test {
protected:
  // Members are initialised in the order they are declared, so dir exists before files refers to
  // it. ns is a plain pointer for convenience; hold is the reference that keeps the namespace
  // alive.
  ScriptTest() : ns(new GameDataNamespace(nullptr, "", false)), hold(ns), files(dir) {
    previousFiles = SetScriptFileFunctions(&files);
    savedNow = now;
    now = Time(500000);
    SetGlobal("frame", GameValue(0.0f));
  }
  // The body runs before the members are destroyed, so files is uninstalled while it still exists.
  // The evaluator is global, and an error left in it would reach the next test.
  ~ScriptTest() override {
    now = savedNow;
    SetScriptFileFunctions(previousFiles);
    state.SetError(EvalOK);
  }

  // The file has to be on disk before the Script is constructed, because the constructor already
  // looks it up and logs when it is not there. LoadCompletion then makes sure the lines are read
  // before the caller inspects them.
  Ref<Script> Start(const char* name, const std::string& text, int maxLines = Script::kDefaultMaxLinesAtOnce) {
    dir.WriteFile(name, text);
    Ref<Script> script = new Script(name, GameValue(), ns, maxLines);
    script->LoadCompletion(state);
    return script;
  }
  // Variables are stored under lower-case names, so both the setter and the getter convert the
  // name before they touch the namespace.
  void SetGlobal(const char* name, const GameValue& value) { ns->VarSet(LowerCaseName(name).CStr(), value, false); }
  // A variable that was never set leaves v as constructed, which the tests recognise with IsNil.
  GameValue Global(const char* name) const {
    GameValue v;
    ns->VarGet(LowerCaseName(name).CStr(), v);
    return v;
  }
  float Number(const char* name) const { return Global(name).GetScalar(); }

  // The test scheduler: one Simulate per frame of `stepMs` world milliseconds, the global
  // "frame" counting frames; the number of frames until the script finished (or `maxFrames`).
  int Run(Script& script, int maxFrames, int stepMs = 100) {
    for (int f = 0; f < maxFrames; f++) {
      // Set before Simulate so that the script sees the number of the frame it is running in.
      SetGlobal("frame", GameValue(static_cast<float>(frames_)));
      const bool finished = script.Simulate();
      frames_++;
      // The clock also moves after the finishing frame, so n frames always add n steps: 51 frames
      // of 100 ms add 5100 ms.
      now = now + stepMs * 0.001f;
      if (finished) return f + 1;
    }
    return maxFrames;
  }

  script_test::TestLocalizer texts;
  test_support::RecordingFrameFunctions log;
  test_support::TempDir dir;
  GameState& state = GGameState();
  GameDataNamespace* ns;
  Ref<GameData> hold;
  TempScriptFiles files;
  ScriptFileFunctions* previousFiles = nullptr;
  Time savedNow;
  int frames_ = 0;
};

const char kLoopScript[] =
    "; counts once a second\n"
    "#loop\n"
    "count = count + 1\n"
    "trace = trace + [frame]\n"
    "~1\n"
    "goto \"loop\"\n";

TEST_F(ScriptTest, LabelsGotoAndDelaysRunUnderTheScheduler) {
  SetGlobal("count", GameValue(0.0f));
  SetGlobal("trace", GameValue(GameArrayType()));
  Ref<Script> script = Start("loop.sqs", kLoopScript);
  ASSERT_TRUE(script->IsLoaded());
  // The delay is two lines: the wake-up time and the line waiting for it.
  EXPECT_EQ(script->GetLineCount(), 5);
  ASSERT_EQ(script->GetLabelCount(), 1);
  EXPECT_EQ(script->GetLabel(0)._line, 0);
  EXPECT_STREQ(script->GetLine(1)._statement.CStr(), "trace = trace + [frame]");
  EXPECT_STREQ(script->GetLine(2)._statement.CStr(), "__waituntil = _time+(1)");
  EXPECT_STREQ(script->GetLine(3)._suspendUntil.CStr(), "__waituntil");

  // Frames 0 to 30 are run at 0.1 s each. The body runs in frame 0 and again after each full
  // second, in frames 10, 20 and 30, which gives four counts.
  EXPECT_EQ(Run(*script, 31), 31);
  EXPECT_STREQ(Global("trace").GetText().CStr(), "[0,10,20,30]");
  EXPECT_EQ(Number("count"), 4.0f);
  // The script's time is that of its last Simulate, in frame 30. The world clock has moved one
  // step further by now.
  EXPECT_FLOAT_EQ(script->GetTime(), 3.0f);
  EXPECT_EQ(state.GetErrorCode(), EvalOK);
}

TEST_F(ScriptTest, ConditionalAndWaitLines) {
  SetGlobal("flag", GameValue(false));
  SetGlobal("go", GameValue(false));
  SetGlobal("hits", GameValue(0.0f));
  // Line by line: a false condition skips its statement, an empty condition counts as true, a
  // condition without a colon is logged and dropped, and blanks before the @ are ignored. Four of
  // the five lines remain, so the wait has index 2.
  Ref<Script> script = Start("cond.sqs",
                             "?flag : hits = hits + 1\n"
                             "?: always = 1\n"
                             "? nocolon\n"
                             "  \t@go\n"
                             "after = 1\n");
  EXPECT_TRUE(log.AnyContains("Only one field in line \"? nocolon\"."));
  EXPECT_EQ(script->GetLineCount(), 4);
  // The wait holds the script on its line, whatever the frames.
  EXPECT_EQ(Run(*script, 5), 5);
  EXPECT_EQ(Number("hits"), 0.0f);
  EXPECT_EQ(Number("always"), 1.0f);
  EXPECT_TRUE(Global("after").IsNil());
  EXPECT_EQ(script->GetCurrentLine(), 2);
  SetGlobal("go", GameValue(true));
  // The condition is tested again in the next Simulate, and the rest of the script runs in that
  // same call.
  EXPECT_EQ(Run(*script, 5), 1);
  EXPECT_EQ(Number("after"), 1.0f);
}

TEST_F(ScriptTest, LineLimitSpreadsLongScriptsOverCalls) {
  std::string text;
  for (int i = 0; i < 250; i++) text += "n = n + 1\n";
  SetGlobal("n", GameValue(0.0f));
  Ref<Script> script = Start("long.sqs", text);
  // The default limit is 100 lines per call, so the 250 lines take three calls of 100, 100 and 50.
  // Only the last one reports that the script has finished.
  EXPECT_FALSE(script->Simulate());
  EXPECT_EQ(Number("n"), 100.0f);
  EXPECT_FALSE(script->Simulate());
  EXPECT_TRUE(script->Simulate());
  EXPECT_EQ(Number("n"), 250.0f);
}

TEST_F(ScriptTest, SettingTimeMovesOnlyTheScriptsClock) {
  const Time start = now;
  // ~ waits relative to the script's present time, & waits for an absolute script time. The first
  // wait ends in frame 20 at second 2, the clock is set to 0, and the second wait ends 30 frames
  // later in frame 50, which makes 51 frames.
  Ref<Script> script = Start("clock.sqs", "~2\n_time = 0\n&3\ndone = 1\n");
  // Without the reset the absolute wait would end at world second 3; with it at second 5.
  const int frames = Run(*script, 100);
  EXPECT_EQ(frames, 51);
  EXPECT_EQ(Number("done"), 1.0f);
  // Only Run may have moved the world clock: 51 steps of 100 ms. Assigning _time inside the script
  // must not show here.
  EXPECT_EQ(now.Ms() - start.Ms(), 5100);
}

TEST_F(ScriptTest, TerminateRunsTheExitLabelWithoutLineLimit) {
  // The wait on false never ends by itself, so the lines after the label can only be reached
  // through Terminate. The label is written "#Exit" here and "#exit" below, and both are found.
  std::string text = "@false\nnever = 1\n#Exit\n";
  for (int i = 0; i < 150; i++) text += "e = e + 1\n";
  SetGlobal("e", GameValue(0.0f));
  Ref<Script> script = Start("exit.sqs", text);
  EXPECT_EQ(Run(*script, 3), 3);
  script->Terminate();
  // All 150 lines ran inside the one Terminate call, more than the 100 that a normal Simulate
  // allows.
  EXPECT_EQ(Number("e"), 150.0f);
  EXPECT_TRUE(Global("never").IsNil());
  EXPECT_TRUE(script->IsFinished());
  EXPECT_TRUE(script->Simulate());

  // An exit section that loops without waiting still gives control back, and the script ends.
  SetGlobal("e", GameValue(0.0f));
  Ref<Script> looping = Start("exitloop.sqs", "#exit\ne = e + 1\ngoto \"exit\"\n");
  looping->Terminate();
  // How many rounds the loop gets is left open; the test needs only that it ran and that Terminate
  // returned.
  EXPECT_GT(Number("e"), 0.0f);
  EXPECT_TRUE(looping->IsFinished());
}

TEST_F(ScriptTest, ExitGotoAndChildren) {
  Ref<Script> script = Start("cmds.sqs", "goto \"nowhere\"\nskipped = 1\n");
  // A goto to a label that does not exist ends the script, so the line after it is not run.
  EXPECT_TRUE(script->Simulate());
  EXPECT_TRUE(Global("skipped").IsNil());

  Ref<Script> exits = Start("exits.sqs", "a = 1\nexit\nb = 1\n");
  EXPECT_TRUE(exits->Simulate());
  EXPECT_EQ(Number("a"), 1.0f);
  EXPECT_TRUE(Global("b").IsNil());
  // Outside a script the commands do nothing.
  state.Execute("exit; goto \"x\"", EvalOptions(), ns);
  EXPECT_EQ(state.GetErrorCode(), EvalOK);

  // A parent is finished once its children are gone (the scheduler drops finished scripts).
  SetGlobal("childGo", GameValue(false));
  Ref<Script> parent = Start("parent.sqs", "p = 1\n");
  Ref<Script> child = Start("child.sqs", "@childGo\n");
  parent->AddChild(child);
  // The parent's own line has run, as p shows, but Simulate keeps answering false while the child
  // exists.
  EXPECT_FALSE(parent->Simulate());
  EXPECT_EQ(Number("p"), 1.0f);
  EXPECT_FALSE(child->Simulate());
  SetGlobal("childGo", GameValue(true));
  EXPECT_TRUE(child->Simulate());
  // Drops the test's reference in place of the scheduler. That the child has finished is not
  // enough for the parent; it has to be gone.
  child.Free();
  EXPECT_TRUE(parent->Simulate());
}

TEST_F(ScriptTest, MissingFilesAndUndefinedVariables) {
  // The message is logged by the constructor. A script without a file has nothing to run and
  // reports itself finished at the first Simulate.
  Ref<Script> missing = new Script("no_such.sqs", GameValue(), ns);
  EXPECT_TRUE(log.AnyContains("Script no_such.sqs not found"));
  EXPECT_TRUE(missing->Simulate());
  log.Clear();
  Ref<Script> refused = new Script("..\\escape.sqs", GameValue(), ns);
  EXPECT_TRUE(log.AnyContains("Invalid path (only relative paths supported)"));
  EXPECT_TRUE(refused->Simulate());

  // Reading an undefined variable is an error in a sequential script; the script goes on.
  log.Clear();
  Ref<Script> script = Start("undef.sqs", "x = undefinedThing\ny = 2\n");
  EXPECT_TRUE(script->Simulate());
  // The wording comes from the STR_EVAL_VAR text of TestLocalizer, and the name appears in lower
  // case, as the evaluator stores it.
  EXPECT_TRUE(log.AnyContains("Undefined variable in expression: undefinedthing"));
  EXPECT_EQ(Number("y"), 2.0f);
}

TEST_F(ScriptTest, DelayExpressionsLongerThanTheBufferAreRefused) {
  std::string fits = "1";
  // The statement "__waituntil = _time+(...)" is formed in 256 characters: 233 are left for the
  // expression.
  while (fits.size() < 233) fits += "+0";
  fits.resize(233);
  if (fits.back() == '+') fits.back() = '0';
  const std::string tooLong = fits + "0";
  Ref<Script> script = Start("delay.sqs", "~" + fits + "\n~" + tooLong + "\nafter = 1\n");
  EXPECT_TRUE(log.AnyContains("delay expression of 234 characters refused (at most 233)"));
  // The refused delay adds nothing; the one that fits adds its two lines.
  ASSERT_EQ(script->GetLineCount(), 3);
  // The fixed part of the statement takes 22 characters, and 22 + 233 = 255 leaves one of the 256
  // for the terminating zero.
  EXPECT_EQ(script->GetLine(0)._statement.GetLength(), 255);
  EXPECT_STREQ(script->GetLine(2)._statement.CStr(), "after = 1");
}

TEST(ScriptLineReader, ReadsLinesAsTheLoaderNeedsThem) {
  struct Case {
    const char* input;
    int size;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\nb", 16, {"a", "b"}},
      {"  \tx y \r\n\r\n\n  z\r", 16, {"\tx y ", "z"}},
      {"", 16, {""}},
      {"abcdefgh\nij", 4, {"abc", "ij"}},
      {"\n\nlast", 16, {"", "last"}},
  };
  // What the cases fix: leading spaces are skipped but a leading tab is kept, carriage returns are
  // dropped, and the line breaks following a line are swallowed together, so "\n\nlast" gives one
  // empty line and not two. With a buffer of 4, "abcdefgh" is cut to "abc" and the rest of that
  // line is lost.
  for (const Case& c : cases) {
    QIStrStream in(c.input, static_cast<uint32_t>(std::strlen(c.input)));
    std::vector<std::string> read;
    std::vector<char> buffer(c.size);
    // The bound of ten reads keeps the test from hanging if the end of the stream is never
    // reported.
    for (size_t guard = 0; guard < 10; guard++) {
      ReadScriptLine(buffer.data(), c.size, in);
      read.push_back(buffer.data());
      // Tested after the line is stored, because the last line may end without a line break and
      // reach the end of the stream while it is being read.
      if (in.eof()) break;
    }
    EXPECT_EQ(read, c.lines) << c.input;
  }

  struct Trim {
    const char* in;
    const char* out;
  } trims[] = {{"  a b \t", "a b"}, {"x", "x"}, {" \r\n\v\f", " \r\n\v\f"}, {"", ""}, {"\ty\n", "y"}};
  // Blanks are removed at both ends and kept inside. A text made up only of white space is the
  // exception: it stays as it is.
  for (const Trim& t : trims) {
    RStringCT text(t.in);
    TrimString(text);
    EXPECT_STREQ(text.CStr(), t.out) << t.in;
  }
}

TEST_F(ScriptTest, SavedMidWayAndLoadedContinuesIdentically) {
  const char* text =
      "#loop\n"
      "count = count + 1\n"
      "_local = count * 10\n"
      "trace = trace + [frame, _local]\n"
      "~0.5\n"
      "?count < 6 : goto \"loop\"\n"
      "result = count\n";
  SetGlobal("count", GameValue(0.0f));
  SetGlobal("trace", GameValue(GameArrayType()));
  Ref<Script> original = Start("saved.sqs", text);
  // The body runs in frames 0, 5 and 10, so count is 3 and the script is in the middle of its
  // fourth wait-free stretch's delay when it is saved.
  EXPECT_EQ(Run(*original, 12), 12);

  // The save: the mission's globals and the script.
  auto body = [&](Script& script) {
    // The same function saves and loads; the archive decides the direction. The script is captured
    // by reference and must outlive the returned function.
    return [&](ParamArchive& ar) -> LSError {
      if (LSError r = ar.SerializeVariableMap("Globals", ns->_variables, 0)) return r;
      ParamArchive child;
      if (!ar.OpenSubclass("Script", child)) return LSNoEntry;
      const LSError r = script.Serialize(child);
      ar.CloseSubclass(child);
      return r;
    };
  };
  LSError saved = LSUnknownError;
  const std::string save = script_test::SaveToText(body(*original), &saved);
  ASSERT_EQ(saved, LSOK);
  const Time savedAt = now;
  const int savedFrames = frames_;

  // The original runs on to its end to give the reference: the number of remaining frames and the
  // complete trace.
  const int rest = Run(*original, 200);
  const RStringCT expected = Global("trace").GetText();
  EXPECT_EQ(Number("result"), 6.0f);

  // Back to the moment of the save, loaded into a new script.
  now = savedAt;
  frames_ = savedFrames;
  Ref<Script> loaded = new Script();
  // The load runs with ns as the global namespace. The old one is held in a Ref meanwhile and is
  // put back before the result is checked, so a failed load does not leave ns installed.
  Ref<GameDataNamespace> previous = state.SetGlobalNamespace(ns);
  const LSError result = script_test::LoadFromText(save, body(*loaded));
  state.SetGlobalNamespace(previous);
  ASSERT_EQ(result, LSOK) << save;
  // The original's run had raised count to 6; seeing 3 proves that the load overwrote the globals.
  EXPECT_EQ(Number("count"), 3.0f);
  // Empty parts are saved as such, not turned into the defaults.
  ASSERT_EQ(loaded->GetLineCount(), original->GetLineCount());
  EXPECT_TRUE(loaded->GetLine(0)._waitUntil.IsEmpty());
  EXPECT_TRUE(loaded->GetLine(0)._suspendUntil.IsEmpty());
  EXPECT_EQ(Run(*loaded, 200), rest);
  EXPECT_STREQ(Global("trace").GetText().CStr(), expected.CStr());
  EXPECT_EQ(Number("result"), 6.0f);
}

TEST_F(ScriptTest, CorruptSavesAreRefused) {
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"missing lines count", "class Script { class argument { class data { type[] = {\"NOTHING\"}; }; }; "
                              "baseTime = 0; currentLine = 0; class Lines { class Item0 {}; }; };"},
      {"lying count", "class Script { class argument { class data { type[] = {\"NOTHING\"}; }; }; "
                      "baseTime = 0; currentLine = 0; class Lines { items = 1000000000; }; };"},
      {"no argument", "class Script { baseTime = 0; };"},
  };
  // The first case has an item but no count, the second claims a thousand million lines and holds
  // none. Each must be refused and leave the script without lines.
  for (const Case& c : cases) {
    Ref<Script> script = new Script();
    const LSError result = script_test::LoadFromText(c.text, [&](ParamArchive& ar) {
      ParamArchive child;
      if (!ar.OpenSubclass("Script", child)) return LSNoEntry;
      const LSError r = script->Serialize(child);
      ar.CloseSubclass(child);
      return r;
    });
    EXPECT_NE(result, LSOK) << c.name;
    EXPECT_EQ(script->GetLineCount(), 0) << c.name;
  }
  // A line index past the lines ends the script instead of reading outside them.
  Ref<Script> script = new Script();
  const char* text =
      "class Script { class argument { class data { type[] = {\"NOTHING\"}; }; }; baseTime = 0; currentLine = 99; "
      "class Lines { items = 1; class Item0 { statement = \"z = 1\"; }; }; class Vars { items = 0; }; time = 0; "
      "Name = \"x\"; };";
  ASSERT_EQ(script_test::LoadFromText(text,
                                      [&](ParamArchive& ar) {
                                        ParamArchive child;
                                        if (!ar.OpenSubclass("Script", child)) return LSNoEntry;
                                        const LSError r = script->Serialize(child);
                                        ar.CloseSubclass(child);
                                        return r;
                                      }),
            LSOK);
  // Parts the save leaves out take their defaults.
  EXPECT_STREQ(script->GetLine(0)._waitUntil.CStr(), "true");
  EXPECT_STREQ(script->GetLine(0)._suspendUntil.CStr(), "0");
  EXPECT_STREQ(script->GetLine(0)._condition.CStr(), "true");
  EXPECT_TRUE(script->Simulate());
  EXPECT_TRUE(Global("z").IsNil());
}

}  // namespace
