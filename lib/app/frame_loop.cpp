#include "app/frame_loop.hpp"

#include <cstdlib>

#include "app/diagnostics/app_state.hpp"
#include "app/diagnostics/file_server_control.hpp"
#include "app/diagnostics/freeze_watchdog.hpp"
#include "app/diagnostics/server_console.hpp"
#include "app/diagnostics/window_services.hpp"
#include "app/entry_point.hpp"
#include "app/input/input.hpp"
#include "app/main_window.hpp"
#include "app/report_file.hpp"
#include "app/shell_services.hpp"
#include "app/startup_options.hpp"
#include "app/viewer/viewer_messages.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/diagnostics/global_alive.hpp"
#include "core/files/file_server_async.hpp"
#include "platform/os/console.hpp"
#include "platform/os/thread.hpp"
#include "platform/os/time.hpp"
#include "app/input/devices/input_devices.hpp"
#include "app/input/devices/raw_mouse.hpp"
#include "platform/window/display.hpp"
#include "platform/window/window.hpp"

bool EngineRestoreRequested = false;
bool EngineMinimiseRequested = false;
int EngineResizeWidth = 0, EngineResizeHeight = 0;
bool FileServerActive = true;
bool MouseReleased = true;

namespace {

constexpr uint32_t kInactiveFrameMs = 50;
constexpr uint32_t kMessageWaitMs = 2000;
constexpr int kNetworkSliceMs = 10;
constexpr int kFrameRateTable[5] = {0, 40, 20, 10, 5};
constexpr int kDebugCycleFrameLimit = 9;
constexpr int kDebugShiftMinusError = 7;

struct FrameClock {
  uint32_t frameStart = 0;
  uint32_t systemTick = 0;
  bool started = false;
};

FrameClock gClock;
FrameClock gServerClock;
int gLimitIndex = 0;
int gLimit = 0;
int gPendingDebugCommand = 0;
int gModalCount = 0;
uint64_t gFramesRun = 0;
uint64_t gServerFramesRun = 0;
ConsoleTitleState gConsoleState;
FrameSleepFunction gSleep = nullptr;

// The look-around state: the toggle of LookAroundToggle and the value last handed to the world.
bool gLookAroundToggle = false;
bool gLookAround = false;

// The frame's input, before the world step: requested levels become granted ones and the
// active combinations age by one frame, then the devices are read.
void PollInput() {
  Input& input = GInput();
  input.MoveLevels();
  input.AgeCombinations();
}

// LookAroundToggle flips the toggle (the camera looks freely when it comes on); holding
// LookAround looks around whatever the toggle says. The world hears of every change.
void StepLookAround(ShellServices& services) {
  Input& input = GInput();
  if (input.IsActionTriggered(UALookAroundToggle)) {
    gLookAroundToggle = !gLookAroundToggle;
    if (gLookAroundToggle) services.WorldSetCameraLookMode(2);
  }
  const bool lookAround = input.GetActionValue(UALookAround) != 0 ? true : gLookAroundToggle;
  if (lookAround != gLookAround) {
    gLookAround = lookAround;
    services.WorldOnFreeLookChanged(lookAround);
  }
}

void Sleep(uint32_t milliseconds) {
  if (gSleep) gSleep(milliseconds);
  else platform::SleepMs(milliseconds);
}

// Elapsed milliseconds since the clock's frame start; the first call starts the clock.
uint32_t Elapsed(FrameClock& clock, uint32_t now) {
  if (!clock.started) {
    clock.started = true;
    clock.frameStart = now;
    clock.systemTick = platform::TickCountMs();
  }
  return now - clock.frameStart;
}

// Step 5 of the frame timing: the step, the new frame start, the system tick.
float AdvanceClock(FrameClock& clock, uint32_t now, uint32_t elapsed) {
  const float step = FrameTimeStep(elapsed);
  clock.frameStart = now;
  clock.systemTick = platform::TickCountMs();
  return step;
}

void RefreshConsoleTitle() {
  ShellServices& services = GetShellServices();
  if (!services.HasWorld() || !ServerConsoleRunning()) return;
  const ConsoleTitleState state = services.ConsoleState();
  if (state == gConsoleState) return;
  gConsoleState = state;
  SetServerConsoleTitle(state);
}

// A model the tools sent: shown with the watchdog off and the wait cursor up (reading it may
// take long), then the materials and textures it uses are read again and the tool hears that
// it shows.
void ShowPendingModel(ShellServices& services) {
  GlobalFreezeWatchdog().Disable();
  const bool wasWaiting = platform::SetWaitCursor(true);
  services.WorldViewModel(PendingModel.data.data(), PendingModel.size, "house", PendingModel.name.c_str());
  ReleasePendingModel();
  ReloadChangedData();
  PauseFileServer();
  RedrawRequested = true;
  PostViewerReply(kMsgViewerModelShown, 0, 0);
  platform::SetWaitCursor(wasWaiting);
  GlobalFreezeWatchdog().Enable();
}

void DeferredWork() {
  ShellServices& services = GetShellServices();
  if (EngineRestoreRequested) {
    services.EngineRestore();
    EngineRestoreRequested = false;
  }
  if (EngineMinimiseRequested) {
    services.EngineMinimise();
    EngineMinimiseRequested = false;
  }
  if (EngineResizeWidth > 0 && EngineResizeHeight > 0) {
    services.EngineResize(EngineResizeWidth, EngineResizeHeight);
    EngineResizeWidth = EngineResizeHeight = 0;
    RedrawRequested = true;
  }
  if (PendingModel.pending && services.WorldHasLandscape()) ShowPendingModel(services);
  RefreshConsoleTitle();
  if (PendingViewerTime >= 0.0f) {
    services.WorldSetViewerAnimationPhase(PendingViewerTime);
    PendingViewerTime = -1.0f;
    RedrawRequested = true;
  }
  if (PendingCommand.pending) {
    services.WorldSetViewerAnimation(PendingCommand.text.c_str());
    RedrawRequested = true;
    PendingCommand.pending = false;
  }
}

}  // namespace

