// The road shape of a land segment level: the first level of every road piece of the road
// network near the segment, merged into one shape in the segment's coordinates with coinciding
// vertices welded, cut along the terrain grid of the level, laid on its surface and given the
// terrain vertex program's extra floats.

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/convex_component.hpp"
#include "model/lod_shape.hpp"
#include "model/materials/tex_material_bank.hpp"
#include "model/materials/tex_material_type.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "render_base/engine.hpp"
#include "terrain/land_segment.hpp"
#include "terrain/landscape.hpp"
#include "terrain/road.hpp"
#include "terrain/roads/road_mesh_merge.hpp"
#include "terrain/roads/road_vertex_tree.hpp"

namespace {

constexpr uint32_t kRoadSpecial = 0x8000100;
constexpr uint32_t kRoadClip = 63;
// The texture-mode bits of a section's flags: no clamping, clamp along u, clamp along v.
constexpr uint32_t kTextureModeBits = 0x2000 | 0x4000 | 0x8000;

// Sections of one texture draw it with one texture mode: every pair of sections with the same
// texture keeps only the mode bits the two share, or no clamping when they share none (a
// texture that one piece wraps must wrap in all of them). Other flag bits stay.
void UnifySharedTextureFlags(AutoArray<ShapeSection>& sections) {
  for (int i = 0; i < sections.Size(); i++) {
    for (int j = i + 1; j < sections.Size(); j++) {
      ShapeSection& a = sections[i];
      ShapeSection& b = sections[j];
      if (!a.texture || a.texture.GetRef() != b.texture.GetRef()) continue;
      uint32_t common = a.special & b.special & kTextureModeBits;
      if (common == 0) common = 0x2000;
      a.special = (a.special & ~kTextureModeBits) | common;
      b.special = (b.special & ~kTextureModeBits) | common;
    }
  }
}

// A road piece lying on the ground: one with collision data in its geometry (a bridge) stays an
// object of its own.
bool RoadModelIsBridge(const LODShape& model) {
  const int geometry = model.FindGeometryLevel();
  const ConvexComponents* components = geometry >= 0 ? model.GetConvexComponents(geometry) : nullptr;
  return components && components->Size() > 0;
}

}  // namespace

float Landscape::GrassMapAt(float x, float z) const {
  const int n = heights_.Size();
  if (n <= 0 || grassMapData_.size() < static_cast<size_t>(n) * static_cast<size_t>(n)) return 0.0f;
  const terrain_cells::Location at = terrain_cells::Locate(x, z, invTerrainGrid_);
  auto corner = [&](int cx, int cz) {
    if (cx < 0 || cz < 0 || cx >= n || cz >= n) return 0.0f;
    return static_cast<float>(grassMapData_[static_cast<size_t>(cz) * n + static_cast<size_t>(cx)]) * 0.01f;
  };
  return terrain_cells::TriangleY(corner(at.col, at.row), corner(at.col + 1, at.row), corner(at.col, at.row + 1),
                                  corner(at.col + 1, at.row + 1), at.u, at.w);
}

