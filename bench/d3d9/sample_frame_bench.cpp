// A frame of the sample island's intro view at 640 x 360 through the device engine on the GL
// device (Mesa llvmpipe, headless): the frame's clear, then the six sample models the intro's
// camera sees (boxes of 8 vertices and 12 triangles, as the content's model writer makes them)
// drawn through the object path (object frame, buffer, section state, shaders, draw), the
// frame waited for at its end. The peer is the bare-GL row of the device layer's benchmark
// (platform/gpu DirectGLScene) scaled to the same triangles: 72 in 6 draws, one register per
// draw. The threaded row draws the view with threaded rendering 2 (the objects recorded by
// drawing jobs on four threads, replayed by the render thread) against the same view drawn by
// the main thread alone; both of its rows run the game's frame loop: frames presented back to
// back (presenting waits for the render thread's replay, not for the device), timed over runs
// of frames that end with the device's completion of the last one. Items are frames: the rate
// is frames per second.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/startup_options.hpp"
#include "config/files/param_file.hpp"
#include "core/threads/micro_jobs.hpp"
#include "d3d9/device_resource_steps.hpp"
#include "d3d9/engdd9.hpp"
#include "d3d9/engine_dd9_host.hpp"
#include "model/shape.hpp"
#include "platform/gpu/d3dx.hpp"
#include "platform/gpu/gl_bench_peer.hpp"
#include "platform/gpu/gl_device.hpp"
#include "render/scene.hpp"
#include "render_base/camera.hpp"

