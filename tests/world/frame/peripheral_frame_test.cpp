// The world's interface pass draws the peripheral marks of the camera entity's known units with
// the shipped configuration: its seat view flags, its default difficulty level and the in-game
// interface's marker texture and side colours (CfgInGameUI >> PeripheralVision).

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/input/difficulty_settings.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "d3d9/engine_recording.hpp"
#include "entity/entity_services.hpp"
#include "ingame_ui/in_game_ui.hpp"
#include "model/lod_shape.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "render_base/camera.hpp"
#include "render_base/engine.hpp"
#include "render_base/texture.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/entity_ai.hpp"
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

// Everything in the world's visibility is seen; the look of the cues is the world's own (the
// in-game interface's).
class PeripheralFrameSight : public ArmedViewServices {
public:
  PeripheralFrameSight() : previous_(SetArmedViewServices(this)) {}
  ~PeripheralFrameSight() override { SetArmedViewServices(previous_); }
  float TargetVisibility(const AIBrain*, const Object*, float) const override { return 1.0f; }
  Texture* PeripheralCueTexture() const override { return previous_->PeripheralCueTexture(); }
  void PeripheralCueColours(PeripheralColours& colours) const override { previous_->PeripheralCueColours(colours); }

private:
  ArmedViewServices* previous_;
};

// One recorded 2-D quad.
struct PeripheralFrameQuad {
  float x = 0, y = 0, w = 0, h = 0;
  std::string texture;
  uint32_t colour = 0;
};
std::vector<PeripheralFrameQuad> PeripheralFrameQuads(const std::vector<std::string>& calls) {
  std::vector<PeripheralFrameQuad> quads;
  for (const std::string& call : calls) {
    if (call.rfind("pars2D", 0) != 0) continue;
    PeripheralFrameQuad q;
    if (std::sscanf(call.c_str(), "pars2D rect=%g,%g,%g,%g", &q.x, &q.y, &q.w, &q.h) != 4) continue;
    const size_t tex = call.find(" tex="), slash = call.find('/', tex), c = call.find(" c=");
    if (tex == std::string::npos || slash == std::string::npos || c == std::string::npos) continue;
    q.texture = call.substr(tex + 5, slash - tex - 5);
    q.colour = static_cast<uint32_t>(std::stoul(call.substr(c + 3, 8), nullptr, 16));
    quads.push_back(q);
  }
  return quads;
}

// A soldier who commands himself.
class PeripheralFrameViewer : public EntityAIFull {
public:
  PeripheralFrameViewer(EntityType* type, LODShape* shape) : EntityAIFull(type, shape) {}
  AIBrain* PersonBrain() const override { return brain.GetRef(); }
  Ref<AIBrain> brain;
};

}  // namespace

