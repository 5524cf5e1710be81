#include "app/ksd_frame_functions.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/diagnostics/app_state.hpp"
#include "app/diagnostics/crash_context.hpp"
#include "app/diagnostics/freeze_watchdog.hpp"
#include "app/main_window.hpp"
#include "app/report_file.hpp"
#include "platform/os/console.hpp"
#include "platform/os/folders.hpp"
#include "platform/os/time.hpp"

namespace {

constexpr size_t kLineCapacity = 1024;   // report lines and warnings: 1023 characters
constexpr size_t kLogCapacity = 512;     // LogMessage: 511 characters
constexpr size_t kFatalCapacity = 256;   // fatal errors: 255 characters

[[noreturn]] void ExitAtOnce(const char*) {
  std::_Exit(1);
}

std::atomic<ConsoleEcho> GConsoleEcho{nullptr};

// Where the system this program came from showed a message box, a Linux program writes a line
// on standard error, and a dedicated server also on its console: `lead` and the text.
void ShowToUser(const char* lead, const char* text) {
  char line[kLineCapacity + 32];
  const int n = std::snprintf(line, sizeof(line), "%s%s\n", lead, text);
  if (n <= 0) return;
  const size_t length = static_cast<size_t>(n) < sizeof(line) ? static_cast<size_t>(n) : sizeof(line) - 1;
  platform::WriteStandardError(line, length);
  if (ConsoleEcho echo = GConsoleEcho.load()) {
    line[length - 1] = 0;  // without its line end
    echo(line);
  }
}

std::atomic<FatalHandler> GFatalHandler{nullptr};
std::atomic<WarningDisplay> GWarningDisplay{nullptr};
std::atomic<bool> GMessageBoxesOff{false};
// Only the first fatal error acts; also one raised while the first is handled returns at once.
std::atomic<int> GFatalEntryCount{0};
// Guards against a warning raised while one is being shown.
std::atomic<int> GWarningDepth{0};

// Tick origin: bit 32 set once the origin is taken, the origin in the low 32 bits.
std::atomic<uint64_t> GTickOrigin{0};

size_t Format(char* out, size_t capacity, const char* format, va_list args) {
  int n = std::vsnprintf(out, capacity, format, args);
  if (n < 0) {
    out[0] = 0;
    return 0;
  }
  return static_cast<size_t>(n) < capacity ? static_cast<size_t>(n) : capacity - 1;
}

// The linked objects live in unions so that they are never destroyed: code that runs during
// exit may still hold them, and the pointers fall back to the base objects at exit anyway.
union LinkedFrameHolder {
  KSDFrameFunctions instance;
  constexpr LinkedFrameHolder() : instance(KSDFrameFunctions::LinkTimeInstance{}) {}
  ~LinkedFrameHolder() {}
};
union LinkedInfoHolder {
  KSDApplicationInfoFunctions instance;
  constexpr LinkedInfoHolder() : instance() {}
  ~LinkedInfoHolder() {}
};
constinit LinkedFrameHolder GLinkedFrame;
constinit LinkedInfoHolder GLinkedInfo;

// The linked frame functions' life beyond their constant initialisation: the 1 ms timer
// resolution while the program runs, and the fall-back of both pointers to the base objects at
// exit (late exit-time calls get the base behaviour).
struct LinkedObjectsLifetime {
  LinkedObjectsLifetime() { platform::BeginTimerResolution(1); }
  ~LinkedObjectsLifetime() {
    platform::EndTimerResolution(1);
    if (GFrameFunctions == &GLinkedFrame.instance) GFrameFunctions = BaseFrameFunctions();
    if (GApplicationInfoFunctions == &GLinkedInfo.instance) {
      GApplicationInfoFunctions = BaseApplicationInfoFunctions();
    }
  }
};
LinkedObjectsLifetime GLinkedObjectsLifetime;

}  // namespace

// These definitions take the place of the core's (weak) base definitions in every program that
// links this library: the pointers designate the application's objects from load time on.
constinit AppFrameFunctions* GFrameFunctions = &GLinkedFrame.instance;
constinit ApplicationInfoFunctions* GApplicationInfoFunctions = &GLinkedInfo.instance;

