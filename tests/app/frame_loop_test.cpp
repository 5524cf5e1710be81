#include "app/frame_loop.hpp"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/diagnostics/app_state.hpp"
#include "app/input/devices/raw_mouse.hpp"
#include "app/input/input.hpp"
#include "app/main_window.hpp"
#include "app/shell_services.hpp"
#include "app/viewer/viewer_messages.hpp"
#include "platform/window/display.hpp"
#include "platform/window/window.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/support/tool_window.hpp"

namespace {

// A clock that only the frame loop's own sleeps move: the pacing is read from it, never from
// the wall clock.
uint32_t gFakeNow = 1000;
void FakeSleep(uint32_t milliseconds) { gFakeNow += milliseconds; }

class FakeClockFrameFunctions : public test_support::RecordingFrameFunctions {
public:
  uint32_t TickCount() override { return gFakeNow; }
};

class CountingWorld : public ShellServices {
public:
  // The pump's deferred work asks for the world after every message it handles. A pump that
  // never empties its queue is cut short here after kRunawayMessages, so that a test sees it
  // (runaway set) instead of hanging: no further reply is posted and the queue drains.
  static constexpr int kRunawayMessages = 1000;
  bool HasWorld() const override {
    if (++worldQueries > kRunawayMessages && !runaway) {
      runaway = true;
      ViewerReplyWindow = 0;
    }
    return world;
  }
  void WorldSimulate(float timeStep, bool& enableDraw, bool& enableUIDraw) override {
    steps.push_back(timeStep);
    drawn.push_back(enableDraw || enableUIDraw);
  }
  void WorldOnFreeLookChanged(bool lookAround) override { freeLook.push_back(lookAround); }
  void WorldSetCameraLookMode(int mode) override { lookModes.push_back(mode); }
  bool WorldHasLandscape() const override { return landscape; }
  void WorldViewModel(const void* data, int32_t size, const char* defaultClass, const char* name) override {
    shownModels.push_back(std::string(static_cast<const char*>(data), static_cast<size_t>(size)) + "|" + defaultClass +
                          "|" + name + (platform::WaitCursorShown() ? "|wait" : ""));
  }
  void WorldSetViewerAnimationPhase(float phase) override { phases.push_back(phase); }
  void WorldSetViewerAnimation(const char* fileName) override { animations.push_back(fileName); }
  bool world = true;
  bool landscape = false;
  mutable int worldQueries = 0;
  mutable bool runaway = false;
  std::vector<std::string> shownModels, animations;
  std::vector<float> phases;
  std::vector<float> steps;
  std::vector<bool> drawn;
  std::vector<bool> freeLook;
  std::vector<int> lookModes;
};

class FrameLoop : public ::testing::Test {
protected:
  void SetUp() override {
    previousServices_ = SetShellServices(&services_);
    previousSleep_ = SetFrameSleepFunction(FakeSleep);
    ready_ = AppReady;
    active_ = AppActive;
    AppReady = true;
    AppActive = false;
    ResetFrameClocks();
  }
  void TearDown() override {
    SetShellServices(previousServices_);
    SetFrameSleepFunction(previousSleep_);
    AppReady = ready_;
    AppActive = active_;
    ResetFrameClocks();
  }

