// The program's own services answer the viewer: the time of day the model tools set is the
// second they name, and a model a tool sends as bytes through the window messages is shown by
// the program's own world, drawn, and posed at the phase the tool asks for.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../config/config_test_support.hpp"
#include "app/diagnostics/app_state.hpp"
#include "app/frame_loop.hpp"
#include "app/main_window.hpp"
#include "app/shell_services.hpp"
#include "app/viewer/viewer_messages.hpp"
#include "core/math/random_generator.hpp"
#include "d3d9/engdd9.hpp"
#include "d3d9/engine_recording.hpp"
#include "entity/drawing/draw_services.hpp"
#include "game_services.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "platform/os/kernel_objects.hpp"
#include "platform/window/window.hpp"
#include "render_base/camera.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/tool_window.hpp"
#include "terrain/landscape.hpp"
#include "world/time/clock.hpp"
#include "world/viewer/object_viewer.hpp"
#include "world/world.hpp"

namespace {

TEST(GameServicesViewer, TheTimeOfDayIsSetToTheSecondGiven) {
  ShellServices* previous = SetShellServices(nullptr);
  const Clock saved = GClock;
  InstallGameServices();
  ShellServices& services = GetShellServices();
  for (int32_t seconds : {0, 36000, 86399}) {
    services.WorldSetTimeOfDay(seconds);
    EXPECT_NEAR(GClock.GetTimeOfDay() * 86400.0, seconds, 0.05) << seconds;
    EXPECT_EQ(std::lrint(services.WorldTimeOfDay() * 86400.0f), seconds);
  }
  GClock = saved;
  SetShellServices(previous);
}

// The shell's restore after the window was minimised: every render state the device engine
// remembers for its main context counts as not yet set, so the next setting reaches the device.
TEST(GameServicesViewer, RestoringTheEngineForgetsItsRenderStates) {
  ShellServices* previous = SetShellServices(nullptr);
  Engine* previousEngine = TheEngine;
  auto engine = std::make_unique<EngineDD9>();
  TheEngine = engine.get();
  InstallGameServices();
  DrawContext& c = engine->Context(-1);
  for (AutoArray<uint32_t>& states : c.renderStates) {
    states.Resize(30);
    for (int i = 0; i < states.Size(); ++i) states[i] = 1;
  }
  GetShellServices().EngineRestore();
  for (const AutoArray<uint32_t>& states : c.renderStates) EXPECT_EQ(states.Size(), 0);
  TheEngine = previousEngine;
  SetShellServices(previous);
}

// A lighting update after a jump of time leaves the shadow with the main light the weather
// chose: here the moon, for a day factor below one half.
TEST(GameServicesViewer, ALightingUpdateLeavesTheShadowWithTheMainLight) {
  ShellServices* previous = SetShellServices(nullptr);
  const Clock saved = GClock;
  InstallGameServices();
  ShellServices& services = GetShellServices();
  ASSERT_TRUE(services.CreateNoDeviceEngine());
  ASSERT_TRUE(services.CreateWorld(false));
  ASSERT_TRUE(services.CreateLandscape());
  // A weather whose one lighting item has a day factor of 0.2.
  ParamFile weather;
  ASSERT_EQ(config_test::ParseText(weather, "class Weather { class Lighting { class Dusk { overcast = 0;"
                                            " only[] = {0, {1,1,1}, {0.5,0.5,0.5}, {1,1,1}, {0.5,0.5,0.5},"
                                            " {0.5,0.5,0.5}, {0.5,0.5,0.5}, 0.2}; }; }; };"),
            0);
  TheLandscape->GetWeather().Load(weather.FindEntry("Weather").GetPointer());
  services.WorldUpdateLighting();
  const SunMoonLight& light = TheWorld->GetSunMoonLight();
  EXPECT_EQ(light.GetSunWeight(), 0.2f);
  const auto held = [](const Vector3& v) { return v.y > -0.2f ? Vector3(v.x, -0.2f, v.z).Normalized() : v; };
  const Vector3 moon = held(light.MoonDirection());
  const Vector3 sun = held(light.SunDirection());
  ASSERT_GT((moon - sun).SquareSize(), 1e-3f);
  EXPECT_NEAR(light.ShadowDirection().x, moon.x, 1e-5f);
  EXPECT_NEAR(light.ShadowDirection().y, moon.y, 1e-5f);
  EXPECT_NEAR(light.ShadowDirection().z, moon.z, 1e-5f);
  services.DestroyWorld();
  services.DestroyEngine();
  GClock = saved;
  SetShellServices(previous);
}

// The recording engine, with the camera-space vertices of every table the software path hands
// it (levels are drawn that way while the engine cannot draw levels from buffers).
class TableRecording : public EngineRecording {
public:
  bool BeginVertexTable(int context, const TLVertexTable& table) override {
    std::vector<Vector3> positions;
    for (int i = 0; i < table.NVertices(); i++) positions.push_back(table.Pos(i));
    tables.push_back(positions);
    return EngineRecording::BeginVertexTable(context, table);
  }
  std::vector<std::vector<Vector3>> tables;
};

using test_support::ToolWindow;

int64_t QuietProcedure(platform::WindowHandle, uint32_t, uint64_t, int64_t) { return 0; }
uint32_t gNow = 1000;
void AdvanceNow(uint32_t milliseconds) { gNow += milliseconds; }

class FakeClock : public test_support::RecordingFrameFunctions {
public:
  uint32_t TickCount() override { return gNow; }
};

// The program's own wiring in viewer mode: its services with their world, engine and
// landscape, its main window and its pump. Only the drawing engine is the test's.
class ViewerLinkEndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    previousServices_ = SetShellServices(nullptr);
    InstallGameServices();
    ShellServices& services = GetShellServices();
    seed_ = GRandGen.GetSeed();
    clock_ = GClock;
    previousEngine_ = TheEngine;
    TheEngine = &recording_;
    ASSERT_TRUE(services.CreateNoDeviceEngine());
    ASSERT_TRUE(services.CreateWorld(true));
    ASSERT_TRUE(services.CreateLandscape());
    previousMain_ = MainWindow;
    MainWindow = platform::CreateAppWindow(platform::WindowDescription(), QuietProcedure);
    ASSERT_NE(MainWindow, 0u);
    SetViewerMode(true);
    ready_ = AppReady;
    AppReady = true;
    previousSleep_ = SetFrameSleepFunction(AdvanceNow);
    ResetFrameClocks();
  }
  void TearDown() override {
    for (const char* name : {"qxs_brakkor_zero", "qxs_brakkor_cursor"}) {
      GGameState().GetDefaultNamespace()->_variables.Remove(name);
    }
    ShellServices& services = GetShellServices();
    services.DestroyWorld();
    services.DestroyEngine();
    ResetViewerLink();
    SetViewerMode(false);
    platform::DestroyAppWindow(MainWindow);
    MainWindow = previousMain_;
    AppReady = ready_;
    SetFrameSleepFunction(previousSleep_);
    ResetFrameClocks();
    TheEngine = previousEngine_;
    GClock = clock_;
    GRandGen.SetSeed(seed_);
    SetShellServices(previousServices_);
  }

  static ObjectViewer* Viewed() {
    CameraViewer* camera = TheWorld ? DynCast<CameraViewer>(TheWorld->GetCameraObject()) : nullptr;
    return camera ? DynCast<ObjectViewer>(camera->GetViewed()) : nullptr;
  }
  // Draws the object through the scene, as the software path does, and gives the camera-space
  // vertices the engine got for its level 0.
  std::vector<Vector3> Draw(ObjectViewer& object) {
    recording_.Answers().canDrawLevels = false;
    recording_.ClearCalls();
    recording_.tables.clear();
    TheWorld->GetScene().QueuePlaced(&object, 0);
    TheWorld->GetScene().DrawObjects();
    TheWorld->GetScene().ReleaseCameraLists();
    EXPECT_EQ(recording_.tables.size(), 1u) << ::testing::PrintToString(recording_.ModelCalls());
    return recording_.tables.empty() ? std::vector<Vector3>() : recording_.tables[0];
  }
  // Where the level's vertices lie in camera space when every one is lifted by `lift` metres
  // in the model.
  static std::vector<Vector3> Expected(ObjectViewer& object, float lift) {
    const Camera* camera = GObjectDrawServices().GetCamera();
    const Matrix4P toCamera = camera->GetInvTransform() * object.Transform();
    const Shape* level = object.GetShape()->GetLevelLocked(0);
    std::vector<Vector3> out;
    for (int v = 0; v < level->NVertices(); v++) out.push_back(toCamera.TransformPoint(level->Pos(v) + Vector3(0, lift, 0)));
    return out;
  }
  static void ExpectPositions(const std::vector<Vector3>& drawn, const std::vector<Vector3>& expected) {
    ASSERT_GE(drawn.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
      EXPECT_NEAR(drawn[i].x, expected[i].x, 1e-3f) << i;
      EXPECT_NEAR(drawn[i].y, expected[i].y, 1e-3f) << i;
      EXPECT_NEAR(drawn[i].z, expected[i].z, 1e-3f) << i;
    }
  }

  FakeClock log_;
  TableRecording recording_;
  ShellServices* previousServices_ = nullptr;
  Engine* previousEngine_ = nullptr;
  platform::WindowHandle previousMain_ = 0;
  FrameSleepFunction previousSleep_ = nullptr;
  bool ready_ = false;
  uint32_t seed_ = 0;
  Clock clock_;
};

