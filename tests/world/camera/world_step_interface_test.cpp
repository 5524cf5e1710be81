#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "app/input/devices/device_frame.hpp"
#include "app/input/input.hpp"
#include "tests/world/frame/test_frame_landscape.hpp"
#include "ui/framework/display.hpp"
#include "world/save/file_error_message_box.hpp"
#include "world/world_fixture.hpp"

namespace {

// A display that counts its steps and may close itself with an exit code.
class CountingDisplay : public Display {
public:
  explicit CountingDisplay(int* steps, int exitOnStep = -1) : steps_(steps), exit_(exitOnStep) {}
  void Simulate(Entity*) override {
    ++*steps_;
    if (exit_ >= 0) Exit(exit_);
  }

private:
  int* steps_;
  int exit_;
};

class StepInterfaceTest : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    unit_ = Make(1);
    world_->SetCameraObject(unit_.GetRef());
    world_->SetMainDisplay(new CountingDisplay(&main_));
    world_->SetMapDisplay(new CountingDisplay(&map_));
    world_->SetMapShown(true);
  }
  Ref<world_test::TestEntity> unit_;
  int main_ = 0, map_ = 0;
};

TEST_F(StepInterfaceTest, DialogTakesTheStepFromTheMapAndTheMainDisplay) {
  world_->StepInterface(0.1f);
  EXPECT_EQ(main_, 1);
  EXPECT_EQ(map_, 1);
  int dialog = 0;
  world_->AddUserDialog(new CountingDisplay(&dialog), 1.0f);
  world_->StepInterface(0.1f);
  EXPECT_EQ(dialog, 1);
  EXPECT_EQ(main_, 1);
  EXPECT_EQ(map_, 1);
  // An interrupt display is stepped in place of the map.
  world_->RemoveUserDialog(world_->GetUserDialog(0));
  int interrupt = 0;
  world_->SetInterruptDisplay(new CountingDisplay(&interrupt));
  world_->StepInterface(0.1f);
  EXPECT_EQ(interrupt, 1);
  EXPECT_EQ(map_, 1);
  EXPECT_EQ(main_, 2);
}

TEST_F(StepInterfaceTest, MessageBoxRunsAloneAndGoesOnceItHasAnExitCode) {
  int box = 0;
  world_->SetMessageBox(new CountingDisplay(&box));  // exit code -1: stays
  world_->StepInterface(0.1f);
  EXPECT_EQ(box, 1);
  EXPECT_NE(world_->GetMessageBox(), nullptr);
  EXPECT_EQ(main_, 0);
  world_->SetMessageBox(new CountingDisplay(&box, 0));  // exit code 0 in this step: deleted
  world_->StepInterface(0.1f);
  EXPECT_EQ(world_->GetMessageBox(), nullptr);
  EXPECT_EQ(main_, 0);
  world_->StepInterface(0.1f);
  EXPECT_EQ(main_, 1);
}

// The scene overlay advances after the displays, also under a message box; a dialog ends the
// step before it.
TEST_F(StepInterfaceTest, TheSceneOverlayAdvancesUnlessADialogEndsTheStep) {
  int overlay = 0;
  ASSERT_TRUE(world_->SetOverlayDisplay(new CountingDisplay(&overlay)));
  world_->StepInterface(0.1f);
  EXPECT_EQ(overlay, 1);
  int box = 0;
  world_->SetMessageBox(new CountingDisplay(&box));
  world_->StepInterface(0.1f);
  EXPECT_EQ(box, 1);
  EXPECT_EQ(overlay, 2);
  world_->SetMessageBox(nullptr);
  int dialog = 0;
  world_->AddUserDialog(new CountingDisplay(&dialog), 1.0f);
  world_->StepInterface(0.1f);
  EXPECT_EQ(dialog, 1);
  EXPECT_EQ(overlay, 2);
  world_->RemoveUserDialog(world_->GetUserDialog(0));
  world_->SetOverlayDisplay(nullptr);
}

