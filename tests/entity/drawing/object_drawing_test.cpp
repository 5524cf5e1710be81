// An object draws its level into the recording engine: the call logs of the normal draw (with
// hit marks and the software path), the instanced draw, the shadow draw and the proxies handed
// to the scene, and the scene's queries before it draws.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "../../config/config_test_support.hpp"
#include "config/files/param_file.hpp"
#include "d3d9/engine_recording.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/drawing/draw_record.hpp"
#include "entity/drawing/draw_services.hpp"
#include "entity/entity.hpp"
#include "entity/entity_type.hpp"
#include "model/animation/animation_holder.hpp"
#include "model/animation_context.hpp"
#include "entity/object.hpp"
#include "entity/object_subclasses.hpp"
#include "entity/object_typed.hpp"
#include "model/drawing/level_drawing.hpp"
#include "model/lod_shape.hpp"
#include "render_base/camera.hpp"
#include "render_base/light_list.hpp"
#include "render_base/texture_bank.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

using Log = std::vector<std::string>;

// The scene's side: one light per draw, a camera at the origin, proxies recorded.
class RecordingDrawServices : public ObjectDrawServices {
public:
  RecordingDrawServices() : previous_(SetObjectDrawServices(this)) { camera.SetTransform(M4Identity); }
  ~RecordingDrawServices() override { SetObjectDrawServices(previous_); }

  const Camera* GetCamera() const override { return &camera; }
  void SelectLights(LightList& lights, const Object* object, int level, const Vector3& position) override {
    Ref<LightPoint> light(new LightPoint());
    light->SetPosition(position);
    lights.Add(light.GetRef());
  }
  Matrix4P WorldToCamera() const override { return toCamera; }
  int ProxyLevel(const LODShape* shape, float distance2, float scale) const override { return 0; }
  void QueueProxy(Object* proxy, const Matrix4P& transform, int level, Object* parent) override {
    queued.push_back(proxy->GetShape()->GetName().CStr() + std::string(" level=") + std::to_string(level));
  }

  Camera camera;
  Matrix4P toCamera = M4Identity;
  std::vector<std::string> queued;

private:
  ObjectDrawServices* previous_;
};

class EngineScope {
public:
  explicit EngineScope(Engine* engine) : previous_(TheEngine) { TheEngine = engine; }
  ~EngineScope() { TheEngine = previous_; }

private:
  Engine* previous_;
};

// A quad at z = 10 in two sections, textures a.paa and b.paa.
Ref<Shape> MakeQuadLevel() {
  Ref<Shape> level = new Shape;
  level->Data().uv[0].SetRange(0, 0, 1, 1);
  for (const Vector3& p : {Vector3(-1, -1, 10), Vector3(1, -1, 10), Vector3(1, 1, 10), Vector3(-1, 1, 10)}) {
    level->AddVertex(p, Vector3(0, 1, 0), 0, 0, 0);
  }
  const int second = level->Faces().Add({0, 1, 2});
  (void)second;
  const int o = level->Faces().Add({0, 2, 3});
  ShapeSection a, b;
  a.texture = LoadTextureByName("a.paa");
  a.end = o;
  b.texture = LoadTextureByName("b.paa");
  b.beg = o;
  b.end = level->Faces().Bytes();
  level->Sections().Add(a);
  level->Sections().Add(b);
  level->RecalculateBounds();
  return level;
}

// An object whose damage record holds hit marks and whose skeleton poses two bones.
class DrawnObject : public Object {
public:
  explicit DrawnObject(LODShape* shape) : Object(shape, 1, ObjectId(), true) {}
  void AddHitMarks(int n) {
    SetTotalDamage(0.5f);
    // Each mark: position, 1 / radius², time.
    for (int i = 0; i < n; i++) {
      for (float v : {float(i), 0.0f, 0.0f, 1.0f, 0.0f}) damage_->recentHits.Add(v);
    }
  }
  bool GetBoneMatrices(const ObjectVisualState& state, int level, Matrix4P* out, int max, int& count) const override {
    count = bones;
    for (int i = 0; i < count; i++) out[i] = M4Identity;
    return bones > 0;
  }
  const Vector3* GetExtraDrawPoint() const override { return extra; }
  // The engine-skinned answers the last draw animated and undid its animation with.
  void Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) override {
    animatedSkinned = engineSkinned;
    Object::Animate(context, level, engineSkinned, parent, distance2);
  }
  void Deanimate(int level, bool engineSkinned) override { deanimatedSkinned = engineSkinned; }
  // A sequence of `frames` cells from row 1 of a 4 x 4 grid (none when 0).
  bool GetFrameSequence(int& ntieth, int& index, int& frameCount, bool& loop) const override {
    ntieth = 4;
    index = 1;
    frameCount = frames;
    loop = true;
    return frames > 0;
  }
  float GetAnimationPhase() const override { return phase; }
  float GetSpriteAngle() const override { return angle; }
  bool animatedSkinned = false, deanimatedSkinned = false;
  int bones = 0;
  int frames = 0;
  float phase = 0.0f, angle = 0.0f;
  const Vector3* extra = nullptr;
};

class ObjectDrawing : public ::testing::Test {
protected:
  ObjectDrawing() : scope_(&engine_), model_(new LODShape("tank.p3d", 1000.0f)) {
    level_ = MakeQuadLevel();
    model_->AddShape(level_, 1.0f);
    object_ = new DrawnObject(model_);
    engine_.Name(level_.GetRef(), "L");
    engine_.Name(object_.GetRef(), "tank");
  }

  Log DrawLevel(const DrawParameters& dp = DrawParameters(), float distance2 = 100.0f, int context = 0) {
    engine_.ClearCalls();
    object_->DrawLevel(context, 0, 0, 0, dp, 0, distance2, M4Identity, nullptr);
    return engine_.ModelCalls();
  }

