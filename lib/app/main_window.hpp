#pragma once

// The main window, its window procedure and the two dialogs of the shell: the start-up
// progress dialog and the dedicated server's console. The window procedure turns window
// messages into the application flags (active, minimised, modal loop, quit), starts input and
// sound when the window is created and releases them when it is destroyed.
//
// Windows come from platform/window (headless there: records with a title and no surface), so
// the procedure and the shut-down order run the same on a server without a display.
//
// The title carries the whole command line, which may hold a session password: the value of
// every `password=` option is shown masked, as in the report header.
//
// Main thread only, except where a function says otherwise.

#include <cstdint>
#include <string>

#include "platform/window/window.hpp"

class FreezeWatchdog;

// Window messages the procedure handles (numbers of the system the program came from).
namespace wm {
constexpr uint32_t kMove = 0x0003;
constexpr uint32_t kSize = 0x0005;
constexpr uint32_t kActivate = 0x0006;
constexpr uint32_t kPaint = 0x000F;
constexpr uint32_t kEraseBackground = 0x0014;
constexpr uint32_t kActivateApp = 0x001C;
constexpr uint32_t kSetCursor = 0x0020;
constexpr uint32_t kDisplayChange = 0x007E;
constexpr uint32_t kInput = 0x00FF;
constexpr uint32_t kSysCommand = 0x0112;
constexpr uint32_t kInitMenu = 0x0116;
constexpr uint32_t kMenuSelect = 0x011F;
constexpr uint32_t kEnterMenuLoop = 0x0211;
constexpr uint32_t kExitMenuLoop = 0x0212;
constexpr uint32_t kPowerBroadcast = 0x0218;
constexpr uint32_t kEnterSizeMove = 0x0231;
constexpr uint32_t kExitSizeMove = 0x0232;
// kSize kinds and kActivate states.
constexpr uint64_t kSizeRestored = 0;
constexpr uint64_t kSizeMinimized = 1;
constexpr uint64_t kSizeMaximized = 2;
constexpr uint64_t kInactive = 0;
// System commands answered in full screen.
constexpr uint64_t kScSize = 0xF000;
constexpr uint64_t kScMove = 0xF010;
constexpr uint64_t kScMinimize = 0xF020;
constexpr uint64_t kScMaximize = 0xF030;
constexpr uint64_t kScKeyMenu = 0xF100;
// Power events.
constexpr uint64_t kPowerSuspend = 0x0004;
constexpr uint64_t kPowerResumeCritical = 0x0006;
constexpr uint64_t kPowerResumeSuspend = 0x0007;
}  // namespace wm

// The main window; on a dedicated server the console. 0 while there is none.
extern platform::WindowHandle MainWindow;
// Nesting of window moving and sizing.
extern int32_t SizeMoveCount;

// The product title: the window class name and the initial title.
constexpr const char16_t* kProductTitle = u"Vexa 2 Ostrand";
// The program's icon resource, set as the window's class icon with every caption.
constexpr const char* kProgramIconName = "APPICON";
// The class name in viewer mode: the title the terrain editor looks for.
constexpr const char16_t* kViewerProductTitle = u"Vexa 1 Ostrand";

// Creates the main window: full screen covers the screen at (x, y), windowed has a client
// area of width x height. Shows it. 0 when the window could not be made.
platform::WindowHandle CreateMainWindow(void* instance, void* previousInstance, int showCommand, bool fullScreen,
                                        int x, int y, int width, int height);
// Destroys the window; true when it existed.
bool DestroyMainWindow(platform::WindowHandle window, void* instance);

// The title: "Brakkor" in viewer mode; else the product title, followed when `showExtra` is
// set by `extraText` and, when the command line is not empty, a blank and the command line
// with its passwords masked.
std::u16string BuildMainWindowTitle(bool viewerMode, bool showExtra, const std::string& extraText,
                                    const std::string& commandLine);
void SetMainWindowTitle(void* instance, platform::WindowHandle window, bool showExtra, const char* extraText);
// The text shown after the product title (the console text); kept for later title changes.
void SetMainWindowExtraText(const std::string& text);
// SetMainWindowTitle of the main window with the kept extra text (SetWindowed calls it).
void RefreshMainWindowTitle(bool showExtra);

// The fatal-error path's close of the main window, when there is one: the freeze watchdog is
// stopped, the start-up progress dialog released and the window destroyed (MainWindow 0 after).
// The second form stops the given watchdog in place of the process's.
void CloseMainWindowOnError();
void CloseMainWindowOnError(FreezeWatchdog& watchdog);

// The window procedure of the main window.
int64_t MainWindowProcedure(platform::WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam);

// Input devices and the sound system for the window (window creation, server console). False
// when input could not be started (fatal).
bool InitInputAndSound(platform::WindowHandle window);
// The window-destroy release: the world, the network, sound and input; stores the Windowed
// setting unless the `window` option was given.
void ReleaseWindowServices();

void SetAppActive(bool active);
void UpdateClientRect(platform::WindowHandle window);

// The dedicated server's console: the no-device engine, the console thread, input and sound.
// False (with AppClosing set) when something could not be started.
bool StartServerConsole(void* instance);

// The mouse movement curve: the movement keeps its direction and takes the curve's length.
void ShapeMouseMovement(float& dx, float& dy);
float MouseMovementCurve(float magnitude);

// The start-up progress dialog: ten boxes checked as start-up advances.
void CreateStartupProgressDialog();
void DestroyStartupProgressDialog();
// Checks the boxes up to `step` (1 .. 10) and pumps system messages once.
void ShowStartupProgress(int step);
int StartupProgressCount();
bool StartupProgressDialogExists();

// Raw keyboard events of one frame (at most 256; the surplus is dropped).
struct RawKeyboardEvent {
  uint32_t makeCode = 0;
  uint32_t flags = 0;
  uint32_t reserved = 0;
  uint32_t virtualKey = 0;
  uint32_t tick = 0;
};
constexpr int kMaxRawKeyboardEvents = 256;
// False when the buffer is full.
bool AppendRawKeyboardEvent(const RawKeyboardEvent& event);
int RawKeyboardEventCount();
const RawKeyboardEvent* RawKeyboardEvents();
void ClearRawKeyboardEvents();
