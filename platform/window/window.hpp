#pragma once

// Windows and their message queues, in the shape the shell expects of the system it came from:
// a window belongs to the thread that created it; messages posted to it go to that thread's
// queue; the thread takes them off with PeekAppMessage and hands them to the window's
// procedure with DispatchAppMessage. Message numbers are that system's (below).
//
// Windows exist as records (title, visibility, client size); once the display runs
// (display.hpp) the windows its thread creates also get a surface, and the display's events
// reach the queues. Without the display (a dedicated server) the records alone keep the
// shell's window procedure, pumps and shut-down order running unchanged.
//
// Failures: operations on an unknown or destroyed window return false (or an empty result)
// and change nothing. Thread safety: every function may be called from any thread; a queue
// is guarded by its own lock, the window table by one lock. Procedures run on the thread that
// dispatches or sends, outside every lock of this layer.

#include <cstdint>
#include <string>

namespace platform {

using WindowHandle = uint32_t;  // 0: no window

// Message numbers.
constexpr uint32_t kMsgNull = 0x0000;
constexpr uint32_t kMsgCreate = 0x0001;
constexpr uint32_t kMsgDestroy = 0x0002;
constexpr uint32_t kMsgClose = 0x0010;
constexpr uint32_t kMsgQuit = 0x0012;
constexpr uint32_t kMsgKeyFirst = 0x0100;  // key down
constexpr uint32_t kMsgKeyLast = 0x0109;   // Unicode character
constexpr uint32_t kMsgUser = 0x0400;
constexpr uint32_t kMsgApp = 0x8000;

struct WindowMessage {
  WindowHandle window = 0;  // 0 for thread messages (quit)
  uint32_t message = kMsgNull;
  uint64_t wParam = 0;
  int64_t lParam = 0;
};

// A window's procedure: the result of the message (the value the sender gets).
using WindowProcedure = int64_t (*)(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam);

struct WindowDescription {
  std::u16string className;
  std::u16string title;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool fullScreen = false;
};

// Creates a window owned by the calling thread and sends it kMsgCreate; a procedure answering
// -1 fails the creation (the window is gone again). 0 on failure.
WindowHandle CreateAppWindow(const WindowDescription& description, WindowProcedure procedure);
// Sends kMsgDestroy to the window's procedure, then forgets the window and drops its queued
// messages. False for an unknown window.
bool DestroyAppWindow(WindowHandle window);
bool IsAppWindow(WindowHandle window);

bool SetWindowTitle(WindowHandle window, const std::u16string& title);
// The title; empty for an unknown window.
std::u16string GetWindowTitle(WindowHandle window);
// The name of the program icon resource the window shows (its class icon); kept with the
// record, empty until set or for an unknown window.
bool SetWindowIcon(WindowHandle window, const std::string& iconName);
std::string GetWindowIcon(WindowHandle window);
bool ShowAppWindow(WindowHandle window, bool shown);
bool IsWindowShown(WindowHandle window);

// Calls the window's procedure at once on the calling thread; 0 for an unknown window.
int64_t SendAppMessage(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam);
// Queues a message for the window's owning thread. False for an unknown window.
bool PostAppMessage(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam);
// Queues kMsgQuit with the exit code for the calling thread.
void PostQuit(int exitCode);

// Takes the first message of the calling thread's queue whose number is at most `maxMessage`
// (0: any). False when there is none.
bool PeekAppMessage(WindowMessage* message, uint32_t maxMessage);
// Hands the message to its window's procedure; 0 for thread messages and unknown windows.
int64_t DispatchAppMessage(const WindowMessage& message);
// Drops every queued message of the calling thread numbered first .. last.
void RemoveAppMessages(uint32_t first, uint32_t last);
// Waits until the calling thread's queue holds a message or `timeoutMs` passed. True when a
// message is waiting.
bool WaitForAppMessages(uint32_t timeoutMs);

// The clipboard: the display's on its thread while the display runs; otherwise the process's
// own (text put there is read back by this process only). Texts are bytes (8-bit or UTF-8); false when the clipboard cannot be opened.
bool SetClipboardText(const std::string& text);
bool GetClipboardText(std::string* text);

}  // namespace platform