void Landscape::BuildSegmentRoads(LandSegment& segment, int level) const {
  const int k = std::clamp(level, 0, LandSegment::kLevels - 1);
  LandSegmentLevel& out = segment.Level(k);
  if (!Road::RoadSwitch() || !roadNet_) return;
  out.roadsBuilt = true;
  // 1. The level's grid, never coarser than one step per landscape square.
  const int s = std::max(terrainRangeLog_ - landRangeLog_, 0);
  const int lk = std::min(k, s);
  out.roadShape = new LandSegmentShape;
  Shape& shape = *out.roadShape;
  const LandCellRect& r = segment.Rect();
  const Vector3& centre = segment.Centre();

  // 2. The road pieces of the squares around the segment, each found once, bridges left out.
  struct Piece {
    Ref<LODShapeWithShadow> model;
    const Shape* level;
    Matrix4P transform;
    int x, z;
  };
  std::vector<Piece> pieces;
  const int last = std::max(landRange_ - 1, 0);
  const int x0 = std::clamp(r.xMin - 1, 0, last), x1 = std::clamp(r.xMax, 0, last);
  const int z0 = std::clamp(r.zMin - 1, 0, last), z1 = std::clamp(r.zMax, 0, last);
  for (int z = z0; z <= z1; z++) {
    for (int x = x0; x <= x1; x++) {
      const AutoArray<RoadLink>& links = roadNet_->Links(x, z);
      for (int i = 0; i < links.Size(); i++) {
        const RoadLink& link = links[i];
        if (link.model.IsEmpty()) continue;
        Ref<LODShapeWithShadow> model = ShapeBank::Global().New(link.model.CStr(), 2);
        if (!model || RoadModelIsBridge(*model)) continue;
        const Shape* first = model->NLevels() > 0 ? model->GetLevelLocked(0) : nullptr;
        if (!first) {
          ReportMessage("Road %s has no LODs", model->GetName().CStr());
          continue;
        }
        Matrix4P moved = link.transform;
        moved.SetPosition(link.transform.Position() - centre);
        pieces.push_back(Piece{model, first, moved, x, z});
      }
    }
  }
  if (pieces.empty()) return;
  // The textures of every piece, in the record of the square it was found in.
  SegmentTextureList& textures = segment.RoadTextures();
  textures.Reset(r.xMax - r.xMin, r.zMax - r.zMin);
  for (const Piece& p : pieces) segment.RegisterRoadTextures(textures, p.x, p.z, *p.level);

  // 3. Room for the roads of the widened rectangle; one texture coordinate range for all.
  const float area = static_cast<float>((x1 - x0 + 1) * (z1 - z0 + 1)) * landGrid_ * landGrid_;
  const int reserve = std::max(static_cast<int>(std::nearbyint(area * 0.004f)), 350);
  VertexTableData& data = shape.Data();
  data.positions.Reserve(reserve);
  shape.Faces().Reserve(reserve * 8);
  float minU = 0.0f, minV = 0.0f, maxU = 0.0f, maxV = 0.0f;
  bool first = true;
  for (const Piece& p : pieces) {
    const VertexTableData* d = p.level->GetData();
    if (!d || p.level->NVertices() == 0) continue;
    const UVSet& uv = d->uv[0];
    minU = first ? uv.MinU() : std::min(minU, uv.MinU());
    minV = first ? uv.MinV() : std::min(minV, uv.MinV());
    maxU = first ? uv.MaxU() : std::max(maxU, uv.MaxU());
    maxV = first ? uv.MaxV() : std::max(maxV, uv.MaxV());
    first = false;
  }
  if (first) return;
  data.uv[0].SetRange(minU, minV, maxU, maxV);
  // The vertex tree spans the segment widened by two squares, in the segment's coordinates.
  RoadVertexTree tree((r.xMin - 2) * landGrid_ - centre.x, (r.zMin - 2) * landGrid_ - centre.z,
                      (r.xMax - r.xMin + 4) * landGrid_);
  for (const Piece& p : pieces) {
    if (!MergeRoad(shape, *p.level, p.transform, tree)) {
      ReportMessage("Road %s: the road mesh of segment [%d,%d] is full (%d vertices)", p.model->GetName().CStr(),
                    r.xMin, r.zMin, shape.NVertices());
    }
  }
  if (shape.NFaces() == 0) return;

  // 4. One texture mode per texture, road materials, the sections in drawing order with the
  // road flags, then the faces cut along the level's grid within the segment and laid on its
  // surface.
  UnifySharedTextureFlags(shape.Sections());
  for (ShapeSection& section : shape.Sections()) {
    if (section.material) {
      section.material = GTexMaterialBank().NewDerived(section.material.GetRef(), GTexMaterialTypeRoad());
    }
  }
  shape.SortSections(Shape::CompareSectionOrder);
  shape.SetSpecial(shape.Special() | kRoadSpecial);
  for (ShapeSection& section : shape.Sections()) section.special |= kRoadSpecial;
  Matrix4P place;
  place.SetTranslation(centre);
  const int cells[4] = {r.xMin << s, r.zMin << s, r.xMax << s, r.zMax << s};
  const float lift = engine_ ? engine_->GetZBias() : 0.0f;
  shape.SurfaceSplit(heights_, place, lift, 0.0f, cells, 0, lk);

  // 5. The terrain program's extra floats: the heights of the coarser levels and the detail.
  data.customVectors.Resize(shape.NVertices());
  for (int i = 0; i < shape.NVertices(); i++) {
    const Vector3 p = shape.Pos(i);
    const float wx = p.x + centre.x, wz = p.z + centre.z;
    float detail = GrassMapAt(wx, wz) * 1.0f;
    if (!(detail > 0.0f)) detail = -0.1f;
    const float h1 = lk >= 1 ? p.y : SurfaceYAtLevel(wx, wz, 1) - centre.y;
    const float h2 = lk >= 2 ? p.y : SurfaceYAtLevel(wx, wz, 2) - centre.y;
    data.customVectors[i] = Vector3(h1, h2, detail);
  }
  // 6. Finished.
  shape.OrClipFlags(kRoadClip);
  shape.RecalculateBounds();
  shape.RecalculateHints();
}

int Landscape::RoadStateAt(const Vector3& position, float tolerance) const {
  // The links carry no bridge mark: every road is of the first kind.
  return roadNet_ && roadNet_->FindRoadAt(position, tolerance, landGrid_) ? 1 : 0;
}

bool Landscape::FindRoadPointNear(Vector3& point, const Vector3& target, const Vector3& front, float leastAhead,
                                  float width, float length, bool onFoot) const {
  return roadNet_ && roadNet_->FindRoadPointNear(point, target, front, leastAhead, width, length, onFoot, landGrid_);
}
