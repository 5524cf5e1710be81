// The landscape's object grid: cells loaded from an object source written here from the record
// layout of the world file (int32 file id, int32 model index, 12 float32 transform, int32 shape
// parameter), their use counts and cache, static ids, the lookups by id and the whole-grid
// maintenance.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/io/qi_stream.hpp"
#include "entity/object_subclasses.hpp"
#include "landscape_fixture.hpp"
#include "terrain/forest_plain.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_caches.hpp"
#include "terrain/landscape_object_factory.hpp"
#include "terrain/road.hpp"
#include "terrain/tree_grid.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using test_support::RecordingFrameFunctions;

// One record as the world file stores it.
struct Record {
  int32_t fileId;
  int32_t model;
  Vector3 position;
  int32_t shapeParam = 2;
};

// A test-side writer of an object block and its index as the world file keeps them: the
// records of each cell, cells in the iteration order of the offset tree grid, each cell's offset
// its first record's; a cell's records run to the offset of the cell after it in that order, or
// to the block's end. The source reads them back.
class BlockSource : public LandscapeObjectSource {
public:
  BlockSource(int n, const std::map<std::pair<int, int>, std::vector<Record>>& cells, int version = 24)
      : offsets_(n, n, -1), version_(version) {
    models_ = {"", "tree", "house"};
    for (int x = 0, z = 0; z < offsets_.ZExtent(); offsets_.Next(x, z)) {
      if (x >= n || z >= n) continue;
      offsets_.Set(x, z, static_cast<int32_t>(bytes_.size()));
      auto it = cells.find({x, z});
      if (it == cells.end()) continue;
      for (const Record& r : it->second) Write(r);
    }
    stream_.Init(bytes_.data(), static_cast<uint32_t>(bytes_.size()));
  }
  bool GetCellRange(int x, int z, int64_t& start, int64_t& end) const override {
    if (x < 0 || z < 0 || x >= offsets_.Width() || z >= offsets_.Height()) return false;
    const TreeGrid<int32_t>::Range r = offsets_.GetRange(x, z);
    start = r.start;
    end = r.hasNext ? r.next : static_cast<int64_t>(bytes_.size()) + extraEnd_;
    return true;
  }
  int ModelCount() const override { return static_cast<int>(models_.size()); }
  RStringCT ModelName(int index) const override { return RStringCT(models_[static_cast<size_t>(index)].c_str()); }
  QIStream& Stream() override { return stream_; }
  int Version() const override { return version_; }
  // The block's end claims bytes the block does not hold.
  void ClaimBeyondEnd(int bytes) { extraEnd_ = bytes; }

private:
  void Put(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  void Write(const Record& r) {
    Put(&r.fileId, 4);
    Put(&r.model, 4);
    const float t[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, r.position.x, r.position.y, r.position.z};
    Put(t, sizeof(t));
    // A terminator (negative id) has the model index and transform only.
    if (version_ >= 14 && r.fileId >= 0) Put(&r.shapeParam, 4);
  }
  TreeGrid<int32_t> offsets_;
  int version_;
  int extraEnd_ = 0;
  std::vector<std::string> models_;
  std::vector<uint8_t> bytes_;
  QIStrStream stream_;
};

// A 4 x 4 grid of 50 m cells. Records use model 0 (no model name): objects without a model.
class StreamedLandscape : public ::testing::Test {
protected:
  void SetUp() override { land.InitTerrainGrid(4, 50.0f); }
  void Stream(const std::map<std::pair<int, int>, std::vector<Record>>& cells) {
    source = new BlockSource(4, cells);
    land.SetObjectSource(source);
  }
  std::vector<int32_t> Ids(const ObjectListFull* list) const {
    std::vector<int32_t> ids;
    if (!list) return ids;
    for (const Ref<Object>& o : list->Objects()) ids.push_back(o->GetObjectId().Value());
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  const ObjectListFull* Cell(int x, int z) const { return land.GetObjectCell(x, z); }

  Landscape land{nullptr, nullptr};
  Ref<BlockSource> source;
};

const std::map<std::pair<int, int>, std::vector<Record>> kWorld = {
    {{1, 2}, {{5, 0, {60, 0, 110}}, {2053, 0, {70, 0, 120}}, {7, 0, {80, 0, 130}}}},
    {{3, 3}, {{-1, 0, {}}, {-2, 0, {}}}},
    {{2, 0}, {{9, 0, {110, 0, 10}}}},
};

TEST_F(StreamedLandscape, ACellIsLoadedOnFirstUseCachedOnReleaseAndLoadedAgainWithTheSameIds) {
  Stream(kWorld);
  EXPECT_EQ(Cell(1, 2), nullptr);
  std::vector<int32_t> first;
  Object* loaded = nullptr;
  {
    ObjectListUsed used = land.UseObjects(1, 2, 0);
    ASSERT_TRUE(used.IsLoaded());
    ASSERT_EQ(used.Size(), 3);
    EXPECT_EQ(used.GetList()->GetUsed(), 1);
    first = Ids(used.GetList());
    loaded = used[0];
    // 5 and 2053 share their low 11 bits: the second steps on by 211.
    const std::vector<int32_t> expected = {ObjectId::Static(1, 2, 5).Value(), ObjectId::Static(1, 2, 7).Value(),
                                           ObjectId::Static(1, 2, 216).Value()};
    EXPECT_EQ(first, expected);
    EXPECT_EQ(used[0]->GetKind(), KindPrimary);
  }
  // The last handle went: the list sits in the cache with the cache's use, its objects loaded.
  ASSERT_NE(Cell(1, 2), nullptr);
  EXPECT_EQ(Cell(1, 2)->GetUsed(), 1);
  EXPECT_TRUE(Cell(1, 2)->IsInCache());
  EXPECT_EQ(land.CachedObjectLists(), 1);
  {
    // Used again: it leaves the cache without reading the file (the same objects).
    ObjectListUsed used = land.UseObjects(1, 2, 0);
    EXPECT_EQ(land.CachedObjectLists(), 0);
    EXPECT_EQ(used.GetList()->GetUsed(), 1);
    EXPECT_NE(Ids(used.GetList()).end(),
              std::find(Ids(used.GetList()).begin(), Ids(used.GetList()).end(), loaded->GetObjectId().Value()));
    bool same = false;
    for (int i = 0; i < used.Size(); i++) same = same || used[i] == loaded;
    EXPECT_TRUE(same);
  }
  // The cache lets it go: the static objects are unloaded and the empty list freed.
  EXPECT_EQ(land.ReleaseCachedObjectLists(5), 1);
  EXPECT_EQ(Cell(1, 2), nullptr);
  EXPECT_FALSE(land.IsObjectCellUsed(1, 2));
  // Loaded again: new objects, the same ids.
  ObjectListUsed again = land.UseObjects(1, 2, 0);
  EXPECT_EQ(Ids(again.GetList()), first);
}

// Memory pressure through the landscape's own cache, as the memory manager drives it: the
// cells released first age furthest and go first; a freed cell loads again with the same ids.
TEST_F(StreamedLandscape, UnderMemoryPressureCachedCellsAgeAndTheOldestGoFirst) {
  Stream(kWorld);
  ObjectListCache* cache = land.GetObjectListCache();
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->GetDebugName(), RStringCT("Object lists"));
  EXPECT_FLOAT_EQ(cache->Priority(), 0.25f);
  std::vector<int32_t> first;
  { first = Ids(land.UseObjects(1, 2, 0).GetList()); }
  cache->NewUsagePeriod();
  cache->NewUsagePeriod();
  { land.UseObjects(2, 0, 0); }
  ASSERT_EQ(land.CachedObjectLists(), 2);
  // (1, 2) has aged into the oldest list: controlled, no longer recent.
  const size_t older = static_cast<size_t>(Cell(1, 2)->GetMemoryUsed());
  const size_t newer = static_cast<size_t>(Cell(2, 0)->GetMemoryUsed());
  EXPECT_EQ(cache->MemoryControlled(), older + newer);
  EXPECT_EQ(cache->MemoryUsedRecently(), newer);
  // One byte asked: the oldest cell goes, its objects unloaded and its list freed.
  EXPECT_EQ(cache->Free(1), older);
  EXPECT_EQ(Cell(1, 2), nullptr);
  ASSERT_NE(Cell(2, 0), nullptr);
  EXPECT_EQ(cache->MemoryControlled(), newer);
  // Used again: read from the source, the same ids.
  ObjectListUsed again = land.UseObjects(1, 2, 0);
  EXPECT_EQ(Ids(again.GetList()), first);
  // All of it: the other cell goes too; the cell in use is not the cache's to free.
  cache->FreeAll();
  EXPECT_EQ(Cell(2, 0), nullptr);
  EXPECT_EQ(again.Size(), 3);
}

TEST_F(StreamedLandscape, HandlesWithoutLoadingAndCellsWithoutRecords) {
  RecordingFrameFunctions log;
  Stream(kWorld);
  {
    // Mode 2 (worker jobs): a plain handle, nothing loaded.
    ObjectListUsed plain = land.UseObjects(1, 2, 2);
    EXPECT_TRUE(plain.IsNull());
    EXPECT_FALSE(plain.IsLoaded());
  }
  EXPECT_EQ(Cell(1, 2), nullptr);
  {
    // Start = end: nothing to load, no loaded flag.
    ObjectListUsed empty = land.UseObjects(0, 0, 0);
    EXPECT_TRUE(empty.IsNull());
    EXPECT_FALSE(empty.IsLoaded());
    EXPECT_FALSE(land.LoadObjectCell(0, 0, false));
  }
  {
    // Only terminators: each is logged, then the empty list, and no list stays.
    ObjectListUsed terminators = land.UseObjects(3, 3, 0);
    EXPECT_TRUE(terminators.IsNull());
  }
  EXPECT_EQ(Cell(3, 3), nullptr);
  EXPECT_EQ(log.Logs(), (std::vector<std::string>{"Terminator (-1) reached on (3,3)", "Terminator (-2) reached on (3,3)"}));
  EXPECT_EQ(log.Reports(), (std::vector<std::string>{"Empty object list loaded"}));
  EXPECT_EQ(land.RequestObjectCell(5000, 0, 0), 1);
}

TEST_F(StreamedLandscape, AUsedListOutlivesItsLastObjectAndGoesWithItsLastUseWhenTheFileHasNone) {
  Stream(kWorld);
  Ref<Object> crate = landscape_test::StaticAt(nullptr, Vector3(10, 0, 10), 3);
  crate->SetKind(KindEntity);
  land.AddObject(crate);
  land.LockObjectCell(0, 0);
  ASSERT_TRUE(land.RemoveObject(crate));
  ASSERT_NE(Cell(0, 0), nullptr);
  EXPECT_EQ(Cell(0, 0)->GetUsed(), 1);
  // Cell (0, 0) has no records in the file: its last use frees the empty list, no cache.
  land.UnlockObjectCell(0, 0);
  EXPECT_EQ(Cell(0, 0), nullptr);
  EXPECT_EQ(land.CachedObjectLists(), 0);
}

TEST_F(StreamedLandscape, RecordsRunningPastTheEndKeepTheObjectsReadAndBadModelIndicesAreSkipped) {
  RecordingFrameFunctions log;
  source = new BlockSource(4, {{{3, 3}, {{1, 0, {160, 0, 160}}, {2, 7, {170, 0, 170}}, {3, 0, {180, 0, 180}}}}});
  source->ClaimBeyondEnd(30);
  land.SetObjectSource(source);
  ObjectListUsed used = land.UseObjects(3, 3, 0);
  ASSERT_TRUE(used.IsLoaded());
  std::vector<int> fileIds;
  for (int i = 0; i < used.Size(); i++) fileIds.push_back(used[i]->GetObjectNumber());
  std::sort(fileIds.begin(), fileIds.end());
  EXPECT_EQ(fileIds, (std::vector<int>{1, 3}));
  EXPECT_EQ(log.Reports(), (std::vector<std::string>{"Bad model index 7 of object 2 on (3,3)"}));
}

// A cell whose records cannot be read in full (the index claims bytes the file does not hold)
// makes the save fail with the reason: the world saved before stays whole, with nothing beside it.
TEST_F(StreamedLandscape, ASaveThatCannotReadACellFailsAndKeepsTheFileSavedBefore) {
  RecordingFrameFunctions log;
  Stream(kWorld);
  source->ClaimBeyondEnd(8);
  test_support::TempDir dir;
  const auto target = dir.WriteFile("kept.wvk", "the world saved before");
  EXPECT_EQ(land.SaveWorld(target.string().c_str()), -1);
  EXPECT_TRUE(log.AnyContains("World '" + target.string() + "' not saved: the objects of cell ("));
  EXPECT_EQ(dir.ReadFile("kept.wvk"), "the world saved before");
  EXPECT_FALSE(std::filesystem::exists(target.string() + ".tmp"));
}

TEST_F(StreamedLandscape, ObjectsAreFoundByIdAndByFileIdAndHoldTheirCell) {
  RecordingFrameFunctions log;
  Stream(kWorld);
  Object* o = land.GetObject(ObjectId::Static(1, 2, 216));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->GetObjectNumber(), 2053);
  // The caller's link holds the cell: it is not in the cache and stays loaded.
  EXPECT_EQ(Cell(1, 2)->GetUsed(), 1);
  EXPECT_FALSE(Cell(1, 2)->IsInCache());
  land.UnlockObjectCell(1, 2);
  EXPECT_TRUE(Cell(1, 2)->IsInCache());

