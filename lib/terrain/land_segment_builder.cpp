// Building one level of a land segment: the vertex grid of the level with its coarser-level
// heights, grass detail and tangents, the faces per landscape square with one section per
// material run, the skirts along the segment's outer edges and the shore faces with their three
// shore sections.

#include <cmath>
#include <limits>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/materials/tex_material.hpp"
#include "model/materials/tex_material_bank.hpp"
#include "model/materials/tex_material_type.hpp"
#include "render_base/tangent_space_vectors.hpp"
#include "terrain/land_cache.hpp"
#include "terrain/land_segment.hpp"
#include "terrain/landscape.hpp"
#include "terrain/terrain_cache.hpp"
#include "terrain/terrain_materials.hpp"
#include "terrain/terrain_synth.hpp"

namespace {

// Vertices on the segment's rectangle edges move outwards by this much, so that neighbouring
// segments overlap instead of leaving a hair-line gap.
constexpr float kEdgeShift = 0.0001f;
constexpr float kSkirtDrop = 2.0f;
constexpr uint32_t kSegmentClip = 63;
constexpr uint32_t kShoreSectionFlags = 0x2190;

// Unit length, unless too short to divide by.
Vector3 NormaliseSegmentVector(const Vector3& v) {
  const float sq = v.SquareSize();
  return sq <= std::numeric_limits<float>::min() ? v : v * (1.0f / std::sqrt(sq));
}

struct SegmentVertex {
  Vector3 position;
  Vector3 normal;
  float u = 0.0f, v = 0.0f;
  Vector3 s, t;
  Vector3 extra;
};

int AddSegmentVertex(Shape& shape, const SegmentVertex& vertex) {
  const int i = shape.AddVertex(vertex.position, vertex.normal, kSegmentClip, vertex.u, vertex.v);
  VertexTableData& d = shape.Data();
  // The shape adds tangent slots only once the table has them; the first vertex opens them.
  while (d.tangents.Size() < 2 * (i + 1)) d.tangents.Add(PackedNormal());
  d.tangents[2 * i] = PackedNormal(vertex.s);
  d.tangents[2 * i + 1] = PackedNormal(vertex.t);
  d.customVectors.Add(vertex.extra);
  return i;
}

// Opens a section over [begin, end) of the faces, or extends the previous one when it has the
// same properties and ends where this one begins.
void CloseSegmentSection(Shape& shape, const ShapeSection& section) {
  if (section.beg >= section.end) return;
  AutoArray<ShapeSection>& sections = shape.Sections();
  if (sections.Size() > 0) {
    ShapeSection& last = sections[sections.Size() - 1];
    if (last.SameProperties(section) && last.end == section.beg && last.areaOverTex[0] == section.areaOverTex[0] &&
        last.areaOverTex[1] == section.areaOverTex[1]) {
      last.end = section.end;
      return;
    }
  }
  sections.Add(section);
}

// The height of level `level` at terrain point (x, z) from heights h(x, z): within the level's
// cell of size a = 2^level whose corner is (x & -a, z & -a), on the triangle of the diagonal
// split that holds the point.
template <class Heights>
float SegmentLevelHeightOf(const Heights& h, int x, int z, int level) {
  if (level <= 0) return h(x, z);
  const int a = 1 << level;
  const int cx = x & -a, cz = z & -a;
  const float f = static_cast<float>(z - cz) / static_cast<float>(a);
  const float g = static_cast<float>(x - cx) / static_cast<float>(a);
  const float b = h(cx, cz);
  const float c = h(cx, cz + a);
  const float d = h(cx + a, cz);
  const float e = h(cx + a, cz + a);
  if (f + g <= 1.0f) return b + (c - b) * f + (d - b) * g;
  return c + d - e + (e - c) * g + (e - d) * f;
}

PixelShaderID SectionPixelShader(const ShapeSection& section) {
  TexMaterial* material = section.material.GetRef();
  if (!material) return NPixelShaderID;
  material->Load();
  return material->GetPixelShaderID();
}

// Joins neighbouring sections of [begin, end) that have the same properties and continue each
// other's faces.
void CompactSections(Shape& shape, int begin) {
  AutoArray<ShapeSection>& sections = shape.Sections();
  int out = begin;
  for (int i = begin; i < sections.Size(); i++) {
    if (out > begin) {
      ShapeSection& last = sections[out - 1];
      if (last.SameProperties(sections[i]) && last.end == sections[i].beg) {
        last.end = sections[i].end;
        continue;
      }
    }
    if (out != i) sections[out] = sections[i];
    out++;
  }
  sections.Resize(out);
}

}  // namespace

