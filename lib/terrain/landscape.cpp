#include "terrain/landscape.hpp"
#include "terrain/landscape_caches.hpp"
#include "terrain/landscape_preload.hpp"

#include "terrain/land_cache.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "render_base/engine.hpp"
#include "entity/entity.hpp"
#include "terrain/road.hpp"
#include "terrain/terrain_cache.hpp"
#include "terrain/terrain_synth.hpp"

Landscape* TheLandscape = nullptr;

namespace {

// The live landscapes, newest last: the links made to objects with ids are listed by the newest
// (the one being loaded and played), so that its destruction can report those still held.
std::vector<Landscape*>& LiveLandscapes() {
  static std::vector<Landscape*> live;
  return live;
}

class LandscapeLinkFunctions final : public SoftLinkLandscapeFunctions {
public:
  // The newest landscape's static object of the id; its cell keeps the use GetObject gives it,
  // which holds the pinned object loaded.
  RemoveSoftLinks* FindObjectById(ObjectId id) override {
    if (!id.IsStatic() || LiveLandscapes().empty()) return nullptr;
    return LiveLandscapes().back()->GetObject(id);
  }
  void RegisterTrackerId(ObjectIdAutoDestroy& node) override {
    if (!LiveLandscapes().empty()) LiveLandscapes().back()->HeldLinks().Insert(&node);
  }
};

LandscapeLinkFunctions& LinkFunctions() {
  static LandscapeLinkFunctions functions;
  return functions;
}

}  // namespace

std::string HeldLinkText(ObjectId id) {
  char text[64];
  if (id.IsStatic()) {
    std::snprintf(text, sizeof text, "Obj-%d,%d:%d", id.CellColumn(), id.CellRow(), id.IndexInCell());
  } else {
    std::snprintf(text, sizeof text, "Veh-%d", id.Value());
  }
  return text;
}

void Landscape::ReportHeldLinks() {
  while (ObjectIdAutoDestroy* node = heldLinks_.First()) {
    const ObjectId id = node->GetId();
    LogMessage("Link to %x (%s) not released", static_cast<unsigned>(id.Value()), HeldLinkText(id).c_str());
    heldLinks_.Delete(node);
  }
}

namespace {

const LandscapeWorldLink kNoWorldLink;

// The environment field's levels kept for cells outside the grid: sea and meadow.
constexpr uint8_t kOffGridEnvironment = 0x33;
constexpr uint16_t kOffGridGeography = 0x63;
constexpr uint16_t kGeographyForest = 8;

// A point in cells around which four cells blend: the lower cell and the weights of the upper.
struct CellBlend {
  int x, z;
  float fx, fz;
};

// A grid coordinate that converts to int safely: scripts may ask about any position, NaN and
// far-off values included; beyond the grid every position reads the edge cells anyway.
float SafeGridCoordinate(float g) {
  if (std::isnan(g)) return 0.0f;
  return std::clamp(g, -1.0e9f, 1.0e9f);
}

CellBlend BlendAt(float x, float z, float invCell) {
  const float gx = SafeGridCoordinate(x * invCell - 0.5f);
  const float gz = SafeGridCoordinate(z * invCell - 0.5f);
  const float ix = std::floor(gx);
  const float iz = std::floor(gz);
  return {static_cast<int>(ix), static_cast<int>(iz), gx - ix, gz - iz};
}

template <class Value>
float Bilinear(const CellBlend& b, Value value) {
  const float v00 = value(b.x, b.z);
  const float v10 = value(b.x + 1, b.z);
  const float v01 = value(b.x, b.z + 1);
  const float v11 = value(b.x + 1, b.z + 1);
  const float low = v00 + (v10 - v00) * b.fx;
  const float high = v01 + (v11 - v01) * b.fx;
  return low + (high - low) * b.fz;
}

}  // namespace