  // By file id: from cell (0, 0) the ring search reaches (2, 0) and (1, 2).
  EXPECT_EQ(land.FindObjectStaticId(9, 0, 0), ObjectId::Static(2, 0, 9));
  EXPECT_EQ(land.FindObjectStaticIdNear(7, Vector3(10, 0, 10)), ObjectId::Static(1, 2, 7));
  EXPECT_EQ(land.FindObject(2053, 1, 2), o);
  EXPECT_TRUE(log.Reports().empty());
}

// A pinned link to a static object (what a script's object value holds) finds it by its id in
// the newest landscape and keeps its cell loaded; a link to an id nothing has stays empty.
TEST_F(StreamedLandscape, APinnedLinkFindsAStaticObjectByItsId) {
  RecordingFrameFunctions log;
  Stream(kWorld);
  Object* o = land.GetObject(ObjectId::Static(1, 2, 216));
  ASSERT_NE(o, nullptr);
  land.UnlockObjectCell(1, 2);
  PinnedSoftLink<Object> link(o);
  EXPECT_EQ(link.GetLink(), o);
  EXPECT_FALSE(Cell(1, 2)->IsInCache());
  PinnedSoftLink<Object> copy(link);
  EXPECT_EQ(copy.GetLink(), o);
  EXPECT_TRUE(log.Reports().empty());
}

