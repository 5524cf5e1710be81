// The binary model reader: the whole file, then every streamed level loaded from its byte range
// and its geometry read through its load source, then the model mirrored. Whatever the bytes,
// a model either loads with consistent levels (every face index below its level's vertex
// count, every section from one face start to another, every selection's weights one per
// index) or fails with one empty level.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "model/lod_shape.hpp"
#include "model/skeleton_source.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

void CheckLevel(const Shape& level) {
  const FaceData* faces = level.GetFaces();
  if (!faces) return;
  std::vector<bool> starts(faces->Bytes() / 2 + 1, false);
  int offset = 0;
  for (int f = 0; f < faces->FaceCount(); f++) {
    starts[offset / 2] = true;
    for (int k = 0; k < faces->VertexCount(offset); k++) {
      if (faces->Vertex(offset, k) >= level.NVertices()) std::abort();
    }
    offset = faces->Next(offset);
  }
  if (offset != faces->Bytes()) std::abort();
  starts[offset / 2] = true;
  for (const ShapeSection& s : level.Sections()) {
    if (s.beg < 0 || s.end > faces->Bytes() || s.beg > s.end || (s.beg & 1) || (s.end & 1)) std::abort();
    if (!starts[s.beg / 2] || !starts[s.end / 2]) std::abort();
  }
  for (const NamedSelection& sel : level.NamedSelections()) {
    const IndexSelection& points = sel.Points();
    const IndexSelection& faceSel = sel.Faces();
    if (points.HasWeights() && points.Weights().Size() != points.Size()) std::abort();
    if (faceSel.HasWeights() && faceSel.Weights().Size() != faceSel.Size()) std::abort();
  }
  if (level.GetData() && level.GetData()->positions.Size() != level.NVertices()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  QIStrStream in(data, static_cast<uint32_t>(size));
  Ref<LODShape> model = new LODShape;
  const bool ok = model->Load(in, "fuzz.t3d", false);
  if (!ok && model->NLevels() != 1) std::abort();
  for (int i = 0; ok && i < model->NLevels(); i++) {
    ShapeRef* ref = model->LevelRef(i);
    if (!ref) continue;
    if (!ref->IsLoaded()) ref->Request(true);
    Shape* level = ref->GetShape();
    if (!level) continue;
    if (level->GetLoadSource() && level->RequestGeometry()) level->LoadGeometry(ref);
    CheckLevel(*level);
  }
  if (ok) model->Mirror();
  model->ReleaseLevels();
  SkeletonSourceBank::Clear();
  return 0;
}