// Named by the link options of this library's users (lib/app/CMakeLists.txt), so that the
// linker always takes this object file out of the archive, even into a program that references
// nothing else of it; without it the core's base definitions above would silently win.
extern const bool GAppFrameFunctionsLinked;
constinit const bool GAppFrameFunctionsLinked = true;

KSDFrameFunctions& LinkedFrameFunctions() {
  return GLinkedFrame.instance;
}

KSDApplicationInfoFunctions& LinkedApplicationInfoFunctions() {
  return GLinkedInfo.instance;
}

FatalHandler SetFatalHandler(FatalHandler handler) {
  return GFatalHandler.exchange(handler);
}

ConsoleEcho SetConsoleEcho(ConsoleEcho echo) {
  return GConsoleEcho.exchange(echo);
}

WarningDisplay SetWarningDisplay(WarningDisplay display) {
  return GWarningDisplay.exchange(display);
}

void SetMessageBoxesOff(bool off) {
  GMessageBoxesOff.store(off);
}

bool AreMessageBoxesOff() {
  return GMessageBoxesOff.load();
}

KSDFrameFunctions::KSDFrameFunctions() : file_(nullptr), holdsTimer_(true) {
  platform::BeginTimerResolution(1);
}

KSDFrameFunctions::KSDFrameFunctions(ReportFile& file) : file_(&file), holdsTimer_(true) {
  platform::BeginTimerResolution(1);
}

KSDFrameFunctions::~KSDFrameFunctions() {
  if (holdsTimer_) platform::EndTimerResolution(1);
  if (GFrameFunctions == this) GFrameFunctions = BaseFrameFunctions();
}

ReportFile& KSDFrameFunctions::File() {
  return file_ ? *file_ : GlobalReportFile();
}

size_t KSDFrameFunctions::FormatReportLine(char* out, const char* format, va_list args) {
  size_t prefix = 0;
  const int stamps = timeStampFormat.load(std::memory_order_relaxed);
  if (stamps == 1 || stamps == 2) {
    prefix = FormatReportTimePrefix(stamps, platform::GetLocalTime(), out, kLineCapacity);
  }
  char text[kLineCapacity];
  size_t length = Format(text, sizeof(text), format, args);
  size_t room = kLineCapacity - 1 - prefix;
  if (length > room) length = room;
  std::memcpy(out + prefix, text, length);
  out[prefix + length] = 0;
  return prefix + length;
}

void KSDFrameFunctions::ReportV(const char* format, va_list args) {
  char line[kLineCapacity + 2];
  size_t length = FormatReportLine(line, format, args);
  line[length++] = '\r';
  line[length++] = '\n';
  File().WriteLine(line, length);
}

void KSDFrameFunctions::Report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ReportV(format, args);
  va_end(args);
}

void KSDFrameFunctions::FormatReportV(const char* format, va_list args) {
  char line[kLineCapacity];
  FormatReportLine(line, format, args);
}

void KSDFrameFunctions::ReportTraceV(const char* format, va_list args) {
  char line[kLineCapacity + 2];
  size_t prefix = FormatReportTimePrefix(2, platform::GetLocalTime(), line, kLineCapacity);
  char text[kLineCapacity];
  size_t length = Format(text, sizeof(text), format, args);
  size_t room = kLineCapacity - 1 - prefix;
  if (length > room) length = room;
  std::memcpy(line + prefix, text, length);
  length += prefix;
  line[length++] = '\r';
  line[length++] = '\n';
  File().WriteLine(line, length);
}

void KSDFrameFunctions::LogV(const char* format, va_list args) {
  char text[kLogCapacity];
  Format(text, sizeof(text), format, args);
  Report("%s", text);
}

void KSDFrameFunctions::WarningV(const char* format, va_list args) {
  Warning(2, format, args);
}

void KSDFrameFunctions::SeverityV(int severity, const char* format, va_list args) {
  if (severity > 3) {
    ErrorV(format, args);
    return;
  }
  Warning(severity, format, args);
}

