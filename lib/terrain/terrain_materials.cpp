// Terrain materials per segment and per block of distant terrain, and the textures segments
// register and request.

#include "terrain/terrain_materials.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/materials/tex_material.hpp"
#include "model/materials/tex_material_bank.hpp"
#include "model/materials/tex_material_type.hpp"
#include "model/shape.hpp"
#include "terrain/land_segment.hpp"
#include "terrain/landscape.hpp"
#include "terrain/segment_textures.hpp"
#include "terrain/terrain_cache.hpp"

// Added to every terrain texture's mipmap level (the user's texture detail).
float GTerrainTextureBias = 0.0f;

namespace {

constexpr float kNoDensity = 3.4028235e38f;
// Multi-layer terrain: layer j draws with the stage pair 3 + 2j, 4 + 2j.
constexpr int kTerrainLayers = 6;
constexpr int kFirstLayerStage = 3;

// Area scale of the upper-left 2 x 2 part. The sign is dropped so that a mirrored mapping counts
// like a plain one.
float Det2(const Matrix4P& t) {
  const Matrix3& o = t.Orientation();
  return std::fabs(o.Get(0, 0) * o.Get(1, 1) - o.Get(0, 1) * o.Get(1, 0));
}

// The determinant is a volume scale, and its 2/3 power the matching area scale: a scaling by 2 on
// all three axes gives 8, then 4.
float Det3Power(const Matrix4P& t) { return std::pow(std::fabs(t.Orientation().Determinant()), 2.0f / 3.0f); }

// Needs landRange to be a power of two. The mask then holds the bits at and above the range, the
// sign bit included, so one test catches both sides: for 256, v = 255 gives 0, while 256 and -1 do
// not.
bool OutsideLand(int v, int landRange) { return (v & ~(landRange - 1)) != 0; }

}  // namespace

// For UV sources the transform is taken per land square, hence the landGrid factor: squares of 50
// m with a 2 x 2 determinant of 16 give 2500 / 16 = 156.25. Position sources need no such factor.
// A degenerate transform falls back to kNoDensity, so nothing is divided by zero.
float TerrainTextureDensity(UVSource source, const Matrix4P& t, float landGrid) {
  switch (source) {
    case UVNone:
      return kNoDensity;
    case UVTex:
    case UVTex1: {
      const float d = Det2(t);
      return d > 0.0f ? landGrid * landGrid / d : kNoDensity;
    }
    case UVPos:
    case UVWorldPos: {
      const float d = Det3Power(t);
      return d > 0.0f ? 1.0f / d : kNoDensity;
    }
    default:
      LogMessage("UVSource not implemented");
      return 0.0f;
  }
}

// Nothing is divided here, so a degenerate transform simply gives 0. With a determinant of 4, a
// factor of 0.5 for the chosen UV set gives 2.
float RoadTextureDensity(UVSource source, const Matrix4P& t, const float areaOverTex[2]) {
  switch (source) {
    case UVNone:
      return kNoDensity;
    case UVTex:
      return Det2(t) * areaOverTex[0];
    case UVTex1:
      return Det2(t) * areaOverTex[1];
    case UVPos:
    case UVWorldPos:
      return Det3Power(t);
    default:
      LogMessage("UVSource not implemented");
      return 0.0f;
  }
}

// ---- Segment texture lists

void SegmentTextureList::Reset(int width, int height) {
  width_ = std::max(width, 0);
  textures_.Resize(0);
  // Replaced rather than resized, so that no square keeps indices into the texture list emptied
  // above.
  squares_ = AutoArray<AutoArray<uint8_t>>();
  squares_.Resize(width_ * std::max(height, 0));
}