// A saved game's or a message's link to a static object, made from its id alone, is the object
// of the id's cell (loaded for the look and cached again); an id the cell lacks keeps the id.
TEST_F(StreamedLandscape, ALinkByStaticIdIsTheObjectOfItsCell) {
  RecordingFrameFunctions log;
  Stream(kWorld);
  const OLinkObject link = land.StaticObjectLink(ObjectId::Static(1, 2, 216));
  ASSERT_NE(link.GetLink(), nullptr);
  EXPECT_EQ(link.GetLink()->GetObjectNumber(), 2053);
  EXPECT_TRUE(Cell(1, 2)->IsInCache());
  const OLinkObject missing = land.StaticObjectLink(ObjectId::Static(1, 2, 99));
  EXPECT_EQ(missing.GetLink(), nullptr);
  EXPECT_EQ(missing.GetId(), ObjectId::Static(1, 2, 99));
  EXPECT_TRUE(log.Reports().empty());
}

TEST_F(StreamedLandscape, GetObjectMessagesAndTheRingSearch) {
  RecordingFrameFunctions log;
  Stream({});
  EXPECT_EQ(land.GetObject(ObjectId(12)), nullptr);
  EXPECT_EQ(land.GetObject(ObjectId::Static(9, 0, 1)), nullptr);
  EXPECT_EQ(log.Reports(), (std::vector<std::string>{"Object id 12 is not static",
                                                     "Accessing static object outside landscape (" +
                                                         std::to_string(ObjectId::Static(9, 0, 1).Value()) +
                                                         " in 4,4)"}));
  // An object filed two cells away from the cell its id names.
  Object* moved = land.CreateStaticObject(4, RStringCT(), 2, M4Identity, 2, 0);
  ASSERT_NE(moved, nullptr);
  moved->SetObjectId(ObjectId::Static(0, 0, 4));
  EXPECT_EQ(land.GetObject(ObjectId::Static(0, 0, 4)), moved);
  const std::vector<std::string> logs = log.Logs();
  ASSERT_EQ(logs.size(), 3u);
  EXPECT_EQ(logs[0], "Object id 80000004 (4) not found in slot 0,0");
  EXPECT_EQ(logs[1], "Link cannot be resolved");
  EXPECT_EQ(logs[2], "Landscape::GetObject(ObjId) found 4: <no shape> in 2 area");
}

