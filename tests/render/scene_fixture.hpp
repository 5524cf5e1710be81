#pragma once

// A scene's surroundings for tests: a profile folder with a current player, a main
// configuration from text, an engine that records what the scene tells it, and a world link
// whose distances a test sets. Everything global is put back afterwards.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/diagnostics/resource_paths.hpp"
#include "app/startup_options.hpp"
#include "app/user_config.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qi_stream.hpp"
#include "core/memory/mem_functions.hpp"
#include "d3d9/engine_dummy.hpp"
#include "render/scene.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace scene_test {

// The no-device engine with the quality level it suggests and the shadow level it was given.
class QualityEngine : public EngineDummy {
public:
  int GetVideoQualityLevel() const override { return suggested; }
  void SetShadowQualityLevel(int level) override { shadowLevel = level; }
  void SetThermalConversionTexture(Ref<Texture> texture) override { thermal = texture; }
  int suggested = 512;
  int shadowLevel = -1;
  Ref<Texture> thermal;
};

// The world's side: its distances and how often it was asked to recompute them.
class TestWorldLink : public SceneWorldLink {
public:
  explicit TestWorldLink(Scene*& scene) : scene_(scene) {}
  float ViewDistance() const override { return viewDistance; }
  float DetailFadeDistance() const override { return detailFade; }
  void UpdateViewDistance() override { viewUpdates++; }
  void UpdateDistances() override {
    distanceUpdates++;
    if (scene_) scene_->RecalculateFog();
  }
  float viewDistance = 1200.0f;
  float detailFade = 500.0f;
  int viewUpdates = 0;
  int distanceUpdates = 0;

private:
  Scene*& scene_;
};

class SceneTest : public ::testing::Test {
protected:
  void SetUp() override {
    savedOptions_ = GStartupOptions;
    savedPlayer_ = GetCurrentPlayerName();
    savedPerformance_ = GUserConfig.performanceClass;
    savedMemoryLimit_ = MemoryLimit;
    GStartupOptions.ProfilesFolder = dir_.Str();
    GStartupOptions.UserConfigPath = (dir_.Path() / "user.cfg").string();
    SetCurrentPlayerName(RStringCT("Tester"));
    MainConfig().Clear();
    savedEngine_ = TheEngine;
    TheEngine = &engine_;
  }
  void TearDown() override {
    MainConfig().Clear();
    TheEngine = savedEngine_;
    GStartupOptions = savedOptions_;
    SetCurrentPlayerName(savedPlayer_);
    GUserConfig.performanceClass = savedPerformance_;
    MemoryLimit = savedMemoryLimit_;
  }

  static void LoadMainConfig(const std::string& text) {
    QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
    MainConfig().ParseStream(in);
  }
  // The current player's profile file, relative to the profile folder.
  static const char* ProfileFile() { return "Users/Tester/Tester.cfg"; }
  void WriteProfile(const std::string& text) { dir_.WriteFile(ProfileFile(), text); }
  // The profile as the program reads it back.
  static bool ReadProfile(ParamFile& file) { return ParseUserProfile(file); }

  test_support::RecordingFrameFunctions log_;
  test_support::TempDir dir_;
  QualityEngine engine_;

private:
  StartupOptions savedOptions_;
  RStringCT savedPlayer_;
  float savedPerformance_ = 0.0f;
  uint64_t savedMemoryLimit_ = 0;
  Engine* savedEngine_ = nullptr;
};

}  // namespace scene_test
