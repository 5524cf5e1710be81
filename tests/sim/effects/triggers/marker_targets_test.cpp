// The marker targets' lives and lights on the simulation clock.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "entity/entity_services.hpp"
#include "entity/object_subclasses.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "net/network_manager.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/reflector_lights.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "sim/effects/triggers/marker_targets.hpp"
#include "terrain/landscape.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/terrain/landscape_fixture.hpp"
#include "tests/terrain/scene_services_fixture.hpp"

namespace {

class MarkerTargetTest : public ::testing::Test {
protected:
  MarkerTargetTest() : saved_(now) { now = Time(100000); }
  ~MarkerTargetTest() override { now = saved_; }
  static void Advance(float seconds) { now += seconds; }
  Ref<NVMarkerTargetType> NvType(const char* marker) {
    files_.push_back(std::make_unique<ParamFile>());
    const std::string text = std::string("class NVG_TargetC { class NVGMarker {") + marker + "}; };";
    EXPECT_EQ(config_test::ParseText(*files_.back(), text), 0);
    return new NVMarkerTargetType(files_.back()->FindEntry("NVG_TargetC"));
  }

private:
  Time saved_;
  std::vector<std::unique_ptr<ParamFile>> files_;
};

// The laser dot shows for 0.3 s after a move (2 s on a remote copy); the spot is deleted 10 s
// after its last move, on its own machine only.
TEST_F(MarkerTargetTest, LaserTargetFadesAndGoesWithoutMoves) {
  Ref<LaserTargetType> type = new LaserTargetType("LaserTargetC");
  Ref<LaserTarget> spot = new LaserTarget(type.GetRef(), 1);
  EXPECT_TRUE(spot->IsDotShown());
  Advance(0.31f);
  EXPECT_FALSE(spot->IsDotShown());
  spot->SetLocal(false);
  EXPECT_TRUE(spot->IsDotShown());
  spot->SetLocal(true);
  spot->Move(Vector3(1, 2, 3));
  EXPECT_TRUE(spot->IsDotShown());
  Advance(10.0f);
  spot->Simulate(0.1f, 0);
  EXPECT_FALSE(spot->IsDeleted());
  Advance(0.1f);
  spot->SetLocal(false);
  spot->Simulate(0.1f, 0);
  EXPECT_FALSE(spot->IsDeleted());
  spot->SetLocal(true);
  spot->Simulate(0.1f, 0);
  EXPECT_TRUE(spot->IsDeleted());
}

// The dots' sizes: the laser's divisor held in [1, 100] and scaled by the zoom outside the
// special mode (never below 1); the infrared dot grows with the zoom and is not drawn in that mode.
TEST(MarkerDotSize, FollowsTheDivisorZoomAndDistance) {
  const struct {
    float divisor;
    bool special;
    float zoom;
    float distance2;
    float laser;
    float infrared;
  } cases[] = {
      {1.0f, false, 1.0f, 100.0f, 3.0f, 1.5f},
      {0.5f, false, 1.0f, 100.0f, 1.5f, 1.5f},       // d = 2
      {0.001f, false, 1.0f, 100.0f, 0.03f, 1.5f},    // d = 1000, held at 100
      {0.0f, false, 1.0f, 100.0f, 0.03f, 1.5f},      // no divisor: the smallest dot
      {4.0f, false, 1.0f, 100.0f, 3.0f, 1.5f},       // d = 0.25, held at 1
      {0.5f, false, 0.25f, 100.0f, 3.0f, 0.375f},    // d = 2 x 0.25, at least 1
      {0.5f, false, 3.0f, 100.0f, 0.5f, 4.5f},       // d = 2 x 3
      {0.5f, true, 3.0f, 100.0f, 1.5f, 0.0f},        // the special mode ignores the zoom
      {1.0f, false, 1.0f, 0.0f, 0.0f, 0.0f},         // at the camera: nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.divisor << " " << c.special << " " << c.zoom << " " << c.distance2);
    const MarkerDotView view{c.special, c.zoom};
    EXPECT_FLOAT_EQ(LaserDotSize(c.divisor, view, c.distance2), c.laser);
    EXPECT_FLOAT_EQ(InfraredDotSize(view, c.distance2), c.infrared);
  }
}

// A laser dot not moved for 0.3 s (2 s on a remote copy) is not drawn; an infrared dot only
// while its light is on.
TEST_F(MarkerTargetTest, DotsAreDrawnOnlyWhileFreshOrLit) {
  Ref<LaserTargetType> type = new LaserTargetType("LaserTargetC");
  Ref<LaserTarget> spot = new LaserTarget(type.GetRef(), 1);
  const MarkerDotView view;
  spot->SetIntensityDivisor(0.5f);
  EXPECT_FLOAT_EQ(spot->DotSize(view, 25.0f), 6.0f);
  Advance(0.31f);
  EXPECT_EQ(spot->DotSize(view, 25.0f), 0.0f);
  spot->SetLocal(false);
  EXPECT_FLOAT_EQ(spot->DotSize(view, 25.0f), 6.0f);
  Advance(1.7f);
  EXPECT_EQ(spot->DotSize(view, 25.0f), 0.0f);

  Ref<NVMarkerTarget> marker = new NVMarkerTarget(NvType("blinking = 1;").GetRef(), 1);
  marker->Simulate(0.1f, 0);
  Advance(0.2f);
  marker->Simulate(0.1f, 0);
  EXPECT_EQ(marker->DotSize(view, 25.0f), 0.0f);
  Advance(0.5f);
  marker->Simulate(0.1f, 0);
  EXPECT_FLOAT_EQ(marker->DotSize(view, 25.0f), 6.0f);
}

// The scene's landscape draws the dots with its point object; the sky objects drawn are recorded.
class DotScene : public TestSceneServices, public EntityServices {
public:
  struct Drawn {
    Vector3 position;
    float scale;
    Color colour;
  };
  DotScene() : previous_(SetEntityServices(this)) {
    Ref<LODShape> shape = new LODShape;
    Ref<Shape> level = new Shape;
    level->AddVertex(Vector3(0, 0, 0), Vector3(0, 1, 0), 0, 0, 0);
    level->Sections().Add(ShapeSection());
    shape->AddShape(level, 1.0f);
    land.SetSkyObject(Landscape::kPoint, new ObjectPlain(shape, 1, ObjectId(-2)));
    frame.SetLandscape(&land);
  }
  ~DotScene() override {
    frame.SetLandscape(nullptr);
    SetEntityServices(previous_);
  }
  Scene* GetScene() const override { return const_cast<Scene*>(&frame); }
  void DrawSkyObject(Scene&, Object& object, int, const Color& colour) override {
    drawn.push_back({object.Position(), object.Orientation().Aside().Size(), colour});
  }
  Landscape land{nullptr, nullptr};
  std::vector<Drawn> drawn;

private:
  EntityServices* previous_;
};

// Drawing a marker draws its dot, sized as above, at the marker: red for the laser, the light's
// colour for the infrared marker; a stale laser dot draws nothing.
TEST_F(MarkerTargetTest, DrawingAMarkerDrawsItsDotAtIt) {
  DotScene scene;
  Ref<LaserTargetType> laserType = new LaserTargetType("LaserTargetC");
  Ref<LaserTarget> spot = new LaserTarget(laserType.GetRef(), 1);
  spot->Move(Vector3(3, 4, 5));
  const Matrix4P at = spot->GetRenderTransform();
  spot->DrawLevel(-1, 0, 0, 0, DrawParameters(), 0, 100.0f, at, nullptr);
  ASSERT_EQ(scene.drawn.size(), 1u);
  EXPECT_FLOAT_EQ((scene.drawn[0].position - Vector3(3, 4, 5)).Size(), 0.0f);
  EXPECT_FLOAT_EQ(scene.drawn[0].scale, 3.0f);
  EXPECT_EQ(scene.drawn[0].colour.r, 1.0f);
  EXPECT_EQ(scene.drawn[0].colour.g, 0.0f);
  Advance(0.31f);
  spot->DrawLevel(-1, 0, 0, 0, DrawParameters(), 0, 100.0f, at, nullptr);
  EXPECT_EQ(scene.drawn.size(), 1u) << "a stale dot is not drawn";

  Ref<NVMarkerTarget> marker = new NVMarkerTarget(NvType("diffuse[] = {0.5, 1, 0.5};").GetRef(), 1);
  marker->Simulate(0.1f, 0);
  marker->Simulate(0.1f, 0);
  ASSERT_TRUE(marker->IsLightOn());
  marker->DrawLevel(-1, 0, 0, 0, DrawParameters(), 0, 50.0f, marker->GetRenderTransform(), nullptr);
  ASSERT_EQ(scene.drawn.size(), 2u);
  EXPECT_FLOAT_EQ(scene.drawn[1].scale, 3.0f);
  EXPECT_FLOAT_EQ(scene.drawn[1].colour.r, 0.5f);
}

TEST_F(MarkerTargetTest, ArtilleryMarkerLivesThreeMinutes) {
  Ref<ArtilleryMarkerTargetType> type = new ArtilleryMarkerTargetType("ArtilleryTarget");
  Ref<ArtilleryMarkerTarget> marker = new ArtilleryMarkerTarget(type.GetRef(), 1);
  Advance(180.0f);
  marker->Simulate(0.1f, 0);
  EXPECT_FALSE(marker->IsDeleted());
  Advance(0.1f);
  marker->Simulate(0.1f, 0);
  EXPECT_TRUE(marker->IsDeleted());
}

// A blinking marker is dark in the first half of each second after its light came on; one
// seen only through night vision is dark without it, its blink phase running on.
TEST_F(MarkerTargetTest, InfraredMarkerBlinksAndNeedsNightVision) {
  Ref<NVMarkerTargetType> blinking = NvType("blinking = 1; brightness = 0.5; diffuse[] = {0.5, 1, 0.5};");
  EXPECT_TRUE(blinking->blinking);
  EXPECT_FLOAT_EQ(blinking->brightness, 0.5f);
  EXPECT_FLOAT_EQ(blinking->diffuse.r, 0.5f);
  Ref<NVMarkerTarget> marker = new NVMarkerTarget(blinking.GetRef(), 1);
  marker->Simulate(0.1f, 0);  // the light is made, dark until the next step
  ASSERT_NE(marker->Light(), nullptr);
  EXPECT_FLOAT_EQ(marker->Light()->GetColor().r, 0.5f);
  EXPECT_FLOAT_EQ(marker->Light()->GetColor().g, 1.0f);
  EXPECT_FALSE(marker->Light()->IsOn());
  // It rides on the marker's origin.
  marker->Move(Vector3(7, 1, 9));
  marker->Light()->PlaceWith(marker->GetRenderTransform());
  EXPECT_FLOAT_EQ((marker->Light()->GetPosition() - Vector3(7, 1, 9)).Size(), 0.0f);
  const struct {
    float at;
    bool on;
  } phases[] = {{0.1f, false}, {0.45f, false}, {0.55f, true}, {0.95f, true}, {1.2f, false}, {1.7f, true}};
  float t = 0.0f;
  for (const auto& phase : phases) {
    Advance(phase.at - t);
    t = phase.at;
    marker->Simulate(0.1f, 0);
    EXPECT_EQ(marker->IsLightOn(), phase.on) << phase.at;
    EXPECT_EQ(marker->Light()->IsOn(), phase.on) << phase.at;
  }

  Ref<NVMarkerTargetType> nvgOnly = NvType("onlyInNvg = 1;");
  Ref<NVMarkerTarget> hidden = new NVMarkerTarget(nvgOnly.GetRef(), 1);
  hidden->Simulate(0.1f, 0);
  hidden->Simulate(0.1f, 0);
  EXPECT_FALSE(hidden->IsLightOn());
  // The world's view services say whether the player's camera uses night vision.
  struct NightVisionView : ArmedViewServices {
    bool CameraNightVision() const override { return true; }
  } view;
  ArmedViewServices* previous = SetArmedViewServices(&view);
  hidden->Simulate(0.1f, 0);
  SetArmedViewServices(previous);
  EXPECT_TRUE(hidden->IsLightOn());
}

// A marker damaged above 0.1 goes at its next step, even when just moved; an undamaged one
// lasts 30 minutes after its last move.
TEST_F(MarkerTargetTest, InfraredMarkerGoesWhenDamagedOrLeftAlone) {
  Ref<NVMarkerTargetType> type = NvType("");
  Ref<NVMarkerTarget> damaged = new NVMarkerTarget(type.GetRef(), 1);
  damaged->SetTotalDamage(0.11f);
  damaged->Move(Vector3(1, 0, 1));
  damaged->Simulate(0.1f, 0);
  EXPECT_TRUE(damaged->IsDeleted());
  EXPECT_EQ(damaged->Light(), nullptr) << "a marker that goes puts its light out";

  Ref<NVMarkerTarget> idle = new NVMarkerTarget(type.GetRef(), 1);
  idle->SetTotalDamage(0.1f);
  Advance(1000.0f);
  idle->Move(Vector3(2, 0, 2));
  Advance(1800.0f);
  idle->Simulate(0.1f, 0);
  EXPECT_FALSE(idle->IsDeleted());
  Advance(0.5f);
  idle->Simulate(0.1f, 0);
  EXPECT_TRUE(idle->IsDeleted());

  // A remote copy is not deleted here: it asks its owner, once.
  struct Owner : INetworkManager {
    void AskForDeleteVehicle(Entity* entity) override { asked.push_back(entity); }
    std::vector<Entity*> asked;
  } owner;
  INetworkManager* previous = SetNetworkManager(&owner);
  Ref<NVMarkerTarget> remote = new NVMarkerTarget(type.GetRef(), 1);
  remote->SetLocal(false);
  remote->SetTotalDamage(0.11f);
  remote->Simulate(0.1f, 0);
  remote->Simulate(0.1f, 0);
  SetNetworkManager(previous);
  EXPECT_FALSE(remote->IsDeleted());
  ASSERT_EQ(owner.asked.size(), 1u);
  EXPECT_EQ(owner.asked[0], remote.GetRef());
}

// The laser and infrared markers answer a radius of 1000 m whatever their model; the artillery
// marker keeps its model's.
TEST_F(MarkerTargetTest, LaserAndInfraredMarkersAnswerAFixedRadius) {
  Ref<LaserTargetType> laser = new LaserTargetType("LaserTargetC");
  Ref<ArtilleryMarkerTargetType> artillery = new ArtilleryMarkerTargetType("ArtilleryTarget");
  Ref<LaserTarget> spot = new LaserTarget(laser.GetRef(), 1);
  Ref<NVMarkerTarget> infrared = new NVMarkerTarget(NvType("").GetRef(), 1);
  Ref<ArtilleryMarkerTarget> aim = new ArtilleryMarkerTarget(artillery.GetRef(), 1);
  EXPECT_FLOAT_EQ(spot->GetRadius(spot->RenderVisualState()), 1000.0f);
  EXPECT_FLOAT_EQ(infrared->GetRadius(infrared->RenderVisualState()), 1000.0f);
  EXPECT_FLOAT_EQ(aim->GetRadius(aim->RenderVisualState()), 0.0f);
}

// A marker's model draws as a marker: its special flags take the marker bits, and the sections
// of its dot level (the second) take the marker section bit and lose the cleared ones.
TEST_F(MarkerTargetTest, MarkerModelsTakeTheMarkerDrawingFlags) {
  for (int levels : {1, 2}) {
    SCOPED_TRACE(levels);
    Ref<LODShape> model = new LODShape();
    for (int l = 0; l < levels; l++) {
      Ref<Shape> level = new Shape;
      for (int i = 0; i < 4; i++) level->AddVertex(Vector3(float(i), 0, 0), Vector3(0, 1, 0), 0, 0, 0);
      ShapeSection section;
      section.special = 0x70001;
      section.end = level->Faces().Add({0, 1, 2, 3});
      level->Sections().Add(section);
      model->AddShape(level.GetRef(), float(l));
    }
    PrepareMarkerShape(model.GetRef());
    EXPECT_EQ(static_cast<uint32_t>(model->Special()) & kMarkerShapeFlags, kMarkerShapeFlags);
    // The first level keeps the bits the dot level loses.
    EXPECT_EQ(model->GetLevelLocked(0)->Sections()[0].special & kMarkerSectionClear, kMarkerSectionClear);
    if (levels < 2) continue;
    const uint32_t dot = model->GetLevelLocked(1)->Sections()[0].special;
    EXPECT_EQ(dot & kMarkerSectionFlag, kMarkerSectionFlag);
    EXPECT_EQ(dot & kMarkerSectionClear, 0u);
    EXPECT_EQ(dot & 1u, 1u);
  }
}

}  // namespace

