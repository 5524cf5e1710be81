#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/input/devices/device_frame.hpp"
#include "app/input/devices/input_devices.hpp"
#include "app/input/devices/raw_mouse.hpp"
#include "app/input/input.hpp"
#include "app/main_window.hpp"
#include "device_test_support.hpp"

namespace {

constexpr uint32_t kKeyW = 17;
constexpr uint32_t kEscape = 1;

class KeyboardTest : public ::testing::Test {
protected:
  void SetUp() override { input_ = std::make_unique<Input>(); }
  // A raw keyboard record as the main window's procedure appends it.
  void Key(uint32_t scan, bool down, uint32_t tick, bool extended = false) {
    RawKeyboardEvent e;
    e.makeCode = scan;
    e.flags = (down ? 0u : 1u) | (extended ? 2u : 0u);
    e.tick = tick;
    ASSERT_TRUE(AppendRawKeyboardEvent(e));
  }
  // A frame of `length` ms ending at `end`.
  void Frame(uint32_t end, uint32_t length = 40) {
    state_.clock.now = end;
    input_->ProcessKeyboard(end, length);
  }
  device_test::ScopedDeviceState state_;
  std::unique_ptr<Input> input_;
};

TEST_F(KeyboardTest, ValueIsTheShareOfTheFrameTheKeyWasDown) {
  Key(kKeyW, true, 1030);
  Frame(1040);
  EXPECT_FLOAT_EQ(input_->state.keys[kKeyW].value, 0.25f);
  EXPECT_TRUE(input_->state.keys[kKeyW].pressed);
  Frame(1080);
  EXPECT_FLOAT_EQ(input_->state.keys[kKeyW].value, 1.0f);
  EXPECT_FALSE(input_->state.keys[kKeyW].pressed);
  // Released 10 ms into the next frame.
  Key(kKeyW, false, 1090);
  Frame(1120);
  EXPECT_FLOAT_EQ(input_->state.keys[kKeyW].value, 0.25f);
  EXPECT_TRUE(GInputDeviceFrame().keys[kKeyW].released);
  // Extended keys land 128 higher: right Control.
  Key(0x1D, true, 1125, true);
  Frame(1160);
  EXPECT_GT(input_->state.keys[157].value, 0.0f);
  EXPECT_TRUE(GInputDeviceFrame().rightControl);
}

TEST_F(KeyboardTest, SecondPressWithin400msIsADoubleTap) {
  struct Case {
    uint32_t gap;
    bool doubleTap;
  } cases[] = {{300, true}, {399, true}, {400, false}, {500, false}};
  uint32_t t = 10000;
  for (const Case& c : cases) {
    Key(kKeyW, true, t);
    Key(kKeyW, false, t + 50);
    Frame(t + 60, 60);
    EXPECT_FALSE(input_->state.keys[kKeyW].doubleTap) << c.gap;
    Key(kKeyW, true, t + c.gap);
    Key(kKeyW, false, t + c.gap + 20);
    Frame(t + c.gap + 30, c.gap - 30);
    EXPECT_EQ(input_->state.keys[kKeyW].doubleTap, c.doubleTap) << c.gap;
    t += 5000;
    Frame(t - 100, 100);
  }
}

TEST_F(KeyboardTest, TheVeryFirstPressIsNoDoubleTap) {
  Key(kKeyW, true, 50);  // within 400 ms of the clock's zero
  Frame(60);
  EXPECT_FALSE(input_->state.keys[kKeyW].doubleTap);
}

TEST_F(KeyboardTest, QuickReleaseHoldsTheKeyDownUntil200msAfterThePress) {
  KeyFrameState& k = GInputDeviceFrame().keys[kKeyW];
  Key(kKeyW, true, 2000);
  Frame(2010);
  // The action layer marks the tap and keeps the press time; the key goes up 50 ms later.
  k.tapMarker = true;
  k.keptPressTime = 2000;
  Key(kKeyW, false, 2050);
  Frame(2060);
  EXPECT_TRUE(k.quickRelease);
  EXPECT_FLOAT_EQ(input_->state.keys[kKeyW].value, 1.0f);
  Frame(2199);
  EXPECT_FLOAT_EQ(input_->state.keys[kKeyW].value, 1.0f);
  Frame(2200);
  EXPECT_FLOAT_EQ(input_->state.keys[kKeyW].value, 0.0f);
  EXPECT_FALSE(k.quickRelease);
  // Without the tap marker, a short press is an ordinary release.
  Key(kKeyW, true, 3000);
  Key(kKeyW, false, 3050);
  Frame(3060, 100);
  EXPECT_FALSE(k.quickRelease);
}

TEST_F(KeyboardTest, NoEventIsTakenWhileTheWorldRefusesInput) {
  state_.clock.inputEnabled = false;
  Key(kKeyW, true, 1030);
  Frame(1040);
  EXPECT_FLOAT_EQ(input_->state.keys[kKeyW].value, 0.0f);
  EXPECT_EQ(RawKeyboardEventCount(), 0);
}

TEST_F(KeyboardTest, ShiftAndKeypadMinusStartTypedCodeEntry) {
  Key(42, true, 1000);
  Key(74, true, 1010);
  Frame(1040);
  EXPECT_TRUE(input_->state.keyboardSuspended);
  // While suspended, the keys read nothing and the suspension stays.
  Key(kKeyW, true, 1050);
  Frame(1080);
  EXPECT_FLOAT_EQ(input_->state.keys[kKeyW].value, 0.0f);
  EXPECT_TRUE(input_->state.keyboardSuspended);
}

// The typed-code table of a test, put back afterwards.
class ScopedTypedCodes {
public:
  explicit ScopedTypedCodes(std::vector<TypedCode> codes) : saved_(TypedCodes()) { SetTypedCodes(std::move(codes)); }
  ~ScopedTypedCodes() { SetTypedCodes(saved_); }

private:
  std::vector<TypedCode> saved_;
};

TEST_F(KeyboardTest, TypedCodeEntryEndsWithACodeEscapeOrATimeout) {
  ScopedTypedCodes codes({{"FAST", 5, 1}, {"SLOW", 5, -1}});
  constexpr uint32_t kF = 0x21, kA = 0x1E, kS = 0x1F, kT = 0x14;
  auto startEntry = [&](uint32_t t) {
    Key(42, true, t);
    Key(74, true, t + 5);
    Frame(t + 20);
    ASSERT_TRUE(input_->state.keyboardSuspended);
    Key(42, false, t + 25);
    Key(74, false, t + 30);
    Frame(t + 60);
  };
  // A code typed: its flag is raised, key input comes back.
  startEntry(1000);
  uint32_t t = 1100;
  for (uint32_t key : {kS, kF, kA, kS, kT}) {
    EXPECT_TRUE(input_->state.keyboardSuspended);
    Key(key, true, t);
    Key(key, false, t + 10);
    Frame(t += 40);
  }
  EXPECT_FALSE(input_->state.keyboardSuspended);
  EXPECT_EQ(input_->TakeCodeFlag(5), 1);
  Key(kKeyW, true, t + 10);
  Frame(t + 40);
  EXPECT_GT(input_->state.keys[kKeyW].value, 0.0f);
  Key(kKeyW, false, t + 45);
  Frame(t + 80);

  // Escape ends the entry without a code.
  startEntry(3000);
  Key(kS, true, 3100);
  Key(kEscape, true, 3110);
  Frame(3140);
  EXPECT_FALSE(input_->state.keyboardSuspended);
  EXPECT_EQ(input_->TakeCodeFlag(5), 0);
  Key(kEscape, false, 3150);
  Frame(3180);

  // Five seconds on the processing's clock without a typed key end it too; a typed key
  // starts the wait again.
  startEntry(10000);
  Frame(10020 + kTypedCodeTimeoutMs - 1);
  EXPECT_TRUE(input_->state.keyboardSuspended);
  Key(kA, true, 14000);
  Frame(14010);
  Frame(14000 + kTypedCodeTimeoutMs - 1);
  EXPECT_TRUE(input_->state.keyboardSuspended);
  Frame(14000 + kTypedCodeTimeoutMs);
  EXPECT_FALSE(input_->state.keyboardSuspended);
  Key(kKeyW, true, 19100);
  Frame(19140);
  EXPECT_GT(input_->state.keys[kKeyW].value, 0.0f);
  // The mouse is read again as well.
  input_->mouseSmoothing = 0;
  platform::RawMouse m;
  m.lastX = -30;
  ASSERT_TRUE(PushRawMousePacket(m, 19150));
  input_->ProcessMouse(20);
  EXPECT_GT(input_->state.mouseAxes[0], 0.0f);
}

TEST_F(KeyboardTest, ResetReleasesAKeyTheSystemReportsUp) {
  // W goes down; its release comes while the world takes no input, so the event is lost.
  Key(kKeyW, true, 1000);
  Frame(1040);
  ASSERT_FLOAT_EQ(input_->state.keys[kKeyW].value, 1.0f);
  state_.clock.inputEnabled = false;
  Key(kKeyW, false, 1050);
  Frame(1080);
  state_.clock.inputEnabled = true;
  Frame(1120);
  ASSERT_FLOAT_EQ(input_->state.keys[kKeyW].value, 1.0f);  // still held as far as the frame knows
  // The reset asks the system (no key is down here): the key is up from now on.
  input_->Reset();
  Frame(1160);
  EXPECT_FLOAT_EQ(input_->state.keys[kKeyW].value, 0.0f);
  EXPECT_FALSE(GInputDeviceFrame().keys[kKeyW].held);
  // Pressed again, it is an ordinary press.
  Key(kKeyW, true, 1170);
  Frame(1200);
  EXPECT_TRUE(input_->state.keys[kKeyW].pressed);
}

TEST_F(KeyboardTest, EscapeCancelsABlockingWait) {
  Input& global = GInput();
  const InputDeviceState saved = global.state;
  state_.clock.now = 50000;
  EXPECT_TRUE(KeyboardCancelCheck());
  Key(kEscape, true, 50100);
  state_.clock.now = 50150;
  EXPECT_TRUE(KeyboardCancelCheck());  // within 200 ms of the last run: not looked at
  state_.clock.now = 50300;
  EXPECT_FALSE(KeyboardCancelCheck());
  state_.clock.now = 50600;
  EXPECT_TRUE(KeyboardCancelCheck());  // the press was consumed
  global.state = saved;
}

class MouseTest : public ::testing::Test {
protected:
  void SetUp() override {
    input_ = std::make_unique<Input>();
    GInputDeviceFrame().doubleClickTime = 500;
  }
  void Packet(uint16_t buttons, int dx, int dy, uint32_t tick, int16_t wheel = 0) {
    platform::RawMouse m;
    m.buttonFlags = buttons;
    m.buttonData = wheel;
    m.lastX = dx;
    m.lastY = dy;
    ASSERT_TRUE(PushRawMousePacket(m, tick));
  }
  void Frame(uint32_t end, uint32_t length = 20) {
    state_.clock.now = end;
    input_->ProcessMouse(length);
  }
  // The half-axes of a movement that ShapeMouseMovement shapes, as the processing splits them.
  static void Expected(float x, float y, float axes[4]) {
    ShapeMouseMovement(x, y);
    axes[0] = x < 0 ? -4 * x : 0;
    axes[1] = x < 0 ? 0 : 4 * x;
    y *= 1.5f;
    axes[2] = y < 0 ? -y : 0;
    axes[3] = y < 0 ? 0 : y;
  }
  device_test::ScopedDeviceState state_;
  std::unique_ptr<Input> input_;
};

TEST_F(MouseTest, DoubleClickCountsOncePerPairAndATripleClickStillOnce) {
  Packet(platform::kRawMouseButton1Down, 0, 0, 1000);
  Packet(platform::kRawMouseButton1Up, 0, 0, 1050);
  Packet(platform::kRawMouseButton1Down, 0, 0, 1100);
  Packet(platform::kRawMouseButton1Up, 0, 0, 1150);
  Frame(1160);
  EXPECT_EQ(GInputDeviceFrame().buttons[0].doubleClickCount, 1);
  EXPECT_TRUE(input_->state.mouseButtons[0].doubleClick);
  // A third click right after starts a new pair: still one double click.
  Packet(platform::kRawMouseButton1Down, 0, 0, 1200);
  Packet(platform::kRawMouseButton1Up, 0, 0, 1250);
  Frame(1260);
  EXPECT_EQ(GInputDeviceFrame().buttons[0].doubleClickCount, 0);
  Packet(platform::kRawMouseButton1Down, 0, 0, 3000);
  Packet(platform::kRawMouseButton1Up, 0, 0, 3050);
  Packet(platform::kRawMouseButton1Down, 0, 0, 3100);
  Packet(platform::kRawMouseButton1Up, 0, 0, 3150);
  Packet(platform::kRawMouseButton1Down, 0, 0, 3200);
  Packet(platform::kRawMouseButton1Up, 0, 0, 3250);
  Frame(3260);
  EXPECT_EQ(GInputDeviceFrame().buttons[0].doubleClickCount, 1);
  EXPECT_EQ(GInputDeviceFrame().buttons[0].downCount, 3);
}

// A left click is an action's trigger once released, when an action read the button in the
// frame before (the action layer marks the buttons it reads); a button nothing reads gives none.
TEST_F(MouseTest, ALeftClickTriggersTheActionThatReadsTheButton) {
  const UserAction fire = FindUserAction("DefaultAction");
  input_->UserBinding(fire).keys.assign({MakeInputCode(0, kDeviceMouseButton, 0)});
  for (const bool read : {true, false}) {
    SCOPED_TRACE(read ? "read before the click" : "not read");
    Frame(read ? 1000 : 5000);
    if (read) {
      EXPECT_FALSE(input_->IsActionTriggered(fire));
    }
    const uint32_t at = read ? 1010 : 5010;
    Packet(platform::kRawMouseButton1Down, 0, 0, at);
    Packet(platform::kRawMouseButton1Up, 0, 0, at + 40);
    Frame(at + 50);
    EXPECT_EQ(GInputDeviceFrame().buttons[0].clickFlag, read);
    if (read) {
      EXPECT_TRUE(input_->IsActionTriggered(fire));
      EXPECT_FALSE(input_->IsActionActive(fire));  // released within the frame
    }
    input_->ClearConsumed();
  }
}

TEST_F(MouseTest, SwappedButtonsExchangeLeftAndRight) {
  GInputDeviceFrame().swappedButtons = true;
  Packet(platform::kRawMouseButton1Down, 0, 0, 1000);
  Frame(1010);
  EXPECT_FLOAT_EQ(input_->state.mouseButtons[1].value, 1.0f);
  EXPECT_FLOAT_EQ(input_->state.mouseButtons[0].value, 0.0f);
}

TEST_F(MouseTest, AShortRightClickNothingReadIsTheSecondState) {
  Packet(platform::kRawMouseButton2Down, 0, 0, 1000);
  Frame(1010);
  EXPECT_TRUE(input_->state.mouseButtons[1].secondFlag);  // a press nothing reads plainly
  Packet(platform::kRawMouseButton2Up, 0, 0, 1050);
  Frame(1060);
  EXPECT_FLOAT_EQ(input_->state.mouseButtons[1].value, 0.0f);
  EXPECT_FLOAT_EQ(input_->state.mouseButtons[1].secondValue, 0.0f);
  // A second short press within the double-click time completes a double click.
  Packet(platform::kRawMouseButton2Down, 0, 0, 1200);
  Frame(1210);
  EXPECT_EQ(GInputDeviceFrame().buttons[1].doubleClickCount, 1);
  EXPECT_TRUE(input_->state.mouseButtons[1].doubleClick);
  // Up again: the pair is used up, the next press starts afresh.
  Packet(platform::kRawMouseButton2Up, 0, 0, 1250);
  Packet(platform::kRawMouseButton2Down, 0, 0, 1300);
  Frame(1310);
  EXPECT_EQ(GInputDeviceFrame().buttons[1].doubleClickCount, 0);
}

TEST_F(MouseTest, ARightButtonHeldPastTheClickThresholdIsInItsSecondState) {
  Packet(platform::kRawMouseButton2Down, 0, 0, 1000);
  Frame(1100);
  // The action layer read the plain button this frame: no second state from the press.
  GInputDeviceFrame().buttons[1].plainMarker = true;
  input_->state.mouseButtons[1].secondValue = 0;
  Frame(1150);
  EXPECT_FLOAT_EQ(input_->state.mouseButtons[1].secondValue, 0.0f);
  Frame(1250);  // 250 ms held: past the 200 ms threshold
  EXPECT_FLOAT_EQ(input_->state.mouseButtons[1].secondValue, 1.0f);
}

TEST_F(MouseTest, WithoutSmoothingTheSixHalfAxesFollowEachFrame) {
  input_->mouseSmoothing = 0;
  struct Case {
    int dx, dy;
  } cases[] = {{-10, 0}, {10, 0}, {0, -6}, {0, 6}, {0, 0}, {25, -4}};
  uint32_t t = 1000;
  for (const Case& c : cases) {
    Packet(0, c.dx, c.dy, t);
    t += 20;
    Frame(t);
    float expected[4];
    Expected(c.dx / 0.02f * 1.5f * 0.001f, c.dy / 0.02f * 1.5f * 0.001f, expected);
    for (int a = 0; a < 4; ++a) EXPECT_NEAR(input_->state.mouseAxes[a], expected[a], 1e-5f) << c.dx << "," << c.dy;
  }
  // Wheel: a notch away is +120, the wheel-down half-axis (the positive part); one frame only.
  Packet(platform::kRawMouseWheel, 0, 0, t, 120);
  Frame(t + 20);
  EXPECT_FLOAT_EQ(input_->state.mouseWheel[1], 1.2f);
  EXPECT_FLOAT_EQ(input_->state.mouseWheel[0], 0.0f);
  Packet(platform::kRawMouseWheel, 0, 0, t + 25, -240);
  Frame(t + 40);
  EXPECT_FLOAT_EQ(input_->state.mouseWheel[0], 2.4f);
  EXPECT_FLOAT_EQ(input_->state.mouseWheel[1], 0.0f);
  Frame(t + 60);
  EXPECT_FLOAT_EQ(input_->state.mouseWheel[0], 0.0f);
}

// The game cursor moves with the frame's movement in pixels of an 800 x 600 screen, unsmoothed,
// and stops at the screen's edges.
TEST_F(MouseTest, TheCursorFollowsTheMovementAndStaysOnTheScreen) {
  struct Case {
    int dx, dy;
    float x, y;
  } cases[] = {{40, -30, 0.1f, -0.1f}, {0, 0, 0.1f, -0.1f}, {-80, 60, -0.1f, 0.1f}, {1000, -1000, 1.0f, -1.0f},
               {-400, 300, 0.0f, 0.0f}};
  uint32_t t = 1000;
  for (const Case& c : cases) {
    Packet(0, c.dx, c.dy, t);
    Frame(t += 20);
    EXPECT_NEAR(GInputDeviceFrame().cursorX, c.x, 1e-5f) << c.dx << "," << c.dy;
    EXPECT_NEAR(GInputDeviceFrame().cursorY, c.y, 1e-5f) << c.dx << "," << c.dy;
  }
}

TEST_F(MouseTest, SmoothingAveragesRecentFramesAndStopsAtALargeSample) {
  ASSERT_EQ(input_->mouseSmoothing, 30);
  Packet(0, 10, 0, 1000);
  Frame(1020);
  Packet(0, 0, 0, 1030);
  Frame(1040);
  float expected[4];
  Expected((10 + 0) / 0.04f * 1.5f * 0.001f, 0, expected);
  EXPECT_NEAR(input_->state.mouseAxes[1], expected[1], 1e-5f);
  // A sample above the limit ends the look-back: only the newest frame counts.
  Packet(0, 100, 0, 1050);
  Frame(1060);
  Packet(0, 5, 0, 1070);
  Frame(1080);
  Expected(5 / 0.02f * 1.5f * 0.001f, 0, expected);
  EXPECT_NEAR(input_->state.mouseAxes[1], expected[1], 1e-5f);
}

TEST_F(MouseTest, MovementWhileInputIsNotReadIsNeverApplied) {
  input_->mouseSmoothing = 0;
  struct Case {
    const char* name;
    bool worldRefuses;
    int block;
    bool suspended;
  } cases[] = {{"world refuses input", true, 0, false}, {"blocked", false, 1, false}, {"typed code", false, 0, true}};
  uint32_t t = 1000;
  for (const Case& c : cases) {
    state_.clock.inputEnabled = !c.worldRefuses;
    input_->blockCounter = c.block;
    input_->state.keyboardSuspended = c.suspended;
    Packet(platform::kRawMouseButton1Down, -40, 0, t);
    Frame(t += 20);
    EXPECT_FLOAT_EQ(input_->state.mouseAxes[0], 0.0f) << c.name;
    EXPECT_EQ(PendingRawMousePackets(), 0) << c.name;
    state_.clock.inputEnabled = true;
    input_->blockCounter = 0;
    input_->state.keyboardSuspended = false;
    Frame(t += 20);
    EXPECT_FLOAT_EQ(input_->state.mouseAxes[0], 0.0f) << c.name;
    EXPECT_FLOAT_EQ(input_->state.mouseButtons[0].value, 0.0f) << c.name;
  }
}

TEST_F(MouseTest, CursorIsClampedToTheScreen) {
  GInputDeviceFrame().cursorX = 3;
  GInputDeviceFrame().cursorY = -7;
  Frame(1000);
  EXPECT_FLOAT_EQ(GInputDeviceFrame().cursorX, 1.0f);
  EXPECT_FLOAT_EQ(GInputDeviceFrame().cursorY, -1.0f);
}

TEST(RawMouseRing, AFullRingDropsTheNewPacket) {
  ClearRawMousePackets();
  platform::RawMouse m;
  for (int i = 0; i < kRawMouseQueueSize; ++i) {
    m.lastX = i;
    ASSERT_TRUE(PushRawMousePacket(m, static_cast<uint32_t>(i)));
  }
  m.lastX = 999;
  EXPECT_FALSE(PushRawMousePacket(m, 999));
  RawMousePacket p;
  ASSERT_TRUE(PopRawMousePacket(&p));
  EXPECT_EQ(p.mouse.lastX, 0);  // the oldest is still there
  EXPECT_EQ(PendingRawMousePackets(), kRawMouseQueueSize - 1);
  ClearRawMousePackets();
  EXPECT_EQ(PendingRawMousePackets(), 0);
}

TEST(RawMouse, ReleasePutsTheCursorAtTheGameCursorsPoint) {
  int32_t x = 0, y = 0;
  GameCursorToClient(0, 0, 800, 600, &x, &y);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 300);
  GameCursorToClient(-1, 1, 800, 600, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 600);
}

TEST(JoystickBindings, CodesOfAbsentJoysticksAreSetAside) {
  Input input;
  const InputCode key = 17;
  const InputCode mouse = MakeInputCode(0, kDeviceMouseButton, 0);
  const InputCode present = MakeInputCode(0, kDeviceJoystickButton, 256 + 3);
  const InputCode absent = MakeInputCode(0, kDeviceJoystickAxis, 512 + 1);
  const InputCode absentHat = MakeInputCode(0, kDeviceJoystickHat, 768 + 2);
  input.UserBinding(5).keys = {key, present, absent, mouse, absentHat};
  InputJoystickState j;
  j.offset = 256;
  input.state.joysticks.push_back(j);
  input.DropMissingJoystickBindings();
  EXPECT_EQ(input.UserBinding(5).keys, (std::vector<InputCode>{key, present, mouse}));
  EXPECT_EQ(SetAsideBindings(5), (std::vector<InputCode>{absent, absentHat}));
  // A second run empties the set-aside list first.
  input.UserBinding(5).keys = {key};
  input.DropMissingJoystickBindings();
  EXPECT_TRUE(SetAsideBindings(5).empty());
  EXPECT_TRUE(SetAsideBindings(-1).empty());
}

}  // namespace