std::string ReadModel(const char* name) {
  std::ifstream in(std::string(VIEWER_MODEL_DIR) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A model block as a model tool writes it: its reply window, the viewer time, the data size,
// the model's bytes and its name.
void WriteModelBlock(uint8_t* block, platform::WindowHandle reply, float time, const std::string& data,
                     const std::string& name) {
  const uint32_t size = static_cast<uint32_t>(data.size());
  std::memcpy(block, &reply, 4);
  std::memcpy(block + 8, &time, 4);
  std::memcpy(block + 12, &size, 4);
  std::memcpy(block + 16, data.data(), data.size());
  std::memcpy(block + 16 + data.size(), name.c_str(), name.size() + 1);
}

// The model (its second keyframe lifts every point by 2 m) goes through a model block posted
// to the main window; the pump shows it at the block's viewer time 0, at rest. The tool's
// viewer time of a quarter phase then lifts every drawn vertex by 0.5 m.
TEST_F(ViewerLinkEndToEnd, AModelSentThroughTheMessagesIsShownDrawnAndPosedAtTheToolsPhase) {
  const std::string model = ReadModel("v52_viewer_keyframes.t3d");
  ASSERT_FALSE(model.empty());
  ToolWindow tool;
  const platform::ObjectHandle section = platform::CreateSharedSection(model.size() + 64);
  const platform::ObjectHandle mutex = platform::CreateMutexObject(false);
  {
    platform::SectionView view;
    ASSERT_TRUE(view.Map(section));
    WriteModelBlock(view.Data(), tool.Window(), 0.0f, model, "box.t3d");
  }
  platform::PostAppMessage(MainWindow, kMsgViewerModelBlock, platform::DuplicateObjectHandle(mutex),
                           platform::DuplicateObjectHandle(section));
  PumpMessages(false);
  ObjectViewer* object = Viewed();
  ASSERT_NE(object, nullptr);
  EXPECT_STREQ(object->GetShape()->GetName().CStr(), "box.t3d");
  EXPECT_EQ(object->GetPhase(), 0.0f);
  EXPECT_EQ(object->GetSpeed(), 0.0f);
  const std::vector<Vector3> rest = Draw(*object);
  ASSERT_EQ(object->GetShape()->GetLevelLocked(0)->NVertices(), 8);
  ExpectPositions(rest, Expected(*object, 0.0f));

  platform::PostAppMessage(MainWindow, kMsgViewerTime, 0, 16384);
  PumpMessages(false);
  EXPECT_EQ(Viewed(), object);
  EXPECT_FLOAT_EQ(object->GetPhase(), 0.25f);
  ExpectPositions(Draw(*object), Expected(*object, 0.5f));

  // The tool heard that its block was taken and that the model shows.
  EXPECT_EQ(tool.Received(), (std::vector<uint32_t>{kMsgViewerModelBlock, kMsgViewerModelShown}));
  platform::CloseObjectHandle(section);
  platform::CloseObjectHandle(mutex);
}

}  // namespace
