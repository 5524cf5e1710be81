#pragma once

// The program's millisecond clock held still by a test and moved on only by it: installed over
// the frame functions in use (everything but the clock goes on to them), so that an in-process
// client's frames each take the step the test gives them, whatever the machine's load. The
// previous frame functions come back when it is destroyed.
//
// Header-only on purpose, as the recording frame functions are.

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"

namespace test_support {

class SteppedClock : public AppFrameFunctions {
public:
  SteppedClock() : previous_(GFrameFunctions), now_(GFrameFunctions->TickCount()) { GFrameFunctions = this; }
  ~SteppedClock() override { GFrameFunctions = previous_; }
  SteppedClock(const SteppedClock&) = delete;
  SteppedClock& operator=(const SteppedClock&) = delete;

  void Advance(uint32_t milliseconds) { now_ += milliseconds; }
  uint32_t TickCount() override { return now_.load(); }

  void ReportV(const char* format, va_list args) override { previous_->ReportV(format, args); }
  void FormatReportV(const char* format, va_list args) override { previous_->FormatReportV(format, args); }
  void LogV(const char* format, va_list args) override { previous_->LogV(format, args); }
  void DebugOutputV(const char* format, va_list args) override { previous_->DebugOutputV(format, args); }
  void ErrorV(const char* format, va_list args) override { previous_->ErrorV(format, args); }
  void SeverityV(int severity, const char* format, va_list args) override {
    previous_->SeverityV(severity, format, args);
  }
  void WarningV(const char* format, va_list args) override { previous_->WarningV(format, args); }
  void ReportTraceV(const char* format, va_list args) override { previous_->ReportTraceV(format, args); }
  void ShowDiagText(int milliseconds, const char* text) override { previous_->ShowDiagText(milliseconds, text); }
  int ShowTextF(int* handle, int channel, int milliseconds, const char* format, ...) override {
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return previous_->ShowTextF(handle, channel, milliseconds, "%s", text);
  }
  void GetCommandLine(std::string& out) override { previous_->GetCommandLine(out); }
  int BeginEngineEvent(uint32_t value, const char* text) override { return previous_->BeginEngineEvent(value, text); }
  int EndEngineEvent() override { return previous_->EndEngineEvent(); }
  bool IsMainThreadOrUnset() override { return previous_->IsMainThreadOrUnset(); }
  bool IsMainThreadId(uint32_t threadId) override { return previous_->IsMainThreadId(threadId); }
  bool CheckThreadOwner(uint32_t& ownerId) override { return previous_->CheckThreadOwner(ownerId); }
  uint32_t SetMainThread() override { return previous_->SetMainThread(); }
  uint32_t GetMainThreadId() override { return previous_->GetMainThreadId(); }

private:
  AppFrameFunctions* previous_;
  std::atomic<uint32_t> now_;
};

}  // namespace test_support
