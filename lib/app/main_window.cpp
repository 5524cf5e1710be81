/*
 * Runs the shell's windows by turning their messages into shared application flags and into calls
 * on the engine, sound and input services. Creation passes through MainWindowProcedure, which
 * records the handle and starts input and sound; destruction passes through it again and releases
 * them in a fixed order. Size, paint and close messages mostly leave requests in flags such as
 * EngineResizeWidth, RedrawRequested and QuitRequested instead of acting at once. Raw key records
 * collect in a fixed buffer until ClearRawKeyboardEvents empties it. The start-up progress dialog
 * has a procedure of its own but shares the activation flag and MessageLoopState with the main
 * window.
 */
#include "app/main_window.hpp"

#include <cmath>
#include <cstring>

#include "app/diagnostics/app_state.hpp"
#include "app/diagnostics/freeze_watchdog.hpp"
#include "app/diagnostics/server_console.hpp"
#include "app/frame_loop.hpp"
#include "app/input/devices/input_devices.hpp"
#include "app/input/devices/raw_mouse.hpp"
#include "app/input/input.hpp"
#include "app/report_file.hpp"
#include "app/shell_services.hpp"
#include "app/startup_options.hpp"
#include "app/title_status.hpp"
#include "app/user_config.hpp"
#include "config/strings/stringtable.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "platform/window/display.hpp"
#include "platform/window/raw_input.hpp"
#include "script/commands/text_utf16.hpp"

// Set by MainWindowProcedure on kMsgCreate, not from the result of CreateMainWindow;
// ReleaseWindowServices and CloseMainWindowOnError set it back to 0.
platform::WindowHandle MainWindow = 0;
int32_t SizeMoveCount = 0;

namespace {

std::string gExtraTitleText;

// A window of 0 means no dialog. The checked count outlives the window and starts again at 0 only
// when the next dialog is created.
struct ProgressDialog {
  platform::WindowHandle window = 0;
  int checked = 0;
};
ProgressDialog gProgress;

// Only the first gKeyboardEventCount entries are current; clearing resets the count and leaves old
// records in place.
RawKeyboardEvent gKeyboardEvents[kMaxRawKeyboardEvents];
int gKeyboardEventCount = 0;

bool FullScreen() { return !Windowed(); }

int64_t ProgressDialogProcedure(platform::WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam) {
  if (message == wm::kActivateApp) {
    if (!Windowed()) SetAppActive(wParam != 0);
    return 0;
  }
  if (message == platform::kMsgClose) return 0;  // swallowed: start-up cannot be closed here
  // Drops the handle however the window came to be destroyed, so that DestroyStartupProgressDialog
  // does not destroy it a second time.
  if (message == platform::kMsgDestroy && gProgress.window == window) gProgress.window = 0;
  return 0;
}

}  // namespace

platform::WindowHandle CreateMainWindow(void* instance, void* previousInstance, int showCommand, bool fullScreen,
                                        int x, int y, int width, int height) {
  platform::WindowDescription description;
  description.className = ViewerMode() ? kViewerProductTitle : kProductTitle;
  description.title = description.className;
  description.x = x;
  description.y = y;
  description.width = width;
  description.height = height;
  description.fullScreen = fullScreen;
  MessageLoopState = 2;
  // The display first, so that the window gets its surface (a server's window stays a record).
  if (!IsDedicatedServer()) platform::StartDisplay();
  platform::WindowHandle window = platform::CreateAppWindow(description, MainWindowProcedure);
  if (window) platform::ShowAppWindow(window, showCommand != 0);
  return window;
}

bool DestroyMainWindow(platform::WindowHandle window, void* instance) {
  // The window goes before the display that gave it its surface.
  const bool destroyed = platform::DestroyAppWindow(window);
  platform::StopDisplay();
  return destroyed;
}

void CloseMainWindowOnError() { CloseMainWindowOnError(GlobalFreezeWatchdog()); }

// Does nothing without a main window, so the fatal path may call it at any stage of start-up.
void CloseMainWindowOnError(FreezeWatchdog& watchdog) {
  if (MainWindow == 0) return;
  // The watchdog would report the time the user spends reading the error as a freeze.
  watchdog.Stop();
  DestroyStartupProgressDialog();
  const platform::WindowHandle window = MainWindow;
  // Cleared before the window is destroyed: an error raised during the destruction finds no main
  // window and returns at once instead of destroying it again.
  MainWindow = 0;
  DestroyMainWindow(window, nullptr);
}

