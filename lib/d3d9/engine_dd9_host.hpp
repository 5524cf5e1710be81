#pragma once

// What the device engine asks of the program around it: the device factory, the main window,
// the player's files, the screenshot folder, waits and the freeze watchdog. The shell sits
// above the renderer, so the program installs its implementation (SetEngineDD9Host) before it
// creates the engine; the base answers as a machine without a display would (no factory, no
// window), so an engine made without the program's wiring fails its initialisation cleanly.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "render_base/engine.hpp"

namespace platform::gpu {
class Direct3D;
}
class ParamFile;

class EngineDD9Host {
public:
  virtual ~EngineDD9Host() = default;
  // One reference to a new device factory; null when none can be made.
  virtual platform::gpu::Direct3D* CreateDirect3D() { return nullptr; }
  // The main window in windowed or pop-up style at that client rectangle, shown and focused;
  // 0 when it cannot be made (among others: no display to show a device's pictures on).
  virtual uint32_t CreateMainWindow(bool fullScreen, int x, int y, int width, int height) { return 0; }
  virtual void DestroyMainWindow(uint32_t window) {}
  // The window's client area; false for an unknown window.
  virtual bool GetClientSize(uint32_t window, int* width, int* height) { return false; }
  // The work area of the monitor the device shows on.
  virtual Engine::MonitorRect GetMonitorWorkArea() { return Engine::MonitorRect{0, 0, 800, 600}; }
  // The player's profile and the user configuration, each read into an empty file; false when
  // missing or unreadable (the file then stays empty, its path kept for a save).
  virtual bool ParseUserProfile(ParamFile& profile) { return false; }
  virtual bool SaveUserProfile(const ParamFile& profile) { return false; }
  virtual bool ParseUserConfig(ParamFile& config) { return false; }
  // The folder screenshots are written to (created when missing); empty: none can be written.
  virtual std::string ScreenshotFolder() { return std::string(); }
  // Processors the program may use: the `cpucount=` option when positive, else the affinity
  // mask's count (halved above 7, at most 31).
  virtual int ProcessorCount() { return 1; }
  virtual void SleepMs(uint32_t milliseconds) {}
  // The freeze watchdog's enable count: a device reset waits without being reported.
  virtual void DisableFreezeWatchdog() {}
  virtual void EnableFreezeWatchdog() {}
  // The main window is inactive and the program pauses then (not a dedicated server).
  virtual bool IsAppPaused() { return false; }
  // The shell's threading switches: scene micro-jobs (the worker pools) enabled, the file
  // server on its own thread, and the threaded-rendering mode (0 off, 1 recordings replayed by
  // the main thread, 2 by the render thread).
  virtual bool SceneMicroJobsEnabled() { return false; }
  // The shell's flag with which the scene prepares object lights for every pass, also those
  // that do not light: only then can one recording of objects serve several passes.
  virtual bool ObjectLightsForEveryPass() { return false; }
  virtual bool FileServerThreaded() { return false; }
  virtual int ThreadedRenderingSetting() { return 0; }
};

// The installed host; never null (the base until the program installs its own). The caller
// keeps ownership of what it installs.
EngineDD9Host& GetEngineDD9Host();
void SetEngineDD9Host(EngineDD9Host* host);