namespace {

// The object under a laser spot: the entity whose bounding sphere holds the spot; none when the
// nearest entity within 50 m does not hold it; none with nothing near. The designator's moves
// find it.
TEST_F(MarkerTargetTest, TheSpotFindsTheObjectItLiesOn) {
  DotScene scene;
  scene.land.InitTerrainGrid(16, 10.0f);
  Ref<LODShape> box = landscape_test::ModelOf("box.t3d", {{landscape_test::BoxGeometry({{{-1, -1, -1}, {1, 1, 1}}}),
                                                           Resolution::kGeometry}});
  Ref<Entity> truck = landscape_test::EntityAt(box, Vector3(40, 1, 40));
  scene.land.RegisterEntity(truck);
  Ref<LaserTargetType> type = new LaserTargetType("LaserTargetC");
  Ref<LaserTarget> spot = new LaserTarget(type.GetRef(), 1);
  const struct {
    Vector3 at;
    bool onTruck;
  } cases[] = {
      {Vector3(40.5f, 1.5f, 40), true},
      {Vector3(44, 1, 40), false},    // the truck is the nearest, but the spot is beside it
      {Vector3(120, 0, 120), false},  // nothing within 50 m
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at.x);
    EXPECT_EQ(ObjectUnderSpot(scene.land, c.at, spot.GetRef()) == truck.GetRef(), c.onTruck);
    spot->Move(c.at);
    EXPECT_EQ(spot->SpotObject() == truck.GetRef(), c.onTruck);
  }
  // The spot never lies on itself.
  scene.land.RegisterEntity(spot);
  spot->Move(Vector3(120, 0, 120));
  EXPECT_EQ(spot->SpotObject(), nullptr);
  scene.land.UnregisterEntity(spot);
  scene.land.UnregisterEntity(truck);
}

// On the network the laser spot is an armed entity without weapons (general 94, damage 124);
// the infrared marker sends no damage update.
TEST_F(MarkerTargetTest, MarkersAnswerTheirNetworkMessageTypes) {
  Ref<LaserTargetType> laser = new LaserTargetType("LaserTargetC");
  Ref<LaserTarget> spot = new LaserTarget(laser.GetRef(), 1);
  Ref<NVMarkerTarget> infrared = new NVMarkerTarget(NvType("").GetRef(), 1);
  EXPECT_EQ(spot->GetNetworkMessageType(NMCUpdateGeneric), 94);
  EXPECT_EQ(spot->GetNetworkMessageType(NMCUpdateDamage), 124);
  EXPECT_EQ(infrared->GetNetworkMessageType(NMCUpdateGeneric), 95);
  EXPECT_EQ(infrared->GetNetworkMessageType(NMCUpdateDamage), -1);
  EXPECT_EQ(infrared->GetNetworkMessageType(NMCCreate), spot->GetNetworkMessageType(NMCCreate));
}

}  // namespace
