// A frame of the sample island's intro view at 640 x 360 as the game client draws it, in this
// process and without a window: the program's own start-up (its shell services, the sample
// content's banks, the world, the landscape and the intro of the sample island, the world's
// background cutscene) on the GL device of headless EGL (Mesa llvmpipe), then the frame loop's
// own frame (`RunFrame`: the world's step and scene drawing inside the engine's frame, the
// shadow map, the depth step, the terrain, sky, sea and the sample models, the post-process
// chain, presenting) with a fixed time step, so that every run draws the same view. The intro
// stands still (the lead soldier looks down the slope at his squad and the two trucks).
//
// SampleIslandFrame: threaded rendering 0 (the main thread draws alone), every frame waited for
// on the device, against the same-pass reference (platform/gpu DirectGLPassScene): the passes of
// our frame as the device tallied them once, drawn with plain shaders. SampleIslandFrameBareGL:
// the same frame against the bare-GL row of the device layer's benchmark (DirectGLScene) scaled
// to the frame's triangles and draws (both counted once on our frame).
// SampleIslandFrameMT: threaded rendering 2 (the scene's drawing jobs on the worker pool record
// into worker contexts, the render thread replays) against threaded rendering 0, both running
// frames back to back as the game's loop does, timed over runs of frames that end with the
// device's completion of the last one. Items are frames: the rate is frames per second.
// SampleIslandMainThreadMT: the main thread's own processor time per frame in threaded rendering
// 2 against 0, the same frames back to back (items: frames).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/diagnostics/freeze_watchdog.hpp"
#include "app/diagnostics/resource_paths.hpp"
#include "app/entry_point.hpp"
#include "app/frame_loop.hpp"
#include "app/threading_switches.hpp"
#include "app/user_config.hpp"
#include "config/files/param_file.hpp"
#include "core/threads/threads.hpp"
#include "d3d9/engdd9.hpp"
#include "d3d9/engine_dd9_host.hpp"
#include "engine_host.hpp"
#include "game_services.hpp"
#include "platform/gpu/d3dx.hpp"
#include "platform/gpu/gl_bench_peer.hpp"
#include "platform/gpu/gl_device.hpp"
#include "platform/gpu/shader_compiler.hpp"
#include "platform/os/folders.hpp"
#include "render/draw_jobs.hpp"
#include "render_base/engine.hpp"

namespace {

namespace fs = std::filesystem;
using namespace platform::gpu;

constexpr int kWidth = 640, kHeight = 360;
// The frame loop's time step of every frame (the loop takes the real time since the last frame;
// a fixed one gives both sides of a row the same frames).
constexpr float kFrameStep = 1.0f / 30.0f;

// The program's engine host (app/engine_host.cpp) without a display: the GL device on headless
// EGL and a main window that is only its size.
class HeadlessProgramHost final : public EngineDD9Host {
public:
  Direct3D* CreateDirect3D() override { return CreateGLDirect3D(GLDeviceOptions()); }
  uint32_t CreateMainWindow(bool, int, int, int width, int height) override {
    width_ = width;
    height_ = height;
    return 1;
  }
  void DestroyMainWindow(uint32_t) override {}
  bool GetClientSize(uint32_t, int* width, int* height) override {
    *width = width_;
    *height = height_;
    return true;
  }
  Engine::MonitorRect GetMonitorWorkArea() override { return Engine::MonitorRect{0, 0, 1920, 1080}; }
  bool ParseUserProfile(ParamFile& profile) override { return ::ParseUserProfile(profile); }
  bool SaveUserProfile(const ParamFile& profile) override { return SaveParamFile(profile) == 0; }
  bool ParseUserConfig(ParamFile& config) override { return ::ParseUserConfig(config); }
  std::string ScreenshotFolder() override { return std::string(); }
  int ProcessorCount() override { return GetProcessorCount(); }
  void SleepMs(uint32_t) override {}
  void DisableFreezeWatchdog() override { GlobalFreezeWatchdog().Disable(); }
  void EnableFreezeWatchdog() override {}
  bool SceneMicroJobsEnabled() override { return GetThreadingSwitches().sceneMicroJobs; }
  bool ObjectLightsForEveryPass() override { return GetThreadingSwitches().objectLightsForEveryPass; }
  int ThreadedRenderingSetting() override { return GetThreadingSwitches().threadedRendering; }

private:
  int width_ = kWidth, height_ = kHeight;
};

}  // namespace

