// The scene answers object drawing while it lives, draws its queue through each object's level
// draw, and hands the frame's texture requests to the bank when the frame ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "d3d9/engine_recording.hpp"
#include "entity/drawing/draw_services.hpp"
#include "entity/object.hpp"
#include "model/lod_shape.hpp"
#include "render/scene.hpp"
#include "render/texture_bank.hpp"

namespace {

using Log = std::vector<std::string>;

class EngineScope {
public:
  explicit EngineScope(Engine* engine) : previous_(TheEngine) { TheEngine = engine; }
  ~EngineScope() { TheEngine = previous_; }

private:
  Engine* previous_;
};

// A triangle 10 m ahead in one section.
Ref<Shape> MakeLevel() {
  Ref<Shape> level = new Shape;
  level->Data().uv[0].SetRange(0, 0, 1, 1);
  for (const Vector3& p : {Vector3(-1, -1, 10), Vector3(1, -1, 10), Vector3(0, 1, 10)}) {
    level->AddVertex(p, Vector3(0, 1, 0), 0, 0, 0);
  }
  ShapeSection s;
  s.texture = LoadTextureByName("scene.paa");
  s.areaOverTex[0] = 1.0f;
  s.end = level->Faces().Add({0, 1, 2});
  level->Sections().Add(s);
  level->RecalculateBounds();
  return level;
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
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "section -1 L #0 tex=scene.paa mat=- flags=0 param=0"), 1)
        << ::testing::PrintToString(calls);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "bonesReset -1"), 1);

    // The draw asked for the section's texture; the end of the frame lets it go.
    Texture* texture = level->Sections()[0].texture;
    EXPECT_TRUE(texture->IsQueued());
    scene.FinishFrame();
    EXPECT_FALSE(texture->IsQueued());
  }
  EXPECT_EQ(&GObjectDrawServices(), before);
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
  Log begun;
  for (const std::string& c : engine.ModelCalls()) {
    if (c.rfind("beginMesh", 0) == 0) begun.push_back(c);
  }
  EXPECT_EQ(begun, (Log{"beginMesh -1 L a flags=0 param=0", "beginMesh -1 L c flags=0 param=0"}));
  scene.ReleaseCameraLists();
  EXPECT_EQ(scene.DrawQueue().Size(), 0);
}

}  // namespace