namespace {

namespace fs = std::filesystem;
using namespace platform::gpu;

constexpr int kWidth = 640, kHeight = 360;
constexpr int kBoxTriangles = 12;
// Where the intro's camera sees the six models (view space: x right, y up, z ahead), the
// camera's own soldier among them.
const float kPlaces[6][3] = {{-10, -4.2f, 40}, {14, -3.35f, 48}, {0, -0.1f, 0}, {9, -1.28f, 16}, {-6, -2.2f, 18}, {3, -1.51f, 22}};

// The engine's host for a headless run: no window of its own, the GL device without a surface.
class BenchHost : public EngineDD9Host {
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
  std::string ScreenshotFolder() override { return std::string(); }
  bool ParseUserProfile(ParamFile&) override { return false; }
  bool SaveUserProfile(const ParamFile&) override { return true; }
  int ProcessorCount() override { return processors; }
  int processors = 2;
  void SleepMs(uint32_t) override {}
  void DisableFreezeWatchdog() override {}
  void EnableFreezeWatchdog() override {}
  bool SceneMicroJobsEnabled() override { return threadedRendering != 0; }
  bool ObjectLightsForEveryPass() override { return threadedRendering != 0; }
  bool FileServerThreaded() override { return false; }
  int ThreadedRenderingSetting() override { return threadedRendering; }
  int threadedRendering = 0;

private:
  int width_ = kWidth, height_ = kHeight;
};

// The content's box model: 2 x 3 x 4 m, its base at the origin.
void BuildBox(Shape& level) {
  for (int i = 0; i < 8; i++) {
    const Vector3 p(i & 1 ? 1.0f : -1.0f, i & 2 ? 3.0f : 0.0f, i & 4 ? 2.0f : -2.0f);
    level.AddVertex(p, Vector3(0, 1, 0), 0, 0.0f, 0.0f);
  }
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  FaceData& f = level.Faces();
  for (const auto& q : quads) {
    f.Add({uint16_t(q[0]), uint16_t(q[1]), uint16_t(q[2])});
    f.Add({uint16_t(q[0]), uint16_t(q[2]), uint16_t(q[3])});
  }
  ShapeSection all;
  all.beg = 0;
  all.end = f.Bytes();
  level.Sections().Add(all);
  level.CreateVertexBuffer(3, nullptr, 0);
}

// A folder of the run with the build's shader caches in "bin", where the engine's start
// replays them; the working folder goes back when the object goes.
class CacheFolder {
public:
  CacheFolder() : previous_(fs::current_path()), folder_(fs::temp_directory_path() / ("sample_frame_bench_" + std::to_string(getpid()))) {
    fs::create_directories(folder_ / "bin");
    for (const char* cache : {"PSShaders_Def.shdc", "VSShaders_Def.shdc", "PPShaders_Def.shdc"})
      fs::copy_file(fs::path(SIM_SHADER_CACHE_DIR) / cache, folder_ / "bin" / cache, fs::copy_options::overwrite_existing);
    fs::current_path(folder_);
    previousUserConfig_ = GStartupOptions.UserConfigPath;
    GStartupOptions.UserConfigPath = (folder_ / "user.cfg").string();
  }
  ~CacheFolder() {
    GStartupOptions.UserConfigPath = previousUserConfig_;
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

private:
  fs::path previous_, folder_;
  std::string previousUserConfig_;
};

// One box of the view drawn by a drawing job into the worker context of its thread.
class BoxJob final : public IMicroJob {
public:
  EngineDD9* engine = nullptr;
  Shape* box = nullptr;
  int job = 0;
  Matrix4P toView = Matrix4P(M3Identity, VZero);
  void Run(IMicroJobContext*, int thread) override {
    const int c = engine->PrepareCommandBuffer(job, thread);
    engine->BeginObject(c, nullptr, toView, nullptr, toView.Position().SquareSize(), 0);
    if (engine->BeginMesh(c, *box, nullptr, 0, 0)) {
      engine->DrawSection(c, *box, 0, box->Sections()[0], 0);
      engine->EndMesh(c);
    }
    engine->SubmitCommandBuffer(c, job, nullptr);
  }
};

// The frame of the view; with threaded rendering (setting 2, four processors) the six objects
// are drawing jobs of the caller and three micro-job threads that record into worker contexts,
// replayed by the engine's render thread (which holds the GL context while recording lasts).
void RunSampleIslandFrame(benchmark::State& state, int threadedRendering, int framesPerRun, bool present) {
  CacheFolder folder;
  BenchHost host;
  host.threadedRendering = threadedRendering;
  host.processors = threadedRendering ? 4 : 2;
  SetEngineDD9Host(&host);
  auto engine = std::make_unique<EngineDD9>();
  EngineDD9CreateParams params;
  params.windowed = true;
  params.width = kWidth;
  params.height = kHeight;
  if (!engine->Init(params)) {
    state.SkipWithError("no device engine on the GL device");
    SetEngineDD9Host(nullptr);
    return;
  }
  TheEngine = engine.get();
  {
    Scene scene(engine.get());
    Scene* previousScene = TheScene;
    TheScene = &scene;
    Camera& camera = *scene.GetCamera();
    camera.SetTransform(Matrix4P(M3Identity, Vector3(600, 40.8f, 1500)));
    camera.SetPerspective(0.07f, 1250, 0.7f, 0.7f * kHeight / kWidth, 100, 70, 1250);
    camera.UpdateProjection(engine.get());
    std::vector<std::unique_ptr<Shape>> boxes;
    for (int i = 0; i < 6; i++) {
      boxes.push_back(std::make_unique<Shape>());
      BuildBox(*boxes.back());
    }
    ComRef<Query> done;
    engine->GetDevice()->CreateQuery(D3DQUERYTYPE_EVENT, done.Out());
    MicroJobManager jobs;
    BoxJob boxJobs[6];
    IMicroJob* jobList[6];
    if (threadedRendering) {
      jobs.CreateThreads(3);
      for (int i = 0; i < 6; i++) {
        boxJobs[i].engine = engine.get();
        boxJobs[i].box = boxes[i].get();
        boxJobs[i].job = i;
        boxJobs[i].toView = Matrix4P(M3Identity, Vector3(kPlaces[i][0], kPlaces[i][1], kPlaces[i][2]));
        jobList[i] = &boxJobs[i];
      }
    }
    // One frame as the game's loop draws it: opened with its clear, the six objects (drawing
    // jobs recorded on the micro-job threads with threaded rendering, the main thread's own
    // draws without), finished and presented. Presenting ends the frame's recording: the
    // engine waits there until the render thread has replayed it and has the device back.
    const auto drawFrame = [&] {
      engine->BeginFrame(true, Color(0, 0, 0, 1));
      if (threadedRendering) {
        engine->StartCommandBuffers(4, 6);
        jobs.ProcessMicroJobs(nullptr, 0, jobList, 6);
        engine->EndCommandBuffers();
      } else {
        for (int i = 0; i < 6; i++) {
          const Matrix4P toView(M3Identity, Vector3(kPlaces[i][0], kPlaces[i][1], kPlaces[i][2]));
          engine->BeginObject(-1, nullptr, toView, nullptr, toView.Position().SquareSize(), 0);
          if (!engine->BeginMesh(-1, *boxes[i], nullptr, 0, 0)) continue;
          engine->DrawSection(-1, *boxes[i], 0, boxes[i]->Sections()[0], 0);
          engine->EndMesh(-1);
        }
      }
      engine->FinishFrame(0.0f, false, RStringCT());
      if (present) engine->PresentFrame(true);
    };
    // The device has finished every frame handed to it (the recording ended first).
    const auto waitForDevice = [&] {
      engine->SyncCommandBuffers();
      done->Issue(D3DISSUE_END);
      uint32_t finished = 0;
      while (done->GetData(&finished, 4, D3DGETDATA_FLUSH) == S_FALSE) {
      }
    };
    if (framesPerRun == 1) {
      for (auto _ : state) {
        drawFrame();
        waitForDevice();
      }
      state.SetItemsProcessed(int64_t(state.iterations()));
    } else {
      // Steady state: a run of frames drawn back to back, the device's completion of the last
      // one inside the time; the time given is that of one frame of the run.
      for (int i = 0; i < framesPerRun; i++) drawFrame();
      waitForDevice();
      for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < framesPerRun; i++) drawFrame();
        waitForDevice();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count() / framesPerRun);
      }
      state.SetItemsProcessed(int64_t(state.iterations()));
    }
    state.counters["triangles"] = 6 * kBoxTriangles;
    jobs.Stop();
    boxes.clear();
    TheScene = previousScene;
  }
  engine.reset();
  TheEngine = nullptr;
  SetEngineDD9Host(nullptr);
}