// Keeps one entry per texture, found by a linear search. A repeat keeps the larger density and
// joins the flags: densities 100 and then 40 leave 100. Entries are appended and not moved, so an
// index handed out stays valid until the next Reset.
int SegmentTextureList::Register(Texture* texture, float density, uint8_t flags) {
  for (int i = 0; i < textures_.Size(); i++) {
    if (textures_[i].texture.GetRef() != texture) continue;
    textures_[i].density = std::max(textures_[i].density, density);
    textures_[i].flags |= flags;
    return i;
  }
  Entry e;
  e.texture = texture;
  e.density = density;
  e.flags = flags;
  return textures_.Add(e);
}

// Indices are stored as bytes, so a texture at index 256 or above stays registered but is tied to
// no square. The same index may be added twice to a square; the request takes a minimum over them,
// which a repeat does not change.
void SegmentTextureList::AddToSquare(int square, int index) {
  if (square < 0 || square >= squares_.Size() || index < 0 || index > 255) return;
  squares_[square].Add(static_cast<uint8_t>(index));
}

void SegmentTextureList::Trim() {
  for (AutoArray<uint8_t>& s : squares_) s.Realloc(s.Size());
}

// ---- Land materials

TexMaterial* Landscape::GetLandMaterial(int x, int z) const {
  // Squares off the grid share the default material. On the grid, an index past the material list
  // gives null, so callers must handle null in either case.
  if (!InLandGrid(x, z)) return defaultLandMaterial_.GetRef();
  const int id = materialIndex_.Get(x, z);
  return id < materials_.Size() ? materials_[id].GetRef() : nullptr;
}

void Landscape::SetLandTextureId(int x, int z, int id) {
  // The id is checked before the position, so a bad id is reported even for a square off the grid,
  // while a valid id there is ignored without a message.
  if (id < 0 || id >= materials_.Size() || materials_[id].IsNull()) {
    ReportMessage("Bad Texture on (%d,%d) ID %d", x, z, id);
    return;
  }
  if (InLandGrid(x, z)) materialIndex_.Set(x, z, static_cast<uint16_t>(id));
}

void Landscape::InitDefaultLandMaterial() {
  // Only a null default is replaced, so repeated calls keep the material found first.
  if (defaultLandMaterial_.IsNull()) defaultLandMaterial_ = GetLandMaterial(0, 0);
}

float Landscape::TerrainTextureBias() const { return textureBias_ + GTerrainTextureBias; }

float Landscape::TerrainTextureMipLevel(float distance) const {
  // One level per doubling of the distance: 8 gives 3 and 16 gives 4, before the base and the
  // biases are added. The distance must be above 0 for the logarithm to be finite.
  return std::log2(distance) + TerrainTextureLevelBase() + TerrainTextureBias();
}

// ---- Segment materials

void LandSegment::AssignModelSpaceMaterials(const Landscape& landscape, int level) {
  LandSegmentLevel& l = Level(std::clamp(level, 0, kLevels - 1));
  Shape* shape = l.terrainShape.GetRef();
  if (!shape) return;
  AutoArray<ShapeSection>& sections = shape->Sections();
  const int begin = std::max(l.terrainSections.begin, 0);
  // A negative end stands for the last section. Both bounds are held to the shape's sections, so
  // with 5 sections a range of -1 to -1 runs from 0 to 5.
  const int end = std::min(l.terrainSections.end < 0 ? sections.Size() : l.terrainSections.end, sections.Size());
  for (int i = begin; i < end; i++) {
    // The section's own reference keeps the raw pointer alive until the assignment replaces it
    // with the derived material.
    if (TexMaterial* material = sections[i].material.GetRef()) sections[i].material = ModelSpaceMaterial(material, true);
  }
}

Ref<TexMaterial> LandSegment::ModelSpaceMaterial(TexMaterial* material, bool report) const {
  if (!material) return Ref<TexMaterial>();
  // Must come before the shader test, which reads what the material holds once loaded.
  material->Load();
  if (material->GetVertexShaderID() != VSTerrain) {
    if (report) LogMessage("Unknown terrain material");
    // A material with another vertex shader is handed back unchanged, so the caller still gets
    // something to draw with.
    return Ref<TexMaterial>(material);
  }
  // The type carries this segment's centre, so the derived material belongs to this segment's
  // position.
  Ref<TexMaterialType> type = new TexMaterialTypeModelSpace(Centre());
  return GTexMaterialBank().NewDerived(material, type.GetRef());
}

