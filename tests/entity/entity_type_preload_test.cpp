// Readiness of a type's model without blocking: polled frame by frame while the file layer
// delivers late, for the model and for the models of its proxies; the lineage test by class
// name and the setup of "#" types.

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>

#include "config/files/param_file.hpp"
#include "core/diagnostics/frame_time_budget.hpp"
#include "core/files/disk_file_functions.hpp"
#include "core/files/file_buffer.hpp"
#include "core/io/qi_stream.hpp"
#include "entity/entity_kinds.hpp"
#include "entity/entity_type.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "render_base/texture.hpp"
#include "render_base/texture_bank.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

// A source that is only ready after a number of preload requests.
class LateBuffer : public IFileBuffer {
public:
  LateBuffer(Ref<IFileBuffer> inner, int polls) : inner_(std::move(inner)), polls_(polls) {}
  bool IsError() const override { return inner_->IsError(); }
  const uint8_t* GetData() const override { return inner_->GetData(); }
  uint32_t GetSize() const override { return inner_->GetSize(); }
  void ReadBuffer(BufferWindow& result, BufferWindow& context, int64_t pos) override {
    inner_->ReadBuffer(result, context, pos);
  }
  bool PreloadBuffer(BufferWindow& context, const FileRequestArgs& args, int64_t start, uint32_t size) override {
    requests++;
    if (polls_ > 0) {
      polls_--;
      return false;
    }
    return inner_->PreloadBuffer(context, args, start, size);
  }
  void RequestBuffer(int64_t start, uint32_t size) override { inner_->RequestBuffer(start, size); }
  bool IsInWindow(const BufferWindow& window, int64_t start, uint32_t size) const override {
    return inner_->IsInWindow(window, start, size);
  }
  static inline int requests = 0;

private:
  Ref<IFileBuffer> inner_;
  int polls_;
};

// The file layer that delivers every opened file a few polls late; installed for the test's
// lifetime and the previous one restored.
class LateDisk : public DiskFileFunctions {
public:
  explicit LateDisk(int polls) : polls_(polls), previous_(SetDiskFileFunctions(this)) { LateBuffer::requests = 0; }
  ~LateDisk() override { SetDiskFileFunctions(previous_); }
  Ref<IFileBuffer> CreateFileBufferForDisk(const char* name) override {
    Ref<IFileBuffer> inner = previous_->CreateFileBufferForDisk(name);
    if (!inner) return inner;
    return Ref<IFileBuffer>(new LateBuffer(inner, polls_));
  }

private:
  int polls_;
  DiskFileFunctions* previous_;
};

// The type lookup of the test, the previous one put back at the end of the scope.
class ScopedTypeFinder {
public:
  explicit ScopedTypeFinder(EntityTypeFinder finder) : previous_(SetEntityTypeFinder(finder)) {}
  ~ScopedTypeFinder() { SetEntityTypeFinder(previous_); }

private:
  EntityTypeFinder previous_;
};

// The models a test makes leave the global shape bank's caches when it ends.
class EntityTypePreload : public ::testing::Test {
protected:
  ~EntityTypePreload() override { ShapeBank::Global().ReleaseAll(); }
};

// A type made from a class that only names its model.
Ref<EntityType> TypeWithModel(const std::string& path) {
  Ref<EntityType> type(new EntityPlainType("Crate"));
  type->InitInternal("#crate", path.c_str());
  return type;
}

// A model level with one proxy of the model file (its ".t3d" path), which no type names.
Ref<Shape> LevelWithProxy(const std::string& path) {
  Ref<Shape> level(new Shape());
  Ref<::ProxyObject> proxy(new ::ProxyObject());
  proxy->name = RStringPooled(path.substr(0, path.size() - 4).c_str());
  level->Proxies().Add(proxy);
  return level;
}

// Frames until the type answers ready (at most `limit`).
int FramesUntilReady(EntityType& type, int limit) {
  for (int frame = 1; frame <= limit; frame++) {
    if (type.IsShapeReady()) return frame;
  }
  return -1;
}

