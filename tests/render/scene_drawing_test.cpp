// The scene answers object drawing while it lives, draws its queue through each object's level
// draw, and hands the frame's texture requests to the bank when the frame ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "d3d9/engine_recording.hpp"
#include "entity/drawing/draw_services.hpp"
#include "entity/entity_type.hpp"
#include "entity/object.hpp"
#include "entity/object_typed.hpp"
#include "model/lod_shape.hpp"
#include "render/draw_lists.hpp"
#include "render/lod/sort_object.hpp"
#include "render/scene.hpp"
#include "render_base/texture_bank.hpp"

namespace {

using Log = std::vector<std::string>;

class EngineScope {
public:
  explicit EngineScope(Engine* engine) : previous_(TheEngine) { TheEngine = engine; }
  ~EngineScope() { TheEngine = previous_; }

private:
  Engine* previous_;
};

// The section's texture: a procedural one, whose headers every bank reads without a file (draws
// ask only for textures whose headers are read, and the no-device engine's textures read theirs
// on the first query).
constexpr const char* kSceneTexture = "#(argb,8,8,3)color(0.5,0.5,0.5,1)";

// A triangle 10 m ahead in one section.
Ref<Shape> MakeLevel() {
  Ref<Shape> level = new Shape;
  level->Data().uv[0].SetRange(0, 0, 1, 1);
  for (const Vector3& p : {Vector3(-1, -1, 10), Vector3(1, -1, 10), Vector3(0, 1, 10)}) {
    level->AddVertex(p, Vector3(0, 1, 0), 0, 0, 0);
  }
  ShapeSection s;
  s.texture = LoadTextureByName(kSceneTexture);
  s.texture->LoadHeaders();
  s.areaOverTex[0] = 1.0f;
  s.end = level->Faces().Add({0, 1, 2});
  level->Sections().Add(s);
  level->RecalculateBounds();
  return level;
}

// The objects whose meshes the engine began, in order.
Log BegunMeshes(const EngineRecording& engine) {
  Log begun;
  for (const std::string& c : engine.ModelCalls()) {
    if (c.rfind("beginMesh", 0) == 0) begun.push_back(c);
  }
  return begun;
}

TEST(SceneDrawing, SceneInstallsItsServicesAndDrawsItsQueue) {
  const ObjectDrawServices* before = &GObjectDrawServices();
  EngineRecording engine;
  EngineScope scope(&engine);
  Ref<LODShape> model = new LODShape("box.p3d", 1000.0f);
  Ref<Shape> level = MakeLevel();
  model->AddShape(level, 1.0f);
  Ref<Object> object = new Object(model, 1, ObjectId(), true);
  engine.Name(level.GetRef(), "L");
  engine.Name(object.GetRef(), "box");
  {
    Scene scene;
    scene.Init(&engine, nullptr, "", "");
    EXPECT_EQ(GObjectDrawServices().GetCamera(), scene.GetCamera());
    scene.QueuePlaced(object, 0);
    scene.QueuePlaced(object, kNoLevel);
    engine.ClearCalls();
    scene.DrawObjects();
    // One level drawn on the immediate context; the item without a level draws nothing.
    const Log calls = engine.ModelCalls();
    const std::string section = std::string("section -1 L #0 tex=") + kSceneTexture + " mat=- flags=0 param=0";
    EXPECT_EQ(std::count(calls.begin(), calls.end(), section), 1)
        << ::testing::PrintToString(calls);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "bonesReset -1"), 1);

    // The draw asked for the section's texture; the end of the frame lets it go.
    Texture* texture = level->Sections()[0].texture;
    ASSERT_TRUE(texture->HeadersLoaded());
    EXPECT_TRUE(texture->IsQueued());
    scene.FinishFrame();
    EXPECT_FALSE(texture->IsQueued());
  }
  EXPECT_EQ(&GObjectDrawServices(), before);
}

// A bank whose engine serves the used list at the start of each frame (as the device engine's
// does) keeps the frame's requests: the scene's end of frame leaves them on the list, where the
// next frame start finds them and loads what was asked for.
class ServingTextBank : public TextBankDummy {
public:
  bool ServesRequestsEachFrame() const override { return true; }
};
class ServingEngine : public EngineRecording {
public:
  AbstractTextBank* TextBank() override { return &bank_; }

private:
  ServingTextBank bank_;
};

