// The scene's light lists and its night light grid: the visible lists keep the 32 most
// significant lights, the grid keeps at most 7 per 50 m cell and only at night, and objects
// get the lights of their cell.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "d3d9/engine_dummy.hpp"
#include "entity/drawing/draw_services.hpp"
#include "entity/object.hpp"
#include "model/lod_shape.hpp"
#include "render/draw_jobs.hpp"
#include "render/lod/sort_compare.hpp"
#include "render/lod/sort_object.hpp"
#include "render/scene.hpp"
#include "render_base/engine.hpp"
#include "render/sun_moon_light.hpp"
#include "render_base/light_list.hpp"
#include "render_base/light_reflector.hpp"

namespace {

// A point light of fixed brightness that counts its flare draws.
class TestLight : public LightPoint {
public:
  TestLight(const Vector3& position, float brightness) : brightness_(brightness) {
    SetPosition(position);
    SetBrightness(1.0f);
  }
  float GetBrightness() const override { return brightness_; }
  float GetBrightnessFor(const Color&) const override { return brightness_; }
  void DrawFlare(uint32_t, uint8_t skip) override { flares++; }
  int flares = 0;

private:
  float brightness_;
};

// An object whose drawing flags the test sets.
class FlaggedObject : public Object {
public:
  explicit FlaggedObject(uint32_t flags) : Object(nullptr, 1, ObjectId(), true), flags_(flags) {}
  uint32_t AdjustSpecialFlags(uint32_t) const override { return flags_; }

private:
  uint32_t flags_;
};

class SceneLights : public ::testing::Test {
protected:
  void SetUp() override {
    previous_ = TheEngine;
    TheEngine = &engine_;
    scene_ = std::make_unique<Scene>(&engine_);
    scene_->SetSunMoonLight(new SunMoonLight());
    SetNight(true);
  }
  void TearDown() override {
    scene_.reset();
    TheEngine = previous_;
  }
  void SetNight(bool night) {
    // Midnight or noon of a summer day.
    scene_->GetSunMoonLight()->Recalculate(1985, 0.5f, night ? 0.0f : 0.5f);
    ASSERT_EQ(scene_->GetLightVisibility() >= 0.01f, night);
  }
  TestLight* Add(const Vector3& position, float brightness, int list = 2) {
    lights_.push_back(new TestLight(position, brightness));
    TestLight* light = lights_.back().GetRef();
    if (list == 2) {
      scene_->AddLight(light);
    } else {
      Scene::AddLightLink(list == 0 ? scene_->FirstLightLinks() : scene_->SecondLightLinks(), light);
    }
    return light;
  }
  void UpdateFrame() {
    scene_->UpdateVisibleLights();
    scene_->UpdateVisiblePointLights();
    scene_->BuildLightGrid();
  }