TEST(LandscapeObjectGrid, CellsFollowTheTreeOrderOfTheOffsets) {
  // 8 x 8 cells: the offsets grid splits into 4 x 4 blocks, so (3, 0) is followed by (0, 1),
  // not by (4, 0), and the last cell of a block by the first of the next.
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(8, 10.0f);
  const std::map<std::pair<int, int>, std::vector<Record>> cells = {
      {{3, 0}, {{1, 0, {35, 0, 5}}, {2, 0, {36, 0, 5}}}},
      {{0, 1}, {{3, 0, {5, 0, 15}}}},
      {{4, 0}, {{4, 0, {45, 0, 5}}, {5, 0, {46, 0, 5}}, {6, 0, {47, 0, 5}}}},
      {{7, 7}, {{7, 0, {75, 0, 75}}}},
  };
  land.SetObjectSource(new BlockSource(8, cells));
  for (const auto& [cell, records] : cells) {
    ObjectListUsed used = land.UseObjects(cell.first, cell.second, 0);
    EXPECT_EQ(used.Size(), static_cast<int>(records.size())) << cell.first << "," << cell.second;
  }
}

TEST_F(StreamedLandscape, AssigningAnOverlappingOrTheSameRectangleNeverUnloadsASharedCell) {
  Stream(kWorld);
  ObjectListRectUse a;
  {
    ObjectListUsed u1 = land.UseObjects(1, 2, 0);
    ObjectListUsed u2 = land.UseObjects(2, 0, 0);
    a = ObjectListRectUse(&land, 1, 0, 3, 3);
  }
  ASSERT_EQ(Cell(1, 2)->GetUsed(), 1);
  ObjectListRectUse& same = a;
  a = same;
  ASSERT_NE(Cell(1, 2), nullptr);
  EXPECT_EQ(Cell(1, 2)->GetUsed(), 1);
  EXPECT_EQ(Cell(1, 2)->Size(), 3);
  // [0, 2) x [2, 4) shares cell (1, 2) only: cell (2, 0) loses its last use and goes.
  const ObjectListRectUse b(&land, 0, 2, 2, 4);
  a = b;
  EXPECT_EQ(a.X0(), 0);
  EXPECT_EQ(a.Z1(), 4);
  ASSERT_NE(Cell(1, 2), nullptr);
  EXPECT_EQ(Cell(1, 2)->Size(), 3);
  EXPECT_EQ(Cell(1, 2)->GetUsed(), 2);
  EXPECT_EQ(Cell(2, 0), nullptr);
  a.Release();
  EXPECT_EQ(Cell(1, 2)->GetUsed(), 1);
}

