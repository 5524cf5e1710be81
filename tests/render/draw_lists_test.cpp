// The preparation of the pass lists and the passes over them: a fixed scene's twelve lists in
// their sorted orders, stale entries leaving the draw list, the near clipping plane, the
// comparators, and on the recording engine the depth ranges and clip values of the passes set
// and restored, the nearest shadow caster and the alpha limit.

#include <gtest/gtest.h>

#include <cfloat>
#include <set>
#include <sstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/containers/qsort.hpp"
#include "d3d9/engine_recording.hpp"
#include "entity/entity.hpp"
#include "entity/object.hpp"
#include "model/drawing/level_drawing.hpp"
#include "model/lod_shape.hpp"
#include "model/materials/tex_material.hpp"
#include "model/shadow_cache.hpp"
#include "model/shape.hpp"
#include "render/draw_jobs.hpp"
#include "render/draw_lists.hpp"
#include "render/pass_batch.hpp"
#include "render/lod/draw_group_set.hpp"
#include "render/lod/sort_compare.hpp"
#include "render/lod/sort_object.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "render_base/camera.hpp"
#include "render_base/light.hpp"
#include "render_base/texture_bank.hpp"
#include "terrain/landscape.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace {

// The recording engine on a screen of 1280 x 720.
class ScreenRecording : public EngineRecording {
public:
  ScreenRecording() { SetScreenSize(1280, 720); }
};

// A model of levels with these resolutions and face counts over a box of half size `half`.
Ref<LODShape> Model(const char* name, const std::vector<std::pair<float, int>>& levels, float half = 1.0f) {
  Ref<LODShape> model = new LODShape(name, 1000.0f);
  for (const auto& [resolution, faces] : levels) {
    Ref<Shape> level = new Shape;
    level->AddVertex(Vector3(-half, -half, -half), Vector3(0, 1, 0), 0, 0, 0);
    level->AddVertex(Vector3(half, half, half), Vector3(0, 1, 0), 0, 0, 0);
    level->AddVertex(Vector3(half, -half, half), Vector3(0, 1, 0), 0, 0, 0);
    for (int i = 0; i < faces; i++) level->Faces().Add({0, 1, 2});
    level->RecalculateBounds();
    model->AddShape(level.GetRef(), resolution);
  }
  model->SetBox(Vector3(-half, -half, -half), Vector3(half, half, half));
  model->CalculateBoundingSphere(true);
  model->ScanSpecialLevels();
  return model;
}

// An object of a fixed pass type that writes its draws, with the scene camera's clip values at
// the time, into a log.
class PassObject : public Object {
public:
  PassObject(LODShape* shape, int pass, std::string name, std::vector<std::string>* log)
      : Object(shape, 1, ObjectId(), true), pass_(pass), name_(std::move(name)), log_(log) {}
  int GetAlphaPass(int level) const override { return pass_; }
  void DrawLevel(int context, int level, uint32_t clipFlags, uint32_t specialMask, const DrawParameters& dp,
                 float lodTarget, float distance2, const Matrix4P& transform, const ProxyDrawContext* proxy) override {
    const Camera& c = *TheScene->GetCamera();
    char text[200];
    std::snprintf(text, sizeof text, "draw %s near=%g far=%g aux=%g,%g left=%g pass=%d recorded=%d receiving=%d",
                  name_.c_str(), c.Near(), c.Far(), c.AuxA(), c.AuxB(), c.Left(), dp.passNumber, dp.recorded ? 1 : 0,
                  dp.shadowReceiving ? 1 : 0);
    if (log_) log_->push_back(text);
  }
  void DrawShadowLevel(int context, LODShape* shape, int level, const Matrix4P& transform,
                       const ProxyDrawContext* proxy, const Shape* cached) override {
    if (log_) log_->push_back("caster " + name_);
  }
  const std::string& Name() const { return name_; }

private:
  int pass_;
  std::string name_;
  std::vector<std::string>* log_;
};

class DrawLists : public ::testing::Test {
protected:
  void SetUp() override {
    previousEngine_ = TheEngine;
    previousScene_ = TheScene;
    TheEngine = &engine_;
    scene_ = std::make_unique<Scene>(&engine_);
    TheScene = scene_.get();
    Camera& camera = *scene_->GetCamera();
    camera.SetTransform(M4Identity);
    camera.SetPerspective(0.07f, 1000.0f, 1.0f, 0.75f, 100.0f, 70.0f, 30.0f);
    camera.UpdateProjection(&engine_);
    // Shadows on under a full sun.
    scene_->SetSunMoonLight(new SunMoonLight());
    scene_->SetShadowQuality(1);
    engine_.ClearCalls();
  }
  void TearDown() override {
    lists_.reset();
    scene_.reset();
    TheScene = previousScene_;
    TheEngine = previousEngine_;
  }
  PassObject* Add(LODShape* shape, int pass, const char* name, const Vector3& p, int first = -1, int second = -1) {
    Ref<PassObject> o = new PassObject(shape, pass, name, &log_);
    o->SetPosition(p);
    PositionRecord at;
    at.transform = Matrix4P(M3Identity, p);
    scene_->QueueObjectForDraw(o.GetRef(), nullptr, -1, -1, 0, p.SquareSize(), at, o.GetRef());
    auto* entry = static_cast<SortObject*>(o->GetDrawRecord());
    EXPECT_NE(entry, nullptr) << name;
    if (entry) {
      entry->transition[0] = static_cast<int8_t>(first);
      entry->transition[1] = static_cast<int8_t>(second);
    }
    objects_.push_back(o);
    return o.GetRef();
  }
  static std::vector<std::string> Names(const SceneDrawList& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.Size(); i++) names.push_back(static_cast<PassObject*>(list[i]->GetObject())->Name());
    return names;
  }
  // The engine's depth ranges, in order.
  std::vector<std::string> DepthRanges() const {
    std::vector<std::string> ranges;
    for (const std::string& c : engine_.Calls()) {
      if (c.rfind("depthRange", 0) == 0) ranges.push_back(c);
    }
    return ranges;
  }

  ScreenRecording engine_;
  Engine* previousEngine_ = nullptr;
  Scene* previousScene_ = nullptr;
  std::unique_ptr<Scene> scene_;
  std::unique_ptr<SceneDrawLists> lists_ = std::make_unique<SceneDrawLists>();
  std::vector<Ref<PassObject>> objects_;
  std::vector<std::string> log_;
};