  EngineRecording engine_;
  EngineScope scope_;
  RecordingDrawServices services_;
  Ref<LODShape> model_;
  Ref<Shape> level_;
  Ref<DrawnObject> object_;
};

const Log kNormalDraw = {
    "bones 0 none",
    "materialParams 0 f=1,1,1 p=0,0,0,0,0,0,0 c=1,1,1,0.5",
    "beginObject 0 tank xf=1,0,0|0,1,0|0,0,1|0,0,0 lights=1 d2=100 flags=0",
    "beginMesh 0 L tank flags=0 param=0",
    "section 0 L #0 tex=a.paa mat=- flags=0 param=0",
    "section 0 L #1 tex=b.paa mat=- flags=0 param=0",
    "endMesh 0",
};

TEST_F(ObjectDrawing, NoLevelDrawsNothing) {
  engine_.ClearCalls();
  object_->DrawLevel(0, 127, 0, 0, DrawParameters(), 0, 100.0f, M4Identity, nullptr);
  object_->DrawLevelInstanced(0, 127, M4Identity, 0, DrawParameters(), nullptr, 1, 0.0f, 0, nullptr, 0.0f);
  object_->DrawShadowLevel(0, model_, 127, M4Identity, nullptr, nullptr);
  EXPECT_TRUE(engine_.Calls().empty());
}

TEST_F(ObjectDrawing, NormalDrawMakesTheBufferOnceAndSubmitsTheSections) {
  Log expected = {"vbCreate L kind=3 option=0"};
  expected.insert(expected.end(), kNormalDraw.begin(), kNormalDraw.end());
  expected.push_back("bonesReset 0");
  EXPECT_EQ(DrawLevel(), expected);
  expected.erase(expected.begin());
  expected.insert(expected.begin(), "vbUsed L");
  EXPECT_EQ(DrawLevel(), expected);
}

// The engine draws the level from its buffer with the transform taken to camera space, and with
// the extra point the object supplies.
TEST_F(ObjectDrawing, CameraSpaceTransformAndExtraPointGoWithTheLevel) {
  services_.toCamera.SetPosition(Vector3(0, 0, -5));
  Matrix4P transform = M4Identity;
  transform.SetPosition(Vector3(2, 0, 0));
  const Vector3 point(1, 2, 3);
  object_->extra = &point;
  DrawLevel();  // makes the buffer
  engine_.ClearCalls();
  object_->DrawLevel(0, 0, 0, 0, DrawParameters(), 0, 100.0f, transform, nullptr);
  const Log calls = engine_.ModelCalls();
  ASSERT_GE(calls.size(), 5u);
  EXPECT_EQ(calls[3], "extraPoint 0 (1,2,3)");
  EXPECT_EQ(calls[4], "beginObject 0 tank xf=1,0,0|0,1,0|0,0,1|2,0,-5 lights=1 d2=100 flags=0");
  object_->extra = nullptr;
}

TEST_F(ObjectDrawing, HitMarksDrawTheLevelASecondTime) {
  object_->AddHitMarks(3);
  DrawLevel();  // makes the buffer
  struct Case {
    bool noHitMarks;
    bool debugOnly;
    float distance2;
    bool marks;
  };
  const Case cases[] = {{false, false, 100.0f, true},
                        {true, false, 100.0f, false},
                        {false, true, 100.0f, false},
                        {false, false, 1600.0f, false}};
  for (const Case& c : cases) {
    DrawParameters dp;
    dp.noHitMarks = c.noHitMarks;
    dp.hitMarksDebugOnly = c.debugOnly;
    Log expected = {"vbUsed L"};
    Log draw = kNormalDraw;
    if (c.distance2 != 100.0f) {
      for (std::string& line : draw) {
        const size_t p = line.find("d2=100");
        if (p != std::string::npos) line.replace(p, 6, "d2=1600");
      }
    }
    expected.insert(expected.end(), draw.begin(), draw.end());
    if (c.marks) {
      // Three recent hits, at most four per object; the sections again, in the hit-mark material.
      expected.push_back("hitMarks 0 count=3 limit=3 color=0.006,0.005,0.0025,1");
      for (auto line = draw.begin() + 1; line != draw.end(); ++line) {
        std::string marked = *line;
        const size_t p = marked.find("mat=-");
        if (p != std::string::npos) marked.replace(p, 5, "mat=#hitmarks");
        expected.push_back(marked);
      }
    }
    expected.push_back("bonesReset 0");
    EXPECT_EQ(DrawLevel(dp, c.distance2), expected) << c.noHitMarks << c.debugOnly << c.distance2;
  }
}

TEST_F(ObjectDrawing, WithoutBuffersTheImmediateContextDrawsInSoftware) {
  engine_.Answers().canCreateBuffers = false;
  EXPECT_EQ(DrawLevel(DrawParameters(), 100.0f, 1), (Log{"bones 1 none", "bonesReset 1"}));
  EXPECT_EQ(DrawLevel(DrawParameters(), 100.0f, -1), (Log{
                                                          "bones -1 none",
                                                          "drawFlags -1 0",
                                                          "sectionParam -1 0",
                                                          "beginTable -1 vertices=4",
                                                          "texture -1 a.paa mat=- flags=0",
                                                          "faces -1 [0,8) count=1",
                                                          "texture -1 b.paa mat=- flags=0",
                                                          "faces -1 [8,16) count=1",
                                                          "endTable -1",
                                                          "sectionParam -1 0",
                                                          "bonesReset -1",
                                                      }));
}

