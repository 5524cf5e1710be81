#include <gtest/gtest.h>

#include <string>

#include "../input_test_support.hpp"
#include "app/diagnostics/app_state.hpp"
#include "app/input/devices/head_trackers.hpp"
#include "app/input/devices/xcontroller.hpp"
#include "app/input/devices/device_frame.hpp"
#include "app/input/devices/input_devices.hpp"
#include "app/input/devices/raw_mouse.hpp"
#include "app/input/devices/key_tables.hpp"
#include "app/frame_loop.hpp"
#include "app/input/input.hpp"
#include "app/main_window.hpp"
#include "app/startup_options.hpp"
#include "config/files/param_file.hpp"
#include "device_test_support.hpp"
#include "platform/input/input_devices.hpp"
#include "platform/input/synthetic_input.hpp"
#include "platform/window/scan_codes.hpp"
#include "platform/window/display.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

using device_test::ScopedEnv;

// The window's destruction stores the Windowed setting in the user configuration unless the
// `window` option was given: the tests give it, so that no file is written.
class ScopedWindowOption {
public:
  ScopedWindowOption() : saved_(GStartupOptions.WindowOption) { GStartupOptions.WindowOption = true; }
  ~ScopedWindowOption() { GStartupOptions.WindowOption = saved_; }

private:
  bool saved_;
};

// A client with a window on SDL's dummy display; the input's state, the raw rings, the device
// frame and the program-wide flags the tests change are put back afterwards, also when a test
// stops early.
class InputWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetDedicatedServer(false);
    ResetInputDeviceFrame();
    window_ = CreateMainWindow(nullptr, nullptr, 1, false, 0, 0, 640, 480);
    ASSERT_NE(window_, 0u);
  }
  void TearDown() override {
    if (window_ != 0) { EXPECT_TRUE(DestroyMainWindow(window_, nullptr)); }
    input_.state = savedState_;
    input_.mouseSmoothing = savedSmoothing_;
    ClearRawMousePackets();
    ClearRawKeyboardEvents();
    ResetInputDeviceFrame();
    AppActive = savedActive_;
    SetDedicatedServer(savedServer_);
  }

  ScopedWindowOption noConfigWrite_;
  ScopedEnv driver_{"SDL_VIDEODRIVER", "dummy"};
  test_support::RecordingFrameFunctions frame_;
  Input& input_ = GInput();
  const InputDeviceState savedState_ = input_.state;
  const int savedSmoothing_ = input_.mouseSmoothing;
  const bool savedActive_ = AppActive;
  const bool savedServer_ = IsDedicatedServer();
  platform::WindowHandle window_ = 0;
};

// No screen and no device: the client's input start-up completes and says it found nothing.
TEST(InputStartup, ClientPathWithNoDisplayAndNoDeviceCompletes) {
  ScopedEnv display("DISPLAY", nullptr);
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
  ScopedWindowOption noConfigWrite;
  const bool server = IsDedicatedServer();
  SetDedicatedServer(false);
  test_support::RecordingFrameFunctions frame;
  const platform::WindowHandle window = CreateMainWindow(nullptr, nullptr, 1, false, 0, 0, 640, 480);
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(platform::DisplayStarted());
  // One of SDL's drivers without a screen.
  const std::string driver_name = platform::DisplayDriverName();
  EXPECT_TRUE(driver_name == "dummy" || driver_name == "offscreen") << driver_name;
  EXPECT_TRUE(InputDevicesRunning());
  EXPECT_TRUE(RawMouseRunning());
  EXPECT_TRUE(platform::InputDevicesStarted());
  EXPECT_TRUE(frame.AnyContains("Input: no joystick or game controller found"));
  EXPECT_TRUE(frame.Errors().empty());
  // A frame's reading with nothing attached reads nothing and fails nothing.
  ReadInputDevices(20);
  EXPECT_TRUE(DestroyMainWindow(window, nullptr));
  EXPECT_FALSE(InputDevicesRunning());
  EXPECT_FALSE(platform::DisplayStarted());
  EXPECT_FALSE(platform::InputDevicesStarted());
  SetDedicatedServer(server);
}