Landscape::Landscape(Engine* engine, World* world, bool constructFlag)
    : engine_(engine), world_(world), worldLink_(&kNoWorldLink) {
  // 1. and 2. The members hold their construction values (see the declarations).
  constructFlag_ = constructFlag;
  SetLandscapeSurface(this);
  // Links made from now on to objects with ids are listed here (the links to nothing are not).
  LiveLandscapes().push_back(this);
  if (GSoftLinkLandscapeFunctions == BaseSoftLinkLandscapeFunctions()) GSoftLinkLandscapeFunctions = &LinkFunctions();
  // 3. The dimensions.
  Init(32, 32, 32, 32, 50.0f);
  // 4. The caches: the path planning's, the object lists' and a fresh preload state, the land
  // cache (the configuration lays it out), the layer masks and the ground clutter. The weather
  // reads the default world's Weather class; the sea starts at the tide.
  materials_.Clear();
  CreateCaches();
  cache_ = std::make_unique<LandCache>(*this);
  CreateClutterCaches();
  weather_ = Ref<Weather>(new Weather(this));
  tide_ = 0.0f;
  seaLevel_ = 0.0f;
  waveFrequency_ = 0.08f;
  terrainSynthEnabled_ = false;
  // 5. The default world's configuration.
  ParamEntryPtr defaultWorld = MainConfig().FindEntryPath("CfgWorlds/DefaultWorld");
  LoadWorldConfig(defaultWorld.IsNull() ? nullptr : defaultWorld.GetPointer());
  // 6. and 8. The per-vertex byte maps (zeros) and the heights (-5 m everywhere) at the terrain
  // range; the object cells are the land cells from now on.
  ResetAfterInit();
  // 7. The cloud layout starts empty.
  for (CloudInstances& c : cloudLayout_) c = CloudInstances();
  // 9. The object index.
  CreateObjectIndex();
}

LandCacheWater& Landscape::WaterCache() const { return cache_->water; }

Landscape::~Landscape() {
  // 1. The objects and what refers to them: the road network and its records. The links other
  // code still holds to objects are reported and taken off the list (soft links read null once
  // their objects go below).
  roadNet_.reset();
  roadList_.Clear();
  roadParts_.Clear();
  ReleaseWorldCaches();
  cache_.reset();
  // The landscape's own links go before the check: to the moving objects it files, and those of
  // the path planning's caches it owns (the suppression cache's fire lines and shots name their
  // shooters). Only links that other code still holds are reported.
  moving_.clear();
  ForEachList([](ObjectListFull* list, int, int) { list->Moving().Clear(); });
  operCache_.reset();
  lockCache_.reset();
  suppressCache_.reset();
  ReportHeldLinks();
  std::vector<Landscape*>& live = LiveLandscapes();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  if (live.empty() && GSoftLinkLandscapeFunctions == &LinkFunctions()) {
    GSoftLinkLandscapeFunctions = BaseSoftLinkLandscapeFunctions();
  }
  // 2. The object indices, the cached lists and the object cells (every list is deleted with
  // its objects), the cloud layout.
  objectRectIndex_ = Ref<ObjectRectIndex>();
  mapObjectRectIndex_ = Ref<MapObjectRectIndex>();
  ReleaseCaches();
  ClearObjectGrid();
  ClearMapGrid();
  preloadState_ = Ref<PreloadDataState>();
  for (CloudInstances& c : cloudLayout_) c = CloudInstances();
  // 3. The water surface, the noise and rain textures, the weather, the sky objects with their
  // materials and the clouds. The weather's thunderbolts belong to the world's lists.
  seaSurface_ = Ref<SurfaceInfo>();
  noiseTexture_ = Ref<Texture>();
  rainTexture_ = Ref<Texture>();
  weather_ = Ref<Weather>();
  for (Ref<ObjectPlain>& o : skyObjects_) o = Ref<ObjectPlain>();
  skyMaterial_ = Ref<TexMaterial>();
  horizonMaterial_ = Ref<TexMaterial>();
  for (Ref<ObjectPlain>& c : clouds_) c = Ref<ObjectPlain>();
  // 4. The rest with the members; the world file's stream closes. Back to flat ground: an
  // older landscape may be gone by now, so it is not put back.
  worldStream_.reset();
  geography_.FreeTree();
  cellFlags_.FreeTree();
  materialIndex_.FreeTree();
  if (&GLandscapeSurface() == this) SetLandscapeSurface(nullptr);
}

