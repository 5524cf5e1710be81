// Readiness of a type's model without blocking: polled frame by frame while the file layer
// delivers late, for the model and for the models of its proxies; the lineage test by class
// name and the setup of "#" types.

#include <gtest/gtest.h>

#include <string>

#include "core/files/disk_file_functions.hpp"
#include "core/files/file_buffer.hpp"
#include "entity/entity_kinds.hpp"
#include "entity/entity_type.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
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

// A type made from a class that only names its model.
Ref<EntityType> TypeWithModel(const std::string& path) {
  Ref<EntityType> type(new EntityPlainType("Crate"));
  type->InitInternal("#crate", path.c_str());
  return type;
}

// Frames until the type answers ready (at most `limit`).
int FramesUntilReady(EntityType& type, int limit) {
  for (int frame = 1; frame <= limit; frame++) {
    if (type.IsShapeReady()) return frame;
  }
  return -1;
}

TEST(EntityTypePreload, AModelIsReadyOnceItsFileIsIn) {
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

TEST(EntityTypePreload, ProxiesOfLoadedLevelsAreWaitedFor) {
  test_support::TempDir dir;
  const std::string gear = dir.WriteFile("gear.t3d", "gear").string();
  const std::string truck = (dir.Path() / "truck.t3d").string();
  // The truck's model is in the bank already, with a level whose proxy has no type.
  Ref<LODShapeWithShadow> model = ShapeBank::Global().New(truck.c_str(), ShapeBank::kShadow);
  Ref<Shape> level(new Shape());
  Ref<::ProxyObject> proxy(new ::ProxyObject());
  proxy->name = RStringPooled(gear.substr(0, gear.size() - 4).c_str());
  level->Proxies().Add(proxy);
  model->AddShape(level.GetRef(), 1.0f);
  const EntityTypeFinder previous = SetEntityTypeFinder([](const char*) -> EntityType* { return nullptr; });
  LateDisk late(2);
  Ref<EntityType> type = TypeWithModel(truck);
  EXPECT_EQ(FramesUntilReady(*type, 10), 3);
  SetEntityTypeFinder(previous);
}

// A model holding a proxy of its own class never becomes ready, and asking ends.
TEST(EntityTypePreload, AProxyOfTheModelsOwnClassIsNeverReady) {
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
  const EntityTypeFinder previous = SetEntityTypeFinder([](const char*) -> EntityType* { return self; });
  EXPECT_FALSE(type->IsShapeReady());
  SetEntityTypeFinder(previous);
  self = nullptr;
}

TEST(EntityTypePreload, WithoutAModelOrWithTheModelHeldTheAnswerIsAtOnce) {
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

TEST(EntityTypePreload, KindOfClassFollowsTheParentsWithoutCase) {
  Ref<EntityType> vehicle(new EntityType("AllVehicles"));
  Ref<EntityType> car(new EntityType("Car", vehicle.GetRef()));
  Ref<EntityType> jeep(new EntityType("Jeep", car.GetRef()));
  EXPECT_TRUE(jeep->IsKindOfClass("jeep"));
  EXPECT_TRUE(jeep->IsKindOfClass("ALLVEHICLES"));
  EXPECT_FALSE(jeep->IsKindOfClass("Tank"));
  EXPECT_FALSE(car->IsKindOfClass("Jeep"));
}

TEST(EntityTypePreload, InternalTypesTakeTheirSimulationFromTheName) {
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
