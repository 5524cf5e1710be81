#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/input/input.hpp"
#include "config/files/param_file.hpp"
#include "input_test_support.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

using input_test::ParseText;

constexpr InputCode kW = 17;
constexpr InputCode kLeftCtrl = 29;
constexpr InputCode kCtrlW = (kLeftCtrl << 24) | kW;

// A game controller of type 0 under the scheme's "Characters" kind.
class PadPresent : public InputFunctions {
public:
  bool GameControllerPresent() const override { return true; }
};

class InputEvaluationTest : public ::testing::Test {
protected:
  void SetUp() override { input_ = std::make_unique<Input>(); }
  void Bind(const char* action, std::initializer_list<InputCode> codes) {
    input_->UserBinding(FindUserAction(action)).keys.assign(codes);
  }
  InputKeyState& Key(InputCode k) { return input_->state.keys[k]; }
  // A frame boundary as the device processing and the world step make it.
  void NextFrame() {
    input_->MoveLevels();
    input_->AgeCombinations();
    input_->ClearConsumed();
    input_->ClearUsedInputs();
  }
  std::unique_ptr<Input> input_;
};

TEST_F(InputEvaluationTest, HigherLevelWinsFromTheNextFrame) {
  const int action = FindUserAction("Fire");
  Bind("Fire", {kW});
  Key(kW).value = 1;
  EXPECT_FLOAT_EQ(input_->GetActionValue(action, true, 1, 1), 1.0f);
  EXPECT_FLOAT_EQ(input_->GetActionValue(action, true, 1, 2), 0.0f);
  NextFrame();
  EXPECT_FLOAT_EQ(input_->GetActionValue(action, true, 1, 1), 0.0f);
  EXPECT_FLOAT_EQ(input_->GetActionValue(action, true, 1, 2), 1.0f);
  NextFrame();  // the level-2 consumer stops asking; its last request still holds this frame
  EXPECT_FLOAT_EQ(input_->GetActionValue(action, true, 1, 1), 0.0f);
  NextFrame();
  EXPECT_FLOAT_EQ(input_->GetActionValue(action, true, 1, 1), 1.0f);
}

TEST_F(InputEvaluationTest, CombinationWithModifierHidesThePlainKey) {
  Bind("Fire", {kCtrlW});
  Bind("Action", {kW});
  const int combo = FindUserAction("Fire"), plain = FindUserAction("Action");
  Key(kW).value = 1;
  EXPECT_FLOAT_EQ(input_->GetActionValue(combo), 0.0f);  // Control is up
  EXPECT_FLOAT_EQ(input_->GetActionValue(plain), 1.0f);
  Key(kLeftCtrl).value = 1;
  EXPECT_FLOAT_EQ(input_->GetActionValue(combo), 1.0f);
  EXPECT_FLOAT_EQ(input_->GetActionValue(plain), 0.0f);
  NextFrame();  // no Ctrl+W query any more: the combination is kept one more frame
  EXPECT_FLOAT_EQ(input_->GetActionValue(plain), 0.0f);
  NextFrame();
  EXPECT_FLOAT_EQ(input_->GetActionValue(plain), 1.0f);
}

TEST_F(InputEvaluationTest, DoubleTapCodesAndTheHoldMark) {
  auto cfg = ParseText("DoubleTapAndHoldActions[] = {\"MoveForward\"};\n");
  input_->LoadKeyDefaults(*cfg);
  Bind("MoveForward", {256 + kW});
  Bind("MoveBack", {256 + kW});
  Key(kW).value = 1;
  EXPECT_FLOAT_EQ(input_->GetActionValue(FindUserAction("MoveForward")), 0.0f);
  Key(kW).doubleTap = true;
  EXPECT_FLOAT_EQ(input_->GetActionValue(FindUserAction("MoveBack")), 1.0f);
  EXPECT_FALSE(Key(kW).doubleTapHold);  // MoveBack has no hold flag
  EXPECT_FLOAT_EQ(input_->GetActionValue(FindUserAction("MoveForward")), 1.0f);
  EXPECT_TRUE(Key(kW).doubleTapHold);
}

