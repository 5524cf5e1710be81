// The editable model reader: the bytes as a model file (an "NLOD" or "MLOD" head and its
// levels, or one bare level), read plain and mirrored. Whatever the bytes, a model either
// loads with consistent levels (every face index below its level's vertex count, every section
// from one face start to another, every selection index inside its level, the point maps
// within the vertices) or fails with one empty level.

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

void CheckLevel(Shape& level) {
  const FaceData* faces = level.GetFaces();
  const int nv = level.NVertices();
  if (level.GetData() && level.GetData()->positions.Size() != nv) std::abort();
  std::vector<bool> starts;
  if (faces) {
    starts.assign(faces->Bytes() / 2 + 1, false);
    int offset = 0;
    for (int f = 0; f < faces->FaceCount(); f++) {
      starts[offset / 2] = true;
      for (int k = 0; k < faces->VertexCount(offset); k++) {
        if (faces->Vertex(offset, k) >= nv) std::abort();
      }
      offset = faces->Next(offset);
    }
    if (offset != faces->Bytes()) std::abort();
    starts[offset / 2] = true;
    for (const ShapeSection& s : level.Sections()) {
      if (s.beg < 0 || s.end > faces->Bytes() || s.beg > s.end) std::abort();
      if (!starts[s.beg / 2] || !starts[s.end / 2]) std::abort();
    }
  }
  for (const NamedSelection& sel : level.NamedSelections()) {
    for (int i = 0; i < sel.Points().Size(); i++) {
      if (sel.Points()[i] < 0 || sel.Points()[i] >= nv) std::abort();
    }
    for (int i = 0; i < sel.Faces().Size(); i++) {
      if (sel.Faces()[i] < 0 || sel.Faces()[i] >= level.NFaces()) std::abort();
    }
  }
  for (int16_t v : level.PointToVertexMap()) {
    if (v < -1 || v >= nv) std::abort();
  }
  for (const ShapeKeyframe& k : level.Keyframes()) {
    if (k.points.Size() != nv) std::abort();
  }
}

void LoadOnce(const uint8_t* data, size_t size, bool mirror) {
  QIStrStream in(data, static_cast<uint32_t>(size));
  Ref<LODShape> model = new LODShape;
  const bool ok = model->Load(in, "fuzz.t3d", mirror);
  if (!ok && model->NLevels() != 1) std::abort();
  for (int i = 0; i < model->NLevels(); i++) {
    Shape* level = model->GetLevelLocked(i);
    if (level) CheckLevel(*level);
  }
  model->ReleaseLevels();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  LoadOnce(data, size, false);
  LoadOnce(data, size, true);
  SkeletonSourceBank::Clear();
  return 0;
}
