// Peripheral vision cues: the mark size by distance, which targets get a mark and how strong,
// and the marks drawn through the engine's textured quads.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/input/difficulty_settings.hpp"
#include "d3d9/engine_recording.hpp"
#include "entity/entity_services.hpp"
#include "model/lod_shape.hpp"
#include "render/scene.hpp"
#include "render_base/camera.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/sensing/peripheral_cues.hpp"

namespace {

PeripheralViewer Viewer() {
  PeripheralViewer v;
  v.seatSees = true;
  v.centreIntensity = 0.0f;
  v.borderIntensity = 1.0f;
  return v;
}

PeripheralTarget At(float x, float y, float z) {
  PeripheralTarget t;
  t.camera = Vector3(x, y, z);
  t.radius = 2.0f;
  return t;
}

int Relation(int side, const void*) { return side == 1 ? 1 : side == 3 || side == 0 ? 0 : 2; }

}  // namespace

TEST(PeripheralCues, MarkSizeByDistance) {
  struct Case {
    float distance, size;
  };
  const Case cases[] = {{0.0f, 0.5f}, {19.9f, 0.5f}, {20.0f, 0.5f}, {360.0f, 6.25f}, {700.0f, 12.0f}, {5000.0f, 12.0f}};
  for (const Case& c : cases) EXPECT_NEAR(PeripheralMarkSize(c.distance), c.size, 1e-4f) << c.distance;
}

TEST(PeripheralCues, MarksNearTheBorderAndOutsideTheView) {
  const PeripheralViewer viewer = Viewer();
  // Near the right border (x 0.99): c = min(20 x 1, 33.3 x 0.01) = 1/3, a = 0.05 x 2/3.
  // Far left, outside: a = 0.05 x min(2 x 10 / 50, 1) = 0.02, times the border intensity.
  // Mid-screen, with no centre intensity: nothing. Behind the camera: nothing.
  const std::vector<PeripheralTarget> targets = {At(9.9f, 0.0f, 10.0f), At(-50.0f, 0.0f, 10.0f),
                                                 At(0.0f, 0.0f, 10.0f), At(5.0f, 0.0f, -10.0f)};
  const std::vector<PeripheralMark> marks = PeripheralMarks(viewer, targets);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_TRUE(marks[0].inside);
  EXPECT_NEAR(marks[0].alpha, 0.05f * (2.0f / 3.0f), 1e-4f);
  EXPECT_FLOAT_EQ(marks[0].size, 0.15f);  // 4 x 2 / 14.07 clamped
  EXPECT_FALSE(marks[1].inside);
  EXPECT_FLOAT_EQ(marks[1].x, -1.0f);
  EXPECT_NEAR(marks[1].alpha, 0.02f, 1e-6f);
  EXPECT_FLOAT_EQ(marks[1].size, 0.15f);  // 8 / 51 clamped

  // Drawn as quads kept inside the screen, the alpha in the colour's alpha byte.
  EngineRecording engine;
  engine.SetScreenSize(800, 600);
  DrawPeripheralMarks(engine, marks, nullptr, PeripheralColours{}, Relation, nullptr);
  ASSERT_EQ(engine.Calls().size(), 2u);
  EXPECT_NE(engine.Calls()[0].find("rect=710,277.5,90,45"), std::string::npos) << engine.Calls()[0];
  EXPECT_NE(engine.Calls()[0].find("c=0800ff00"), std::string::npos) << engine.Calls()[0];  // friendly
  EXPECT_NE(engine.Calls()[1].find("rect=0,"), std::string::npos) << engine.Calls()[1];
  EXPECT_NE(engine.Calls()[1].find("c=0500ff00"), std::string::npos) << engine.Calls()[1];
}

