// Submission of the frame's objects: the dither fade of landscape runs near their size
// threshold, single objects' shadow cascades (the camera's own object, the cascade ranges, the
// engine without shadow buffers, shapes without shadows), frustum drops and the entry's
// distance metric.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "d3d9/engine_dummy.hpp"
#include "entity/object.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "render/lod/sort_object.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "render/visible_grid.hpp"

namespace {

// A 1280 x 720 screen whose shadow buffers a test switches.
class ShadowEngine : public EngineDummy {
public:
  int GetWidth() const override { return 1280; }
  int GetHeight() const override { return 720; }
  bool ShadowBuffersEnabled() const override { return shadowBuffers; }
  bool shadowBuffers = true;
};

class CameraObjectLink : public SceneWorldLink {
public:
  float ViewDistance() const override { return 900.0f; }
  float DetailFadeDistance() const override { return 500.0f; }
  void UpdateViewDistance() override {}
  void UpdateDistances() override {}
  Object* CameraObject() const override { return cameraObject; }
  Object* cameraObject = nullptr;
};

// A cube of side 2 half (box size squared half^2), one level of a few faces.
Ref<LODShape> Cube(float half) {
  Ref<Shape> level = new Shape;
  level->AddVertex(Vector3(-half, -half, -half), Vector3(0, 1, 0), 0, 0, 0);
  level->AddVertex(Vector3(half, half, half), Vector3(0, 1, 0), 0, 0, 0);
  level->AddVertex(Vector3(half, -half, half), Vector3(0, 1, 0), 0, 0, 0);
  level->Faces().Add({0, 1, 2});
  level->RecalculateBounds();
  Ref<LODShape> model = new LODShape("cube", 1000.0f);
  model->AddShape(level, 1.0f);
  model->SetBox(Vector3(-half, -half, -half), Vector3(half, half, half));
  model->CalculateBoundingSphere(true);
  return model;
}

class SceneSubmission : public ::testing::Test {
protected:
  void SetUp() override {
    previous_ = TheEngine;
    TheEngine = &engine_;
    scene_ = std::make_unique<Scene>(&engine_);
    scene_->SetWorldLink(&link_);
    scene_->SetShadowQuality(0);
    Aim(Vector3(0, 0, 0), Vector3(0, 0, 1));
  }
  void TearDown() override {
    scene_->ClearFrameData();
    scene_.reset();
    TheEngine = previous_;
  }
  Camera& Aim(const Vector3& eye, const Vector3& dir) {
    Matrix3 o;
    o.SetDirectionAndUp(dir, Vector3(0, 1, 0));
    Camera& cam = *scene_->GetCamera();
    cam.SetTransform(Matrix4P(o, eye));
    cam.SetPerspective(0.5f, 2000.0f, 1.0f, 1.0f, 2000.0f, 2000.0f, 2000.0f);
    cam.UpdateProjection(&engine_);
    return cam;
  }
  Object* Make(LODShape* shape, const Vector3& at, ObjectId id = ObjectId()) {
    objects_.push_back(new Object(shape, 1, id, true));
    objects_.back()->SetPosition(at);
    return objects_.back().GetRef();
  }
  static SortObject* EntryOf(const Object* o) { return static_cast<SortObject*>(o->GetDrawRecord()); }

