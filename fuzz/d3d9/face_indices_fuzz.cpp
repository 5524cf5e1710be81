// The conversion of a level's faces into 16-bit triangle lists, on face arrays as they come:
// byte 0 the vertex count of one instance (1..64), byte 1 the instances (1..4), byte 2 the
// section count (0..7) followed by two 16-bit byte offsets per section, then the face words.
// Whatever the words, the index count and the fill agree, every index written lies below the
// vertex count of all instances, and the vertex conversion of a level whose arrays are shorter
// than its vertex count writes exactly its buffer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/vertex_fill_ops.hpp"
#include "model/shape.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  if (size < 3) return 0;
  const int n = 1 + data[0] % 64;
  const int instances = 1 + data[1] % 4;
  const int sections = data[2] % 8;
  size_t at = 3;
  Shape level;
  for (int i = 0; i < n; i++) level.AddVertex(Vector3(float(i), 0, 0), Vector3(0, 1, 0), 0, 0, 0);
  std::vector<int> offsets;
  for (int s = 0; s < sections && at + 4 <= size; s++, at += 4) {
    offsets.push_back(data[at] | data[at + 1] << 8);
    offsets.push_back(data[at + 2] | data[at + 3] << 8);
  }
  const size_t words = (size - at) / 2;
  FaceData& faces = level.Faces();
  uint16_t* out = faces.SetWords(static_cast<int>(words * 2), 1);
  if (words > 0) std::memcpy(out, data + at, words * 2);
  for (size_t s = 0; s + 1 < offsets.size(); s += 2) {
    ShapeSection section;
    section.beg = offsets[s] & ~1;
    section.end = offsets[s + 1] & ~1;
    level.Sections().Add(section);
  }
  AutoArray<int> ends;
  SectionEndOffsets(level, ends);
  const int count = CountIndices(faces, ends, instances, n);
  std::vector<uint16_t> indices(static_cast<size_t>(count) + 1, 0xFFFF);
  if (!FillIndices(faces, ends, instances, n, indices.data(), count)) std::abort();
  for (int i = 0; i < count; i++) {
    if (indices[i] >= n * instances) std::abort();
  }
  if (indices[count] != 0xFFFF) std::abort();
  // Arrays shorter than the vertex count: their defaults past the end.
  VertexTableData& d = level.Data();
  d.positions.Resize(n / 2);
  d.tangents.Resize(n);
  for (VertexDecl kind : {VDNormalUV2, VDNormalSkinnedUV2, VDShadowVolumeSkinned, VDNormalCustom}) {
    const DeclVariant variant = kind == VDNormalUV2 || kind == VDNormalCustom ? DVPlain : DVSkinned;
    const VertexDecl row = kind == VDNormalSkinnedUV2 ? VDNormalUV2 : (kind == VDShadowVolumeSkinned ? VDShadowVolume : kind);
    std::vector<uint8_t> buffer(static_cast<size_t>(n) * VertexFormatSize(row, variant));
    if (!ConvertVertices(d, n, kind, variant, 1, buffer.data())) std::abort();
  }
  return 0;
}