TEST(PeripheralCues, OpticsSeatsAndDifficultyOptions) {
  const std::vector<PeripheralTarget> one = {At(-50.0f, 0.0f, 10.0f)};
  PeripheralViewer viewer = Viewer();
  viewer.throughOptics = true;
  viewer.opticsDisable = 1.0f;
  EXPECT_TRUE(PeripheralMarks(viewer, one).empty());
  viewer.opticsDisable = 0.5f;  // both intensities halved: 0.02 x 0.5 = 0.01
  ASSERT_EQ(PeripheralMarks(viewer, one).size(), 1u);
  EXPECT_NEAR(PeripheralMarks(viewer, one)[0].alpha, 0.01f, 1e-6f);
  viewer = Viewer();
  viewer.seatSees = false;
  EXPECT_TRUE(PeripheralMarks(viewer, one).empty());
  viewer = Viewer();
  viewer.borderIntensity = 0.0f;
  EXPECT_TRUE(PeripheralMarks(viewer, one).empty());
  // Fog, night and poor visibility hide marks.
  viewer = Viewer();
  PeripheralTarget fogged = one[0];
  fogged.fog = 240.0f;
  EXPECT_TRUE(PeripheralMarks(viewer, {fogged}).empty());
  viewer.darkness = 0.95f;
  EXPECT_TRUE(PeripheralMarks(viewer, one).empty());
  // Option 7 hides the viewer's own group; option 2 shows unconfirmed targets as side 3; one
  // commanded from another group, or without a commander, is side 3 as well.
  viewer = Viewer();
  PeripheralTarget own = one[0], unconfirmed = one[0], stranger = one[0];
  own.ownGroup = true;
  own.side = 1;
  unconfirmed.confirmed = false;
  unconfirmed.side = 1;
  stranger.otherGroup = true;
  stranger.side = 1;
  viewer.hideOwnGroup = true;
  viewer.unconfirmedCivil = true;
  const std::vector<PeripheralMark> marks = PeripheralMarks(viewer, {own, unconfirmed, stranger});
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].side, 3);
  EXPECT_EQ(marks[1].side, 3);
  viewer.unconfirmedCivil = false;
  EXPECT_EQ(PeripheralMarks(viewer, {unconfirmed})[0].side, 1);
}

namespace {

// The scene the entity services hand out while a test runs.
class SceneServices : public EntityServices {
public:
  explicit SceneServices(Scene* scene) : scene_(scene), previous_(SetEntityServices(this)) {}
  ~SceneServices() override { SetEntityServices(previous_); }
  Scene* GetScene() const override { return scene_; }

private:
  Scene* scene_;
  EntityServices* previous_;
};

// The world's visibility of the targets for the viewer, as a test sets it.
class SightServices : public ArmedViewServices {
public:
  SightServices() : previous_(SetArmedViewServices(this)) {}
  ~SightServices() override { SetArmedViewServices(previous_); }
  float TargetVisibility(const AIBrain* observer, const Object* object, float size) const override {
    lastSize = size;
    return object == hidden ? 0.0f : 1.0f;
  }
  const Object* hidden = nullptr;
  mutable float lastSize = 0.0f;

private:
  ArmedViewServices* previous_;
};

// A soldier who commands himself.
class ViewingSoldier : public EntityAIFull {
public:
  ViewingSoldier(EntityType* type, LODShape* shape) : EntityAIFull(type, shape) {}
  AIBrain* PersonBrain() const override { return brain.GetRef(); }
  Ref<AIBrain> brain;
};

}  // namespace