void LandSegment::RegisterTerrainTextures(SegmentTextureList& list, const Landscape& landscape) const {
  const LandCellRect& r = Rect();
  const int width = r.xMax - r.xMin;
  list.Reset(width, r.zMax - r.zMin);
  const float landGrid = landscape.GetLandGrid();
  for (int z = r.zMin; z < r.zMax; z++) {
    for (int x = r.xMin; x < r.xMax; x++) {
      // Row by row from the rectangle's corner, which RequestSegmentTextures undoes with % and /.
      // In a rectangle that starts at (8, 8) and is 8 wide, square (10, 9) has index 8 + 2 = 10.
      const int square = (z - r.zMin) * width + (x - r.xMin);
      TexMaterial* material = landscape.GetLandMaterial(x, z);
      if (!material) {
        if (landscape.GetDefaultLandMaterial()) LogMessage("Strange - no material used on terrain %d,%d?", x, z);
        continue;
      }
      material->Load();
      for (int stage = 0; stage <= material->LastStage(); stage++) {
        Texture* texture = material->GetStageTexture(stage);
        if (!texture) continue;
        const TexGenInfo& gen = material->GetStageTexGen(stage);
        // The layers and masks past the first stage keep their smallest level: seen from
        // above the ground, far squares would otherwise draw the bank's grey stand-in.
        const uint8_t flags = stage != 0 && texture->GetSourceKind() == 0 ? kRequestKeepLastLevel : 0;
        // Register runs first, since its result is the index filed under the square. Many squares
        // can thus point at one entry, which holds the largest density among them.
        list.AddToSquare(square, list.Register(texture, TerrainTextureDensity(gen.uvSource, gen.uvTransform, landGrid), flags));
      }
    }
  }
  list.Trim();
}

// Files all textures of a road under a single square. The list must already have been Reset for
// this segment's rectangle; it is not emptied here, so the textures of several roads add up.
void LandSegment::RegisterRoadTextures(SegmentTextureList& list, int x, int z, const Shape& road) const {
  const LandCellRect& r = Rect();
  const int width = r.xMax - r.xMin;
  // An empty rectangle has no square to use, and would hand std::clamp an upper bound below its
  // lower one.
  if (width <= 0 || r.zMax <= r.zMin) return;
  // A road placed outside the segment counts on the nearest border square: with squares 0 to 31, x
  // = 40 becomes 31.
  x = std::clamp(x, r.xMin, r.xMax - 1);
  z = std::clamp(z, r.zMin, r.zMax - 1);
  const int square = (z - r.zMin) * width + (x - r.xMin);
  for (const ShapeSection& section : road.Sections()) {
    if (Texture* texture = section.texture.GetRef()) {
      // The section's own texture has no generator transform, so the factor of UV set 0 is its
      // density as it stands.
      list.AddToSquare(square, list.Register(texture, section.areaOverTex[0]));
    }
    TexMaterial* material = section.material.GetRef();
    if (!material) continue;
    for (int stage = 0; stage <= material->LastStage(); stage++) {
      Texture* texture = material->GetStageTexture(stage);
      if (!texture) continue;
      const TexGenInfo& gen = material->GetStageTexGen(stage);
      list.AddToSquare(square,
                       list.Register(texture, RoadTextureDensity(gen.uvSource, gen.uvTransform, section.areaOverTex)));
    }
  }
  list.Trim();
}

// ---- Texture requests