TEST_F(ObjectDrawing, SkinnedLevelGetsItsBoneMatrices) {
  model_->SetModelKind(2);
  level_->SubSkeletonToSkeleton().Add(0);
  level_->SubSkeletonToSkeleton().Add(1);
  object_->bones = 2;
  // The buffer made by the first draw is skinned by the engine in that draw already, and the
  // animation is told so.
  Log calls = DrawLevel();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "vbCreate L kind=5 option=0");
  EXPECT_EQ(calls[1], "bones 0 mode=4 count=2");
  EXPECT_TRUE(object_->animatedSkinned);
  EXPECT_TRUE(object_->deanimatedSkinned);
  calls = DrawLevel();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "vbUsed L");
  EXPECT_EQ(calls[1], "bones 0 mode=4 count=2");

  // Matrices a drawing job stored for the current frame are used as they are.
  DrawRecord record;
  object_->SetDrawRecord(&record);
  object_->bones = 3;
  object_->StoreBoneMatrices(0, object_);
  object_->bones = 1;
  calls = DrawLevel();
  EXPECT_EQ(calls[1], "bones 0 mode=4 count=3");
  // The stored count differs from the level's two bones: the entry is resized and wants an
  // update; once sized, matrices of the current frame need none.
  EXPECT_TRUE(object_->BoneMatricesNeedUpdate(0, object_));
  EXPECT_EQ(record.Levels()[0].count, 2);
  EXPECT_FALSE(object_->BoneMatricesNeedUpdate(0, object_));
  // A level the model does not have stores nothing.
  for (int level : {-1, object_->GetShape()->NLevels(), 127}) {
    object_->StoreBoneMatrices(level, object_);
    EXPECT_FALSE(object_->BoneMatricesNeedUpdate(level, object_)) << level;
  }
  EXPECT_EQ(record.Levels().Size(), object_->GetShape()->NLevels());
  object_->SetDrawRecord(nullptr);
}

