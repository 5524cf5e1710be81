// The binary model reader: the whole file, then every streamed level loaded from its byte range
// and its geometry read through its load source, then the model mirrored. Whatever the bytes,
// a model either loads with consistent levels (every face index below its level's vertex
// count, every section inside its face list) or fails with one empty level.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "model/lod_shape.hpp"
#include "model/skeleton_source.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

void CheckLevel(const Shape& level) {
  const FaceData* faces = level.GetFaces();
  if (!faces) return;
  int offset = 0;
  for (int f = 0; f < faces->FaceCount(); f++) {
    for (int k = 0; k < faces->VertexCount(offset); k++) {
      if (faces->Vertex(offset, k) >= level.NVertices()) std::abort();
    }
    offset = faces->Next(offset);
  }
  for (const ShapeSection& s : level.Sections()) {
    if (s.beg < 0 || s.end > faces->Bytes() || s.beg > s.end) std::abort();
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