QIStream* Landscape::GetWorldStream() const { return worldStream_.get(); }

void Landscape::CreateObjectIndex() {
  objectRectIndex_ = Ref<ObjectRectIndex>(new ObjectRectIndex());
  objectRectIndex_->Reset(landRange_, landRange_);
}

namespace {

bool PowerOfTwoLog(int v, int& log) {
  if (v < 1 || (v & (v - 1)) != 0) return false;
  log = 0;
  while ((1 << log) < v) log++;
  return true;
}

}  // namespace

bool Landscape::Init(int landX, int landZ, int terrainX, int terrainZ, float landCellSize) {
  int landLog = 0, terrainLog = 0;
  // Checked before anything is sized from them: the dimensions come from world files.
  if (landX != landZ) {
    ErrorMessage("Landscape dimensions %dx%d not rectangular", landX, landZ);
    return false;
  }
  if (!PowerOfTwoLog(landX, landLog)) {
    ErrorMessage("Landscape dimensions %dx%d not power of 2", landX, landZ);
    return false;
  }
  if (terrainX != terrainZ) {
    ErrorMessage("Terrain dimensions %dx%d not rectangular", terrainX, terrainZ);
    return false;
  }
  if (!PowerOfTwoLog(terrainX, terrainLog)) {
    ErrorMessage("Terrain dimensions %dx%d not power of 2", terrainX, terrainZ);
    return false;
  }
  if (landX > kMaxLandRange || terrainX > kMaxTerrainRange || terrainLog < landLog) {
    ErrorMessage("Landscape dimensions %dx%d (terrain %dx%d) out of range", landX, landZ, terrainX, terrainZ);
    return false;
  }
  if (!(landCellSize > 0.0f) || !std::isfinite(landCellSize)) {
    ErrorMessage("Landscape cell size %g not positive", static_cast<double>(landCellSize));
    return false;
  }
  // 1. What the old dimensions held: the road network, the object indices and the caches.
  roadNet_.reset();
  objectRectIndex_ = Ref<ObjectRectIndex>();
  mapObjectRectIndex_ = Ref<MapObjectRectIndex>();
  ReleaseWorldCaches();
  // 3. The dimensions; the grids sized to them, and what was laid out on the old ones emptied.
  landRange_ = landX;
  landRangeMask_ = landX - 1;
  landRangeLog_ = landLog;
  invLandRange_ = 1.0f / static_cast<float>(landX);
  terrainRange_ = terrainX;
  terrainRangeMask_ = terrainX - 1;
  terrainRangeLog_ = terrainLog;
  terrainLevelLog_ = terrainLog;
  geography_.Resize(landX, landX);
  geography_.Fill(0);
  cellFlags_.Resize(landX, landX);
  cellFlags_.Fill(0);
  materialIndex_.Resize(landX, landX);
  materialIndex_.Fill(0);
  cellSummary_.Resize(landX, landX);
  cellSummary_.Fill(0);
  roadList_.Clear();
  roadParts_.Clear();
  grassMapData_.clear();
  layerIndex_.clear();
  segmentHeights_.Resize(0, 0);
  maxTerrainHeight_ = 0.0f;
  SetGridSize(landCellSize);
  return true;
}