TEST_F(ObjectDrawing, ProxyJobsStoreIntoTheOwnersRecordAtOnce) {
  DrawRecord record;
  object_->SetDrawRecord(&record);
  // A proxy's table keeps its place while other proxies get theirs.
  Ref<DrawnObject> first = new DrawnObject(model_);
  AutoArray<DrawRecord::BoneEntry>& table = record.ProxyLevels(first.GetRef());
  std::vector<Ref<DrawnObject>> proxies;
  for (int i = 0; i < 40; i++) {
    proxies.push_back(new DrawnObject(model_));
    record.ProxyLevels(proxies.back().GetRef());
  }
  table.Resize(1);
  EXPECT_EQ(&record.ProxyLevels(first.GetRef()), &table);

  // The drawing jobs of many proxies of one owner, each on its own thread.
  std::vector<Ref<DrawnObject>> jobs;
  for (int i = 0; i < 24; i++) {
    jobs.push_back(new DrawnObject(model_));
    jobs.back()->bones = 1 + i % 3;
  }
  std::atomic<int> waiting{static_cast<int>(jobs.size())};
  std::vector<std::thread> threads;
  for (Ref<DrawnObject>& proxy : jobs) {
    threads.emplace_back([&, p = proxy.GetRef()] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      p->StoreBoneMatrices(0, object_);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(record.ProxyCount(), 41 + static_cast<int>(jobs.size()));
  for (Ref<DrawnObject>& proxy : jobs) {
    const AutoArray<DrawRecord::BoneEntry>& levels = record.ProxyLevels(proxy.GetRef());
    ASSERT_EQ(levels.Size(), 1);
    EXPECT_EQ(levels[0].count, proxy->bones);
  }
  object_->SetDrawRecord(nullptr);
}

TEST_F(ObjectDrawing, InstancedDrawIsOneCallUnlessTheLevelLiesOnTheSurface) {
  ObjectInstanceInfo instances[3];
  for (ObjectInstanceInfo& i : instances) {
    i.object = object_;
    i.transform = M4Identity;
  }
  engine_.ClearCalls();
  object_->DrawLevelInstanced(0, 0, M4Identity, 0, DrawParameters(), instances, 3, 100.0f, 1u << 26, nullptr, 0.0f);
  EXPECT_EQ(engine_.ModelCalls(),
            (Log{"vbCreate L kind=3 option=0", "bones 0 none", "materialParams 0 f=1,1,1 p=0,0,0,0,0,0,0 c=1,1,1,0.5",
                 "instances 0 L count=3 mode=5", "bonesReset 0"}));

  level_->SetSpecial(0x100);
  instances[1].color = Color(1, 0, 0, 1);
  instances[1].transform.SetPosition(Vector3(3, 0, 0));
  engine_.ClearCalls();
  object_->DrawLevelInstanced(0, 0, M4Identity, 0, DrawParameters(), instances, 2, 100.0f, 0, nullptr, 0.0f);
  // Each instance is drawn at its own transform.
  auto one = [](const char* position) {
    return Log{"materialParams 0 f=1,1,1 p=0,0,0,0,0,0,0 c=1,1,1,0.5",
               std::string("beginObject 0 tank xf=1,0,0|0,1,0|0,0,1|") + position + " lights=1 d2=0 flags=4",
               "beginMesh 0 L tank flags=4 param=16",
               "section 0 L #0 tex=a.paa mat=- flags=0 param=16",
               "section 0 L #1 tex=b.paa mat=- flags=0 param=16",
               "endMesh 0"};
  };
  Log expected = {"bones 0 none", "instanceColor 0 1,1,1,0.5"};
  const Log first = one("0,0,0"), second = one("3,0,0");
  expected.insert(expected.end(), first.begin(), first.end());
  expected.push_back("instanceColor 0 1,0,0,1");
  expected.insert(expected.end(), second.begin(), second.end());
  expected.push_back("instanceColor 0 1,1,1,0.5");
  expected.push_back("bonesReset 0");
  EXPECT_EQ(engine_.ModelCalls(), expected);
}

TEST_F(ObjectDrawing, ShadowDrawsCastersThenTexturedSections) {
  ShapeSection noShadow = level_->Sections()[1];
  noShadow.special = 0x20;
  level_->Sections().Add(noShadow);
  // The depth range is the animated model's box (the level's own lies at z = 10).
  model_->SetBox(Vector3(-1, -1, 9), Vector3(1, 1, 12));
  engine_.ClearCalls();
  object_->DrawShadowLevel(0, model_, 0, M4Identity, nullptr, nullptr);
  EXPECT_EQ(engine_.ModelCalls(), (Log{
                                      "vbCreate L kind=3 option=0",
                                      "shadowRange 0 9 12",
                                      // The caster's frame (to the camera) before its sections.
                                      "beginObject 0 tank xf=1,0,0|0,1,0|0,0,1|0,0,0 lights=0 d2=-1 flags=0",
                                      "beginShadow 0 L flags=80040 pass=-28",
                                      "shadowSection 0 L #0 tex=- flags=440 pass=-28",
                                      "shadowSection 0 L #1 tex=- flags=440 pass=-28",
                                      "shadowSection 0 L #0 tex=a.paa flags=1440 pass=-28",
                                      "shadowSection 0 L #1 tex=b.paa flags=1440 pass=-28",
                                      "endShadow 0",
                                      "bonesReset 0",
                                  }));
  engine_.Answers().firstShadowPassSuffices = true;
  engine_.ClearCalls();
  object_->DrawShadowLevel(0, model_, 0, M4Identity, nullptr, nullptr);
  EXPECT_EQ(engine_.ModelCalls().size(), 8u);

  test_support::RecordingFrameFunctions frame;
  engine_.ClearCalls();
  object_->DrawShadowEntry(0, false, model_, 0, M4Identity, nullptr);
  EXPECT_TRUE(engine_.Calls().empty());
  EXPECT_TRUE(frame.AnyContains("Projected shadows no longer supported"));
}

TEST_F(ObjectDrawing, ProxyOfAnotherSkeletonIsNotDrawn) {
  test_support::RecordingFrameFunctions frame;
  Ref<LODShape> parentModel = new LODShape("parent.p3d", 1.0f);
  parentModel->SetSkeleton(new Skeleton("other"));
  Ref<DrawnObject> parent = new DrawnObject(parentModel);
  ProxyDrawContext proxy;
  proxy.parent = parent;
  engine_.ClearCalls();
  object_->DrawLevel(0, 0, 0, 0, DrawParameters(), 0, 100.0f, M4Identity, &proxy);
  EXPECT_TRUE(engine_.Calls().empty());
  EXPECT_TRUE(frame.AnyContains("Error: Skeletons of this and the parent object don't matches"));
}

// A type whose level 0 shows the given proxies, bound to the given sections.
class ProxyType : public EntityType {
public:
  ProxyType() : EntityType("withProxies") {}
  int ProxyCount(int level) const override { return level == 0 ? static_cast<int>(proxies.size()) : 0; }
  Object* ProxyObject(int level, int proxy) const override { return proxies[proxy]; }
  int ProxySection(int level, int proxy) const override { return sections[proxy]; }
  std::vector<Ref<Object>> proxies;
  std::vector<int> sections;
};

Ref<Object> MakeProxy(const char* name, std::initializer_list<float> resolutions, const char* simulation) {
  Ref<LODShape> model = new LODShape(name, 1.0f);
  for (float r : resolutions) model->AddShape(new Shape, r);
  if (!simulation) return new Object(model, -1, ObjectId(), true);
  Ref<EntityType> type = new EntityType(name);
  type->SetSimulationName(simulation);
  return new ObjectTyped(model, type, ObjectId());
}

TEST_F(ObjectDrawing, ProxiesShownByTheParentAreQueuedWithTheirLevel) {
  struct Case {
    float parentResolution;
    std::vector<std::string> queued;
  };
  const Case cases[] = {
      // A view level: the proxy's own level of that resolution, else the first in 1000..1200.
      {1100.0f, {"gun.p3d level=1", "plain.p3d level=1"}},
      // A distance level: the scene chooses (level 0 here).
      {1.0f, {"gun.p3d level=0", "plain.p3d level=0", "far.p3d level=0"}},
  };
  for (const Case& c : cases) {
    Ref<LODShape> parentModel = new LODShape("parent.p3d", 1.0f);
    Ref<Shape> parentLevel = MakeQuadLevel();
    parentLevel->Sections()[1].special = 0x400000;
    parentModel->AddShape(parentLevel, c.parentResolution);
    Ref<ProxyType> type = new ProxyType;
    type->proxies = {MakeProxy("gun.p3d", {1.0f, 1100.0f}, "AlwaysShow"), MakeProxy("crew.p3d", {1.0f}, "soldier"),
                     MakeProxy("plain.p3d", {1.0f, 1050.0f}, nullptr), MakeProxy("hidden.p3d", {1.0f}, nullptr),
                     MakeProxy("far.p3d", {1.0f, 5.0f}, nullptr)};
    type->sections = {0, -1, -1, 1, -1};
    Ref<ObjectTyped> parent = new ObjectTyped(parentModel, type, ObjectId());
    services_.queued.clear();
    parent->PrepareProxiesForDrawing(parent, parentModel, parentModel, M4Identity, 0, 0, DrawParameters());
    EXPECT_EQ(services_.queued, c.queued) << c.parentResolution;
    EXPECT_TRUE(parent->HasProxies(0));
  }
}

// A parent whose section animation hides section 0 in the draw's copy of the sections: the
// proxy bound to it is hidden although the level's own section shows.
TEST_F(ObjectDrawing, ProxyOfASectionHiddenByAnimationIsSkipped) {
  class Animated : public ObjectTyped {
  public:
    using ObjectTyped::ObjectTyped;
    int GetLevelDeformKind(int level) const override { return 1; }
    void Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) override {
      animated++;
      context.SectionForChange(*GetShape()->GetLevelLocked(level), 0).special |= 0x400000;
    }
    int animated = 0;
  };
  Ref<LODShape> parentModel = new LODShape("parent.p3d", 1.0f);
  parentModel->AddShape(MakeQuadLevel(), 1.0f);
  Ref<ProxyType> type = new ProxyType;
  type->proxies = {MakeProxy("gun.p3d", {1.0f}, nullptr), MakeProxy("plain.p3d", {1.0f}, nullptr)};
  type->sections = {0, 1};
  Ref<Animated> parent = new Animated(parentModel, type, ObjectId());
  parent->PrepareProxiesForDrawing(parent, parentModel, parentModel, M4Identity, 0, 0, DrawParameters());
  EXPECT_EQ(services_.queued, (std::vector<std::string>{"plain.p3d level=0"}));
  EXPECT_EQ(parent->animated, 1);
  EXPECT_EQ(parentModel->GetLevelLocked(0)->Sections()[0].special, 0u);
}

TEST_F(ObjectDrawing, AlphaPassOfALevel) {
  struct Case {
    uint32_t special;
    uint32_t alphaByte;
    bool forceNonAlpha;
    int pass;
  };
  const Case cases[] = {
      {0x2, 0, false, Object::kPassSpecial},          {0x0, 0, false, Object::kPassOpaque},
      {0x100, 240, false, Object::kPassNearlyOpaque}, {0x100, 207, false, Object::kPassBlendedWithOpaque},
      {0x100, 206, false, Object::kPassTransparent},  {0x100, 206, true, Object::kPassBlendedWithOpaque},
  };
  for (const Case& c : cases) {
    level_->SetSpecial(c.special);
    level_->SetColors(c.alphaByte << 24, 0);
    model_->SetForceNonAlpha(c.forceNonAlpha);
    EXPECT_EQ(object_->GetAlphaPass(0), c.pass) << c.special << " " << c.alphaByte;
  }
  EXPECT_EQ(object_->GetAlphaPass(127), Object::kPassNone);
  EXPECT_EQ(object_->GetAlphaPass(5), Object::kPassNone);
}

TEST_F(ObjectDrawing, ComplexityAndHitMarkCount) {
  EXPECT_EQ(object_->GetComplexity(0, M4Identity), 2);
  EXPECT_EQ(object_->GetComplexity(127, M4Identity), 0);
  EXPECT_EQ(object_->CountHitMarksToDraw(100.0f, DrawParameters()), 0);
  object_->AddHitMarks(1);
  EXPECT_EQ(object_->CountHitMarksToDraw(100.0f, DrawParameters()), 4);
  EXPECT_EQ(object_->CountHitMarksToDraw(1600.0f, DrawParameters()), 0);
  EXPECT_FALSE(object_->CanDrawInstanced(0, 100.0f, DrawParameters()));
  // Past the hit marks, the level's own instancing flag answers (on for a level unless it is
  // cleared); a terrain-following model is never instanced.
  EXPECT_TRUE(object_->CanDrawInstanced(0, 1600.0f, DrawParameters()));
  level_->SetCanBeInstanced(false);
  EXPECT_FALSE(object_->CanDrawInstanced(0, 1600.0f, DrawParameters()));
  level_->SetCanBeInstanced(true);
  EXPECT_TRUE(object_->CanDrawInstanced(0, 1600.0f, DrawParameters()));
  model_->SetModelKind(1);
  EXPECT_FALSE(object_->IsLevelInstanceable(0));
}

// An 800 x 600 overlay: the 2 x 2 quad is scaled by 2.55 both ways (0.75 / 2 x 6.8 and
// 1 / 2 x 5.1) about its centre.
TEST_F(ObjectDrawing, FlatOverlaySkipsFacesOfFiveVertices) {
  test_support::RecordingFrameFunctions frame;
  level_->AddVertex(Vector3(0, -1, 10), Vector3(0, 1, 0), 0, 0, 0);
  ShapeSection five;
  five.beg = level_->Faces().Bytes();
  five.end = level_->Faces().Add({0, 4, 1, 2, 3}) + 12;
  level_->Sections().Add(five);
  engine_.ClearCalls();
  object_->DrawLevel2D(0);
  const Log calls = engine_.ModelCalls();
  const Log expected = {
      "material2D - color=1,1,1,0.5 flags=80108",
      "texture -1 a.paa mat=- flags=80108",
      "poly2D flags=80108 (-1640,1830,0.5 uv=0,0) (2440,1830,0.5 uv=0,0) (2440,-1230,0.5 uv=0,0)",
      "material2D - color=1,1,1,0.5 flags=80108",
      "texture -1 b.paa mat=- flags=80108",
      "poly2D flags=80108 (-1640,1830,0.5 uv=0,0) (2440,-1230,0.5 uv=0,0) (-1640,-1230,0.5 uv=0,0)",
      "material2D - color=1,1,1,0.5 flags=80108",
      "texture -1 - mat=- flags=80108",
  };
  EXPECT_EQ(calls, expected);
  EXPECT_TRUE(frame.AnyContains("Bad poly in 2D object tank.p3d - <NULL>"));
}

// A particle's level drawn as one sprite: 20 m ahead of a camera with a 400 x 300 pixel
// half-screen, a 1 m sprite is 10 pixels each way from the centre of the screen; off the axis
// it lies where the camera's projection puts its centre.
TEST_F(ObjectDrawing, SpriteFacesTheCameraAndSkipsWhatIsTooNearOrTooSmall) {
  services_.camera.SetPerspective(0.5f, 100.0f, 1.0f, 0.75f, 100.0f, 100.0f, 100.0f);
  services_.camera.UpdateProjection();
  const Matrix4P& screen = services_.camera.ScreenProjection();
  // The depth of the sprite's front, 19 m away.
  const float depth = screen.Orientation().Get(2, 2) + screen.Position().z / 19.0f;
  char line[160];
  struct Case {
    Vector3 position;
    uint32_t special;
    std::string sprite;  // empty: nothing drawn
  };
  std::snprintf(line, sizeof line, "sprite -1 (400,300,%g) half=10,10 color=1.125,1.125,1.125,0 tex=a.paa mat=- flags=0",
                depth);
  const std::string lit = line;
  // The fixed colour of material kind 200; fog on alpha (0x80000) keeps the alpha unfogged.
  std::snprintf(line, sizeof line, "sprite -1 (400,300,%g) half=10,10 color=1,1,1,1 tex=a.paa mat=- flags=c880000", depth);
  const std::string fixed = line;
  // 3 m up at 20 m is 3 / 20 x cTop's inverse (4 / 3) of the half-screen above the centre: 60
  // pixels.
  std::snprintf(line, sizeof line, "sprite -1 (400,240,%g) half=10,10 color=1.125,1.125,1.125,0 tex=a.paa mat=- flags=0",
                depth);
  const std::string above = line;
  const Case cases[] = {
      {Vector3(0, 0, 20), 0, lit},
      {Vector3(0, 3, 20), 0, above},
      {Vector3(0, 0, 20), 200u << 20 | 0x80000, fixed},
      {Vector3(0, 0, 4), 0, ""},      // nearer than 10 x the near distance
      {Vector3(0, 0, 2000), 0, ""},   // smaller than half a pixel
      {Vector3(0, 0, -20), 0, ""},    // behind the camera
  };
  for (const Case& c : cases) {
    level_->SetSpecial(c.special);
    object_->SetPosition(c.position);
    engine_.ClearCalls();
    object_->DrawLevelAsSprite(-1, 0);
    const Log calls = engine_.ModelCalls();
    if (c.sprite.empty()) {
      EXPECT_TRUE(calls.empty()) << c.position.z << ::testing::PrintToString(calls);
      continue;
    }
    std::snprintf(line, sizeof line, "texture -1 a.paa mat=- flags=%x", c.special);
    EXPECT_EQ(calls, (Log{line, c.sprite})) << c.position.z;
  }
  engine_.ClearCalls();
  object_->DrawLevelAsSprite(-1, 127);
  EXPECT_TRUE(engine_.Calls().empty());
}

// The scene moves the near plane out when nothing is near: sprites still show from ten times
// the near distance the view was set up with, though never in front of the plane in use.
TEST_F(ObjectDrawing, SpriteNearnessIsMeasuredFromTheViewsOwnNearDistance) {
  services_.camera.SetPerspective(0.5f, 100.0f, 1.0f, 0.75f, 100.0f, 100.0f, 100.0f);
  services_.camera.UpdateProjection();
  services_.camera.SetClipRange(6.0f, 100.0f, 100.0f, 100.0f, 100.0f);
  struct Case {
    float z;
    bool drawn;
  } cases[] = {{20.0f, true}, {7.0f, true}, {5.5f, false}, {4.0f, false}};
  for (const Case& c : cases) {
    object_->SetPosition(Vector3(0, 0, c.z));
    engine_.ClearCalls();
    object_->DrawLevelAsSprite(-1, 0);
    EXPECT_EQ(engine_.ModelCalls().size(), c.drawn ? 2u : 0u) << c.z;
  }
}

// A sprite with a frame sequence shows the cell of its phase, turned by its sprite angle: phase
// 0.9 of 6 frames is frame 5, column 1 of the second row after row 1.
TEST_F(ObjectDrawing, SpriteShowsTheFrameOfItsPhaseTurnedByItsAngle) {
  services_.camera.SetPerspective(0.5f, 100.0f, 1.0f, 0.75f, 100.0f, 100.0f, 100.0f);
  services_.camera.UpdateProjection();
  level_->SetSpecial(0);
  object_->SetPosition(Vector3(0, 0, 20));
  object_->frames = 6;
  object_->phase = 0.9f;
  object_->angle = 0.5f;
  engine_.ClearCalls();
  object_->DrawLevelAsSprite(-1, 0);
  const Log calls = engine_.ModelCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[1].find(" frame=0.25,0.5,0.25 angle=0.5"), std::string::npos) << calls[1];
  // Without a sequence the whole texture, upright.
  object_->frames = 0;
  object_->angle = 0.0f;
  engine_.ClearCalls();
  object_->DrawLevelAsSprite(-1, 0);
  const Log whole = engine_.ModelCalls();
  ASSERT_EQ(whole.size(), 2u);
  EXPECT_EQ(whole[1].find("frame="), std::string::npos) << whole[1];
}

