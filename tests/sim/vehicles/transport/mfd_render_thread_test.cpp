// The displays' render task on a render thread of its own while the main thread drives the
// tank: the task reads only the values queued with it, and the vehicle it holds stays alive
// until the task is gone (built for the thread sanitizer as mfd_render_thread_tsan_tests, and
// run in the vehicles' tests as well).

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "config/files/param_file.hpp"
#include "d3d9/engine_recording.hpp"
#include "entity/drawing/draw_services.hpp"
#include "render_base/camera.hpp"
#include "sim/vehicles/transport/mfd.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace mfd_render_thread_test {

using landscape_test::BoxGeometry;
using landscape_test::ModelOf;
using landscape_test::PointsLevel;

constexpr float kStep = 1.0f / 15.0f;

// A 40 t hull on four track points, with the pilot's view level the displays are drawn in.
Ref<LODShape> PanelTankModel() {
  Ref<LODShape> model = ModelOf("mfd_tank.t3d", {{BoxGeometry({{{-1.5f, -0.75f, -3}, {1.5f, 0.75f, 3}}}), Resolution::kGeometry},
                                                {PointsLevel({{-1.5f, -1, -3}, {1.5f, -1, -3}, {-1.5f, -1, 3}, {1.5f, -1, 3}}),
                                                 Resolution::kLandContact}});
  AutoArray<float> masses;
  const Shape* geometry = model->GetLevelLocked(model->FindGeometryLevel());
  for (int i = 0; i < geometry->NVertices(); i++) masses.Add(40000.0f / static_cast<float>(geometry->NVertices()));
  model->SetMassPoints(masses);
  model->CalculateMass();
  return model;
}

// A speed bar and a fuel bar on a panel 1 m ahead of the hull's front.
constexpr const char* kTankDisplays =
    "class Tank { class MFD { class Gauges {"
    " topLeft[] = {-0.5, 1, 4}; topRight[] = {0.5, 1, 4}; bottomLeft[] = {-0.5, 0, 4}; color[] = {0, 1, 0, 1};"
    " class Bones {"
    "  class Base { type = \"fixed\"; pos[] = {0, 1}; };"
    "  class Speed { type = \"linear\"; source = \"speed\"; min = 0; max = 60; minPos[] = {0, 1}; maxPos[] = {1, 1}; };"
    "  class Fuel { type = \"linear\"; source = \"fuel\"; min = 0; max = 1; minPos[] = {0, 1}; maxPos[] = {0, 0}; };"
    " };"
    " class Draw {"
    "  class Speed { type = \"line\"; points[] = {\"Base\", \"Speed\"}; };"
    "  class Fuel { type = \"line\"; points[] = {\"Base\", \"Fuel\"}; };"
    " };"
    "}; }; };";

class ChaseCamera : public ObjectDrawServices {
public:
  ChaseCamera() : previous_(SetObjectDrawServices(this)) {
    camera.SetPerspective(0.5f, 1000.0f, 1.0f, 0.75f, 100.0f, 100.0f, 100.0f);
    camera.UpdateProjection();
    camera.SetTransform(Matrix4P(M3Identity, Vector3(80, 2, 20)));
  }
  ~ChaseCamera() override { SetObjectDrawServices(previous_); }
  Vector3 CameraPosition() const override { return camera.Position(); }
  const Camera* GetCamera() const override { return &camera; }
  Camera camera;

private:
  ObjectDrawServices* previous_;
};

TEST(MFDRenderThread, TheTaskDrawsOnTheRenderThreadWhileTheMainThreadDrivesTheTank) {
  Landscape land{nullptr, nullptr};
  land.InitTerrainGrid(16, 10.0f);
  ParamFile classes;
  ASSERT_EQ(config_test::ParseText(classes, kTankDisplays), 0);
  Ref<LODShape> model = PanelTankModel();
  Ref<TankType> type(new TankType("Tank"));
  type->_fuelCapacity = 500.0f;
  type->maxSpeed = 60.0f;
  type->mfdClasses = LoadMFDList(classes.FindEntry("Tank").GetPointer());
  type->ShapeLoaded(model.GetRef());
  ASSERT_TRUE(type->mfds);

  EngineRecording engine;
  ChaseCamera camera;
  Ref<TankWithAI> tank(static_cast<TankWithAI*>(type->CreateEntity(0)));
  tank->SetTransform(Matrix4P(M3Identity, Vector3(80, 0.95f, 40)));
  tank->Refuel(250.0f);

  // The render thread runs what is queued until told to stop, then once more.
  std::atomic<bool> stop{false};
  std::atomic<int> ran{0};
  std::thread render([&] {
    while (!stop.load(std::memory_order_acquire)) {
      ran.fetch_add(engine.RunMainThreadTasks(), std::memory_order_relaxed);
      std::this_thread::yield();
    }
    ran.fetch_add(engine.RunMainThreadTasks(), std::memory_order_relaxed);
  });

  int queued = 0;
  for (int i = 0; i < 300; i++) {
    tank->thrustLWanted = tank->thrustRWanted = 1.0f;
    tank->pilotBrake = false;
    tank->SimulateStep(kStep, SimImportanceNear);
    if (tank->QueueMFDs(engine, tank->RenderVisualState().Transform())) queued++;
    // Now and then the main thread waits for the render thread to catch up.
    if (i % 50 == 49) {
      while (engine.PendingMainThreadTasks() > 0) std::this_thread::yield();
    }
  }
  stop.store(true, std::memory_order_release);
  render.join();

  EXPECT_EQ(queued, 300);
  EXPECT_EQ(ran.load(), queued);
  EXPECT_EQ(engine.PendingMainThreadTasks(), 0);
  // Two bars a task.
  int lines = 0;
  for (const std::string& c : engine.Calls()) lines += c.rfind("line2D", 0) == 0 ? 1 : 0;
  EXPECT_EQ(lines, 2 * queued);
  // Every task let go of the tank.
  EXPECT_EQ(tank->RefCounter(), 1);
  tank = nullptr;
  type->ReleaseShapeRef();
}

}  // namespace mfd_render_thread_test