TEST_F(EntityTypePreload, AModelIsReadyOnceItsFileIsIn) {
  test_support::TempDir dir;
  const std::string path = dir.WriteFile("crate.t3d", std::string(3000, 'x')).string();
  LateDisk late(3);
  Ref<EntityType> type = TypeWithModel(path);
  ASSERT_EQ(ShapeBank::Global().Find(path.c_str(), ShapeBank::kShadow), nullptr);
  // Not ready for three frames, without blocking and without making the model meanwhile.
  for (int frame = 0; frame < 3; frame++) {
    EXPECT_FALSE(type->IsShapeReady());
    EXPECT_EQ(ShapeBank::Global().Find(path.c_str(), ShapeBank::kShadow), nullptr);
  }
  Ref<LODShape> shape;
  EXPECT_TRUE(type->PreloadShape(100, shape));
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(ShapeBank::Global().NPendingPreloads(), 0);
  // The answer takes no shape reference: the caller takes one when it wants the model kept.
  EXPECT_EQ(type->GetShapeRefCount(), 0);
  // Once the bank holds it, the model is ready at once.
  const int before = LateBuffer::requests;
  EXPECT_TRUE(type->IsShapeReady());
  EXPECT_EQ(LateBuffer::requests, before);
}

TEST_F(EntityTypePreload, ProxiesOfLoadedLevelsAreWaitedFor) {
  test_support::TempDir dir;
  const std::string gear = dir.WriteFile("gear.t3d", "gear").string();
  const std::string truck = (dir.Path() / "truck.t3d").string();
  // The truck's model is in the bank already, with a level whose proxy has no type.
  Ref<LODShapeWithShadow> model = ShapeBank::Global().New(truck.c_str(), ShapeBank::kShadow);
  model->AddShape(LevelWithProxy(gear).GetRef(), 1.0f);
  const ScopedTypeFinder noTypes([](const char*, const char*) { return Ref<EntityType>(); });
  LateDisk late(2);
  Ref<EntityType> type = TypeWithModel(truck);
  EXPECT_EQ(FramesUntilReady(*type, 10), 3);
}

// At a distance the type also waits for the level that distance needs and for its textures.
TEST_F(EntityTypePreload, AtADistanceTheModelItsProxiesAndTheLevelsTexturesAreWaitedFor) {
  test_support::TempDir dir;
  const std::string gear = dir.WriteFile("gear.t3d", "gear").string();
  const std::string truck = (dir.Path() / "truck.t3d").string();
  Ref<LODShapeWithShadow> model = ShapeBank::Global().New(truck.c_str(), ShapeBank::kShadow);
  const Ref<Shape> level = LevelWithProxy(gear);
  const Ref<Texture> paint(new Texture("paint"));
  paint->SetLoadedDetail(0.1f, 1.0f);  // its data are still on the way
  ShapeSection section;
  section.texture = paint;
  section.areaOverTex[0] = 1e6f;
  level->Sections().Add(section);
  model->AddShape(level.GetRef(), 1.0f);
  const ScopedTypeFinder noTypes([](const char*, const char*) { return Ref<EntityType>(); });
  const FrameTimeBudget savedBudget = GFrameTimeBudget();
  LateDisk late(2);
  Ref<EntityType> type = TypeWithModel(truck);
  // The proxy's file is in from the third frame, the texture's data from the fifth.
  int ready = -1;
  for (int frame = 1; frame <= 10 && ready < 0; frame++) {
    GFrameTimeBudget().Start(0.1f);
    if (frame == 5) paint->SetLoadedDetail(1.0f, 1.0f);
    if (type->PreloadShapeAt(100, 50.0f)) ready = frame;
  }
  EXPECT_EQ(ready, 5);
  EXPECT_EQ(type->GetShapeRefCount(), 0);
  // The answer follows the texture: a texture that is not in again makes the type wait again.
  paint->SetLoadedDetail(0.1f, 1.0f);
  EXPECT_FALSE(type->PreloadShapeAt(100, 50.0f));
  EXPECT_TRUE(type->IsShapeReady());  // the model and its proxies alone are ready
  GFrameTimeBudget() = savedBudget;
  TextureRequests().Process();  // the queries queued the texture
}