TEST_F(StepInterfaceTest, QueuedFileNoticesOpenTheMessageBoxOneAtATime) {
  // Another message box holds the queue back.
  int other = 0;
  world_->SetMessageBox(new CountingDisplay(&other));
  world_->QueueUserFileNotice(RStringCT("profile\\"), RStringCT("first.cfg"), RStringCT("first broken"), false);
  world_->QueueUserFileNotice(RStringCT("profile\\"), RStringCT("second.cfg"), RStringCT("second broken"), false);
  world_->StepInterface(0.1f);
  EXPECT_EQ(other, 1);
  EXPECT_EQ(dynamic_cast<FileErrorQueueMessageBox*>(world_->GetMessageBox()), nullptr);
  world_->SetMessageBox(nullptr);

  auto shown = [&]() { return dynamic_cast<FileErrorQueueMessageBox*>(world_->GetMessageBox()); };
  world_->StepInterface(0.1f);
  ASSERT_NE(shown(), nullptr);
  EXPECT_STREQ(shown()->Notice().message.CStr(), "first broken");
  EXPECT_EQ(main_, 0);
  // It stays until answered; the second notice waits.
  world_->StepInterface(0.1f);
  ASSERT_NE(shown(), nullptr);
  EXPECT_STREQ(shown()->Notice().message.CStr(), "first broken");
  ASSERT_EQ(world_->GetUserFileNotices().size(), 2u);

  // Escape keeps the first notice: it leaves the queue for the kept list and the box closes.
  EXPECT_TRUE(world_->OnKeyDown(1));
  EXPECT_EQ(world_->GetMessageBox(), nullptr);
  ASSERT_EQ(world_->GetUserFileNotices().size(), 1u);
  ASSERT_EQ(world_->GetKeptUserFileNotices().size(), 1u);
  EXPECT_STREQ(world_->GetKeptUserFileNotices()[0].fileName.CStr(), "first.cfg");

  // The next step shows the second; answered in place, it goes in that same step's display pass
  // and no third box follows.
  world_->StepInterface(0.1f);
  ASSERT_NE(shown(), nullptr);
  EXPECT_STREQ(shown()->Notice().message.CStr(), "second broken");
  shown()->Answer(false);
  shown()->Answer(true);  // a second answer changes nothing
  world_->StepInterface(0.1f);
  EXPECT_EQ(world_->GetMessageBox(), nullptr);
  EXPECT_TRUE(world_->GetUserFileNotices().empty());
  EXPECT_EQ(world_->GetKeptUserFileNotices().size(), 1u);
  world_->StepInterface(0.1f);
  EXPECT_EQ(world_->GetMessageBox(), nullptr);
  EXPECT_EQ(main_, 1);
}

TEST_F(StepInterfaceTest, LoadingScreenStopsTheStepAndAPassedWaitEnds) {
  // The scene around the camera never reports loaded: only the tick count ends the wait.
  world_test::TestFrameLandscape land;
  land.preloadDone = false;
  world_test::FrameLandscapeScope<World> scope(*world_, &land);
  world_->SetWaitUntil(AppTickCount() + 100000);
  world_->StepInterface(0.1f);
  EXPECT_EQ(map_, 0);  // the map is not stepped while a wait is pending
  EXPECT_TRUE(world_->IsMapShown());
  world_->SetWaitUntil(AppTickCount() - 1);
  world_->StepInterface(0.1f);
  EXPECT_FALSE(world_->IsMapShown());
  world_->StartLoadingScreen("Loading");
  world_->StepInterface(0.1f);
  EXPECT_EQ(main_, 2);
  world_->SetLoadingScreen(nullptr);
}

// The clock of the device processing, set by the test.
class FixedClock : public InputDeviceFunctions {
public:
  uint32_t Now() const override { return now; }
  uint32_t now = 1000;
};
// A game controller that is present.
class ControllerPresent : public InputFunctions {
public:
  bool GameControllerPresent() const override { return true; }
};

// A display that records the key codes offered to it and takes those in `taken`.
class KeyDisplay : public Display {
public:
  bool OnKeyDown(int key) override {
    downs.push_back(key);
    return taken.count(key) != 0;
  }
  bool OnKeyUp(int key) override {
    ups.push_back(key);
    return taken.count(key) != 0;
  }
  std::vector<int> downs, ups;
  std::set<int> taken;
};

class KeyDispatchTest : public world_test::WorldTest {
protected:
  static constexpr int kKeyA = 30, kLeftShift = 42;
  void SetUp() override {
    WorldTest::SetUp();
    savedDevices_ = GInputDeviceFunctions;
    savedInput_ = GInputFunctions;
    GInputDeviceFunctions = &clock_;
    Input& input = GInput();
    savedDelay_ = input.keyRepeatDelayMs;
    savedInterval_ = input.keyRepeatIntervalMs;
    savedCustom_ = input.customScheme;
    input.keyRepeatDelayMs = 500;
    input.keyRepeatIntervalMs = 250;
    input.Reset();
    ResetInputDeviceFrame();
    display_ = new KeyDisplay;
    world_->SetMainDisplay(display_);
  }
  void TearDown() override {
    Input& input = GInput();
    input.Reset();
    ResetInputDeviceFrame();
    input.keyRepeatDelayMs = savedDelay_;
    input.keyRepeatIntervalMs = savedInterval_;
    input.customScheme = savedCustom_;
    GInputDeviceFunctions = savedDevices_;
    GInputFunctions = savedInput_;
    WorldTest::TearDown();
  }
  // A frame in which `key` went down at the clock's time.
  void Press(int key) {
    GInput().state.keys[key].pressed = true;
    GInput().state.keys[key].value = 1.0f;
    KeyFrameState& k = GInputDeviceFrame().keys[key];
    k.held = true;
    k.downTime = clock_.now;
  }
  // A frame later, the key still held or released.
  void NextFrame(uint32_t now) {
    clock_.now = now;
    for (InputKeyState& k : GInput().state.keys) k.pressed = false;
  }

