// Closing a shadow-volume level: every triangle edge is paired with the opposite edge of a
// neighbour (matched by point, so faces with vertices of their own still meet), and each pair
// gets two zero-area triangles joining the two faces' copies of its vertices, so that the
// extruded silhouette stays closed however the faces' normals differ.

#include <cfloat>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"

namespace {

// Faces with any of these flags cast no shadow volume.
constexpr uint32_t kNoShadowFlags = 0x10400020u;
// This bit and the next are both part of kNoShadowFlags; on their own they only decide whether a
// skipped face is reported.
constexpr uint32_t kShadowDisabled = 0x20u;
constexpr uint32_t kProxyFace = 0x10000000u;

// Edge k runs from corner k - 1 to corner k, so edge 0 goes from corner 2 to corner 0.
struct EdgeRef {
  int face;
  int edge;
};

// The key is directed: (1, 2) and (2, 1) differ, which is how an opposite edge is looked up. Going
// through uint32_t keeps a negative `to` from spreading its sign into the upper half.
uint64_t EdgeKey(int from, int to) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(from)) << 32) | static_cast<uint32_t>(to);
}

}  // namespace

// Selects the triangles that take part, pairs their edges, then rebuilds the face list and the
// selections' face indices. Each pair adds one triangle to either face, so a closed mesh of 12
// triangles ends with 48. sections_ is not touched, so offsets taken before this call refer to the
// old face list.
void Shape::PrepareShadowVolume(LODShape* model, bool split, const char* modelName) {
  if (!modelName) modelName = model ? model->GetName().CStr() : "";
  const char* levelName = model ? model->LevelName(this) : "";
  for (const NamedSelection& sel : namedSel_) {
    if (!sel.NeedsSections()) continue;
    ReportMessage("Warning: %s:%s, Selection %s needs a section. The shadow volume may not work well.", modelName,
                  levelName, sel.GetName().CStr());
  }
  if (NUVSets() == 2) {
    ReportMessage("Warning: %s: Shadow volume LOD contains 2nd UV set.", modelName);
    data_->uv[1].Clear();
  }
  if (!faces_ || faces_->FaceCount() == 0) return;
  // Has to come before the face offsets and edges are gathered, so that they describe the vertices
  // after splitting.
  if (split) SplitSharedVertices();

  const int nFaces = faces_->FaceCount();
  while (faceProperties_.Size() < nFaces) faceProperties_.Add(FaceProperties());
  AutoArray<int> offsets;
  FaceOffsets(offsets);

  // Which faces take part, with the face-level messages written once each.
  AutoArray<uint8_t> takes;
  takes.Resize(nFaces);
  for (int f = 0; f < nFaces; f++) {
    const uint32_t flags = faceProperties_[f].special;
    takes[f] = 0;
    // Faces left out of the pairing still stay in the rebuilt list. Proxy faces are passed over
    // without a warning.
    if (flags & kNoShadowFlags) {
      if ((flags & kShadowDisabled) && !(flags & kProxyFace)) {
        ReportMessage(
            "Warning: %s: Some non proxy polygons doesn't have the 'Enable shadow' checked. The geometry might not be "
            "closed therefore.",
            modelName);
      }
      continue;
    }
    if (faces_->VertexCount(offsets[f]) != 3) {
      ReportMessage("Error: %s: Shadow polygon doesn't have 3 vertices - it has not been considered.", modelName);
      continue;
    }
    takes[f] = 1;
  }

  // Every edge of a taking-part triangle by its points, in face order.
  const auto vertexOf = [&](int f, int k) { return faces_->Vertex(offsets[f], (k + 3) % 3); };
  const auto pointOf = [&](int f, int k) { return VertexToPoint(vertexOf(f, k)); };
  // A list per key, since several faces may have an edge between the same two points in the same
  // direction.
  std::unordered_map<uint64_t, std::vector<EdgeRef>> edges;
  for (int f = 0; f < nFaces; f++) {
    if (!takes[f]) continue;
    for (int k = 0; k < 3; k++) edges[EdgeKey(pointOf(f, k - 1), pointOf(f, k))].push_back(EdgeRef{f, k});
  }

  // One mark per face edge at 3 * face + edge, so edge 2 of face 4 is entry 14. A marked edge is
  // already paired and is not used again.
  AutoArray<uint8_t> marks;
  marks.Resize(3 * nFaces);
  for (int i = 0; i < marks.Size(); i++) marks[i] = 0;
  struct Attached {
    int vertices[3];
  };
  std::vector<std::vector<Attached>> attached(nFaces);
  for (int f = 0; f < nFaces; f++) {
    if (!takes[f]) continue;
    const int v0 = vertexOf(f, 0), v1 = vertexOf(f, 1), v2 = vertexOf(f, 2);
    // Such a triangle is only reported; its edges are paired like the others.
    if (Pos(v0) == Pos(v1) || Pos(v1) == Pos(v2) || Pos(v0) == Pos(v2)) {
      ReportMessage("Warning: %s: Degenerated triangle found on source triangles (%d,%d,%d)", modelName,
                    VertexToPoint(v0), VertexToPoint(v1), VertexToPoint(v2));
    }
    // The normal of a face's first vertex stands for the whole face when neighbours are compared.
    const Vector3 normal = Norm(v0);
    for (int k = 0; k < 3; k++) {
      if (marks[3 * f + k]) continue;
      const int a = vertexOf(f, k - 1);
      const int b = vertexOf(f, k);
      const auto found = edges.find(EdgeKey(VertexToPoint(b), VertexToPoint(a)));
      EdgeRef best{-1, -1};
      float bestDot = -FLT_MAX;
      if (found != edges.end()) {
        for (const EdgeRef& e : found->second) {
          // An edge whose ends share one point has the same key in both directions and would find
          // itself, hence the second test.
          if (marks[3 * e.face + e.edge] || (e.face == f && e.edge == k)) continue;
          const float dot = normal.DotProduct(Norm(vertexOf(e.face, 0)));
          // When several neighbours fit, the one whose normal is closest in direction wins; on a
          // tie the earlier face in the list stays.
          if (best.face < 0 || dot > bestDot) {
            best = e;
            bestDot = dot;
          }
        }
      }
      if (best.face < 0) {
        ReportMessage("Error: %s: Opposite edge to P(%d, %d) was not found - shadow geometry is not closed.", modelName,
                      VertexToPoint(a), VertexToPoint(b));
        continue;
      }
      marks[3 * f + k] = 1;
      marks[3 * best.face + best.edge] = 1;
      // The neighbour's edge runs c to d against a to b, so c shares b's point and d shares a's.
      // With a, b = 10, 11 and c, d = 20, 21 the triangles are (10, 21, 11) and (20, 11, 21): each
      // closes one face's edge, and they meet along the diagonal between b and d.
      const int c = vertexOf(best.face, best.edge - 1);
      const int d = vertexOf(best.face, best.edge);
      attached[f].push_back(Attached{{a, d, b}});
      attached[best.face].push_back(Attached{{c, b, d}});
    }
  }

  // The face list again: each face followed by the triangles attached to it.
  Ref<FaceData> rebuilt = new FaceData;
  rebuilt->Reserve(faces_->Bytes());
  AutoArray<FaceProperties> properties;
  AutoArray<int> firstNew;
  firstNew.Resize(nFaces);
  AutoArray<int> corners;
  FaceProperties joint;
  for (int f = 0; f < nFaces; f++) {
    // `properties` grows by one per face written, so its size is the next new index. If face 0 has
    // three attached triangles, face 1 starts at 4.
    firstNew[f] = properties.Size();
    const int n = faces_->VertexCount(offsets[f]);
    corners.Resize(n);
    for (int k = 0; k < n; k++) corners[k] = faces_->Vertex(offsets[f], k);
    rebuilt->Add(corners.Data(), n);
    properties.Add(faceProperties_[f]);
    for (const Attached& t : attached[f]) {
      rebuilt->Add(t.vertices, 3);
      properties.Add(joint);
    }
  }
  faces_ = rebuilt;
  faceProperties_ = properties;
  // The planes were those of the old face list and no longer match it in number or order.
  planes_.Clear();
  planesValid_ = false;
  faceIndexCount_ = -1;

  for (NamedSelection& sel : namedSel_) {
    IndexSelection& faces = sel.Faces();
    if (faces.Size() == 0) continue;
    IndexSelection remapped;
    for (int i = 0; i < faces.Size(); i++) {
      const int old = faces[i];
      if (old < 0 || old >= nFaces) continue;
      // A selected face brings its attached triangles along: one starting at 4 with three attached
      // selects 4 to 7. All get weight 255, whatever the old weight was.
      const int count = 1 + static_cast<int>(attached[old].size());
      for (int j = 0; j < count; j++) remapped.Insert(static_cast<int16_t>(firstNew[old] + j), 255);
    }
    faces = remapped;
  }
}