// A key and a mouse movement of the display reach the Input object's state through the window
// procedure, the raw mouse ring and the frame's processing.
TEST_F(InputWindowTest, DisplayEventsReachTheFramesInputState) {
  Input& input = input_;
  input.mouseSmoothing = 0;
  ReadInputDevices(20);  // a first frame with nothing in it

  ASSERT_TRUE(platform::PushSyntheticKey(platform::kUsageA, true));
  ASSERT_TRUE(platform::PushSyntheticMouseMotion(-30, 0));
  PumpMessages(true);  // the window procedure takes the keyboard record
  EXPECT_EQ(RawKeyboardEventCount(), 1);
  ReadInputDevices(20);
  EXPECT_TRUE(input.state.keys[0x1E].pressed);
  EXPECT_GT(input.state.keys[0x1E].value, 0.0f);
  EXPECT_GT(input.state.mouseAxes[0], 0.0f);  // moved left
  EXPECT_FLOAT_EQ(input.state.mouseAxes[1], 0.0f);
  EXPECT_EQ(RawKeyboardEventCount(), 0);
}

// The reset asks the display which keys are held: one still held stays down, one let go while
// its event was lost goes up.
TEST_F(InputWindowTest, ResetAsksTheDisplayWhichKeysAreHeld) {
  Input& input = input_;
  constexpr int kA = 0x1E;
  ASSERT_TRUE(platform::PushSyntheticKey(platform::kUsageA, true));
  PumpMessages(true);
  ReadInputDevices(20);
  ASSERT_TRUE(GInputDeviceFrame().keys[kA].held);
  input.Reset();
  ReadInputDevices(20);
  EXPECT_TRUE(GInputDeviceFrame().keys[kA].held);
  EXPECT_GT(input.state.keys[kA].value, 0.0f);

  ASSERT_TRUE(platform::PushSyntheticKey(platform::kUsageA, false));
  PumpMessages(true);
  ClearRawKeyboardEvents();  // the release never reaches the frame
  ReadInputDevices(20);
  ASSERT_TRUE(GInputDeviceFrame().keys[kA].held);
  input.Reset();
  ReadInputDevices(20);
  EXPECT_FALSE(GInputDeviceFrame().keys[kA].held);
  EXPECT_FLOAT_EQ(input.state.keys[kA].value, 0.0f);
}

// The window's activation resets the input: a key let go while the window was inactive (its
// release never reached the frame) is up again.
TEST_F(InputWindowTest, ActivationReleasesKeysLetGoWhileInactive) {
  Input& input = input_;
  constexpr int kA = 0x1E;
  ASSERT_TRUE(platform::PushSyntheticKey(platform::kUsageA, true));
  PumpMessages(true);
  ReadInputDevices(20);
  ASSERT_TRUE(GInputDeviceFrame().keys[kA].held);
  ASSERT_TRUE(platform::PushSyntheticKey(platform::kUsageA, false));
  PumpMessages(true);
  ClearRawKeyboardEvents();  // let go while inactive: the frame never saw it
  ReadInputDevices(20);
  ASSERT_TRUE(GInputDeviceFrame().keys[kA].held);

  ASSERT_TRUE(platform::PushSyntheticFocus(true));
  PumpMessages(true);
  ReadInputDevices(20);
  EXPECT_FALSE(GInputDeviceFrame().keys[kA].held);
  EXPECT_FLOAT_EQ(input.state.keys[kA].value, 0.0f);
}