TEST(SceneDrawing, TheFramesRequestsStayForABankThatServesThemEachFrame) {
  ServingEngine engine;
  EngineScope scope(&engine);
  Ref<LODShape> model = new LODShape("box.p3d", 1000.0f);
  Ref<Shape> level = MakeLevel();
  model->AddShape(level, 1.0f);
  Ref<Object> object = new Object(model, 1, ObjectId(), true);
  Scene scene;
  scene.Init(&engine, nullptr, "", "");
  scene.QueuePlaced(object, 0);
  scene.DrawObjects();
  Texture* texture = level->Sections()[0].texture;
  ASSERT_EQ(texture->GetBank(), engine.TextBank());
  EXPECT_TRUE(texture->IsQueued());
  const float asked = texture->DrawDetail();
  EXPECT_GT(asked, 0.0f);
  scene.FinishFrame();
  // Still on the bank's list, with what the draw asked for.
  EXPECT_TRUE(texture->IsQueued());
  EXPECT_EQ(texture->DrawDetail(), asked);
  engine.TextBank()->ProcessRequests();
  EXPECT_FALSE(texture->IsQueued());
}

// A run of a level group draws every object it holds, each at its own place; the queue keeps
// the run as one entry.
TEST(SceneDrawing, EveryObjectOfARunIsDrawn) {
  EngineRecording engine;
  EngineScope scope(&engine);
  Ref<LODShape> model = new LODShape("bush.p3d", 1000.0f);
  Ref<Shape> level = MakeLevel();
  model->AddShape(level, 1.0f);
  engine.Name(level.GetRef(), "L");
  std::vector<Ref<Object>> objects;
  for (const char* name : {"a", "b", "c"}) {
    objects.push_back(new Object(model, 1, ObjectId(), true));
    engine.Name(objects.back().GetRef(), name);
  }
  Scene scene;
  scene.Init(&engine, nullptr, "", "");
  // The middle entry is not drawable this frame and is left out of the run.
  scene.QueueRun(3, 0, 0, false, [&](int i) { return i == 1 ? nullptr : objects[i].GetRef(); });
  scene.QueueRun(2, 0, 0, false, [](int) -> Object* { return nullptr; });
  ASSERT_EQ(scene.DrawQueue().Size(), 1);
  EXPECT_EQ(scene.DrawQueue()[0].count, 2);
  engine.ClearCalls();
  scene.DrawObjects();
  EXPECT_EQ(BegunMeshes(engine), (Log{"beginMesh -1 L a flags=0 param=0", "beginMesh -1 L c flags=0 param=0"}));
  scene.ReleaseCameraLists();
  EXPECT_EQ(scene.DrawQueue().Size(), 0);
}

// A type whose level 0 shows the given proxy objects.
class ProxyType : public EntityType {
public:
  ProxyType() : EntityType("withProxies") {}
  int ProxyCount(int level) const override { return level == 0 ? static_cast<int>(proxies.size()) : 0; }
  Object* ProxyObject(int level, int proxy) const override { return proxies[proxy]; }
  int ProxySection(int level, int proxy) const override { return -1; }
  std::vector<Object*> proxies;
};

// The scene draws the proxies an object hands it, right after the object, at the proxy's
// place in the parent; a model that shows itself as its own proxy stops at the depth limit.
TEST(SceneDrawing, ProxiesOfADrawnObjectAreDrawnToo) {
  EngineRecording engine;
  EngineScope scope(&engine);
  Ref<LODShape> tankModel = new LODShape("tank.p3d", 1000.0f), gunModel = new LODShape("gun.p3d", 1000.0f);
  Ref<Shape> tankLevel = MakeLevel(), gunLevel = MakeLevel();
  // View levels (1100): a proxy takes its own level of the parent's resolution.
  tankModel->AddShape(tankLevel, 1100.0f);
  gunModel->AddShape(gunLevel, 1100.0f);
  engine.Name(tankLevel.GetRef(), "T");
  engine.Name(gunLevel.GetRef(), "G");
  Ref<ProxyType> type = new ProxyType;
  Ref<Object> gun = new Object(gunModel, -1, ObjectId(), true);
  gun->SetPosition(Vector3(0, 0, 2));
  type->proxies = {gun.GetRef()};
  Ref<ObjectTyped> tank = new ObjectTyped(tankModel, type, ObjectId());
  engine.Name(tank.GetRef(), "tank");
  engine.Name(gun.GetRef(), "gun");
  Scene scene;
  scene.Init(&engine, nullptr, "", "");
  scene.QueuePlaced(tank, 0);
  engine.ClearCalls();
  scene.DrawObjects();
  EXPECT_EQ(BegunMeshes(engine), (Log{"beginMesh -1 T tank flags=0 param=0", "beginMesh -1 G gun flags=0 param=0"}));
  ASSERT_EQ(scene.DrawQueue().Size(), 2);
  EXPECT_EQ(scene.DrawQueue()[1].kind, SceneDrawItem::kProxy);

  // A type (always shown inside its parents) that shows its own object: the tank, then
  // kMaxProxyDepth proxies of it.
  type->SetSimulationName("alwaysshow");
  type->proxies = {tank.GetRef()};
  scene.ReleaseCameraLists();
  scene.QueuePlaced(tank, 0);
  engine.ClearCalls();
  scene.DrawObjects();
  EXPECT_EQ(BegunMeshes(engine).size(), 1u + Scene::kMaxProxyDepth);
  type->proxies.clear();
}

