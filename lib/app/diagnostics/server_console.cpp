#include "app/diagnostics/server_console.hpp"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>

#include "app/diagnostics/app_state.hpp"
#include "app/ksd_frame_functions.hpp"
#include "app/main_window.hpp"
#include "app/net_logger.hpp"
#include "app/shell_services.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "platform/os/console.hpp"
#include "platform/os/file.hpp"
#include "platform/os/sync.hpp"
#include "platform/os/thread.hpp"
#include "platform/os/time.hpp"
#include "platform/window/window.hpp"
#include "script/commands/text_utf16.hpp"

namespace {

constexpr uint32_t kCloseConsoleMessage = platform::kMsgApp + 1;
constexpr uint32_t kConsolePollMs = 50;
// The console thread only reads, queues and dispatches; the sanitizer builds need more than
// the 32 KiB the thread was given where the program came from.
constexpr size_t kConsoleStackBytes = 256 * 1024;

char SafeChar(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u < 0x20 && u != '\t') || u == 0x7F ? '?' : c;
}

struct ConsoleState {
  std::mutex mutex;
  std::deque<std::string> input;
  uint32_t droppedLines = 0;
  platform::Thread thread;
  platform::WindowHandle window = 0;
  bool running = false;
  std::mutex logMutex;
  platform::FileHandle logFile;
};

ConsoleState& Console() {
  static ConsoleState* state = new ConsoleState;  // the thread may outlive static destruction
  return *state;
}

int64_t ConsoleProcedure(platform::WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam) {
  switch (message) {
    case platform::kMsgCreate:
      MainWindow = window;
      return 0;
    case platform::kMsgClose:
      // The console's close box, OK or Cancel: the dedicated loop ends.
      AppClosing = true;
      return 0;
    case platform::kMsgDestroy:
      // MainWindow is cleared by the main thread's window release (ReleaseWindowServices),
      // which runs while this thread winds down; only one thread writes it then.
      return 0;
    default:
      return 0;
  }
}

struct ThreadStart {
  platform::Event ready{true, false};
};

uint32_t ConsoleThread(void* argument) {
  auto* start = static_cast<ThreadStart*>(argument);
  ConsoleState& console = Console();
  platform::WindowDescription description;
  description.className = u"ServerConsole";
  description.title = kProductTitle;
  console.window = platform::CreateAppWindow(description, ConsoleProcedure);
  // The console opens with the plain product title and the program icon.
  SetMainWindowTitle(nullptr, console.window, false, nullptr);
  platform::ShowAppWindow(console.window, true);
  start->ready.Set();  // `start` belongs to the starter from here on

  ConsoleLineReader reader([](std::string_view line) { QueueConsoleInput(line); });
  bool inputOpen = true;
  char buffer[4096];
  for (;;) {
    platform::WindowMessage message;
    bool closed = false;
    while (platform::PeekAppMessage(&message, 0)) {
      if (message.message == kCloseConsoleMessage) {
        closed = true;
        break;
      }
      platform::DispatchAppMessage(message);
    }
    if (closed || AppClosing) break;
    if (inputOpen) {
      const int64_t n = platform::ReadStandardInput(buffer, sizeof(buffer), kConsolePollMs);
      if (n > 0) {
        reader.Feed(buffer, static_cast<size_t>(n));
      } else if (n < 0) {
        // The end of the input is not a request to stop: a server started from a service
        // manager has none. Only the window and the stop signals end it.
        reader.Finish();
        inputOpen = false;
      }
    } else {
      platform::SleepMs(kConsolePollMs);
    }
  }
  platform::DestroyAppWindow(console.window);
  console.window = 0;
  return 0;
}

}  // namespace

void ConsoleLineReader::Feed(const char* data, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    const char c = data[i];
    if (c == '\n') {
      pendingCr_ = false;
      if (skipping_) {
        skipping_ = false;
        continue;
      }
      Deliver();
      continue;
    }
    if (skipping_) continue;
    if (pendingCr_) {
      // A "\r" inside a line is a control character like any other, and counts to the limit.
      pendingCr_ = false;
      Append('?');
      if (skipping_) continue;
    }
    if (c == '\r') {
      pendingCr_ = true;
      continue;
    }
    Append(SafeChar(c));
  }
}

void ConsoleLineReader::Append(char c) {
  if (line_.size() >= kMaxConsoleLine) {
    ++truncated_;
    Deliver();
    skipping_ = true;
    return;
  }
  line_.push_back(c);
}

void ConsoleLineReader::Finish() {
  if (!skipping_ && (!line_.empty() || pendingCr_)) Deliver();
  skipping_ = false;
  pendingCr_ = false;
}

void ConsoleLineReader::Deliver() {
  if (callback_) callback_(line_);
  line_.clear();
}

std::string ConsoleSafeText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = SafeChar(c);
  return out;
}

bool StartConsoleThread() {
  ConsoleState& console = Console();
  if (console.running) return true;
  ThreadStart start;
  platform::ThreadOptions options;
  options.stackSize = kConsoleStackBytes;
  options.name = "Console";
  if (!console.thread.Start(ConsoleThread, &start, options)) return false;
  platform::Wait(start.ready, platform::INFINITE);
  console.running = true;
  SetConsoleEcho([](const char* line) { ConsoleMessage("%s", line); });
  return true;
}

void StopConsoleThread() {
  ConsoleState& console = Console();
  if (!console.running) return;
  SetConsoleEcho(nullptr);
  if (console.window) platform::PostAppMessage(console.window, kCloseConsoleMessage, 0, 0);
  console.thread.Join();
  console.thread.Close();
  console.running = false;
}