// The shipped default difficulty has the border intensity on and the centre's off, options 2
// and 7 off; the harder level has no cues. The in-game interface reads the marker texture and
// the side colours from the shipped CfgInGameUI.
TEST(PeripheralFrame, TheShippedDifficultyAndInterfaceGiveTheCuesLook) {
  const std::vector<DifficultyLevel> savedLevels = GDifficultySettings.levels;
  const int savedLevel = GDifficultySettings.currentLevel, savedDefault = GDifficultySettings.defaultLevel;
  MainConfig().Clear();
  ASSERT_EQ(MainConfig().ParseReportingErrors((std::string(SIM_CONTENT_SOURCE_DIR) + "/dta/bin/config.cpp").c_str()), 0);
  GDifficultySettings.Load(MainConfig());
  GDifficultySettings.currentLevel = GDifficultySettings.defaultLevel;
  EXPECT_EQ(GDifficultySettings.levels[GDifficultySettings.defaultLevel].name, "Cadet");
  EXPECT_EQ(GDifficultySettings.GetPeripheralVisionAid(), 1.0f);
  EXPECT_EQ(GDifficultySettings.GetVisionAid(), 0.0f);
  EXPECT_FALSE(GDifficultySettings.IsEnabled(2));
  EXPECT_FALSE(GDifficultySettings.IsEnabled(7));
  // The rest of the default level is the game's no-level default.
  EXPECT_EQ(GDifficultySettings.GetMyArmorCoef(), 1.0f);
  EXPECT_EQ(GDifficultySettings.GetRecoilCoef(), 1.0f);
  EXPECT_EQ(GDifficultySettings.GetAnimSpeedCoef(), 1.0f);
  EXPECT_FALSE(GDifficultySettings.GetAutoReload());
  // Every flag off but the weapon cursor, which both levels show.
  for (int flag = 0; flag < kDifficultyFlagCount; flag++) {
    EXPECT_EQ(GDifficultySettings.IsEnabled(flag), flag == DTWeaponCursor) << flag;
  }
  GDifficultySettings.currentLevel = GDifficultySettings.FindLevel("Veteran");
  ASSERT_GE(GDifficultySettings.currentLevel, 0);
  EXPECT_EQ(GDifficultySettings.GetPeripheralVisionAid(), 0.0f);
  EXPECT_EQ(GDifficultySettings.GetVisionAid(), 0.0f);
  EXPECT_TRUE(GDifficultySettings.IsEnabled(2));
  EXPECT_TRUE(GDifficultySettings.IsEnabled(7));

  InGameUI ui;
  const InGameUI::TargetState& state = ui.GetTargetState();
  ASSERT_NE(state.cueTexture, nullptr);
  EXPECT_NE(std::string(state.cueTexture->GetName().CStr()).find("cue_ca.taa"), std::string::npos);
  auto channel = [](PackedColor c, int shift) { return int((c.Value() >> shift) & 0xFF); };
  // {1, 0.32, 0.2}, {0.35, 0.88, 0.35} and {0.88, 0.88, 0.84}, each x 255 to the nearest.
  EXPECT_EQ(state.enemy.Value() & 0xFFFFFFu, 0xFF5233u) << std::hex << state.enemy.Value();
  EXPECT_EQ(state.friendly.Value() & 0xFFFFFFu, 0x59E059u) << std::hex << state.friendly.Value();
  EXPECT_EQ(channel(state.other, 16), 224);
  EXPECT_EQ(channel(state.other, 0), 214);
  EXPECT_EQ(state.neutral.Value(), state.other.Value());
  EXPECT_EQ(ui.GetCueEnemyColor().Value(), state.enemy.Value());
  EXPECT_EQ(ui.GetCueFriendlyColor().Value(), state.friendly.Value());
  EXPECT_EQ(ui.GetCueColor().Value(), state.other.Value());
  EXPECT_EQ(ui.GetCueTexture(), state.cueTexture.GetRef());
  MainConfig().Clear();
  GDifficultySettings.levels = savedLevels;
  GDifficultySettings.currentLevel = savedLevel;
  GDifficultySettings.defaultLevel = savedDefault;
}

