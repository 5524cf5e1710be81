/*
 * Turns terrain measurements into packed levels, fades and cache sizes, and looks after the
 * clutter memory, materials and draw order of the landscape. Most functions work on their
 * arguments alone and read the grid, materials or clutter types through callbacks. Clutter names
 * pass through ResetClutterNames and ResolveClutterNames before PlanClutterMap reads their
 * indices. The arena's top_ and starts_ describe one stack of blocks and must change together.
 */
#include "world/utilities/terrain_routines.hpp"

#include <cfloat>
#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/memory/mem_functions.hpp"
#include "core/strings/string_utils.hpp"
#include "entity/object.hpp"
#include "model/lod_shape.hpp"
#include "model/materials/tex_material.hpp"
#include "render_base/engine.hpp"
#include "render_base/texture.hpp"

int GradientLevel(float slope) {
  const float a = std::fabs(slope);
  static const float kSteps[] = {0.95f, 0.6f, 0.4f, 0.25f, 0.15f, 0.1f, 0.05f};
  // The steps descend, so the first one reached is the highest level: a slope of -0.3 stops at
  // 0.25 (i = 3) and gives 4.
  for (int i = 0; i < 7; i++) {
    if (a >= kSteps[i]) return 7 - i;
  }
  return 0;
}

float CombinedSlope(float a, float b) {
  // Slopes 1 and 1 give 1.41, while 1 and 0 give a mean of 0.71 and so return 1. Signs are kept:
  // two negative slopes give a negative result.
  const float mean = (a + b) * 0.5f * 1.4142135f;
  const float m = a > b ? a : b;
  return m > mean ? m : mean;
}

int DepthLevel(float height) {
  // The deepest limit is tested first, and the limits are strict: exactly -1.0 gives level 1.
  if (height < -2.5f) return 3;
  if (height < -1.0f) return 2;
  if (height < -0.5f) return 1;
  return 0;
}

uint16_t SetGeographyLevels(uint16_t flags, int depth0, int depth1, int gradient) {
  // Clears the three fields and keeps the other bits. From flags 0, depths 0 and 2 with gradient 5
  // give 0x40 | 0x2800 = 0x2840. The masks below stop a large value from spilling into a
  // neighbouring field, so gradient 8 is stored as 0.
  uint32_t f = flags & ~(0x3u | (0x3u << 5) | (0x7u << 11));
  f |= static_cast<uint32_t>(depth0 & 3) | (static_cast<uint32_t>(depth1 & 3) << 5);
  if (depth0 == 0) f |= static_cast<uint32_t>(gradient & 7) << 11;
  return static_cast<uint16_t>(f);
}

float ClutterFadeFactor(const Vector3& cameraSpeed, float cameraHeight, float surfaceY, float heightLimit) {
  float v = std::sqrt(cameraSpeed.x * cameraSpeed.x + cameraSpeed.z * cameraSpeed.z);
  // The negated test also turns a NaN speed into 0.
  if (!(v > FLT_MIN)) v = 0.0f;
  const float speedFade = v < 20.0f ? 1.0f : (v > 75.0f ? 0.0f : 1.0f - (v - 20.0f) / 55.0f);
  const float e = cameraHeight - surfaceY;
  const float low = 0.5f * heightLimit, high = 1.2f * heightLimit;
  // With a limit of 100 the fade runs from 50 to 120, so a height of 85 gives 0.5.
  const float heightFade = e < low ? 1.0f : (e > high ? 0.0f : 1.0f - (e - low) / (high - low));
  return speedFade < heightFade ? speedFade : heightFade;
}

Vector3 BilinearBlend(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, float a, float b) {
  // The weights sum to 1 for any a and b; a = b = 0 gives p3 and a = b = 1 gives p0.
  return p3 * ((1.0f - a) * (1.0f - b)) + p2 * ((1.0f - a) * b) + p1 * (a * (1.0f - b)) + p0 * (a * b);
}

int IntervalIndex(const float* table, int count, float x) {
  int index = 0;
  // An entry equal to x counts as reached: in {0, 10, 20}, x = 10 gives 1.
  for (int i = 0; i < count && table[i] <= x; i++) index = i;
  return index;
}

float* ClutterArena::Allocate(int items) {
  // Sizes in 64 bits: a count near the int limit does not wrap into a small block.
  const int64_t bytes = static_cast<int64_t>(items) * kItemBytes;
  if (items > 0 && top_ + bytes <= kBytes) {
    // At least 12 bytes still fit here, so the offset stays below 65,536 and fits 16 bits.
    starts_[blocks_++] = static_cast<uint16_t>(top_);
    float* p = reinterpret_cast<float*>(storage_ + top_);
    top_ += static_cast<int>(bytes);
    return p;
  }
  // An item count of zero or less also comes here and gets a one-byte block, never a place in the
  // arena.
  return static_cast<float*>(GMemFunctions->New(static_cast<size_t>(bytes > 0 ? bytes : 1)));
}