// One model per role: two opaque shapes, one with shadow-buffer and one with shadow-volume
// levels, and a plain one for the other passes. Near objects lie within the 100 m shadow range.
TEST_F(DrawLists, TheTwelveListsOfAFixedSceneInTheirOrders) {
  Ref<LODShape> buffer = Model("buffer", {{1, 10}, {11000, 4}});
  Ref<LODShape> volume = Model("volume", {{1, 10}, {10000, 4}});
  Ref<LODShape> plain = Model("plain", {{1, 10}});
  // Opaque within the range; d and e share the first shape with a (but e is in a transition).
  Add(buffer, -3, "a", Vector3(0, 0, 30));
  Add(volume, -3, "b", Vector3(1, 0, 10));
  Add(buffer, -3, "c", Vector3(2, 0, 20));
  Add(volume, -3, "d", Vector3(3, 0, 15), 0, 1);
  Add(volume, -3, "e", Vector3(4, 0, 16), 2, 0);
  Add(volume, -3, "f", Vector3(5, 0, 17), 1, 1);
  // Beyond the range: opaque, nearly opaque and an unknown pass all go to the far opaque list.
  Add(plain, -3, "g", Vector3(0, 0, 150));
  Add(plain, -2, "h", Vector3(0, 0, 200));
  Add(plain, -1, "i", Vector3(0, 0, 180));
  Add(plain, -3, "j", Vector3(0, 0, 240), 0, 1);
  // Semi-transparent near and far; on-surface; transparent; the two late passes.
  Add(plain, 0, "k", Vector3(0, 0, 40));
  Add(plain, -2, "l", Vector3(0, 0, 50));
  Add(plain, 0, "m", Vector3(0, 0, 150));
  Add(plain, 0, "n", Vector3(0, 0, 250));
  Add(buffer, 1, "p1", Vector3(0, 0, 5));
  Add(plain, 1, "p2", Vector3(0, 0, 6));
  Add(buffer, 1, "p3", Vector3(0, 0, 7));
  Add(plain, 2, "q1", Vector3(0, 0, 12));
  Add(plain, 2, "q2", Vector3(0, 0, 60));
  Add(plain, 2, "q3", Vector3(0, 0, 30));
  Add(plain, 3, "r1", Vector3(0, 0, 5));
  Add(plain, 3, "r2", Vector3(0, 0, 9));
  Add(plain, 4, "s1", Vector3(0, 0, 2));
  Add(plain, 4, "s2", Vector3(0, 0, 4));

  scene_->PrepareDrawLists(*lists_);
  SceneDrawLists& l = *lists_;
  using V = std::vector<std::string>;
  // Groups of one shape adjacent (shape order is the shapes' own), levels ascending.
  const V nearOpaque = Names(l.nearOpaque);
  ASSERT_EQ(nearOpaque.size(), 4u);
  const bool bufferFirst = nearOpaque[0] == "a" || nearOpaque[0] == "c";
  const V bufferPair = {nearOpaque[bufferFirst ? 0 : 2], nearOpaque[bufferFirst ? 1 : 3]};
  const V volumePair = {nearOpaque[bufferFirst ? 2 : 0], nearOpaque[bufferFirst ? 3 : 1]};
  EXPECT_EQ(std::set<std::string>(bufferPair.begin(), bufferPair.end()), (std::set<std::string>{"a", "c"}));
  EXPECT_EQ(std::set<std::string>(volumePair.begin(), volumePair.end()), (std::set<std::string>{"b", "f"}));
  // Transition order: the first transition byte ascending.
  EXPECT_EQ(Names(l.nearOpaqueBlend), (V{"d", "e"}));
  const V farOpaque = Names(l.farOpaque);
  EXPECT_EQ(std::set<std::string>(farOpaque.begin(), farOpaque.end()), (std::set<std::string>{"g", "h", "i"}));
  EXPECT_EQ(Names(l.farOpaqueBlend), (V{"j"}));
  // Depth far to near.
  EXPECT_EQ(Names(l.nearSemi), (V{"l", "k"}));
  EXPECT_EQ(Names(l.farSemi), (V{"n", "m"}));
  EXPECT_EQ(Names(l.alphaObjects), (V{"q2", "q3", "q1"}));
  EXPECT_EQ(Names(l.pass3Objects), (V{"r2", "r1"}));
  EXPECT_EQ(Names(l.pass4Objects), (V{"s2", "s1"}));
  // On-surface: one shape's entries together, farther first.
  const V surface = Names(l.surfaceObjects);
  EXPECT_TRUE(surface == (V{"p3", "p1", "p2"}) || surface == (V{"p2", "p3", "p1"})) << ::testing::PrintToString(surface);
  // Casters: every entry of a shape with such levels, by shape, the shadow level descending.
  const V bufferCasters = Names(l.shadowBufferCasters);
  EXPECT_EQ(std::set<std::string>(bufferCasters.begin(), bufferCasters.end()),
            (std::set<std::string>{"a", "c", "p1", "p3"}));
  const V volumeCasters = Names(l.shadowVolumeCasters);
  EXPECT_EQ(std::set<std::string>(volumeCasters.begin(), volumeCasters.end()),
            (std::set<std::string>{"b", "d", "e", "f"}));
  for (int i = 0; i < l.shadowBufferCasters.Size(); i++) EXPECT_EQ(l.shadowBufferCasters[i]->shadowBufferLevel, 1);
  for (int i = 0; i < l.shadowVolumeCasters.Size(); i++) EXPECT_EQ(l.shadowVolumeCasters[i]->shadowVolumeLevel, 1);
  // The levels and pass types stamped from the groups.
  for (int k = 0; k < SceneDrawLists::kLists; k++) {
    for (int i = 0; i < l.List(k).Size(); i++) {
      const SortObject& e = *l.List(k)[i];
      EXPECT_EQ(e.drawnLevel, 0) << k;
      EXPECT_EQ(e.passType, e.GetObject()->GetAlphaPass(0)) << k;
    }
  }
  // Depth keys: the distance along the view less a tenth of the radius.
  const SortObject& q2 = *l.alphaObjects[0];
  EXPECT_NEAR(q2.depthKey, 60.0f - 0.1f * q2.radius, 1e-4f);

  // A second frame with the same objects gives the same lists, without growing them.
  const int capacity = l.nearOpaque.MaxSize();
  scene_->BeginDrawFrame();
  for (const Ref<PassObject>& o : objects_) {
    auto* entry = static_cast<SortObject*>(o->GetDrawRecord());
    const Vector3 p = o->Position();
    PositionRecord at;
    at.transform = Matrix4P(M3Identity, p);
    const int8_t t0 = entry->transition[0], t1 = entry->transition[1];
    scene_->QueueObjectForDraw(o.GetRef(), nullptr, -1, -1, 0, p.SquareSize(), at, o.GetRef());
    entry->transition[0] = t0;
    entry->transition[1] = t1;
  }
  scene_->PrepareDrawLists(*lists_);
  EXPECT_EQ(Names(l.alphaObjects), (V{"q2", "q3", "q1"}));
  EXPECT_EQ(Names(l.nearOpaqueBlend), (V{"d", "e"}));
  EXPECT_EQ(l.nearOpaque.MaxSize(), capacity);
}