std::u16string BuildMainWindowTitle(bool viewerMode, bool showExtra, const std::string& extraText,
                                    const std::string& commandLine) {
  if (viewerMode) return u"Brakkor";
  std::u16string title = kProductTitle;
  if (showExtra) {
    // Appended with no blank in between, so the extra text must bring its own separator. Extra
    // text "abc" and command line "-x" add "abc -x" to the product title.
    Utf8ToUtf16(extraText.data(), extraText.size(), title);
    if (!commandLine.empty()) {
      // The command line may hold the session password: never show it.
      const std::string masked = " " + MaskPasswordOptions(commandLine);
      Utf8ToUtf16(masked.data(), masked.size(), title);
    }
  }
  return title;
}

void SetMainWindowTitle(void* instance, platform::WindowHandle window, bool showExtra, const char* extraText) {
  if (!window) return;
  std::string commandLine;
  // This is the unmasked command line; BuildMainWindowTitle masks it before it reaches the
  // caption.
  GFrameFunctions->GetCommandLine(commandLine);
  platform::SetWindowTitle(window, BuildMainWindowTitle(ViewerMode(), showExtra, extraText ? extraText : "",
                                                        commandLine));
  platform::SetWindowIcon(window, kProgramIconName);
}

// Only stores the text; the caption changes at the next RefreshMainWindowTitle or when the window
// is created.
void SetMainWindowExtraText(const std::string& text) { gExtraTitleText = text; }

void RefreshMainWindowTitle(bool showExtra) {
  SetMainWindowTitle(nullptr, MainWindow, showExtra, gExtraTitleText.c_str());
}

// Tells the engine of activation only, and only once AppReady is set. Deactivation changes just
// the flag here; the engine hears of it from the kActivate handling in MainWindowProcedure.
void SetAppActive(bool active) {
  AppActive = active;
  if (active && AppReady) GetShellServices().EngineSetActive(true);
}

void UpdateClientRect(platform::WindowHandle window) {
  // Headless windows have no screen position; the engine keeps the size it was created with.
}

