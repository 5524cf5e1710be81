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
#include "config/config_test_support.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qi_stream.hpp"
#include "d3d9/engine_recording.hpp"
#include "entity/drawing/draw_services.hpp"
#include "entity/entity_type.hpp"
#include "entity/object_subclasses.hpp"
#include "entity/proxy_list.hpp"
#include "model/animation_context.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/skeleton.hpp"
#include "model/skeleton_source.hpp"
#include "render/scene.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/soldier/person.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"
#include "terrain/landscape.hpp"
#include "world/init/mission_flow_functions.hpp"
#include "world/scripts/object_init_statements.hpp"
#include "world/viewer/object_viewer.hpp"
#include "world/world.hpp"
#include "world/world_fixture.hpp"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
std::string ReadViewerModel(const char* name) { return ReadFile(std::string(VIEWER_MODEL_DIR) + "/" + name); }

// A motion-capture file in the current text form, written from its layout: "RTM_0101", the
// step (3 floats), the phase count and bone count (int32), the bone names in 32-byte fields,
// then per phase its time and, per bone, its name and 12 floats (the aside, up and direction
// axes and the position of its model-space matrix).
std::string TextAnimation(const std::vector<std::string>& bones, const std::vector<std::pair<float, float>>& phases) {
  std::string out = "RTM_0101";
  auto f32 = [&](float v) { out.append(reinterpret_cast<const char*>(&v), 4); };
  auto i32 = [&](int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
  auto name = [&](const std::string& n) { out += n + std::string(32 - n.size(), '\0'); };
  f32(0.0f), f32(0.0f), f32(0.0f);
  i32(static_cast<int32_t>(phases.size()));
  i32(static_cast<int32_t>(bones.size()));
  for (const std::string& b : bones) name(b);
  // Each phase: its time, and the last bone lifted by the phase's height.
  for (const auto& [time, lift] : phases) {
    f32(time);
    for (size_t b = 0; b < bones.size(); b++) {
      name(bones[b]);
      for (float v : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) f32(v);
      f32(b + 1 == bones.size() ? lift : 0.0f);
      f32(0.0f);
    }
  }
  return out;
}

// The scene's side of drawing proxies: the level of a model is 127 (none) for the "far"
// proxy and 0 for the others; the queued proxies are recorded by their model names.
class ProxyRecorder : public ObjectDrawServices {
public:
  int ProxyLevel(const LODShape* shape, float distance2, float scale) const override {
    return std::string(shape->GetName().CStr()).find("far") != std::string::npos ? 127 : 0;
  }
  void QueueProxy(Object* proxy, const Matrix4P& transform, int level, Object* parent) override {
    queued.push_back(std::string(proxy->GetShape()->GetName().CStr()) + ":" + std::to_string(level));
  }
  std::vector<std::string> queued;
};

// The proxies' objects: a one-level model named after the proxy's model path.
Object* MakeProxy(const char* className, const char* path) {
  Ref<LODShape> shape(new LODShape);
  shape->SetName(path);
  shape->AddShape(new Shape, 1.0f);
  return new ObjectPlain(shape.GetRef(), -1, ObjectId());
}

// Scan codes of the keys the tests hold.
constexpr int kNumpad4 = 0x4B, kNumpad5 = 0x4C, kNumpad8 = 0x48, kLeftCtrl = 0x1D, kBracketLeft = 0x1A,
              kBracketRight = 0x1B, kKeyW = 0x11, kKeyD = 0x20, kKeyA = 0x1E;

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
    for (const char* name : {"qxs_brakkor_zero", "qxs_brakkor_cursor"}) {
      GGameState().GetDefaultNamespace()->_variables.Remove(name);
    }
    WorldTest::TearDown();
    TheEngine = previousEngine_;
    // The world's types of a test's vehicle classes go before the classes.
    if (configSet_) {
      VehicleTypes().Clear();
      MainConfig().Clear();
    }
  }
  EngineDummy& FixtureEngine() override { return recording_; }

  void Show(const char* file) {
    const std::string bytes = ReadViewerModel(file);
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
  bool configSet_ = false;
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
  // The view's variables are the global variable space's, not the mission's.
  GameState& state = GGameState();
  EXPECT_TRUE(state.VarGet("qxs_brakkor_zero", state.GetGlobalNamespace(), false).IsEqualTo(ObjectScriptValue(object)));
  EXPECT_TRUE(state.VarGet("qxs_brakkor_cursor", state.GetGlobalNamespace(), false).IsEqualTo(ObjectScriptValue(camera)));
  GameValue value;
  EXPECT_FALSE(world_->GetMissionNamespace()->VarGet("qxs_brakkor_zero", value));
  // A model without a skeleton draws from plain buffers.
  EXPECT_EQ(object->GetShape()->VertexBufferKind(), 3);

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
  char expected[256];  // twelve %g of up to 13 bytes each and the text around them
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

// The animation speed doubles or halves every second ] or [ is held and stays within
// [0.001, 10] phases a second: each case starts from 0.5.
TEST_F(ObjectViewerTest, TheAnimationSpeedStaysWithinItsLimits) {
  Show("v52_viewer_keyframes.t3d");
  ObjectViewer* object = Viewed();
  ASSERT_NE(object, nullptr);
  struct Case {
    int key;
    float seconds;
    float speed;
  };
  const Case cases[] = {{kBracketRight, 4.0f, 8.0f}, {kBracketRight, 5.0f, 10.0f}, {kBracketLeft, 8.0f, 0.001953125f},
                        {kBracketLeft, 9.0f, 0.001f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    world_->SetViewerAnimationPhase(0.0f);
    {
      HeldKeys keys{kBracketRight};
      object->Simulate(0.0f, 0);
    }
    ASSERT_FLOAT_EQ(object->GetSpeed(), 0.5f);
    HeldKeys keys{c.key};
    object->Simulate(c.seconds, 0);
    EXPECT_FLOAT_EQ(object->GetSpeed(), c.speed);
  }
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
  EXPECT_NEAR(std::asin(object->Orientation().Direction().y), -1.5706393f, 1e-3f);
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
  // D turns the camera to the right, A to the left: the heading follows, wrapped to one turn;
  // the numeric pad's 5 puts the camera back behind the model.
  {
    HeldKeys keys{kKeyD};
    camera->Simulate(0.25f, 0);
  }
  EXPECT_NEAR(camera->GetHeading(), 0.5f, 1e-5f);
  EXPECT_NEAR(camera->Orientation().Direction().x, std::sin(0.5f), 1e-5f);
  {
    HeldKeys keys{kKeyA};
    camera->Simulate(0.5f, 0);
  }
  EXPECT_NEAR(camera->GetHeading(), 6.2831853f - 0.5f, 1e-4f);
  EXPECT_NEAR(camera->Orientation().Direction().x, -std::sin(0.5f), 1e-5f);
  EXPECT_FLOAT_EQ(camera->GetDive(), 0.0f);
  {
    HeldKeys keys{kNumpad5};
    camera->Simulate(0.1f, 0);
  }
  EXPECT_EQ(camera->Position(), object->Position() + Vector3(0.0f, 0.0f, -10.0f));
  EXPECT_NEAR(camera->Orientation().Direction().z, 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(camera->GetHeading(), 0.0f);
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
  EXPECT_EQ(object->GetShape()->VertexBufferKind(), 5);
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
  // Without a custom animation one bone follows the type's animations as the level does.
  const int doorBone = object->GetShape()->GetLevelLocked(0)->SubSkeletonToSkeleton()[1];
  Matrix4P door = M4Identity;
  object->AnimateBoneMatrix(door, object->RenderVisualState(), 0, doorBone);
  EXPECT_LT((door.Orientation().Up() - bones[1].Orientation().Up()).Size(), 1e-5f);
}

// A model whose ".viewclass" names the type of the camera's AI entity only reloads that type's
// model; no viewer is made.
TEST_F(ObjectViewerTest, AModelOfTheCameraEntitysClassReloadsItsType) {
  const std::string first = ReadViewerModel("v52_viewer_keyframes.t3d");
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
  const std::string bytes = ReadViewerModel("v52_viewer_skinned.t3d");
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

// Every proxy of the drawn level is handed to the scene at the level the scene gives its own
// model, except the one whose selection lies on the hidden section and the one the scene
// needs no level of.
TEST_F(ObjectViewerTest, ProxiesAreDrawnAtTheirOwnLevelUnlessHiddenOrNotNeeded) {
  const ProxyObjectMaker previousMaker = SetProxyObjectMaker(MakeProxy);
  Show("v52_viewer_proxies.t3d");
  SetProxyObjectMaker(previousMaker);
  ObjectViewer* object = Viewed();
  ASSERT_NE(object, nullptr);
  ASSERT_EQ(object->GetShape()->GetLevelLocked(0)->Proxies().Size(), 3);
  ASSERT_EQ(object->GetEntityType()->ProxyCount(0), 3);
  ProxyRecorder recorder;
  ObjectDrawServices* previous = SetObjectDrawServices(&recorder);
  object->PrepareProxiesForDrawing(object, object->GetShape(), object->GetShape(), object->Transform(), 0, -1,
                                   DrawParameters());
  SetObjectDrawServices(previous);
  ASSERT_EQ(recorder.queued.size(), 1u) << ::testing::PrintToString(recorder.queued);
  EXPECT_NE(recorder.queued[0].find("shown"), std::string::npos);
  EXPECT_EQ(recorder.queued[0].substr(recorder.queued[0].size() - 2), ":0");
}

// A custom animation for a model without a skeleton: the skeleton of that exact name gets the
// file's bones, each a root, and the model is shown again from its file with it; the next
// request then plays the animation against it.
TEST_F(ObjectViewerTest, ACustomAnimationGivesAModelWithoutSkeletonOneOfTheFilesBones) {
  test_support::TempDir dir;
  const std::string model = dir.WriteFile("skinned.t3d", ReadFile(std::string(VIEWER_EDITABLE_DIR) + "/skinned.t3d")).string();
  const std::string animation = dir.WriteFile("lift.rtm", TextAnimation({"B0", "b1"}, {{0.0f, 0.0f}, {1.0f, 1.0f}})).string();
  world_->ViewModelFile(model.c_str(), "house");
  Ref<ObjectViewer> first(Viewed());
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->GetShape()->GetSkeleton(), nullptr);
  // Another skeleton source whose name differs only by case is not the custom one.
  SkeletonSource* other = SkeletonSourceBank::GetExact("$brakkorcustomskeleton");

  world_->SetViewerAnimation(animation.c_str());
  ObjectViewer* second = Viewed();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first.GetRef());
  EXPECT_EQ(second->Position(), first->Position());
  const Skeleton* skeleton = second->GetShape()->GetSkeleton();
  ASSERT_NE(skeleton, nullptr);
  EXPECT_STREQ(skeleton->GetName().CStr(), "$BrakkorCustomSkeleton");
  EXPECT_EQ(skeleton->GetSource(), SkeletonSourceBank::GetExact(ObjectViewer::kCustomSkeletonName));
  EXPECT_NE(skeleton->GetSource(), other);
  ASSERT_EQ(skeleton->NBones(), 2);
  EXPECT_STREQ(skeleton->GetBone(0).CStr(), "b0");
  EXPECT_STREQ(skeleton->GetBone(1).CStr(), "b1");
  EXPECT_EQ(skeleton->GetParent(0), -1);
  EXPECT_EQ(skeleton->GetParent(1), -1);
  EXPECT_EQ(second->GetShape()->VertexBufferKind(), 5);
  EXPECT_EQ(second->GetCustomAnimation(), nullptr);

  world_->SetViewerAnimation(animation.c_str());
  EXPECT_EQ(Viewed(), second);
  ASSERT_NE(second->GetCustomAnimation(), nullptr);
  world_->SetViewerAnimationPhase(0.5f);
  Matrix4P bones[4];
  int count = 0;
  ASSERT_TRUE(second->GetBoneMatrices(second->RenderVisualState(), 0, bones, 4, count));
  ASSERT_EQ(count, 2);
  EXPECT_NEAR(bones[0].Position().y, 0.0f, 1e-5f);
  EXPECT_NEAR(bones[1].Position().y, 0.5f, 1e-3f);
  // One bone asked alone: the same lift onto the given matrix; no bone leaves it.
  Matrix4P one = M4Identity;
  one.SetPosition(Vector3(0.0f, 2.0f, 0.0f));
  second->AnimateBoneMatrix(one, second->RenderVisualState(), 0, 1);
  EXPECT_NEAR(one.Position().y, 2.5f, 1e-3f);
  Matrix4P none = M4Identity;
  second->AnimateBoneMatrix(none, second->RenderVisualState(), 0, -1);
  EXPECT_EQ(none, M4Identity);
  // A file without bone names builds nothing and leaves the view alone.
  world_->ViewModelFile(model.c_str(), "house");
  ObjectViewer* third = Viewed();
  world_->SetViewerAnimation((dir.Str() + "/missing.rtm").c_str());
  EXPECT_EQ(Viewed(), third);
  SkeletonSourceBank::Clear();
}

// A view class of "CfgVehicles" is made in the view's own type bank, not the global one; the
// report says that the preview is not supported. A type of no side has no centre to hold the
// unit, so the model is shown on its own.
TEST_F(ObjectViewerTest, AVehicleViewClassIsMadeInTheViewsOwnBank) {
  MainConfig().Clear();
  configSet_ = true;
  ASSERT_EQ(config_test::ParseText(MainConfig(), "class CfgVehicles { class Tank { scope = 0; model = \"\"; "
                                                 "simulation = \"\"; reversed = 0; side = 4; }; };"),
            0);
  const Ref<EntityType> global = VehicleTypes().New("Tank");
  ASSERT_NE(global, nullptr);
  Show("v52_viewer_tank.t3d");
  EXPECT_TRUE(log_.AnyContains("Vehicle preview not supported"));
  EXPECT_NE(global->GetShape() ? global->GetShape()->GetName().CStr() : "", std::string("v52_viewer_tank.t3d"));
  ASSERT_NE(Viewed(), nullptr);
  EXPECT_STREQ(Viewed()->GetShape()->GetName().CStr(), "v52_viewer_tank.t3d");
}

}  // namespace

namespace {

// A view class of a side's soldier is previewed as the viewer's mission: one group of the one
// unit, a centre friendly to every side, the person named "Dummy Bummy" and playing, and the
// view's variables naming him.
TEST_F(ObjectViewerTest, ASoldierViewClassBecomesTheViewersOneUnitMission) {
  MainConfig().Clear();
  configSet_ = true;
  ASSERT_EQ(config_test::ParseText(MainConfig(), "class CfgVehicles { class Tank { scope = 2; model = \"\"; "
                                                 "simulation = \"soldier\"; reversed = 0; side = 1; armor = 4; }; };"),
            0);
  Show("v52_viewer_tank.t3d");
  AICenter* center = world_->GetCenter(1);
  ASSERT_NE(center, nullptr);
  ASSERT_EQ(center->GroupCount(), 1);
  AIGroup* group = center->GetGroup(0);
  ASSERT_EQ(group->UnitsCount(), 1);
  AIBrain* unit = group->GetUnit(0);
  EXPECT_EQ(group->GetLeader(), unit);
  auto* person = dynamic_cast<Person*>(unit->GetPerson());
  ASSERT_NE(person, nullptr);
  EXPECT_STREQ(person->GetInfo().name.CStr(), "Dummy Bummy");
  // The group knows its strength at full health: the square root of the soldier's armour.
  EXPECT_FLOAT_EQ(group->GetMaxStrength(), 2.0f);
  for (int side = 0; side < AICenter::kPlayingSides; side++) EXPECT_FLOAT_EQ(center->GetFriendship(side), 1.0f) << side;
  GameState& state = GGameState();
  EXPECT_TRUE(state.VarGet("qxs_brakkor_zero", state.GetGlobalNamespace(), false).IsEqualTo(ObjectScriptValue(person)));
}

}  // namespace
