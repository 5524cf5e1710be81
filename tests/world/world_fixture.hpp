#pragma once

// A world on the no-device engine with a flat landscape, the shell's flags set as for an active
// window, and the globals the world touches put back afterwards.

#include <gtest/gtest.h>

#include <memory>

#include "app/diagnostics/app_state.hpp"
#include "core/math/random_generator.hpp"
#include "core/math/time_values.hpp"
#include "d3d9/engine_dummy.hpp"
#include "entity/entity.hpp"
#include "support/recording_frame_functions.hpp"
#include "terrain/landscape.hpp"
#include "terrain/road.hpp"
#include "world/time/clock.hpp"
#include "world/camera/camera_effect.hpp"
#include "world/world.hpp"

namespace world_test {

// An entity that counts its steps.
class TestEntity : public Entity {
public:
  explicit TestEntity(EntityType* type = nullptr) : Entity(type) {}
  void Simulate(float deltaT, int precision) override {
    steps++;
    simulated += deltaT;
    lastPrecision = precision;
  }
  void SimulateVisual(float deltaT, int precision) override { visualSteps++; }
  bool IsAttached() const override { return attached; }
  int GetDistributionLevel(const Vector3*, int) override { return wantedLevel; }
  void UnloadSounds() override { soundsUnloaded++; }
  void OnLeaveGrid() override { leftGrid++; }

  int steps = 0;
  float simulated = 0.0f;
  int lastPrecision = -1;
  int visualSteps = 0;
  int soundsUnloaded = 0;
  int leftGrid = 0;
  int wantedLevel = 0;
  bool attached = false;
};

// A camera effect that runs until it is replaced.
class RunningCameraEffect : public CameraEffect {
public:
  RunningCameraEffect() : CameraEffect(nullptr) {}
  bool IsTerminated() const override { return false; }
  int GetType() const override { return 0; }
};

class WorldTest : public ::testing::Test {
protected:
  void SetUp() override {
    seed_ = GRandGen.GetSeed();
    clock_ = GClock;
    savedNow_ = now;
    active_ = AppActive;
    AppActive = true;
    world_ = std::make_unique<World>(&FixtureEngine(), ViewerMode());
    TheWorld = world_.get();
    landscape_ = std::make_unique<Landscape>(&FixtureEngine(), world_.get());
    // A new landscape lies 5 m under the sea; the tests stand on level ground at 0.
    landscape_->InitTerrainGrid(32, 50.0f);
    TheScene->SetLandscape(landscape_.get());
    TheLandscape = landscape_.get();
    // A landscape over a configuration without worlds reports its missing weather and lighting
    // tables; the tests count their own lines.
    log_.Clear();
  }
  void TearDown() override {
    world_.reset();
    landscape_.reset();
    // The road types the landscape made outlive it in their shared list, holding their models
    // and through them the textures of this fixture's engine: a later test's landscape makes
    // its own, on the textures and surfaces of its engine.
    RoadType::ClearAll();
    GRandGen.SetSeed(seed_);
    GClock = clock_;
    now = savedNow_;
    AppActive = active_;
  }
  virtual bool ViewerMode() const { return false; }
  // The engine the world and the landscape are made on (a fixture may give a recording one).
  virtual EngineDummy& FixtureEngine() { return engine_; }

  // A new entity held by the test (the lists hold their own references).
  Ref<TestEntity> Make(int id = 0) {
    Ref<TestEntity> e(new TestEntity());
    if (id) e->SetObjectId(ObjectId(id));
    return e;
  }

  test_support::RecordingFrameFunctions log_;
  EngineDummy engine_;
  std::unique_ptr<Landscape> landscape_;
  std::unique_ptr<World> world_;

private:
  uint32_t seed_ = 0;
  Clock clock_;
  Time savedNow_;
  bool active_ = false;
};

}  // namespace world_test