// The readiness the program asks of a type at a distance (ambient creatures do) is this
// non-blocking preload: not ready while the file is on its way, ready once it is in.
TEST_F(EntityTypePreload, ReadinessAtADistanceWaitsForTheModelWithoutBlocking) {
  test_support::TempDir dir;
  const std::string path = dir.WriteFile("bird.t3d", std::string(3000, 'x')).string();
  LateDisk late(3);
  Ref<EntityType> type = TypeWithModel(path);
  const FrameTimeBudget savedBudget = GFrameTimeBudget();
  int ready = -1;
  for (int frame = 1; frame <= 10 && ready < 0; frame++) {
    GFrameTimeBudget().Start(0.1f);
    if (type->IsShapeReadyAt(20.0f)) ready = frame;
  }
  EXPECT_EQ(ready, 4);
  EXPECT_EQ(type->GetShapeRefCount(), 0);
  GFrameTimeBudget() = savedBudget;
  // A type without a model is ready at once.
  Ref<EntityType> bare(new EntityType("Bug"));
  EXPECT_TRUE(bare->IsShapeReadyAt(20.0f));
}

// A model holding a proxy of its own class never becomes ready, and asking ends.
TEST_F(EntityTypePreload, AProxyOfTheModelsOwnClassIsNeverReady) {
  test_support::TempDir dir;
  const std::string box = (dir.Path() / "box.t3d").string();
  Ref<LODShapeWithShadow> model = ShapeBank::Global().New(box.c_str(), ShapeBank::kShadow);
  Ref<Shape> level(new Shape());
  Ref<::ProxyObject> proxy(new ::ProxyObject());
  proxy->name = RStringPooled((dir.Path() / "box").string().c_str());
  level->Proxies().Add(proxy);
  model->AddShape(level.GetRef(), 1.0f);
  static EntityType* self = nullptr;
  Ref<EntityType> type = TypeWithModel(box);
  self = type.GetRef();
  {
    const ScopedTypeFinder itself([](const char*, const char*) { return Ref<EntityType>(self); });
    EXPECT_FALSE(type->IsShapeReady());
  }
  self = nullptr;
}

TEST_F(EntityTypePreload, WithoutAModelOrWithTheModelHeldTheAnswerIsAtOnce) {
  Ref<EntityType> bare(new EntityPlainType("Marker"));
  Ref<LODShape> shape;
  EXPECT_TRUE(bare->PreloadShape(100, shape));
  EXPECT_EQ(shape, nullptr);
  EXPECT_TRUE(bare->PreloadShapeAt(100, 50.0f));

  // A type that holds its model answers true without asking its proxies (which would wait).
  LateDisk late(100);
  Ref<LODShape> viewer(new LODShape("viewer.t3d", 1.0f));
  Ref<Shape> level(new Shape());
  Ref<::ProxyObject> proxy(new ::ProxyObject());
  proxy->name = RStringPooled("never");
  level->Proxies().Add(proxy);
  viewer->AddShape(level.GetRef(), 1.0f);
  Ref<EntityType> held(new EntityPlainType("Viewer"));
  held->SetViewerShape(viewer.GetRef());
  EXPECT_EQ(held->GetShapeRefCount(), 1);
  EXPECT_TRUE(held->PreloadShape(100, shape));
  EXPECT_EQ(shape, viewer);
  EXPECT_EQ(LateBuffer::requests, 0);
}

TEST_F(EntityTypePreload, TheViewersModelIsReloadedOnlyWhileTheTypeHoldsIt) {
  test_support::RecordingFrameFunctions log;
  Ref<LODShape> model(new LODShape("first.t3d", 1.0f));
  model->AddShape(new Shape(), 1.0f);
  model->AddShape(new Shape(), 2.0f);
  Ref<EntityType> type(new EntityPlainType("Viewer"));
  // The type knows the model but holds no shape reference: nothing changes.
  model->AddLoadHandler(type.GetRef());
  ASSERT_EQ(type->GetShape(), model.GetRef());
  const char bytes[] = "not a model file";
  QIStrStream first(bytes, sizeof bytes);
  type->ReloadViewerShape(first, "second.t3d");
  EXPECT_STREQ(model->GetName().CStr(), "first.t3d");
  EXPECT_EQ(model->NLevels(), 2);
  // Held: the model reads the stream under the new name (this one is no model: one empty
  // level) and the type, a load handler again, has its model data for it.
  type->SetViewerShape(model.GetRef());
  QIStrStream second(bytes, sizeof bytes);
  type->ReloadViewerShape(second, "second.t3d");
  EXPECT_STREQ(model->GetName().CStr(), "second.t3d");
  EXPECT_EQ(model->NLevels(), 1);
  EXPECT_TRUE(log.AnyContains("Bad file format"));
  EXPECT_TRUE(model->HasLoadHandler(type.GetRef()));
  EXPECT_EQ(type->GetScope(), EntityType::kScopePublic);
  EXPECT_EQ(type->GetShape(), model.GetRef());
}