float* ClutterArena::Grow(float* block, int items) {
  const int64_t bytes = static_cast<int64_t>(items) * kItemBytes;
  if (!Contains(block)) {
    // Realloc may move the block, so the caller must go on with the returned pointer.
    return static_cast<float*>(GMemFunctions->Realloc(block, static_cast<size_t>(bytes > 0 ? bytes : 1)));
  }
  const int offset = Offset(block);
  // On null the block and the arena are unchanged, so the old contents can still be copied out. A
  // smaller positive count succeeds and lowers top_.
  if (!IsTopmost(offset) || items <= 0 || offset + bytes > kBytes) return nullptr;
  top_ = offset + static_cast<int>(bytes);
  return block;
}

void ClutterArena::Free(float* block) {
  if (!block) return;
  if (!Contains(block)) {
    GMemFunctions->Delete(block);
    return;
  }
  const int offset = Offset(block);
  // With A at 0 and B at 24, freeing A first changes nothing; freeing B then sets top_ to 24, and
  // A's bytes stay taken. Freeing in reverse order of allocation recovers all the room.
  if (IsTopmost(offset)) {
    top_ = offset;
    blocks_--;
  }
}

namespace {

bool IsTerrainShader(TexMaterial* m) {
  if (!m) return false;
  const int ps = m->GetPixelShaderID();
  return (ps >= 26 && ps <= 40) || ps == 104;
}

// The run of cells from `start` whose materials share the first one's stage-0 texture.
int Run(int start, int columns, const std::function<TexMaterial*(int)>& materialAt) {
  // A start past the last column gives 0, as for the second run when the first fills the row.
  TexMaterial* first = start < columns ? materialAt(start) : nullptr;
  if (!first) return 0;
  const Texture* texture = first->GetStageTexture(0);
  int n = 1;
  for (int c = start + 1; c < columns; c++, n++) {
    TexMaterial* m = materialAt(c);
    if (!m || m->GetStageTexture(0) != texture) break;
  }
  return n;
}

}  // namespace

void TextureLayoutPeriod(int columns, const std::function<TexMaterial*(int column)>& materialAt, int& period,
                         int& offset) {
  period = 1;
  offset = 0;
  if (columns <= 0 || !IsTerrainShader(materialAt(0))) return;
  const int a = Run(0, columns, materialAt);
  const int b = Run(a, columns, materialAt);
  // Runs of 2 and 4 give period 4 and offset 2. The material of column 0 is known to exist here,
  // so a is at least 1 and the modulo never divides by zero.
  period = a > b ? a : b;
  offset = a % period;
}

int SegmentCacheSize(float drawDistance, float segmentSide) {
  constexpr double kMaxAcross = 1024.0;
  const double ratio = static_cast<double>(drawDistance) / segmentSide;
  double n = std::floor(ratio + 0.5 + 0.5);
  // The negated tests catch NaN as well, before the cast to int. At 1024 the side is 2049 and the
  // result, 12,595,203, still fits an int.
  if (!(segmentSide > 0.0f) || !(n <= kMaxAcross)) n = kMaxAcross;
  if (n < 0.0) n = 0.0;
  const int side = 2 * static_cast<int>(n) + 1;
  const int cells = side * side;
  // A ratio of 2 gives n = 3 and 49 cells, raised to 50, so 150 entries; a ratio of 10 gives n =
  // 11 and 3 x 529 = 1587.
  return 3 * (cells > 50 ? cells : 50);
}

int CheckStageMask(int stages, int mask) {
  if (mask == 63) return stages;
  LogMessage("Old terrain kvmat staging no longer supported");
  int n = 0;
  // The bound of 31 keeps the shift inside a positive int. Mask 22 has bits 1, 2 and 4; with 4
  // stages only the first two count.
  for (int i = 0; i < stages && i < 31; i++) {
    if (mask & (1 << i)) n++;
  }
  return n;
}

int CoarseGridEntry(int x, int z, int x0, int z0, int rowWidth) {
  // Nothing is range-checked: the caller keeps the point inside the grid. From origin (0, 0) with
  // rows of 8, (40, 20) gives 1 x 8 + 2 = 10.
  return ((z - z0) >> 4) * rowWidth + ((x - x0) >> 4);
}

void WeatherColor(const float in[4], float out[4]) {
  out[0] = in[0];
  // in[3] is read before out[3] is written, so both arguments may be the same array.
  out[1] = in[1] + 1.0f - in[3];
  out[2] = in[2];
  out[3] = 1.0f;
}