// The quad level, every vertex following bone 0 of its bone table (skeleton bone 0), added to
// the model as its first level.
Ref<Shape> AddBoneBoundQuad(LODShape& model) {
  Ref<Shape> level = MakeQuadLevel();
  level->Data().boneWeights.Resize(4);
  for (int v = 0; v < 4; v++) {
    level->Data().boneWeights[v].count = 1;
    level->Data().boneWeights[v].entries[0] = {0, 255};
  }
  level->SubSkeletonToSkeleton().Add(0);
  model.AddShape(level, 1.0f);
  return level;
}

// A running destruction animation poses the level through the object's bones; without it
// (or with the engine skinning) the vertices stay.
TEST(ObjectAnimate, DestructionAnimationPosesTheBones) {
  class Falling : public Object {
  public:
    Falling(LODShape* shape, const ParamEntry& destruction)
        : Object(shape, 1, ObjectId(), true), animations_(new ObjectDestroyAnim(nullptr, destruction)) {}
    const ObjectDestroyAnim* GetDestructionAnimation() const override { return animations_; }
    bool GetBoneMatrices(const ObjectVisualState& state, int level, Matrix4P* out, int max, int& count) const override {
      count = 1;
      out[0] = M4Identity;
      out[0].SetPosition(Vector3(0, -2, 0));
      return true;
    }

  private:
    Ref<ObjectDestroyAnim> animations_;
  };
  ParamFile config;
  ASSERT_EQ(config_test::ParseText(config, "class destruction { animations[] = {}; };"), 0);
  Ref<LODShape> model = new LODShape("tower.p3d", 1000.0f);
  Ref<Shape> level = AddBoneBoundQuad(*model);
  Ref<Falling> object = new Falling(model, *config.FindEntry("destruction"));
  struct Case {
    int destroyPhase;
    bool engineSkinned;
    float y;  // of vertex 0 as the draw sees it
  };
  const Case cases[] = {{128, false, -3.0f}, {0, false, -1.0f}, {128, true, -1.0f}};
  for (const Case& c : cases) {
    object->SetDestroyPhase(c.destroyPhase);
    AnimationContext context(&object->RenderVisualState(), M4Identity);
    object->Animate(context, 0, c.engineSkinned, object, 0.0f);
    EXPECT_EQ(context.Pos(*level, 0).y, c.y) << c.destroyPhase << c.engineSkinned;
  }
}