// Static objects are tested for overdraw: one stacked on seven copies of itself finds its cells
// covered five times and more (factor 0.01), the first finds them uncovered (factor 1). Over the
// budget the tested targets shrink by their factors; an entity (not tested) keeps its target, and
// so does everything within the budget.
TEST_F(DrawLists, OverdrawnObjectsGiveUpDetailOnlyWhenTheFramePassesTheBudget) {
  Ref<LODShape> box = Model("box", {{1, 400}, {2, 100}, {3, 4}});
  for (const float complexity : {1.0f, 1e9f}) {
    SCOPED_TRACE(complexity);
    scene_->BeginDrawFrame();
    objects_.clear();
    std::vector<Ref<Object>> stack;
    for (int i = 0; i < 8; i++) stack.push_back(Add(box, -3, "stack", Vector3(0, 0, 10)));
    Ref<Entity> entity = new Entity(nullptr, box.GetRef());
    entity->SetPosition(Vector3(0, 0, 10));
    PositionRecord at;
    at.transform = Matrix4P(M3Identity, Vector3(0, 0, 10));
    scene_->QueueObjectForDraw(entity.GetRef(), nullptr, -1, -1, 0, 100.0f, at, entity.GetRef());
    ASSERT_EQ(entity->GetFlags() & 4, 0);
    stack.push_back(entity.GetRef());
    std::vector<float> targets;
    for (const Ref<Object>& o : stack) {
      auto* entry = static_cast<SortObject*>(o->GetDrawRecord());
      ASSERT_NE(entry, nullptr);
      ASSERT_EQ(entry->requestedLevel, kLevelChoose);
      targets.push_back(entry->lodTarget);
    }
    scene_->SetSceneComplexity(complexity);
    scene_->PrepareDrawLists(*lists_);
    const auto entry = [&](int i) { return static_cast<SortObject*>(stack[i]->GetDrawRecord()); };
    EXPECT_FLOAT_EQ(entry(0)->overdrawFactor, 1.0f);
    EXPECT_FLOAT_EQ(entry(7)->overdrawFactor, 0.01f);
    EXPECT_FLOAT_EQ(entry(8)->overdrawFactor, 1.0f);
    for (int i = 0; i < 9; i++) {
      const float f = entry(i)->overdrawFactor;
      EXPECT_GE(f, 0.01f);
      EXPECT_LE(f, 1.0f);
      if (i > 0 && i < 8) {
        EXPECT_LE(f, entry(i - 1)->overdrawFactor) << i;
      }
      EXPECT_FLOAT_EQ(entry(i)->lodTarget, complexity < 10.0f ? targets[i] * f : targets[i]) << i;
    }
    lists_->ClearLists();
  }
}

// A transparent level whose first material is drawn with one of the shaders 7, 8 and 30 sorts
// as if it were farther than everything else; another shader, or a shape without the
// transparency flag, sorts by its depth.
TEST_F(DrawLists, AlphaLevelsOfTheFarShadersAreDrawnFirst) {
  for (const int kind : {7, 8, 30, 6}) {
    SCOPED_TRACE(kind);
    Ref<LODShape> far = Model("far", {{1, 10}});
    Ref<LODShape> unflagged = Model("unflagged", {{1, 10}});
    Ref<TexMaterial> material = new TexMaterial();
    material->SetPixelShaderID(static_cast<PixelShaderID>(kind));
    for (LODShape* shape : {far.GetRef(), unflagged.GetRef()}) {
      ShapeSection section;
      section.SetMaterial(material.GetRef());
      shape->LevelRef(0)->GetShape()->Sections().Add(section);
    }
    far->SetSpecial(far->Special() | 0x100);
    unflagged->SetSpecial(unflagged->Special() & ~0x100);
    scene_->BeginDrawFrame();
    objects_.clear();
    Ref<LODShape> plain = Model("plain", {{1, 10}});
    Add(plain, 2, "middle", Vector3(0, 0, 40));
    Add(far, 2, "shader", Vector3(0, 0, 5));
    Add(plain, 2, "farthest", Vector3(0, 0, 60));
    Add(unflagged, 2, "unflagged", Vector3(0, 0, 3));
    scene_->PrepareDrawLists(*lists_);
    using V = std::vector<std::string>;
    const bool first = kind != 6;
    EXPECT_EQ(Names(lists_->alphaObjects), first ? (V{"shader", "farthest", "middle", "unflagged"})
                                                 : (V{"farthest", "middle", "shader", "unflagged"}));
    const SortObject& shader = *static_cast<SortObject*>(objects_[1]->GetDrawRecord());
    EXPECT_NEAR(shader.depthKey, 5.0f - 0.1f * shader.radius + (first ? scene_->GetDrawDistance() : 0.0f), 1e-3f);
    lists_->ClearLists();
  }
}

TEST_F(DrawLists, EntriesNotQueuedThisFrameLeaveTheListAndTheirObject) {
  Ref<LODShape> plain = Model("plain", {{1, 10}});
  PassObject* kept = Add(plain, -3, "kept", Vector3(0, 0, 10));
  PassObject* gone = Add(plain, -3, "gone", Vector3(0, 0, 20));
  scene_->BeginDrawFrame();
  PositionRecord at;
  at.transform = Matrix4P(M3Identity, kept->Position());
  scene_->QueueObjectForDraw(kept, nullptr, -1, -1, 0, 100.0f, at, kept);
  scene_->PrepareDrawLists(*lists_);
  ASSERT_EQ(scene_->DrawList().Size(), 1);
  EXPECT_EQ(scene_->DrawList()[0]->GetObject(), kept);
  EXPECT_EQ(gone->GetDrawRecord(), nullptr);
  EXPECT_EQ(Names(lists_->nearOpaque), (std::vector<std::string>{"kept"}));
  EXPECT_EQ(scene_->DrawList()[0]->matrixSlot, -1);
  // After the passes the lists let go of their entries (keeping their room), and the objects
  // held for the frame go.
  const int room = lists_->nearOpaque.MaxSize();
  const int before = scene_->DrawList()[0]->RefCounter();
  scene_->DrawObjectThisFrame(gone);
  scene_->ClearDrawLists(*lists_);
  EXPECT_EQ(lists_->nearOpaque.Size(), 0);
  EXPECT_EQ(lists_->nearOpaque.MaxSize(), room);
  EXPECT_EQ(scene_->DrawList()[0]->RefCounter(), before - 1);
  EXPECT_EQ(scene_->FrameObjects().Size(), 0);
}

// The near plane moves out to the nearest geometry (along the corner rays' factor k), is
// limited by 10 m, and never comes in.
TEST_F(DrawLists, TheNearPlaneFollowsTheNearestGeometryAndNeverComesIn) {
  Ref<LODShape> plain = Model("plain", {{1, 10}}, 0.05f);
  Camera& camera = *scene_->GetCamera();
  // Zoomed to a tenth of the default: the preferred near plane 0.67 is cut to 0.5.
  camera.SetPerspective(0.07f, 1000.0f, 0.1f, 0.075f, 100.0f, 70.0f, 30.0f);
  camera.UpdateProjection(&engine_);
  Add(plain, -3, "wall", Vector3(0, 0, 0.3f));
  scene_->PrepareDrawLists(*lists_);
  const float k = 1.0f / std::sqrt(0.1f * 0.1f + 0.075f * 0.075f + 1.0f);
  EXPECT_NEAR(camera.Near(), 0.3f * k, 1e-5f);
  EXPECT_FLOAT_EQ(camera.Far(), 1000.0f);

  // Nothing near and no ground: the limit of 10 m.
  scene_->BeginDrawFrame();
  camera.SetPerspective(0.07f, 1000.0f, 1.0f, 0.75f, 100.0f, 70.0f, 30.0f);
  camera.UpdateProjection(&engine_);
  scene_->PrepareDrawLists(*lists_);
  EXPECT_FLOAT_EQ(camera.Near(), 10.0f);

  // A camera whose own near plane lies farther keeps it.
  scene_->BeginDrawFrame();
  camera.SetClipRange(12.0f, 1000.0f, 100.0f, 70.0f, 30.0f);
  scene_->PrepareDrawLists(*lists_);
  EXPECT_FLOAT_EQ(camera.Near(), 12.0f);
}

