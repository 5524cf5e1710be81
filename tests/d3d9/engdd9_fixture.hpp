#pragma once

// The device engine on the recording device: a host that answers from the test (window,
// monitor, screenshot folder, processors; waits are counted, never slept), resource steps that
// mark where they ran in the device's call log, and the fatal handler of the test frame
// functions, which records the message and returns.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "d3d9/device_resource_steps.hpp"
#include "d3d9/engdd9.hpp"
#include "app/startup_options.hpp"
#include "config/files/param_file.hpp"
#include "d3d9/engine_dd9_host.hpp"
#include "platform/gpu/recording_device.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/support/temp_dir.hpp"
#include "shader_cache_writer.hpp"

namespace engdd9_testing {

using namespace platform::gpu;

class TestHost : public EngineDD9Host {
public:
  RecordingDirect3D* d3d = nullptr;  // not owned
  bool windowAvailable = true;
  int processors = 4;
  Engine::MonitorRect workArea{0, 0, 1920, 1080};
  std::string screenshotFolder;
  // The player's profile file (none when empty); saves go back to it.
  std::string profilePath;
  int sleeps = 0;
  int windowsCreated = 0;
  int windowsDestroyed = 0;
  int watchdogDisables = 0;
  int watchdogEnables = 0;
  bool microJobs = false;
  bool fileServerThreaded = false;
  int threadedRendering = 0;

  Direct3D* CreateDirect3D() override {
    if (!d3d) return nullptr;
    d3d->AddRef();
    return d3d;
  }
  uint32_t CreateMainWindow(bool fullScreen, int x, int y, int width, int height) override {
    if (!windowAvailable) return 0;
    ++windowsCreated;
    clientWidth_ = width;
    clientHeight_ = height;
    return 7;
  }
  void DestroyMainWindow(uint32_t window) override { ++windowsDestroyed; }
  bool GetClientSize(uint32_t window, int* width, int* height) override {
    *width = clientWidth_;
    *height = clientHeight_;
    return true;
  }
  Engine::MonitorRect GetMonitorWorkArea() override { return workArea; }
  std::string ScreenshotFolder() override { return screenshotFolder; }
  bool ParseUserProfile(ParamFile& profile) override {
    return !profilePath.empty() && profile.Parse(profilePath.c_str()) == 0;
  }
  bool SaveUserProfile(const ParamFile& profile) override { return SaveParamFile(profile) == 0; }
  // The user configuration file read at start (none when empty).
  std::string configPath;
  bool ParseUserConfig(ParamFile& config) override {
    return !configPath.empty() && config.Parse(configPath.c_str()) == 0;
  }
  int ProcessorCount() override { return processors; }
  void SleepMs(uint32_t) override { ++sleeps; }
  void DisableFreezeWatchdog() override { ++watchdogDisables; }
  void EnableFreezeWatchdog() override { ++watchdogEnables; }
  bool SceneMicroJobsEnabled() override { return microJobs; }
  // The scene of these tests prepares its lights for every pass whenever its jobs are on.
  bool ObjectLightsForEveryPass() override { return microJobs; }
  bool FileServerThreaded() override { return fileServerThreaded; }
  int ThreadedRenderingSetting() override { return threadedRendering; }

private:
  int clientWidth_ = 0, clientHeight_ = 0;
};

// Each step writes "[Name]" into a trace, at the place of the device calls made so far.
class TraceSteps : public DeviceResourceSteps {
public:
  RecordingDirect3D* d3d = nullptr;
  bool declarations = true;
  struct Mark {
    size_t callIndex;
    std::string name;
  };
  std::vector<Mark> marks;