TEST_F(StreamedLandscape, ACellUseKeepsItsCellLoadedUntilReleased) {
  Stream(kWorld);
  std::optional<ObjectListCellUse> use;
  {
    ObjectListUsed u = land.UseObjects(1, 2, 0);
    use.emplace(land.ObjectSlot(1, 2));
    EXPECT_TRUE(use->IsActive());
    EXPECT_EQ(Cell(1, 2)->GetUsed(), 2);
  }
  ASSERT_NE(Cell(1, 2), nullptr);
  EXPECT_EQ(Cell(1, 2)->GetUsed(), 1);
  EXPECT_FALSE(Cell(1, 2)->IsInCache());
  // A used list is not destroyed.
  land.ObjectSlot(1, 2).DestroyIfUnused();
  ASSERT_NE(Cell(1, 2), nullptr);
  // The last use unloads the objects and frees the empty list.
  use.reset();
  EXPECT_EQ(Cell(1, 2), nullptr);
  EXPECT_EQ(land.ObjectSlot(1, 2).ReleaseUse(), 0);
  EXPECT_EQ(land.ObjectSlot(-1, 9).Get(), nullptr);
}

TEST(LandscapeStaticIds, ProbingTriesEveryIndexOfTheCell) {
  RecordingFrameFunctions log;
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(2, 50.0f);
  // Every index but the one the probe from 5 reaches last (5 + 2047 x 211, 11 bits).
  const int last = (5 + 2047 * 211) & 0x7FF;
  for (int i = 0; i < 2048; i++) {
    if (i == last) continue;
    land.AddObject(new Object(nullptr, i, ObjectId::Static(1, 1, i), true));
  }
  EXPECT_EQ(land.MakeStaticId(5, 1, 1), ObjectId::Static(1, 1, last));
  land.AddObject(new Object(nullptr, 1, ObjectId::Static(1, 1, last), true));
  EXPECT_TRUE(land.MakeStaticId(5, 1, 1).IsNull());
  EXPECT_TRUE(land.MakeStaticId(5, 1024, 0).IsNull());
  EXPECT_EQ(log.Errors(), (std::vector<std::string>{
                              "Too many objects in grid rectangle 1,1",
                              "{error} LandGrid reference exceeded the range [1023, 1023], it is [1024, 0]"}));
}

TEST(LandscapeObjectGrid, ResetKeepsStaticObjectsAndClearsTheRest) {
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(4, 50.0f);
  land.SetLoadedObjectIdCounter(40);
  Object* tree = land.CreateStaticObject(3, RStringCT(), 2, M4Identity, 1, 1);
  tree->SetTotalDamage(0.5f);
  Ref<Object> crater = landscape_test::StaticAt(nullptr, Vector3(120, 0, 120), 41);
  crater->SetKind(KindTemporary);
  Ref<Object> lone = landscape_test::StaticAt(nullptr, Vector3(170, 0, 20), 42);
  lone->SetKind(KindEntity);
  land.AddObject(crater);
  land.AddObject(lone);
  land.AdvanceObjectId();
  ASSERT_NE(land.GetObjectCell(3, 0), nullptr);
  land.ResetObjects();
  EXPECT_EQ(land.GetObjectCell(2, 2), nullptr);
  EXPECT_EQ(land.GetObjectCell(3, 0), nullptr);
  ASSERT_NE(land.GetObjectCell(1, 1), nullptr);
  EXPECT_EQ(land.GetObjectCell(1, 1)->Size(), 1);
  EXPECT_EQ(tree->GetTotalDamage(), 0.0f);
  EXPECT_EQ(tree->GetObjectNumber(), 3);
  EXPECT_EQ(land.NextObjectId(), 40);
  // Objects of other kinds filed later lose their dynamic ids.
  land.AddObject(crater);
  land.ClearDynamicObjectIds();
  EXPECT_EQ(crater->GetObjectNumber(), -1);
  EXPECT_EQ(tree->GetObjectNumber(), 3);
}

