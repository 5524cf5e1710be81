// The trigger commands as a mission script meets them (registered by the world): a trigger made
// by createTrigger is read and set through its commands; wrong arrays report DIM or TYPE and
// change nothing; values that are not triggers are left alone.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../script/script_test_support.hpp"
#include "../world_fixture.hpp"
#include "audio/abstract_wave.hpp"
#include "audio/sound_scene.hpp"
#include "config/main/main_config.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/triggers/detector.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// Runs script text through the global GameState in a test world and checks the result from two
// sides: as script text, and on the C++ objects the commands changed. Scripts and C++ meet in the
// local variables of vars_: a script stores its trigger in _t, and Trigger() reads it back as a
// Detector. Run evaluates and leaves its error for Error() and ErrorText(), while Text evaluates
// one expression and returns its printed form. The configuration, module tables and vehicle types
// are global, so SetUp and TearDown both clear them.
class TriggerCommandsTest : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    VehicleTypes().Clear();
    MainConfig().Clear();
    // createTrigger looks its class up here by name; "NoSuchClass" below fails because this text
    // does not define it.
    ASSERT_EQ(config_test::ParseText(MainConfig(), "class CfgNonAIVehicles { class EmptyDetector {"
                                                   " model = \"\"; simulation = \"detector\"; }; };"),
              0);
    GAIModuleTables().Clear();
    ns_ = new GameDataNamespace(nullptr, "", false);
    // The reference keeps the namespace alive for the raw ns_ that each Run passes on, until
    // TearDown frees it.
    hold_ = ns_;
    // With vars_ as the context's variables, a local such as _t outlives the Run that set it and
    // can be read by the next one.
    state_.BeginContext(&vars_);
  }
  void TearDown() override {
    // Some tests end on a script that failed; the evaluator is global, so the error must not reach
    // the next test.
    state_.SetError(EvalOK);
    state_.EndContext();
    // The values may refer to triggers of this world, so they are dropped before
    // WorldTest::TearDown takes the world down.
    vars_.Clear();
    hold_.Free();
    GAIModuleTables().Clear();
    WorldTest::TearDown();
    VehicleTypes().Clear();
    MainConfig().Clear();
  }
  void Run(const std::string& text) {
    // Clears the last error first, so Error() afterwards speaks of this text alone.
    state_.SetError(EvalOK);
    state_.EvaluateMultiple(text.c_str(), EvalOptions(), ns_);
  }
  // The text of a script value, as str gives it.
  std::string Text(const std::string& expression) {
    // This goes through Run and so replaces the last error: check Error() before calling Text.
    // Strings come back with their quotes, as in "END1".
    Run("_text = str (" + expression + ")");
    GameValue v;
    vars_.VarGet("_text", v);
    return v.GetString().CStr();
  }
  EvalError Error() const { return state_.GetErrorCode(); }
  std::string ErrorText() const { return state_.GetLastErrorText().CStr(); }
  Detector* Trigger() {
    GameValue v;
    vars_.VarGet("_t", v);
    // Gives null when _t holds no Detector, so tests assert on the result before using it.
    return DynCast<Detector>(GetObjectFromValue(v));
  }

  script_test::TestLocalizer texts_;
  GameState& state_ = GGameState();
  GameVarSpace vars_;
  GameDataNamespace* ns_ = nullptr;
  Ref<GameDataNamespace> hold_;
};

TEST_F(TriggerCommandsTest, CreateTriggerPutsATriggerOnTheGroundAndIntoTheSensorsMap) {
  Run(R"(_t = createTrigger ["EmptyDetector", [10, 20, 5]])");
  ASSERT_EQ(Error(), EvalOK) << ErrorText();
  Detector* trigger = Trigger();
  ASSERT_NE(trigger, nullptr);
  // Script positions are [x, z, height] while the world's y points up. The 5 asked for is not
  // kept: the trigger lies at the surface height of (10, 20).
  EXPECT_NEAR(trigger->Position().y, landscape_->SurfaceY(10.0f, 20.0f), 1e-4f);
  ASSERT_EQ(GAIModuleTables().sensorsMap.Size(), 1);
  EXPECT_EQ(GAIModuleTables().sensorsMap[0].GetLink(), trigger);

  // A class that makes nothing, a bad array or a bad position give a null object.
  for (const char* text : {R"(_n = createTrigger ["NoSuchClass", [1, 2]])", R"(_n = createTrigger ["EmptyDetector"])",
                           R"(_n = createTrigger [7, [1, 2]])", R"(_n = createTrigger ["EmptyDetector", "here"])"}) {
    Run(text);
    GameValue v;
    vars_.VarGet("_n", v);
    EXPECT_EQ(GetObjectFromValue(v), nullptr) << text;
  }
  // Still the one from the first script: none of the four failed calls added an entry.
  EXPECT_EQ(GAIModuleTables().sensorsMap.Size(), 1);
}

