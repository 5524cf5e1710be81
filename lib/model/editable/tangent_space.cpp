// Tangent space of a level: S and T at every vertex from the faces of its drawn sections, at
// the precision of each section's normal map.

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/special_levels.hpp"
#include "render_base/tangent_space_vectors.hpp"

namespace {

// Bits of the two normal map channels that hold the tangent-space normal, handed on to
// ComputeCornerST.
struct ChannelBits {
  int first;
  int second;
};

// The normal map's precision from the format of the material's stage-1 texture.
ChannelBits NormalMapBits(TexMaterial* material) {
  Texture* normalMap = material ? material->GetStageTexture(1) : nullptr;
  if (!normalMap) return {8, 8};
  // The format is read from the texture's headers, so they must be loaded before the switch.
  if (!normalMap->HeadersLoaded()) normalMap->LoadHeaders();
  switch (normalMap->GetFormat()) {
    case PixelFormat::RGB565:
    case PixelFormat::DXT1:
    case PixelFormat::DXT2:
    case PixelFormat::DXT3:
      // DXT1 to DXT3 store their colour endpoints as 5:6:5, hence the same answer as RGB565.
      return {5, 6};
    case PixelFormat::ARGB1555:
      return {5, 5};
    case PixelFormat::ARGB4444:
      return {4, 4};
    case PixelFormat::DXT4:
    case PixelFormat::DXT5:
      // These formats carry 8-bit alpha endpoints beside the 6-bit green of the colour block.
      return {8, 6};
    default:
      return {8, 8};
  }
}

// A face gives tangents when it has three corners or more and no repeated neighbours.
bool TakesPart(const FaceData& faces, int offset) {
  const int n = faces.VertexCount(offset);
  if (n <= 2) return false;
  // The polygon is closed, so the last corner neighbours the first: 7, 8, 9, 7 is refused here
  // although no two adjacent entries are equal.
  if (faces.Vertex(offset, 0) == faces.Vertex(offset, n - 1)) return false;
  for (int k = 0; k + 1 < n; k++) {
    if (faces.Vertex(offset, k) == faces.Vertex(offset, k + 1)) return false;
  }
  return true;
}

}  // namespace

// Sets defaults for all vertices, then computes S and T for each corner of each drawn triangle.
// The normals are collected separately and replace the level's own only at the end, because the
// loop still reads the originals.
void Shape::GenerateST(LODShape* model, int level) {
  VertexTableData& d = Data();
  const int n = nVertices_;
  const PackedNormal defaultS(Vector3(0.0f, 0.0f, 1.0f));
  const PackedNormal defaultT(Vector3(1.0f, 0.0f, 0.0f));
  // S and T are interleaved: vertex i has S at 2i and T at 2i + 1.
  d.tangents.Resize(2 * n);
  for (int i = 0; i < n; i++) {
    d.tangents[2 * i] = defaultS;
    d.tangents[2 * i + 1] = defaultT;
  }
  // Vertices no drawn face reaches end with the zero normal.
  AutoArray<PackedNormal> normals;
  normals.Resize(n);
  const PackedNormal zero(Vector3(0.0f, 0.0f, 0.0f));
  for (int i = 0; i < n; i++) normals[i] = zero;

  const char* modelName = model ? model->GetName().CStr() : "";
  const char* levelName = model && level >= 0 && level < model->NLevels() ? ResolutionName(model->Resolution(level)) : "";
  const bool points = pointToVertex_.Size() > 0;
  for (const ShapeSection& section : sections_) {
    // Vertices used only by sections with this bit keep the default tangents and end with the zero
    // normal.
    if (section.special & 0x10000000u) continue;
    if (!faces_) break;
    const ChannelBits bits = NormalMapBits(section.material);
    for (int o = section.beg; o < section.end; o = faces_->Next(o)) {
      if (!TakesPart(*faces_, o)) continue;
      const int count = faces_->VertexCount(o);
      // Cuts the face into a fan from corner 0: a quad gives corners 0, 1, 2 and 0, 2, 3.
      for (int k = 1; k + 1 < count; k++) {
        const int tri[3] = {faces_->Vertex(o, 0), faces_->Vertex(o, k), faces_->Vertex(o, k + 1)};
        bool ok = true;
        for (int corner = 0; corner < 3; corner++) {
          int idx[3];
          // Rotates the triangle so the current corner comes first, keeping the winding: corner 1
          // gives 1, 2, 0.
          for (int j = 0; j < 3; j++) idx[j] = tri[(corner + j) % 3];
          // Must come before the positions and texture coordinates are read with these indices.
          if (idx[0] >= n || idx[1] >= n || idx[2] >= n) {
            ok = false;
            continue;
          }
          const Vector3 pos[3] = {d.positions[idx[0]], d.positions[idx[1]], d.positions[idx[2]]};
          const float uv[3][2] = {{d.uv[0].GetU(idx[0]), d.uv[0].GetV(idx[0])},
                                  {d.uv[0].GetU(idx[1]), d.uv[0].GetV(idx[1])},
                                  {d.uv[0].GetU(idx[2]), d.uv[0].GetV(idx[2])}};
          // Taken over before the computation, so the vertex keeps its normal even if
          // ComputeCornerST fails.
          normals[idx[0]] = d.normals[idx[0]];
          if (!ComputeCornerST(d.normals[idx[0]], pos[0], pos[1], pos[2], uv[0], uv[1], uv[2], d.tangents[2 * idx[0]],
                               d.tangents[2 * idx[0] + 1], bits.first, bits.second)) {
            ok = false;
          }
        }
        // Failures are gathered over the three corners, giving one message per triangle.
        if (ok) continue;
        if (points) {
          LogMessage("Warning: %s:%s Error while trying to generate ST for points: %d, %d, %d", modelName, levelName,
                     VertexToPoint(tri[0]), VertexToPoint(tri[1]), VertexToPoint(tri[2]));
        } else {
          LogMessage("Warning: %s:%s Error while trying to generate ST for vertices: %d, %d, %d", modelName, levelName,
                     tri[0], tri[1], tri[2]);
        }
      }
    }
  }
  // Equal normals are stored once for the whole level; with no vertices the full form is used.
  bool same = n > 0;
  for (int i = 1; i < n && same; i++) same = normals[i] == normals[0];
  if (same) {
    d.normals.SetCondensed(n, normals[0]);
  } else {
    PackedNormal* out = d.normals.SetFull(n);
    for (int i = 0; i < n; i++) out[i] = normals[i];
  }
}