// An entity whose destruction takes the object riding on it out of the grid.
class Carrier : public Object {
public:
  Carrier(Landscape& land, Object* rider) : Object(nullptr, 5, ObjectId(6), true), land_(land), rider_(rider) {}
  ~Carrier() override { land_.RemoveObject(rider_); }

private:
  Landscape& land_;
  Object* rider_;
};

TEST(LandscapeObjectGrid, ResetNamesAnObjectWhoseRemovalTookOthersWithIt) {
  RecordingFrameFunctions log;
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(4, 50.0f);
  Object* tree = land.CreateStaticObject(3, RStringCT(), 2, M4Identity, 1, 1);
  Object* rider = new Object(nullptr, 7, ObjectId(8), true);
  Matrix4P t = M4Identity;
  t.SetPosition(Vector3(70, 0, 70));
  rider->SetTransform(t);
  rider->SetKind(KindEntity);
  // Only the grid holds the carrier: the reset's removal destroys it.
  Object* carrier = new Carrier(land, rider);
  carrier->SetTransform(t);
  carrier->SetKind(KindEntity);
  land.AddObject(carrier);
  land.AddObject(rider);
  ASSERT_EQ(land.GetObjectCell(1, 1)->Size(), 3);
  land.ResetObjects();
  ASSERT_NE(land.GetObjectCell(1, 1), nullptr);
  EXPECT_EQ(land.GetObjectCell(1, 1)->Size(), 1);
  EXPECT_EQ(land.GetObjectCell(1, 1)->Get(0), tree);
  const std::vector<std::string> reports = log.Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0], "oldSize-1 != list.Size()");
  EXPECT_EQ(reports[1].rfind("Offending nonprimary object ", 0), 0u);
  EXPECT_NE(reports[1].find(":5: <no shape>,<null>"), std::string::npos) << reports[1];
}

TEST(LandscapeObjectGrid, DoubleIdsGetFreshIdsFromTheCounter) {
  RecordingFrameFunctions log;
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(4, 50.0f);
  land.SetLoadedObjectIdCounter(100);
  Ref<Object> a = landscape_test::StaticAt(nullptr, Vector3(10, 0, 10), 7);
  Ref<Object> b = landscape_test::StaticAt(nullptr, Vector3(60, 0, 10), 7);
  Ref<Object> c = landscape_test::StaticAt(nullptr, Vector3(110, 0, 10), 7);
  Ref<Object> d = landscape_test::StaticAt(nullptr, Vector3(10, 0, 60), 8);
  // Id 9: a forest block found first gives its id away to the next one found, which keeps it.
  Ref<Object> forest = new ForestPlain(nullptr, 9, ObjectId(-10));
  Matrix4P t = M4Identity;
  t.SetPosition(Vector3(10, 0, 110));
  forest->SetTransform(t);
  Ref<Object> g = landscape_test::StaticAt(nullptr, Vector3(160, 0, 10), 9);
  Ref<Object> h = landscape_test::StaticAt(nullptr, Vector3(160, 0, 60), 9);
  for (Object* o : {a.GetRef(), b.GetRef(), c.GetRef(), d.GetRef(), forest.GetRef(), g.GetRef(), h.GetRef()}) {
    land.AddObject(o);
  }
  land.CheckObjectIds();
  EXPECT_EQ(log.Reports(), (std::vector<std::string>{"Double id 7 detected (2x)", "Double id 9 detected (2x)"}));
  EXPECT_EQ(a->GetObjectNumber(), 7);
  EXPECT_EQ(b->GetObjectNumber(), 101);
  EXPECT_EQ(c->GetObjectNumber(), 102);
  EXPECT_EQ(d->GetObjectNumber(), 8);
  EXPECT_EQ(forest->GetObjectNumber(), 103);
  EXPECT_EQ(g->GetObjectNumber(), 9);
  EXPECT_EQ(h->GetObjectNumber(), 104);
}