// Once input runs, loading the controls hands the controller scheme to the game controller and
// the head-tracker switches to the trackers.
TEST(InputStartup, LoadedControlsReachTheGameControllerAndTheHeadTrackers) {
  ScopedWindowOption noConfigWrite;
  ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
  const bool server = IsDedicatedServer();
  SetDedicatedServer(false);
  test_support::RecordingFrameFunctions frame;
  Input& input = GInput();
  ParamFile savedControls;
  input.SaveControls(savedControls);
  const bool trackIR = GTrackIR().Enabled(), freeTrack = GFreeTrack().Enabled();
  const platform::WindowHandle window = CreateMainWindow(nullptr, nullptr, 1, false, 0, 0, 640, 480);
  ASSERT_NE(window, 0u);
  ASSERT_NE(GGameController(), nullptr);
  ASSERT_EQ(GGameController()->Tables(0).thresholds[0].press, 8192);
  const auto cfg = input_test::ParseText(R"(
    class ControllerSchemes {
      defaultScheme = "Pads";
      class Pads { class Gamepad { class ButtonDeadZones { deadZone_A[] = {100, 50}; }; }; };
    };
  )");
  const auto profile = input_test::ParseText("controller = \"Pads\";\ntrackIR = 0;\nfreeTrack = 0;\n");
  input.LoadControls(*profile, *cfg);
  EXPECT_EQ(GGameController()->Tables(0).thresholds[0].press, 12800);
  EXPECT_EQ(GGameController()->Tables(0).thresholds[0].release, 6400);
  EXPECT_FALSE(GTrackIR().Enabled());
  EXPECT_FALSE(GFreeTrack().Enabled());

  EXPECT_TRUE(DestroyMainWindow(window, nullptr));
  input.LoadControls(savedControls, ParamFile());
  GTrackIR().Switch(trackIR);
  GFreeTrack().Switch(freeTrack);
  SetDedicatedServer(server);
}

TEST(InputStartup, DedicatedServerOpensNoDisplayAndNoDevice) {
  ScopedWindowOption noConfigWrite;
  const bool server = IsDedicatedServer();
  SetDedicatedServer(true);
  test_support::RecordingFrameFunctions frame;
  const platform::WindowHandle window = CreateMainWindow(nullptr, nullptr, 1, false, 0, 0, 640, 480);
  ASSERT_NE(window, 0u);
  EXPECT_FALSE(platform::DisplayStarted());
  EXPECT_FALSE(InputDevicesRunning());
  EXPECT_FALSE(platform::InputDevicesStarted());
  EXPECT_TRUE(DestroyMainWindow(window, nullptr));
  SetDedicatedServer(server);
}

TEST(KeyTables, SampleRows) {
  BuildKeyTables();
  const KeyPair first[4] = {{1, 27}, {2, 49}, {3, 50}, {4, 51}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(GetKeyPair(i).scanCode, first[i].scanCode);
    EXPECT_EQ(GetKeyPair(i).virtualKey, first[i].virtualKey);
  }
  EXPECT_EQ(ScanCodeToVirtualKey(30), 'A');
  EXPECT_EQ(VirtualKeyToScanCode('A'), 30);
  EXPECT_EQ(ScanCodeToVirtualKey(157), 163);  // right Control
  EXPECT_EQ(VirtualKeyToScanCode(13), 28);    // Enter, not keypad Enter
  EXPECT_EQ(ScanCodeToVirtualKey(156), 13);
  EXPECT_EQ(VirtualKeyToScanCode(19), 197);   // Pause
  EXPECT_EQ(ScanCodeToVirtualKey(0), 0);
  EXPECT_EQ(ScanCodeToVirtualKey(1000), 0);
  // Every pair maps its scan code, and the virtual key back to a scan code of the same key.
  for (int i = 0; i < kKeyPairCount; ++i) {
    const KeyPair& p = GetKeyPair(i);
    EXPECT_EQ(ScanCodeToVirtualKey(p.scanCode), p.virtualKey) << i;
    EXPECT_NE(VirtualKeyToScanCode(p.virtualKey), 0) << i;
  }
}

}  // namespace
