// The model viewer: a model sent as file bytes (written by the binary model tests' own writer,
// write_models.py) is shown on a fresh view with a free camera, drawn into the recording
// engine, animated by its keyframes or its animation sources, turned and flown with the keys,
// and replaced in place by the next model.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/input/input.hpp"
#include "core/io/qi_stream.hpp"
#include "d3d9/engine_recording.hpp"
#include "entity/drawing/draw_services.hpp"
#include "entity/entity_type.hpp"
#include "model/animation_context.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "render/scene.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"
#include "terrain/landscape.hpp"
#include "world/init/mission_flow_functions.hpp"
#include "world/viewer/object_viewer.hpp"
#include "world/world.hpp"
#include "world/world_fixture.hpp"

namespace {

std::string ReadModel(const char* name) {
  std::ifstream in(std::string(VIEWER_MODEL_DIR) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Scan codes of the keys the tests hold.
constexpr int kNumpad4 = 0x4B, kNumpad5 = 0x4C, kNumpad8 = 0x48, kLeftCtrl = 0x1D, kBracketRight = 0x1B, kKeyW = 0x11,
              kKeyD = 0x20;

// Holds keys down for its lifetime.
class HeldKeys {
public:
  explicit HeldKeys(std::initializer_list<int> keys) : keys_(keys) {
    for (int k : keys_) GInput().state.keys[k].value = 1.0f;
  }
  ~HeldKeys() {
    for (int k : keys_) GInput().state.keys[k].value = 0.0f;
  }

private:
  std::vector<int> keys_;
};

class ObjectViewerTest : public world_test::WorldTest {
protected:
  void SetUp() override {
    previousEngine_ = TheEngine;
    TheEngine = &recording_;
    WorldTest::SetUp();
  }
  void TearDown() override {
    WorldTest::TearDown();
    TheEngine = previousEngine_;
  }
  EngineDummy& FixtureEngine() override { return recording_; }

  void Show(const char* file) {
    const std::string bytes = ReadModel(file);
    ASSERT_FALSE(bytes.empty()) << file;
    world_->ViewModel(bytes.data(), static_cast<int>(bytes.size()), "house", file);
  }
  CameraViewer* Camera() const { return DynCast<CameraViewer>(world_->GetCameraObject()); }
  ObjectViewer* Viewed() const { return Camera() ? DynCast<ObjectViewer>(Camera()->GetViewed()) : nullptr; }
  // The model-space positions of a level posed for a draw.
  static std::vector<Vector3> Posed(ObjectViewer& object, int level) {
    AnimationContext context;
    object.Animate(context, level, false, &object, 0.0f);
    std::vector<Vector3> out;
    if (context.IsActive()) {
      for (const Vector3& p : context.Positions()) out.push_back(p);
    } else if (const Shape* s = object.GetShape()->GetLevelLocked(level)) {
      for (int v = 0; v < s->NVertices(); v++) out.push_back(s->Pos(v));
    }
    return out;
  }

  EngineRecording recording_;
  Engine* previousEngine_ = nullptr;
};

TEST_F(ObjectViewerTest, AModelSentAsBytesIsShownWithACameraAndDrawn) {
  EXPECT_FALSE(world_->IsModelViewActive());
  Show("v52_viewer_keyframes.t3d");
  EXPECT_TRUE(world_->IsModelViewActive());
  CameraViewer* camera = Camera();
  ASSERT_NE(camera, nullptr);
  ObjectViewer* object = Viewed();
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(world_->IsInVehicleList(object));
  EXPECT_TRUE(world_->IsInVehicleList(camera));
  // The middle of the island at 50 m, the camera 10 m behind.
  const float middle = 0.5f * static_cast<float>(TheLandscape->GetTerrainGridSize()) * TheLandscape->GetTerrainGrid();
  EXPECT_EQ(object->Position(), Vector3(middle, 50.0f, middle));
  EXPECT_EQ(camera->Position(), Vector3(middle, 50.0f, middle - 10.0f));
  EXPECT_FLOAT_EQ(camera->GetCameraFov(), 1.0f);
  EXPECT_FLOAT_EQ(object->GetSpeed(), 0.5f);
  GameValue value;
  EXPECT_TRUE(world_->GetMissionNamespace()->VarGet("qxs_brakkor_zero", value));
  EXPECT_TRUE(world_->GetMissionNamespace()->VarGet("qxs_brakkor_cursor", value));

  // Turned a quarter second with the numeric pad's 4, then drawn: the engine gets the model at
  // the object's place with the new heading.
  {
    HeldKeys keys{kNumpad4};
    object->Simulate(0.25f, 0);
  }
  const Matrix3& o = object->Orientation();
  EXPECT_NEAR(std::atan2(o.Direction().x, o.Direction().z), -0.5f, 1e-5f);
  Shape* level = object->GetShape()->GetLevelLocked(0);
  ASSERT_NE(level, nullptr);
  recording_.Name(level, "box");
  recording_.Name(object, "viewed");
  recording_.ClearCalls();
  world_->GetScene().QueuePlaced(object, 0);
  world_->GetScene().DrawObjects();
  world_->GetScene().ReleaseCameraLists();
  // The engine is handed the object's transform seen from the scene's camera.
  const Matrix4P seen = GObjectDrawServices().WorldToCamera() * object->Transform();
  char expected[160];
  std::snprintf(expected, sizeof expected, "beginObject -1 viewed xf=%g,%g,%g|%g,%g,%g|%g,%g,%g|%g,%g,%g ",
                seen.Orientation().Get(0, 0), seen.Orientation().Get(1, 0), seen.Orientation().Get(2, 0),
                seen.Orientation().Get(0, 1), seen.Orientation().Get(1, 1), seen.Orientation().Get(2, 1),
                seen.Orientation().Get(0, 2), seen.Orientation().Get(1, 2), seen.Orientation().Get(2, 2),
                seen.Position().x, seen.Position().y, seen.Position().z);
  bool began = false;
  for (const std::string& call : recording_.ModelCalls()) began = began || call.rfind(expected, 0) == 0;
  EXPECT_TRUE(began) << expected << ::testing::PrintToString(recording_.ModelCalls());
  std::vector<std::string> meshes;
  for (const std::string& call : recording_.ModelCalls()) {
    if (call.rfind("beginMesh", 0) == 0) meshes.push_back(call);
  }
  EXPECT_EQ(meshes, std::vector<std::string>{"beginMesh -1 box viewed flags=0 param=0"});
}

// The keyframes pose the drawn level at the phase: the second keyframe lifts every point by
// 2 m, so a quarter of the way there lifts them by 0.5 m.
TEST_F(ObjectViewerTest, TheKeyframesFollowThePhaseThatRunsByItself) {
  Show("v52_viewer_keyframes.t3d");
  ObjectViewer* object = Viewed();
  ASSERT_NE(object, nullptr);
  world_->SetViewerAnimationPhase(0.0f);
  const std::vector<Vector3> rest = Posed(*object, 0);
  ASSERT_EQ(rest.size(), 8u);
  world_->SetViewerAnimationPhase(1.25f);
  EXPECT_FLOAT_EQ(object->GetPhase(), 0.25f);
  EXPECT_EQ(object->GetSpeed(), 0.0f);
  std::vector<Vector3> posed = Posed(*object, 0);
  ASSERT_EQ(posed.size(), rest.size());
  for (size_t i = 0; i < rest.size(); i++) {
    EXPECT_FLOAT_EQ(posed[i].x, rest[i].x);
    EXPECT_NEAR(posed[i].y, rest[i].y + 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(posed[i].z, rest[i].z);
  }
  // Stopped: time does not move the phase; ] starts it at half a phase a second, not 0.
  object->Simulate(0.2f, 0);
  EXPECT_FLOAT_EQ(object->GetPhase(), 0.25f);
  {
    HeldKeys keys{kBracketRight};
    object->Simulate(0.2f, 0);
  }
  EXPECT_FLOAT_EQ(object->GetSpeed(), 0.5f);
  object->Simulate(0.5f, 0);
  EXPECT_FLOAT_EQ(object->GetPhase(), 0.5f);
  posed = Posed(*object, 0);
  EXPECT_NEAR(posed[0].y, rest[0].y + 1.0f, 1e-5f);
  // ] held doubles the speed every second; with Ctrl it runs ten times slower.
  {
    HeldKeys keys{kBracketRight};
    object->Simulate(1.0f, 0);
  }
  EXPECT_FLOAT_EQ(object->GetSpeed(), 1.0f);
  {
    HeldKeys keys{kLeftCtrl};
    object->Simulate(0.5f, 0);
  }
  EXPECT_NEAR(object->GetPhase(), 0.05f, 1e-5f);
}

TEST_F(ObjectViewerTest, KeysTurnTheModelAndFlyTheCameraTenTimesSlowerWithCtrl) {
  Show("v52_viewer_keyframes.t3d");
  ObjectViewer* object = Viewed();
  CameraViewer* camera = Camera();
  ASSERT_NE(object, nullptr);
  {
    HeldKeys keys{kNumpad4, kLeftCtrl};
    object->Simulate(1.0f, 0);
  }
  EXPECT_NEAR(std::atan2(object->Orientation().Direction().x, object->Orientation().Direction().z), -0.2f, 1e-5f);
  // The pitch stops short of a quarter turn.
  {
    HeldKeys keys{kNumpad8};
    object->Simulate(5.0f, 0);
  }
  EXPECT_NEAR(std::asin(object->Orientation().Direction().y), -ObjectViewer::kMaxPitch, 1e-3f);
  {
    HeldKeys keys{kNumpad5};
    object->Simulate(0.1f, 0);
  }
  EXPECT_NEAR(object->Orientation().Direction().z, 1.0f, 1e-6f);

  const Vector3 start = camera->Position();
  {
    HeldKeys keys{kKeyW};
    camera->Simulate(0.5f, 0);
  }
  EXPECT_NEAR(camera->Position().z, start.z + 1.0f, 1e-4f);
  {
    HeldKeys keys{kKeyW, kLeftCtrl};
    camera->Simulate(0.5f, 0);
  }
  EXPECT_NEAR(camera->Position().z, start.z + 1.1f, 1e-4f);
  // D turns the camera to the right; the numeric pad's 5 puts it back behind the model.
  {
    HeldKeys keys{kKeyD};
    camera->Simulate(0.25f, 0);
  }
  EXPECT_NEAR(camera->Orientation().Direction().x, std::sin(0.5f), 1e-5f);
  {
    HeldKeys keys{kNumpad5};
    camera->Simulate(0.1f, 0);
  }
  EXPECT_EQ(camera->Position(), object->Position() + CameraViewer::kOffset);
  EXPECT_NEAR(camera->Orientation().Direction().z, 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(camera->GetCameraFov(), 1.0f);
}

// A second model takes the place and transform of the first; the camera stays and follows it.
// Its animation sources are the controllers the model tool drives by name.
TEST_F(ObjectViewerTest, TheNextModelReplacesTheShownOneAndItsSourcesAreDrivenByName) {
  float lo = -1.0f, hi = -1.0f;
  world_->SetViewerAnimationSource("door", 0.5f, lo, hi);
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(hi, 1.0f);

  Show("v52_viewer_keyframes.t3d");
  CameraViewer* camera = Camera();
  Ref<ObjectViewer> first(Viewed());
  ASSERT_NE(first, nullptr);
  {
    HeldKeys keys{kNumpad4};
    first->Simulate(0.25f, 0);
  }
  const Matrix4P placed = first->Transform();
  Show("v52_viewer_skinned.t3d");
  EXPECT_EQ(Camera(), camera);
  ObjectViewer* second = Viewed();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first.GetRef());
  EXPECT_FALSE(world_->IsInVehicleList(first.GetRef()));
  EXPECT_TRUE(world_->IsInVehicleList(second));
  EXPECT_EQ(second->Position(), placed.Position());
  EXPECT_EQ(second->Orientation().Direction(), placed.Orientation().Direction());
  EXPECT_STREQ(second->GetShape()->GetName().CStr(), "v52_viewer_skinned.t3d");

  AutoArray<RStringCT> names;
  world_->GetViewerAnimationSources(names);
  ASSERT_EQ(names.Size(), 2);
  EXPECT_STREQ(names[0].CStr(), "door");
  EXPECT_STREQ(names[1].CStr(), "hatch");
  // "door" drives two controllers: the limits span both.
  world_->SetViewerAnimationSource("door", 0.75f, lo, hi);
  EXPECT_EQ(lo, -2.0f);
  EXPECT_EQ(hi, 3.0f);
  EXPECT_FLOAT_EQ(second->GetAnimationPhase("door"), 0.75f);
  EXPECT_FLOAT_EQ(second->GetAnimationPhase("lift"), 0.75f);
  world_->SetViewerAnimationSource("HATCH", 0.6f, lo, hi);
  EXPECT_EQ(lo, 0.5f);
  EXPECT_EQ(hi, 0.75f);
  EXPECT_FLOAT_EQ(second->GetAnimationPhase("hatch"), 0.6f);
  world_->SetViewerAnimationSource("none", 0.6f, lo, hi);
  EXPECT_EQ(lo, FLT_MAX);
  EXPECT_EQ(hi, -FLT_MAX);
}

// The posed bones of the skinned model follow the source: at the door's maximum the arm bone
// is turned, at its minimum it is not.
TEST_F(ObjectViewerTest, ASourceValuePosesTheSkinnedModel) {
  Show("v52_viewer_skinned.t3d");
  ObjectViewer* object = Viewed();
  ASSERT_NE(object, nullptr);
  ASSERT_NE(object->GetShape()->GetSkeleton(), nullptr);
  float lo = 0.0f, hi = 0.0f;
  Matrix4P bones[4];
  int count = 0;
  world_->SetViewerAnimationSource("door", 0.0f, lo, hi);
  world_->SetViewerAnimationSource("hatch", 0.5f, lo, hi);
  ASSERT_TRUE(object->GetBoneMatrices(object->RenderVisualState(), 0, bones, 4, count));
  ASSERT_EQ(count, 2);
  const Vector3 restUp = bones[1].Orientation().Up();
  world_->SetViewerAnimationSource("door", 1.0f, lo, hi);
  ASSERT_TRUE(object->GetBoneMatrices(object->RenderVisualState(), 0, bones, 4, count));
  EXPECT_GT((bones[1].Orientation().Up() - restUp).Size(), 0.1f);
  EXPECT_EQ(bones[0].Orientation().Up(), Vector3(0, 1, 0));
}

// A model whose ".viewclass" names the type of the camera's AI entity only reloads that type's
// model; no viewer is made.
TEST_F(ObjectViewerTest, AModelOfTheCameraEntitysClassReloadsItsType) {
  const std::string first = ReadModel("v52_viewer_keyframes.t3d");
  Ref<LODShape> shape(new LODShape);
  {
    QIStrStream in(first.data(), static_cast<uint32_t>(first.size()));
    ASSERT_TRUE(shape->Load(in, "tank.t3d", false));
  }
  Ref<EntityType> tank(new EntityPlainType("Tank"));
  tank->SetAIType(true);
  tank->SetViewerShape(shape.GetRef());
  Ref<Entity> vehicle(new Entity(tank.GetRef(), shape.GetRef()));
  world_->AddVehicle(vehicle.GetRef());
  world_->SetCameraObject(vehicle.GetRef());
  Show("v52_viewer_tank.t3d");
  EXPECT_EQ(world_->GetCameraObject(), vehicle.GetRef());
  EXPECT_EQ(tank->GetShape(), shape.GetRef());
  EXPECT_STREQ(shape->GetName().CStr(), "v52_viewer_tank.t3d");
  EXPECT_EQ(shape->GetLevelLocked(0)->Keyframes().Size(), 0);
  EXPECT_TRUE(world_->IsModelViewActive());
  // Another class is shown as a new model view in place of the entity.
  tank->SetAIType(false);
  Show("v52_viewer_tank.t3d");
  EXPECT_NE(Viewed(), nullptr);
  EXPECT_FALSE(world_->IsInVehicleList(vehicle.GetRef()));
}

// A model file named at start-up is read whole and shown by the world's own viewer, the
// default the mission flow offers.
TEST_F(ObjectViewerTest, AModelFileIsShownThroughTheDefaultMissionFlow) {
  test_support::TempDir dir;
  const std::string bytes = ReadModel("v52_viewer_skinned.t3d");
  ASSERT_FALSE(bytes.empty());
  const std::string path = dir.WriteFile("door.t3d", bytes).string();
  GetMissionFlowFunctions().ShowObjectViewer(path);
  ASSERT_NE(Viewed(), nullptr);
  EXPECT_STREQ(Viewed()->GetShape()->GetName().CStr(), path.c_str());
  EXPECT_NE(Viewed()->GetShape()->GetSkeleton(), nullptr);
  ObjectViewer* shown = Viewed();
  world_->ViewModelFile((dir.Str() + "/missing.t3d").c_str(), "house");
  EXPECT_EQ(Viewed(), shown);
  EXPECT_TRUE(log_.AnyContains("missing.t3d"));
}

TEST_F(ObjectViewerTest, BytesThatAreNoModelLeaveTheViewAsItWas) {
  Show("v52_viewer_keyframes.t3d");
  ObjectViewer* object = Viewed();
  const char junk[] = "ODOL but not a model";
  world_->ViewModel(junk, sizeof junk, "house", "junk.t3d");
  EXPECT_EQ(Viewed(), object);
  EXPECT_TRUE(log_.AnyContains("junk.t3d"));
  world_->ViewModel(nullptr, 0, "house", "empty.t3d");
  EXPECT_EQ(Viewed(), object);
}

}  // namespace