  EngineDummy engine_;
  Engine* previous_ = nullptr;
  std::unique_ptr<Scene> scene_;
  std::vector<Ref<TestLight>> lights_;
};

TEST_F(SceneLights, VisibleListsKeepTheMostSignificantAndDrawEveryFlare) {
  // 40 equal lights 10 m apart along x: the nearer, the more significant.
  for (int i = 0; i < 40; i++) Add(Vector3(10.0f + 10.0f * static_cast<float>(i), 0, 0), 1000.0f);
  // Off, and beyond the draw distance + 500 m: neither listed nor flared.
  TestLight* off = Add(Vector3(5, 0, 0), 1000.0f);
  off->SetOn(false);
  TestLight* far = Add(Vector3(scene_->GetDrawDistance() + 501.0f, 0, 0), 1e9f);
  UpdateFrame();
  ASSERT_EQ(scene_->VisibleLights().Size(), 32);
  for (int i = 0; i < 32; i++) EXPECT_EQ(scene_->VisibleLights()[i], lights_[i].GetRef()) << i;
  // The 33rd is cut from the list, but its flare was drawn.
  EXPECT_EQ(lights_[32]->flares, 1);
  EXPECT_EQ(off->flares, 0);
  EXPECT_EQ(far->flares, 0);
  EXPECT_EQ(scene_->VisiblePointLights().Size(), 32);
  EXPECT_EQ(scene_->VisiblePointLights()[0], lights_[0].GetRef());
}

TEST_F(SceneLights, PointLightsNeedARatioStrictlyAboveTheThreshold) {
  // Brightness 1 at d2 = 10000: 1 / d2 is exactly the threshold and stays out.
  TestLight* edge = Add(Vector3(100, 0, 0), 1.0f, 1);
  TestLight* inside = Add(Vector3(0, 0, 99.99f), 1.0f, 1);
  UpdateFrame();
  ASSERT_EQ(scene_->VisiblePointLights().Size(), 1);
  EXPECT_EQ(scene_->VisiblePointLights()[0], inside);
  // Only the second list lights objects; the first stays empty.
  EXPECT_EQ(scene_->VisibleLights().Size(), 0);
  EXPECT_EQ(edge->flares, 0);
}

TEST_F(SceneLights, DeadLightsLeaveSlotsThatAreReused) {
  Add(Vector3(10, 0, 0), 1000.0f);
  Add(Vector3(20, 0, 0), 1000.0f);
  lights_.erase(lights_.begin());
  UpdateFrame();
  EXPECT_EQ(scene_->VisiblePointLights().Size(), 1);
  EXPECT_EQ(scene_->SecondLightLinks().Size(), 2);
  Add(Vector3(30, 0, 0), 1000.0f);
  EXPECT_EQ(scene_->SecondLightLinks().Size(), 2);
  EXPECT_EQ(scene_->SecondLightLinks()[0].GetLink(), lights_.back().GetRef());
}

// An object that keeps the positions of the instances it is asked to draw, in their order.
class InstanceRecorder : public Object {
public:
  InstanceRecorder() : Object(nullptr, 1, ObjectId(), true) {}
  void DrawLevelInstanced(int, int, const Matrix4P&, uint32_t, const DrawParameters&, const ObjectInstanceInfo* instances,
                          int count, float, uint32_t, const ProxyDrawContext*, float) override {
    for (int i = 0; i < count; i++) drawn.push_back(instances[i].transform.Position());
  }
  std::vector<Vector3> drawn;
};

TEST_F(SceneLights, InstancesAreDrawnGroupedByTheLightsOfTheirCells) {
  for (int i = 0; i < 3; i++) Add(Vector3(125, 0, 120.0f + static_cast<float>(i)), 100.0f);
  UpdateFrame();
  const Vector3 lit(125, 0, 125), dark(-5000, 0, -5000);
  ASSERT_LT(scene_->GetCellLights(dark.x, dark.z).Size(), scene_->GetCellLights(lit.x, lit.z).Size());
  Ref<InstanceRecorder> object(new InstanceRecorder());
  RefArray<SortObject> list;
  for (const Vector3& p : {lit, dark, lit, dark}) {
    Ref<SortObject> entry(new SortObject());
    entry->SetObject(object);
    entry->position.transform = Matrix4P(M3Identity, p);
    list.Add(entry);
  }
  // The drawing jobs ask the world's scene.
  Scene* const previousScene = TheScene;
  TheScene = scene_.get();
  ObjDrawInstanced<0> job(0, 0, list, 0, list.Size() - 1, 0, DrawParameters());
  job.Run(nullptr, 0);
  TheScene = previousScene;
  ASSERT_EQ(object->drawn.size(), 4u);
  // The cell with fewer lights first; the two of one cell together.
  for (int i = 0; i < 4; i++) EXPECT_EQ(object->drawn[static_cast<size_t>(i)].x, i < 2 ? dark.x : lit.x) << i;
}

TEST_F(SceneLights, GridHoldsAtMostSevenLightsPerCellAndOnlyAtNight) {
  // Ten lamps over one cell at (125, 125), brightest farthest along z.
  for (int i = 0; i < 10; i++) Add(Vector3(125, 0, 120.0f + static_cast<float>(i)), 100.0f + static_cast<float>(i));
  UpdateFrame();
  ASSERT_GT(scene_->LightGridCells(), 0);
  const int32_t* rect = scene_->LightGridRect();
  EXPECT_EQ(scene_->LightGridCells(), (rect[2] - rect[0] + 1) * (rect[3] - rect[1] + 1));
  const LightList& cell = scene_->GetCellLights(125, 125);
  ASSERT_EQ(cell.Size(), 7);
  // Sphere significance from the camera's side of the cell: nearest and brightest first.
  for (int i = 1; i < cell.Size(); i++) {
    EXPECT_NE(cell[i], cell[i - 1]);
  }
  // An object in that cell is drawn with those lights; the object drawing services answer the
  // same through the scene.
  Ref<FlaggedObject> plain(new FlaggedObject(0));
  LightList scratch;
  const LightList& chosen = scene_->SelectLightsForObject(Vector3(130, 0, 140), plain, 0, scratch);
  EXPECT_EQ(&chosen, &cell);
  LightList drawn;
  GObjectDrawServices().SelectLights(drawn, plain, 0, Vector3(130, 0, 140));
  ASSERT_EQ(drawn.Size(), 7);
  EXPECT_EQ(drawn[0], cell[0]);
  // An object whose flags carry 0x40 gets none; the top bit gets every visible point light.
  Ref<FlaggedObject> unlit(new FlaggedObject(0x40)), all(new FlaggedObject(0x80000000u));
  EXPECT_EQ(scene_->SelectLightsForObject(Vector3(130, 0, 140), unlit, 0, scratch).Size(), 0);
  EXPECT_EQ(&scene_->SelectLightsForObject(Vector3(130, 0, 140), all, 0, scratch), &scene_->VisiblePointLights());
  // Far cells have none of them.
  EXPECT_EQ(scene_->GetCellLights(-400, -400).Size(), 0);

  // By day the grid is empty: plain objects get no lights, the top bit still all of them.
  SetNight(false);
  UpdateFrame();
  EXPECT_EQ(scene_->LightGridCells(), 0);
  EXPECT_EQ(scene_->SelectLightsForObject(Vector3(130, 0, 140), plain, 0, scratch).Size(), 0);
  EXPECT_EQ(scene_->SelectLightsForObject(Vector3(130, 0, 140), all, 0, scratch).Size(), 10);
}

TEST_F(SceneLights, GridIsClearedWithoutVisiblePointLightsEvenAtNight) {
  TestLight* lamp = Add(Vector3(0, 0, 10), 100.0f);
  UpdateFrame();
  EXPECT_GT(scene_->LightGridCells(), 0);
  lamp->SetOn(false);
  UpdateFrame();
  EXPECT_EQ(scene_->LightGridCells(), 0);
}

TEST_F(SceneLights, GatheringIsInclusiveAndCountsFromTheSphereSurface) {
  const float r = scene_->GetLightCellRadius();
  // 100 m from the centre: m = (100 - r)^2, entered at brightness exactly 0.02 m.
  const float m = (100.0f - r) * (100.0f - r);
  TestLight* exact = Add(Vector3(100, 0, 0), 0.02f * m, 1);
  TestLight* below = Add(Vector3(-100, 0, 0), std::nextafter(0.02f * m, 0.0f), 1);
  // Inside the sphere m is 0: any brightness enters.
  TestLight* near = Add(Vector3(0, 0, 5), 0.0f, 1);
  // Far lights (more than ten radii away) measure from the centre.
  TestLight* far = Add(Vector3(0, 0, 500), 0.02f * 250000.0f, 1);
  scene_->SetVisiblePointLights(std::vector<const Light*>{exact, below, near, far}.data(), 4);
  LightList result;
  scene_->GatherLights(Vector3(0, 0, 0), r, result);
  std::vector<const Light*> got;
  for (int i = 0; i < result.Size(); i++) got.push_back(result[i]);
  EXPECT_EQ(got.size(), 3u);
  EXPECT_NE(std::find(got.begin(), got.end(), exact), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), near), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), far), got.end());
  EXPECT_EQ(std::find(got.begin(), got.end(), below), got.end());
}

