/*
 * Keeps a process-wide table of window records and one message queue per thread, and moves
 * messages from posters to window procedures. A post looks up the window's record, copies out its
 * owner queue and pushes there; the owning thread then peeks the message off and dispatches it,
 * which looks the procedure up again by handle. The table lock and a queue lock are never held
 * together, and procedures and display calls run with neither held, so they may call back into
 * these functions.
 */
#include "platform/window/window.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "platform/window/display.hpp"
#include "platform/window/display_internal.hpp"

namespace platform {

namespace {

struct Queue {
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<WindowMessage> messages;

  // The lock ends before the notify, so a woken waiter does not at once block on the mutex again.
  void Push(const WindowMessage& message) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      messages.push_back(message);
    }
    arrived.notify_all();
  }
};

struct Window {
  // Shared ownership keeps the queue valid for posters even after the owning thread has ended.
  std::shared_ptr<Queue> owner;
  WindowProcedure procedure = nullptr;
  std::u16string title;
  std::string icon;
  bool shown = false;
};

struct Table {
  std::mutex mutex;
  std::map<WindowHandle, Window> windows;
  // Handles start at 1 because 0 means no window.
  WindowHandle next = 1;
};

// Never destroyed: windows may be looked up by exit-time code after static destruction began.
Table& Windows() {
  // Initialisation of a local static is thread-safe, so first calls racing on several threads
  // still get one table.
  static Table* table = new Table;
  return *table;
}

// Each thread gets its queue on its first call here; windows it creates share that same queue.
std::shared_ptr<Queue>& ThreadQueue() {
  thread_local std::shared_ptr<Queue> queue = std::make_shared<Queue>();
  return queue;
}

// Copies the pointer out under the lock so that the caller can run the procedure without it; null
// for an unknown window.
WindowProcedure ProcedureOf(WindowHandle window) {
  Table& table = Windows();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.windows.find(window);
  return it == table.windows.end() ? nullptr : it->second.procedure;
}

}  // namespace

WindowHandle CreateAppWindow(const WindowDescription& description, WindowProcedure procedure) {
  Table& table = Windows();
  WindowHandle handle;
  {
    std::lock_guard<std::mutex> lock(table.mutex);
    handle = table.next++;
    // After handle 0xFFFFFFFF the counter wraps to 0, which is skipped.
    if (table.next == 0) table.next = 1;
    Window& window = table.windows[handle];
    window.owner = ThreadQueue();
    window.procedure = procedure;
    window.title = description.title;
  }
  display_detail::WindowCreated(handle, description);
  // The record is already in the table, so the procedure can use its handle during kMsgCreate. A
  // null procedure cannot refuse the creation.
  if (procedure && procedure(handle, kMsgCreate, 0, 0) == -1) {
    display_detail::WindowDestroyed(handle);
    std::lock_guard<std::mutex> lock(table.mutex);
    table.windows.erase(handle);
    return 0;
  }
  return handle;
}

bool DestroyAppWindow(WindowHandle window) {
  WindowProcedure procedure = nullptr;
  Table& table = Windows();
  {
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.windows.find(window);
    if (it == table.windows.end()) return false;
    procedure = it->second.procedure;
  }
  // The record stays until the procedure returns, so the handler can still read the title or other
  // state.
  if (procedure) procedure(window, kMsgDestroy, 0, 0);
  std::shared_ptr<Queue> owner;
  {
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.windows.find(window);
    // The procedure, or another thread, may have destroyed the window meanwhile; that counts as
    // success, and the rest of the clean-up is left to that call.
    if (it == table.windows.end()) return true;
    owner = it->second.owner;
    table.windows.erase(it);
  }
  display_detail::WindowDestroyed(window);
  std::lock_guard<std::mutex> lock(owner->mutex);
  // The record is gone by now, so new posts fail at the lookup while the messages still queued are
  // removed here.
  for (auto it = owner->messages.begin(); it != owner->messages.end();) {
    it = it->window == window ? owner->messages.erase(it) : it + 1;
  }
  return true;
}

bool IsAppWindow(WindowHandle window) {
  Table& table = Windows();
  std::lock_guard<std::mutex> lock(table.mutex);
  return table.windows.count(window) != 0;
}

bool SetWindowTitle(WindowHandle window, const std::u16string& title) {
  {
    Table& table = Windows();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.windows.find(window);
    if (it == table.windows.end()) return false;
    it->second.title = title;
  }
  display_detail::WindowTitleChanged(window, title);
  return true;
}

std::u16string GetWindowTitle(WindowHandle window) {
  Table& table = Windows();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.windows.find(window);
  return it == table.windows.end() ? std::u16string() : it->second.title;
}

bool SetWindowIcon(WindowHandle window, const std::string& iconName) {
  Table& table = Windows();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.windows.find(window);
  if (it == table.windows.end()) return false;
  // The name is only stored; unlike the title, it is not passed on to the display.
  it->second.icon = iconName;
  return true;
}

