// Landscape::LoadWorld and the binary world file ("QTRW"): dimensions, the per-cell tree grids,
// peaks, the per-vertex maps and heights, the terrain materials, the model names, the class
// entries, the object and map-object indices of the streaming layout, the road block, and the
// object list of version 3.
//
// Every count, size and index read from the file is checked against the data left before it
// sizes anything; the first refused section ends the load with the stream's error (the load
// answers failure, so reading on from a stream that stands nowhere useful would only risk more
// damage).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <map>
#include <utility>
#include <vector>

#include "config/tree/param_entry.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "entity/entity_kinds.hpp"
#include "terrain/landscape_object_factory.hpp"
#include "core/io/serialize_bin_stream.hpp"
#include "core/strings/rstring.hpp"
#include "entity/object_subclasses.hpp"
#include "model/shape_bank.hpp"
#include "terrain/landscape.hpp"
#include "terrain/road.hpp"

namespace {

constexpr char kMagic[4] = {'Q', 'T', 'R', 'W'};

WorldFileDate SystemDate() {
  const std::time_t now = std::time(nullptr);
  // Main thread only, so the shared result of localtime is safe.
  const std::tm* local = std::localtime(&now);
  if (!local) return WorldFileDate{};
  return WorldFileDate{local->tm_mon + 1, local->tm_mday};
}

WorldFileClock GWorldFileClock = nullptr;

bool AcceptedVersion(int v) { return v == 3 || (v >= 15 && v <= 24); }

float ReadWorldFloat(SerializeBinStream& f) {
  int32_t bits = 0;
  f.TransferInt32(bits);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

// A raw read past the end delivers 0xFF bytes without an error of the stream's own: it becomes
// error 4 here, naming the section.
bool SectionOk(SerializeBinStream& f, const char* what) {
  if (f.GetError() != LSOK) return false;
  if (f.GetLoadStream()->fail()) {
    LogMessage("World file: the data ends inside %s", what);
    f.SetError(LSUnsupportedFormat);
    return false;
  }
  return true;
}

// A compressed block of `n` bytes, checked against the data left before it is allocated.
bool ReadBlock(SerializeBinStream& f, std::vector<uint8_t>& bytes, int64_t n, const char* what) {
  if (!f.CheckLoadBlock(n, true, what)) return false;
  bytes.assign(static_cast<size_t>(n), 0);
  if (n > 0) f.Transfer(bytes.data(), static_cast<int>(n), true);
  return SectionOk(f, what);
}

bool SkipBlock(SerializeBinStream& f, int64_t n, const char* what) {
  if (!f.CheckLoadBlock(n, true, what)) return false;
  f.SkipCompressed(static_cast<int>(n), true);
  return SectionOk(f, what);
}

uint32_t LittleEndian(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; i++) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

// The text after the last backslash, or after a leading drive "X:".
const char* FilePart(const char* name) {
  const char* slash = std::strrchr(name, '\\');
  if (slash) return slash + 1;
  if (name[0] != '\0' && name[1] == ':') return name + 2;
  return name;
}

// A segment material "p_XXX-ZZZ_..." : its segment and the number of 'n' from character 9 up
// to the first '.'.
bool SegmentMaterial(const char* part, int& x, int& z, int& nCount) {
  const size_t length = std::strlen(part);
  if (length < 10 || part[0] != 'p' || part[1] != '_' || part[5] != '-' || part[9] != '_') return false;
  x = std::atoi(part + 2);
  z = std::atoi(part + 6);
  nCount = 0;
  for (const char* c = part + 9; *c && *c != '.'; c++) {
    if (*c == 'n') nCount++;
  }
  return true;
}

// True when every cell of an offset grid, within its whole extents, is -1 or an offset inside a
// block of `blockSize` bytes: only such offsets can be made absolute without overflowing, and
// only they name records of the block.
bool OffsetsWithin(const TreeGrid<int32_t>& offsets, int32_t blockSize, const char* what) {
  int x = 0, z = 0;
  while (x < offsets.XExtent()) {
    const int32_t v = offsets.Get(x, z);
    if (v != -1 && (v < 0 || v > blockSize)) {
      LogMessage("World file: %s offset %d of cell %d,%d outside its block of %d bytes", what, v, x, z, blockSize);
      return false;
    }
    offsets.Next(x, z);
  }
  return true;
}

}  // namespace

void SetWorldFileClock(WorldFileClock clock) { GWorldFileClock = clock; }

void Landscape::WorldLoaded() {
  FlushAfterLoad();
  RebuildRoadParts();
}

int Landscape::LoadWorld(const char* name, const ParamEntryPtr& worldClass) {
  worldName_ = name ? name : "";
  worldName_.Lower();
  worldLoads_++;
  const ParamEntry* cls = worldClass.NotNull() ? worldClass.GetPointer() : nullptr;
  RStringCT file;
  if (cls) {
    ParamEntryPtr entry = cls->FindEntry("worldName");
    if (entry.NotNull() && !entry->IsClass() && !entry->IsArray()) file = entry->GetValue();
  }
  if (file.IsEmpty() && name && std::strchr(FilePart(name), '.')) file = name;
  worldFileName_ = file;
  if (file.IsEmpty()) {
    // A world without a file: its configuration alone.
    if (cls) LoadWorldConfig(cls);
    WorldLoaded();
    return 0;
  }
  // Reopening closes the previous world's stream.
  worldStream_ = std::make_unique<QIFStreamB>();
  worldStream_->OpenBankOrFile(file.CStr());
  if (worldStream_->fail() || worldStream_->GetError() != LSOK) {
    ErrorMessage("Cannot load world '%s'", file.CStr());
    // The previous world's indices name cells of the stream just closed.
    objectRectIndex_ = Ref<ObjectRectIndex>();
    mapObjectRectIndex_ = Ref<MapObjectRectIndex>();
    startCells_.Clear();
    worldStream_.reset();
    return 12;
  }
  const LSError result = LoadBinaryWorld(*worldStream_, cls);
  if (result == LSOK) {
    WorldLoaded();
    return 0;
  }
  if (result == LSFileNotFound) {
    // Not the binary format: the editable one, read from the start, needs nothing of the file
    // once it is loaded.
    worldStream_->Seek(0);
    const int editable = LoadEditableWorld(*worldStream_, cls);
    worldStream_.reset();
    if (editable == 0) {
      WorldLoaded();
      return 0;
    }
    ErrorMessage("Cannot load world '%s'", file.CStr());
    startCells_.Clear();
    return 12;
  }
  // What a failed load read stays; the cells' objects are not streamed from a broken file.
  objectRectIndex_ = Ref<ObjectRectIndex>();
  mapObjectRectIndex_ = Ref<MapObjectRectIndex>();
  startCells_.Clear();
  worldStream_.reset();
  return 12;
}

LSError Landscape::LoadBinaryWorld(QIStream& in, const ParamEntry* worldClass) {
  SerializeBinStream f(&in);
  // 1. The world class.
  LoadWorldConfig(worldClass);
  classEntries_.Clear();
  startCells_.Clear();
  // 2. The magic.
  char magic[4] = {0, 0, 0, 0};
  f.Transfer(magic, 4);
  if (std::memcmp(magic, kMagic, 4) != 0) {
    f.SetError(LSFileNotFound);
    return f.GetError();
  }
  // 3. The version.
  int32_t version = 0;
  f.TransferInt32(version);
  if (!SectionOk(f, "the head")) return f.GetError();
  if (!AcceptedVersion(version)) {
    WarningMessage("Bad version %d in landscape %s", version, worldName_.CStr());
    f.SetError(LSStructure);
    return f.GetError();
  }
  f.SetVersion(version);
  f.UseLzo(version >= 23);
  worldVersion_ = version;
  worldFileFlag_ = version >= 23;
  // 4. The dimensions.
  int32_t landX = 0, landZ = 0, terrainX = 0, terrainZ = 0;
  f.TransferInt32(landX);
  f.TransferInt32(landZ);
  f.TransferInt32(terrainX);
  f.TransferInt32(terrainZ);
  float landGrid = landGrid_;
  if (version >= 15) {
    landGrid = ReadWorldFloat(f);
  } else if (worldClass) {
    ParamEntryPtr e = worldClass->FindEntry("LandGrid");
    if (e.NotNull() && !e->IsClass() && !e->IsArray()) landGrid = e->GetFloat();
  }
  if (!SectionOk(f, "the dimensions")) return f.GetError();
  if (!(landGrid > 0.0f) || !std::isfinite(landGrid)) {
    ErrorMessage("Bad land grid %g in landscape %s", static_cast<double>(landGrid), worldName_.CStr());
    f.SetError(LSUnsupportedFormat);
    return f.GetError();
  }
  if (!Init(landX, landZ, terrainX, terrainZ, landGrid)) {
    f.SetError(LSUnsupportedFormat);
    return f.GetError();
  }
  // The heights must still fit in the data before the terrain is sized for them.
  if (!f.CheckLoadBlock(int64_t(terrainRange_) * terrainRange_ * 4, true, "Heights")) return f.GetError();
  ResetAfterInit();
  // 5. Items 4 to 11.
  ReadWorldGrids(f, version);
  if (f.GetError() != LSOK) return f.GetError();
  // 6. The materials.
  ReadWorldMaterials(f, worldClass);
  if (f.GetError() != LSOK) return f.GetError();
  // 7. The model names.
  Ref<ObjectRectIndex> index(new ObjectRectIndex());
  index->Reset(landRange_, landRange_);
  index->TransferModelNames(f);
  if (!SectionOk(f, "the model names")) return f.GetError();
  const WorldFileDate date = GWorldFileClock ? GWorldFileClock() : SystemDate();
  if (date.month == 12 && (date.day == 24 || date.day == 25)) {
    for (RStringPooled& model : index->ModelNames()) {
      if (CompareNoCase(model.CStr(), "data3d\\str_smrcicicek.t3d") == 0) model = RStringPooled("data3d\\pa_sx.t3d");
    }
  }
  objectRectIndex_ = index;
  if (version >= 15) {
    // 8. The class entries.
    int32_t n = 0;
    f.TransferInt32(n);
    // Two strings of at least their NUL, the position and the id.
    if (n < 0 || !f.CheckLoadCount(n, 2 + 12 + 4, "Class entries")) {
      if (n < 0) {
        LogMessage("Class entries: bad count %d", n);
        f.SetError(LSUnsupportedFormat);
      }
      return f.GetError();
    }
    classEntries_.Resize(n);
    for (int i = 0; i < n && f.GetError() == LSOK; i++) {
      WorldClassEntry& e = classEntries_[i];
      f.TransferString(e.className);
      f.TransferString(e.modelName);
      e.position.x = ReadWorldFloat(f);
      e.position.y = ReadWorldFloat(f);
      e.position.z = ReadWorldFloat(f);
      f.TransferInt32(e.objectId);
    }
    if (!SectionOk(f, "the class entries")) return f.GetError();
    // 9. The streaming layout.
    ReadStreamingLayout(f);
  } else {
    // 10. The object list.
    ReadVersion3Objects(f);
  }
  if (f.GetError() != LSOK) return f.GetError();
  // 11. No object data in the file: no streaming.
  if (objectRectIndex_.NotNull() && objectRectIndex_->End() < 0) objectRectIndex_ = Ref<ObjectRectIndex>();
  // 12. Version 3 carries no map objects: they are built from the static objects.
  if (version < 15) BuildMapObjects();
  // 13. The class entries become building entries.
  BuildBuildingEntries();
  // 14. The highest terrain height.
  maxTerrainHeight_ = 0.0f;
  for (int z = 0; z < terrainRange_; z++)
    for (int x = 0; x < terrainRange_; x++) maxTerrainHeight_ = std::max(maxTerrainHeight_, heights_.Height(x, z));
  // The terrain beyond the grid, when the world's OutsideTerrain class asks for it.
  if (f.GetError() == LSOK) RecreateTerrainSynth();
  // The grass height map the file carries is the built one; the clutter binds to the land
  // materials just read.
  if (f.GetError() == LSOK) {
    SetBuiltGrassMap(grassMapData_);
    RestoreGrassMap();
    BindSurfaceClutter();
    // The segments are laid out for this world's materials and bounded by its heights, now in.
    UpdateSegmentSize(true);
  }
  return f.GetError();
}

void Landscape::BuildBuildingEntries() {
  buildingEntries_.clear();
  buildingEntries_.reserve(size_t(classEntries_.Size()));
  for (int i = 0; i < classEntries_.Size(); i++) {
    const WorldClassEntry& e = classEntries_[i];
    Ref<EntityType> type = FindEntityTypeByName(e.className.CStr());
    if (type.IsNull()) continue;
    if (!type->IsAIType()) {
      ReportMessage("Non-AI type %s", type->GetName().CStr());
      continue;
    }
    // A type whose objects keep their cell loaded is there anyway.
    if (LandTypeKeepsCellLoaded(e.className.CStr())) continue;
    LandscapeBuildingEntry entry;
    entry.object = OLinkObject::FromStaticId(ObjectId(e.objectId));
    entry.type = type;
    entry.position = e.position;
    buildingEntries_.push_back(std::move(entry));
  }
  buildingEntries_.shrink_to_fit();
}

void Landscape::ReadWorldGrids(SerializeBinStream& f, int version) {
  const int land = landRange_;
  const int terrain = terrainRange_;
  const int64_t landCells = int64_t(land) * land;
  const int64_t vertices = int64_t(terrain) * terrain;
  std::vector<uint8_t> block;
  // Item 4: the geography flags.
  if (version >= 15) {
    geography_.Transfer(f);
    if (!SectionOk(f, "the geography grid")) return;
  } else {
    if (!ReadBlock(f, block, landCells * 4, "Geography grid")) return;
    for (int z = 0; z < land; z++) {
      for (int x = 0; x < land; x++) {
        const uint32_t v = LittleEndian(&block[size_t((int64_t(z) * land + x) * 4)], 4);
        // Bit 3 leaves; the bits above it move down by one place.
        geography_.Set(x, z, static_cast<uint16_t>((v & 7u) | ((v >> 4) << 3)));
      }
    }
  }
  // Item 5: the environment weights.
  if (version >= 15) {
    cellFlags_.Transfer(f);
    if (!SectionOk(f, "the environment grid")) return;
  } else {
    if (!ReadBlock(f, block, landCells, "Environment grid")) return;
    for (int z = 0; z < land; z++)
      for (int x = 0; x < land; x++) cellFlags_.Set(x, z, block[size_t(int64_t(z) * land + x)]);
  }
  // Item 6: the peaks.
  int32_t peaks = 0;
  f.TransferInt32(peaks);
  if (peaks < 0 || !f.CheckLoadCount(peaks, 12, "Peaks")) {
    if (peaks < 0) {
      LogMessage("Peaks: bad count %d", peaks);
      f.SetError(LSUnsupportedFormat);
    }
    return;
  }
  for (int i = 0; i < peaks; i++) {
    LandscapeLocation mount;
    mount.position.x = ReadWorldFloat(f);
    mount.position.y = ReadWorldFloat(f);
    mount.position.z = ReadWorldFloat(f);
    mount.type = "Mount";
    mount.importance = mount.position.y;
    locations_->Add(mount);
  }
  if (!SectionOk(f, "the peaks")) return;
  locations_->Rebuild();
  // Item 7: the texture indices.
  if (version >= 15) {
    materialIndex_.Transfer(f);
    if (!SectionOk(f, "the texture-index grid")) return;
  } else {
    if (!ReadBlock(f, block, landCells * 2, "Texture-index grid")) return;
    for (int z = 0; z < land; z++) {
      for (int x = 0; x < land; x++)
        materialIndex_.Set(x, z, static_cast<uint16_t>(LittleEndian(&block[size_t((int64_t(z) * land + x) * 2)], 2)));
    }
  }
  // Item 8: the retired grid.
  if (version <= 20 && !SkipBlock(f, landCells * (version == 3 ? 4 : 2), "Retired grid")) return;
  // Item 9: the grass height map (zeros before version 18, as sized).
  if (version >= 18) {
    if (!ReadBlock(f, block, vertices, "Grass height map")) return;
    grassMapData_ = block;
  }
  // Item 10: the dominant-layer map (zeros before version 22).
  if (version >= 22) {
    if (!ReadBlock(f, block, vertices, "Dominant-layer map")) return;
    layerIndex_.assign(block.begin(), block.end());
  }
  // Item 11: the heights.
  if (!ReadBlock(f, block, vertices * 4, "Heights")) return;
  for (int z = 0; z < terrain; z++) {
    for (int x = 0; x < terrain; x++) {
      const uint32_t bits = LittleEndian(&block[size_t((int64_t(z) * terrain + x) * 4)], 4);
      float h;
      std::memcpy(&h, &bits, 4);
      heights_.SetHeight(x, z, h);
    }
  }
  // The sea drawing measures the new ground again.
  waterCells_.clear();
  // Old geography: bits 0-1 were a single level; it becomes the two-bit code and bits 5-6.
  if (version <= 18) {
    static constexpr uint16_t kLevel[4] = {0, 0, 1, 3};
    for (int z = 0; z < land; z++) {
      for (int x = 0; x < land; x++) {
        const uint16_t v = geography_.Get(x, z);
        const uint16_t w = v & 3;
        geography_.Set(x, z, static_cast<uint16_t>((v & ~0x63u) | kLevel[w] | (w << 5)));
      }
    }
  }
}

void Landscape::ReadWorldMaterials(SerializeBinStream& f, const ParamEntry* worldClass) {
  int32_t n = 0;
  f.TransferInt32(n);
  // A name of at least its end byte, and the byte after it.
  if (n < 0 || !f.CheckLoadCount(n, 2, "Materials")) {
    if (n < 0) {
      LogMessage("Materials: bad count %d", n);
      f.SetError(LSUnsupportedFormat);
    }
    return;
  }
  // The cells name materials by 16-bit indices: names past the last index a cell can hold are
  // read over and dropped, so the table never outgrows what the grid can refer to.
  constexpr int32_t kReferableMaterials = 0x10000;
  const int32_t total = n;
  if (n > kReferableMaterials) {
    LogMessage("Materials: %d in the file, the cells can refer to the first %d", n, kReferableMaterials);
    n = kReferableMaterials;
  }
  AutoArray<RStringCT> names;
  names.Resize(n);
  for (int i = 0; i < total; i++) {
    // A material name may end at a 0xFF byte or at the end of the data.
    RStringCT dropped;
    f.TransferString(i < n ? names[i] : dropped);
    uint8_t unused = 0;
    f.Transfer(&unused, 1);
  }
  if (!SectionOk(f, "the materials")) return;
  // a. and b. One representative per terrain segment: its material without 'n'.
  std::vector<int> representative(static_cast<size_t>(n));
  std::map<std::pair<int, int>, int> segments;
  std::vector<std::pair<int, int>> segmentOf(static_cast<size_t>(n), {-1, -1});
  for (int i = 0; i < n; i++) {
    int x = 0, z = 0, nCount = 0;
    if (!SegmentMaterial(FilePart(names[i].CStr()), x, z, nCount)) continue;
    segmentOf[size_t(i)] = {x, z};
    if (nCount == 0) segments.emplace(std::make_pair(x, z), i);
  }
  for (int i = 0; i < n; i++) {
    representative[size_t(i)] = i;
    if (segmentOf[size_t(i)].first < 0) continue;
    auto found = segments.find(segmentOf[size_t(i)]);
    if (found != segments.end()) representative[size_t(i)] = found->second;
  }
  // d. The material table; slot 0 stays empty.
  materials_.Clear();
  materials_.Resize(n > 0 ? n : 1);
  for (int i = 1; i < n; i++) {
    if (representative[size_t(i)] == i) SetLandMaterial(i, names[i].CStr());
  }
  // e. The texture indices name representatives.
  for (int z = 0; z < landRange_; z++) {
    for (int x = 0; x < landRange_; x++) {
      const int i = materialIndex_.Get(x, z);
      if (i >= materials_.Size()) {
        ReportMessage("Bad land texture on %d,%d", x, z);
        materialIndex_.Set(x, z, 0);
      } else if (i < n && representative[size_t(i)] != i) {
        materialIndex_.Set(x, z, static_cast<uint16_t>(representative[size_t(i)]));
      }
    }
  }
  // f. The default material.
  const int cell00 = materialIndex_.Get(0, 0);
  InitDefaultMaterial(worldClass, cell00 < materials_.Size() ? materials_[cell00].GetRef() : nullptr);
}

void Landscape::InitDefaultMaterial(const ParamEntry* worldClass, TexMaterial* cellMaterial) {
  terrainSynthEnabled_ = false;
  outsideMaterial_ = worldClass ? BuildOutsideMaterial(*worldClass, cellMaterial) : Ref<TexMaterial>();
}

void Landscape::ReadStreamingLayout(SerializeBinStream& f) {
  const int land = landRange_;
  const int64_t dataSize = f.GetLoadStream()->GetDataSize();
  // a. The object index and the object block's size.
  ObjectRectIndex& index = *objectRectIndex_;
  index.Offsets().Transfer(f);
  int32_t objectBlock = -1;
  f.TransferInt32(objectBlock);
  if (!SectionOk(f, "the object index")) return;
  index.SetEnd(objectBlock);
  // b. The map-object index.
  Ref<MapObjectRectIndex> mapIndex(new MapObjectRectIndex());
  mapIndex->Reset(land, land);
  mapIndex->Offsets().Transfer(f);
  int32_t mapBlock = -1;
  f.TransferInt32(mapBlock);
  if (!SectionOk(f, "the map-object index")) return;
  mapIndex->SetEnd(mapBlock);
  mapObjectRectIndex_ = mapIndex;
  // c. The cell summary; the retired vertex layer.
  std::vector<uint8_t> summary;
  if (!ReadBlock(f, summary, int64_t(land) * land, "Cell summary")) return;
  for (int z = 0; z < land; z++)
    for (int x = 0; x < land; x++) cellSummary_.Set(x, z, summary[size_t(z) * size_t(land) + size_t(x)]);
  if (!SkipBlock(f, int64_t(terrainRange_) * terrainRange_, "Retired vertex layer")) return;
  // d. The last object id.
  int32_t lastId = -1;
  f.TransferInt32(lastId);
  // e. The road block's size; the object block follows it, the map-object block the objects.
  int32_t roadBlock = -1;
  f.TransferInt32(roadBlock);
  if (!SectionOk(f, "the road block size")) return;
  objectIdCounter_ = lastId;
  lastStaticId_ = lastId;
  const int64_t roadStart = f.TellG();
  const int64_t objectStart = roadStart + roadBlock;
  const int64_t objectEnd = objectStart + (objectBlock >= 0 ? objectBlock : 0);
  const int64_t mapEnd = objectEnd + (mapBlock >= 0 ? mapBlock : 0);
  if (roadBlock < 0 || objectStart > dataSize || objectEnd > dataSize || mapEnd > dataSize || mapEnd > INT32_MAX) {
    LogMessage("World file: blocks of %d, %d and %d bytes at %lld exceed the data (%lld bytes)", roadBlock,
               objectBlock, mapBlock, static_cast<long long>(roadStart), static_cast<long long>(dataSize));
    f.SetError(LSUnsupportedFormat);
    return;
  }
  // A block of size -1 (no data) leaves its offsets unused.
  if ((objectBlock >= 0 && !OffsetsWithin(index.Offsets(), objectBlock, "object")) ||
      (mapBlock >= 0 && !OffsetsWithin(mapIndex->Offsets(), mapBlock, "map-object"))) {
    f.SetError(LSUnsupportedFormat);
    return;
  }
  if (objectBlock >= 0) {
    index.Offsets().AddToAll(static_cast<int32_t>(objectStart));
    index.SetEnd(static_cast<int32_t>(objectEnd));
  }
  if (mapBlock >= 0) {
    mapIndex->Offsets().AddToAll(static_cast<int32_t>(objectEnd));
    mapIndex->SetEnd(static_cast<int32_t>(mapEnd));
  }
  // f. The road network.
  roadNet_ = std::make_unique<RoadNet>(land);
  roadNet_->SetLandGrid(landGrid_);
  roadNet_->Load(f);
  if (!SectionOk(f, "the road block")) return;
  if (f.TellG() > objectStart) {
    LogMessage("World file: the road block runs past its %d bytes", roadBlock);
    f.SetError(LSUnsupportedFormat);
    return;
  }
  f.SeekG(objectStart);
  // g. The cells whose objects load at once, in the index's order.
  if (index.End() < 0) return;
  int x = 0, z = 0;
  while (x < index.Offsets().XExtent()) {
    if (x < land && z < land && (summary[size_t(z) * size_t(land) + size_t(x)] & 3) != 0) startCells_.Add(LandCell{x, z});
    index.Offsets().Next(x, z);
  }
}

void Landscape::ReadVersion3Objects(SerializeBinStream& f) {
  const AutoArray<RStringPooled>& names = objectRectIndex_->ModelNames();
  int32_t lastId = -1;
  bool bad = false;
  for (;;) {
    StaticObjectRecord record;
    const ObjectRecordRead read = ReadObjectRecord(f, names, false, true, record);
    if (read == ObjectRecordRead::kEnd) break;
    if (read == ObjectRecordRead::kBad) {
      bad = true;
      break;
    }
    AddStaticObject(record.fileId, names[record.modelIndex].CStr(), record.transform);
    lastId = std::max(lastId, record.fileId);
  }
  // The objects were filed quietly: each cell's bounds are built once, as a streamed cell's.
  ForEachList([](ObjectListFull* list, int, int) {
    list->Compact();
    list->RecalculateBounds();
  });
  if (bad) return;
  objectIdCounter_ = lastId;
  lastStaticId_ = lastId;
  CheckObjectIds();
  // No streaming; the road network of an old world has no links of its own.
  objectRectIndex_ = Ref<ObjectRectIndex>();
  roadNet_ = std::make_unique<RoadNet>(landRange_);
}

void Landscape::AddStaticObject(int fileId, const char* modelName, const Matrix4P& transform) {
  RStringCT name(modelName);
  name.Lower();
  int x = 0, z = 0;
  ObjectCellOf(transform.Position(), x, z);
  // The records of these files carry no shape parameter: the model is loaded with 2. The
  // object comes from the model's class, and its id steps past the indices its cell already
  // holds, as for the objects of a streamed cell.
  CreateStaticObject(fileId, name, 2, transform, x, z);
}