// Settings read back as the trigger keeps them.
TEST_F(TriggerCommandsTest, SettersAndGettersRoundTrip) {
  Run(R"(_t = createTrigger ["EmptyDetector", [10, 20]])");
  ASSERT_NE(Trigger(), nullptr);
  struct Case {
    std::string set;
    std::string get;
    std::string expected;
  };
  // The rows run in order on one trigger and build on each other: the triggerAttachObject row
  // changes only the source to STATIC and still expects the "EAST D" and false set by the
  // activation row. In the area rows, 50 by 100 at 0 is swapped to 100 by 50 at 90, while 10 by 5
  // keeps its order and 270 reads back as -90.
  const Case cases[] = {
      // The longer half axis comes first, the angle turned by 90 degrees.
      {"_t setTriggerArea [50, 100, 0, false]", "triggerArea _t", "[100,50,90,false]"},
      {"_t setTriggerArea [10, 5, 270, true]", "triggerArea _t", "[10,5,-90,true]"},
      {"_t setTriggerTimeout [5, 10, 7, false]", "triggerTimeout _t", "[5,10,7,false]"},
      {R"(_t setTriggerActivation ["WEST", "EAST D", false])", "triggerActivation _t", R"(["WEST","EAST D",false])"},
      {R"(_t setTriggerStatements ["this && true", "a = 1", "a = 0"])", "triggerStatements _t",
       R"(["this && true","a = 1","a = 0"])"},
      {R"(_t setTriggerText "Call in")", "triggerText _t", R"("Call in")"},
      {R"(_t setTriggerType "WIN")", "triggerType _t", R"("END1")"},
      {"_t triggerAttachObject 1234.4", "triggerActivation _t", R"(["STATIC","EAST D",false])"},
      {"", "triggerActivated _t", "false"},
      {"", "list _t", "[]"},
  };
  for (const Case& c : cases) {
    // A row without a setter only reads the trigger's present state.
    if (!c.set.empty()) {
      Run(c.set);
      EXPECT_EQ(Error(), EvalOK) << c.set << ": " << ErrorText();
    }
    EXPECT_EQ(Text(c.get), c.expected) << c.set;
  }
  // The 1234.4 of the triggerAttachObject row is kept as a whole number.
  EXPECT_EQ(Trigger()->GetAssignedStatic(), 1234);
}

TEST_F(TriggerCommandsTest, AttachingVehiclesFollowsTheVehiclesMap) {
  // _v is a second trigger: a valid object, but not one that can be attached as a vehicle.
  Run(R"(_t = createTrigger ["EmptyDetector", [10, 20]]; _v = createTrigger ["EmptyDetector", [30, 20]];)");
  Detector* trigger = Trigger();
  ASSERT_NE(trigger, nullptr);
  // Not an armed entity: attaching it is attaching nothing.
  Run(R"(_t setTriggerActivation ["WEST", "PRESENT", true]; _t triggerAttachVehicle [_v])");
  EXPECT_EQ(Text("triggerActivation _t"), R"(["WEST","PRESENT",true])");
  EXPECT_EQ(trigger->GetAssignedVehicle(), -1);
  // A VEHICLE trigger detached becomes NONE.
  trigger->AssignVehicleIndex(0);
  Run(R"(_t setTriggerActivation ["VEHICLE", "PRESENT", true]; _t triggerAttachVehicle [])");
  EXPECT_EQ(Text("triggerActivation _t"), R"(["NONE","PRESENT",true])");
  EXPECT_EQ(Text("triggerAttachedVehicle _t"), "<NULL-object>");
}