  void CreateSceneTargets() override { Add("CreateSceneTargets"); }
  void CreateSceneCopyAndThermal() override { Add("CreateSceneCopyAndThermal"); }
  void CreatePixelShaders() override { Add("CreatePixelShaders"); }
  void CreateVertexShaders() override { Add("CreateVertexShaders"); }
  bool CreateVertexDeclarations() override { return Add("CreateVertexDeclarations"), declarations; }
  bool CreatePostProcess() override { return Add("CreatePostProcess"), true; }
  void StartRenderThreads() override { Add("StartRenderThreads"); }
  void FlushRecording(const char* reason) override { Add(std::string("FlushRecording ") + reason); }
  void ReleaseShadowMaps() override { Add("ReleaseShadowMaps"); }
  void ReleaseTimingQueries() override { Add("ReleaseTimingQueries"); }
  void ReleaseContextState() override { Add("ReleaseContextState"); }
  void ReleaseTextures(bool recreate) override { Add(recreate ? "ReleaseTextures all" : "ReleaseTextures"); }
  void ReleaseVertexBuffers() override { Add("ReleaseVertexBuffers"); }
  void ReleaseRenderTargets() override { Add("ReleaseRenderTargets"); }
  void ReleasePostProcessResources() override { Add("ReleasePostProcessResources"); }
  void ReleaseShaderObjects() override { Add("ReleaseShaderObjects"); }
  void ReleaseDeclarations() override { Add("ReleaseDeclarations"); }
  void ReleaseQueryObjects() override { Add("ReleaseQueryObjects"); }
  void DestroyPostProcess() override { Add("DestroyPostProcess"); }
  void ForgetShaders() override { Add("ForgetShaders"); }
  void StopRenderThreads() override { Add("StopRenderThreads"); }
  void ReleaseSceneCopyAndThermal() override { Add("ReleaseSceneCopyAndThermal"); }
  void RebuildFrameLists() override { Add("RebuildFrameLists"); }
  void RestoreShadowTechnique() override { Add("RestoreShadowTechnique"); }
  void RestorePostProcessResources() override { Add("RestorePostProcessResources"); }
  void RestoreTextures() override { Add("RestoreTextures"); }

private:
  void Add(const std::string& name) { marks.push_back({d3d ? d3d->Calls().size() : 0, name}); }
};

inline const char* const kShaderCaches[] = {"PSShaders_Def.shdc", "VSShaders_Def.shdc", "PPShaders_Def.shdc"};

class EngineDD9Test : public ::testing::Test {
protected:
  void SetUp() override {
    // The shader caches are read from "bin" of the working folder: the test's folder, with the
    // caches of the build's generate run, which a start replays without compiling.
    previousFolder_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
    std::filesystem::create_directories(dir_.Path() / "bin");
    for (const char* cache : kShaderCaches)
      std::filesystem::copy_file(std::filesystem::path(SIM_SHADER_CACHE_DIR) / cache, dir_.Path() / "bin" / cache);
    // The engine's save writes the user configuration: into the test's folder.
    previousUserConfig_ = GStartupOptions.UserConfigPath;
    GStartupOptions.UserConfigPath = (dir_.Path() / "user.cfg").string();
    Configure(DefaultRecordingConfig());
  }
  void TearDown() override {
    engine_.reset();
    GStartupOptions.UserConfigPath = previousUserConfig_;
    SetEngineDD9Host(nullptr);
    SetDeviceResourceSteps(nullptr);
    if (d3d_) d3d_->Release();
    d3d_ = nullptr;
    TheEngine = nullptr;
    std::filesystem::current_path(previousFolder_);
  }
  // A new factory with the configuration (before the engine is made).
  void Configure(const RecordingConfig& config) {
    if (d3d_) d3d_->Release();
    d3d_ = CreateRecordingDirect3D(config);
    host_.d3d = d3d_;
    steps_.d3d = d3d_;
    host_.screenshotFolder = (dir_.Path() / "Screenshots").string();
    SetEngineDD9Host(&host_);
    SetDeviceResourceSteps(&steps_);
  }
  // A windowed 640 x 360 engine (or as given), initialised; false when Init failed.
  bool Start(bool windowed = true, int width = 640, int height = 360, int bits = 32) {
    engine_ = std::make_unique<EngineDD9>();
    EngineDD9CreateParams params;
    params.windowed = windowed;
    params.width = width;
    params.height = height;
    params.bitsPerPixel = bits;
    return engine_->Init(params);
  }
  // The device calls from `from` on, with the steps' marks in their places; only the calls
  // whose name starts with one of `names` (all when empty).
  std::vector<std::string> Trace(size_t from, const std::vector<std::string>& names = {}) const {
    const std::vector<std::string> calls = d3d_->Calls();
    std::vector<std::string> out;
    size_t mark = 0;
    auto wanted = [&](const std::string& call) {
      if (names.empty()) return true;
      for (const std::string& n : names)
        if (call.rfind(n, 0) == 0) return true;
      return false;
    };
    for (size_t i = 0; i <= calls.size(); ++i) {
      while (mark < steps_.marks.size() && steps_.marks[mark].callIndex == i) {
        if (i >= from && (from == 0 || mark >= markFrom_)) out.push_back("[" + steps_.marks[mark].name + "]");
        ++mark;
      }
      if (i < calls.size() && i >= from && wanted(calls[i])) out.push_back(calls[i]);
    }
    return out;
  }
  // Where the trace of what follows starts (device calls and steps made so far are left out).
  size_t CallCount() {
    markFrom_ = steps_.marks.size();
    return d3d_->Calls().size();
  }

  test_support::TempDir dir_;
  test_support::RecordingFrameFunctions messages_;
  RecordingDirect3D* d3d_ = nullptr;
  TestHost host_;
  TraceSteps steps_;
  std::unique_ptr<EngineDD9> engine_;
  size_t markFrom_ = 0;
  std::string previousUserConfig_;
  std::filesystem::path previousFolder_;
};

}  // namespace engdd9_testing
