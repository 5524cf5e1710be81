// The editable world file ("nWVK", n = '2' .. '8'): dimensions, heights, the material index of
// every land cell, the material names and the static objects, uncompressed. Landscape::LoadWorld
// falls back to it for files without the binary magic; Landscape::SaveWorld always writes
// version 8. What the format lacks is derived after loading (the landscape analysis, the map
// objects, the id check).
//
// Every count and length read from the file is checked against the bytes left before anything is
// sized by it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/diagnostics/progress.hpp"
#include "config/tree/param_entry.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/disk_file_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "model/lod_shape.hpp"
#include "model/materials/tex_material.hpp"
#include "platform/os/file.hpp"
#include "terrain/landscape.hpp"

namespace {

constexpr int kOldMaterialSlots = 512;
constexpr int kOldMaterialNameBytes = 32;
constexpr float kOldHeightUnit = 0.045f;
constexpr int kTrackedIds = 65536;

// Little-endian reads that leave `ok` false once the stream ran dry.
class EditableReader {
public:
  explicit EditableReader(QIStream& in) : in_(in) {}
  bool Bytes(void* out, uint32_t n) {
    if (!ok_) return false;
    if (in_.RestSize() < int64_t(n) || in_.Read(out, n) != n || in_.fail()) ok_ = false;
    return ok_;
  }
  int32_t I32() {
    uint8_t b[4] = {0, 0, 0, 0};
    Bytes(b, 4);
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
  }
  int16_t I16() {
    uint8_t b[2] = {0, 0};
    Bytes(b, 2);
    return int16_t(uint16_t(b[0] | b[1] << 8));
  }
  float F32() {
    const int32_t bits = I32();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  Matrix4P Transform() {
    Matrix4P m;
    for (int i = 0; i < 12; i++) m.SetElement(i, F32());
    return m;
  }
  // A zero-padded name field of `n` bytes.
  std::string Padded(int n) {
    std::string s(size_t(n), '\0');
    if (!Bytes(s.data(), uint32_t(n))) return std::string();
    s.resize(std::strlen(s.c_str()));
    return s;
  }
  // `n` bytes of name, refused when the file cannot hold them.
  bool Name(int32_t n, std::string& out) {
    if (n < 0 || int64_t(n) > Rest()) {
      ok_ = false;
      return false;
    }
    out.assign(size_t(n), '\0');
    return n == 0 || Bytes(out.data(), uint32_t(n));
  }
  int64_t Rest() const { return in_.RestSize(); }
  bool Ok() const { return ok_; }

private:
  QIStream& in_;
  bool ok_ = true;
};

class EditableWriter {
public:
  explicit EditableWriter(QOStream& out) : out_(out) {}
  void I32(int32_t v) {
    uint8_t b[4];
    for (int i = 0; i < 4; i++) b[i] = uint8_t(uint32_t(v) >> (8 * i));
    out_.Write(b, 4);
  }
  void I16(int16_t v) {
    const uint8_t b[2] = {uint8_t(uint16_t(v)), uint8_t(uint16_t(v) >> 8)};
    out_.Write(b, 2);
  }
  void F32(float f) {
    int32_t v;
    std::memcpy(&v, &f, 4);
    I32(v);
  }
  void Raw(const void* data, uint32_t n) {
    if (n > 0) out_.Write(data, n);
  }

private:
  QOStream& out_;
};

}  // namespace

int EditableWorldVersion(const char magic[4]) {
  if (magic[0] < '2' || magic[0] > '8' || std::memcmp(magic + 1, "WVK", 3) != 0) return 0;
  return magic[0] - '0';
}

int Landscape::LoadEditableWorld(QIStream& in, const ParamEntry* worldClass) {
  EditableReader r(in);
  // 1. A progress display over the file's bytes (none without an engine to show it), finished
  // however the load ends.
  struct LoadProgress {
    ProgressHandle handle;
    float total = 0.0f;
    ~LoadProgress() {
      if (handle.NotNull()) FinishProgress(handle);
    }
    void At(int64_t rest) {
      if (handle.NotNull()) handle->SetPosition(total - static_cast<float>(rest));
      ProgressRefresh();
    }
  } progress;
  progress.handle = ProgressStart(false, nullptr, false, 0, 0);
  progress.total = static_cast<float>(r.Rest());
  if (progress.handle.NotNull()) progress.handle->SetTotal(progress.total);
  // The world class; no binary version.
  LoadWorldConfig(worldClass);
  classEntries_.Clear();
  startCells_.Clear();
  worldVersion_ = 0;
  worldFileFlag_ = false;
  objectRectIndex_ = Ref<ObjectRectIndex>();
  mapObjectRectIndex_ = Ref<MapObjectRectIndex>();
  // 2. The magic.
  char magic[4] = {0, 0, 0, 0};
  if (!r.Bytes(magic, 4)) return 12;
  const int version = EditableWorldVersion(magic);
  if (version == 0) return 12;
  // 3. The header.
  int32_t landX = 0, landZ = 0, terrainX = 0, terrainZ = 0;
  float landGrid = landGrid_;
  if (version <= 4) {
    landX = terrainX = r.I32();
    landZ = terrainZ = r.I32();
    if (worldClass) {
      ParamEntryPtr e = worldClass->FindEntry("LandGrid");
      if (e.NotNull() && !e->IsClass() && !e->IsArray()) landGrid = e->GetFloat();
    }
  } else {
    landX = r.I32();
    landZ = r.I32();
    terrainX = r.I32();
    terrainZ = r.I32();
    landGrid = r.F32();
  }
  if (!r.Ok()) return 12;
  if (!(landGrid > 0.0f) || !std::isfinite(landGrid)) {
    ErrorMessage("Bad land grid %g in landscape %s", static_cast<double>(landGrid), worldName_.CStr());
    return 12;
  }
  // The heights and the material indices must fit in the file before anything is sized for them.
  const int64_t heightBytes = version == 8 ? 4 : 2;
  // a x b entries of `unit` bytes within `room`, without forming a product that could overflow.
  const auto fit = [](int64_t a, int64_t b, int64_t unit, int64_t room) {
    return a == 0 || b == 0 || (room >= 0 && b <= room / unit / a);
  };
  const int64_t rest = r.Rest();
  if (terrainX < 0 || terrainZ < 0 || landX < 0 || landZ < 0 || !fit(terrainX, terrainZ, heightBytes, rest) ||
      !fit(landX, landZ, 2, rest - int64_t(terrainX) * terrainZ * heightBytes)) {
    LogMessage("Editable world: %dx%d heights and %dx%d cells do not fit in the file", terrainX, terrainZ, landX,
               landZ);
    return 12;
  }
  if (!Init(landX, landZ, terrainX, terrainZ, landGrid)) return 12;
  ResetAfterInit();
  // 4. Everything starts at 0.
  for (int z = 0; z < terrainRange_; z++) {
    for (int x = 0; x < terrainRange_; x++) SetVertexHeight(x, z, 0.0f);
  }
  for (int z = 0; z < landRange_; z++) {
    for (int x = 0; x < landRange_; x++) materialIndex_.Set(x, z, 0);
  }
  maxTerrainHeight_ = 0.0f;
  // 5. The heights.
  for (int z = 0; z < terrainZ; z++) {
    for (int x = 0; x < terrainX; x++) {
      const float h = version == 8 ? r.F32() : float(r.I16()) * kOldHeightUnit;
      if (x < terrainRange_ && z < terrainRange_) SetVertexHeight(x, z, std::isfinite(h) ? h : 0.0f);
    }
  }
  // 6. The material indices.
  for (int z = 0; z < landZ; z++) {
    for (int x = 0; x < landX; x++) {
      int index = r.I16();
      if (index < 0 || (version <= 5 && index > kOldMaterialSlots)) {
        LogMessage("Bad texture ID %d on landscape (%d,%d)", index, x, z);
        index = 0;
      }
      if (x < landRange_ && z < landRange_) materialIndex_.Set(x, z, uint16_t(index));
    }
  }
  if (!r.Ok()) return 12;
  // 7. The materials; slot 0 is never set.
  materials_.Clear();
  materials_.Resize(1);
  if (version <= 5) {
    for (int i = 0; i < kOldMaterialSlots && r.Ok(); i++) {
      const std::string name = r.Padded(kOldMaterialNameBytes);
      if (!name.empty() && r.Ok()) SetLandMaterial(i, name.c_str());
      progress.At(r.Rest());
    }
  } else {
    const int32_t count = r.I32();
    if (count < 0 || int64_t(count) * 4 > r.Rest()) {
      LogMessage("Editable world: %d materials do not fit in the file", count);
      return 12;
    }
    if (count > materials_.Size()) materials_.Resize(count);
    std::string name;
    for (int i = 0; i < count && r.Ok(); i++) {
      const int32_t length = r.I32();
      if (length <= 0) continue;
      if (!r.Name(length, name)) break;
      if (version >= 7) r.I32();
      if (r.Ok()) SetLandMaterial(i, name.c_str());
      progress.At(r.Rest());
    }
  }
  // 8. Indices the table does not hold.
  for (int z = 0; z < landRange_; z++) {
    for (int x = 0; x < landRange_; x++) {
      if (materialIndex_.Get(x, z) >= materials_.Size()) {
        ReportMessage("Bad land texture on %d,%d", x, z);
        materialIndex_.Set(x, z, 0);
      }
    }
  }
  // 9. The default material.
  InitDefaultMaterial(worldClass, materials_[materialIndex_.Get(0, 0)].GetRef());
  // 10. The objects, up to an empty name, the end of the file or a read error.
  if (!r.Ok()) return 12;
  int32_t highestId = -1;
  std::string name;
  for (;;) {
    if (version == 2) {
      const float x = r.F32(), y = r.F32(), z = r.F32(), heading = r.F32();
      name = r.Padded(48);
      if (!r.Ok() || name.empty()) break;
      const float wx = x * landGrid_, wz = z * landGrid_;
      CreateObjectOld(wx, SurfaceY(wx, wz) + y, wz, heading, name.c_str());
      progress.At(r.Rest());
      continue;
    }
    const Matrix4P transform = r.Transform();
    int32_t fileId = 0;
    if (version == 3) {
      name = r.Padded(80);
      fileId = objectIdCounter_ + 1;
    } else if (version <= 5) {
      fileId = r.I32();
      name = r.Padded(76);
    } else {
      fileId = r.I32();
      const int32_t length = r.I32();
      if (!r.Ok() || length == 0 || !r.Name(length, name)) break;
    }
    if (!r.Ok() || name.empty()) break;
    if (version == 3) objectIdCounter_++;
    AddStaticObject(fileId, name.c_str(), transform);
    highestId = std::max(highestId, fileId);
    progress.At(r.Rest());
  }
  ForEachList([](ObjectListFull* list, int, int) {
    list->Compact();
    list->RecalculateBounds();
  });
  // 11. The id counter stands past every file id, so that the id check below (and the world's
  // dynamic ids) never hand out an id a static object of the file already holds.
  objectIdCounter_ = lastStaticId_ = highestId;
  // 12. What the format lacks.
  AnalyseLandscape();
  BuildMapObjects();
  BuildSegmentHeightBounds();
  // The clutter binds to the land materials just read; the grass height map and the dominant
  // layers are computed from them (the file carries neither).
  BindSurfaceClutter();
  BuildGrassMap();
  BuildLayerMap(true);
  RecreateTerrainSynth();
  CheckObjectIds();
  return 0;
}

bool Landscape::WriteEditableWorld(QOStream& out, std::string* why) {
  EditableWriter w(out);
  // 1. The header.
  w.Raw("8WVK", 4);
  w.I32(landRange_);
  w.I32(landRange_);
  w.I32(terrainRange_);
  w.I32(terrainRange_);
  w.F32(landGrid_);
  // 2. The heights.
  for (int z = 0; z < terrainRange_; z++) {
    for (int x = 0; x < terrainRange_; x++) w.F32(heights_.Height(x, z));
  }
  // 3. The material indices.
  for (int z = 0; z < landRange_; z++) {
    for (int x = 0; x < landRange_; x++) w.I16(int16_t(materialIndex_.Get(x, z)));
  }
  // 4. The materials.
  w.I32(materials_.Size());
  for (int i = 0; i < materials_.Size(); i++) {
    const TexMaterial* m = materials_[i].GetRef();
    const char* name = m ? m->GetName().CStr() : "";
    const int32_t length = int32_t(std::strlen(name));
    w.I32(length);
    w.Raw(name, uint32_t(length));
    if (length != 0) w.I32(0);
  }
  // 5. The objects of the primary kinds, cell by cell. A streamed world holds only some cells
  // in memory: each other cell with records is read from the source for the time it is written
  // (and goes to the cache of unused lists afterwards), so the file holds every cell's objects.
  std::vector<bool> seen(kTrackedIds, false);
  LandscapeObjectSource* source = GetObjectSource();
  for (int z = 0; z < landRange_; z++) {
    for (int x = 0; x < landRange_; x++) {
      const bool inGrid = x < objectGrid_.Width() && z < objectGrid_.Width();
      std::optional<ObjectListUsed> streamed;
      if (inGrid && source && CellHasFileObjects(x, z) && !ListSlot(x, z)) {
        streamed.emplace(UseObjects(x, z, 0));
        // Records running past the stream's end (or a read error) leave the cell incomplete: a
        // file without them would lose objects, so nothing is saved.
        if (source->Stream().fail()) {
          if (why) *why = "the objects of cell (" + std::to_string(x) + ", " + std::to_string(z) + ") cannot be read";
          return false;
        }
      }
      const ObjectListFull* list = inGrid ? ListSlot(x, z) : nullptr;
      if (!list) continue;
      for (const Ref<Object>& o : list->Objects()) {
        if (!IsPrimaryObjectKind(*o)) continue;
        const int32_t id = o->GetObjectNumber();
        if (id >= 0 && id < kTrackedIds) {
          if (seen[size_t(id)]) ReportMessage("Conflict id %d", id);
          seen[size_t(id)] = true;
        }
        const LODShape* shape = o->GetShape();
        const char* model = shape ? shape->GetName().CStr() : "";
        const int32_t length = int32_t(std::strlen(model));
        if (length == 0) continue;
        const Matrix4P t = o->Transform();
        for (int i = 0; i < 12; i++) w.F32(t.Element(i));
        w.I32(id);
        w.I32(length);
        w.Raw(model, uint32_t(length));
      }
    }
  }
  // 6. The closing record.
  for (int i = 0; i < 14; i++) w.I32(0);
  return true;
}

int Landscape::SaveWorld(const char* fileName) {
  const std::string path = fileName ? fileName : "";
  // Written beside the target and moved over it once complete: a save that fails part-way (a
  // full disk) leaves the file saved before as it was.
  const std::string temporary = path + ".tmp";
  bool ok = !path.empty();
  std::string why;
  if (ok) {
    QOFStream out(temporary.c_str());
    if (!out.Fail()) ok = WriteEditableWorld(out, &why);
    out.Close();
    ok = ok && !out.Fail();
  }
  if (ok) {
    // A read handle kept open on the old file would go on reading what the move replaced.
    std::string cached = path;
    std::replace(cached.begin(), cached.end(), '/', '\\');
    GetDiskFileFunctions()->FlushReadHandle(cached.c_str());
    ok = platform::MoveFile(temporary, path, true);
  }
  if (!ok) {
    if (!path.empty() && platform::FileExists(temporary)) platform::DeleteFile(temporary);
    // Not fatal: the editor's world stays in memory, so the user can save again elsewhere.
    if (!why.empty()) ReportMessage("World '%s' not saved: %s", path.c_str(), why.c_str());
    WarningMessage("Cannot save world '%s'", path.c_str());
    return -1;
  }
  return 0;
}