// A world link naming the camera's object and whether a camera effect holds the view.
class NearPlaneLink final : public SceneWorldLink {
public:
  float ViewDistance() const override { return 1000.0f; }
  float DetailFadeDistance() const override { return 100.0f; }
  void UpdateViewDistance() override {}
  void UpdateDistances() override {}
  Object* CameraObject() const override { return object; }
  bool CameraEffectActive() const override { return effect; }
  Object* object = nullptr;
  bool effect = false;
};

// Geometry nearer than the preferred near plane holds it back only as far as half the
// distance to the first object along the lower view edge; with nothing there (or only the
// camera's own object) the preferred distance holds.
TEST_F(DrawLists, TheObjectsAlongTheLowerViewEdgeLimitTheNearPlane) {
  Landscape land{nullptr, nullptr};
  land.Init(64, 64, 64, 64, 10.0f);
  land.InitTerrainGrid(64, 10.0f);
  scene_->SetLandscape(&land);
  Ref<LODShape> plain = Model("plain", {{1, 10}}, 0.05f);
  Camera& camera = *scene_->GetCamera();
  const Vector3 eye(100.0f, 5.0f, 100.0f);
  camera.SetTransform(Matrix4P(M3Identity, eye));
  // Zoomed in: the preferred near plane q is 0.5.
  camera.SetPerspective(0.07f, 1000.0f, 0.1f, 0.075f, 100.0f, 70.0f, 30.0f);
  camera.UpdateProjection(&engine_);
  // A 1 m box whose top the lower view edge enters 0.7 m from the camera.
  const Vector3 down = Vector3(0.0f, -0.075f, 0.07f).Normalized();
  const Vector3 entry = eye + down * 0.7f;
  Ref<LODShape> boxModel = landscape_test::ModelOf(
      "box", {{landscape_test::BoxGeometry({{{-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}}}), Resolution::kGeometry}});
  int x, z;
  land.ObjectCellOf(entry, x, z);
  Ref<Object> box = new Object(boxModel, 1, ObjectId::Static(x, z, 1), true);
  box->SetTransform(Matrix4P(M3Identity, entry - Vector3(0.0f, 1.0f, 0.0f)));
  NearPlaneLink link;
  scene_->SetWorldLink(&link);
  const float k = 1.0f / std::sqrt(0.1f * 0.1f + 0.075f * 0.075f + 1.0f);
  bool filed = false;
  struct Case {
    const char* name;
    bool filed, own, effect;
    float nearest;
  };
  for (const Case& c : {
           Case{"nothing along the edge", false, false, false, 0.5f},
           Case{"the box", true, false, false, 0.35f},
           Case{"the camera's own box", true, true, false, 0.5f},
           Case{"the box under a camera effect", true, true, true, 0.35f},
       }) {
    if (c.filed && !filed) land.AddObject(box);
    filed = filed || c.filed;
    link.object = c.own ? box.GetRef() : nullptr;
    link.effect = c.effect;
    scene_->BeginDrawFrame();
    camera.SetClipRange(0.07f, 1000.0f, 100.0f, 70.0f, 30.0f);
    Add(plain, -3, "wall", Vector3(0, 0, 0.3f));
    scene_->PrepareDrawLists(*lists_);
    EXPECT_NEAR(camera.Near(), c.nearest * k, 1e-4f) << c.name;
  }
  scene_->SetWorldLink(nullptr);
  scene_->SetLandscape(nullptr);
}

// The ground and the sea below the corners of the near plane hold a camera close over them
// back (0.8 x the corner hit along the view axis); a zoomed camera's three rays in front meet
// the terrain only, not the sea.
TEST_F(DrawLists, TheTerrainAndTheSeaInFrontLimitTheNearPlane) {
  Landscape land{nullptr, nullptr};
  land.Init(64, 64, 64, 64, 10.0f);
  land.InitTerrainGrid(64, 10.0f);
  scene_->SetLandscape(&land);
  Camera& camera = *scene_->GetCamera();
  struct Case {
    const char* name;
    bool sea;          // the ground 50 m down under a sea at 0, else flat ground at 0
    float height;      // of the camera
    bool zoomed;       // vertical extent 0.075 instead of 0.75
    float nearest;
  };
  // Unzoomed 1 m up: the lower corners (1, 0.75 down, 1) meet the surface 0.2 m below their
  // start 0.4267 m along, 0.2667 along the axis; x 0.8. Zoomed 0.5 m up: the start lies below
  // the surface (T = 0); of the rays in front, (0, -0.1, 0.07) meets the ground first, at
  // 0.6104 m: m = 0.95 x 0.6104 / e with e = 1.4656; over the sea none meets anything and m is
  // q = 0.5.
  const Case cases[] = {
      {"ground below the corners", false, 1.0f, false, 0.21333f},
      {"sea below the corners", true, 1.0f, false, 0.21333f},
      {"ground in front of a zoomed camera", false, 0.5f, true, 0.39567f},
      {"sea in front of a zoomed camera", true, 0.5f, true, 0.5f},
  };
  for (const Case& c : cases) {
    for (int x = 0; x <= 64; x++) {
      for (int z = 0; z <= 64; z++) land.SetHeight(x, z, c.sea ? -50.0f : 0.0f);
    }
    land.SetSeaLevel(c.sea ? 0.0f : -100.0f);
    scene_->BeginDrawFrame();
    camera.SetTransform(Matrix4P(M3Identity, Vector3(300.0f, c.height, 300.0f)));
    camera.SetPerspective(0.07f, 1000.0f, c.zoomed ? 0.1f : 1.0f, c.zoomed ? 0.075f : 0.75f, 100.0f, 70.0f, 30.0f);
    camera.UpdateProjection(&engine_);
    scene_->PrepareDrawLists(*lists_);
    EXPECT_NEAR(camera.Near(), c.nearest, 2e-3f) << c.name;
  }
  scene_->SetLandscape(nullptr);
}

