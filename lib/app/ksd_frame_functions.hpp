#pragma once

// The application's frame-functions and application-information objects: report lines with
// their time prefix, warnings shown once per new highest severity, the fatal path, the
// millisecond clock and the command line.
//
// Installation: linking this library installs both objects at link time. This library defines
// GFrameFunctions and GApplicationInfoFunctions pointing at its own constant-initialised
// instances, which take the place of the core's base definitions; so every program and test
// that links it writes its report from load time on, before and during static construction in
// any order. Tests that need a recording object install it over this one and restore it.
// Message boxes do not exist yet: a warning's box is a replaceable display hook (none by
// default). On-screen text (ShowDiagText, ShowTextF) goes to the engine's message lines through
// the screen-text sink the engine installs; before that it shows nothing.
//
// Thread safety: every operation may be called from any thread.

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/diagnostics/app_info_functions.hpp"

class ReportFile;

// Called with the fatal text after it reached the report; the default ends the process at once
// with exit code 1 (no destructors, no exit-time functions). A test handler may return: the
// fatal call then returns to its caller.
using FatalHandler = void (*)(const char* text);
// Returns the previous handler; null restores the default.
FatalHandler SetFatalHandler(FatalHandler handler);

// Where a warning is shown to the user (a message box once a window layer exists); called with
// the severity and text of each warning that raises the highest shown severity. None by
// default. Returns the previous display.
using WarningDisplay = void (*)(int severity, const char* text);
WarningDisplay SetWarningDisplay(WarningDisplay display);
// Where fatal errors and warnings are echoed besides standard error: the dedicated server's
// console sets it while it runs (null: none). Returns the previous one.
using ConsoleEcho = void (*)(const char* line);
ConsoleEcho SetConsoleEcho(ConsoleEcho echo);

// Set by the `autotest=` and `generateshaders` options: no message box and no warning display.
void SetMessageBoxesOff(bool off);
bool AreMessageBoxesOff();

class KSDFrameFunctions : public AppFrameFunctions {
public:
  // Writes to the process's report file.
  KSDFrameFunctions();
  // Writes to `file` (tests, tools); the file must outlive this object.
  explicit KSDFrameFunctions(ReportFile& file);
  // The process object installed at link time: constant-initialised, so it answers before any
  // static initialiser has run; it reaches the report file on its first line, and its timer
  // resolution is taken by a static initialiser of its own.
  struct LinkTimeInstance {};
  constexpr explicit KSDFrameFunctions(LinkTimeInstance) : file_(nullptr), holdsTimer_(false) {}
  // Gives the timer resolution back and returns GFrameFunctions to the base when it points here.
  ~KSDFrameFunctions() override;
  KSDFrameFunctions(const KSDFrameFunctions&) = delete;
  KSDFrameFunctions& operator=(const KSDFrameFunctions&) = delete;

  void ReportV(const char* format, va_list args) override;
  void FormatReportV(const char* format, va_list args) override;
  void LogV(const char* format, va_list args) override;
  void ErrorV(const char* format, va_list args) override;
  void SeverityV(int severity, const char* format, va_list args) override;
  void WarningV(const char* format, va_list args) override;
  void ShowDiagText(int milliseconds, const char* text) override;
  int ShowTextF(int* handle, int channel, int milliseconds, const char* format, ...) override;
  uint32_t TickCount() override;
  void GetCommandLine(std::string& out) override;
  void ReportTraceV(const char* format, va_list args) override;

  // Formats a report line (time prefix and text, at most 1023 characters) into `out`, which
  // holds at least 1024 bytes; returns its length.
  static size_t FormatReportLine(char* out, const char* format, va_list args);

private:
  void Report(const char* format, ...) SIM_PRINTF(2, 3);
  void Warning(int severity, const char* format, va_list args);
  ReportFile& File();

  ReportFile* file_;  // null: the process's report file, made on first use
  bool holdsTimer_;
};

class KSDApplicationInfoFunctions : public ApplicationInfoFunctions {
public:
  // Constant-initialised: the class table is in place without a constructor call.
  constexpr KSDApplicationInfoFunctions() = default;
  ~KSDApplicationInfoFunctions() override;
  int GetInfoCode() override { return 160; }
  const char* AppVersionText() override { return "1.60"; }
  int GetBuildNumber() override { return 88251; }
  // `file` points at the report's descriptor (an int). The blocks are the texts prepared by
  // PrepareCrashInfo and SetCrashMissionContext (diagnostics/crash_context.hpp); false while
  // no engine exists.
  bool WriteCrashInfo(void* file) override;
  void WriteMissionContext(void* file) override;
};

// The objects installed at link time (never destroyed: late exit-time calls find the base
// behaviour through the pointers, and the objects stay valid for whoever kept one).
KSDFrameFunctions& LinkedFrameFunctions();
KSDApplicationInfoFunctions& LinkedApplicationInfoFunctions();
// Points GFrameFunctions and GApplicationInfoFunctions back at the linked objects.
void InstallAppFrameFunctions();