// The program's services (app/game_services.cpp, built into this benchmark) take this host.
EngineDD9Host* ProgramEngineHost() {
  static HeadlessProgramHost* host = new HeadlessProgramHost;  // lives until the process ends
  return host;
}

namespace {

// The client started once for the process, as `scripts/run --client -window -x=640 -y=360`
// starts it: in a run folder of its own where "dta" and "anims" are the packed sample content,
// with its profile folder and HOME there too.
struct Client {
  bool started = false;
  std::string error;
  EngineDD9* engine = nullptr;
  ComRef<Query> done;
  fs::path folder;
};

Client& TheClient() {
  static Client client = [] {
    Client c;
    c.folder = fs::temp_directory_path() / ("sample_island_bench_" + std::to_string(getpid()));
    const fs::path run = c.folder / "run", home = c.folder / "home", profiles = c.folder / "profiles";
    std::error_code error;
    for (const fs::path& p : {run, home, profiles}) fs::create_directories(p, error);
    fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / "dta", run / "dta", error);
    fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / "anims", run / "anims", error);
    if (error) {
      c.error = "no sample content at " + std::string(SIM_CONTENT_DIR);
      return c;
    }
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    fs::create_directories(home / "runtime", error);
    fs::permissions(home / "runtime", fs::perms::owner_all, error);
    setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    // The client's device presents in a window: the X display that DISPLAY names (scripts/bench
    // starts an Xvfb when there is none).
    unsetenv("WAYLAND_DISPLAY");
    fs::current_path(run, error);
    const std::vector<std::string> arguments = {"Vexa2Exp", "-window", "-x=" + std::to_string(kWidth),
                                                "-y=" + std::to_string(kHeight), "-profiles=" + profiles.string()};
    platform::SetCommandLine(arguments);
    InstallGameServices();
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    AppStartUp(static_cast<int>(argv.size()), argv.data());
    // Benchmark runs leave gaps between frames that the watchdog would take for a freeze.
    GlobalFreezeWatchdog().Disable();
    c.engine = dynamic_cast<EngineDD9*>(TheEngine);
    if (!c.engine || !c.engine->GetDevice()) {
      c.error = "the client has no device engine on the GL device (it needs the X display that DISPLAY names)";
      return c;
    }
    c.engine->GetDevice()->CreateQuery(D3DQUERYTYPE_EVENT, c.done.Out());
    c.started = true;
    return c;
  }();
  return client;
}

// The threaded-rendering setting of the frames that follow, with the scene's drawing jobs on
// the worker pool for a non-zero setting (as the shell's defaults switch them together) and off
// for 0. It changes between frames, when nothing records.
void UseThreadedRendering(int setting) {
  ThreadingSwitches s = GetThreadingSwitches();
  s.threadedRendering = setting;
  s.sceneMicroJobs = setting != 0;
  SetThreadingSwitches(s);
  ThreadedDrawing = s.sceneMicroJobs;
}

void Frame() { RunFrame(kFrameStep, true, true); }

// The device has finished every frame handed to it.
void WaitForDevice(Client& c) {
  c.engine->SyncCommandBuffers();
  c.done->Issue(D3DISSUE_END);
  uint32_t finished = 0;
  while (c.done->GetData(&finished, 4, D3DGETDATA_FLUSH) == S_FALSE) {
  }
}

// The client in `setting`, its first frames in that setting drawn (the intro's eye adaptation
// and the texture loads settle over the first frames of the process).
Client* ClientIn(benchmark::State& state, int setting) {
  Client& c = TheClient();
  if (!c.started) {
    state.SkipWithError(c.error.c_str());
    return nullptr;
  }
  // The peer's context, made current on this thread by its run, gives way to the device's
  // again (between frames the main thread holds the device).
  ReleaseContext(c.engine->GetDevice());
  AcquireContext(c.engine->GetDevice());
  static bool settled = false;
  UseThreadedRendering(setting);
  for (int i = 0; i < (settled ? 4 : 120); i++) Frame();
  settled = true;
  WaitForDevice(c);
  return &c;
}