TEST_F(SceneLights, ReflectorsOutsideTheirBeamDoNotEnterACell) {
  Ref<LightReflector> beam(new LightReflector(Color(1, 1, 1, 1), Color(0, 0, 0, 1), 30.0f, 1.0f));
  beam->SetPosition(Vector3(0, 0, 0));
  beam->SetDirection(Vector3(0, 0, 1));
  scene_->AddLight(beam.GetRef());
  // The camera stands back along the beam, so that cells on both sides of the reflector lie in
  // the grid of the region it sees.
  scene_->GetCamera()->SetTransform(Matrix4P(M3Identity, Vector3(0, 2, -400)));
  UpdateFrame();
  // The grid is the visible region's rectangle, not the square around the camera: it starts a
  // cell behind the eye, at rne(-400 / 50 - 0.5) - 1 = -9.
  const int32_t* rect = scene_->LightGridRect();
  EXPECT_EQ(rect[1], -9);
  ASSERT_GE(rect[3], 6);
  EXPECT_GT(scene_->GetCellLights(0, 300).Size(), 0);
  EXPECT_EQ(scene_->GetCellLights(0, -300).Size(), 0);
}

TEST_F(SceneLights, PointsOutsideTheGridTakeTheNearestBorderCell) {
  Add(Vector3(0, 0, 10), 100.0f);
  UpdateFrame();
  const int32_t* rect = scene_->LightGridRect();
  const float farX = (static_cast<float>(rect[2]) + 10.0f) * 50.0f;
  EXPECT_EQ(scene_->LightGridIndex(farX, 0.0f), scene_->LightGridIndex(static_cast<float>(rect[2]) * 50.0f + 1.0f, 0.0f));
  EXPECT_EQ(scene_->LightGridIndex(-1e6f, -1e6f), 0);
  EXPECT_EQ(scene_->LightGridIndex(1e6f, 1e6f), scene_->LightGridCells() - 1);
}