// Under the shipped default level a known unit outside the view on the left is marked at the
// screen's left edge with the interface's texture and friendly colour (it is commanded from no
// group: side 3), translucent; a known enemy of an enemy group on the right takes the enemy
// colour, a unit of another group of the viewer's side above the friendly one; a unit straight ahead is not marked (the centre's intensity is 0),
// and at night neither is.
TEST(PeripheralFrame, TheShippedClientMarksAUnitAtTheEdgeInTheInterfacePass) {
  const std::string config = PeripheralShippedConfig();
  const std::vector<DifficultyLevel> savedLevels = GDifficultySettings.levels;
  const int savedLevel = GDifficultySettings.currentLevel, savedDefault = GDifficultySettings.defaultLevel;
  MainConfig().Clear();
  ASSERT_EQ(MainConfig().ParseReportingErrors((std::string(SIM_CONTENT_SOURCE_DIR) + "/dta/bin/config.cpp").c_str()), 0);
  GDifficultySettings.Load(MainConfig());
  GDifficultySettings.currentLevel = GDifficultySettings.defaultLevel;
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
    // The interface the world makes with an island, reading the shipped configuration.
    world.SetInGameUI(new InGameUI);
    const InGameUI::TargetState& look = static_cast<const InGameUI*>(world.GetInGameUI())->GetTargetState();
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
    Ref<EntityAIFull> left = new EntityAIFull(type, shape);
    left->SetPosition(Vector3(-300.0f, 0.0f, 100.0f));
    Ref<EntityAIFull> ahead = new EntityAIFull(type, shape);
    ahead->SetPosition(Vector3(0.0f, 0.0f, 100.0f));
    for (EntityAIFull* unit : {left.GetRef(), ahead.GetRef()}) {
      TargetNormal* known = new TargetNormal(unit);
      known->side = TEast;
      group->GetTargets().Add(0, known);
    }
    centre->SetFriendship(TEast, 0.0f);
    // An enemy soldier of an enemy group out of view on the right, and a soldier of another
    // group of the viewer's side out of view above.
    Ref<AICenter> east = new AICenter(TEast, AICMArcade);
    east->SetFriendship(TWest, 0.0f);
    Ref<AIGroup> enemies = new AIGroup();
    enemies->SetCenter(east.GetRef());
    Ref<AIGroup> friends = new AIGroup();
    friends->SetCenter(centre.GetRef());
    Ref<PeripheralFrameViewer> enemy = new PeripheralFrameViewer(type, shape);
    enemy->brain = new AIBrain(enemy.GetRef());
    enemy->brain->SetGroup(enemies.GetRef());
    enemy->SetPosition(Vector3(300.0f, 0.0f, 100.0f));
    Ref<PeripheralFrameViewer> friendly = new PeripheralFrameViewer(type, shape);
    friendly->brain = new AIBrain(friendly.GetRef());
    friendly->brain->SetGroup(friends.GetRef());
    friendly->SetPosition(Vector3(0.0f, 300.0f, 100.0f));
    const std::pair<EntityAIFull*, TargetSide> others[] = {{enemy.GetRef(), TEast}, {friendly.GetRef(), TWest}};
    for (const auto& [unit, side] : others) {
      TargetNormal* known = new TargetNormal(unit);
      known->side = side;
      group->GetTargets().Add(0, known);
    }

    world.SetCameraObject(player);
    world.SetCameraTypeAll(0);
    ASSERT_TRUE(world.GameHasInput());
    // Noon: no darkness.
    ASSERT_NE(TheScene->GetSunMoonLight(), nullptr);
    TheScene->GetSunMoonLight()->Recalculate(2027, 0.5f, 0.5f);
    ASSERT_EQ(TheScene->GetSunMoonLight()->GetDarkness(), 0.0f);
    recording.ClearCalls();
    world.DrawInterface(false, false);
    std::vector<PeripheralFrameQuad> marks;
    for (const PeripheralFrameQuad& q : PeripheralFrameQuads(recording.Calls())) {
      if (q.texture == look.cueTexture->GetName().CStr()) marks.push_back(q);
    }
    ASSERT_EQ(marks.size(), 3u) << ::testing::PrintToString(recording.Calls());
    int atLeft = 0, atRight = 0, atTop = 0;
    for (const PeripheralFrameQuad& m : marks) {
      const uint32_t rgb = m.colour & 0x00FFFFFFu;
      if (m.x == 0.0f) {
        // Commanded from no group.
        atLeft++;
        EXPECT_EQ(rgb, look.friendly.Value() & 0x00FFFFFFu);
      } else if (m.x + m.w >= 799.0f) {
        // A known enemy, of another group as every enemy is.
        atRight++;
        EXPECT_EQ(rgb, look.enemy.Value() & 0x00FFFFFFu) << std::hex << m.colour;
      } else if (m.y == 0.0f) {
        atTop++;
        EXPECT_EQ(rgb, look.friendly.Value() & 0x00FFFFFFu) << std::hex << m.colour;
      }
      const uint32_t alpha = m.colour >> 24;
      EXPECT_GT(alpha, 0u);
      EXPECT_LE(alpha, 77u);  // 0.3 x 255
    }
    EXPECT_EQ(atLeft, 1);
    EXPECT_EQ(atRight, 1);
    EXPECT_EQ(atTop, 1);
    // At midnight under a dim main light the darkness (capped at 0.97) takes the unit's
    // visibility below 0.1: no cue.
    SunMoonLight* light = TheScene->GetSunMoonLight();
    ASSERT_NE(light, nullptr);
    light->Recalculate(2027, 0.5f, 0.0f);
    light->SetMainLight(Color(0.05f, 0.05f, 0.05f, 1.0f), Color(0.05f, 0.05f, 0.05f, 1.0f), Color(0, 0, 0, 1), 0.0f);
    ASSERT_GT(light->GetDarkness(), 0.9f);
    recording.ClearCalls();
    world.DrawInterface(false, false);
    int nightMarks = 0;
    for (const PeripheralFrameQuad& q : PeripheralFrameQuads(recording.Calls()))
      nightMarks += q.texture == look.cueTexture->GetName().CStr();
    EXPECT_EQ(nightMarks, 0);
    world.SetCameraObject(nullptr);
    player->brain->SetGroup(nullptr);
    enemy->brain->SetGroup(nullptr);
    friendly->brain->SetGroup(nullptr);
    World* const made = owned.get();
    sight.reset();
    owned.reset();
    landscape.reset();
    if (TheWorld == made) TheWorld = nullptr;
    TheEngine = previousEngine;
  }
  AppActive = active;
  MainConfig().Clear();
  GDifficultySettings.levels = savedLevels;
  GDifficultySettings.currentLevel = savedLevel;
  GDifficultySettings.defaultLevel = savedDefault;
}

}  // namespace world_test