// What one frame sends to the device: triangles (primitives GL rasterises), the samples that
// pass the depth and stencil tests (over every target: shadow map, depth step, scene,
// post-process) and the engine's draws, counted on a frame of setting 0 (the main thread holds
// the context).
struct FrameSize {
  uint64_t triangles = 0;
  uint64_t samples = 0;
  int draws = 0;
  // The frame's passes as the device tallied them.
  std::vector<GLDrawPass> passes;
};

FrameSize MeasureFrame(benchmark::State& state) {
  static FrameSize size;
  static bool measured = false;
  if (measured) return size;
  Client* c = ClientIn(state, 0);
  if (!c) return size;
  const int drawsBefore = c->engine->DrawCallCount();
  const GLWorkCounts counts = CountGLWork([&] {
    Frame();
    WaitForDevice(*c);
  });
  size.draws = c->engine->DrawCallCount() - drawsBefore;
  // The next frame by passes (their own sample queries; the count above has ended).
  TallyDraws(c->engine->GetDevice(), true);
  TakeDrawPasses(c->engine->GetDevice());
  Frame();
  WaitForDevice(*c);
  TallyDraws(c->engine->GetDevice(), false);
  size.passes = TakeDrawPasses(c->engine->GetDevice());
  size.triangles = counts.primitives;
  size.samples = counts.samples;
  measured = true;
  return size;
}

void CountFrame(benchmark::State& state) {
  const FrameSize size = MeasureFrame(state);
  state.counters["triangles"] = double(size.triangles);
  state.counters["samples"] = double(size.samples);
  state.counters["draws"] = size.draws;
}

// The processor time of the process's threads in seconds, by role: the main thread, the render
// thread, the GL driver's rasteriser threads (llvmpipe's) and the worker pools' jobs.
struct ThreadTimes {
  double main = 0, render = 0, raster = 0, jobs = 0;
};

ThreadTimes ReadThreadTimes() {
  ThreadTimes t;
  const double tick = 1.0 / double(sysconf(_SC_CLK_TCK));
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/self/task", error)) {
    std::ifstream commFile(entry.path() / "comm"), statFile(entry.path() / "stat");
    std::string name, stat;
    std::getline(commFile, name);
    std::getline(statFile, stat);
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // After the name: state (field 3) ... utime (14) and stime (15).
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double seconds = 0;
    for (int i = 3; i <= 15 && fields >> field; i++) {
      if (i >= 14) seconds += std::strtod(field.c_str(), nullptr) * tick;
    }
    if (name.rfind("llvmpipe", 0) == 0) t.raster += seconds;
    else if (name == "Render") t.render += seconds;
    else if (name == "Main Thread") t.main += seconds;
    else if (name.rfind("MJob", 0) == 0 || name.rfind("Job", 0) == 0) t.jobs += seconds;
  }
  return t;
}

// The threads' processor time per frame between `before` and now, in milliseconds.
void CountThreadTimes(benchmark::State& state, const ThreadTimes& before, int64_t frames) {
  if (frames <= 0) return;
  const ThreadTimes after = ReadThreadTimes();
  const double scale = 1000.0 / double(frames);
  state.counters["main_ms"] = (after.main - before.main) * scale;
  state.counters["render_ms"] = (after.render - before.render) * scale;
  state.counters["raster_ms"] = (after.raster - before.raster) * scale;
  state.counters["jobs_ms"] = (after.jobs - before.jobs) * scale;
}

// One frame finished by the device, against the bare-GL peer that waits for each of its frames.
void BM_Ours_SampleIslandFrame(benchmark::State& state) {
  Client* c = ClientIn(state, 0);
  if (!c) return;
  const ThreadTimes before = ReadThreadTimes();
  for (auto _ : state) {
    Frame();
    WaitForDevice(*c);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  CountThreadTimes(state, before, int64_t(state.iterations()));
  CountFrame(state);
}

void BM_Ours_SampleIslandFrameBareGL(benchmark::State& state) { BM_Ours_SampleIslandFrame(state); }

// Frames drawn back to back in `setting`, the device's completion of the last one inside the
// time; the time given is that of one frame of the run.
constexpr int kSteadyFrames = 32;
void RunSteadyFrames(benchmark::State& state, int setting) {
  Client* c = ClientIn(state, setting);
  if (!c) return;
  const ThreadTimes before = ReadThreadTimes();
  const int drawsBefore = c->engine->DrawCallCount();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSteadyFrames; i++) Frame();
    WaitForDevice(*c);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count() / kSteadyFrames);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  CountThreadTimes(state, before, int64_t(state.iterations()) * kSteadyFrames);
  // The engine's draws a frame (the same view on both sides draws as often).
  if (state.iterations() > 0)
    state.counters["draws"] = double(c->engine->DrawCallCount() - drawsBefore) / double(state.iterations() * kSteadyFrames);
}