// The object's own destruction animation poses its bones at the destroy phase / 255 of the
// animation's time, about the model's centre offset.
TEST(ObjectAnimate, TheDestructionAnimationPlaysAtTheDestroyPhase) {
  // One bone "root" in three phases, written from the text layout: the rest pose at time 0,
  // lowered by 10 at 0.5, turned by 90 degrees about z at 1.
  std::string file = "RTM_0101";
  auto f32 = [&file](float v) { file.append(reinterpret_cast<const char*>(&v), 4); };
  auto i32 = [&file](int32_t v) { file.append(reinterpret_cast<const char*>(&v), 4); };
  auto root = [&file] { file.append(std::string("root") + std::string(28, '\0')); };
  for (int i = 0; i < 3; i++) f32(0.0f);
  i32(3);
  i32(1);
  root();
  const float phases[3][13] = {{0.0f, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
                               {0.5f, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, -10, 0},
                               {1.0f, 0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0}};
  for (const auto& phase : phases) {
    f32(phase[0]);
    root();
    for (int i = 1; i < 13; i++) f32(phase[i]);
  }
  test_support::TempDir dir;
  const std::string path = dir.WriteFile("fall.rtm", file).string();
  ParamFile config;
  ASSERT_EQ(config_test::ParseText(config, "class destruction { animations[] = {{\"" + path + "\", 1, 5}}; };"), 0);

  class Falling : public Object {
  public:
    Falling(LODShape* shape, const ParamEntry& destruction)
        : Object(shape, 1, ObjectId(), true), animations_(new ObjectDestroyAnim(shape, destruction)) {}
    const ObjectDestroyAnim* GetDestructionAnimation() const override { return animations_; }

  private:
    Ref<ObjectDestroyAnim> animations_;
  };
  Ref<LODShape> model = new LODShape("tower.p3d", 1000.0f);
  Ref<Skeleton> skeleton = new Skeleton("fall");
  skeleton->AddBone("root", -1);
  model->SetSkeleton(skeleton);
  const Vector3 centre(0, 2, 0);
  model->SetCenters(centre, centre, centre, centre);
  Ref<Shape> level = AddBoneBoundQuad(*model);  // vertex 0 at (-1, -1, 10)
  Ref<Falling> object = new Falling(model, *config.FindEntry("destruction"));
  ASSERT_EQ(object->GetDestructionAnimation()->Size(), 1);
  struct Case {
    int destroyPhase;
    Vector3 vertex;
  };
  // 51/255 = 0.2: 0.4 of the way to the lowered phase. 255: turned about the model's origin,
  // which lies at the centre offset in the level's space: (-1, 1, 10) turns to (-1, -1, 10).
  const Case cases[] = {{51, Vector3(-1, -5, 10)}, {255, Vector3(-1, -3, 10)}};
  for (const Case& c : cases) {
    object->SetDestroyPhase(c.destroyPhase);
    AnimationContext context(&object->RenderVisualState(), M4Identity);
    object->Animate(context, 0, false, object, 0.0f);
    const Vector3 got = context.Pos(*level, 0);
    EXPECT_NEAR(got.x, c.vertex.x, 2e-3f) << c.destroyPhase;
    EXPECT_NEAR(got.y, c.vertex.y, 2e-3f) << c.destroyPhase;
    EXPECT_NEAR(got.z, c.vertex.z, 2e-3f) << c.destroyPhase;
  }
  // Phase 0: the animation is there but has not started; the bones stand at identity, also
  // for an animation whose first keyframe has already moved the bone (raised by 4).
  std::string raised = "RTM_0101";
  auto raisedF32 = [&raised](float v) { raised.append(reinterpret_cast<const char*>(&v), 4); };
  for (int i = 0; i < 3; i++) raisedF32(0.0f);
  for (int32_t v : {2, 1}) raised.append(reinterpret_cast<const char*>(&v), 4);
  raised.append(std::string("root") + std::string(28, '\0'));
  for (float time : {0.0f, 1.0f}) {
    raisedF32(time);
    raised.append(std::string("root") + std::string(28, '\0'));
    for (float v : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 4.0f, 0.0f}) raisedF32(v);
  }
  const std::string raisedPath = dir.WriteFile("raised.rtm", raised).string();
  ParamFile raisedConfig;
  ASSERT_EQ(config_test::ParseText(raisedConfig,
                                   "class destruction { animations[] = {{\"" + raisedPath + "\", 1, 5}}; };"),
            0);
  Ref<Falling> standing = new Falling(model, *raisedConfig.FindEntry("destruction"));
  ASSERT_EQ(standing->GetDestructionAnimation()->Size(), 1);
  struct BoneCase {
    int destroyPhase;
    float y;  // the bone's translation
  };
  for (const BoneCase& c : {BoneCase{0, 0.0f}, BoneCase{1, 4.0f}}) {
    standing->SetDestroyPhase(c.destroyPhase);
    Matrix4P bones[4] = {Matrix4P(M3Identity, Vector3(1, 2, 3))};
    int count = 0;
    ASSERT_TRUE(standing->GetBoneMatrices(standing->RenderVisualState(), 0, bones, 4, count));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(bones[0].Orientation(), M3Identity) << c.destroyPhase;
    EXPECT_NEAR((bones[0].Position() - Vector3(0, c.y, 0)).Size(), 0.0f, 1e-4f) << c.destroyPhase;
  }
}