TEST_F(InputEvaluationTest, TriggerConsumeUsedSwallowAndBlock) {
  Bind("Fire", {kW});
  Bind("Action", {kW});
  const int fire = FindUserAction("Fire"), act = FindUserAction("Action");
  Key(kW).value = 1;
  Key(kW).pressed = true;
  EXPECT_TRUE(input_->IsActionTriggered(fire, true));
  EXPECT_FALSE(input_->IsActionTriggered(fire));  // consumed for this frame
  // A marked query claims the key at its level: the other action no longer sees it.
  EXPECT_TRUE(input_->IsActionTriggered(act, false, true, true));
  EXPECT_FALSE(input_->IsActionTriggered(act));
  NextFrame();
  EXPECT_TRUE(input_->IsActionTriggered(fire, false, true, false, 1, true));
  EXPECT_FLOAT_EQ(input_->GetActionValue(act), 0.0f);  // swallowed until released
  input_->Unswallow(kW);
  EXPECT_FLOAT_EQ(input_->GetActionValue(act), 1.0f);
  input_->blockCounter = 1;
  EXPECT_FLOAT_EQ(input_->GetActionValue(act), 0.0f);
  EXPECT_FLOAT_EQ(input_->GetActionValue(act, false), 1.0f);
  EXPECT_TRUE(input_->IsActionActive(act, false));
  input_->blockCounter = 0;
}

TEST_F(InputEvaluationTest, AnalogSourcesScalesAndDeadZone) {
  const int aimLeft = FindUserAction("AimLeft");
  Bind("AimLeft", {MakeInputCode(0, kDeviceMouseAxis, 0), MakeInputCode(0, kDeviceJoystickAxis, 0x100)});
  input_->state.mouseAxes[0] = 3;
  ActionValue mouse = input_->GetActionValueRaw(aimLeft, true, false, 1, 1);
  EXPECT_FLOAT_EQ(mouse.scale, 1.0f);
  EXPECT_FLOAT_EQ(mouse.Evaluate(1), 1.0f);
  input_->state.mouseAxes[0] = 0;
  InputJoystickState stick;
  stick.offset = 256;
  stick.axes[0] = 0.9f;
  stick.exponentCount = 16;
  for (float& e : stick.exponents) e = 1;
  input_->state.joysticks.push_back(stick);
  ActionValue joy = input_->GetActionValueRaw(aimLeft, true, false, 1, 1);
  EXPECT_FLOAT_EQ(joy.scale, 1.0f / 3);
  EXPECT_NEAR(joy.Evaluate(1), 0.3f, 1e-6f);
  // A stored sensitivity of 0 (infinite exponent) still leaves a live axis at full deflection.
  input_->state.joysticks[0].exponents[0] = 1.0f / 0.0f;
  input_->state.joysticks[0].axes[0] = 1.0f;
  EXPECT_NEAR(input_->GetActionValue(aimLeft), 1.0f / 3, 1e-6f);
  input_->state.joysticks[0].mode = 2;
  EXPECT_FLOAT_EQ(input_->GetActionValue(aimLeft), 0.0f);
}

TEST_F(InputEvaluationTest, SchemeGamepadDeadZoneAndCustomSchemeSwitch) {
  auto cfg = ParseText(R"(
class ControllerSchemes { defaultScheme = "Pad"; class Pad {
  class Gamepad { class Actions { MoveForward[] = {{0x50002}, 0.2}; }; };
  class Vehicles { class Characters { axisY = 0; }; };
}; };
)");
  auto profile = ParseText("customScheme = 0;\n");
  input_->LoadControls(*profile, *cfg);
  PadPresent pad;
  InputFunctions* saved = GInputFunctions;
  GInputFunctions = &pad;
  input_->state.controllerValues[2] = 0.6f;
  EXPECT_NEAR(input_->GetActionValue(FindUserAction("MoveForward")), 0.5f, 1e-6f);
  input_->customScheme = true;
  EXPECT_FLOAT_EQ(input_->GetActionValue(FindUserAction("MoveForward")), 0.0f);
  GInputFunctions = saved;
}

