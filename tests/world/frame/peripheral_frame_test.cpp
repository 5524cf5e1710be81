// The world's interface pass draws the peripheral marks of the camera entity's known units with
// the shipped configuration's seat view flags, under a difficulty level with the vision aids on.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ai/ai_brain.hpp"
#include "ai/ai_center.hpp"
#include "ai/ai_group.hpp"
#include "ai/target_normal.hpp"
#include "app/input/difficulty_settings.hpp"
#include "armed/armed_drawing.hpp"
#include "armed/entity_ai.hpp"
#include "d3d9/engine_recording.hpp"
#include "entity/entity_services.hpp"
#include "render/scene.hpp"
#include "ingame_ui/abstract_ui.hpp"
#include "model/lod_shape.hpp"
#include "render_base/camera.hpp"
#include "render_base/engine.hpp"
#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

std::string PeripheralShippedConfig() {
  std::ifstream in((std::string(SIM_CONTENT_SOURCE_DIR) + "/dta/bin/config.cpp").c_str(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The value of `key` in the first class `cls` of CfgVehicles.
int PeripheralShippedVehicleInt(const std::string& config, const std::string& cls, const std::string& key) {
  const size_t vehicles = config.find("class CfgVehicles");
  const size_t at = config.find("class " + cls + "\n", vehicles);
  const size_t entry = config.find(key + " = ", at);
  if (vehicles == std::string::npos || at == std::string::npos || entry == std::string::npos) return -1;
  return std::stoi(config.substr(entry + key.size() + 3));
}

// Everything in the world's visibility is seen.
class PeripheralFrameSight : public ArmedViewServices {
public:
  PeripheralFrameSight() : previous_(SetArmedViewServices(this)) {}
  ~PeripheralFrameSight() override { SetArmedViewServices(previous_); }
  float TargetVisibility(const AIBrain*, const Object*, float) const override { return 1.0f; }

private:
  ArmedViewServices* previous_;
};

class PeripheralFrameUI : public AbstractUI {
public:
  void DrawHUD(const Camera&, int, Entity*) override {}
  void DrawCutsceneHUD(const Camera&, int) override {}
  void DrawFinalLayer() override {}
};

// A soldier who commands himself.
class PeripheralFrameViewer : public EntityAIFull {
public:
  PeripheralFrameViewer(EntityType* type, LODShape* shape) : EntityAIFull(type, shape) {}
  AIBrain* PersonBrain() const override { return brain.GetRef(); }
  Ref<AIBrain> brain;
};

}  // namespace

TEST(PeripheralFrame, TheShippedSeatFlagsShowAKnownUnitInTheInterfacePass) {
  const std::string config = PeripheralShippedConfig();
  const std::vector<DifficultyLevel> savedLevels = GDifficultySettings.levels;
  const int savedLevel = GDifficultySettings.currentLevel, savedDefault = GDifficultySettings.defaultLevel;
  DifficultyLevel level;
  level.peripheralVisionAid = level.visionAid = 1.0f;
  GDifficultySettings.levels = {level};
  GDifficultySettings.currentLevel = GDifficultySettings.defaultLevel = 0;
  const int seat = PeripheralShippedVehicleInt(config, "All", "commanderCanSee");
  EXPECT_NE(seat & 0x20, 0) << seat;
  const bool active = AppActive;
  AppActive = true;
  {
    EngineRecording recording;
    recording.SetScreenSize(800, 600);
    Engine* const previousEngine = TheEngine;
    TheEngine = &recording;
    auto owned = std::make_unique<World>(&recording, false);
    World& world = *owned;
    TheWorld = &world;
    auto landscape = std::make_unique<Landscape>(&recording, &world);
    TheScene->SetLandscape(landscape.get());
    TheLandscape = landscape.get();
    world.CreateMainDisplay();
    world.SetInGameUI(new PeripheralFrameUI);
    Camera camera;
    camera.SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 0.0f, 0.0f)));
    camera.SetPerspective(0.1f, 2000.0f, 1.0f, 0.75f, 0.0f, 0.0f, 0.0f);
    TheScene->SetCamera(camera);
    // Given back before the world goes, which put its own services in place at its start.
    auto sight = std::make_unique<PeripheralFrameSight>();

    Ref<EntityAIType> type = new EntityAIType("PeripheralFrameSoldier");
    type->_commanderCanSee = seat;
    Ref<LODShape> shape = new LODShape;
    shape->SetBoundingSphere(5.0f);
    Ref<AICenter> centre = new AICenter(TWest, AICMArcade);
    Ref<AIGroup> group = new AIGroup();
    group->SetCenter(centre.GetRef());
    Ref<PeripheralFrameViewer> player = new PeripheralFrameViewer(type, shape);
    player->brain = new AIBrain(player.GetRef());
    player->brain->SetGroup(group.GetRef());
    Ref<EntityAIFull> enemy = new EntityAIFull(type, shape);
    enemy->SetPosition(Vector3(30.0f, 0.0f, 100.0f));
    TargetNormal* known = new TargetNormal(enemy.GetRef());
    known->side = TEast;
    group->GetTargets().Add(0, known);
    centre->SetFriendship(TEast, 0.0f);

    world.SetCameraObject(player);
    world.SetCameraTypeAll(0);
    ASSERT_TRUE(world.GameHasInput());
    recording.ClearCalls();
    world.DrawInterface(false, false);
    int marks = 0;
    for (const std::string& call : recording.Calls()) {
      if (call.rfind("pars2D", 0) != 0) continue;
      const size_t at = call.find(" c=");
      if (at == std::string::npos) continue;
      const uint32_t colour = static_cast<uint32_t>(std::stoul(call.substr(at + 3, 8), nullptr, 16));
      // Not commanded from the viewer's group: side 3, the friendly colour.
      if ((colour & 0x00FFFFFFu) == 0x00FF00u && (colour >> 24) > 0) marks++;
    }
    EXPECT_EQ(marks, 1) << ::testing::PrintToString(recording.Calls());
    world.SetCameraObject(nullptr);
    player->brain->SetGroup(nullptr);
    World* const made = owned.get();
    sight.reset();
    owned.reset();
    landscape.reset();
    if (TheWorld == made) TheWorld = nullptr;
    TheEngine = previousEngine;
  }
  AppActive = active;
  GDifficultySettings.levels = savedLevels;
  GDifficultySettings.currentLevel = savedLevel;
  GDifficultySettings.defaultLevel = savedDefault;
}

}  // namespace world_test
