#pragma once

// The frame-functions service: how the core library reaches the application for messages,
// on-screen diagnostic text, the millisecond clock, the command line, engine event markers
// and the main-thread identity. The base class does nothing useful, so core code works without
// the application; linking the application shell installs its implementation.
//
// All operations may be called from any thread.

#include <cstdarg>
#include <cstdint>
#include <string>

class AppFrameFunctions {
public:
  virtual ~AppFrameFunctions() = default;

  virtual void ReportV(const char* format, va_list args) {}
  virtual void FormatReportV(const char* format, va_list args) {}
  virtual void LogV(const char* format, va_list args) {}
  virtual void DebugOutputV(const char* format, va_list args);
  virtual void ErrorV(const char* format, va_list args) {}
  virtual void SeverityV(int severity, const char* format, va_list args) {}
  virtual void WarningV(const char* format, va_list args) {}
  virtual void ShowDiagText(int milliseconds, const char* text) {}
  virtual int ShowTextF(int* handle, int channel, int milliseconds, const char* format, ...) { return 0; }
  virtual uint32_t TickCount() { return 0; }
  virtual void GetCommandLine(std::string& out) { out.clear(); }
  virtual int BeginEngineEvent(uint32_t value, const char* text) { return 0; }
  virtual int EndEngineEvent() { return 0; }
  virtual bool IsMainThreadOrUnset();
  virtual bool IsMainThreadId(uint32_t threadId);
  virtual bool CheckThreadOwner(uint32_t& ownerId);
  virtual uint32_t SetMainThread();
  virtual uint32_t GetMainThreadId();
  // Report line with the date-and-time prefix (state-machine traces); nothing in the base.
  virtual void ReportTraceV(const char* format, va_list args) {}
};

// The process-wide frame-functions object. Never null. Constant-initialised, so usable from any
// static initialiser: the application's object in programs that link the application shell
// (installed at link time), the base instance in those that do not. Tests that install a
// recording object put the previous one back.
extern AppFrameFunctions* GFrameFunctions;
// The base instance (never destroyed), for code that restores the default.
AppFrameFunctions* BaseFrameFunctions();

// Global message wrappers: each calls one operation of GFrameFunctions.
#if defined(__GNUC__)
#define SIM_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define SIM_PRINTF(fmt, first)
#endif

void ReportMessage(const char* format, ...) SIM_PRINTF(1, 2);
void LogMessage(const char* format, ...) SIM_PRINTF(1, 2);
void DebugOutputMessage(const char* format, ...) SIM_PRINTF(1, 2);
void ErrorMessage(const char* format, ...) SIM_PRINTF(1, 2);
void SeverityMessage(int severity, const char* format, ...) SIM_PRINTF(2, 3);
void WarningMessage(const char* format, ...) SIM_PRINTF(1, 2);
void FormatReportMessage(const char* format, ...) SIM_PRINTF(1, 2);
uint32_t AppTickCount();
bool IsMainThread();
bool IsMainThreadId(uint32_t threadId);
bool CheckThreadOwner(uint32_t& ownerId);
void ShowDiagTextF(int milliseconds, const char* format, ...) SIM_PRINTF(2, 3);
void ReportTraceMessage(const char* format, ...) SIM_PRINTF(1, 2);
// Formats at most 511 characters, then the frame functions' ShowTextF with "%s".
int ShowTextF(int* handle, int channel, int milliseconds, const char* format, ...) SIM_PRINTF(4, 5);
// Where the application's on-screen text hooks put their lines: (id, source, milliseconds,
// text) -> the id the line has now (below 0 asks for a new one). The engine installs it; until
// then the hooks show nothing. Main thread only.
using ScreenTextSink = int (*)(int id, const void* source, int milliseconds, const char* text);
void SetScreenTextSink(ScreenTextSink sink);
ScreenTextSink GetScreenTextSink();
// Shows a text of several lines through `handleCount` handles: cut at each LF within the first
// 80 characters, else at the last white space at or before the 80th character (dropped), else
// after 80 characters; pieces go to the handles in order, the last handle takes every further
// piece and always the final one. Handles start at -1 and stay with the caller between calls.
void ShowTextLines(int milliseconds, const char* text, int* handles, int handleCount);