TEST_F(InputEvaluationTest, AxisOfTwoFullActionsIsZeroWithThePositiveCurve) {
  Bind("AimLeft", {MakeInputCode(0, kDeviceMouseAxis, 0)});
  Bind("AimRight", {MakeInputCode(0, kDeviceMouseAxis, 1)});
  input_->state.mouseAxes[0] = 3;
  input_->state.mouseAxes[1] = 3;
  ActionValue axis = input_->GetActionAxis(FindUserAction("AimRight"), FindUserAction("AimLeft"));
  EXPECT_FLOAT_EQ(axis.value, 0.0f);
  EXPECT_EQ(axis.curve.GetRef(), input_->MouseCurve(FindUserAction("AimRight")).curve.GetRef());
}

TEST(ActionValueEvaluate, OffsetFormTable) {
  struct Case {
    float value, offset, expected;
  };
  // Identity curve, scale 1: p = offset, w = |p| clamped to 0.3..0.5.
  const Case cases[] = {
      {0.5f, 0.0f, 0.5f},   {-0.5f, 0.4f, -0.5f},  {0.2f, 0.4f, 0.2f * (0.4f + 0.4f) / 0.4f},
      {0.7f, 0.4f, (0.7f - 0.4f) / 0.6f + 0.4f},    {0.4f, 1.0f, 1.2f},
      {0.7f, 1.0f, 0.85f}, {1.0f, 1.0f, 1.0f},  // an offset at the curve end does not divide by zero
  };
  for (const Case& c : cases) {
    ActionValue v;
    v.value = c.value;
    v.offset = c.offset;
    v.curve = GetIdentityResponseCurve();
    EXPECT_NEAR(v.Evaluate(1), c.expected, 1e-6f) << c.value << " " << c.offset;
  }
  ActionValue none;
  none.value = 0.5f;
  none.scale = 2;
  EXPECT_FLOAT_EQ(none.Evaluate(1), 1.0f);
}

// The millisecond clock of the repeat test, moved by the test alone.
class SteppedClock : public test_support::RecordingFrameFunctions {
public:
  uint32_t TickCount() override { return now; }
  uint32_t now = 0xFFFFFF00u;  // wraps during the test
};

TEST_F(InputEvaluationTest, ControllerButtonRepeatsAfterTheDelayThenEachInterval) {
  SteppedClock clock;
  const int slot = 3;
  auto ask = [&](bool consume = true) { return input_->IsControllerButtonRepeated(slot, 0.5f, 0.1f, consume); };
  EXPECT_FALSE(ask());  // not down
  input_->state.controllerNew[slot] = true;
  input_->state.controllerPressed[slot] = true;
  EXPECT_TRUE(ask(false));  // newly pressed, flag kept
  EXPECT_TRUE(input_->state.controllerNew[slot]);
  EXPECT_TRUE(ask());  // newly pressed again, now consumed
  EXPECT_FALSE(input_->state.controllerNew[slot]);
  clock.now += 500;
  EXPECT_FALSE(ask());  // the first delay must be exceeded
  clock.now += 1;
  EXPECT_TRUE(ask());
  EXPECT_FALSE(ask());
  clock.now += 100;
  EXPECT_FALSE(ask());
  clock.now += 1;
  EXPECT_TRUE(ask());  // repeating: every interval
  clock.now += 101;
  EXPECT_TRUE(ask());
  // A new press starts over with the first delay.
  input_->state.controllerNew[slot] = true;
  EXPECT_TRUE(ask());
  clock.now += 101;
  EXPECT_FALSE(ask());
  // Released, blocked or out of range: false.
  clock.now += 1000;
  input_->blockCounter = 1;
  EXPECT_FALSE(ask());
  EXPECT_TRUE(input_->IsControllerButtonRepeated(slot, 0.5f, 0.1f, true, false));
  input_->blockCounter = 0;
  input_->state.controllerPressed[slot] = false;
  clock.now += 1000;
  EXPECT_FALSE(ask());
  EXPECT_FALSE(input_->IsControllerButtonRepeated(-1, 0.5f, 0.1f));
  EXPECT_FALSE(input_->IsControllerButtonRepeated(32, 0.5f, 0.1f));
}

