/*
 * Checks how Input reads key bindings, conflict groups, controller schemes and profile settings,
 * and how it writes them back. LoadKeyDefaults comes first and takes the default keys and groups
 * from the configuration; LoadControls then applies a profile and loads the controller scheme it
 * names. SaveControls writes a profile that LoadControls can read again. A bound key is one number
 * with the modifier in the top byte, so modifier 29 with key 17 is 29 * 2^24 + 17. Bad entries are
 * reported as messages, which the tests catch with a recorder.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/input/input.hpp"
#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "input_test_support.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

using input_test::ParseText;
using test_support::RecordingFrameFunctions;
using test_support::TempDir;

// Mixes valid entries with broken ones on purpose: unknown action and group names, arrays of the
// wrong size, a repeated image id and an empty response curve. The tests depend on these exact
// entries, so a change here shifts several expectations at once.
const char* const kMainConfig = R"(
DoubleTapAndHoldActions[] = {"moveforward", "NoSuchAction"};
class CfgDefaultKeysMapping {
  MoveForward[] = {17, {29, 17}};
  MoveBack[] = {{29, 65536}, {29, 65537}, 31};
  TurnLeft[] = {{29}, {}, {1, 2, 3}};
  Fire[] = {0x10000, 0x30008, 0x20001};
  NoSuchAction[] = {5};
};
class UserActionsConflictGroups {
  class ActionGroups {
    Moving[] = {"MoveForward", "MoveBack"};
    Turning[] = {"TurnLeft", "TurnRight", "Unknown"};
  };
  class CollisionGroups {
    Basic[] = {"Moving", "Turning"};
  };
  class Exceptions {
    Pair[] = {"MoveForward", "TurnLeft"};
  };
};
class UserActionGroups {
  class Basic { name = "$STR_BASIC"; group[] = {"Fire", "Bogus", "MoveBack"}; };
};
class RscButtonImages {
  class A { id = 7; image = "a.paa"; size = "1"; };
  class B { id = 7; image = "b.paa"; size = "2"; };
};
class ControllerSchemes {
  defaultScheme = "Default";
  class Default {
    class Gamepad {
      class Actions {
        HeliForward[] = {{0x50010}, 0.2, {"Gamma", 1, 2}, "HeliBack"};
        class Fire { keys[] = {0x50001}; deadZone = 0.1; curveMedium[] = {"Gamma", 1, 1}; };
      };
    };
    class Vehicles {
      class Characters { axisY = 0; };
      class Aircraft { axisY = 1; class Gamepad { class Actions {
        HeliForward[] = {{0x50011}, 0, {}, "HeliBack"};
      }; }; };
    };
  };
  class Other { class Vehicles { class Characters { axisY = 0; }; }; };
};
)";

// Each test starts with the defaults of kMainConfig loaded and no profile applied.
class InputBindingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    cfg_ = ParseText(kMainConfig);
    input_ = std::make_unique<Input>();
    input_->LoadKeyDefaults(*cfg_);
  }
  std::unique_ptr<ParamFile> cfg_;
  std::unique_ptr<Input> input_;
};

TEST_F(InputBindingsTest, DefaultMappingForms) {
  // The recorder has to exist before the load whose messages it should catch. SetUp has already
  // loaded input_, hence a second Input.
  RecordingFrameFunctions rec;
  auto fresh = std::make_unique<Input>();
  fresh->LoadKeyDefaults(*cfg_);
  const int move = FindUserAction("MoveForward");
  // A plain number is a key alone; a pair is a modifier and a key.
  EXPECT_EQ(fresh->GetDefaultKeys(move), (std::vector<InputCode>{17, 29u * (1u << 24) + 17}));
  // Mouse button 0 under a modifier becomes class 0x11; a key above 0x10000 is dropped.
  EXPECT_EQ(fresh->GetDefaultKeys(FindUserAction("MoveBack")), (std::vector<InputCode>{29u * (1u << 24) + 0x110000, 31}));
  // Other array sizes report and still keep a code: one element as it is, three or more as
  // first * 2^24 + second; an empty array is dropped.
  EXPECT_EQ(fresh->GetDefaultKeys(FindUserAction("TurnLeft")), (std::vector<InputCode>{29, (1u << 24) + 2}));
  EXPECT_TRUE(rec.AnyContains("Wrong entry inside CfgDefaultKeysMapping: action = \"MoveBack\""));
  EXPECT_TRUE(rec.AnyContains("Wrong entry inside CfgDefaultKeysMapping: action = \"TurnLeft\""));
  // The configuration spells this action in lower case and also lists an unknown one: case does
  // not matter, and the unknown name is skipped.
  EXPECT_TRUE(fresh->IsDoubleTapAndHold(move));
  EXPECT_FALSE(fresh->IsDoubleTapAndHold(FindUserAction("MoveBack")));
}

TEST_F(InputBindingsTest, TableNamesKeysAndLookups) {
  EXPECT_STREQ(GetUserActionDesc(0)->name, "MoveForward");
  EXPECT_STREQ(GetUserActionDesc(228)->name, "User20");
  // The last action is 228. One past the end gives null, so a caller looping over the table can
  // stop there.
  EXPECT_EQ(GetUserActionDesc(229), nullptr);
  EXPECT_EQ(FindUserAction("heliforward"), 123);
  EXPECT_EQ(FindUserAction("Nope"), kNoUserAction);
  // The lock-target actions the armed and crewed vehicle types name by number.
  EXPECT_EQ(FindUserAction("LockTargets"), EntityAIType::kLockTargetsAction);
  EXPECT_EQ(FindUserAction("VehLockTargets"), TransportType::kVehLockTargetsAction);
  struct Case {
    const char* name;
    const char* key;
  };
  // The display key cannot be worked out from the name alone: MoveFastForward and AimHeadLeft use
  // other words than their names.
  const Case cases[] = {
      {"MoveForward", "STR_USRACT_MOVE_FORWARD"},
      {"BrakTerrainRaise10cm", "STR_USRACT_BRAK_TERRAIN_RAISE_10CM"},
      {"MoveFastForward", "STR_USRACT_FAST_FORWARD"},
      {"AimHeadLeft", "STR_USRACT_LOOK_LEFT"},
      {"BrakMagnetizeYFixed", "STR_USRACT_BRAK_MAGNETIZE_YFIXED"},
      {"Diary", "STR_USRACT_DIARY"},
      {"User12", "STR_USRACT_USER_12"},
  };
  for (const Case& c : cases) EXPECT_STREQ(GetUserActionDesc(FindUserAction(c.name))->displayNameKey, c.key) << c.name;
}

TEST_F(InputBindingsTest, GroupsConflictsAndButtonImages) {
  const int fwd = FindUserAction("MoveForward"), back = FindUserAction("MoveBack");
  const int left = FindUserAction("TurnLeft"), right = FindUserAction("TurnRight");
  // Basic sets the groups Moving and Turning against each other, so an action of one conflicts
  // with an action of the other.
  EXPECT_TRUE(input_->AreActionsInConflict(fwd, right));
  EXPECT_TRUE(input_->AreActionsInConflict(back, left));
  EXPECT_FALSE(input_->AreActionsInConflict(fwd, left));  // the exception wins
  // Fire is in neither group, so it conflicts with nothing here.
  EXPECT_FALSE(input_->AreActionsInConflict(fwd, FindUserAction("Fire")));
  ASSERT_EQ(input_->GetActionGroups().size(), 1u);
  EXPECT_EQ(input_->GetActionGroups()[0].name, "$STR_BASIC");
  // The unknown name Bogus is left out, and the others keep their order.
  EXPECT_EQ(input_->GetActionGroups()[0].actions, (std::vector<int>{FindUserAction("Fire"), back}));
  // Two images share id 7 and the later one wins. An id with no image gives an entry whose own id
  // is -1.
  EXPECT_EQ(input_->GetButtonImage(7).image, "b.paa");
  EXPECT_EQ(input_->GetButtonImage(8).id, -1);
}

TEST_F(InputBindingsTest, ProfileRoundTripThroughTheWriter) {
  RecordingFrameFunctions rec;
  const std::string profileText = R"(
controller = "Default";
sensitivity = "High";
customScheme = 0;
keyMoveForward[] = {528, -1, 30};
joystickSensitivity[] = {0.5, 0, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 4};
class ControllerSchemes { Aircraft[] = {"", 1}; };
)";
  auto profile = ParseText(profileText);
  input_->LoadControls(*profile, *cfg_);
  const int move = FindUserAction("MoveForward");
  // An old-style code is converted: 528 is 2 * 256 + 16, which becomes modifier 0x9D with key 16.
  // The -1 is an empty place and is dropped.
  EXPECT_EQ(input_->UserBinding(move).keys, (std::vector<InputCode>{0x9Du * (1u << 24) + 16, 30}));
  EXPECT_EQ(input_->sensitivity, 2);
  EXPECT_FALSE(input_->customScheme);
  // The profile has no smoothing entry, so this is the default. It is changed to 12 below to see
  // that a saved value comes back.
  EXPECT_EQ(input_->mouseSmoothing, 30);
  // The profile stores a sensitivity and the input keeps its reciprocal as exponent: 1 / 0.5 = 2.
  EXPECT_FLOAT_EQ(input_->joystickExponents[0], 2.0f);
  // A stored 0 stays infinite as stored, is evaluated through a clamped exponent.
  EXPECT_TRUE(std::isinf(input_->joystickExponents[1]));
  EXPECT_FLOAT_EQ(Input::EvaluatedExponent(input_->joystickExponents[1]), 16.0f);
  // Both ends are limited, to 1/16 and 16, so neither 0 nor infinity reaches the curve.
  EXPECT_FLOAT_EQ(Input::EvaluatedExponent(0.0f), 1.0f / 16);

  // Save into a file through the configuration writer, read it back.
  TempDir dir;
  ParamFile out;
  input_->mouseSmoothing = 12;
  // Quotes inside the name check that the writer escapes them and the parser undoes it.
  input_->controller = "Name with \"quotes\"";
  input_->SaveControls(out);
  const std::string path = dir.Str() + "/profile.cfg";
  ASSERT_EQ(out.SaveToFile(path.c_str()), 0);
  const std::string written = dir.ReadFile("profile.cfg");
  EXPECT_NE(written.find("sensitivity=\"High\""), std::string::npos) << written;
  ParamFile back;
  back.Parse(path.c_str());
  EXPECT_EQ(std::string(back.FindEntry("controller")->GetValue().CStr()), "Name with \"quotes\"");
  ParamEntryPtr sens = back.FindEntry("joystickSensitivity");
  ASSERT_EQ(sens->GetSize(), 16);
  EXPECT_FLOAT_EQ(sens->operator[](0).GetFloat(), 0.5f);
  // The infinite exponent is written as 1 / infinity = 0, so the player's 0 survives the round
  // trip.
  EXPECT_FLOAT_EQ(sens->operator[](1).GetFloat(), 0.0f);
  EXPECT_FLOAT_EQ(sens->operator[](15).GetFloat(), 4.0f);
  // The last action of the table is written too, although the test never bound it.
  EXPECT_TRUE(back.FindEntry("keyUser20").NotNull());

  auto again = std::make_unique<Input>();
  again->LoadKeyDefaults(*cfg_);
  again->LoadControls(back, *cfg_);
  EXPECT_EQ(again->UserBinding(move).keys, input_->UserBinding(move).keys);
  EXPECT_EQ(again->mouseSmoothing, 12);
  // Stored as 4 and read back as its reciprocal, 0.25.
  EXPECT_FLOAT_EQ(again->joystickExponents[15], 0.25f);
  // The reversed axis is kept per vehicle kind, and only for the kind the profile names.
  ASSERT_EQ(again->axisYOverrides.size(), 1u);
  EXPECT_EQ(again->axisYOverrides[0].kind, "Aircraft");
  EXPECT_TRUE(again->axisYOverrides[0].reversed);
}

TEST_F(InputBindingsTest, ResetControlsRestoresDefaults) {
  auto profile = ParseText("keyMoveForward[] = {30};\nsensitivity = \"Low\";\ncustomScheme = 0;\nvibrations = 0;\n");
  input_->LoadControls(*profile, *cfg_);
  // Proves that a scheme was loaded, as the empty list checked after the reset would mean nothing
  // otherwise.
  ASSERT_FALSE(input_->GetSchemeSets().empty());
  input_->ResetControls(cfg_.get());
  EXPECT_EQ(input_->UserBinding(0).keys, input_->GetDefaultKeys(0));
  EXPECT_TRUE(input_->customScheme);
  EXPECT_TRUE(input_->vibrations);
  EXPECT_EQ(input_->sensitivity, 1);
  EXPECT_EQ(input_->controller, "Default");
  EXPECT_TRUE(input_->GetSchemeSets().empty());
  // A null configuration is accepted, and the controller name stays as it was.
  input_->ResetControls(nullptr);
  EXPECT_EQ(input_->controller, "Default");
}

TEST_F(InputBindingsTest, SchemeFallbackKindsAndReversedAxis) {
  // Must be in place before LoadControls, which reports the missing scheme.
  RecordingFrameFunctions rec;
  auto profile = ParseText("controller = \"Missing\";\ncustomScheme = 0;\nclass ControllerSchemes { Aircraft[] = {\"\", 1}; };\n");
  input_->LoadControls(*profile, *cfg_);
  EXPECT_TRUE(rec.AnyContains("Controller scheme Missing not found"));
  EXPECT_EQ(input_->controller, "Default");
  const auto& sets = input_->GetSchemeSets();
  // One set for each vehicle class of the scheme, in configuration order: Characters, then
  // Aircraft. Each starts from the scheme's base bindings and lays its own entries over them.
  ASSERT_EQ(sets.size(), 2u);
  const int fwd = FindUserAction("HeliForward"), back = FindUserAction("HeliBack");
  const int fire = FindUserAction("Fire");
  // Characters: base bindings, not reversed.
  EXPECT_EQ(sets[0].tables[0][fwd].keys, (std::vector<InputCode>{0x50010}));
  EXPECT_FLOAT_EQ(sets[0].tables[0][fwd].deadZone, 0.2f);
  EXPECT_EQ(sets[0].tables[0][fire].keys, (std::vector<InputCode>{0x50001}));
  // Aircraft, reversed: its own entry drives HeliBack; HeliForward keeps the base copy; the
  // empty curve array reports.
  EXPECT_EQ(sets[1].kind, "Aircraft");
  // The fourth element of an entry names the opposite action. The profile's 1 reverses Aircraft,
  // so key 0x50011 lands on HeliBack.
  EXPECT_EQ(sets[1].tables[0][back].keys, (std::vector<InputCode>{0x50011}));
  EXPECT_EQ(sets[1].tables[0][fwd].keys, (std::vector<InputCode>{0x50010}));
  EXPECT_TRUE(rec.AnyContains("Gamepad/HeliForward is not valid response curve"));

  ParamFile saved;
  input_->SaveControls(saved);
  // The scheme that was found is saved, not the missing name the profile asked for.
  EXPECT_EQ(std::string(saved.FindEntry("controller")->GetValue().CStr()), "Default");

  // With no scheme to fall back on, the sets loaded before are cleared, so no stale bindings
  // remain.
  auto none = ParseText("class ControllerSchemes {};\n");
  input_->LoadControllerScheme(*none);
  EXPECT_TRUE(rec.AnyContains("No controller scheme found in ControllerSchemes"));
  EXPECT_TRUE(input_->GetSchemeSets().empty());
}

TEST_F(InputBindingsTest, JoystickDefaultsMoveToTheNewOffset) {
  ParamFile profile;
  // This offset adds nothing, and the profile stays without entries.
  input_->AddJoystickDefaults(255, profile, *cfg_);
  EXPECT_EQ(profile.GetEntryCount(), 0);
  input_->AddJoystickDefaults(512, profile, *cfg_);
  const int fire = FindUserAction("Fire");
  // The two joystick codes are added again, moved up by 512: 0x30008 becomes 0x30208 and 0x20001
  // becomes 0x20201. The mouse button 0x10000 is not copied, and the old codes stay in front.
  EXPECT_EQ(input_->UserBinding(fire).keys, (std::vector<InputCode>{0x10000, 0x30008, 0x20001, 0x30208, 0x20201}));
  EXPECT_EQ(profile.FindEntry("keyFire")->GetSize(), 5);
}

// A game controller that records the scheme classes handed to it.
class RecordingPad : public InputFunctions {
public:
  bool GameControllerPresent() const override { return present; }
  void GameControllerReadScheme(const ParamClass& scheme) override { schemes.push_back(scheme.GetKey()); }
  void HeadTrackersSwitched(bool trackIR, bool freeTrack) override { trackers.push_back({trackIR, freeTrack}); }
  bool present = true;
  std::vector<std::string> schemes;
  std::vector<std::pair<bool, bool>> trackers;
};

TEST_F(InputBindingsTest, SchemeAndHeadTrackerSwitchesReachTheDeviceLayers) {
  RecordingPad pad;
  // The pad is a local object, so the global pointer must go back before the test ends.
  InputFunctions* saved = GInputFunctions;
  GInputFunctions = &pad;
  input_->controller = "Other";
  input_->LoadControllerScheme(*cfg_);
  // Without a pad present the scheme is still loaded but not handed on, so Default must not show
  // up in the record.
  pad.present = false;
  input_->controller = "Default";
  input_->LoadControllerScheme(*cfg_);
  // The profile's head-tracker switches reach the head-tracker layer; missing means on.
  auto profile = ParseText("trackIR = 0;\n");
  input_->LoadControls(*profile, *cfg_);
  GInputFunctions = saved;
  // The pad is already absent when LoadControls runs, so that load adds no scheme, yet it passes
  // on the head-tracker switches once.
  EXPECT_EQ(pad.schemes, (std::vector<std::string>{"Other"}));
  EXPECT_EQ(pad.trackers, (std::vector<std::pair<bool, bool>>{{false, true}}));
}

TEST_F(InputBindingsTest, BindingsByNameAndSystemSettings) {
  const ActionBinding* lists[2] = {};
  // The return value counts the lists filled in, and the name matches regardless of case. An
  // unknown or null name gives 0.
  ASSERT_EQ(input_->FindActionBindings("moveforward", lists), 1);
  EXPECT_EQ(lists[0]->keys, input_->UserBinding(FindUserAction("MoveForward")).keys);
  EXPECT_EQ(input_->FindActionBindings("NoSuchAction", lists), 0);
  EXPECT_EQ(input_->FindActionBindings(nullptr, lists), 0);

  struct Case {
    int delay, speed, doubleClick;
    uint32_t repeatDelay, repeatInterval, doubleClickMs, clickLimit;
  };
  // The delay is (n + 1) * 250 ms, so 1 gives 500. The interval is 400 - 12 * speed, so 31 gives
  // 28. The click limit is half the double-click time but at most 200: 300 gives 150, 500 gives
  // 200.
  const Case cases[] = {
      {1, 31, 500, 500, 28, 500, 200},
      {0, 0, 300, 250, 400, 300, 150},
      {3, 40, 1000, 1000, 0, 1000, 200},  // a speed past the system's range stops at 0
      {-1, -1, -1, 500, 250, 1000, 200},  // not told: the defaults, the last double-click time
  };
  // The rows run on the same Input in order: the last one expects the 1000 ms double-click time
  // left by the row before it.
  for (const Case& c : cases) {
    input_->SetSystemInputSettings(c.delay, c.speed, c.doubleClick, true);
    EXPECT_EQ(input_->keyRepeatDelayMs, c.repeatDelay) << c.delay;
    EXPECT_EQ(input_->keyRepeatIntervalMs, c.repeatInterval) << c.speed;
    EXPECT_EQ(input_->doubleClickMs, c.doubleClickMs) << c.doubleClick;
    EXPECT_EQ(input_->mouseClickLimitMs, c.clickLimit) << c.doubleClick;
  }
  EXPECT_TRUE(input_->mouseButtonsSwapped);
}

TEST(InputGlobal, ExistsFromStartWithTheCustomScheme) {
  EXPECT_TRUE(GInput().customScheme);
  // Both calls must give the same object, as settings made through one reference have to be seen
  // through the next.
  EXPECT_EQ(&GInput(), &GInput());
}

}  // namespace