// An object coloured per instance hands each drawn section's colour pair to the engine.
TEST_F(ObjectDrawing, InstanceColoursGoWithEachDrawnSection) {
  class Painted : public DrawnObject {
  public:
    using DrawnObject::DrawnObject;
    auto GetInstanceSectionColors(int level) const -> const Color (*)[2] override { return colours_; }

  private:
    Color colours_[2][2] = {{Color(1, 0, 0, 1), Color(0, 0, 0, 1)}, {Color(0, 1, 0, 1), Color(0, 0, 1, 1)}};
  };
  Ref<Painted> painted = new Painted(model_);
  engine_.Name(painted.GetRef(), "painted");
  engine_.ClearCalls();
  painted->DrawLevel(0, 0, 0, 0, DrawParameters(), 0, 100.0f, M4Identity, nullptr);
  Log sections;
  for (const std::string& c : engine_.ModelCalls()) {
    if (c.rfind("section", 0) == 0) sections.push_back(c);
  }
  EXPECT_EQ(sections, (Log{"sectionColors 0 1,0,0,1 0,0,0,1", "section 0 L #0 tex=a.paa mat=- flags=0 param=0",
                           "sectionColors 0 0,1,0,1 0,0,1,1", "section 0 L #1 tex=b.paa mat=- flags=0 param=0"}));
}