void Landscape::RequestSegmentTextures(const SegmentTextureList& list, const LandCellRect& rect,
                                       const Vector3& camera, float minDistance, float detailFactor) const {
  const AutoArray<SegmentTextureList::Entry>& textures = list.Textures();
  if (textures.Size() == 0 || list.Width() <= 0) return;
  AutoArray<float> nearest;
  nearest.Resize(textures.Size());
  // Starts at the largest float so that any square's distance replaces it. A texture that no
  // square lists keeps this value and is requested as extremely far away.
  for (int i = 0; i < nearest.Size(); i++) nearest[i] = std::numeric_limits<float>::max();
  // Terrain vertices per square, and the vertex half a square in (at least the next one).
  const int perSquare = std::max(1, static_cast<int>(std::lround(landGrid_ * heights_.InverseGridSize())));
  const int half = std::max(1, perSquare / 2);
  const int width = list.Width();
  for (int square = 0; square < list.SquareCount(); square++) {
    const AutoArray<uint8_t>& used = list.Square(square);
    if (used.Size() == 0) continue;
    const int x = rect.xMin + square % width, z = rect.zMin + square / width;
    const Vector3 centre((static_cast<float>(x) + 0.5f) * landGrid_,
                         GridHeight(x * perSquare + half, z * perSquare + half, terrainCache_.GetRef()),
                         (static_cast<float>(z) + 0.5f) * landGrid_);
    // Takes off half the square's diagonal (0.7071 of its side), so the distance runs to a circle
    // around the square and not to its centre. A square of 50 m whose centre is 100 m away counts
    // as about 64.6 m; a camera inside the circle counts as 0.
    const float d = (camera - centre).Size() - landGrid_ * 0.70710677f;
    const float d2 = d > 0.0f ? d * d : 0.0f;
    // Distances stay squared from here on, which is why minDistance is squared below before the
    // two are compared.
    for (uint8_t index : used) nearest[index] = std::min(nearest[index], d2);
  }
  const float min2 = minDistance * minDistance;
  for (int i = 0; i < textures.Size(); i++) {
    Texture* texture = textures[i].texture.GetRef();
    if (!texture || !texture->HeadersLoaded()) continue;
    texture->RequestDrawDetail(std::max(nearest[i], min2), textures[i].density * detailFactor, textures[i].flags);
  }
}

void Landscape::RequestTerrainTextures(const LandSegment& segment, float x, const Vector3& camera, int level,
                                       float detailFactor, float detailViewDistance) const {
  const LandSegmentLevel& l = segment.Level(std::clamp(level, 0, LandSegment::kLevels - 1));
  Shape* shape = l.terrainShape.GetRef();
  if (!shape) return;
  // Grows with x itself, so x >= far holds from about 2.33 segment diagonals on. For 32 squares of
  // 50 m the diagonal is about 2263 m and the switch comes near 5280 m. Beyond it, or with a
  // single section, one distance serves the whole shape; nearer, each square is measured.
  const float far = (static_cast<float>(segmentSize_) * landGrid_ * 1.4142135f + x) * 0.7f;
  if (shape->NSections() <= 1 || (x > 0.0f && x >= far)) {
    shape->PreloadTextures(x * x, nullptr, false, nullptr);
    return;
  }
  RequestSegmentTextures(segment.TerrainTextures(), segment.Rect(), camera, 0.0f, detailFactor);
  if (x < detailViewDistance) {
    RequestSegmentTextures(segment.SecondPassTextures(), segment.Rect(), camera, 0.0f, detailFactor);
  }
}

void Landscape::RequestSecondPassTextures(const LandSegment& segment, float x, const Vector3& camera, int level,
                                          float detailFactor, float nearDistance) const {
  const LandSegmentLevel& l = segment.Level(std::clamp(level, 0, LandSegment::kLevels - 1));
  Shape* shape = l.secondPassShape.GetRef();
  if (!shape) return;
  if (shape->NSections() <= 1) {
    // The floor applies on this path only: x = 10 with a nearDistance of 50 requests at 50
    // squared, 2500.
    const float d = std::max(x, nearDistance);
    shape->PreloadTextures(d * d, nullptr, false, nullptr);
    return;
  }
  const float far = (static_cast<float>(segmentSize_) * landGrid_ * 1.4142135f + x) * 0.7f;
  if (x > 0.0f && x >= far) {
    shape->PreloadTextures(x * x, nullptr, false, nullptr);
    return;
  }
  RequestSegmentTextures(segment.SecondPassTextures(), segment.Rect(), camera, 0.0f, detailFactor);
}