int64_t MainWindowProcedure(platform::WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam) {
  ShellServices& services = GetShellServices();
  if (message == wm::kActivate && services.HasEngine()) {
    // Activation ends every move or size still counted as open, leaving one modal loop for each,
    // so that none stays entered.
    while (SizeMoveCount > 0) {
      --SizeMoveCount;
      LeaveModalLoop();
    }
    // The state is in the low 16 bits of wParam. A minimised window counts as inactive even when
    // the message says it is active.
    const bool activated = (wParam & 0xFFFF) != wm::kInactive && !AppMinimized;
    services.EngineSetActive(activated);
    services.ActivateSound(activated);
  }
  if (message == wm::kActivate && InputDevicesRunning()) {
    // Keys let go while the window was inactive never sent their release: the held keys are
    // asked of the system again, in both directions.
    if ((wParam & 0xFFFF) != wm::kInactive) ResetInputOnActivate();
    else GInput().Reset();
  }
  switch (message) {
    case platform::kMsgCreate:
      // Set before the calls below, so code reached from InitInputAndSound already finds the main
      // window.
      MainWindow = window;
      SetMainWindowTitle(nullptr, window, ShowStatusInTitle(), gExtraTitleText.c_str());
      return InitInputAndSound(window) ? 0 : -1;
    case platform::kMsgDestroy:
      ReleaseWindowServices();
      // Destroying the window ends the program only when AppClosing was set beforehand.
      if (AppClosing) platform::PostQuit(0);
      return 0;
    case wm::kMove:
      if (Windowed() && SizeMoveCount == 0) UpdateClientRect(window);
      return 0;
    case wm::kSize:
      // Tests AppMinimized so that a request is raised only on a real change; a second minimise
      // message in a row asks for nothing.
      if ((wParam == wm::kSizeRestored || wParam == wm::kSizeMaximized) && AppMinimized) {
        AppMinimized = false;
        EngineRestoreRequested = true;
      } else if (wParam == wm::kSizeMinimized && !AppMinimized) {
        AppMinimized = true;
        EngineMinimiseRequested = true;
      }
      // A window given a new client size: the engine takes it before the next frame.
      if (wParam != wm::kSizeMinimized && Windowed() && (lParam & 0xFFFF) > 0 && (lParam >> 16 & 0xFFFF) > 0) {
        EngineResizeWidth = int(lParam & 0xFFFF);
        EngineResizeHeight = int(lParam >> 16 & 0xFFFF);
      }
      return 0;
    case wm::kActivate:
      if (Windowed()) SetAppActive((wParam & 0xFFFF) != wm::kInactive && !AppMinimized);
      return 0;
    case wm::kActivateApp:
      if (FullScreen()) SetAppActive(wParam != 0);
      return 0;
    case wm::kPaint:
      if (Windowed()) RedrawRequested = true;
      return 0;
    case platform::kMsgClose:
      QuitRequested = true;
      // From here on SetAppActive no longer activates the engine.
      AppReady = false;
      services.EngineStopDeviceWork();
      return 1;  // the entry point destroys the window later
    case wm::kInput: {
      // A raw keyboard record of the display (mouse records go to the raw mouse ring directly).
      const platform::RawKeyboard k = platform::UnpackRawKeyboard(lParam);
      RawKeyboardEvent event;
      event.makeCode = k.makeCode;
      event.flags = k.flags;
      event.reserved = k.reserved;
      event.virtualKey = k.virtualKey;
      event.tick = static_cast<uint32_t>(wParam);
      AppendRawKeyboardEvent(event);
      return 0;
    }
    case wm::kEraseBackground:
      return 1;
    case wm::kDisplayChange:
      return 0;
    case wm::kSysCommand: {
      // The low four bits are not part of the command: 0xF012 becomes 0xF010, kScMove.
      const uint64_t command = wParam & 0xFFF0;
      // Answered with 1 in windowed mode too, unlike the four commands below.
      if (command == wm::kScKeyMenu) return 1;
      if (FullScreen() && (command == wm::kScSize || command == wm::kScMove || command == wm::kScMinimize ||
                           command == wm::kScMaximize)) {
        return 1;
      }
      return 0;
    }
    case wm::kInitMenu:
      return 1;
    case wm::kMenuSelect:
      return 0;
    case wm::kPowerBroadcast:
      if (wParam == wm::kPowerSuspend) {
        ReportMessage("Info: Computer going to Standby...");
        // Time spent in standby would otherwise look like a freeze; both resume events switch the
        // watchdog on again.
        GlobalFreezeWatchdog().Disable();
      } else if (wParam == wm::kPowerResumeCritical) {
        ReportMessage("Info: Computer resuming from Critical Standby...");
        GlobalFreezeWatchdog().Enable();
      } else if (wParam == wm::kPowerResumeSuspend) {
        ReportMessage("Info: Computer resuming from Standby...");
        GlobalFreezeWatchdog().Enable();
      }
      return 0;
    case wm::kEnterSizeMove:
      ++SizeMoveCount;
      if (Windowed()) EnterModalLoop();
      return 0;
    case wm::kExitSizeMove:
      --SizeMoveCount;
      if (Windowed()) {
        UpdateClientRect(window);
        LeaveModalLoop();
      }
      return 0;
    case wm::kEnterMenuLoop:
      if (Windowed()) EnterModalLoop();
      return 0;
    case wm::kExitMenuLoop:
      if (Windowed()) LeaveModalLoop();
      return 0;
    default:
      return 0;
  }
}

bool InitInputAndSound(platform::WindowHandle window) {
  // Keyboard, mouse and controllers; a dedicated server reads none.
  if (!InitInputDevices(window)) return false;
  ShellServices& services = GetShellServices();
  // Clears away any earlier sound system first, sounds before the system that holds them, so the
  // function can run again. Only an input failure makes it return false.
  services.WorldUnloadAllSounds();
  services.DestroySoundSystem();
  services.CreateSoundSystem(IsDedicatedServer() || GStartupOptions.NoSound);
  return true;
}