TEST_F(TriggerCommandsTest, BadArraysReportTheirErrorsAndChangeNothing) {
  Run(R"(_t = createTrigger ["EmptyDetector", [10, 20]])");
  ASSERT_NE(Trigger(), nullptr);
  // The timeout differs in all four elements from the bad [5, 10, "7", false] below, so even a
  // partly applied array would show.
  Run(R"(_t setTriggerText "before"; _t setTriggerTimeout [1, 2, 3, true])");
  struct Case {
    std::string text;
    EvalError error;
    std::string message;
  };
  // An empty message means the text is not compared. The unknown name "NOBODY" raises no error,
  // and the source reads back as NONE below.
  const Case cases[] = {
      {"_t triggerAttachVehicle [player, player]", EvalDim, "2 elements provided, 1 expected"},
      {R"(_t setSoundEffect ["a", "b", "c"])", EvalDim, "3 elements provided, 4 expected"},
      {"_t setTriggerTimeout [5, 10, \"7\", false]", EvalType, ""},
      {"west setEffectCondition \"true\"", EvalType, ""},
      {R"(_t setTriggerActivation ["NOBODY", "PRESENT", true])", EvalOK, ""},
  };
  for (const Case& c : cases) {
    Run(c.text);
    EXPECT_EQ(Error(), c.error) << c.text;
    if (!c.message.empty()) {
      EXPECT_NE(ErrorText().find(c.message), std::string::npos) << ErrorText();
    }
  }
  EXPECT_EQ(Text("triggerTimeout _t"), "[1,2,3,true]");
  EXPECT_EQ(Text("triggerActivation _t"), R"(["NONE","PRESENT",true])");
  // The three-element sound array must not have stored even its first name.
  EXPECT_STRNE(Trigger()->GetEffects().sound.CStr(), "a");

  // Anything that is not a trigger: setters leave it, getters answer empty.
  Run(R"(objNull setTriggerText "x"; _a = triggerArea objNull)");
  EXPECT_EQ(Error(), EvalOK) << ErrorText();
  EXPECT_EQ(Text("triggerArea objNull"), "[]");
  EXPECT_EQ(Text("triggerText objNull"), R"("")");
}

TEST_F(TriggerCommandsTest, EffectCommandsSetTheTriggersEffects) {
  // The four sound names differ, so a mix-up between sound, voice, soundEnv and soundDet would
  // show.
  Run(R"(_t = createTrigger ["EmptyDetector", [10, 20]];
         _t setSoundEffect ["Alarm", "Voice1", "Wind", "Siren"];
         _t setMusicEffect "Track1";
         _t setTitleEffect ["TEXT", "PLAIN DOWN", "Hello"];
         _t setEffectCondition "alive player")");
  ASSERT_EQ(Error(), EvalOK) << ErrorText();
  const ArcadeEffects& e = Trigger()->GetEffects();
  EXPECT_STREQ(e.sound.CStr(), "Alarm");
  EXPECT_STREQ(e.voice.CStr(), "Voice1");
  EXPECT_STREQ(e.soundEnv.CStr(), "Wind");
  EXPECT_STREQ(e.soundDet.CStr(), "Siren");
  EXPECT_STREQ(e.track.CStr(), "Track1");
  EXPECT_EQ(e.titleType, TitleText);
  EXPECT_EQ(e.titleEffect, TitPlainDown);
  EXPECT_STREQ(e.title.CStr(), "Hello");
  EXPECT_STREQ(e.condition.CStr(), "alive player");
}