// ---- Simple terrain

void MergeTerrainLayers(TexMaterial& into, TexMaterial& from) {
  // Layers the first material has no texture for come from the second.
  for (int j = 0; j < kTerrainLayers; j++) {
    const int first = kFirstLayerStage + 2 * j, second = first + 1;
    // The first stage alone decides, and the pair is then copied together so that its two stages
    // keep coming from the same material. Layers already present in `into` win.
    if (into.GetStageTexture(first)) continue;
    into.StageRef(first) = from.GetStage(first);
    into.StageRef(second) = from.GetStage(second);
    into.SetLastStage(std::max(into.LastStage(), second));
  }
  into.SetTerrainLayerMask(into.GetTerrainLayerMask() | from.GetTerrainLayerMask());
}

void SimpleTerrainMaterials::Build(const Landscape& landscape, int size, int offset) {
  const int s = std::max(size, 1);
  const int range = landscape.GetLandRange();
  const float landGrid = landscape.GetLandGrid();
  size_ = s;
  // A positive offset gets one extra block row in front of it, so the squares before the offset
  // are covered too. Offset 2 with size 8 starts at z = -6, and a land of 256 squares then takes
  // (256 + 6 + 7) / 8 = 33 rows.
  firstZ_ = offset > 0 ? offset - s : offset;
  columns_ = (range + s - 1) / s;
  rows_ = std::max((range - firstZ_ + s - 1) / s, 0);
  // Drops the old blocks, so each block starts null. The merge below relies on that to recognise
  // the first material of a block.
  grid_ = AutoArray<Ref<TexMaterial>>();
  grid_.Resize(columns_ * rows_);
  TexMaterial* fallback = landscape.GetDefaultLandMaterial();
  for (int row = 0; row < rows_; row++) {
    const int z = firstZ_ + row * s;
    for (int column = 0; column < columns_; column++) {
      const int x = column * s;
      Ref<TexMaterialType> type = new TexMaterialTypeSimpleTerrain(
          Vector3((static_cast<float>(x) + static_cast<float>(s) * 0.5f) * landGrid, 0.0f,
                  (static_cast<float>(z) + static_cast<float>(s) * 0.5f) * landGrid));
      Ref<TexMaterial>& block = grid_[row * columns_ + column];
      // Testing the first and last square is enough for the whole block. A block only partly on
      // the land still takes the default material throughout.
      if (OutsideLand(x, range) || OutsideLand(x + s - 1, range) || OutsideLand(z, range) ||
          OutsideLand(z + s - 1, range)) {
        block = fallback ? GTexMaterialBank().NewDerived(fallback, type.GetRef()) : Ref<TexMaterial>();
        continue;
      }
      for (int cz = z; cz < z + s; cz++) {
        for (int cx = x; cx < x + s; cx++) {
          TexMaterial* material = landscape.GetLandMaterial(cx, cz);
          if (!material || material->GetPixelShaderID() != PSTerrainX) continue;
          // The first suitable material in row order becomes the base, and later ones only fill
          // the layers it lacks. A block with no suitable material stays null, which ForSquare
          // passes on.
          if (block.IsNull()) {
            block = GTexMaterialBank().NewDerived(material, type.GetRef());
            continue;
          }
          MergeTerrainLayers(*block, *material);
        }
      }
    }
  }
}

TexMaterial* SimpleTerrainMaterials::ForSquare(int x, int z) const {
  // Must precede the division, which rounds towards zero: with size 8, a z one below firstZ_ would
  // otherwise land in row 0.
  if (x < 0 || z < firstZ_) return nullptr;
  const int column = x / size_, row = (z - firstZ_) / size_;
  if (column >= columns_ || row >= rows_) return nullptr;
  return At(column, row);
}
