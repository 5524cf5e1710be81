#include "core/diagnostics/app_frame_functions.hpp"

#include "platform/os/debugger.hpp"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/os/thread.hpp"

namespace {

// The base instance, never destroyed, so late calls from exit-time code keep working.
union BaseFrameHolder {
  AppFrameFunctions instance;
  constexpr BaseFrameHolder() : instance() {}
  ~BaseFrameHolder() {}
};
constinit BaseFrameHolder GBaseFrame;

// The registered main thread; 0 until SetMainThread. Written once at start, read anywhere.
constinit std::atomic<uint32_t> GMainThreadId{0};

// Formats into `buffer` (capacity bytes, always terminated; longer text is cut).
void FormatInto(char* buffer, size_t capacity, const char* format, va_list args) {
  int n = std::vsnprintf(buffer, capacity, format, args);
  if (n < 0) buffer[0] = 0;
}

}  // namespace

// Weak: the application shell's library defines this pointer again, designating its own
// object, and that definition wins in every program that links it (set at link time, so no
// static initialiser ever sees the base object there). Programs without the shell keep this one.
__attribute__((weak)) constinit AppFrameFunctions* GFrameFunctions = &GBaseFrame.instance;

AppFrameFunctions* BaseFrameFunctions() {
  return &GBaseFrame.instance;
}

// The debugger output of this system is standard error: 511 characters and a line end.
void AppFrameFunctions::DebugOutputV(const char* format, va_list args) {
  char buffer[512];
  FormatInto(buffer, sizeof(buffer) - 1, format, args);
  size_t n = std::strlen(buffer);
  buffer[n] = '\n';
  buffer[n + 1] = 0;
  platform::OutputDebugText(buffer);
}

bool AppFrameFunctions::IsMainThreadOrUnset() {
  uint32_t main = GMainThreadId.load(std::memory_order_acquire);
  return main == 0 || main == platform::CurrentThreadId();
}

bool AppFrameFunctions::IsMainThreadId(uint32_t threadId) {
  return threadId == GMainThreadId.load(std::memory_order_acquire);
}

bool AppFrameFunctions::CheckThreadOwner(uint32_t& ownerId) {
  uint32_t self = platform::CurrentThreadId();
  if (ownerId == 0) {
    ownerId = self;
    return true;
  }
  return ownerId == self;
}

uint32_t AppFrameFunctions::SetMainThread() {
  uint32_t self = platform::CurrentThreadId();
  GMainThreadId.store(self, std::memory_order_release);
  return self;
}

uint32_t AppFrameFunctions::GetMainThreadId() {
  return GMainThreadId.load(std::memory_order_acquire);
}

// ---------------------------------------------------------------------------------------------
// Global wrappers

#define SIM_FORWARD_V(call)   \
  va_list args;               \
  va_start(args, format);     \
  GFrameFunctions->call;      \
  va_end(args)

void ReportMessage(const char* format, ...) { SIM_FORWARD_V(ReportV(format, args)); }
void LogMessage(const char* format, ...) { SIM_FORWARD_V(LogV(format, args)); }
void DebugOutputMessage(const char* format, ...) { SIM_FORWARD_V(DebugOutputV(format, args)); }
void ErrorMessage(const char* format, ...) { SIM_FORWARD_V(ErrorV(format, args)); }
void WarningMessage(const char* format, ...) { SIM_FORWARD_V(WarningV(format, args)); }
void FormatReportMessage(const char* format, ...) { SIM_FORWARD_V(FormatReportV(format, args)); }
void ReportTraceMessage(const char* format, ...) { SIM_FORWARD_V(ReportTraceV(format, args)); }
void SeverityMessage(int severity, const char* format, ...) {
  SIM_FORWARD_V(SeverityV(severity, format, args));
}

#undef SIM_FORWARD_V

uint32_t AppTickCount() {
  return GFrameFunctions->TickCount();
}

bool IsMainThread() {
  return GFrameFunctions->IsMainThreadOrUnset();
}

bool IsMainThreadId(uint32_t threadId) {
  return GFrameFunctions->IsMainThreadId(threadId);
}

bool CheckThreadOwner(uint32_t& ownerId) {
  return GFrameFunctions->CheckThreadOwner(ownerId);
}

namespace {
ScreenTextSink gScreenTextSink = nullptr;
}  // namespace

void SetScreenTextSink(ScreenTextSink sink) { gScreenTextSink = sink; }
ScreenTextSink GetScreenTextSink() { return gScreenTextSink; }

void ShowDiagTextF(int milliseconds, const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  FormatInto(buffer, sizeof(buffer), format, args);
  va_end(args);
  GFrameFunctions->ShowDiagText(milliseconds, buffer);
}

int ShowTextF(int* handle, int channel, int milliseconds, const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  FormatInto(buffer, sizeof(buffer), format, args);
  va_end(args);
  return GFrameFunctions->ShowTextF(handle, channel, milliseconds, "%s", buffer);
}

void ShowTextLines(int milliseconds, const char* text, int* handles, int handleCount) {
  if (!text || !handles || handleCount <= 0) return;
  constexpr size_t kWidth = 80;
  int last = handleCount - 1;
  int next = 0;
  const char* rest = text;
  char piece[kWidth + 1];
  for (;;) {
    size_t length = std::strlen(rest);
    const char* lineEnd = static_cast<const char*>(std::memchr(rest, '\n', length < kWidth ? length : kWidth));
    size_t cut;   // characters of this piece
    size_t skip;  // characters consumed after the piece
    if (lineEnd) {
      cut = static_cast<size_t>(lineEnd - rest);
      skip = 1;
    } else if (length <= kWidth) {
      break;  // the final piece
    } else {
      cut = kWidth;
      skip = 0;
      for (size_t i = kWidth + 1; i-- > 0;) {
        if (rest[i] == ' ' || rest[i] == '\t') {
          cut = i;
          skip = 1;
          break;
        }
      }
    }
    std::memcpy(piece, rest, cut);
    piece[cut] = 0;
    GFrameFunctions->ShowTextF(&handles[next], 0, milliseconds, "%s", piece);
    if (next < last) ++next;
    rest += cut + skip;
  }
  GFrameFunctions->ShowTextF(&handles[last], 0, milliseconds, "%s", rest);
}
