// Preload requests and the landscape's preload around a position: requests shared within 2 m,
// expired or done ones finished, squared distances sorted into buckets, the level-of-detail
// metric, the readiness of the entities' models, and a preload that answers ready only once the
// object cells, the models' textures, the entities' models and the sky's are all resident.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "config/files/param_file.hpp"
#include "core/diagnostics/frame_time_budget.hpp"
#include "core/io/qi_stream.hpp"
#include "entity/entity.hpp"
#include "entity/entity_services.hpp"
#include "model/shape_bank.hpp"
#include "render_base/texture_bank.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_preload.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace {

TEST(PreloadRequests, RequestsWithin2MetresAreSharedAndFinishedOnesGo) {
  PreloadDataState state;
  // No limit: the standing item.
  EXPECT_EQ(state.FindRequest(Vector3(1, 0, 1), PreloadDataState::kNoLifetime, 0.0), &state.DefaultItem());
  PreloadDataStateItem* a = state.FindRequest(Vector3(100, 0, 100), 10.0f, 0.0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(state.FindRequest(Vector3(101.5f, 0, 100), 10.0f, 1.0), a);  // 1.5 m: the same
  PreloadDataStateItem* b = state.FindRequest(Vector3(103, 0, 100), 10.0f, 1.0);  // 3 m: another
  EXPECT_NE(b, a);
  EXPECT_EQ(state.RequestCount(), 2);
  // Past its expiry: finished (null), and gone.
  EXPECT_EQ(state.FindRequest(Vector3(100, 0, 100), 10.0f, 10.5), nullptr);
  EXPECT_EQ(state.RequestCount(), 1);
  // Done: the next ask at that place starts afresh.
  state.Done(b);
  EXPECT_EQ(state.RequestCount(), 0);
  PreloadDataStateItem* fresh = state.FindRequest(Vector3(103, 0, 100), 10.0f, 2.0);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(state.RequestCount(), 1);
  state.Done(&state.DefaultItem());  // the standing item stays
  state.Reset();
  EXPECT_EQ(state.RequestCount(), 0);
}

TEST(PreloadRequests, DistanceBucketsAndTheLevelMetric) {
  struct Case {
    float distance;
    int bucket;
  };
  // 9 m: 81 m^2 below the first bucket; 30 m: log2 9 = 3.17; 1 km: log2 1e4 = 13.3.
  for (const Case& c : {Case{0.0f, 0}, Case{9.0f, 0}, Case{14.2f, 1}, Case{30.0f, 3}, Case{1000.0f, 13},
                        Case{1e7f, 19}}) {
    EXPECT_EQ(PreloadBucketOf(c.distance * c.distance), c.bucket) << c.distance;
  }
  PreloadDataStateItem item;
  Ref<LODShape> model = new LODShape;
  item.AddShape(3, model, nullptr);
  item.AddShape(3, model, nullptr);
  EXPECT_EQ(item.buckets[3].Size(), 1);
  item.ClearBuckets();
  EXPECT_EQ(item.buckets[3].Size(), 0);

  PreloadContext c;
  c.position = Vector3(0, 0, 0);
  c.k1 = 2.0f;
  c.k2 = 10.0f;
  EXPECT_FLOAT_EQ(PreloadLodMetric(c, Vector3(0, 0, 50), 50.0f), 110.0f * 110.0f);  // no view
  c.zoom = 2.0f;
  c.projection2 = 1.0f;
  c.cosHalfAngle = 0.5f;
  c.viewDirection = Vector3(0, 0, 1);
  EXPECT_FLOAT_EQ(PreloadLodMetric(c, Vector3(0, 0, 50), 50.0f), 50.0f * 50.0f * 4.0f);             // in view
  EXPECT_FLOAT_EQ(PreloadLodMetric(c, Vector3(0, 0, -50), 50.0f), 110.0f * 110.0f * 4.0f);          // behind
}

// One cell of records in a stream whose bytes come in only when the test says so.
class GatedStream : public QIStrStream {
public:
  using QIStrStream::QIStrStream;
  bool PreloadBuffer(const FileRequestArgs&, int64_t, uint32_t) override { return inMemory; }
  bool inMemory = false;
};

class OneCellSource : public LandscapeObjectSource {
public:
  OneCellSource() {
    // Cell (1, 1): file id 5, model 0 (none), identity orientation at (70, 0, 70), shape 2.
    const int32_t head[2] = {5, 0};
    const float t[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 70, 0, 70};
    const int32_t shape = 2;
    bytes_.resize(sizeof(head) + sizeof(t) + sizeof(shape));
    std::memcpy(bytes_.data(), head, sizeof(head));
    std::memcpy(bytes_.data() + sizeof(head), t, sizeof(t));
    std::memcpy(bytes_.data() + sizeof(head) + sizeof(t), &shape, sizeof(shape));
    stream.Init(bytes_.data(), static_cast<uint32_t>(bytes_.size()));
  }
  bool GetCellRange(int x, int z, int64_t& start, int64_t& end) const override {
    if (x < 0 || z < 0 || x >= 4 || z >= 4) return false;
    start = 0;
    end = x == 1 && z == 1 ? static_cast<int64_t>(bytes_.size()) : 0;
    return true;
  }
  int ModelCount() const override { return 1; }
  RStringCT ModelName(int) const override { return RStringCT(""); }
  QIStream& Stream() override { return stream; }
  int Version() const override { return 24; }
  GatedStream stream;

private:
  std::vector<uint8_t> bytes_;
};

// A model of one textured triangle.
Ref<LODShape> TexturedModel(LODShape* into, Texture* texture) {
  Ref<LODShape> model = into ? into : new LODShape;
  if (model->NLevels() == 0) {
    Ref<Shape> level = new Shape;
    level->AddVertex(Vector3(1, 0, 0), Vector3(0, 1, 0), 0, 0, 0);
    level->AddVertex(Vector3(0, 0, 1), Vector3(0, 1, 0), 0, 0, 0);
    level->AddVertex(Vector3(0, 1, 0), Vector3(0, 1, 0), 0, 0, 0);
    ShapeSection section;
    section.end = level->Faces().Add({0, 1, 2});
    section.texture = texture;
    section.areaOverTex[0] = 1.0f;
    level->Sections().Add(section);
    model->AddShape(level.GetRef(), 0.0f);
  }
  return model;
}

// The scene's choice of a model's level for a squared distance, fixed by the test (-2: the
// installed choice answers).
class LevelChoice : public EntityServices {
public:
  LevelChoice() : previous_(SetEntityServices(this)) {}
  ~LevelChoice() override { SetEntityServices(previous_); }
  int PreloadShapeLevelFromDistance2(LODShape* shape, float distance2) const override {
    asked.push_back(distance2);
    return answer == -2 ? EntityServices::PreloadShapeLevelFromDistance2(shape, distance2) : answer;
  }
  int answer = -2;
  mutable std::vector<float> asked;

private:
  EntityServices* previous_;
};

TEST(PreloadEntities, AnEntityIsReadyOnceTheLevelTheSceneChoosesIsLoadedWithItsTextures) {
  Ref<Texture> texture = new Texture("preload_entity");
  texture->SetLoadedDetail(0.0f, 1.0f);
  {
    LevelChoice scene;
    Ref<LODShape> model = TexturedModel(nullptr, texture);
    Ref<Entity> near = landscape_test::EntityAt(model, Vector3(0, 0, 30));
    Ref<Entity> far = landscape_test::EntityAt(model, Vector3(0, 0, 300));
    Ref<Object> house = landscape_test::StaticAt(model, Vector3(0, 0, 10));
    Ref<Entity> bare = landscape_test::EntityAt(nullptr, Vector3(0, 0, 10));
    struct Case {
      const char* what;
      Object* object;
      int answer;
      int budget;
      bool ready;
      size_t asked;
    };
    const Case cases[] = {
        {"null", nullptr, -1, 10, true, 0},
        {"skipped", far.GetRef(), -1, 10, true, 0},
        {"beyond the radius", far.GetRef(), -1, 10, true, 0},
        {"static", house.GetRef(), -1, 10, true, 0},
        {"without a model", bare.GetRef(), -1, 10, true, 0},
        {"budget spent", near.GetRef(), -1, 0, true, 0},
        {"level not ready", near.GetRef(), -1, 10, false, 1},
        {"nothing to draw", near.GetRef(), 127, 10, true, 1},
        {"texture not resident", near.GetRef(), 0, 10, false, 1},
    };
    for (const Case& c : cases) {
      PreloadContext context;
      context.radius = 100.0f;
      context.failureBudget = c.budget;
      if (std::strcmp(c.what, "skipped") == 0) {
        context.skip = far.GetRef();
        context.radius = 1000.0f;
      }
      scene.answer = c.answer;
      scene.asked.clear();
      EXPECT_EQ(PreloadEntityModel(context, c.object), c.ready) << c.what;
      EXPECT_EQ(context.success, c.ready) << c.what;
      EXPECT_EQ(context.failureBudget, c.ready ? c.budget : c.budget - 1) << c.what;
      ASSERT_EQ(scene.asked.size(), c.asked) << c.what;
      // No view: the metric is the squared distance.
      if (c.asked) {
        EXPECT_FLOAT_EQ(scene.asked[0], 900.0f) << c.what;
      }
    }
    texture->SetLoadedDetail(1.0f, 1.0f);
    PreloadContext context;
    context.radius = 100.0f;
    scene.answer = 0;
    EXPECT_TRUE(PreloadEntityModel(context, near.GetRef()));

    // Twelve entities whose levels are not ready: ten failures spend the budget and the last
    // two are not looked at.
    PreloadEntityList list;
    for (int i = 0; i < 12; i++) list.subLists[i % PreloadEntityList::kSubLists].Add(near.GetRef());
    scene.answer = -1;
    scene.asked.clear();
    PreloadEntityModels(list, context);
    EXPECT_FALSE(context.success);
    EXPECT_EQ(context.failureBudget, 0);
    EXPECT_EQ(scene.asked.size(), 10u);
  }
  TextureRequests().Process();
}

// A world whose main entity list holds one entity, in its third sub-list.
class OneEntityWorld : public LandscapeWorldLink {
public:
  void GetPreloadEntities(PreloadEntityList& out) const override { out.subLists[2].Add(entity.GetRef()); }
  Ref<Entity> entity;
};

TEST(LandscapePreload, ReadyOnlyOnceCellsModelsTexturesAndSkyAreResident) {
  const FrameTimeBudget savedBudget = GFrameTimeBudget();
  Ref<Texture> houseTexture = new Texture("preload_house");
  Ref<Texture> skyTexture = new Texture("preload_sky");
  Ref<Texture> carTexture = new Texture("preload_car");
  houseTexture->SetLoadedDetail(0.0f, 1.0f);
  skyTexture->SetLoadedDetail(0.0f, 1.0f);
  carTexture->SetLoadedDetail(0.0f, 1.0f);
  {
    OneEntityWorld world;
    world.entity = landscape_test::EntityAt(TexturedModel(nullptr, carTexture), Vector3(50, 0, 40));
    // The sky model is the bank's (as the world's class names it), with its level given here.
    Ref<LODShapeWithShadow> skyModel = ShapeBank::Global().New("preload\\sky.t3d", 0);
    TexturedModel(skyModel.GetRef(), skyTexture);
    ParamFile config;
    ASSERT_EQ(config_test::ParseText(config, "class W { skyObject = \"preload\\sky.t3d\"; };"), 0);
    Landscape land(nullptr, nullptr);
    land.InitTerrainGrid(4, 50.0f);
    land.LoadSkyObjects(*config.FindEntryPath("W").GetPointer());
    Ref<OneCellSource> source = new OneCellSource();
    land.SetObjectSource(source);
    land.SetWorldLink(&world);
    // A house in cell (0, 0), which the file has no records for.
    Ref<Object> house = landscape_test::StaticAt(TexturedModel(nullptr, houseTexture), Vector3(20, 0, 20), 3);
    land.AddObjectToCell(house, 0, 0, false);
    const Vector3 at(40, 0, 40);
    auto preload = [&] { return land.PreloadData(at, 100.0f, 0.05f, PreloadDataState::kNoLifetime, 0.0); };

    // No loading time in this frame.
    GFrameTimeBudget().Start(0.0f);
    EXPECT_FALSE(preload());
    GFrameTimeBudget().Start(0.1f);
    // The cell's bytes are not in memory yet.
    EXPECT_FALSE(preload());
    EXPECT_EQ(land.ObjectListAt(1, 1), nullptr);
    // The cell loads; the house's texture is not resident.
    source->stream.inMemory = true;
    EXPECT_FALSE(preload());
    ASSERT_NE(land.ObjectListAt(1, 1), nullptr);
    EXPECT_EQ(land.GetPreloadState()->DefaultItem().buckets[PreloadBucketOf(20.0f * 20.0f * 2.0f)].Size(), 1);
    // The house's texture is in; the sky's is not.
    houseTexture->SetLoadedDetail(1.0f, 1.0f);
    EXPECT_FALSE(preload());
    EXPECT_FALSE(land.SkyDataReady());
    skyTexture->SetLoadedDetail(1.0f, 1.0f);
    EXPECT_TRUE(land.SkyDataReady());
    // The entity's model waits for its texture.
    EXPECT_FALSE(preload());
    carTexture->SetLoadedDetail(1.0f, 1.0f);
    EXPECT_TRUE(preload());
    // Moved 30 m: the buckets are filled again from the new position (2900 m^2: bucket 5).
    const PreloadDataStateItem& standing = land.GetPreloadState()->DefaultItem();
    EXPECT_TRUE(land.PreloadData(Vector3(70, 0, 40), 100.0f, 0.05f, PreloadDataState::kNoLifetime, 0.0));
    EXPECT_EQ(standing.buckets[3].Size(), 0);
    EXPECT_EQ(standing.buckets[5].Size(), 1);
    // A request with a lifetime is done once ready: asked again it counts as finished.
    EXPECT_TRUE(land.PreloadData(at, 100.0f, 0.05f, 30.0f, 0.0));
    EXPECT_EQ(land.GetPreloadState()->RequestCount(), 0);
    land.SetWorldLink(nullptr);
  }
  TextureRequests().Process();
  GFrameTimeBudget() = savedBudget;
}

}  // namespace