// Draw instances sort by the light lists of their cells: fewer lights first; one cell's
// instances, and a position beyond the grid and its border cell, compare equal.
TEST_F(SceneLights, InstancesSortByTheLightListsOfTheirCells) {
  for (int i = 0; i < 3; i++) Add(Vector3(125, 0, 120.0f + static_cast<float>(i)), 100.0f);
  Add(Vector3(425, 0, 125), 100.0f);
  UpdateFrame();
  ASSERT_GT(scene_->LightGridCells(), 0);
  auto at = [](float x, float z) {
    ObjectInstanceInfo info;
    info.transform = Matrix4P(M3Identity, Vector3(x, 0, z));
    return info;
  };
  const CompareInstancesByLightCell order{*scene_};
  const ObjectInstanceInfo three = at(130, 140), one = at(430, 110), none = at(-230, -230);
  ASSERT_EQ(scene_->GetCellLights(130, 140).Size(), 3);
  ASSERT_EQ(scene_->GetCellLights(430, 110).Size(), 1);
  ASSERT_EQ(scene_->GetCellLights(-230, -230).Size(), 0);
  EXPECT_LT(order(one, three), 0);
  EXPECT_GT(order(three, one), 0);
  EXPECT_LT(order(none, one), 0);
  EXPECT_EQ(order(three, at(110, 101)), 0);
  // Cells round from x / 50 - 0.5 with halves to even: x = 50 (0.5) lies in cell 0 with x = 30,
  // x = 100 (1.5) in cell 2.
  ASSERT_LT(scene_->LightGridRect()[0], 0);
  EXPECT_EQ(order.CellOf(50.0f, 125.0f), order.CellOf(30.0f, 125.0f));
  EXPECT_EQ(order.CellOf(100.0f, 125.0f), order.CellOf(30.0f, 125.0f) + 2);
  const int32_t* rect = scene_->LightGridRect();
  const float beyond = static_cast<float>(rect[2] + 5) * 50.0f;
  EXPECT_EQ(order.CellOf(beyond, 125.0f), order.CellOf(static_cast<float>(rect[2]) * 50.0f + 25.0f, 125.0f));
}

}  // namespace