// A trigger's music effect through the world: a "CfgMusic" track becomes the scene's one music
// wave (non-positional, of the music kind), "$NONE$" leaves it playing, "$STOP$" stops it, and a
// track no configuration has is reported and changes nothing.
TEST_F(TriggerCommandsTest, TheMusicEffectPlaysAndStopsTheScenesMusic) {
  // EmptyDetector is repeated beside the tracks, so createTrigger finds it whether this text adds
  // to SetUp's configuration or replaces it.
  ASSERT_EQ(config_test::ParseText(MainConfig(), "class CfgNonAIVehicles { class EmptyDetector { model = \"\";"
                                                 " simulation = \"detector\"; }; };"
                                                 " class CfgMusic { class Track1 { sound[] = {\"music\\track1\", 0.5, 1}; };"
                                                 " class Track2 { sound[] = {\"music\\track2.ogg\", 1, 1}; }; };"),
            0);
  SoundScene& scene = GetSoundScene();
  // The sound scene is shared, so music left from before would disturb the checks on
  // scene.Music().
  scene.StopMusic();
  Run(R"(_t = createTrigger ["EmptyDetector", [10, 20]]; _t setTriggerStatements ["true", "", ""])");
  ASSERT_EQ(Error(), EvalOK) << ErrorText();
  Detector* trigger = Trigger();
  ASSERT_NE(trigger, nullptr);
  // A failed ASSERT in here leaves only the lambda: the trigger is not activated, but the test
  // goes on.
  auto playTrack = [&](const char* track) {
    Run(std::string("_t setMusicEffect \"") + track + "\"");
    ASSERT_EQ(Error(), EvalOK) << ErrorText();
    trigger->Activate(nullptr);
  };
  playTrack("Track1");
  // Holding a reference lets the test ask the wave whether it was terminated after the scene has
  // moved on to Track2.
  Ref<AbstractWave> first(scene.Music());
  ASSERT_NE(first, nullptr);
  // Track1 names its file without an extension and gets ".wss"; Track2 below keeps its own ".ogg".
  // The volume is the 0.5 of the sound array.
  EXPECT_STREQ(first->Name().CStr(), "music\\track1.wss");
  EXPECT_FLOAT_EQ(first->Volume(), 0.5f);
  EXPECT_FALSE(first->IsPositional());
  EXPECT_FALSE(first->IsLooped());
  EXPECT_EQ(first->Kind(), SoundScene::kMusicKind);
  playTrack("$NONE$");
  EXPECT_EQ(scene.Music(), first.GetRef());
  EXPECT_FALSE(first->IsTerminated());
  {
    // The recorder lives only for this block, so the log must hold exactly the one line about the
    // missing track.
    test_support::RecordingFrameFunctions rec;
    playTrack("NoSuchTrack");
    EXPECT_EQ(rec.Logs(), std::vector<std::string>{"Music NoSuchTrack not found"});
  }
  EXPECT_EQ(scene.Music(), first.GetRef());
  playTrack("Track2");
  ASSERT_NE(scene.Music(), nullptr);
  EXPECT_STREQ(scene.Music()->Name().CStr(), "music\\track2.ogg");
  EXPECT_TRUE(first->IsTerminated()) << "one music at a time";
  Ref<AbstractWave> second(scene.Music());
  playTrack("$STOP$");
  EXPECT_EQ(scene.Music(), nullptr);
  EXPECT_TRUE(second->IsTerminated());
}

}  // namespace

namespace {

// setTargetAge: every playing centre that does not know the entity learns it as seen that long
// ago; a centre that knows it keeps its record.
TEST_F(TriggerCommandsTest, SetTargetAgeTellsTheCentresThatDoNotKnowTheObject) {
  struct Case {
    const char* age;
    float seconds;
    float accuracy;
  };
  // "unknown" gives the same as "120 MIN", 7200 seconds and accuracy 0, while a name that is not
  // recognised acts like "ACTUAL".
  const Case cases[] = {{"ACTUAL", 0.0f, 1.0f}, {"10 MIN", 600.0f, 1.0f}, {"120 MIN", 7200.0f, 0.0f},
                        {"unknown", 7200.0f, 0.0f}, {"no such age", 0.0f, 1.0f}};
  Ref<AICenter> west(new AICenter(TWest, 1));
  Ref<AICenter> east(new AICenter(TEast, 1));
  world_->SetCenter(west.GetRef());
  world_->SetCenter(east.GetRef());
  Ref<EntityAIType> type(new EntityAIType("tank"));
  for (const Case& c : cases) {
    // Each case needs a new tank: west would keep its record of an earlier one and ignore the next
    // age.
    Ref<EntityAI> tank(new EntityAI(type.GetRef()));
    tank->SetTargetSide(TEast);
    // East knows the tank before the command runs, so its record must still say 30 seconds ago at
    // the end, whatever age was set.
    east->AddKnownTarget(tank.GetRef(), 30.0f);
    vars_.VarSet("_tank", CreateGameObject(tank.GetRef()), false);
    Run(std::string("_tank setTargetAge \"") + c.age + "\"");
    ASSERT_EQ(Error(), EvalOK) << ErrorText();
    const AITargetInfo* learnt = west->FindTargetInfo(tank.GetRef());
    ASSERT_NE(learnt, nullptr) << c.age;
    EXPECT_EQ(learnt->time, now - c.seconds) << c.age;
    EXPECT_FLOAT_EQ(learnt->accuracySide, c.accuracy) << c.age;
    EXPECT_EQ(learnt->side, TEast);
    EXPECT_EQ(east->FindTargetInfo(tank.GetRef())->time, now - 30.0f) << c.age;
  }
  world_->DeleteCenter(TWest);
  world_->DeleteCenter(TEast);
}

}  // namespace
