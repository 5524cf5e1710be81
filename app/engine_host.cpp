#include "engine_host.hpp"

#include <string>

#include "app/diagnostics/app_state.hpp"
#include "app/diagnostics/freeze_watchdog.hpp"
#include "app/diagnostics/resource_paths.hpp"
#include "app/main_window.hpp"
#include "app/startup_options.hpp"
#include "app/threading_switches.hpp"
#include "app/user_config.hpp"
#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_server_async.hpp"
#include "core/threads/threads.hpp"
#include "d3d9/engine_dd9_host.hpp"
#include "platform/gpu/gl_device.hpp"
#include "platform/os/path.hpp"
#include "platform/os/thread.hpp"
#include "platform/window/display.hpp"

namespace {

class ProgramHost final : public EngineDD9Host {
public:
  platform::gpu::Direct3D* CreateDirect3D() override {
    platform::gpu::GLDeviceOptions options;
    // The generate run shows nothing: it compiles on a headless context, so that the build can
    // run it on a machine without a display.
    options.window = !GStartupOptions.GenerateShaders;
    options.windowTitle = "Vexa 2 Ostrand";
    // The pictures go into the main window, which the display made for OpenGL.
    options.windowSurface = [](uint32_t window) { return platform::WindowSurface(window); };
    return platform::gpu::CreateGLDirect3D(options);
  }
  uint32_t CreateMainWindow(bool fullScreen, int x, int y, int width, int height) override {
    const platform::WindowHandle window = ::CreateMainWindow(nullptr, nullptr, 1, fullScreen, x, y, width, height);
    if (!window) return 0;
    // The device shows its pictures on the display: SDL's stand-in drivers have none.
    const std::string driver = platform::DisplayDriverName();
    if (!GStartupOptions.GenerateShaders && (driver.empty() || driver == "dummy" || driver == "offscreen")) {
      NoteEnvironmentFailure(("No display for the device's window (video driver \"" + driver +
                              "\"): the client needs the X display that DISPLAY names").c_str());
      ::DestroyMainWindow(window, nullptr);
      return 0;
    }
    MainWindow = window;
    return window;
  }
  void DestroyMainWindow(uint32_t window) override {
    if (MainWindow == window) MainWindow = 0;
    ::DestroyMainWindow(window, nullptr);
  }
  bool GetClientSize(uint32_t window, int* width, int* height) override {
    int32_t w = 0, h = 0;
    if (!platform::GetClientSize(window, &w, &h)) return false;
    *width = w;
    *height = h;
    return true;
  }
  Engine::MonitorRect GetMonitorWorkArea() override {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    if (!platform::GetDisplayWorkArea(&left, &top, &right, &bottom)) return EngineDD9Host::GetMonitorWorkArea();
    return Engine::MonitorRect{left, top, right, bottom};
  }
  bool ParseUserProfile(ParamFile& profile) override { return ::ParseUserProfile(profile); }
  bool SaveUserProfile(const ParamFile& profile) override { return SaveParamFile(profile) == 0; }
  bool ParseUserConfig(ParamFile& config) override { return ::ParseUserConfig(config); }
  std::string ScreenshotFolder() override {
    const RStringCT folder = GetCurrentUserDirectory();
    if (folder.IsEmpty()) return std::string();
    return platform::ToNativePath(std::string(folder.CStr()) + "Screenshots");
  }
  int ProcessorCount() override { return GetProcessorCount(); }
  void SleepMs(uint32_t milliseconds) override { platform::SleepMs(milliseconds); }
  void DisableFreezeWatchdog() override { GlobalFreezeWatchdog().Disable(); }
  void EnableFreezeWatchdog() override { GlobalFreezeWatchdog().Enable(); }
  bool IsAppPaused() override { return ::IsAppPaused(); }
  // The shell's threading switches, as the start-up and `cpucount=` set them.
  bool SceneMicroJobsEnabled() override { return GetThreadingSwitches().sceneMicroJobs; }
  bool ObjectLightsForEveryPass() override { return GetThreadingSwitches().objectLightsForEveryPass; }
  int ThreadedRenderingSetting() override { return GetThreadingSwitches().threadedRendering; }
  // The file server in use runs its own thread: the start-up chose the asynchronous proxy
  // (bit 1 of `exthreads=`, by default more than one processor). Background texture loading
  // and background buffer filling need it.
  bool FileServerThreaded() override { return GetFileServerProxy() != nullptr; }
};

}  // namespace

EngineDD9Host* ProgramEngineHost() {
  static ProgramHost* host = new ProgramHost;  // lives until the process ends
  return host;
}