// One frame finished by the device, against the bare-GL peer that waits for each of its frames.
void BM_Ours_SampleIslandFrame(benchmark::State& state) { RunSampleIslandFrame(state, 0, 1, false); }
// Threaded rendering 2 against 0: the same view, the jobs' recordings replayed by the render
// thread, against the main thread drawing it alone. Both run the game's frame loop (frames
// presented back to back, the device not waited for between them) over runs of frames.
constexpr int kSteadyFrames = 32;
void BM_Ours_SampleIslandFrameMT(benchmark::State& state) { RunSampleIslandFrame(state, 2, kSteadyFrames, true); }
void BM_Peer_SampleIslandFrameMT(benchmark::State& state) { RunSampleIslandFrame(state, 0, kSteadyFrames, true); }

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

void BM_Peer_SampleIslandFrame(benchmark::State& state) {
  std::string vsGlsl, psGlsl, why;
  ShaderStage stage;
  const auto vsCode = PeerCode("VSMain", "vs_3_0"), psCode = PeerCode("PSMain", "ps_3_0");
  TranslateSpirvToGlsl(vsCode.data(), vsCode.size(), &stage, &vsGlsl, &why);
  TranslateSpirvToGlsl(psCode.data(), psCode.size(), &stage, &psGlsl, &why);
  // Six runs of 12 triangles, each run's own patch of the target about the size a box covers.
  std::vector<PeerVertex> vertices;
  for (int i = 0; i < 6 * kBoxTriangles; ++i) {
    const float x = float(60 + (i / kBoxTriangles) * 90 + (i % 4) * 12), y = float(150 + (i % kBoxTriangles) * 4);
    vertices.push_back({x, y, 0.5f, 0xFF5060A0u, 0, 0});
    vertices.push_back({x + 40, y + 6, 0.5f, 0xFF5060A0u, 0, 0});
    vertices.push_back({x + 8, y + 44, 0.5f, 0xFF5060A0u, 0, 0});
  }
  auto scene = DirectGLScene::Create(kWidth, kHeight, vsGlsl, psGlsl, vertices.data(), uint32_t(vertices.size()));
  if (!scene) {
    state.SkipWithError("no GL context");
    return;
  }
  std::vector<float> shifts(6 * 4, 0.0f);
  const float size[4] = {float(kWidth), float(kHeight), 0, 0};
  for (auto _ : state) scene->DrawFrame(size, 1, 1, shifts.data(), 6);
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.counters["triangles"] = 6 * kBoxTriangles;
}

BENCHMARK(BM_Ours_SampleIslandFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Peer_SampleIslandFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ours_SampleIslandFrameMT)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Peer_SampleIslandFrameMT)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
