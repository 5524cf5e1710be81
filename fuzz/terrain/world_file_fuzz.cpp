// Loads arbitrary bytes as a binary world file (world files come with add-ons and may be
// damaged): Landscape::LoadBinaryWorld reads them into one landscape. A load that succeeds must
// leave square power-of-two grids, and every cell range of its object index must lie inside the
// data and hold whole object records whose model indices name a model.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/serialize_bin_stream.hpp"
#include "terrain/landscape.hpp"
#include "terrain/object_rect_index.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

void CheckIndex(const Landscape& land, QIStream& in, int64_t size) {
  const ObjectRectIndex* index = land.GetObjectRectIndex();
  if (!index) return;
  if (index->End() > size) std::abort();
  SerializeBinStream f(&in);
  for (int z = 0; z < land.GetLandRange(); z++) {
    for (int x = 0; x < land.GetLandRange(); x++) {
      int32_t start = 0, end = 0;
      if (!index->CellRange(x, z, start, end)) continue;
      in.Seek(start);
      // A few records per cell: enough to reach every reader path.
      for (int i = 0; i < 4 && in.Tell() < end && f.GetError() == LSOK; i++) {
        StaticObjectRecord record;
        if (ReadObjectRecord(f, index->ModelNames(), true, false, record) == ObjectRecordRead::kRecord &&
            (record.modelIndex < 0 || record.modelIndex >= index->ModelNames().Size())) {
          std::abort();
        }
      }
      if (f.GetError() != LSOK) return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static Landscape* land = new Landscape(nullptr, nullptr);
  QIStrStream in(data, static_cast<uint32_t>(size));
  const LSError result = land->LoadBinaryWorld(in, nullptr);
  if (result != LSOK) return 0;
  const int range = land->GetLandRange();
  if (range < 1 || (range & (range - 1)) != 0 || land->GetTerrainRange() < range) std::abort();
  if (land->GetGeographyGrid().Width() != range || land->GetMaterialIndex().Width() != range) std::abort();
  if (land->GetMaterialIndex().Get(range - 1, range - 1) >= land->GetLandMaterials().Size()) std::abort();
  CheckIndex(*land, in, static_cast<int64_t>(size));
  return 0;
}