// The owner's material factors and parameters reach the engine with the mesh: parameters 3, 4
// and 5 scaled by factors 1, 2 and 3.
TEST(ObjectMaterialParameters, GatheredFromTheObjectAndHandedToTheEngine) {
  class Capture : public EngineRecording {
  public:
    void SetMaterialParameters(int context, const float* f, const float* p, const Color& constant) override {
      factors.assign(f, f + 3);
      params.assign(p, p + 7);
      colour = constant;
    }
    std::vector<float> factors, params;
    Color colour;
  };
  class Tinted : public Object {
  public:
    explicit Tinted(LODShape* shape) : Object(shape, 1, ObjectId(), true) {}
    float GetMaterialFactor(int index) const override { return 2.0f + index; }
    float GetMaterialParam(int index) const override { return 1.0f + index; }
    Color GetConstantColor() const override { return Color(0.5f, 0.25f, 1.0f, 0.75f); }
  };
  Capture engine;
  EngineScope scope(&engine);
  Ref<LODShape> model = new LODShape("tinted.p3d", 1000.0f);
  model->AddShape(MakeQuadLevel(), 1.0f);
  Ref<Tinted> object = new Tinted(model);
  object->DrawLevel(0, 0, 0, 0, DrawParameters(), 0, 100.0f, M4Identity, nullptr);
  EXPECT_EQ(engine.factors, (std::vector<float>{2, 3, 4}));
  EXPECT_EQ(engine.params, (std::vector<float>{1, 2, 3 * 2, 4 * 3, 5 * 4, 6, 7}));
  EXPECT_EQ(engine.colour.b, 1.0f);
  EXPECT_EQ(engine.colour.a, 0.75f);
}

// An entity whose type animates its model is at least animated (1); a plain object's rigid
// level stays 0.
TEST(EntityDrawing, AnimatedTypeRaisesTheDeformKind) {
  Ref<LODShape> model = new LODShape("car.p3d", 1000.0f);
  model->AddShape(MakeQuadLevel(), 1.0f);
  Ref<EntityType> type = new EntityType("Car");
  Ref<Entity> entity = new Entity(type, model);
  EXPECT_EQ(entity->GetLevelDeformKind(0), 0);
  type->GetAnimationHolder().AddAnimation(new AnimationGenericType());
  EXPECT_EQ(entity->GetLevelDeformKind(0), 1);
  EXPECT_FALSE(entity->CanShareVertexBuffer(0));
}

TEST(ObjectBoundingSphere, RadiusLimitedByTheBoxDiagonal) {
  class Boxed : public Object {
  public:
    Boxed(LODShape* shape, float radius) : Object(shape, 1, ObjectId(), true), radius_(radius) {}
    float GetBoundingInfo(const ObjectVisualState& state, Vector3* box, bool) const override {
      box[0] = Vector3(-3, 0, -4);
      box[1] = Vector3(5, 0, 2);  // diagonal 10
      return radius_;
    }

  private:
    float radius_;
  };
  Ref<LODShape> model = new LODShape("box.p3d", 1000.0f);
  struct Case {
    float radius, expected;
    Vector3 offset;
  };
  const Case cases[] = {{3.5f, 3.5f, Vector3()}, {6.0f, 3.5f, Vector3(1, 0, -1)}};
  for (const Case& c : cases) {
    Ref<Boxed> object = new Boxed(model, c.radius);
    Vector3 box[2], offset(9, 9, 9);
    EXPECT_NEAR(object->GetBoundingSphere(offset, box), c.expected, 1e-5f) << c.radius;
    EXPECT_NEAR((offset - c.offset).Size(), 0.0f, 1e-5f) << c.radius;
  }
}

}  // namespace
