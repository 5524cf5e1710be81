// Loads arbitrary bytes as an editable world file (terrain editors and add-ons hand these over,
// and they may be damaged): Landscape::LoadEditableWorld reads them into one landscape. A load
// that succeeds must leave square power-of-two grids whose material indices name a slot of the
// table, and writing the world again must give a file that loads back to the same dimensions.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "terrain/landscape.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

void CheckGrids(const Landscape& land) {
  const int range = land.GetLandRange();
  if (range < 1 || (range & (range - 1)) != 0 || land.GetTerrainRange() < range) std::abort();
  if (land.GetGeographyGrid().Width() != range || land.GetMaterialIndex().Width() != range) std::abort();
  for (int z = 0; z < range; z++) {
    for (int x = 0; x < range; x++) {
      if (land.GetMaterialIndex().Get(x, z) >= land.GetLandMaterials().Size()) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static Landscape* land = new Landscape(nullptr, nullptr);
  QIStrStream in(data, static_cast<uint32_t>(size));
  if (land->LoadEditableWorld(in, nullptr) != 0) return 0;
  CheckGrids(*land);
  const int range = land->GetLandRange(), terrain = land->GetTerrainRange();
  QOStrStream out;
  land->WriteEditableWorld(out);
  QIStrStream again(reinterpret_cast<const uint8_t*>(out.str()), out.pcount());
  if (land->LoadEditableWorld(again, nullptr) != 0) std::abort();
  if (land->GetLandRange() != range || land->GetTerrainRange() != terrain) std::abort();
  CheckGrids(*land);
  return 0;
}