TEST_F(EntityTypePreload, KindOfClassFollowsTheParentsWithoutCase) {
  Ref<EntityType> vehicle(new EntityType("AllVehicles"));
  Ref<EntityType> car(new EntityType("Car", vehicle.GetRef()));
  Ref<EntityType> jeep(new EntityType("Jeep", car.GetRef()));
  EXPECT_TRUE(jeep->IsKindOfClass("jeep"));
  EXPECT_TRUE(jeep->IsKindOfClass("ALLVEHICLES"));
  EXPECT_FALSE(jeep->IsKindOfClass("Tank"));
  EXPECT_FALSE(car->IsKindOfClass("Jeep"));
}

// Types of a chain of sibling classes far deeper than a load can nest on the stack: every
// type still gets its base's type, all the way to the root class, and inherits from it.
namespace deep_chain {
ParamFile* config = nullptr;
std::unordered_map<std::string, Ref<EntityType>>* loaded = nullptr;
Ref<EntityType> Find(const char* name, const char*) {
  const auto it = loaded->find(name);
  if (it != loaded->end()) return it->second;
  const ParamEntryPtr cls = config->FindEntry("CfgVehicles")->FindEntry(name);
  if (cls.IsNull()) return Ref<EntityType>();
  Ref<EntityType> type(new EntityType(cls));
  (*loaded)[name] = type;
  type->Load(cls, "");
  return type;
}
}  // namespace deep_chain

TEST_F(EntityTypePreload, EveryTypeOfAVeryDeepClassChainGetsItsBase) {
  constexpr int kDepth = 20000;
  std::string text = "class CfgVehicles { class c0 { scope = 2; armorStructural = 4; model = \"\"; simulation = \"\"; };\n";
  for (int i = 1; i < kDepth; i++) text += "class c" + std::to_string(i) + " : c" + std::to_string(i - 1) + " {};\n";
  text += "};\n";
  ParamFile config;
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ASSERT_EQ(config.ParseStream(in), 0);
  std::unordered_map<std::string, Ref<EntityType>> loaded;
  deep_chain::config = &config;
  deep_chain::loaded = &loaded;
  {
    ScopedTypeFinder finder(deep_chain::Find);
    const std::string last = "c" + std::to_string(kDepth - 1);
    const Ref<EntityType> type = FindEntityTypeByName(last.c_str());
    ASSERT_TRUE(type.NotNull());
    EXPECT_EQ(static_cast<int>(loaded.size()), kDepth);
    int wrong = 0;
    int i = kDepth - 1;
    for (const EntityType* t = type.GetRef(); t; t = t->GetBase(), i--) {
      wrong += std::string(t->GetName().CStr()) != "c" + std::to_string(i) ? 1 : 0;
    }
    EXPECT_EQ(i, -1);
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(type->IsKindOfClass("C0"));
    EXPECT_FLOAT_EQ(type->GetInvStructuralArmor(), 0.25f);
  }
  // Each type holds its base: when the deep end goes last, the whole chain goes with it, one
  // type after another (nested in each other's destructors they would overflow the stack).
  Ref<EntityType> deepest = loaded["c" + std::to_string(kDepth - 1)];
  loaded.clear();
  EXPECT_EQ(deepest->RefCounter(), 1);
  deepest.Free();
}

TEST_F(EntityTypePreload, InternalTypesTakeTheirSimulationFromTheName) {
  Ref<EntityType> crater(new EntityInternalType("#crater"));
  crater->InitInternal("#crater", "");
  EXPECT_STREQ(crater->GetSimulation().CStr(), "crater");
  EXPECT_EQ(crater->GetScope(), EntityType::kScopeProtected);
  EXPECT_EQ(crater->GetAnimatedMode(), 1);
  EXPECT_TRUE(crater->HasShadow());
  EXPECT_FALSE(crater->IsReversed());
  EXPECT_TRUE(crater->GetModelPath().IsEmpty());
  EXPECT_EQ(crater->GetBoundingSelection(), -1);
}

}  // namespace