float Landscape::SegmentLevelHeight(int x, int z, int level) const {
  return SegmentLevelHeightOf([this](int px, int pz) { return GridHeight(px, pz, nullptr); }, x, z, level);
}

TexMaterial* Landscape::SquareMaterial(int x, int z) const {
  if (!InLandGrid(x, z)) return outsideMaterial_.GetRef();
  const int index = materialIndex_.Get(x, z);
  return index < materials_.Size() ? materials_[index].GetRef() : nullptr;
}

void Landscape::SetLandMaterialObject(int index, TexMaterial* material) {
  if (index < 0) return;
  if (materials_.Size() < index + 1) materials_.Resize(index + 1);
  materials_[index] = material;
}

void Landscape::SetGrassMap(int x, int z, uint8_t value) {
  const int n = heights_.Size();
  if (!heights_.Inside(x, z) || grassMapData_.size() < static_cast<size_t>(n) * static_cast<size_t>(n)) return;
  grassMapData_[static_cast<size_t>(z) * n + static_cast<size_t>(x)] = value;
}

Ref<LandSegment> Landscape::BuildSegment(const LandCellRect& rect, LandSegment* segment, int level) const {
  Ref<LandSegment> result = segment ? segment : new LandSegment(rect, landGrid_);
  const int k = std::clamp(level, 0, LandSegment::kLevels - 1);
  LandSegmentLevel& out = result->Level(k);
  out.terrainShape = new LandSegmentShape;
  Shape& shape = *out.terrainShape;

  const int s = std::max(terrainRangeLog_ - landRangeLog_, 0);
  const int squaresX = rect.xMax - rect.xMin, squaresZ = rect.zMax - rect.zMin;
  if (squaresX <= 0 || squaresZ <= 0) return result;
  const bool inside = rect.xMin >= 0 && rect.zMin >= 0 && rect.xMax - 1 < landRange_ && rect.zMax - 1 < landRange_;

  // The one material of the whole segment, with merged materials: inside the grid the land
  // cache's merged material of the segment's block, outside the outside material bound to the
  // segment's centre.
  const bool merged = cache_ && cache_->MergedMaterials();
  Ref<TexMaterial> segmentMaterial;
  if (merged) {
    if (inside) {
      segmentMaterial = cache_->simpleTerrain.ForSquare(rect.xMin, rect.zMin);
    } else if (outsideMaterial_.NotNull()) {
      Ref<TexMaterialType> type = new TexMaterialTypeSimpleTerrain(result->Centre());
      segmentMaterial = GTexMaterialBank().NewDerived(outsideMaterial_.GetRef(), type.GetRef());
    }
  }
  // A step spanning more than one landscape square needs the one segment material (and a
  // segment size it divides); else the level takes one step per square.
  int lk = k;
  bool coarse = false;
  if (k > s) {
    if (segmentMaterial.IsNull() || segmentSize_ % (1 << (k - s)) != 0) {
      lk = s;
    } else {
      coarse = true;
    }
  }
  const int step = 1 << lk;
  // Vertex steps per landscape square, or landscape squares per vertex step on a coarse level.
  const int perSquare = coarse ? 1 : 1 << (s - lk);
  const int squaresPerStep = coarse ? 1 << (lk - s) : 1;
  const int tx0 = rect.xMin * (1 << s), tx1 = rect.xMax * (1 << s);
  const int tz0 = rect.zMin * (1 << s), tz1 = rect.zMax * (1 << s);
  const int columns = (squaresX << s >> lk) + 1;
  const int rows = (squaresZ << s >> lk) + 1;
  const int gridVertices = columns * rows;
  const int skirtVertices = 4 * ((columns - 1) + (rows - 1));
  // Faces hold 16-bit vertex indices.
  if (gridVertices + skirtVertices > 65536) {
    ReportMessage("Segment %d,%d too large for level %d (%d vertices)", rect.xMin, rect.zMin, k,
                  gridVertices + skirtVertices);
    return result;
  }
  const int tcx = (tx0 + tx1) >> 1, tcz = (tz0 + tz1) >> 1;
  const int n = heights_.Size();
  const bool grass = grassMapData_.size() >= static_cast<size_t>(n) * static_cast<size_t>(n);

  // Texture coordinates in landscape squares around the segment pattern's centre.
  const int cx = rect.xMin + segmentSize_ / 2, cz = rect.zMin + segmentSize_ / 2;
  VertexTableData& data = shape.Data();
  data.uv[0].SetRange(static_cast<float>(rect.xMin - cx), static_cast<float>(rect.zMin - cz),
                      static_cast<float>(rect.xMax - cx), static_cast<float>(rect.zMax - cz));
  data.positions.Reserve(gridVertices + skirtVertices);
  data.customVectors.Reserve(gridVertices + skirtVertices);
  data.tangents.Reserve(2 * (gridVertices + skirtVertices));

  // Heights: a segment that reaches outside the terrain grid (one ending at the grid's far edge
  // included) takes them from one synthesised buffer with a margin for the normals and the
  // coarser levels' corners, the grid's own heights inside it; else the grid-point query.
  TerrainSynth* synth = terrainSynth_.get();
  const bool beyond = tx0 < 0 || tz0 < 0 || tx1 >= terrainRange_ || tz1 >= terrainRange_;
  std::vector<float> buffer;
  const int bx0 = (tx0 - 1) & ~15, bz0 = (tz0 - 1) & ~15;
  const int bw = ((tx1 + 17) & ~15) - bx0, bd = ((tz1 + 17) & ~15) - bz0;
  if (synth && beyond) {
    buffer.resize(static_cast<size_t>(bw) * static_cast<size_t>(bd));
    if (!synth->FillArea(buffer.data(), bx0, bz0, bw, bd, 1)) buffer.clear();
  }
  auto height = [&](int x, int z) {
    if (!buffer.empty()) {
      const int i = x - bx0, j = z - bz0;
      if (i >= 0 && j >= 0 && i < bw && j < bd) return buffer[static_cast<size_t>(j) * bw + i];
    }
    return synth ? GridHeight(x, z, terrainCache_.GetRef()) : heights_.Height(x, z);
  };
  AutoArray<SegmentVertex> grid;
  grid.Resize(gridVertices);
  for (int j = 0; j < rows; j++) {
    const int z = tz0 + j * step;
    for (int i = 0; i < columns; i++) {
      const int x = tx0 + i * step;
      SegmentVertex& v = grid[j * columns + i];
      const float h = height(x, z);
      v.position = Vector3(static_cast<float>(x - tcx) * terrainGrid_, h, static_cast<float>(z - tcz) * terrainGrid_);
      if (x == tx0) v.position.x -= kEdgeShift;
      if (x == tx1) v.position.x += kEdgeShift;
      if (z == tz0) v.position.z -= kEdgeShift;
      if (z == tz1) v.position.z += kEdgeShift;
      v.normal = NormaliseSegmentVector(
          Vector3(height(x + 1, z) - height(x - 1, z), -terrainGrid_, height(x, z + 1) - height(x, z - 1)));
      float detail = 0.0f;
      if (grass && heights_.Inside(x, z)) {
        detail = static_cast<float>(grassMapData_[static_cast<size_t>(z) * n + static_cast<size_t>(x)]) * 0.01f * 1.0f;
      }
      if (!(detail > 0.0f)) detail = -0.1f;
      v.extra = Vector3(lk >= 1 ? h : SegmentLevelHeightOf(height, x, z, 1),
                        lk >= 2 ? h : SegmentLevelHeightOf(height, x, z, 2), detail);
      v.u = static_cast<float>(rect.xMin - cx) +
            (coarse ? static_cast<float>(i * squaresPerStep) : static_cast<float>(i) / static_cast<float>(perSquare));
      v.v = static_cast<float>(rect.zMin - cz) +
            (coarse ? static_cast<float>(j * squaresPerStep) : static_cast<float>(j) / static_cast<float>(perSquare));
      // The tangent pair around (1, 0, 1) flattened onto the plane of the normal.
      TangentPairFromDirection(Vector3(1.0f, 0.0f, 1.0f), v.normal, v.s, v.t);
      AddSegmentVertex(shape, v);
    }
  }

  // A skirt vertex: an edge vertex 2 m lower, its level heights with it.
  auto skirt = [&](int index) {
    SegmentVertex v = grid[index];
    v.position.y -= kSkirtDrop;
    v.extra = Vector3(v.extra.x - kSkirtDrop, v.extra.y - kSkirtDrop, v.extra.z - kSkirtDrop);
    return AddSegmentVertex(shape, v);
  };

  FaceData& faces = shape.Faces();
  faces.Reserve(8 * (2 * (columns - 1) * (rows - 1) + skirtVertices));
  AutoArray<int> shore;
  const float squareArea = landGrid_ * landGrid_;
  for (int sz = 0; sz < squaresZ; sz += squaresPerStep) {
    for (int sx = 0; sx < squaresX; sx += squaresPerStep) {
      ShapeSection section;
      section.material = coarse   ? segmentMaterial.GetRef()
                         : inside ? SquareMaterial(rect.xMin + sx, rect.zMin + sz)
                                  : outsideMaterial_.GetRef();
      section.special = 0;
      section.areaOverTex[0] = squareArea;
      section.areaOverTex[1] = -1000.0f;
      section.beg = faces.Bytes();
      for (int r = 0; r < perSquare; r++) {
        for (int q = 0; q < perSquare; q++) {
          const int col = sx / squaresPerStep * perSquare + q, row = sz / squaresPerStep * perSquare + r;
          const int p = row * columns + col, o = p + columns;
          faces.Add({p + 1, p, o});
          faces.Add({p + 1, o, o + 1});
          const float h[4] = {grid[p].position.y, grid[p + 1].position.y, grid[o].position.y, grid[o + 1].position.y};
          const float lo = std::min(std::min(h[0], h[1]), std::min(h[2], h[3]));
          const float hi = std::max(std::max(h[0], h[1]), std::max(h[2], h[3]));
          if (lo < 2.75f && hi > -2.25f) {
            for (const int vertex : {p + 1, p, o, p + 1, o, o + 1}) shore.Add(vertex);
          }
          if (col == 0) {
            const int a = skirt(p), b = skirt(o);
            faces.Add({o, p, a});
            faces.Add({o, a, b});
          }
          if (col == columns - 2) {
            const int c = skirt(p + 1), d = skirt(o + 1);
            faces.Add({p + 1, o + 1, d});
            faces.Add({p + 1, d, c});
          }
          if (row == 0) {
            const int e = skirt(p), f = skirt(p + 1);
            faces.Add({p, p + 1, f});
            faces.Add({p, f, e});
          }
          if (row == rows - 2) {
            const int g = skirt(o), hh = skirt(o + 1);
            faces.Add({o + 1, o, g});
            faces.Add({o + 1, g, hh});
          }
        }
      }
      section.end = faces.Bytes();
      CloseSegmentSection(shape, section);
    }
  }
  // The sections in drawing order.
  shape.SortSections(Shape::CompareSectionOrder);
  const int terrainCount = shape.NSections();
  out.terrainSections = {0, terrainCount};

  // Simplified copies of the multi-layer sections for fast or far drawing: with merged materials
  // the segment's material, else the simple-terrain variants bound to the centre, where copies
  // of one colour map share one material with their layers joined. A section without a
  // simplified material is copied with its own, so that the simple range covers every face.
  if (!coarse) {
    AutoArray<ShapeSection>& sections = shape.Sections();
    Ref<TexMaterialType> simpleType;
    // The copies with a simplified material of their own, which later ones of their colour map join.
    AutoArray<int> simplified;
    if (segmentMaterial.IsNull()) simpleType = new TexMaterialTypeSimpleTerrain(result->Centre());
    for (int i = 0; i < terrainCount; i++) {
      ShapeSection copy = sections[i];
      bool plainCopy = false;
      const PixelShaderID ps = SectionPixelShader(copy);
      if (segmentMaterial.NotNull()) {
        if (ps == PSTerrainX) {
          copy.material = segmentMaterial;
        } else {
          plainCopy = true;
        }
      } else if (ps != NPixelShaderID && ps >= PSTerrainX) {
        TexMaterial* material = copy.material.GetRef();
        Texture* colour = material->GetStageTexture(0);
        TexMaterial* joined = nullptr;
        for (const int c : simplified) {
          TexMaterial* other = sections[c].material.GetRef();
          if (other && other->GetStageTexture(0) == colour) {
            joined = other;
            break;
          }
        }
        if (joined) {
          MergeTerrainLayers(*joined, *material);
          copy.material = joined;
        } else {
          copy.material = GTexMaterialBank().NewDerived(material, simpleType.GetRef());
        }
        simplified.Add(sections.Size());
      } else {
        plainCopy = true;
      }
      // A plain copy draws like its section will once that is in model space.
      if (plainCopy) copy.material = result->ModelSpaceMaterial(copy.material.GetRef(), false);
      sections.Add(copy);
    }
    CompactSections(shape, terrainCount);
  }
  const int simpleEnd = shape.NSections();
  out.simpleSections = {terrainCount, simpleEnd};

  if (shore.Size() > 0) {
    ShapeSection section;
    section.texture = seaTexture_;
    section.material = shoreMaterial_;
    section.special = kShoreSectionFlags;
    section.areaOverTex[0] = squareArea;
    section.areaOverTex[1] = -1000.0f;
    section.beg = faces.Bytes();
    for (int i = 0; i < shore.Size(); i += 3) faces.Add({shore[i], shore[i + 1], shore[i + 2]});
    section.end = faces.Bytes();
    AutoArray<ShapeSection>& sections = shape.Sections();
    sections.Add(section);
    section.material = shoreFoamMaterial_;
    sections.Add(section);
    section.material = shoreWetMaterial_;
    sections.Add(section);
    out.shoreSections = {simpleEnd, simpleEnd + 1};
    out.shoreFoamSections = {simpleEnd + 1, simpleEnd + 2};
    out.shoreWetSections = {simpleEnd + 2, simpleEnd + 3};
  } else {
    out.shoreSections = out.shoreFoamSections = out.shoreWetSections = {simpleEnd, simpleEnd};
  }
  shape.RecalculateBounds();
  shape.RecalculateHints();
  // Vertices are relative to the centre: the terrain materials become their model-space variants.
  if (!coarse) {
    result->AssignModelSpaceMaterials(*this, k);
  }
  // The textures each square draws with, collected once per segment for the texture requests.
  if (result->TerrainTextures().SquareCount() == 0) result->RegisterTerrainTextures(result->TerrainTextures(), *this);
  return result;
}