const float* TerrainSineTable() {
  // Built on the first call; the returned pointer stays valid for later calls.
  static const struct Table {
    float v[256];
    Table() {
      for (int i = 0; i < 256; i++) v[i] = static_cast<float>(std::sin(i * 6.283185307179586 / 256.0));
    }
  } table;
  return table.v;
}

void ResolveClutterNames(ClutterName* names, int count, const std::function<int(const char* name)>& find) {
  for (int i = 0; i < count; i++) {
    if (!names[i].name || !names[i].name[0]) continue;
    const int index = find(names[i].name);
    // To drop indices from an earlier lookup, call ResetClutterNames first.
    if (index >= 0) names[i].clutter = index;
  }
}

void ResetClutterNames(ClutterName* names, int count) {
  for (int i = 0; i < count; i++) names[i].clutter = -1;
}

bool IsLowClutter(float modelHeight) { return modelHeight < 0.1f; }

ClutterMapPlan PlanClutterMap(const ClutterName* names, int count, float terrainCell, float clutterCell,
                              const std::function<float(int clutter)>& height) {
  ClutterMapPlan plan;
  float highest = 0.0f;
  for (int i = 0; i < count; i++) {
    const int index = names[i].clutter;
    if (index < 0) continue;
    const float h = height(index);
    if (h < 0.0f) continue;  // no such type
    plan.made = true;
    // The order of the names matters: indices 2 then 5 give 71, 5 then 2 give 167.
    plan.hash = plan.hash * 33u + static_cast<uint32_t>(index);
    if (h > highest) highest = h;
  }
  if (!plan.made) return plan;
  const double cells = clutterCell > 0.0f ? std::floor(static_cast<double>(terrainCell) / clutterCell + 0.5) : 0.0;
  // The range is checked before the cast; outside it the grid side is 0 while `made` stays true.
  plan.cells = cells > 0.0 && cells < 65536.0 ? static_cast<int>(cells) : 0;
  plan.textured = highest > 0.1f;
  return plan;
}

void ClutterTextureSize(int mapWidth, int mapHeight, int& width, int& height, int& levels) {
  width = RoundUpToPowerOfTwo(3 * mapWidth);
  height = RoundUpToPowerOfTwo(3 * mapHeight);
  const int larger = width > height ? width : height;
  // A 50 x 20 map needs 150 x 60, rounded up to 256 x 64, which gives 8 levels.
  levels = 0;
  while ((1 << (levels + 1)) <= larger) levels++;
}

void SampleHeightLevels(int r, int c, int k, const std::function<float(int r, int c)>& at, float out[3]) {
  if (k < 0) k = 0;
  if (k > 2) k = 2;
  out[0] = at(r, c);
  for (int i = k < 1 ? 1 : k; i <= 2; i++) {
    const int step = 1 << i;
    // Rounds down to the cell corner: r = 5 with step 4 gives r0 = 4 and f = 0.25. The far corners
    // lie a full step on, so `at` must answer beyond the point itself.
    const int r0 = r & ~(step - 1), c0 = c & ~(step - 1);
    const float a = at(r0, c0), b = at(r0 + step, c0), cc = at(r0, c0 + step), d = at(r0 + step, c0 + step);
    const float f = static_cast<float>(r - r0) / step, g = static_cast<float>(c - c0) / step;
    // The cell is split along the diagonal from b to cc, where both formulas agree, so the height
    // has no jump there.
    out[i] = f + g <= 1.0f ? a + (b - a) * f + (cc - a) * g : b + cc - d + (d - b) * g + (d - cc) * f;
  }
  // Runs last because it also replaces the grid value in out[0] when k is above 0.
  for (int i = 0; i < k; i++) out[i] = out[k];
}

bool AcceptsLandscapeObject(const Object* object, float distance2, const LandscapeObjectFilter& filter) {
  if (!object || !(static_cast<int>(object->GetKind()) & filter.kindMask)) return false;
  if (filter.radiusTest) {
    const LODShape* shape = object->GetShape();
    // Without a model the reach is 0, so only a squared distance of 0 passes.
    const float reach = (shape ? shape->BoundingSphere() : 0.0f) * object->RenderVisualState().Scale();
    if (distance2 > reach * reach) return false;
  }
  return object != filter.ignored;
}

bool IsSingleLevelClass800Texture(int levels, uint32_t wantedFormat, uint32_t format, bool isDefaultTexture) {
  constexpr uint32_t kClassBits = 0xF00, kClass = 0x800;
  return levels == 1 && (wantedFormat & kClassBits) == kClass && (format & kClassBits) == kClass && !isDefaultTexture;
}