  ShadowEngine engine_;
  Engine* previous_ = nullptr;
  CameraObjectLink link_;
  std::unique_ptr<Scene> scene_;
  std::vector<Ref<Object>> objects_;
};

TEST_F(SceneSubmission, LandscapeRunsFadeThroughTheDitherStepsNearTheirSizeThreshold) {
  // A cube of half 0.01 covers G = 0.01^2 x 1280 x 720 = 92.16 on the screen; within 20 m the
  // distance factor is the near factor squared, k, so a run at squared distance G / (q k)
  // stands at q times its threshold:
  // dropped below 0.9025, in full from 1.1025, between them the step rne(x 6.999 - 0.5) of
  // x = (q - 0.9025) / 0.2.
  Ref<LODShape> cube = Cube(0.01f);
  const float g = 0.01f * 0.01f * 1280.0f * 720.0f / (scene_->GetLODNearFactor() * scene_->GetLODNearFactor());
  struct Case {
    float q;
    int fade;  // -1: no entry
  };
  const Case cases[] = {{0.89f, -1}, {0.905f, 1},  {0.95f, 17},  {0.97f, 21},  {1.0f, 85},
                        {1.03f, 87}, {1.06f, 119}, {1.09f, 127}, {1.2f, 255}};
  int column = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.q);
    std::vector<Ref<Object>> run;
    const float z = std::sqrt(g / c.q);
    for (int i = 0; i < 3; i++) run.push_back(Make(cube, Vector3(0, 0, z), ObjectId::Static(column, 7, i)));
    column++;
    const Vector3 reference(0, 0, z + 4.0f);
    ObjectListRange range{&run, run.data(), reference, 0, 3};
    scene_->AddObjectGroup(range, 0);
    SortObject* entry = EntryOf(run[0]);
    if (c.fade < 0) {
      EXPECT_EQ(nullptr, entry);
      continue;
    }
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(c.fade, entry->fade);
    // One entry for the run, drawn from the list's range, with no shadows or clipping, and the
    // depth of the list's reference point.
    EXPECT_EQ(nullptr, EntryOf(run[1]));
    EXPECT_EQ(&run, entry->instanceList);
    EXPECT_EQ(0, entry->firstInstance);
    EXPECT_EQ(3, entry->endInstance);
    EXPECT_EQ(0, entry->cascadeMask);
    EXPECT_EQ(kLevelNone, entry->shadowBufferLevel);
    EXPECT_EQ(kLevelNone, entry->shadowVolumeLevel);
    EXPECT_EQ(0, entry->clipMask);
    EXPECT_FLOAT_EQ(z + 4.0f, entry->depthKey);
    EXPECT_EQ(scene_->GetFrameTag(), entry->frameTag);
  }
}

TEST_F(SceneSubmission, OtherRunsDoNotFadeAndClippedRunsGoObjectByObject) {
  Ref<LODShape> cube = Cube(0.01f);
  const float g = 0.01f * 0.01f * 1280.0f * 720.0f / (scene_->GetLODNearFactor() * scene_->GetLODNearFactor());
  for (float q : {0.99f, 1.01f}) {
    std::vector<Ref<Object>> run = {Make(cube, Vector3(0, 0, std::sqrt(g / q)))};
    scene_->AddObjectGroup(ObjectListRange{&run, run.data(), Vector3(), 0, 1}, 0);
    const SortObject* entry = EntryOf(run[0]);
    if (q < 1.0f) {
      EXPECT_EQ(nullptr, entry);
    } else {
      ASSERT_NE(nullptr, entry);
      EXPECT_EQ(255, entry->fade);
    }
  }
  // With a clip mask every object is its own entry, in full, at the level chosen later.
  Ref<LODShape> big = Cube(1.0f);
  std::vector<Ref<Object>> run;
  for (int i = 0; i < 3; i++) run.push_back(Make(big, Vector3(static_cast<float>(i) * 3.0f - 3.0f, 0, 40), ObjectId::Static(1, 2, i)));
  scene_->AddObjectGroup(ObjectListRange{&run, run.data(), Vector3(), 0, 3}, 63);
  for (const Ref<Object>& o : run) {
    const SortObject* entry = EntryOf(o);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(nullptr, entry->instanceList);
    EXPECT_EQ(1, entry->endInstance - entry->firstInstance);
    EXPECT_EQ(255, entry->fade);
    EXPECT_EQ(0, entry->cascadeMask);
  }
  EXPECT_EQ(4, scene_->DrawList().Size());
}