void KSDFrameFunctions::Warning(int severity, const char* format, va_list args) {
  char text[kLineCapacity];
  Format(text, sizeof(text), format, args);
  Report("Warning Message: %s", text);
  // A line never waits for the user, so every warning reaches it, not only the first shown one
  // of its level.
  ShowToUser("Warning Message: ", text);
  if (!TakeWarningSeverity(severity)) return;
  if (GWarningDepth.fetch_add(1) != 0) {
    GWarningDepth.fetch_sub(1);
    return;
  }
  // The user may take a while to answer the message box.
  GlobalFreezeWatchdog().SetTimeout(900000);
  StoreLastWarningText(text);
  WarningDisplay display = GWarningDisplay.load();
  if (display && !AreMessageBoxesOff()) display(severity, text);
  GWarningDepth.fetch_sub(1);
}

void KSDFrameFunctions::ErrorV(const char* format, va_list args) {
  if (GFatalEntryCount.fetch_add(1) != 0) {
    GFatalEntryCount.fetch_sub(1);
    return;
  }
  GlobalFreezeWatchdog().SetTimeout(900000);
  // Lines held for the report's placement are written before the process ends.
  File().Release();
  char text[kFatalCapacity];
  Format(text, sizeof(text), format, args);

  static const char kLead[] = "ErrorMessage: ";
  char line[kFatalCapacity + 2];
  size_t lead = sizeof(kLead) - 1;
  std::memcpy(line, kLead, lead);
  size_t length = std::strlen(text);
  if (length > kFatalCapacity - 1 - lead) length = kFatalCapacity - 1 - lead;
  std::memcpy(line + lead, text, length);
  length += lead;
  line[length++] = '\r';
  line[length++] = '\n';
  File().WriteLine(line, length);
  File().Flush();
  // A fatal message is no crash: the stack file is for crashes and fatal signals alone.
  ShowToUser("ErrorMessage: ", text);

  FatalHandler handler = GFatalHandler.load();
  // The program's own way out closes its window first (windows belong to the main thread); a
  // handler a test installed keeps it.
  if (!handler && IsMainThread()) CloseMainWindowOnError();
  (handler ? handler : ExitAtOnce)(text);
  // Only a test handler returns; the next fatal error may act again.
  GFatalEntryCount.fetch_sub(1);
}

namespace {
// The one line that every ShowDiagText call replaces.
int GDiagTextId = -1;
}  // namespace

void KSDFrameFunctions::ShowDiagText(int milliseconds, const char* text) {
  ShowTextF(&GDiagTextId, 0, milliseconds, "%s", text ? text : "");
}

int KSDFrameFunctions::ShowTextF(int* handle, int channel, int milliseconds, const char* format, ...) {
  const ScreenTextSink sink = GetScreenTextSink();
  if (!sink || !handle) return handle ? *handle : -1;
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The channel is the line's source (0: none); an id below 0 asks for a new line.
  const void* source = reinterpret_cast<const void*>(static_cast<intptr_t>(channel));
  *handle = sink(*handle, source, milliseconds, text);
  return *handle;
}

uint32_t KSDFrameFunctions::TickCount() {
  uint32_t now = platform::TickCountMs();
  uint64_t origin = GTickOrigin.load(std::memory_order_acquire);
  if (!(origin >> 32)) {
    uint64_t mine = (1ull << 32) | now;
    if (GTickOrigin.compare_exchange_strong(origin, mine, std::memory_order_acq_rel)) origin = mine;
  }
  return now - static_cast<uint32_t>(origin);
}

void KSDFrameFunctions::GetCommandLine(std::string& out) {
  out = platform::CommandLine();
}

bool KSDApplicationInfoFunctions::WriteCrashInfo(void* file) {
  return file && WriteCrashInfoText(*static_cast<int*>(file));
}

void KSDApplicationInfoFunctions::WriteMissionContext(void* file) {
  if (file) WriteMissionContextText(*static_cast<int*>(file));
}

KSDApplicationInfoFunctions::~KSDApplicationInfoFunctions() {
  if (GApplicationInfoFunctions == this) GApplicationInfoFunctions = BaseApplicationInfoFunctions();
}

void InstallAppFrameFunctions() {
  GApplicationInfoFunctions = &GLinkedInfo.instance;
  GFrameFunctions = &GLinkedFrame.instance;
}