TEST(LandscapeObjectGrid, CellsOfPositionsAndGridRanges) {
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(8, 10.0f);
  Landscape* previous = TheLandscape;
  TheLandscape = &land;
  struct Case {
    Vector3 p1, p2;
    float radius;
    ObjectGridRange expected;
  };
  const Case cases[] = {
      // Left of the terrain and beyond its far edge: the border cells.
      {{-500, 0, -500}, {-400, 0, -400}, 0.0f, {0, 0, 0, 0}},
      {{900, 0, 900}, {950, 0, 950}, 0.0f, {7, 7, 7, 7}},
      // One point, radius 0: every cell within 25 m.
      {{40, 0, 40}, {40, 0, 40}, 0.0f, {1, 6, 1, 6}},
      // Halves round to even: 70 m is cell 6.5 -> 6, 10 m is 0.5 -> 0.
      {{40, 0, 40}, {20, 0, 55}, 5.0f, {0, 6, 0, 7}},
  };
  for (const Case& c : cases) {
    const ObjectGridRange r = GetObjectGridRange(c.p1, c.p2, c.radius);
    EXPECT_EQ(std::vector<int>({r.xMin, r.xMax, r.zMin, r.zMax}),
              std::vector<int>({c.expected.xMin, c.expected.xMax, c.expected.zMin, c.expected.zMax}))
        << c.p1.x << "," << c.p1.z;
  }
  const ObjectGridRange around = GetObjectGridRangeAround(Vector3(40, 0, 40), 10.0f);
  EXPECT_EQ(std::vector<int>({around.xMin, around.xMax, around.zMin, around.zMax}), std::vector<int>({2, 4, 2, 4}));
  TheLandscape = previous;
}

TEST(ObjectListFull, CorruptedCountersAreReportedOnClearAndAUsedListOutlivesItsObjects) {
  RecordingFrameFunctions log;
  ObjectListFull list(0, 0, 50.0f, 0.0f);
  Ref<Object> entity = landscape_test::StaticAt(nullptr, Vector3(10, 0, 10), 3);
  list.Add(entity, false);
  list.SetCountersForTest(4, 2);
  list.Clear();
  EXPECT_EQ(list.Size(), 0);
  EXPECT_EQ(log.Reports(), (std::vector<std::string>{"Clear: _nNonStatic not valid.", "Clear: _nRoadways not valid."}));

  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(4, 50.0f);
  land.SetObjectSource(new BlockSource(4, kWorld));
  ObjectListUsed used = land.UseObjects(2, 0, 0);
  ASSERT_EQ(used.Size(), 1);
  used.GetList()->RemoveAt(0);
  EXPECT_EQ(land.GetObjectCell(2, 0), used.GetList());
}

TEST(LandscapeObjectGrid, PeaksAreTheMountLocationsHighestFirst) {
  Landscape land(nullptr, nullptr);
  LandscapeLocationIndex& index = land.GetLocationIndex();
  index.Reset();
  for (const auto& [type, y] : std::vector<std::pair<const char*, float>>{{"Mount", 120}, {"NameCity", 900}, {"Mount", 310}, {"Mount", 45}}) {
    LandscapeLocation l;
    l.type = RStringCT(type);
    l.position = Vector3(1, y, 2);
    index.Add(l);
  }
  const AutoArray<Vector3> peaks = land.CollectPeaks();
  ASSERT_EQ(peaks.Size(), 3);
  EXPECT_EQ(peaks[0].y, 310.0f);
  EXPECT_EQ(peaks[1].y, 120.0f);
  EXPECT_EQ(peaks[2].y, 45.0f);
}

TEST(CreateLandscapeObject, AModelWithoutAClassIsAPlainObject) {
  Ref<LODShape> model = landscape_test::ModelOf("data3d\\thing.t3d", {{landscape_test::PointsLevel({{0, 0, 0}}), 1.0f}});
  for (LODShape* m : {model.GetRef(), static_cast<LODShape*>(nullptr)}) {
    Ref<Object> o = CreateLandscapeObject(m, 3, ObjectId::Static(1, 1, 3));
    EXPECT_NE(dynamic_cast<ObjectPlain*>(o.GetRef()), nullptr);
    EXPECT_EQ(o->GetObjectId(), ObjectId::Static(1, 1, 3));
  }
}

}  // namespace