// The order matters: the watchdog is off before the slow work, the world's sounds go before the
// world, and the world goes before the network and the sound system.
void ReleaseWindowServices() {
  GlobalFreezeWatchdog().Disable();
  StopRawMouse();
  ShellServices& services = GetShellServices();
  if (services.HasWorld()) {
    services.WorldUnloadAllSounds();
    services.DestroyWorld();
  }
  services.ShutdownNetwork();
  services.DestroySoundSystem();
  ReleaseInputDevices();
  MainWindow = 0;
  // The user configuration keeps the current Windowed flag (unless `window` forced it).
  SaveWindowedSetting();
}

// Each step runs only if the one before it succeeded. A failure sets AppClosing, which also lets a
// later kMsgDestroy post the quit.
bool StartServerConsole(void* instance) {
  ShellServices& services = GetShellServices();
  if (!services.CreateNoDeviceEngine()) {
    AppClosing = true;
    return false;
  }
  services.StartEngine();
  if (!StartConsoleThread()) {
    AppClosing = true;
    return false;
  }
  if (!InitInputAndSound(MainWindow)) {
    AppClosing = true;
    return false;
  }
  const RStringCT started = LocalizeString("STR_DS_CONSOLE_STARTED");
  // The localised text is passed as an argument, so a percent sign in a translation is not read as
  // a format.
  ConsoleMessage("%s", started.CStr());
  return true;
}

float MouseMovementCurve(float m) {
  static const float kPoints[5][2] = {
      {0.0f, 0.0f}, {0.43000793f, 0.21749878f}, {1.25f, 1.1999969f}, {3.8600006f, 5.9499969f}, {40.0f, 140.0f}};
  if (m <= 0) return 0;
  int segment = 0;
  while (segment < 3 && m > kPoints[segment + 1][0]) ++segment;
  const float x0 = kPoints[segment][0], y0 = kPoints[segment][1];
  const float x1 = kPoints[segment + 1][0], y1 = kPoints[segment + 1][1];
  return y0 + (m - x0) / (x1 - x0) * (y1 - y0);
}

void ShapeMouseMovement(float& dx, float& dy) {
  const float m = std::sqrt(dx * dx + dy * dy);
  // Written as a negation so that NaN returns as well as zero, which would divide by zero below.
  if (!(m > 0)) return;
  // Scaling both parts by one factor keeps the direction: (3, 4) has length 5, the curve gives
  // about 10.18, and the result is about (6.11, 8.14).
  const float factor = MouseMovementCurve(m) / m;
  dx *= factor;
  dy *= factor;
}

void CreateStartupProgressDialog() {
  if (gProgress.window) return;
  platform::WindowDescription description;
  description.className = u"StartupProgress";
  description.title = kProductTitle;
  gProgress.window = platform::CreateAppWindow(description, ProgressDialogProcedure);
  gProgress.checked = 0;
  if (gProgress.window) platform::ShowAppWindow(gProgress.window, true);
}

void DestroyStartupProgressDialog() {
  if (!gProgress.window) return;
  // The destruction runs with state 2, then the caller's state is put back; CreateMainWindow, by
  // contrast, leaves 2 in place.
  const int state = MessageLoopState;
  MessageLoopState = 2;
  platform::DestroyAppWindow(gProgress.window);
  gProgress.window = 0;
  MessageLoopState = state;
}

void ShowStartupProgress(int step) {
  if (step > 10) step = 10;
  // The count only rises: step 3 after step 7 keeps 7, and step 12 counts as 10. Messages are
  // pumped even without a dialog.
  if (gProgress.window && step > gProgress.checked) gProgress.checked = step;
  PumpMessages(true);
}

int StartupProgressCount() { return gProgress.checked; }
bool StartupProgressDialogExists() { return gProgress.window != 0; }

bool AppendRawKeyboardEvent(const RawKeyboardEvent& event) {
  if (gKeyboardEventCount >= kMaxRawKeyboardEvents) return false;
  gKeyboardEvents[gKeyboardEventCount++] = event;
  return true;
}
int RawKeyboardEventCount() { return gKeyboardEventCount; }
// The same array on each call; read only RawKeyboardEventCount entries, and before
// ClearRawKeyboardEvents lets new records overwrite them.
const RawKeyboardEvent* RawKeyboardEvents() { return gKeyboardEvents; }
void ClearRawKeyboardEvents() { gKeyboardEventCount = 0; }
