/*
 * Checks how XController turns raw pad state into joystick values, pressed flags and motor speeds,
 * with a fake standing in for the four slots. A test fills the fake's connected and states arrays,
 * calls Read, then looks at the returned reading or at the speeds the fake recorded. One
 * controller lives through a whole test, so trigger presses, the active slot and a running kick
 * carry over from one Read to the next. Time comes from state_.clock in milliseconds, which the
 * tests set by hand.
 */
#include <gtest/gtest.h>

#include <memory>

#include "../input_test_support.hpp"
#include "app/input/devices/xcontroller.hpp"
#include "device_test_support.hpp"

namespace {

using input_test::ParseText;

// Four controller slots the test fills; records the motor speeds sent.
class FakeSlots : public ControllerSlots {
public:
  bool connected[4] = {};
  platform::ControllerState states[4];
  int sets = 0;
  int lastSlot = -1;
  uint16_t left = 0, right = 0;
  // How many coming SetState calls are answered with busy before one is accepted again.
  int busyAnswers = 0;
  // The slot must be 0..3. An empty slot leaves the caller's state as it was.
  uint32_t GetState(int slot, platform::ControllerState* state) override {
    if (!connected[slot]) return platform::kControllerNotConnected;
    *state = states[slot];
    return 0;
  }
  // A busy answer is recorded too, so left and right hold the speeds last asked for, not those
  // last accepted, and sets counts every attempt.
  uint32_t SetState(int slot, uint16_t l, uint16_t r) override {
    ++sets;
    lastSlot = slot;
    left = l;
    right = r;
    if (busyAnswers > 0) {
      --busyAnswers;
      return platform::kControllerBusy;
    }
    return 0;
  }
};

class XControllerTest : public ::testing::Test {
protected:
  void SetUp() override {
    controller_ = std::make_unique<XController>(&slots_);
    controller_->LoadRumbleCoefficients(nullptr);
  }
  // ReadState is expected to succeed even with no pad connected: absence shows as zero values and
  // slot -1, not as a failed read.
  JoystickReading Read() {
    JoystickReading r;
    EXPECT_TRUE(controller_->ReadState(r));
    return r;
  }
  device_test::ScopedDeviceState state_;
  // Declared before controller_, which keeps a pointer to it; members are destroyed in reverse
  // order, so the slots outlive the controller.
  FakeSlots slots_;
  std::unique_ptr<XController> controller_;
};

TEST(StickShaping, DeadZoneThenCircleToSquare) {
  // What lies past the dead zone is rescaled to the full range: (20000 - 6881) * 32767 / (32767 -
  // 6881) = 16606.
  EXPECT_EQ(ApplyStickDeadZone(20000, 6881), 16606);
  EXPECT_EQ(ApplyStickDeadZone(-20000, 6881), -16606);
  EXPECT_EQ(ApplyStickDeadZone(6881, 6881), 0);
  // The raw minimum has no positive twin, so the result stops at -32767 and both directions have
  // the same reach.
  EXPECT_EQ(ApplyStickDeadZone(-32768, 6881), -32767);
  int32_t x = 16606, y = 0;
  StretchStickToSquare(x, y);
  EXPECT_EQ(x, 16606);  // factor 1 on an axis
  EXPECT_EQ(y, 0);
  // On the diagonal the factor is the square root of 2: 16000 * 1.4142 = 22627.
  x = 16000, y = 16000;
  StretchStickToSquare(x, y);
  EXPECT_EQ(x, 22627);
  EXPECT_EQ(y, 22627);
  x = 30000, y = -30000;
  StretchStickToSquare(x, y);  // beyond the square: clamped
  EXPECT_EQ(x, 32767);
  EXPECT_EQ(y, -32767);
  // The centre has length 0, so it must not end in a division by that length.
  x = 0, y = 0;
  StretchStickToSquare(x, y);
  EXPECT_EQ(x, 0);
}

TEST_F(XControllerTest, LeftStickReadsThroughDeadZoneAndStretch) {
  slots_.connected[0] = true;
  slots_.states[0].thumbLX = 20000;
  const JoystickReading r = Read();
  EXPECT_EQ(controller_->ActiveController(), 0);
  EXPECT_EQ(r.values[16], 16606);  // left stick x, right half
  EXPECT_EQ(r.values[20], 0);
  EXPECT_EQ(r.values[17], 0);
  EXPECT_TRUE(r.pressed[16]);  // above the stick halves' 16384
}

TEST_F(XControllerTest, TriggerThresholdsPressAbove24576AndReleaseAt16384) {
  slots_.connected[0] = true;
  // The steps share one controller and their order matters. 192 * 128 is exactly 24576 and does
  // not press, 193 does; 129 * 128 = 16512 keeps the press, 128 * 128 = 16384 ends it. Starting at
  // 129 would give no press.
  struct Step {
    uint8_t byte;
    bool pressed;
  } steps[] = {{192, false}, {193, true}, {129, true}, {128, false}, {193, true}};
  for (const Step& s : steps) {
    slots_.states[0].leftTrigger = s.byte;
    const JoystickReading r = Read();
    EXPECT_EQ(r.values[12], s.byte * 128);
    EXPECT_EQ(r.pressed[12], s.pressed) << int(s.byte);
  }
}

TEST_F(XControllerTest, SchemeDeadZonesApplyPerControllerType) {
  const auto scheme = ParseText(R"(
    class Gamepad {
      class ButtonDeadZones { deadZone_A[] = {100, 50}; deadZone_LeftTrigger[] = {20, 10}; };
      class ThumbStickDeadZones { LeftX = 0.5; LeftY = 0.1; RightX = 2; RightY = -1; };
    };
    class Wheel { class ThumbStickDeadZones { LeftX = 0.25; }; };
  )");
  controller_->LoadDeadZones(*scheme);
  const ControllerTypeTables& pad = controller_->Tables(0);
  // Button dead zones are in steps of 128: 100 * 128 = 12800 to press, 50 * 128 = 6400 to release.
  EXPECT_EQ(pad.thresholds[0].press, 12800);
  EXPECT_EQ(pad.thresholds[0].release, 6400);
  EXPECT_EQ(pad.thresholds[12].press, 2560);
  EXPECT_EQ(pad.thresholds[1].press, 8192);  // untouched: the default
  // Stick dead zones are fractions of 32767, rounded: 0.5 gives 16384 and 0.1 gives 3277.
  EXPECT_EQ(pad.thumbDeadZones[0], 16384);
  EXPECT_EQ(pad.thumbDeadZones[1], 3277);
  EXPECT_EQ(pad.thumbDeadZones[2], 32767);  // out of range: clamped
  EXPECT_EQ(pad.thumbDeadZones[3], 0);
  const ControllerTypeTables& stick = controller_->Tables(1);
  // The scheme has no class for this type, so its tables keep the defaults even though the Gamepad
  // class changed the same entries.
  EXPECT_EQ(stick.thresholds[0].press, 8192);
  EXPECT_EQ(stick.thumbDeadZones[0], 6881);
  EXPECT_EQ(stick.thumbDeadZones[1], 7536);
  // Wheel sets only LeftX, 0.25 * 32767 = 8192 rounded; its trigger threshold stays at the
  // default.
  EXPECT_EQ(controller_->Tables(2).thumbDeadZones[0], 8192);
  EXPECT_EQ(controller_->Tables(2).thresholds[13].press, 24576);

  // The gamepad's own dead zone now holds a left stick at 16000 at zero.
  slots_.connected[0] = true;
  slots_.states[0].thumbLX = 16000;
  slots_.states[0].buttons = platform::kPadA;
  const JoystickReading r = Read();
  EXPECT_EQ(r.values[16], 0);
  EXPECT_EQ(r.values[0], 0x7FFF);
  EXPECT_TRUE(r.pressed[0]);
}

TEST_F(XControllerTest, ASecondPadTakesOverOnlyWhenItsChangeIsASecondNewer) {
  slots_.connected[0] = slots_.connected[1] = true;
  state_.clock.now = 200000;
  slots_.states[0].buttons = platform::kPadA;
  Read();
  EXPECT_EQ(controller_->ActiveController(), 0);
  state_.clock.now = 200900;
  slots_.states[1].buttons = platform::kPadB;
  Read();
  EXPECT_EQ(controller_->ActiveController(), 0);  // 900 ms newer: not yet
  state_.clock.now = 201500;
  // The button has to differ from the last read to count as a change. This one is 1500 ms newer
  // than pad 0's, which is enough to switch.
  slots_.states[1].buttons = platform::kPadX;
  Read();
  EXPECT_EQ(controller_->ActiveController(), 1);
  // A held active pad is kept whatever the others do.
  controller_->HoldActiveController();
  state_.clock.now = 205000;
  slots_.states[0].buttons = platform::kPadY;
  Read();
  EXPECT_EQ(controller_->ActiveController(), 1);
  // Pad 0's change was seen during the hold and is 3500 ms newer than pad 1's, so the next read
  // switches without a new press.
  controller_->ReleaseActiveController();
  Read();
  EXPECT_EQ(controller_->ActiveController(), 0);
  // The pads leave: no active slot, every value 0.
  slots_.connected[0] = slots_.connected[1] = false;
  const JoystickReading r = Read();
  EXPECT_EQ(controller_->ActiveController(), -1);
  EXPECT_EQ(r.values[0], 0);
}

// A motor gets coefficient * input * 65535. Below its floor, 0.3 of full speed on the left and
// 0.25 on the right, a speed is either lifted to the floor or, when too small, dropped to 0.
TEST(Rumble, MotorFloors) {
  const float ones[6] = {1, 1, 1, 1, 1, 1};
  struct Case {
    float engine;
    float left, right;
  } cases[] = {
      {0.1f, 0, 16383.75f},        // 6553.5: the left motor's floor drops it, the right lifts it
      {0.05f, 0, 0},               // below both floors
      {0.2f, 19660.5f, 16383.75f},  // 13107 lifts to the left floor
      {0.5f, 32767.5f, 32767.5f},
      {2.0f, 65535, 65535},
  };
  for (const Case& c : cases) {
    // Starting at -1 shows that both outputs are written, also when the answer is 0.
    float l = -1, r = -1;
    RumbleMotorSpeeds(ones, c.engine, 0, 0, &l, &r);
    EXPECT_FLOAT_EQ(l, c.left) << c.engine;
    EXPECT_FLOAT_EQ(r, c.right) << c.engine;
  }
  // The last two coefficients weigh the weapon input; the zeros cancel the other two. Left is 0.5
  // * 65535, right half of that.
  const float weaponOnly[6] = {0, 0, 0, 0, 1, 0.5f};
  float l, r;
  RumbleMotorSpeeds(weaponOnly, 1, 1, 0.5f, &l, &r);
  EXPECT_FLOAT_EQ(l, 32767.5f);
  EXPECT_FLOAT_EQ(r, 16383.75f);
}

TEST_F(XControllerTest, EngineAndKickDriveTheActivePadsMotors) {
  const auto config = ParseText(R"(
    class CfgRumble {
      coefEngineToLeft = 1; coefEngineToRight = 1; coefSurfaceToLeft = 0; coefSurfaceToRight = 0;
      coefWeaponToLeft = 1; coefWeaponToRight = 0;
    };
  )");
  controller_->LoadRumbleCoefficients(config.get());
  slots_.connected[0] = true;
  Read();
  // The sign of the engine value does not matter: -0.1 drives the motors as 0.1 does, and 16383.75
  // is sent as 16384.
  controller_->SetEngine(-0.1f, 0);
  controller_->StartEffects();
  EXPECT_EQ(slots_.left, 0);
  EXPECT_EQ(slots_.right, 16384);
  // A kick from 1 to 0 over a second: half-way it gives 0.5 on the left motor.
  controller_->SetEngine(0, 0);
  // The kick reaches the motor at once, without waiting for a Read; later steps of the fade are
  // sent by Read.
  controller_->ForceKick(1, 0, 1);
  EXPECT_EQ(slots_.left, 65535);
  state_.clock.now += 500;
  Read();
  EXPECT_EQ(slots_.left, 32768);
  state_.clock.now += 600;
  Read();
  EXPECT_EQ(slots_.left, 0);
  // Stopping a busy pad's rumble asks again until it takes it.
  slots_.connected[1] = true;
  slots_.busyAnswers = 3;
  const int before = slots_.sets;
  // Moves well past the one second a newer pad needs, so the next Read switches to pad 1 and has
  // to stop pad 0.
  state_.clock.now += 5000;
  slots_.states[1].buttons = platform::kPadA;
  Read();
  EXPECT_EQ(controller_->ActiveController(), 1);
  // Three busy answers and the one that is accepted make at least four calls.
  EXPECT_GE(slots_.sets - before, 4);
}

}  // namespace