// Pass 3 and pass 4 draw in their own depth ranges and clip values, and give both back.
TEST_F(DrawLists, LatePassesSetAndRestoreTheirDepthRangesAndClipValues) {
  Ref<LODShape> plain = Model("plain", {{1, 10}});
  Add(plain, 3, "three", Vector3(0, 0, 5));
  Add(plain, 4, "four", Vector3(0, 0, 3));
  scene_->SetNearObjectDistance(100.0f);
  scene_->PrepareDrawLists(*lists_);
  Camera& camera = *scene_->GetCamera();
  camera.SetClipRange(0.5f, 900.0f, 40.0f, 30.0f, 20.0f);
  engine_.ClearCalls();
  log_.clear();

  scene_->DrawLatePasses(*lists_);
  EXPECT_EQ(DepthRanges(), (std::vector<std::string>{"depthRange 0.00301 0.01", "depthRange 0.011 0.999",
                                                     "depthRange 0 0.003", "depthRange 0.011 0.999"}));
  // Pass 3: near 0.01, far 110, the near-object distance and min(it, 70); pass 4 near 0.1 and
  // far 100 in its own projection of a quarter of the configured field of view.
  const float fovLeft = engine_.GetUIArea().fovLeft;
  char four[200];
  std::snprintf(four, sizeof four, "draw four near=0.1 far=100 aux=100,70 left=%g pass=2 recorded=0 receiving=1",
                0.25f * fovLeft);
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "draw three near=0.01 far=110 aux=100,70 left=1 pass=1 recorded=0 receiving=1", four}));
  // Recorded, they are drawn as recordings; without the shadow buffers they receive no shadows.
  for (auto [mode, shadows] : {std::pair{1, true}, std::pair{0, false}}) {
    log_.clear();
    scene_->DrawPass3(*lists_, lists_->pass3Recording, shadows, mode);
    scene_->DrawPass4(*lists_, lists_->pass4Recording, mode, shadows);
    ASSERT_EQ(log_.size(), 2u);
    EXPECT_NE(log_[0].find(" pass=1 recorded=1 receiving=0"), std::string::npos) << log_[0];
    EXPECT_NE(log_[1].find(" pass=2 recorded=1 receiving=0"), std::string::npos) << log_[1];
  }
  // The passes over the lists hand their draws the record too: recorded while the near lists
  // are recorded, receiving shadows when drawn at once.
  log_.clear();
  DrawSortedList(*scene_, lists_->pass3Objects, 0);
  DrawSortedList(*scene_, lists_->pass3Objects, 2);
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_NE(log_[0].find(" pass=0 recorded=1 receiving=0"), std::string::npos) << log_[0];
  EXPECT_NE(log_[1].find(" pass=0 recorded=0 receiving=1"), std::string::npos) << log_[1];
  EXPECT_FLOAT_EQ(camera.Near(), 0.5f);
  EXPECT_FLOAT_EQ(camera.Far(), 900.0f);
  EXPECT_FLOAT_EQ(camera.AuxA(), 40.0f);
  EXPECT_FLOAT_EQ(camera.AuxB(), 30.0f);
  EXPECT_FLOAT_EQ(camera.AuxC(), 20.0f);
  EXPECT_FLOAT_EQ(camera.Left(), 1.0f);
  EXPECT_FLOAT_EQ(camera.Top(), 0.75f);
}

TEST_F(DrawLists, AnEmptyLatePassMarksItsRangeAndDrawsNothing) {
  scene_->PrepareDrawLists(*lists_);
  lists_->pass3Recording.Set(-1, -1);
  scene_->RecordCommandBuffers(*lists_, false, 1);
  EXPECT_EQ(lists_->pass3Recording.first, 0);
  EXPECT_EQ(lists_->pass3Recording.end, 0);
  EXPECT_EQ(lists_->pass4Recording.first, 0);
  EXPECT_TRUE(DepthRanges().empty());
  scene_->DrawLatePasses(*lists_);
  EXPECT_TRUE(DepthRanges().empty());
  EXPECT_TRUE(log_.empty());
}

// An object of pass 3 that may decline its pass shadow.
class PassShadowObject : public PassObject {
public:
  PassShadowObject(LODShape* shape, std::string name, bool wants)
      : PassObject(shape, 3, std::move(name), nullptr), wants_(wants) {}
  bool WantsPassShadow(int level, bool flag, float& a, float& b) const override {
    a = b = 1.0f;
    return wants_;
  }

private:
  bool wants_;
};

// Recorded with its shadow volumes, pass 3 draws the volume of every object that wants one,
// on the immediate buffer inside the shadow target.
TEST_F(DrawLists, PassThreeDrawsTheShadowsItsObjectsWant) {
  Ref<LODShape> volume = Model("volume", {{1, 10}, {10000, 4}});
  std::vector<Ref<Object>> held;
  for (const auto& [name, wants, z] : {std::tuple{"wants", true, 5.0f}, std::tuple{"declines", false, 6.0f}}) {
    Ref<PassShadowObject> o = new PassShadowObject(volume, name, wants);
    const Vector3 p(0, 0, z);
    o->SetPosition(p);
    PositionRecord at;
    at.transform = Matrix4P(M3Identity, p);
    scene_->QueueObjectForDraw(o.GetRef(), nullptr, -1, -1, 0, p.SquareSize(), at, o.GetRef());
    held.push_back(o);
  }
  scene_->PrepareDrawLists(*lists_);
  ASSERT_EQ(lists_->pass3Objects.Size(), 2);
  for (int i = 0; i < 2; i++) ASSERT_EQ(lists_->pass3Objects[i]->shadowVolumeLevel, 1);
  engine_.ClearCalls();
  scene_->DrawPass3(*lists_, lists_->pass3Recording, true, 1);
  int volumes = 0;
  for (const std::string& c : engine_.Calls()) volumes += c.rfind("shadowVolume -1", 0) == 0 ? 1 : 0;
  EXPECT_EQ(volumes, 1);
  lists_->ClearLists();
}

// The shadow-volume pass draws consecutive entries of one shape and one shadow level as one
// instanced run; another shape, another level or an entry without a volume ends the run.
TEST_F(DrawLists, AShadowVolumeRunEndsAtAnotherShapeLevelOrAGap) {
  Ref<LODShape> a = Model("a", {{1, 10}, {10000, 4}, {10010, 2}});
  Ref<LODShape> b = Model("b", {{1, 10}, {10000, 4}});
  ASSERT_EQ(a->FirstShadowVolume(), 1);
  engine_.Name(a->LevelRef(1)->GetShape(), "a1");
  engine_.Name(a->LevelRef(2)->GetShape(), "a2");
  engine_.Name(b->LevelRef(1)->GetShape(), "b1");
  const struct {
    LODShape* shape;
    int level;
  } entries[] = {{a, 1}, {a, 1}, {b, 1}, {a, 1}, {a, kLevelNone}, {a, 1}, {a, 2}, {a, 1}};
  for (const auto& e : entries) {
    Ref<SortObject> entry = new SortObject();
    entry->SetObject(new PassObject(e.shape, -3, "v", nullptr));
    entry->shape = e.shape;
    entry->shadowVolumeLevel = static_cast<int8_t>(e.level);
    entry->position.transform = Matrix4P(M3Identity, Vector3(0, 0, 10));
    lists_->shadowVolumeCasters.Add(entry);
  }
  engine_.ClearCalls();
  scene_->DrawShadowVolumes(*lists_);
  std::vector<std::string> runs;
  for (const std::string& c : engine_.ModelCalls()) {
    if (c.rfind("shadowVolume", 0) == 0) runs.push_back(c);
  }
  EXPECT_EQ(runs, (std::vector<std::string>{"shadowVolumes -1 a1 count=2", "shadowVolumes -1 b1 count=1",
                                            "shadowVolumes -1 a1 count=1", "shadowVolumes -1 a1 count=1",
                                            "shadowVolumes -1 a2 count=1", "shadowVolumes -1 a1 count=1"}));
  lists_->ClearLists();
}