TEST_F(InputEvaluationTest, CodeFlagsAreTakenOnceAndClearedByReset) {
  input_->RaiseCodeFlag(5, -1);
  input_->RaiseCodeFlag(0, 1);
  input_->RaiseCodeFlag(9, 1);  // outside the nine flags: ignored
  EXPECT_EQ(input_->TakeCodeFlag(5, false), -1);
  EXPECT_EQ(input_->TakeCodeFlag(5), -1);
  EXPECT_EQ(input_->TakeCodeFlag(5), 0);
  EXPECT_EQ(input_->TakeCodeFlag(-1), 0);
  EXPECT_EQ(input_->TakeCodeFlag(9), 0);
  input_->Reset();
  EXPECT_EQ(input_->TakeCodeFlag(0), 0);
}

}  // namespace

namespace {

// The default key mapping of the shipped configuration, as a player meets it: the left mouse
// button fires and takes the default action, R reloads, the mouse's movement aims (and so turns
// the view), the left Alt looks round, V gets out, Enter starts the menu's action.
TEST_F(InputEvaluationTest, TheShippedMappingFiresOnTheLeftButtonReloadsOnRAndAimsWithTheMouse) {
  ParamFile config;
  ASSERT_EQ(config.Parse((std::string(SIM_SOURCE_DIR) + "/content/dta/bin/config.cpp").c_str()), 0);
  input_->LoadKeyDefaults(config);
  input_->ResetControls(&config);
  InputDeviceState& state = input_->state;
  const auto value = [&](const char* action) { return input_->GetActionValue(FindUserAction(action)); };

  state.mouseButtons[0].value = 1;
  EXPECT_FLOAT_EQ(value("Fire"), 1.0f);
  EXPECT_FLOAT_EQ(value("DefaultAction"), 1.0f);
  EXPECT_FLOAT_EQ(value("ReloadMagazine"), 0.0f);
  state.mouseButtons[0].value = 0;
  EXPECT_FLOAT_EQ(value("Fire"), 0.0f);

  const struct {
    InputCode key;
    const char* action;
  } keys[] = {{19, "ReloadMagazine"}, {56, "LookAround"}, {47, "GetOut"}, {28, "Action"}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k.action);
    EXPECT_FLOAT_EQ(value(k.action), 0.0f);
    Key(k.key).value = 1;
    EXPECT_FLOAT_EQ(value(k.action), 1.0f);
    Key(k.key).value = 0;
  }
  EXPECT_FLOAT_EQ(value("Fire"), 0.0f);

  // Each direction of the mouse drives its own aiming action.
  const char* const aims[] = {"AimLeft", "AimRight", "AimUp", "AimDown"};
  for (int d = 0; d < 4; d++) {
    SCOPED_TRACE(aims[d]);
    state.mouseAxes[d] = 6;
    for (int a = 0; a < 4; a++) {
      if (a == d) {
        EXPECT_GT(value(aims[a]), 0.0f);
      } else {
        EXPECT_FLOAT_EQ(value(aims[a]), 0.0f);
      }
    }
    state.mouseAxes[d] = 0;
  }
}

}  // namespace