// The budget queues the proxies of an object of the pass lists as records of their own, with
// levels of their own, drawn by the passes: one record for each place a proxy object stands in
// (two tanks of one type share its gun), kept from frame to frame by its owner's record.
TEST(SceneDrawing, ProxiesOfAnObjectOfThePassListsBecomeRecordsOfTheFrame) {
  EngineRecording engine;
  EngineScope scope(&engine);
  Ref<LODShape> tankModel = new LODShape("tank.p3d", 1000.0f), gunModel = new LODShape("gun.p3d", 1000.0f);
  Ref<Shape> tankLevel = MakeLevel(), gunLevel = MakeLevel();
  tankModel->AddShape(tankLevel, 1100.0f);
  tankModel->SetBox(Vector3(-1, -1, -1), Vector3(1, 1, 1));
  tankModel->CalculateBoundingSphere(true);
  gunModel->AddShape(gunLevel, 1100.0f);
  engine.Name(gunLevel.GetRef(), "G");
  Ref<ProxyType> type = new ProxyType;
  Ref<Object> gun = new Object(gunModel, -1, ObjectId(), true);
  gun->SetPosition(Vector3(0, 1, 0));
  type->proxies = {gun.GetRef()};
  Ref<ObjectTyped> tanks[2] = {new ObjectTyped(tankModel, type, ObjectId()),
                               new ObjectTyped(tankModel, type, ObjectId())};
  engine.Name(gun.GetRef(), "gun");
  {
    Scene scene;
    scene.Init(&engine, nullptr, "", "");
    Camera& camera = *scene.GetCamera();
    camera.SetTransform(M4Identity);
    camera.SetPerspective(0.07f, 1000.0f, 1.0f, 0.75f, 100.0f, 70.0f, 30.0f);
    camera.UpdateProjection(&engine);
    SceneDrawLists lists;
    const SortObject* kept = nullptr;
    for (int frame = 0; frame < 2; frame++) {
      for (int i = 0; i < 2; i++) {
        const Vector3 at(static_cast<float>(4 * i), 0, 10);
        tanks[i]->SetPosition(at);
        scene.QueueObjectForDraw(tanks[i].GetRef(), nullptr, 0, -1, 0, at.SquareSize(),
                                 PositionRecord{Matrix4P(M3Identity, at), 0}, tanks[i].GetRef());
      }
      scene.PrepareDrawLists(lists);
      // Both tanks and a gun in each, the guns where each tank holds it.
      ASSERT_EQ(lists.nearOpaque.Size(), 4);
      const AutoArray<Ref<SortObject>>& proxies = scene.ProxyRecords();
      ASSERT_EQ(proxies.Size(), 2);
      for (int i = 0; i < 2; i++) {
        const SortObject& record = *proxies[i];
        EXPECT_EQ(record.GetObject(), gun.GetRef());
        EXPECT_EQ(record.GetParent(), tanks[i].GetRef());
        EXPECT_EQ(record.GetRoot(), tanks[i].GetRef());
        EXPECT_EQ(record.drawnLevel, 0);
        EXPECT_EQ(record.proxyLevel, 0);
        EXPECT_NEAR(record.position.transform.Position().x, 4.0f * i, 1e-5f);
        EXPECT_NEAR(record.position.transform.Position().y, 1.0f, 1e-5f);
      }
      // The gun object itself is not tied to one of them.
      EXPECT_EQ(gun->GetDrawRecord(), nullptr);
      if (frame == 0) kept = proxies[0].GetRef();
      EXPECT_EQ(proxies[0].GetRef(), kept);
      // The queue draws nothing of them.
      engine.ClearCalls();
      scene.DrawObjects();
      EXPECT_EQ(BegunMeshes(engine), Log{});
      scene.ClearDrawLists(lists);
      scene.BeginDrawFrame();
    }
    scene.ClearFrameData();
    EXPECT_EQ(scene.ProxyRecords().Size(), 0);
  }
  type->proxies.clear();
}

}  // namespace

namespace {

TEST(NearestDrawnObject, SmallestSquaredDistanceOfTheList) {
  const float distances[] = {400.0f, 25.0f, 900.0f};
  EXPECT_EQ(NearestDrawnDistance2(distances, 3), 25.0f);
  EXPECT_EQ(NearestDrawnDistance2(distances, 0), 3.4028235e38f);
}

}  // namespace