  FixedClock clock_;
  InputDeviceFunctions* savedDevices_ = nullptr;
  InputFunctions* savedInput_ = nullptr;
  uint32_t savedDelay_ = 0, savedInterval_ = 0;
  bool savedCustom_ = true;
  KeyDisplay* display_ = nullptr;
};

TEST_F(KeyDispatchTest, HeldKeyRepeatsAfterTheDelayThenEveryInterval) {
  display_->taken = {kKeyA};
  Press(kKeyA);
  world_->StepInterface(0.02f);
  // Times of the later frames and the number of offers seen after each.
  const struct {
    uint32_t now;
    size_t offers;
  } frames[] = {{1499, 1}, {1500, 2}, {1749, 2}, {1750, 3}, {2000, 4}};
  for (const auto& f : frames) {
    NextFrame(f.now);
    world_->StepInterface(0.02f);
    EXPECT_EQ(display_->downs.size(), f.offers) << f.now;
  }
  for (int key : display_->downs) EXPECT_EQ(key, kKeyA);
  // The release is offered once; after it nothing repeats.
  GInputDeviceFrame().keys[kKeyA].held = false;
  GInputDeviceFrame().keys[kKeyA].released = true;
  NextFrame(3000);
  world_->StepInterface(0.02f);
  EXPECT_EQ(display_->ups, std::vector<int>{kKeyA});
  GInputDeviceFrame().keys[kKeyA].released = false;
  world_->StepInterface(0.02f);
  EXPECT_EQ(display_->downs.size(), 4u);
}

TEST_F(KeyDispatchTest, HandledKeysAreHiddenFromTheGameButModifiers) {
  Input& input = GInput();
  const UserAction action = FindUserAction("Chat");
  ASSERT_NE(action, kNoUserAction);
  ActionBinding saved = input.UserBinding(action);
  struct Case {
    int key;
    bool taken, gameSees;
  };
  const Case cases[] = {{kKeyA, true, false}, {kLeftShift, true, true}, {kKeyA, false, true}};
  for (const Case& c : cases) {
    input.Reset();
    ResetInputDeviceFrame();
    display_->taken.clear();
    if (c.taken) display_->taken.insert(c.key);
    input.UserBinding(action).keys = {MakeInputCode(0, kDeviceKeyboard, static_cast<uint32_t>(c.key))};
    Press(c.key);
    world_->StepInterface(0.02f);
    EXPECT_EQ(input.IsActionTriggered(action), c.gameSees) << c.key << " " << c.taken;
    EXPECT_EQ(input.state.keys[c.key].value > 0.0f, c.gameSees) << c.key << " " << c.taken;
  }
  input.UserBinding(action) = saved;
}

TEST_F(KeyDispatchTest, ControllerButtonsExceptCombinationsAndReservedOnes) {
  ControllerPresent present;
  GInputFunctions = &present;
  Input& input = GInput();
  input.customScheme = false;
  constexpr int kBase = 0x50000;
  display_->taken = {kBase + 4, kBase + 5, kBase + 24, kBase + 9};
  auto press = [&](int button) { input.state.controllerNew[button] = input.state.controllerPressed[button] = true; };
  // Two buttons of the combination set held together reach no display.
  press(4);
  press(5);
  world_->StepInterface(0.02f);
  EXPECT_TRUE(display_->downs.empty());
  // One of them alone does, and its press is taken; button 24 never does.
  input.Reset();
  press(4);
  press(24);
  press(9);
  world_->StepInterface(0.02f);
  EXPECT_EQ(display_->downs, (std::vector<int>{kBase + 4, kBase + 9}));
  EXPECT_FALSE(input.state.controllerNew[4]);
  EXPECT_EQ(display_->ups, std::vector<int>{kBase + 5});  // button 5 was let go
  // Letting go offers the release.
  display_->ups.clear();
  input.Reset();
  world_->StepInterface(0.02f);
  EXPECT_EQ(display_->ups, (std::vector<int>{kBase + 4, kBase + 9}));
}

}  // namespace