namespace {

// The links still held to objects with ids when the landscape goes are reported, one line each,
// with the id in hexadecimal and its text form; links let go before are not, nor links to
// nothing. The newest landscape lists the links made while it lives.
TEST(LandscapeHeldLinks, TheLinksStillHeldAtDestructionAreReported) {
  RecordingFrameFunctions log;
  Ref<Object> house = landscape_test::StaticAt(nullptr, Vector3(60, 0, 70));
  house->SetObjectId(ObjectId::Static(1, 1, 3));
  Ref<Object> truck = new Object(nullptr, 5, ObjectId(5), true);
  Ref<Object> shed = landscape_test::StaticAt(nullptr, Vector3(10, 0, 10));
  shed->SetObjectId(ObjectId::Static(0, 0, 7));
  OLinkObject toTruck;
  {
    auto land = std::make_unique<Landscape>(nullptr, nullptr);
    OLinkObject toHouse(house.GetRef());
    toTruck = truck.GetRef();
    { OLinkObject toShed(shed.GetRef()); }  // let go
    OLinkObject none;
    EXPECT_EQ(land->HeldLinks().Size(), 2);
    land.reset();  // while the house's and the truck's links are held
  }
  std::vector<std::string> lines;
  for (const std::string& l : log.Logs()) {
    if (l.find("not released") != std::string::npos) lines.push_back(l);
  }
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Link to 80200803 (Obj-1,1:3) not released");
  EXPECT_EQ(lines[1], "Link to 5 (Veh-5) not released");
  EXPECT_EQ(HeldLinkText(ObjectId::Static(12, 34, 56)), "Obj-12,34:56");
}

}  // namespace

namespace {

// The path planning's caches as a test factory makes them: each records when it is made and
// when it goes.
std::vector<std::string> gCacheEvents;

template <class Interface>
class LoggedCache : public Interface {
public:
  explicit LoggedCache(std::string name) : name_(std::move(name)) { gCacheEvents.push_back("new " + name_); }
  ~LoggedCache() override { gCacheEvents.push_back("delete " + name_); }

private:
  std::string name_;
};

class LoggedOperCache : public LoggedCache<IOperCache> {
public:
  LoggedOperCache() : LoggedCache("oper") {}
  void Invalidate(int, int) override {}
  void FreeOld() override { gCacheEvents.push_back("free oper"); }
  int GetCount() const override { return 0; }
};

class LoggedLockCache : public LoggedCache<ILockCache> {
public:
  LoggedLockCache() : LoggedCache("lock") {}
  bool IsEmpty() const override { return true; }
};

class LoggedCaches : public LandscapeAICacheFactory {
public:
  std::unique_ptr<IOperCache> NewOperCache(const Landscape&) const override {
    return std::make_unique<LoggedOperCache>();
  }
  std::unique_ptr<ILockCache> NewLockCache(const Landscape&) const override {
    return std::make_unique<LoggedLockCache>();
  }
  std::unique_ptr<ISuppressCache> NewSuppressCache(const Landscape&) const override {
    return std::make_unique<LoggedCache<ISuppressCache>>("suppress");
  }
};

// Made in the constructor, made again by every world configuration (old ones first), their
// field cache's upkeep run by each weather step, and gone with the landscape.
TEST(LandscapeCaches, ThePathPlanningCachesAreMadeAgainOldOnesFirstAndGoWithTheLandscape) {
  // Without a factory the landscape keeps none.
  {
    Landscape land(nullptr, nullptr);
    EXPECT_EQ(land.GetOperCache(), nullptr);
    EXPECT_EQ(land.GetLockCache(), nullptr);
    EXPECT_EQ(land.GetSuppressCache(), nullptr);
    EXPECT_NE(land.GetObjectListCache(), nullptr);
  }
  const LoggedCaches factory;
  const LandscapeAICacheFactory* previous = SetLandscapeAICacheFactory(&factory);
  gCacheEvents.clear();
  {
    Landscape land(nullptr, nullptr);
    const std::vector<std::string> remade{"delete oper", "new oper", "delete lock", "new lock", "delete suppress",
                                          "new suppress"};
    std::vector<std::string> made{"new oper", "new lock", "new suppress"};
    made.insert(made.end(), remade.begin(), remade.end());
    EXPECT_EQ(gCacheEvents, made);
    ASSERT_NE(land.GetOperCache(), nullptr);
    gCacheEvents.clear();
    land.CreateCaches();
    EXPECT_EQ(gCacheEvents, remade);
    gCacheEvents.clear();
    land.LoadWorldConfig(nullptr);
    EXPECT_EQ(gCacheEvents, remade);
    gCacheEvents.clear();
    land.SimulateWeather(0.02f);
    land.SimulateWeather(0.0f);
    EXPECT_EQ(gCacheEvents, (std::vector<std::string>{"free oper", "free oper"}));
    EXPECT_NE(land.GetPreloadState(), nullptr);
    gCacheEvents.clear();
  }
  EXPECT_EQ(gCacheEvents, (std::vector<std::string>{"delete oper", "delete lock", "delete suppress"}));
  SetLandscapeAICacheFactory(previous);
}

}  // namespace