bool ServerConsoleRunning() { return Console().running; }

std::string ServerConsoleTitle(const ConsoleTitleState& state) {
  std::string title = "Vexa 2 Ostrand";
  if (state.playerCount > 0) {
    char players[48];
    std::snprintf(players, sizeof(players), " - %u players", static_cast<unsigned>(state.playerCount));
    title += players;
    if (!state.firstPlayer.empty()) title += " (" + ConsoleSafeText(state.firstPlayer) + ")";
  }
  return title;
}

void SetServerConsoleTitle(const ConsoleTitleState& state) {
  ConsoleState& console = Console();
  if (!console.window) return;
  const std::string title = ServerConsoleTitle(state);
  std::u16string wide;
  Utf8ToUtf16(title.data(), title.size(), wide);
  platform::SetWindowTitle(console.window, wide);
}

std::string FormatConsoleLine(int hour, int minute, int second, const char* text) {
  char prefix[16];
  std::snprintf(prefix, sizeof(prefix), "%2d:%02d:%02d ", hour, minute, second);
  return prefix + ConsoleSafeText(text ? text : "");
}

int ConsoleMessage(const char* format, ...) {
  if (!IsDedicatedServer()) return 0;
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  const platform::LocalTime now = platform::GetLocalTime();
  std::string line = FormatConsoleLine(now.hour, now.minute, now.second, text);
  NetLogMessage("%s", line.c_str());
  line += '\n';
  {
    ConsoleState& console = Console();
    std::lock_guard<std::mutex> lock(console.logMutex);
    if (console.logFile.IsOpen()) console.logFile.Write(line.data(), line.size());
  }
  // A closed output (a pipe whose reader ended) fails the write; the server goes on.
  platform::WriteStandardOutput(line.data(), line.size());
  return 0;
}

bool SetConsoleLogFile(const std::string& path) {
  ConsoleState& console = Console();
  std::lock_guard<std::mutex> lock(console.logMutex);
  console.logFile.Close();
  if (path.empty()) return true;
  bool held = false;
  return console.logFile.OpenLockedForAppend(path, &held);
}

void TakeConsoleInput(std::vector<std::string>& lines) {
  ConsoleState& console = Console();
  std::lock_guard<std::mutex> lock(console.mutex);
  for (std::string& line : console.input) lines.push_back(std::move(line));
  console.input.clear();
}

void QueueConsoleInput(std::string_view line) {
  ConsoleState& console = Console();
  std::lock_guard<std::mutex> lock(console.mutex);
  if (console.input.size() >= kMaxQueuedConsoleLines) {
    // Nobody takes the lines yet: keep the newest, count what was dropped.
    console.input.pop_front();
    ++console.droppedLines;
  }
  console.input.emplace_back(line);
}

void CopyTextToClipboard(const char* text, size_t length) {
  platform::SetClipboardText(std::string(text ? text : "", text ? length : 0));
}

void CopyWideTextToClipboard(const char16_t* text, size_t length) {
  std::string bytes;
  if (text) Utf16ToUtf8(text, length, bytes);
  platform::SetClipboardText(bytes);
}

void SaveAndCopyText(const char* text, size_t length, const char* fileName) {
  if (fileName && text) {
    platform::FileHandle file;
    if (file.OpenForAppend(fileName)) file.Write(text, length);
  }
  CopyTextToClipboard(text, length);
}

RStringCT PasteTextFromClipboard() {
  std::string text;
  if (!platform::GetClipboardText(&text)) return RStringCT();
  return RStringCT(text.c_str());
}

std::u16string PasteWideTextFromClipboard() {
  std::string text;
  std::u16string wide;
  if (platform::GetClipboardText(&text)) Utf8ToUtf16(text.data(), text.size(), wide);
  return wide;
}

void AnimTweaker::SetParameters(std::vector<Parameter> parameters, LimitsQuery limits) {
  parameters_ = std::move(parameters);
  limits_ = std::move(limits);
  current_ = parameters_.empty() ? -1 : 0;
}

void AnimTweaker::ShowCurrent() {
  if (current_ >= 0) ShowDiagTextF(1000, "Anim %s", parameters_[static_cast<size_t>(current_)].name.c_str());
}

void AnimTweaker::SelectPrevious() {
  if (parameters_.empty()) {
    current_ = -1;
    return;
  }
  const int count = static_cast<int>(parameters_.size());
  current_ = current_ <= 0 ? count - 1 : current_ - 1;
  ShowCurrent();
}

void AnimTweaker::SelectNext() {
  if (parameters_.empty()) {
    current_ = -1;
    return;
  }
  const int count = static_cast<int>(parameters_.size());
  current_ = current_ < 0 || current_ + 1 >= count ? 0 : current_ + 1;
  ShowCurrent();
}

void AnimTweaker::Adjust(float amount) {
  if (current_ < 0 || current_ >= static_cast<int>(parameters_.size())) return;
  Parameter& parameter = parameters_[static_cast<size_t>(current_)];
  parameter.value += amount;
  float low = -INFINITY, high = INFINITY;
  if (limits_) limits_(parameter.name, &low, &high);
  if (std::isfinite(low) && std::isfinite(high)) {
    if (parameter.value < low) parameter.value = low;
    if (parameter.value > high) parameter.value = high;
    ShowDiagTextF(1000, "%s set to %.3f (%.3f..%.3f)", parameter.name.c_str(), parameter.value, low, high);
  } else {
    ShowDiagTextF(1000, "%s set to %.3f (no limit)", parameter.name.c_str(), parameter.value);
  }
}