void Landscape::ReleaseWorldCaches() {
  // The path-planning caches are made again by the world configuration. The object caches let go of the lists they hold; the segments of the old ground and the clutter grown
  // on it go (a rectangle of the new world may equal an old one, which would keep them).
  if (objectCache_) CreateObjectCaches();
  if (cache_) cache_->Clear();
  if (clutter_) ClearClutterCaches();
}

void Landscape::FlushTerrainCaches() {
  if (cache_) cache_->Clear();
  if (clutter_) ClearClutterCache();
}

void Landscape::FlushAfterLoad() {
  // The path-planning and locking caches are the AI's, kept above the terrain.
  if (objectCache_) CreateObjectCaches();
  FlushTerrainCaches();
}

void Landscape::ResetAfterInit() {
  const int size = terrainRange_;
  const size_t cells = static_cast<size_t>(size) * static_cast<size_t>(size);
  // The synthesiser reads the heights in place: it goes with them.
  DeleteTerrainSynth();
  heights_ = HeightField(size, terrainGrid_);
  for (int z = 0; z < size; z++)
    for (int x = 0; x < size; x++) heights_.SetHeight(x, z, -5.0f);
  waterCells_.clear();
  grassMapData_.assign(cells, 0);
  layerIndex_.assign(cells, 0);
  groundLayer_.assign(cells, 0);
  surfaces_.clear();
  surfaces_.resize(cells);
  // The object cells are the land cells: the world file's object index and the static ids
  // count in them, whatever the terrain's resolution.
  RefileObjectCells();
  // The map cells are the land cells too; their lists go (they are read or built again).
  ClearMapGrid();
  mapGrid_.Resize(landRange_, landRange_);
  mapGrid_.Fill(nullptr);
  CreateObjectCaches();
}

void Landscape::ClearMapGrid() {
  for (int z = 0; z < mapGrid_.Height(); z++) {
    for (int x = 0; x < mapGrid_.Width(); x++) {
      MapObjectListFull* list = mapGrid_.Get(x, z);
      if (!list) continue;
      if (mapCache_) mapCache_->Detach(list);
      delete list;
      mapGrid_.Set(x, z, nullptr);
    }
  }
}

void Landscape::SetGridSize(float landCellSize) {
  if (!(landCellSize > 0.0f) || !std::isfinite(landCellSize)) {
    ReportMessage("Landscape cell size %g not positive", static_cast<double>(landCellSize));
    return;
  }
  landGrid_ = landCellSize;
  invLandGrid_ = 1.0f / landCellSize;
  terrainGrid_ = landGrid_ / static_cast<float>(1 << (terrainRangeLog_ - landRangeLog_));
  invTerrainGrid_ = 1.0f / terrainGrid_;
  UpdateTerrainLodBias();
}

bool Landscape::UpdateTerrainLodBias() {
  terrainLodUpdates_++;
  float wanted = worldLink_->WantedTerrainGrid();
  if (!(wanted > 0.0f) || !(terrainGrid_ > 0.0f)) return false;
  wanted = std::min(wanted, worldLink_->ViewDistance() / 60.0f);
  const float bias = std::log2(0.8f * wanted / terrainGrid_);
  if (!std::isfinite(bias) || bias == terrainLodBias_) return false;
  terrainLodBias_ = bias;
  // Segments built for the old bias are of the wrong levels.
  if (cache_) cache_->Clear();
  return true;
}

void Landscape::SimulateWeather(float deltaT) {
  // 1. and 2.
  if (engine_) engine_->SetRainDensity(weather_->GetRainDensity());
  weather_->Simulate(deltaT);
  // 3. The tide from the heights of the sun and the moon.
  float sunY = 0.0f, moonY = 0.0f;
  worldLink_->SunMoonHeights(sunY, moonY);
  tide_ = (moonY * moonY + sunY * sunY) * 0.5f * 1.5f;
  // 4. Without water drawing the sea level oscillates slowly around the tide. A dedicated
  // server (no drawing device) and a client (which draws water) therefore see different sea
  // levels at the same time.
  if (engine_ && engine_->CanDrawWater()) {
    seaLevel_ = tide_;
  } else {
    const float t = static_cast<float>(worldLink_->Now().Ms());
    seaLevel_ = tide_ + 0.25f * std::sin(t * waveFrequency_ * 0.006283186f);
  }
  // 5. The path planning's field cache lets its old fields go.
  MaintainOperCache();
}