float FrameTimeStep(uint32_t elapsedMs) {
  const float step = static_cast<float>(elapsedMs) * 0.001f;
  return step > 0.3f ? 0.3f : step;
}

int FrameRateLimit(int index) {
  return index >= 0 && index < 5 ? kFrameRateTable[index] : 0;
}

int FramePeriod(int limit, bool enableDraw, bool sceneHidden, bool windowedViewer) {
  if (enableDraw && !sceneHidden && limit == 0 && !windowedViewer) return -1;
  int period = limit > 0 ? 1000 / limit : 1000 / 50;
  if (windowedViewer && period < 5) period = 5;
  return period;
}

int GetFrameRateLimitIndex() { return gLimitIndex; }
bool FrameLookAround() { return gLookAround; }
bool FrameLookAroundToggle() { return gLookAroundToggle; }
void SetPendingDebugCommand(int command) { gPendingDebugCommand = command; }

void ReportShiftMinusError() { ErrorMessage("%s", "Shift-Minus-ERROR"); }

void SleepWithNetwork(int milliseconds) {
  while (milliseconds > 0) {
    const int slice = milliseconds < kNetworkSliceMs ? milliseconds : kNetworkSliceMs;
    Sleep(static_cast<uint32_t>(slice));
    GetShellServices().NetworkFastUpdate();
    milliseconds -= slice;
  }
}

void PumpMessages(bool systemOnly) {
  MessageLoopState = systemOnly ? 2 : 1;
  GlobalAlive();
  platform::WindowMessage message;
  while (platform::PeekAppMessage(&message, systemOnly ? 0x7FFF : 0)) {
    if (message.message >= platform::kMsgApp && message.message <= kMsgViewerLast) {
      // Application messages belong to the viewer link, which the tools drive through the main
      // window; outside viewer mode, and for the thread's other windows, they are dropped.
      if (IsViewerLinkMessage(message)) HandleViewerMessage(message);
    } else if (message.message == platform::kMsgQuit) {
      const int exitCode = static_cast<int>(static_cast<int64_t>(message.wParam));
      Shutdown();
      while (gModalCount > 0) LeaveModalLoop();
      std::exit(exitCode);
    } else if (message.message == platform::kMsgDestroy) {
      // A posted destroy request (PostDestroyMainWindow): the window goes, its procedure's
      // destroy handler runs.
      platform::DestroyAppWindow(message.window);
    } else {
      platform::DispatchAppMessage(message);
    }
    if (AppReady) DeferredWork();
  }
  if (systemOnly) return;
  if (FrameTiming()) platform::WaitForAppMessages(kMessageWaitMs);
}