// Threaded rendering 2 against 0: the same view, the jobs' recordings replayed by the render
// thread, against the main thread drawing it alone.
void BM_Ours_SampleIslandFrameMT(benchmark::State& state) { RunSteadyFrames(state, 2); }
void BM_Peer_SampleIslandFrameMT(benchmark::State& state) { RunSteadyFrames(state, 0); }

// The main thread's processor time per frame (its own clock, read on this thread, which runs
// the frames), frames back to back as above; the device's completion of the run is waited for
// outside the time. What threaded rendering must give is a free main thread.
double MainThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void RunMainThreadFrames(benchmark::State& state, int setting) {
  Client* c = ClientIn(state, setting);
  if (!c) return;
  for (auto _ : state) {
    const double start = MainThreadSeconds();
    for (int i = 0; i < kSteadyFrames; i++) Frame();
    state.SetIterationTime((MainThreadSeconds() - start) / kSteadyFrames);
    WaitForDevice(*c);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

// The main thread's time a frame with threaded rendering 2 against 0.
void BM_Ours_SampleIslandMainThreadMT(benchmark::State& state) { RunMainThreadFrames(state, 2); }
void BM_Peer_SampleIslandMainThreadMT(benchmark::State& state) { RunMainThreadFrames(state, 0); }

// The peer's shaders: the device layer benchmark's pair.
const char* kPeerShaders = R"(
float4 targetSize : register(c0);
float4 shift : register(c1);
struct VIn { float3 pos : POSITION0; float4 color : COLOR0; float2 uv : TEXCOORD0; };
struct VOut { float4 pos : POSITION; float4 color : COLOR0; };
VOut VSMain(VIn i) {
  VOut o;
  float2 p = i.pos.xy + shift.xy;
  o.pos = float4(p.x / targetSize.x * 2 - 1, 1 - p.y / targetSize.y * 2, i.pos.z, 1);
  o.color = i.color;
  return o;
}
float4 PSMain(float4 color : COLOR0) : COLOR0 { return color; }
)";

std::vector<uint32_t> PeerCode(const char* entry, const char* profile) {
  ComRef<platform::gpu::Buffer> code;
  if (D3DXCompileShader(kPeerShaders, uint32_t(std::strlen(kPeerShaders)), nullptr, nullptr, entry, profile, 0,
                        code.Out(), nullptr, nullptr) != S_OK)
    return {};
  std::vector<uint32_t> w(code->GetBufferSize() / 4);
  std::memcpy(w.data(), code->GetBufferPointer(), w.size() * 4);
  return w;
}

struct PeerVertex {
  float x, y, z;
  uint32_t color;
  float u, v;
};

// The same-pass reference: our frame's passes (as the device tallied them: the shadow map, the
// depth step, the scene, the post-process chain) drawn with plain shaders, the same triangles
// in as many draws into targets of the same sizes.
void BM_Peer_SampleIslandFrame(benchmark::State& state) {
  const FrameSize size = MeasureFrame(state);
  if (size.passes.empty()) {
    state.SkipWithError("the frame of ours could not be tallied");
    return;
  }
  std::vector<DirectGLPassScene::Pass> passes;
  uint64_t triangles = 0, fullTargetDraws = 0;
  for (const GLDrawPass& p : size.passes) {
    passes.push_back({p.width, p.height, p.colour, p.depthTest, p.draws, p.primitives, p.samples});
    if (p.depthTest) {
      triangles += p.primitives;
    } else {
      fullTargetDraws += p.draws;
    }
  }
  auto scene = DirectGLPassScene::Create(passes);
  if (!scene) {
    state.SkipWithError("no GL context");
    return;
  }
  for (auto _ : state) scene->DrawFrame();
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.counters["passes"] = double(passes.size());
  state.counters["triangles"] = double(triangles);
  state.counters["full_target_draws"] = double(fullTargetDraws);
  state.counters["samples"] = double(scene->CountSamples());
}

// The bare-GL row of the device layer: as many triangles in as many draws with one colour.
void BM_Peer_SampleIslandFrameBareGL(benchmark::State& state) {
  // Our frame's size: as many triangles in as many draws.
  const FrameSize size = MeasureFrame(state);
  if (size.triangles == 0) {
    state.SkipWithError("the frame of ours could not be counted");
    return;
  }
  const int draws = std::max(1, size.draws);
  std::string vsGlsl, psGlsl, why;
  ShaderStage stage;
  const auto vsCode = PeerCode("VSMain", "vs_3_0"), psCode = PeerCode("PSMain", "ps_3_0");
  TranslateSpirvToGlsl(vsCode.data(), vsCode.size(), &stage, &vsGlsl, &why);
  TranslateSpirvToGlsl(psCode.data(), psCode.size(), &stage, &psGlsl, &why);
  // The draws' runs of triangles, each run's triangles spread over the target, every triangle
  // of the area that gives the frame's samples (all of them pass the peer's depth test).
  const uint64_t perDraw = (size.triangles + draws - 1) / draws;
  const double area = double(size.samples) / double(perDraw * draws);
  const float leg = float(std::clamp(std::sqrt(2.0 * area), 1.0, double(kHeight)));
  std::vector<PeerVertex> vertices;
  vertices.reserve(size_t(perDraw * draws * 3));
  for (int d = 0; d < draws; ++d) {
    for (uint64_t i = 0; i < perDraw; ++i) {
      const float x = float((d * 37 + i * 13) % uint64_t(kWidth - leg)),
                  y = float((d * 23 + i * 7) % uint64_t(kHeight - leg + 1));
      vertices.push_back({x, y, 0.5f, 0xFF5060A0u, 0, 0});
      vertices.push_back({x + leg, y, 0.5f, 0xFF5060A0u, 0, 0});
      vertices.push_back({x, y + leg, 0.5f, 0xFF5060A0u, 0, 0});
    }
  }
  auto scene = DirectGLScene::Create(kWidth, kHeight, vsGlsl, psGlsl, vertices.data(), uint32_t(vertices.size()));
  if (!scene) {
    state.SkipWithError("no GL context");
    return;
  }
  std::vector<float> shifts(size_t(draws) * 4, 0.0f);
  const float targetSize[4] = {float(kWidth), float(kHeight), 0, 0};
  for (auto _ : state) scene->DrawFrame(targetSize, 1, 1, shifts.data(), uint32_t(draws));
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.counters["triangles"] = double(perDraw * draws);
  state.counters["samples"] = double(perDraw * draws) * double(leg) * double(leg) / 2;
  state.counters["draws"] = draws;
}

BENCHMARK(BM_Ours_SampleIslandFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Peer_SampleIslandFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ours_SampleIslandFrameBareGL)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Peer_SampleIslandFrameBareGL)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ours_SampleIslandFrameMT)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Peer_SampleIslandFrameMT)->UseManualTime()->Unit(benchmark::kMicrosecond);
// A fixed count of runs: the main thread's few milliseconds a frame would take the minimum time
// hundreds of runs of 32 frames to fill.
BENCHMARK(BM_Ours_SampleIslandMainThreadMT)->UseManualTime()->Iterations(6)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Peer_SampleIslandMainThreadMT)->UseManualTime()->Iterations(6)->Unit(benchmark::kMicrosecond);

}  // namespace

// The benchmarks' own entry: a client started by a row is shut down in the program's order
// before the process ends (its threads stop before static objects go).
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::fflush(nullptr);
  Shutdown();
  const fs::path folder = fs::temp_directory_path() / ("sample_island_bench_" + std::to_string(getpid()));
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  std::fflush(nullptr);
  // The GL driver's thread-local state is not safe to tear down at exit (see the client tests).
  std::_Exit(0);
}