std::string GetWindowIcon(WindowHandle window) {
  Table& table = Windows();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.windows.find(window);
  return it == table.windows.end() ? std::string() : it->second.icon;
}

bool ShowAppWindow(WindowHandle window, bool shown) {
  {
    Table& table = Windows();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.windows.find(window);
    if (it == table.windows.end()) return false;
    it->second.shown = shown;
  }
  display_detail::WindowShown(window, shown);
  return true;
}

bool IsWindowShown(WindowHandle window) {
  Table& table = Windows();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.windows.find(window);
  return it != table.windows.end() && it->second.shown;
}

int64_t SendAppMessage(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam) {
  WindowProcedure procedure = ProcedureOf(window);
  return procedure ? procedure(window, message, wParam, lParam) : 0;
}

bool PostAppMessage(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam) {
  std::shared_ptr<Queue> owner;
  {
    Table& table = Windows();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.windows.find(window);
    if (it == table.windows.end()) return false;
    owner = it->second.owner;
  }
  // The copied pointer keeps the queue alive here even if the window is destroyed after the
  // lookup.
  owner->Push(WindowMessage{window, message, wParam, lParam});
  return true;
}

void PostQuit(int exitCode) {
  // The code is sign-extended, so -1 travels as all one bits and casts back to -1.
  ThreadQueue()->Push(WindowMessage{0, kMsgQuit, static_cast<uint64_t>(static_cast<int64_t>(exitCode)), 0});
}

bool PeekAppMessage(WindowMessage* message, uint32_t maxMessage) {
  // Pumping comes before the queue lock: events that become messages for this thread go through
  // Push, which takes the same non-recursive mutex.
  if (display_detail::OnDisplayThread()) PumpDisplayEvents();
  Queue& queue = *ThreadQueue();
  std::lock_guard<std::mutex> lock(queue.mutex);
  for (auto it = queue.messages.begin(); it != queue.messages.end(); ++it) {
    // Skipped messages keep their place. With 0x0400 then 0x0100 queued and a maximum of 0x0109,
    // 0x0100 is taken and 0x0400 stays; kMsgQuit (0x0012) passes that limit too.
    if (maxMessage == 0 || it->message <= maxMessage) {
      *message = *it;
      queue.messages.erase(it);
      return true;
    }
  }
  return false;
}

int64_t DispatchAppMessage(const WindowMessage& message) {
  if (message.window == 0) return 0;
  return SendAppMessage(message.window, message.message, message.wParam, message.lParam);
}

void RemoveAppMessages(uint32_t first, uint32_t last) {
  Queue& queue = *ThreadQueue();
  std::lock_guard<std::mutex> lock(queue.mutex);
  for (auto it = queue.messages.begin(); it != queue.messages.end();) {
    // Both ends are included: 0x0100 to 0x0109 drops key messages and keeps kMsgQuit and kMsgUser.
    it = (it->message >= first && it->message <= last) ? queue.messages.erase(it) : it + 1;
  }
}

bool WaitForAppMessages(uint32_t timeoutMs) {
  Queue& queue = *ThreadQueue();
  if (display_detail::OnDisplayThread()) {
    // The display's events arrive outside this queue: look at them in short slices.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      PumpDisplayEvents();
      std::unique_lock<std::mutex> lock(queue.mutex);
      const auto now = std::chrono::steady_clock::now();
      // A 12 ms timeout gives slices of about 5, 5 and 2 ms. A slice already past the end still
      // checks the queue once, so a timeout of 0 pumps and looks a single time.
      const auto slice = std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(5));
      if (queue.arrived.wait_for(lock, slice, [&] { return !queue.messages.empty(); })) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
    }
  }
  std::unique_lock<std::mutex> lock(queue.mutex);
  // The predicate returns at once if a message is already queued and ignores spurious wake-ups;
  // the message itself stays queued.
  return queue.arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [&] { return !queue.messages.empty(); });
}

namespace {
std::mutex gClipboardMutex;
std::string* gClipboard = nullptr;  // made on first use, never destroyed
}  // namespace

bool SetClipboardText(const std::string& text) {
  // Text the display accepts is not copied into the process's own string.
  if (display_detail::SetClipboard(text)) return true;
  std::lock_guard<std::mutex> lock(gClipboardMutex);
  if (!gClipboard) gClipboard = new std::string;
  *gClipboard = text;
  return true;
}

bool GetClipboardText(std::string* text) {
  // Falls back to the process's own text, which is empty until something has been stored there.
  if (display_detail::GetClipboard(text)) return true;
  std::lock_guard<std::mutex> lock(gClipboardMutex);
  *text = gClipboard ? *gClipboard : std::string();
  return true;
}

}  // namespace platform