  FakeClockFrameFunctions frameFunctions_;
  CountingWorld services_;
  ShellServices* previousServices_ = nullptr;
  FrameSleepFunction previousSleep_ = nullptr;
  bool ready_ = false;
  bool active_ = false;
};

TEST_F(FrameLoop, ServerRunsAtMostFiftyFramesPerSecondAndDrawsNothing) {
  const uint32_t start = gFakeNow;
  const uint64_t before = ServerFramesRun();
  constexpr int kFrames = 200;
  for (int i = 0; i < kFrames; ++i) ServerFrame();
  ASSERT_EQ(ServerFramesRun() - before, static_cast<uint64_t>(kFrames));
  ASSERT_EQ(services_.steps.size(), static_cast<size_t>(kFrames));
  // Every frame waited out its 20 ms period on the loop's own clock.
  EXPECT_GE(gFakeNow - start, static_cast<uint32_t>(kFrames * 20));
  // After the first frame each step is that period, and nothing was drawn.
  for (int i = 1; i < kFrames; ++i) EXPECT_FLOAT_EQ(services_.steps[i], 0.02f) << i;
  for (bool drawn : services_.drawn) EXPECT_FALSE(drawn);
}

TEST_F(FrameLoop, ServerWithoutWorldIsPacedToo) {
  services_.world = false;
  const uint32_t start = gFakeNow;
  for (int i = 0; i < 50; ++i) ServerFrame();
  EXPECT_GE(gFakeNow - start, 50u * 20u);
  EXPECT_TRUE(services_.steps.empty());
}

// The global input as the frame reads it: a key bound to LookAroundToggle and another to
// LookAround, restored afterwards.
TEST_F(FrameLoop, ActiveFrameReadsInputClearsConsumedActionsAndFollowsLookAround) {
  Input& input = GInput();
  const std::vector<InputCode> savedToggle = input.UserBinding(UALookAroundToggle).keys;
  const std::vector<InputCode> savedHold = input.UserBinding(UALookAround).keys;
  const bool savedCustom = input.customScheme;
  constexpr InputCode kToggleKey = 38, kHoldKey = 56;
  input.customScheme = true;
  input.UserBinding(UALookAroundToggle).keys = {kToggleKey};
  input.UserBinding(UALookAround).keys = {kHoldKey};
  AppActive = true;

  // A consumed action answers false for the rest of its frame; the next frame frees it.
  input.state.keys[kToggleKey].pressed = true;
  EXPECT_TRUE(input.IsActionTriggered(UALookAroundToggle, true));
  EXPECT_FALSE(input.IsActionTriggered(UALookAroundToggle, true));
  EXPECT_FALSE(FrameLookAroundToggle());
  FrameTiming();  // the toggle fires: the camera looks freely, the world hears of it
  EXPECT_EQ(services_.lookModes, (std::vector<int>{2}));
  EXPECT_EQ(services_.freeLook, (std::vector<bool>{true}));
  EXPECT_TRUE(FrameLookAroundToggle());
  input.state.keys[kToggleKey].pressed = false;
  FrameTiming();  // nothing changed: the world is not told again
  EXPECT_EQ(services_.freeLook.size(), 1u);
  input.state.keys[kToggleKey].pressed = true;
  FrameTiming();  // toggled off
  EXPECT_FALSE(FrameLookAroundToggle());
  input.state.keys[kToggleKey].pressed = false;
  EXPECT_EQ(services_.freeLook, (std::vector<bool>{true, false}));
  input.state.keys[kHoldKey].value = 1;  // holding LookAround looks around whatever the toggle
  FrameTiming();
  input.state.keys[kHoldKey].value = 0;
  FrameTiming();
  EXPECT_EQ(services_.freeLook, (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(services_.lookModes, (std::vector<int>{2}));
  EXPECT_EQ(services_.steps.size(), 5u);

  input.UserBinding(UALookAroundToggle).keys = savedToggle;
  input.UserBinding(UALookAround).keys = savedHold;
  input.customScheme = savedCustom;
  input.Reset();
}

// An inactive application's frame reads no input and drops the mouse packets that came meanwhile.
TEST_F(FrameLoop, AnInactiveFrameDropsTheWaitingMousePackets) {
  ClearRawMousePackets();
  platform::RawMouse m;
  m.lastX = 50;
  ASSERT_TRUE(PushRawMousePacket(m, 1));
  ASSERT_TRUE(PushRawMousePacket(m, 2));
  FrameTiming();
  EXPECT_EQ(services_.steps.size(), 1u);
  EXPECT_EQ(PendingRawMousePackets(), 0);
}

TEST(FrameTiming, StepIsMillisecondsCappedAtThreeTenths) {
  struct Case {
    uint32_t elapsed;
    float step;
  };
  for (const Case& c : {Case{0, 0.0f}, Case{50, 0.05f}, Case{300, 0.3f}, Case{301, 0.3f}, Case{120000, 0.3f}}) {
    EXPECT_FLOAT_EQ(FrameTimeStep(c.elapsed), c.step) << c.elapsed;
  }
}

TEST(FrameTiming, PeriodFollowsLimitDrawingAndViewer) {
  struct Case {
    int limit;
    bool draw;
    bool hidden;
    bool windowedViewer;
    int period;
  };
  const Case cases[] = {
      {0, true, false, false, -1},  // a drawing frame without a limit is not paced
      {0, false, false, false, 20},  // nothing drawn: 50 frames per second
      {0, true, true, false, 20},   // the scene is hidden
      {5, true, false, false, 200},
      {40, true, false, false, 25},
      {0, true, false, true, 20},   // the windowed viewer is always paced
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FramePeriod(c.limit, c.draw, c.hidden, c.windowedViewer), c.period)
        << c.limit << " " << c.draw << " " << c.hidden << " " << c.windowedViewer;
  }
  EXPECT_EQ(FrameRateLimit(0), 0);
  EXPECT_EQ(FrameRateLimit(4), 5);
}

int64_t gReceived[2] = {0, 0};
int64_t CountingProcedure(platform::WindowHandle, uint32_t message, uint64_t, int64_t) {
  if (message >= platform::kMsgApp) ++gReceived[0];
  if (message == platform::kMsgUser) ++gReceived[1];
  return 0;
}

TEST_F(FrameLoop, ApplicationMessagesAreDroppedOutsideViewerModeOthersDispatched) {
  services_.world = false;
  platform::WindowDescription description;
  const platform::WindowHandle window = platform::CreateAppWindow(description, CountingProcedure);
  ASSERT_NE(window, 0u);
  gReceived[0] = gReceived[1] = 0;
  platform::PostAppMessage(window, platform::kMsgApp, 0, 0);
  platform::PostAppMessage(window, platform::kMsgUser, 0, 0);
  PumpMessages(false);
  EXPECT_EQ(gReceived[0], 0);
  EXPECT_EQ(gReceived[1], 1);
  // The system-message pump leaves application messages queued.
  platform::PostAppMessage(window, platform::kMsgApp, 0, 0);
  PumpMessages(true);
  platform::WindowMessage left;
  EXPECT_TRUE(platform::PeekAppMessage(&left, 0));
  EXPECT_EQ(left.message, platform::kMsgApp);
  platform::DestroyAppWindow(window);
}

TEST_F(FrameLoop, InViewerModeApplicationMessagesGoToTheViewerHandler) {
  services_.world = false;
  platform::WindowDescription description;
  const platform::WindowHandle window = platform::CreateAppWindow(description, CountingProcedure);
  ASSERT_NE(window, 0u);
  const platform::WindowHandle other = platform::CreateAppWindow(description, CountingProcedure);
  const platform::WindowHandle previousMain = MainWindow;
  MainWindow = window;
  gReceived[0] = gReceived[1] = 0;
  SetViewerMode(true);
  platform::PostAppMessage(window, kMsgViewerReplyWindow, 0, 77);
  platform::PostAppMessage(window, kMsgViewerTime, 0, 65536);
  // Another window of the thread: its application messages are dropped, not handled.
  platform::PostAppMessage(other, kMsgViewerTime, 0, 131072);
  platform::PostAppMessage(other, kMsgViewerReplyWindow, 0, other);
  PumpMessages(false);
  SetViewerMode(false);
  MainWindow = previousMain;
  EXPECT_EQ(ViewerReplyWindow, 77u);
  // The pump's deferred work handed the viewer time on at once.
  EXPECT_EQ(services_.phases, std::vector<float>{1.0f});
  EXPECT_EQ(gReceived[0], 0);
  ResetViewerLink();
  platform::DestroyAppWindow(window);
  platform::DestroyAppWindow(other);
}

// A tool that names the program's own main window as the reply window gets no reply there:
// the pump would hand each reply back to the handler, which would answer it again, and the
// queue would never empty. Every refused reply is a warning; the pump's loop ends with the
// queue empty.
TEST_F(FrameLoop, RepliesToTheProgramsOwnWindowAreRefusedAndThePumpEmptiesItsQueue) {
  services_.world = false;
  const platform::WindowHandle window = platform::CreateAppWindow(platform::WindowDescription(), CountingProcedure);
  ASSERT_NE(window, 0u);
  const platform::WindowHandle previousMain = MainWindow;
  MainWindow = window;
  gReceived[0] = gReceived[1] = 0;
  SetViewerMode(true);
  platform::PostAppMessage(window, kMsgViewerReplyWindow, 0, window);
  platform::PostAppMessage(window, kMsgViewerRunScript, 0, 0);
  platform::PostAppMessage(window, kMsgViewerParentData, 0, 4);
  platform::PostAppMessage(window, kMsgViewerWeather, 0xFFFFFFFFu, 1);
  platform::PostAppMessage(window, kMsgViewerAdvanceTime, 0, 1);
  platform::PostAppMessage(window, kMsgViewerLightColours, 0, 1);
  PumpMessages(false);
  SetViewerMode(false);
  MainWindow = previousMain;
  EXPECT_FALSE(services_.runaway) << services_.worldQueries << " messages handled";
  platform::WindowMessage left;
  EXPECT_FALSE(platform::PeekAppMessage(&left, 0)) << std::hex << left.message;
  int refused = 0;
  for (const std::string& warning : frameFunctions_.Warnings()) {
    refused += warning.find("to the program's own window refused") != std::string::npos;
  }
  EXPECT_EQ(refused, 5);
  EXPECT_EQ(gReceived[0], 0);
  ResetViewerLink();
  platform::DestroyAppWindow(window);
}

TEST_F(FrameLoop, ThePumpShowsThePendingModelOnceALandscapeExistsAndHandsOnTimeAndCommand) {
  services_.world = false;
  const platform::WindowHandle window = platform::CreateAppWindow(platform::WindowDescription(), CountingProcedure);
  ASSERT_NE(window, 0u);
  test_support::ToolWindow tool(CountingProcedure);
  ViewerReplyWindow = tool.Window();
  PendingModel.pending = true;
  PendingModel.data = {'P', '3', 'D'};
  PendingModel.size = 3;
  PendingModel.name = "box";
  PendingViewerTime = 0.5f;
  PendingCommand.pending = true;
  PendingCommand.text = "walk.rtm";
  platform::PostAppMessage(window, platform::kMsgUser, 0, 0);
  PumpMessages(false);
  EXPECT_TRUE(services_.shownModels.empty());
  EXPECT_TRUE(PendingModel.pending);
  EXPECT_EQ(services_.phases, std::vector<float>{0.5f});
  EXPECT_EQ(PendingViewerTime, -1.0f);
  EXPECT_EQ(services_.animations, std::vector<std::string>{"walk.rtm"});
  EXPECT_FALSE(PendingCommand.pending);

  services_.landscape = true;
  platform::PostAppMessage(window, platform::kMsgUser, 0, 0);
  PumpMessages(false);
  // Shown under the wait cursor, which goes again afterwards.
  EXPECT_EQ(services_.shownModels, std::vector<std::string>{"P3D|house|box|wait"});
  EXPECT_FALSE(platform::WaitCursorShown());
  EXPECT_FALSE(PendingModel.pending);
  EXPECT_TRUE(PendingModel.data.empty());
  EXPECT_EQ(services_.phases.size(), 1u);
  EXPECT_EQ(tool.Received(), std::vector<uint32_t>{kMsgViewerModelShown});
  ResetViewerLink();
  platform::DestroyAppWindow(window);
}

}  // namespace

namespace {

TEST_F(FrameLoop, TheShiftMinusDebugRequestIsAFatalErrorOnce) {
  SetPendingDebugCommand(7);
  RunFrame(0.02f, false, false);
  RunFrame(0.02f, false, false);
  EXPECT_EQ(frameFunctions_.Errors(), std::vector<std::string>{"Shift-Minus-ERROR"});
  EXPECT_EQ(services_.steps.size(), 2u);
}

}  // namespace