TEST_F(SceneSubmission, ShadowCascadesFollowTheThirdsOfTheShadowRange) {
  // A sun at mid-morning; the camera looks along the light's horizontal way, so a shadow cast
  // beyond a cascade's moved far plane falls farther away and is never seen in that cascade.
  scene_->SetSunMoonLight(new SunMoonLight());
  scene_->GetSunMoonLight()->Recalculate(1985, 0.5f, 0.4f);
  const Vector3 light = scene_->GetSunMoonLight()->LightDirection();
  Vector3 along(light.x, 0, light.z);
  ASSERT_GT(along.NormalizeSize(), 0.1f);
  const Vector3 eye(0, 1.7f, 0);
  Aim(eye, along);
  Ref<LODShape> cube = Cube(1.0f);
  const float r = cube->BoundingSphere();
  // The cascades reach 100, 100 / 3, 100 / 9 and 100 / 27 m (the near-object distance); a
  // cascade sees the object while it lies nearer than its reach plus its radius.
  ASSERT_FLOAT_EQ(100.0f, scene_->GetNearObjectDistance());
  struct Case {
    float distance;
    bool buffers;
    int cascades;
  };
  const Case cases[] = {{60, true, 1}, {20, true, 3}, {8, true, 7}, {4, true, 15}, {4, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    ASSERT_TRUE(c.distance < 100.0f / 1.0f + r);
    engine_.shadowBuffers = c.buffers;
    Object* o = Make(cube, eye + along * c.distance);
    scene_->AddObject(o, 255, 63, true);
    ASSERT_NE(nullptr, EntryOf(o));
    EXPECT_EQ(c.cascades, EntryOf(o)->cascadeMask);
    EXPECT_EQ(kLevelChoose, EntryOf(o)->shadowBufferLevel);
  }
  engine_.shadowBuffers = true;
  // Shadows not asked for, or a shape that casts none: no cascades.
  Object* plain = Make(cube, eye + along * 4.0f);
  scene_->AddObject(plain, 255, 63, false);
  EXPECT_EQ(0, EntryOf(plain)->cascadeMask);
  EXPECT_EQ(kLevelNone, EntryOf(plain)->shadowBufferLevel);
  Ref<LODShape> noShadow = Cube(1.0f);
  noShadow->SetSpecial(noShadow->Special() | 0x20);
  Object* shadowless = Make(noShadow, eye + along * 4.0f);
  scene_->AddObject(shadowless, 255, 63, true);
  EXPECT_EQ(0, EntryOf(shadowless)->cascadeMask);
}

TEST_F(SceneSubmission, TheCameraObjectCastsIntoEveryCascadeWithoutATest) {
  Ref<LODShape> cube = Cube(1.0f);
  // Behind the camera, where any frustum test would drop it.
  Object* mine = Make(cube, Vector3(0, 0, -30));
  link_.cameraObject = mine;
  scene_->AddObject(mine, 255, 63, true);
  ASSERT_NE(nullptr, EntryOf(mine));
  EXPECT_EQ(15, EntryOf(mine)->cascadeMask);
  EXPECT_NE(kLevelNone, EntryOf(mine)->requestedLevel);
  EXPECT_EQ(63, EntryOf(mine)->clipMask);
  // Another object there is outside the view and, without a shadow, not submitted.
  Object* other = Make(cube, Vector3(0, 0, -30));
  scene_->AddObject(other, 255, 63, false);
  EXPECT_EQ(nullptr, EntryOf(other));
  // In view it is, with the planes it crosses as its clip mask: the near plane and none else.
  Object* near = Make(cube, Vector3(0, 0, 1.0f));
  scene_->AddObject(near, 255, 63, false);
  ASSERT_NE(nullptr, EntryOf(near));
  EXPECT_EQ(1, EntryOf(near)->clipMask & 1);
}

TEST_F(SceneSubmission, TheDistanceMetricMeasuresToTheBoundingSphereNearTheObject) {
  Ref<LODShape> cube = Cube(1.0f);
  const float r = cube->BoundingSphere();
  const float nearClip = scene_->GetCamera()->Near();
  struct Case {
    float e;  // distance in radii
    float metric;
  };
  // Inside the sphere: 0, raised to the near clip plane; up to 4 radii the distance to the
  // sphere; then blended toward the distance to the centre, reached at 10 radii.
  const Case cases[] = {{0.5f, 0.0f}, {3.0f, 2.0f}, {7.0f, 6.5f}, {12.0f, 12.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.e);
    Object* o = Make(cube, Vector3(0, 0, c.e * r));
    scene_->AddObject(o, 255, 0, false);
    ASSERT_NE(nullptr, EntryOf(o));
    const float want = std::fmax(c.metric * r * c.metric * r, nearClip * nearClip);
    EXPECT_NEAR(want, EntryOf(o)->distance2, want * 1e-5f);
    EXPECT_NEAR(c.e * r, EntryOf(o)->depthKey, 1e-4f);
  }
}

}  // namespace