// The frame's lighting step moves the shadow cache on a frame; the shadow reset empties it.
TEST_F(DrawLists, TheFrameLightingStepsTheShadowCache) {
  ShadowCache& cache = scene_->GetShadowCache();
  const int frame = cache.Frame();
  scene_->BeginFrameLighting();
  scene_->BeginFrameLighting();
  EXPECT_EQ(cache.Frame(), frame + 2);
  const int clears = cache.Clears();
  scene_->ResetShadows();
  EXPECT_EQ(cache.Clears(), clears + 1);
}

// Toward night (here the sun's half of the blend) the ambient is lifted until the diffuse is at
// most 10 times it; in full day it stays. A channel without ambient stays dark and leaves the
// others as the lit channels decide.
TEST_F(DrawLists, TheFrameAmbientKeepsTheDiffuseWithinTenTimesItAtNight) {
  SunMoonLight& light = *scene_->GetSunMoonLight();
  struct Case {
    Color ambient, diffuse;
    float dayFactor;
  } cases[] = {{Color(0.02f, 0.05f, 0.1f, 1), Color(1, 1, 1, 1), 0.5f},
               {Color(0.02f, 0.05f, 0.1f, 1), Color(1, 1, 1, 1), 1.0f},
               {Color(0.3f, 0.3f, 0.3f, 1), Color(1, 1, 1, 1), 0.5f},
               {Color(0.0f, 0.05f, 0.1f, 1), Color(1, 1, 1, 1), 0.5f}};
  for (const Case& c : cases) {
    light.SetMainLight(c.ambient, c.diffuse, Color(1, 1, 1, 1), c.dayFactor);
    const Color a = light.GetAmbient(), d = light.GetDiffuse();
    float m = 0.0f;
    if (a.r > 0.0f) m = std::fmax(m, d.r / a.r);
    m = std::fmax(m, std::fmax(d.g / a.g, d.b / a.b));
    const float boost = m > 10.0f ? m / 10.0f : 1.0f;
    const float w = light.GetSunWeight();
    ASSERT_EQ(w, c.dayFactor);
    const Color expected = a * (boost * (1.0f - w) + w);
    scene_->BeginFrameLighting();
    const Color& got = scene_->GetFrameAmbient();
    SCOPED_TRACE(::testing::Message() << c.ambient.r << " " << c.dayFactor);
    EXPECT_NEAR(got.r, expected.r, 1e-6f);
    EXPECT_NEAR(got.g, expected.g, 1e-6f);
    EXPECT_NEAR(got.b, expected.b, 1e-6f);
    EXPECT_NEAR(got.a, expected.a, 1e-6f);
    EXPECT_EQ(scene_->GetFrameDiffuse().g, d.g);
  }
}

TEST_F(DrawLists, NearestShadowCasterDepthAlongTheLight) {
  // No caster at all: the largest float.
  scene_->PrepareDrawLists(*lists_);
  EXPECT_EQ(scene_->NearestShadowCasterDepth(*lists_, 2), 3.4028235e38f);
  EXPECT_EQ(scene_->NearestShadowCasterDepth(*lists_, 2), FLT_MAX);

  Ref<LODShape> buffer = Model("buffer", {{1, 10}, {11000, 4}});
  scene_->BeginDrawFrame();
  Add(buffer, -3, "a", Vector3(0, 0, 30));
  Add(buffer, -3, "b", Vector3(5, 0, 20));
  scene_->PrepareDrawLists(*lists_);
  ASSERT_EQ(lists_->shadowBufferCasters.Size(), 2);
  const Vector3& light = scene_->GetSunMoonLight()->LightDirection();
  float expected = FLT_MAX;
  for (int i = 0; i < 2; i++) {
    const SortObject& e = *lists_->shadowBufferCasters[i];
    expected = std::fmin(expected, light.DotProduct(e.position.transform.Position()) - e.radius);
  }
  EXPECT_FLOAT_EQ(scene_->NearestShadowCasterDepth(*lists_, 1), expected);
  // A cascade that no caster reaches.
  for (int i = 0; i < 2; i++) lists_->shadowBufferCasters[i]->cascadeMask = 1;
  EXPECT_EQ(scene_->NearestShadowCasterDepth(*lists_, 1), FLT_MAX);
  // The cascade's casters are drawn into the shadow map; the others are not.
  lists_->shadowBufferCasters[1]->cascadeMask = 2;
  log_.clear();
  scene_->DrawShadowCasters(*lists_, 1);
  EXPECT_EQ(log_, (std::vector<std::string>{"caster " + static_cast<PassObject*>(
                                                            lists_->shadowBufferCasters[1]->GetObject())
                                                            ->Name()}));
}

// The passes of a frame draw their lists in the landscape's order; the opaque lists within the
// shadow range receive shadows.
TEST_F(DrawLists, PassesDrawTheirListsInOrder) {
  Ref<LODShape> plain = Model("plain", {{1, 10}});
  Add(plain, 1, "surface", Vector3(0, 0, 5));
  Add(plain, -3, "nearOpaque", Vector3(0, 0, 10));
  Add(plain, -3, "farOpaque", Vector3(0, 0, 150));
  Add(plain, 0, "nearSemi", Vector3(0, 0, 20));
  Add(plain, 2, "alpha", Vector3(0, 0, 30));
  scene_->PrepareDrawLists(*lists_);
  log_.clear();
  scene_->DrawSurfaceObjects(*lists_);
  scene_->DrawNearOpaque(*lists_);
  scene_->DrawFarOpaque(*lists_);
  scene_->DrawAlphaObjects(*lists_);
  std::vector<std::string> names;
  for (const std::string& line : log_) names.push_back(line.substr(5, line.find(' ', 5) - 5));
  EXPECT_EQ(names, (std::vector<std::string>{"surface", "nearOpaque", "farOpaque", "nearSemi", "alpha"}));
}

// A level that is held but not loaded (and not loaded on request).
class UnloadedLevel : public ShapeRef {
public:
  explicit UnloadedLevel(Shape* shape) : ShapeRef(shape) {}
  void Lock() override {}
  void Unlock() override {}
  bool IsLocked() const override { return false; }
  bool IsLoaded() const override { return false; }
  bool Request(bool) override { return false; }
};

// An object that counts against the limit of transparent objects drawn in full.
class LimitedObject : public Object {
public:
  explicit LimitedObject(LODShape* shape) : Object(shape, 1, ObjectId(), true) {}
  bool IsAlphaLimited() const override { return true; }
};

// An object that writes the levels it draws.
class LevelObject : public Object {
public:
  LevelObject(LODShape* shape, std::vector<int>* levels) : Object(shape, 1, ObjectId(), true), levels_(levels) {}
  void DrawLevel(int, int level, uint32_t, uint32_t, const DrawParameters&, float, float, const Matrix4P&,
                 const ProxyDrawContext*) override {
    levels_->push_back(level);
  }

private:
  std::vector<int>* levels_;
};