bool FrameTiming() {
  ShellServices& services = GetShellServices();
  const bool fullRate = ShouldReadInput();
  const bool release = !AppActive || !services.HasEngine() || services.EngineShowsSystemCursor();
  if (release != MouseReleased) {
    MouseReleased = release;
    if (InputDevicesRunning()) {
      if (release) ReleaseMouse();
      else CaptureMouse();
    }
  }

  uint32_t now = AppTickCount();
  uint32_t elapsed = Elapsed(gClock, now);
  if (!fullRate && elapsed < kInactiveFrameMs) {
    SleepWithNetwork(static_cast<int>(kInactiveFrameMs - elapsed));
    now = AppTickCount();
    elapsed = now - gClock.frameStart;
  }
  if (FileServerActive != AppActive) {
    if (AppActive) {
      FileServerActive = true;
    } else if (!services.HasEngine() || services.EngineAllowsFileServerPause()) {
      FileServerActive = false;
      PauseFileServer();
      GlobalReportFile().Close();  // it opens again at the next line
    }
  }
  const float timeStep = AdvanceClock(gClock, now, elapsed);
  if (!AppReady) return true;
  if ((Windowed() && !AppActive) || !fullRate) {
    SkipInputDevicesFrame();
    RunFrame(timeStep, fullRate, fullRate);
    return false;
  }
  PollInput();
  // Keyboard, mouse, joysticks, controllers and the head trackers.
  if (InputDevicesRunning()) ReadInputDevices(elapsed);
  GInput().ClearConsumed();  // the per-frame action state
  StepLookAround(services);
  RunFrame(timeStep, true, true);
  return false;
}

void RunFrame(float timeStep, bool enableDraw, bool enableUIDraw) {
  ShellServices& services = GetShellServices();
  if (services.WorldAskedToQuit()) QuitRequested = true;
  if (!services.HasWorld()) return;
  ++gFramesRun;
  RedrawRequested = false;
  services.WorldAdvanceVideoTextures();
  const uint32_t frameStart = AppTickCount();
  GlobalFreezeWatchdog().SetTimeout(10000);
  services.WorldSetFrameDrawn(enableDraw || enableUIDraw);
  services.WorldSimulate(timeStep, enableDraw, enableUIDraw);
  if (gPendingDebugCommand == kDebugShiftMinusError) {
    gPendingDebugCommand = 0;
    ReportShiftMinusError();
  }
  if (gPendingDebugCommand == kDebugCycleFrameLimit) {
    gPendingDebugCommand = 0;
    gLimitIndex = (gLimitIndex + 1) % 5;
    gLimit = kFrameRateTable[gLimitIndex];
    ShowDiagTextF(500, "Limit FPS %d", gLimit);
  }
  const int period = FramePeriod(gLimit, enableDraw, services.WorldSceneHidden(), Windowed() && ViewerMode());
  if (period < 0) return;
  const int32_t wait = static_cast<int32_t>(frameStart + static_cast<uint32_t>(period) - AppTickCount());
  if (wait > 0) SleepWithNetwork(wait);
}

void ServerFrame() {
  ++gServerFramesRun;
  const uint32_t now = AppTickCount();
  const uint32_t elapsed = Elapsed(gServerClock, now);
  const float timeStep = AdvanceClock(gServerClock, now, elapsed);
  // A server's input is read only while its window is active (a console window has none).
  if (AppActive && !AppMinimized) PollInput();
  if (AppReady) {
    GInput().ClearConsumed();
    RunFrame(timeStep, false, false);
  }
  // RunFrame paces only frames that reach a world; without one (start-up failed to make it)
  // the loop would spin a processor, so the frame keeps the 50-per-second pace itself.
  if (!AppReady || !GetShellServices().HasWorld()) {
    const int32_t wait = static_cast<int32_t>(now + 1000u / 50u - AppTickCount());
    if (wait > 0) SleepWithNetwork(wait);
  }
}

void DedicatedServerLoop() {
  MessageLoopState = 1;
  while (!AppClosing) {
    // A stop request from outside (interrupt, termination) stands for closing the console.
    if (platform::StopRequested() && !AppClosing) {
      ConsoleMessage("Stop requested: the server shuts down");
      AppClosing = true;
    }
    ServerFrame();
    GlobalAlive();
  }
  ReleaseWindowServices();
  Shutdown();
  platform::SleepMs(500);
  std::exit(0);
}

void EnterModalLoop() {
  if (++gModalCount == 1) {
    InModalLoop = true;
  }
}

void LeaveModalLoop() {
  if (--gModalCount < 1) {
    gModalCount = 0;
    InModalLoop = false;
    if (AppReady) GetShellServices().EngineRestore();
  }
}

uint64_t FramesRun() { return gFramesRun; }
uint64_t ServerFramesRun() { return gServerFramesRun; }

FrameSleepFunction SetFrameSleepFunction(FrameSleepFunction sleep) {
  FrameSleepFunction previous = gSleep;
  gSleep = sleep;
  return previous;
}

void ResetFrameClocks() {
  gClock = FrameClock();
  gServerClock = FrameClock();
  gLookAroundToggle = false;
  gLookAround = false;
}
