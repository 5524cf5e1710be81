#pragma once

// The application-information service: version, build number, handles and the texts that go
// into a crash report. The base answers neutral values, so core code works without the
// application; linking the application shell installs its own object. Any thread may call it.

#include <cstdint>

class ApplicationInfoFunctions {
public:
  virtual ~ApplicationInfoFunctions() = default;

  virtual int GetInfoCode() { return 0; }
  virtual const char* AppVersionText() { return "0.00"; }
  virtual int GetBuildNumber() { return 0; }
  // Opaque handles of the program instance and of its main window; null where none exists.
  virtual void* GetInstanceHandle() { return nullptr; }
  virtual void* GetMainWindow() { return nullptr; }
  // Crash-report blocks written to the open report file `file` (the crash writer's handle).
  virtual bool WriteCrashInfo(void* file) { return true; }
  virtual void WriteMissionContext(void* file) {}
  virtual void WriteExtraInfo(void* file) {}
  // The orderly release of the global state at shut-down.
  virtual void Shutdown() {}
};

// The process-wide application-information object: the application's in programs that link
// the application shell (installed at link time), else the base instance. Never null;
// constant-initialised.
extern ApplicationInfoFunctions* GApplicationInfoFunctions;
ApplicationInfoFunctions* BaseApplicationInfoFunctions();
