/*
 * Merges the vertices and faces of one road level into a mesh that gathers many of them. Each
 * vertex is moved by the transform and looked up in the vertex tree; a map records which mesh
 * vertex stands for it, and the faces are copied through that map. CloseSection covers the faces
 * added since the last section, so it must run after each group and before the next. The tree has
 * to describe the same mesh from call to call, since its items serve as indices into it.
 */
#include "terrain/roads/road_mesh_merge.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/math/matrix4p.hpp"
#include "model/named_selection.hpp"
#include "model/shape.hpp"
#include "terrain/roads/road_vertex_tree.hpp"

namespace {

// Half the side of the search box in metres. A weld reaches sqrt(0.1), about 0.32 m, so the box
// must stay larger than that or near vertices would be missed.
constexpr float kWeldBox = 0.5f;
constexpr float kWeldDistance2 = 0.1f;
// Squared length of the difference between two normals: 0.1 in length, about 6 degrees between
// unit normals.
constexpr float kWeldNormal2 = 0.01f;
constexpr float kWeldUV = 0.01f;

RoadVertexTree::Box BoxAround(const Vector3& p) {
  return RoadVertexTree::Box{p.x - kWeldBox, p.x + kWeldBox, p.z - kWeldBox, p.z + kWeldBox};
}

// Closes the faces added since the mesh's last section into one with the properties of `like`:
// nothing when there are none, the last section extended when its properties are equal.
void CloseSection(Shape& mesh, const ShapeSection& like) {
  AutoArray<ShapeSection>& sections = mesh.Sections();
  const int beg = sections.Size() > 0 ? sections[sections.Size() - 1].end : 0;
  const int end = mesh.Faces().Bytes();
  if (beg >= end) return;
  if (sections.Size() > 0 && sections[sections.Size() - 1].SameProperties(like)) {
    sections[sections.Size() - 1].end = end;
    return;
  }
  // Only the properties of `like` are kept; its range counts in the road's own face data, not in
  // the mesh's.
  ShapeSection section = like;
  section.beg = beg;
  section.end = end;
  sections.Add(section);
}

}  // namespace

int RoadSelectionOrderKey(const char* name) {
  if (!name || std::strlen(name) < 2 || name[0] != '>') return 0;
  int key = 0;
  // The bound is tested before the multiplication, so the key stays at most 999999999 and cannot
  // overflow an int. Reading stops at the first other character: ">12a" gives 12.
  for (const char* p = name + 1; *p >= '0' && *p <= '9' && key < 100000000; p++) key = key * 10 + (*p - '0');
  return key;
}

bool MergeRoad(Shape& mesh, const Shape& road, const Matrix4P& transform, RoadVertexTree& tree) {
  const int count = road.NVertices();
  if (count == 0 || !road.GetData()) return true;
  if (mesh.NVertices() + count > kRoadMeshMaxVertices) return false;
  std::vector<int> map(static_cast<size_t>(count));
  std::vector<RoadVertexTree::Item> found;
  for (int i = 0; i < count; i++) {
    Vector3 p = transform.TransformPoint(road.Pos(i));
    const Vector3 n = transform.Rotate(road.Norm(i));
    const uint32_t clip = road.Clip(i);
    const float u = road.U(i), v = road.V(i);
    int reused = -1, nearest = -1;
    float nearest2 = 0.0f;
    found.clear();
    tree.Collect(BoxAround(p), found);
    for (const RoadVertexTree::Item& item : found) {
      const int j = item.vertex;
      const float d2 = (mesh.Pos(j) - p).SquareSize();
      if (!(d2 <= kWeldDistance2)) continue;
      if (nearest < 0 || d2 < nearest2) {
        nearest = j;
        nearest2 = d2;
      }
      // The first full match wins even if a nearer vertex would follow; `nearest` matters only
      // when nothing matches.
      if ((n - mesh.Norm(j)).SquareSize() <= kWeldNormal2 && clip == mesh.Clip(j) &&
          std::fabs(u - mesh.U(j)) <= kWeldUV && std::fabs(v - mesh.V(j)) <= kWeldUV) {
        reused = j;
        break;
      }
    }
    if (reused < 0) {
      if (nearest >= 0) p = mesh.Pos(nearest);
      reused = mesh.AddVertex(p, n, clip, u, v);
      // Filed under the final position, so later vertices of this same level can weld to it too.
      // The vertex limit keeps the index at 65534 or below, which fits 16 bits.
      tree.Insert(BoxAround(p), static_cast<uint16_t>(reused));
    }
    map[static_cast<size_t>(i)] = reused;
  }
  const FaceData* faces = road.GetFaces();
  if (!faces) return true;
  FaceData& out = mesh.Faces();
  std::vector<int> corners;
  const auto copyFace = [&](int offset) {
    const int n = faces->VertexCount(offset);
    corners.resize(static_cast<size_t>(n));
    for (int k = 0; k < n; k++) corners[static_cast<size_t>(k)] = map[static_cast<size_t>(faces->Vertex(offset, k))];
    out.Add(corners.data(), n);
  };
  const AutoArray<NamedSelection>& selections = road.NamedSelections();
  if (selections.Size() > 0) {
    std::vector<int> offsets;
    // Selections name faces by number while the face data is walked by offset; this table
    // translates between them.
    for (int o = 0; o < faces->Bytes(); o = faces->Next(o)) offsets.push_back(o);
    std::vector<int> order(static_cast<size_t>(selections.Size()));
    for (int s = 0; s < selections.Size(); s++) order[static_cast<size_t>(s)] = s;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return RoadSelectionOrderKey(selections[a].GetName().CStr()) < RoadSelectionOrderKey(selections[b].GetName().CStr());
    });
    for (const int s : order) {
      const IndexSelection& picked = selections[s].Faces();
      const ShapeSection* like = nullptr;
      for (int k = 0; k < picked.Size(); k++) {
        const int face = picked[k];
        if (face < 0 || face >= static_cast<int>(offsets.size())) continue;
        const int offset = offsets[static_cast<size_t>(face)];
        // The first picked face that lies in a section lends its properties to the whole
        // selection.
        if (!like) {
          for (const ShapeSection& section : road.Sections()) {
            if (offset >= section.beg && offset < section.end) {
              like = &section;
              break;
            }
          }
        }
        copyFace(offset);
      }
      CloseSection(mesh, like ? *like : ShapeSection());
    }
  } else {
    for (const ShapeSection& section : road.Sections()) {
      for (int o = section.beg; o < section.end; o = faces->Next(o)) copyFace(o);
      CloseSection(mesh, section);
    }
  }
  mesh.SetSpecial(mesh.Special() | road.Special());
  return true;
}