// An on-surface entry whose drawn level is not loaded is drawn at the loaded level nearest in
// faces.
TEST_F(DrawLists, SurfaceEntriesFallBackToALoadedLevel) {
  Ref<LODShape> decal = Model("decal", {{1, 10}, {2, 4}});
  Ref<Shape> fine = new Shape;
  fine->Faces().Add({0, 0, 0});
  Ref<UnloadedLevel> unloaded = new UnloadedLevel(fine.GetRef());
  Ref<LODShape> partly = new LODShape("partly", 1000.0f);
  partly->AddLevelRef(unloaded.GetRef(), 1.0f);
  partly->AddShape(decal->LevelRef(1)->GetShape(), 2.0f);
  std::vector<int> levels;
  for (LODShape* shape : {decal.GetRef(), partly.GetRef()}) {
    Ref<SortObject> entry = new SortObject();
    entry->SetObject(new LevelObject(shape, &levels));
    entry->shape = shape;
    entry->drawnLevel = 0;
    entry->position.transform = Matrix4P(M3Identity, Vector3(0, 0, 10));
    lists_->surfaceObjects.Add(entry);
  }
  // An entry without a level is not drawn, and said so in the log.
  Ref<SortObject> invisible = new SortObject();
  invisible->SetObject(new LevelObject(decal.GetRef(), &levels));
  invisible->shape = decal.GetRef();
  invisible->drawnLevel = kLevelNone;
  lists_->surfaceObjects.Add(invisible);
  test_support::RecordingFrameFunctions log;
  scene_->DrawSurfaceObjects(*lists_);
  EXPECT_EQ(levels, (std::vector<int>{0, 1}));
  EXPECT_EQ(log.Logs(), (std::vector<std::string>{"Invisible?"}));
  lists_->ClearLists();
}

// Only the nearest alpha-limited objects are exempt: with shading quality 5, twenty.
TEST_F(DrawLists, TheAlphaLimitCutsAfterTheNearestLimitedEntries) {
  // The plain object counts against no limit; a list of none cuts at its length.
  SceneDrawList list;
  EXPECT_EQ(scene_->AlphaLimitCut(list), 0);
  scene_->SetShadingQuality(5.0f);
  Ref<LODShape> plain = Model("plain", {{1, 10}});
  for (int i = 0; i < 3; i++) {
    Ref<SortObject> e = new SortObject();
    e->SetObject(new PassObject(plain, 2, "x", nullptr));
    list.Add(e);
  }
  EXPECT_EQ(scene_->AlphaLimitCut(list), 3);
  // Limited objects count from the near end (the list's end): with 25 of them behind the three
  // plain ones, the cut falls at the 20th nearest, and the five farther ones and the plain ones
  // are beyond the limit.
  for (int i = 0; i < 25; i++) {
    Ref<SortObject> e = new SortObject();
    e->SetObject(new LimitedObject(plain));
    e->drawnLevel = kLevelNone;
    list.Add(e);
  }
  EXPECT_EQ(scene_->AlphaLimitCut(list), 3 + 5);
  // The pass sets the flags (nothing is drawn: the entries have no level).
  SceneDrawLists lists;
  for (int i = 0; i < list.Size(); i++) {
    list[i]->drawnLevel = kLevelNone;
    lists.alphaObjects.Add(list[i]);
  }
  scene_->DrawAlphaObjects(lists);
  for (int i = 0; i < list.Size(); i++) EXPECT_EQ(list[i]->beyondAlphaLimit, i < 8 ? 1 : 0) << i;
  // Shading quality 50 exempts forty: all 25 limited ones and the plain ones farther.
  scene_->SetShadingQuality(50.0f);
  EXPECT_EQ(scene_->AlphaLimitCut(list), 3);
}

TEST(SortCompare, TransitionOrderPutsDifferingBytesFirst) {
  Ref<SortObject> steady = new SortObject(), moving = new SortObject(), none = new SortObject();
  steady->transition[0] = steady->transition[1] = 2;
  moving->transition[0] = 3;
  moving->transition[1] = 1;
  none->transition[0] = none->transition[1] = -1;
  EXPECT_EQ(TransitionClass(*moving), 0);
  EXPECT_EQ(TransitionClass(*steady), 1);
  EXPECT_EQ(TransitionClass(*none), 2);
  Ref<SortObject> records[3] = {none, steady, moving};
  QSort(records, 3, CompareShapeLevelCarried);
  EXPECT_EQ(records[0].GetRef(), moving.GetRef());
  EXPECT_EQ(records[1].GetRef(), steady.GetRef());
  EXPECT_EQ(records[2].GetRef(), none.GetRef());
  // Within one class the level-of-detail target descending.
  Ref<SortObject> big = new SortObject(), small = new SortObject();
  big->lodTarget = 10.0f;
  small->lodTarget = 1.0f;
  EXPECT_LT(CompareShapeLevelCarried(big, small), 0);
  EXPECT_EQ(CompareShapeLevelCarried(big, big), 0);
}

TEST(SortCompare, CasterOrdersKeepShapesTogetherWithTheShadowLevelDescending) {
  int shapes[2];
  std::vector<Ref<SortObject>> r;
  const int records[5][2] = {{0, 1}, {1, 3}, {0, 4}, {1, 2}, {0, 2}};
  for (const auto& s : records) {
    Ref<SortObject> e = new SortObject();
    e->shape = reinterpret_cast<LODShape*>(&shapes[s[0]]);
    e->shadowBufferLevel = e->shadowVolumeLevel = static_cast<int8_t>(s[1]);
    r.push_back(e);
  }
  for (auto compare : {CompareShapePassALevel, CompareShapePassBLevel}) {
    std::vector<Ref<SortObject>> sorted = r;
    QSort(sorted.data(), static_cast<int>(sorted.size()), compare);
    std::vector<int> levels;
    for (const auto& e : sorted) levels.push_back(e->shadowBufferLevel);
    EXPECT_EQ(levels, (std::vector<int>{4, 2, 1, 3, 2}));
  }
}

TEST(SortCompare, LightsByBrightnessOverSquaredDistance) {
  const Color white(1, 1, 1, 1);
  Ref<Light> near = new LightPoint(white, white), far = new LightPoint(white, white), at = new LightPoint(white, white);
  near->SetPosition(Vector3(0, 0, 10));
  far->SetPosition(Vector3(0, 0, 20));
  at->SetPosition(Vector3(0, 0, 0));
  const CompareLightsForCamera order{Vector3(0, 0, 0)};
  EXPECT_LT(order(near, far), 0);
  EXPECT_GT(order(far, near), 0);
  EXPECT_EQ(order(near, near), 0);
  // A light at the reference point itself comes before every light at a distance.
  EXPECT_LT(order(at, near), 0);
  // Outside the sphere the reference is the sphere's surface point nearest the camera.
  const CompareLightsForSphere sphere(Vector3(0, 0, 30), 5.0f, Vector3(0, 0, 0));
  EXPECT_FLOAT_EQ(sphere.order.reference.z, 25.0f);
  EXPECT_LT(sphere(far, near), 0);
  const CompareLightsForSphere inside(Vector3(0, 0, 1), 5.0f, Vector3(0, 0, 0));
  EXPECT_FLOAT_EQ(inside.order.reference.z, 0.0f);
}