TEST(PeripheralCues, TheCameraEntityMarksItsGroupsKnownUnits) {
  EngineRecording engine;
  engine.SetScreenSize(800, 600);
  Engine* previousEngine = TheEngine;
  TheEngine = &engine;
  const std::vector<DifficultyLevel> savedLevels = GDifficultySettings.levels;
  const int savedLevel = GDifficultySettings.currentLevel;
  DifficultyLevel level;
  level.peripheralVisionAid = 1.0f;  // the border
  level.visionAid = 0.0f;            // the centre
  GDifficultySettings.levels = {level};
  GDifficultySettings.currentLevel = 0;
  {
    Scene scene(&engine);
    Camera camera;
    camera.SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 0.0f, 0.0f)));
    camera.SetPerspective(0.1f, 2000.0f, 1.0f, 0.75f, 0.0f, 0.0f, 0.0f);
    scene.SetCamera(camera);
    SceneServices services(&scene);

    Ref<EntityAIType> type = new EntityAIType("PeripheralSoldier");
    type->_commanderCanSee = 0x20;
    Ref<LODShape> model = new LODShape;
    model->SetBoundingSphere(1.0f);
    Ref<ViewingSoldier> viewer = new ViewingSoldier(type, model);
    viewer->brain = new AIBrain(viewer.GetRef());
    Ref<AIGroup> group = new AIGroup();
    viewer->brain->SetGroup(group.GetRef());
    // A known vehicle far to the left, outside the view; one in plain view mid-screen.
    Ref<LODShape> hull = new LODShape;
    hull->SetBoundingSphere(5.0f);
    Ref<EntityAIFull> left = new EntityAIFull(type, hull);
    left->SetPosition(Vector3(-500.0f, 0.0f, 100.0f));
    Ref<EntityAIFull> ahead = new EntityAIFull(type, hull);
    ahead->SetPosition(Vector3(0.0f, 0.0f, 100.0f));
    group->GetTargets().Add(0, new TargetNormal(left.GetRef()));
    group->GetTargets().Add(0, new TargetNormal(ahead.GetRef()));

    SightServices sight;
    viewer->DrawCameraOverlay(viewer->brain.GetRef(), 0);
    ASSERT_EQ(engine.Calls().size(), 1u);
    EXPECT_NE(engine.Calls()[0].find("rect=0,"), std::string::npos) << engine.Calls()[0];
    // The world's visibility is asked at the mark size of the target's distance (100 m ahead,
    // the last one asked); a unit the viewer does not see now gets no mark.
    EXPECT_FLOAT_EQ(sight.lastSize, PeripheralMarkSize(100.0f));
    engine.ClearCalls();
    sight.hidden = left.GetRef();
    viewer->DrawCameraOverlay(viewer->brain.GetRef(), 0);
    EXPECT_TRUE(engine.Calls().empty());
    sight.hidden = nullptr;
    // Through the gunner's view of an optics mode that disables the marks, none; with the
    // ordinary view of the same weapon, or optics that keep them, they stay.
    Ref<MuzzleType> muzzle(new MuzzleType("scope"));
    muzzle->opticsModes.Resize(1);
    muzzle->opticsModes[0].opticsDisablePeripherialVision = 1.0f;
    MagazineSlot slot;
    slot.muzzle = muzzle;
    viewer->GetWeapons().magazineSlots.push_back(slot);
    viewer->GetWeapons().currentWeapon = 0;
    const std::pair<int, float> views[] = {{1, 1.0f}, {0, 1.0f}, {1, 0.0f}};
    for (const auto& [viewKind, disable] : views) {
      SCOPED_TRACE(viewKind);
      muzzle->opticsModes[0].opticsDisablePeripherialVision = disable;
      engine.ClearCalls();
      viewer->DrawCameraOverlay(viewer->brain.GetRef(), viewKind);
      EXPECT_EQ(engine.Calls().size(), viewKind == 1 && disable >= 0.95f ? 0u : 1u);
    }
    viewer->GetWeapons().currentWeapon = -1;
    viewer->GetWeapons().magazineSlots.clear();
    // A seat that does not see them draws nothing.
    engine.ClearCalls();
    type->_commanderCanSee = 0;
    viewer->DrawCameraOverlay(viewer->brain.GetRef(), 0);
    EXPECT_TRUE(engine.Calls().empty());
    // Fog thick enough to hide both units from the scene hides their marks.
    type->_commanderCanSee = 0x20;
    ASSERT_EQ(scene.DrawingFogAt(0.0f), 0) << "no fog before";
    scene.SetFog(30.0f, 30.0f);
    ASSERT_GT(scene.DrawingFogAt(100.0f * 100.0f), 240);
    engine.ClearCalls();
    viewer->DrawCameraOverlay(viewer->brain.GetRef(), 0);
    EXPECT_TRUE(engine.Calls().empty());
    viewer->brain->SetGroup(nullptr);
  }
  GDifficultySettings.levels = savedLevels;
  GDifficultySettings.currentLevel = savedLevel;
  TheEngine = previousEngine;
}

