#pragma once

// A world with a landscape whose environment values and rain the test sets, the configuration
// parser of the config tests, and the globals of the environment (switches, the global sound
// scene, the vehicle-type bank, the game time) put back afterwards.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../../config/config_test_support.hpp"
#include "../world_fixture.hpp"
#include "audio/sound_scene.hpp"
#include "audio/sound_system.hpp"
#include "config/files/param_file.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "world/environment/env_variables.hpp"
#include "world/time/world_times.hpp"

namespace environment_test {

// A landscape whose environment values come from a function of (x, z, type).
class TestLandscape : public Landscape {
public:
  using Landscape::Landscape;
  float GetRainDensity() const override { return rain; }
  float GetEnvironmentValue(float x, float z, int type) const override { return env ? env(x, z, type) : 0.0f; }
  float GetForestValue(float x, float z) const override { return forest; }

  float rain = 0.0f;
  float forest = 0.0f;
  std::function<float(float, float, int)> env;
};

class EnvironmentTest : public world_test::WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    times_ = GWorldTimes;
    AbstractSoundSystem* sound = GetSoundSystem();
    listener_[0] = sound->ListenerPosition();
    listener_[1] = sound->ListenerVelocity();
    listener_[2] = sound->ListenerDirection();
    listener_[3] = sound->ListenerUp();
    land_ = std::make_unique<TestLandscape>(&engine_, world_.get());
    land_->InitTerrainGrid(32, 50.0f);
    TheScene->SetLandscape(land_.get());
    TheLandscape = land_.get();
    GetSoundScene().ResetEnvironment();
  }
  void TearDown() override {
    VehicleTypes().Clear();
    SetEnvironmentEnabled(true);
    SetALotOfLife(false);
    GetSoundScene().ResetEnvironment();
    GWorldTimes = times_;
    GetSoundSystem()->SetListener(listener_[0], listener_[1], listener_[2], listener_[3]);
    TheScene->SetLandscape(landscape_.get());
    TheLandscape = landscape_.get();
    WorldTest::TearDown();
    land_.reset();
  }

  // Parses `text` as a configuration file held by the test.
  const ParamFile& Config(const std::string& text) {
    EXPECT_EQ(config_test::ParseText(file_, text), 0);
    return file_;
  }
  ParamEntryPtr Class(const char* name) { return file_.FindEntry(name); }

  std::unique_ptr<TestLandscape> land_;
  ParamFile file_;

private:
  WorldTimes times_;
  Vector3 listener_[4];
};

}  // namespace environment_test
