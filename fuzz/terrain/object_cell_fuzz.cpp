// The landscape's reader of a cell's object records from the world file: the first byte picks
// the record layout (odd: with the shape parameter, as from version 14 on), the rest is the
// byte range of cell (1, 0) of a 2 x 2 grid. Whatever the bytes, the start-up's look for an
// object whose type keeps the cell loaded reads them safely (every type is asked: none answers
// yes), loading must leave every object found by its id in its cell, and loading the cell again
// after the cache let it go must give the same ids.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_object_factory.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

class FuzzSource : public LandscapeObjectSource {
public:
  FuzzSource(const uint8_t* data, size_t size, int version) : bytes_(data, data + size), version_(version) {
    stream_.Init(bytes_.data(), static_cast<uint32_t>(bytes_.size()));
  }
  bool GetCellRange(int x, int z, int64_t& start, int64_t& end) const override {
    start = 0;
    end = x == 1 && z == 0 ? static_cast<int64_t>(bytes_.size()) : 0;
    return x >= 0 && z >= 0 && x < 2 && z < 2;
  }
  int ModelCount() const override { return 4; }
  RStringCT ModelName(int) const override { return RStringCT(); }
  QIStream& Stream() override { return stream_; }
  int Version() const override { return version_; }

private:
  std::vector<uint8_t> bytes_;
  int version_;
  QIStrStream stream_;
};

std::vector<int32_t> LoadIds(Landscape& land) {
  std::vector<int32_t> ids;
  ObjectListUsed used = land.UseObjects(1, 0, 0);
  for (int i = 0; i < used.Size(); i++) {
    const ObjectId id = used[i]->GetObjectId();
    if (!id.IsStatic() || id.CellColumn() != 1 || id.CellRow() != 0) std::abort();
    ids.push_back(id.Value());
  }
  std::sort(ids.begin(), ids.end());
  if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) std::abort();
  return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  if (size < 1) return 0;
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(2, 50.0f);
  land.SetObjectSource(new FuzzSource(data + 1, size - 1, (data[0] & 1) ? 24 : 3));
  SetLandTypeKeepLoadedTest([](const char*) { return false; });
  if (land.CellHasKeepLoadedObject(1, 0) || land.CellHasKeepLoadedObject(0, 0)) std::abort();
  SetLandTypeKeepLoadedTest(nullptr);
  const std::vector<int32_t> first = LoadIds(land);
  for (int32_t id : first) {
    Object* o = land.GetObject(ObjectId(id));
    if (!o || o->GetObjectId().Value() != id) std::abort();
    land.UnlockObjectCell(1, 0);
  }
  land.ReleaseCachedObjectLists(4);
  if (land.GetObjectCell(1, 0) != nullptr) std::abort();
  if (LoadIds(land) != first) std::abort();
  return 0;
}