TEST(SortCompare, GeneralOrdersAndHelpers) {
  struct Record {
    int32_t a, b;
    float third;
    int32_t d;
    float fifth;
  };
  Record x{0, 0, 1.0f, 0, 5.0f}, y{0, 0, 2.0f, 0, 4.0f};
  EXPECT_GT(CompareThirdFloatDescending(x, y), 0);
  EXPECT_LT(CompareFifthFloatDescending(x, y), 0);
  struct Named {
    RStringCT name;
    int value;
  };
  Named p{RStringCT("Alpha"), 0}, q{RStringCT("beta"), 0}, r{RStringCT(), 0};
  EXPECT_LT(CompareNamesNoCase(p, q), 0);
  EXPECT_EQ(CompareNamesNoCase(p, Named{RStringCT("ALPHA"), 1}), 0);
  EXPECT_LT(CompareNamesNoCase(r, p), 0);
  EXPECT_EQ(PositiveModulo(-1, 5), 4);
  EXPECT_EQ(PositiveModulo(5, 5), 0);
  EXPECT_EQ(PositiveModulo(7, 5), 2);
  Vector3 polygon[3] = {Vector3(2, 4, 2), Vector3(1, 1, 4), Vector3(-3, 6, 3)};
  ProjectPolygon(polygon, 3);
  EXPECT_FLOAT_EQ(polygon[0].x, 1.0f);
  EXPECT_FLOAT_EQ(polygon[0].y, 2.0f);
  EXPECT_FLOAT_EQ(polygon[0].z, 2.0f);
  EXPECT_FLOAT_EQ(polygon[1].y, 0.25f);
  EXPECT_FLOAT_EQ(polygon[2].x, -1.0f);
}

namespace threaded_passes {

// One near opaque pass of twelve objects of a textured model, with the drawing jobs on three
// workers or at once: the objects whose meshes were begun (in the record's order, which is the
// jobs' order), the instanced draws, and every model line without its context. With
// `instanceable` the model's level may be drawn instanced.
struct PassRecord {
  std::vector<std::string> meshes;
  std::vector<std::string> instanced;
  std::vector<std::string> lines;
  std::vector<int> contexts;
};

PassRecord DrawNearOpaquePass(bool threaded, bool instanceable = false) {
  Engine* previousEngine = TheEngine;
  Scene* previousScene = TheScene;
  const bool previousThreaded = ThreadedDrawing;
  PassRecord record;
  ScreenRecording engine;
  TheEngine = &engine;
  MicroJobManager pool;
  {
    Scene scene(&engine);
    TheScene = &scene;
    if (threaded) {
      pool.CreateThreads(3);
      SetDrawJobPool(&pool);
    }
    ThreadedDrawing = threaded;
    Camera& camera = *scene.GetCamera();
    camera.SetTransform(M4Identity);
    camera.SetPerspective(0.07f, 1000.0f, 1.0f, 0.75f, 100.0f, 70.0f, 30.0f);
    camera.UpdateProjection(&engine);
    Ref<LODShape> model = new LODShape("box.p3d", 1000.0f);
    Ref<Shape> level = new Shape;
    level->Data().uv[0].SetRange(0, 0, 1, 1);
    for (const Vector3& p : {Vector3(-1, -1, 0), Vector3(1, -1, 0), Vector3(0, 1, 0)}) {
      level->AddVertex(p, Vector3(0, 1, 0), 0, 0, 0);
    }
    ShapeSection section;
    section.texture = LoadTextureByName("#(argb,8,8,3)color(0.5,0.5,0.5,1)");
    section.texture->LoadHeaders();
    section.areaOverTex[0] = 1.0f;
    section.end = level->Faces().Add({0, 1, 2});
    level->Sections().Add(section);
    level->RecalculateBounds();
    level->SetCanBeInstanced(instanceable);
    model->AddShape(level, 1.0f);
    model->SetBox(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    model->CalculateBoundingSphere(true);
    engine.Name(level.GetRef(), "box:0");
    std::vector<Ref<Object>> objects;
    for (int i = 0; i < 12; i++) {
      Ref<Object> o = new Object(model.GetRef(), 1, ObjectId(), true);
      engine.Name(o.GetRef(), "o" + std::to_string(i));
      const Vector3 p(static_cast<float>(i), 0, 10.0f + 3.0f * static_cast<float>(i));
      o->SetPosition(p);
      PositionRecord at;
      at.transform = Matrix4P(M3Identity, p);
      scene.QueueObjectForDraw(o.GetRef(), nullptr, 0, -1, 0, p.SquareSize(), at, o.GetRef());
      objects.push_back(o);
    }
    auto lists = std::make_unique<SceneDrawLists>();
    scene.PrepareDrawLists(*lists);
    EXPECT_EQ(lists->nearOpaque.Size(), 12);
    engine.ClearCalls();
    scene.DrawNearOpaque(*lists);
    for (const std::string& line : engine.ModelCalls()) {
      if (line.rfind("vb", 0) == 0) continue;
      std::istringstream in(line);
      std::string name, context, rest;
      in >> name >> context;
      std::getline(in, rest);
      record.lines.push_back(name + rest);
      if (name == "beginMesh") {
        std::istringstream words(rest);
        std::string levelName, objectName;
        words >> levelName >> objectName;
        record.meshes.push_back(objectName);
      }
      if (name == "beginMesh") record.contexts.push_back(std::stoi(context));
      if (name == "instances") record.instanced.push_back(name + rest);
    }
    lists.reset();
    ThreadedDrawing = previousThreaded;
    SetDrawJobPool(nullptr);
    pool.Stop();
  }
  TheScene = previousScene;
  TheEngine = previousEngine;
  return record;
}

TEST(ScenePasses, ThreadedAndImmediatePassesRecordTheSameCommandsInListOrder) {
  const PassRecord immediate = DrawNearOpaquePass(false);
  const PassRecord threaded = DrawNearOpaquePass(true);
  ASSERT_EQ(immediate.meshes.size(), 12u);
  // The list's order: one shape and level, so by coverage, the nearest first.
  for (int i = 0; i < 12; i++) EXPECT_EQ(immediate.meshes[i], "o" + std::to_string(i));
  EXPECT_EQ(threaded.meshes, immediate.meshes);
  EXPECT_EQ(threaded.lines, immediate.lines);
  for (int c : immediate.contexts) EXPECT_EQ(c, -1);
  for (int c : threaded.contexts) EXPECT_GE(c, 0);
  EXPECT_TRUE(immediate.instanced.empty());
}

// Consecutive entries of one shape whose level draws instanced become one instanced run, the
// same with threaded drawing on and off.
TEST(ScenePasses, ConsecutiveInstanceableEntriesAreDrawnAsOneRun) {
  const PassRecord immediate = DrawNearOpaquePass(false, true);
  const PassRecord threaded = DrawNearOpaquePass(true, true);
  EXPECT_EQ(immediate.instanced, (std::vector<std::string>{"instances box:0 count=12 mode=0"}));
  EXPECT_TRUE(immediate.meshes.empty());
  EXPECT_EQ(threaded.instanced, immediate.instanced);
  EXPECT_EQ(threaded.lines, immediate.lines);
}

}  // namespace threaded_passes

}  // namespace