// The viewer's centre chooses the colour of a unit commanded from the viewer's own group: a unit
// known only as an enemy (side 5) takes the enemy colour, a friendly playing side the friendly
// one, a side the centre cannot place the fourth.
TEST(PeripheralCues, TheViewersCentreColoursTheMarksBySide) {
  EngineRecording engine;
  engine.SetScreenSize(800, 600);
  Engine* previousEngine = TheEngine;
  TheEngine = &engine;
  const std::vector<DifficultyLevel> savedLevels = GDifficultySettings.levels;
  const int savedLevel = GDifficultySettings.currentLevel;
  DifficultyLevel level;
  level.peripheralVisionAid = 1.0f;
  level.visionAid = 1.0f;
  GDifficultySettings.levels = {level};
  GDifficultySettings.currentLevel = 0;
  {
    Scene scene(&engine);
    Camera camera;
    camera.SetTransform(Matrix4P(M3Identity, Vector3(0.0f, 0.0f, 0.0f)));
    camera.SetPerspective(0.1f, 2000.0f, 1.0f, 0.75f, 0.0f, 0.0f, 0.0f);
    scene.SetCamera(camera);
    SceneServices services(&scene);
    SightServices sight;

    Ref<EntityAIType> type = new EntityAIType("PeripheralSoldier");
    type->_commanderCanSee = 0x20;
    Ref<LODShape> model = new LODShape;
    model->SetBoundingSphere(5.0f);
    Ref<AICenter> centre = new AICenter(TWest, AICMArcade);
    Ref<AIGroup> group = new AIGroup();
    group->SetCenter(centre.GetRef());
    Ref<ViewingSoldier> viewer = new ViewingSoldier(type, model);
    viewer->brain = new AIBrain(viewer.GetRef());
    viewer->brain->SetGroup(group.GetRef());
    Ref<ViewingSoldier> unit = new ViewingSoldier(type, model);
    unit->brain = new AIBrain(unit.GetRef());
    unit->brain->SetGroup(group.GetRef());
    unit->SetPosition(Vector3(0.0f, 0.0f, 100.0f));
    TargetNormal* known = new TargetNormal(unit.GetRef());
    known->sideChecked = true;
    group->GetTargets().Add(0, known);

    const std::pair<int, uint32_t> cases[] = {
        {TEnemy, 0xFF0000u}, {TWest, 0x00FF00u}, {TCivilian, 0x00FF00u}, {TSideUnknown, 0xFFFFFFu}};
    for (const auto& [side, rgb] : cases) {
      SCOPED_TRACE(side);
      known->side = side;
      engine.ClearCalls();
      viewer->DrawCameraOverlay(viewer->brain.GetRef(), 0);
      ASSERT_EQ(engine.Calls().size(), 1u);
      const std::string& call = engine.Calls()[0];
      const size_t at = call.find(" c=");
      ASSERT_NE(at, std::string::npos) << call;
      const uint32_t colour = static_cast<uint32_t>(std::stoul(call.substr(at + 3, 8), nullptr, 16));
      EXPECT_EQ(colour & 0x00FFFFFFu, rgb) << call;
      EXPECT_GT(colour >> 24, 0u) << call;
    }
    unit->brain->SetGroup(nullptr);
    viewer->brain->SetGroup(nullptr);
  }
  GDifficultySettings.levels = savedLevels;
  GDifficultySettings.currentLevel = savedLevel;
  TheEngine = previousEngine;
}