float Landscape::GetWaterLevel() const {
  if (engine_ && engine_->CanDrawWater()) return seaLevel_ + weather_->GetWaves();
  return seaLevel_;
}

void Landscape::SetLocationIndex(LandscapeLocationIndex* index) { locations_ = index ? index : &defaultLocations_; }

void Landscape::SetWorldLink(const LandscapeWorldLink* link) { worldLink_ = link ? link : &kNoWorldLink; }

void Landscape::RegisterEntity(Entity* entity) {
  registered_++;
  if (!entity) return;
  int x, z;
  ObjectCellOf(entity->Position(), x, z);
  const int cell = z * GetObjectGridSize() + x;
  moving_.push_back({OLinkObject(entity), cell});
  ListFor(x, z).Moving().Add(OLinkObject(entity));
}

void Landscape::UnregisterEntity(Entity* entity) {
  registered_--;
  for (size_t i = 0; i < moving_.size(); i++) {
    if (moving_[i].link.GetLink() != entity) continue;
    const int n = GetObjectGridSize();
    if (ObjectListFull* list = ListSlot(moving_[i].cell % n, moving_[i].cell / n)) {
      AutoArray<OLinkObject>& tail = list->Moving();
      for (int k = 0; k < tail.Size(); k++) {
        if (tail[k].GetLink() == entity) {
          tail.Delete(k);
          break;
        }
      }
    }
    moving_.erase(moving_.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
}

void Landscape::RefileMovingObjects() const {
  const int n = GetObjectGridSize();
  bool dropped = false;
  for (MovingEntry& entry : moving_) {
    Object* object = entry.link.GetLink();
    if (!object) {
      dropped = true;
      continue;
    }
    int x, z;
    ObjectCellOf(object->Position(), x, z);
    const int cell = z * n + x;
    if (cell == entry.cell) continue;
    if (ObjectListFull* list = ListSlot(entry.cell % n, entry.cell / n)) {
      AutoArray<OLinkObject>& from = list->Moving();
      for (int k = 0; k < from.Size(); k++) {
        if (from[k].GetLink() == object) {
          from.Delete(k);
          break;
        }
      }
    }
    ListFor(x, z).Moving().Add(OLinkObject(object));
    entry.cell = cell;
  }
  if (!dropped) return;
  // Destroyed entities leave their cells' tails (their links read null now).
  ForEachList([](ObjectListFull* list, int, int) {
    AutoArray<OLinkObject>& tail = list->Moving();
    for (int k = tail.Size() - 1; k >= 0; k--) {
      if (!tail[k].GetLink()) tail.Delete(k);
    }
  });
  moving_.erase(std::remove_if(moving_.begin(), moving_.end(), [](const MovingEntry& e) { return !e.link.GetLink(); }),
                moving_.end());
}

Object* Landscape::NearestObject(const Vector3& position, float radius, ObjectFilter filter) const {
  RefileMovingObjects();
  Object* best = nullptr;
  float best2 = radius * radius;
  auto consider = [&](Object* object) {
    if (!object || (filter && !filter(*object))) return;
    const float d2 = (object->Position() - position).SquareSize();
    if (d2 <= best2) {
      best2 = d2;
      best = object;
    }
  };
  int x0, z0, x1, z1;
  GetObjectGridRange(position, position, radius - 25.0f, x0, z0, x1, z1);
  for (int z = z0; z <= z1; z++) {
    for (int x = x0; x <= x1; x++) {
      const ObjectListFull& cell = CellAt(x, z);
      for (const Ref<Object>& o : cell.Objects()) consider(o.GetRef());
      for (const OLinkObject& o : cell.Moving()) consider(o.GetLink());
    }
  }
  return best;
}

void Landscape::InitTerrainGrid(int size, float cellSize) {
  // A grid of one cell per land cell and terrain vertex, flat at 0.
  if (size < 1 || size > kMaxLandRange || (size & (size - 1)) != 0 || !(cellSize > 0.0f)) {
    ReportMessage("Bad terrain grid %d x %g", size, static_cast<double>(cellSize));
    return;
  }
  if (!Init(size, size, size, size, cellSize)) return;
  ResetAfterInit();
  heights_ = HeightField(size, cellSize);
}

void Landscape::RefileObjectCells() {
  // The objects filed so far go into the cells of the new grid.
  std::vector<Ref<Object>> statics;
  ForEachList([&statics](ObjectListFull* list, int, int) {
    for (const Ref<Object>& o : list->Objects()) statics.push_back(o);
  });
  ClearObjectGrid();
  // The object cells are the land cells.
  const int n = landRange_;
  objectGrid_.Resize(n, n);
  objectGrid_.Fill(nullptr);
  staticCount_ = 0;
  for (MovingEntry& entry : moving_) {
    Object* object = entry.link.GetLink();
    if (!object) continue;
    int x, z;
    ObjectCellOf(object->Position(), x, z);
    entry.cell = z * n + x;
    ListFor(x, z).Moving().Add(OLinkObject(object));
  }
  for (const Ref<Object>& o : statics) AddObject(o.GetRef());
}

int Landscape::CellIndex(int x, int z) const {
  // The surfaces are sized with the heights (ResetAfterInit); none before the first sizing.
  const int n = heights_.Size();
  if (x < 0 || z < 0 || x >= n || z >= n || surfaces_.size() < static_cast<size_t>(n) * static_cast<size_t>(n)) {
    return -1;
  }
  return z * n + x;
}

bool Landscape::InLandGrid(int x, int z) const { return x >= 0 && z >= 0 && x < landRange_ && z < landRange_; }

void Landscape::SetEnvironment(int x, int z, uint8_t field) {
  if (InLandGrid(x, z)) cellFlags_.Set(x, z, field);
}

void Landscape::SetGeography(int x, int z, uint16_t flags) {
  if (InLandGrid(x, z)) geography_.Set(x, z, flags);
}

uint8_t Landscape::GetEnvironment(int x, int z) const {
  if (InLandGrid(x, z)) return cellFlags_.Get(x, z);
  const int cx = std::clamp(x, 0, landRange_ - 1);
  const int cz = std::clamp(z, 0, landRange_ - 1);
  return cellFlags_.Get(cx, cz) & kOffGridEnvironment;
}

uint16_t Landscape::GetGeography(int x, int z) const {
  if (InLandGrid(x, z)) return geography_.Get(x, z);
  const int cx = std::clamp(x, 0, landRange_ - 1);
  const int cz = std::clamp(z, 0, landRange_ - 1);
  return geography_.Get(cx, cz) & kOffGridGeography;
}

float Landscape::GetEnvironmentValue(float x, float z, int type) const {
  if (type < 0 || type > 3) {
    ReportMessage("Bad EnvType");
    return 0.0f;
  }
  const int shift = type * 2;
  return Bilinear(BlendAt(x, z, invLandGrid_),
                  [this, shift](int cx, int cz) { return static_cast<float>((GetEnvironment(cx, cz) >> shift) & 3) / 3.0f; });
}

float Landscape::GetForestValue(float x, float z) const {
  return Bilinear(BlendAt(x, z, invLandGrid_),
                  [this](int cx, int cz) { return (GetGeography(cx, cz) & kGeographyForest) ? 1.0f : 0.0f; });
}