bool GLandscapeRecordsDrawing = false;

void FlushLandscapeDrawing(DrawCommandBuffer& buffer, int count, int level, int levelLimit) {
  Engine* engine = TheEngine;
  if (!engine) return;
  if (GLandscapeRecordsDrawing) {
    engine->BeginRecordedDrawing(level + 1 < levelLimit ? level + 1 : levelLimit, count);
    engine->SubmitRecordedDrawing(buffer);
    engine->EndRecordedDrawing();
    buffer.Clear();
    return;
  }
  // The buffer is left as it is on this path.
  engine->EndRecordedDrawing();
}

// ---- Terrain materials

void MergeTerrainMaterials(TexMaterial& first, TexMaterial& second) {
  // Asking for the shader loads a material that is not loaded yet.
  if (second.GetPixelShaderID() == PSTerrainX && first.GetPixelShaderID() == PSTerrainX) {
    for (int stage = 3; stage + 1 <= 14; stage += 2) {
      // A texture already in the first material wins over the second's.
      if (first.GetStageTexture(stage)) continue;
      first.StageRef(stage) = second.GetStage(stage);
      first.StageRef(stage + 1) = second.GetStage(stage + 1);
      // Only ever raised, since a filled pair may lie below stages already in use.
      if (first.LastStage() < stage + 1) first.SetLastStage(stage + 1);
    }
  }
  const uint32_t flags = second.GetRenderFlags() | first.GetRenderFlags();
  for (int bit = 0; bit < 32; bit++) {
    // Flags are only switched on, so those of the first material survive.
    if (flags >> bit & 1u) first.SetRenderFlag(static_cast<RenderFlag>(bit), true);
  }
}

void OverrideTerrainTexture(TexMaterial& material, Texture* texture, Texture* fallback) {
  if (!material.IsLoaded()) material.Load();
  material.SetRenderFlag(RFLandShadow, true);  // the flag of value 4
  material.SetStageTexture(2, texture ? texture : fallback);
  for (int stage = 0; stage <= material.LastStage(); stage++) {
    if (Texture* t = material.GetStageTexture(stage)) t->ReloadIfModified();
  }
}

void SetSkyLayerMaterial(LODShape* layer, TexMaterial& material, Texture* a, Texture* b, float x) {
  if (!layer || layer->NLevels() == 0) return;
  material.SetStageTexture(1, b);
  // The colours are set together, so the others are read back unchanged; x = 0.25 gives a diffuse
  // alpha of 0.75.
  material.SetColors(material.GetEmissive(), material.GetAmbient(), Color(1.0f, 1.0f, 1.0f, 1.0f - x),
                     material.GetForcedDiffuse(), material.GetSpecular(), material.GetSpecularPower());
  for (int level = 0; level < layer->NLevels(); level++) {
    Shape* shape = layer->GetLevelLocked(level);
    if (!shape) continue;
    for (int i = 0; i < shape->NSections(); i++) {
      shape->Sections()[i].texture = a;
      shape->Sections()[i].material = &material;
    }
  }
}

// ---- Ground-clutter cache

void clutter_routines::GroundClutterCache::Insert(GroundClutterItem* item) {
  if (!item) return;
  items_.Add(Ref<GroundClutterItem>(item));
  int instances = 0;
  for (int i = 0; i < item->instances.Size(); i++) instances += item->instances[i];
  // 10 positions and instance counts of 3 and 2 give 64 + 120 + 240 = 424 bytes.
  const int estimate = kFixedBytes + kBytesPerPosition * item->positions + kBytesPerInstance * instances;
  for (Total& total : totals_) {
    total.bytes += estimate;
    total.items++;
  }
  item->estimate = estimate;
  item->frame = frame_;
}

// ---- Drawing order

int CompareDrawOrder(const DrawSortEntry& a, const DrawSortEntry& b) {
  const bool aFirst = (a.flags & 0x80000000u) != 0, bFirst = (b.flags & 0x80000000u) != 0;
  if (aFirst != bFirst) return aFirst ? -1 : 1;
  const LODShape* aShape = a.object ? a.object->GetShape() : nullptr;
  const LODShape* bShape = b.object ? b.object->GetShape() : nullptr;
  // Also covers two entries without a model; past this point at most one shape is null.
  if (aShape == bShape) return 0;
  const float aValue = aShape ? a.object->GetDrawSortValue() : 0.0f;
  const float bValue = bShape ? b.object->GetDrawSortValue() : 0.0f;
  if (aValue != bValue) return aValue > bValue ? -1 : 1;
  // std::less orders unrelated pointers consistently, which the plain < operator does not
  // guarantee.
  return std::less<const LODShape*>()(aShape, bShape) ? -1 : 1;
}
