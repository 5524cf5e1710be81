// The processor's transform of one model level for drawing in software: camera-space positions
// (four vertices a loop step), clip codes, lighting and the projection to the screen.

#include <algorithm>
#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/matrix4p.hpp"
#include "model/animation_context.hpp"
#include "model/geometry/tl_vertex_table.hpp"
#include "model/materials/tex_material.hpp"
#include "model/shape.hpp"
#include "render_base/light_list.hpp"

namespace {

// The obsolete camera-facing modes of a level's hints.
constexpr uint32_t kFacingModes = 0x3000u;
constexpr uint32_t kPlaneBits = 0x3Fu;
// Lighting: the hint bits of the special modes, the lighting-mode bits and the point-light mode.
constexpr uint32_t kSpecialLighting = 0xFC000u;
// These bits are part of kSpecialLighting, which also has 0x4000 and 0x8000; a level with just
// those two is special without having a lighting mode.
constexpr uint32_t kLightingMode = 0xF0000u;
constexpr uint32_t kPointLightMode = 0x80000u;
// Draw flags and record flags.
constexpr uint32_t kDrawShadow = 0x40u;
constexpr uint32_t kDrawAddAmbient = 0x40000000u;
// Either bit in the draw flags turns all the record's colours black.
constexpr uint32_t kRecordNoLights = 0x80000000u | 0x1u;
constexpr uint32_t kRecordFogInColor = 0x80000u;

// Divides red, green and blue by j = min(1 / a, largest of them) and sets alpha j a (a > 0,
// j > 0); the colour packed.
PackedColor Normalised(Color c) {
  const float a = c.a;
  const float m = std::max(c.r, std::max(c.g, c.b));
  if (a > 0.0f) {
    // Colour times alpha is preserved while the limit 1 / a keeps the new alpha at 1 or below.
    // (0.5, 0.25, 0) with alpha 1 gives j = 0.5 and becomes (1, 0.5, 0) with alpha 0.5. Black or
    // zero-alpha colours pass unchanged.
    const float j = std::min(1.0f / a, m);
    if (j > 0.0f) {
      const float inv = 1.0f / j;
      c.r *= inv;
      c.g *= inv;
      c.b *= inv;
      c.a = j * a;
    }
  }
  return PackedColor(c);
}

}  // namespace

// Starts a draw: ClipAll, Light and the projections work on the positions, flags and hints set
// here, so this has to come first.
void TLVertexTable::Init(const AnimationContext* context, const Shape& level, const Matrix4P& transform) {
  const int n = level.NVertices();
  orHint_ = level.OrHint();
  andHint_ = level.AndHint();
  positions_.Resize(n);
  flags_.Resize(n);
  vertices_.Resize(n);
  projected_ = 0;
  const VertexTableData* data = level.GetData();
  if (!data || n == 0) return;
  // The low bits copied here later limit which clip codes ClipAll may set for the vertex.
  for (int i = 0; i < n; i++) flags_[i] = data->clipFlags[i];
  // Animated positions are taken only if there is exactly one per vertex; otherwise the level's
  // own are used.
  const bool animated = context && context->IsActive() && context->Positions().Size() == n;
  const Vector3* source = animated ? context->Positions().Data() : data->positions.Data();
  if ((orHint_ | andHint_) & kFacingModes) LogMessage("%s", "Obsolete");
  Vector3* out = positions_.Data();
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    out[i] = transform.TransformPoint(source[i]);
    out[i + 1] = transform.TransformPoint(source[i + 1]);
    out[i + 2] = transform.TransformPoint(source[i + 2]);
    out[i + 3] = transform.TransformPoint(source[i + 3]);
  }
  // Handles the one to three vertices left over: for 10 vertices the loop above does 0 to 7 and
  // this one 8 and 9.
  for (; i < n; i++) out[i] = transform.TransformPoint(source[i]);
}

uint32_t TLVertexTable::ClipAll(float nearDist, float farDist, uint32_t mask, uint32_t& andResult) {
  // Starting from the mask lets each vertex remove bits. A plane bit left at the end means that
  // all vertices lie outside that plane, while a returned OR of 0 means that none needs clipping.
  // An empty table gives back the mask itself.
  andResult = mask;
  uint32_t orResult = 0;
  const int n = NVertices();
  if (mask == 0) {
    for (int i = 0; i < n; i++) flags_[i] &= ~kPlaneBits;
    andResult = 0;
    return 0;
  }
  for (int i = 0; i < n; i++) {
    const uint32_t codes = CameraClipCodes(positions_[i], nearDist, farDist);
    const uint32_t old = flags_[i];
    // A code needs the mask, the geometry and the old flag to agree: mask 0x3F, codes 9 and old
    // flags 0x108 give 0x108. Since cleared codes cannot return, testing against another view
    // needs a fresh Init.
    const uint32_t kept = (old & kClipUserAndHints) | (mask & codes & old);
    flags_[i] = kept;
    orResult |= kept & kPlaneBits;
    andResult &= kept & kPlaneBits;
  }
  return orResult;
}

void TLVertexTable::Light(const Color& color, const Matrix4P& transform, const LightList* lights, const Shape& level,
                          uint32_t drawFlags, const TLLightingScene& scene) {
  if (drawFlags & kDrawShadow) {
    LogMessage("%s", "SW TL shadows no longer supported");
    return;
  }
  const VertexTableData* data = level.GetData();
  // Vertices appended beyond the level's own have no normal or UV in the level, so they are not
  // lit here.
  const int n = std::min(NVertices(), level.NVertices());
  if (!data || n == 0) return;
  // The OR and the AND of the hints must both give the mode, which means that all vertices share
  // it.
  const bool pointLights = (orHint_ & kSpecialLighting) && (orHint_ & kLightingMode) == kPointLightMode &&
                           (andHint_ & kLightingMode) == kPointLightMode;
  if ((orHint_ & kSpecialLighting) && !pointLights) LogMessage("%s", "Mixed SW ligting - obsolete");
  const PackedColor opaqueBlack(0xFF000000u);
  if (pointLights) {
    // Small light sources: brightness falls with the distance, scaled to the screen.
    const float f = scene.lightPointFactor;
    Color base = scene.lightPointColor * scene.colorFactors;
    if (drawFlags & kDrawAddAmbient) {
      base.r += scene.ambient.r * 0.5f;
      base.g += scene.ambient.g * 0.5f;
      base.b += scene.ambient.b * 0.5f;
    }
    for (int i = 0; i < n; i++) {
      const Vector3& p = positions_[i];
      const float s = p.z * p.z + (p.y * scene.projectionY) * (p.y * scene.projectionY) +
                      (p.x * scene.projectionX) * (p.x * scene.projectionX);
      // The cap takes over at a squared distance of 9, where 100 / 3 is the same 33.33, so
      // brightness has no jump there.
      const float a = s > 9.0f ? 100.0f / std::sqrt(s) : 33.333332f;
      // With a light-point factor of 1 and a screen size of 640 the bracket is 1, so at distance
      // 200 the result is 0.5. It is passed on as alpha.
      const float b = std::clamp(a * f * (f * scene.screenSize * 0.0015625f), 0.0f, 1.0f);
      TLVertex& v = vertices_[i];
      v.color = Normalised(Color(base.r, base.g, base.b, b));
      v.specular = opaqueBlack;
      v.t[0] = v.t[2] = level.U(i);
      v.t[1] = v.t[3] = level.V(i);
    }
    return;
  }
  MaterialLighting record;
  InitMaterialLighting(record, color);
  InitMaterialLighting(record);
  // Has to follow the two setup calls, because the one taking the colour resets this field to 0.
  record.value = drawFlags;
  if (record.value & kRecordNoLights) {
    const Color black(0.0f, 0.0f, 0.0f, 1.0f);
    record.emissive = record.ambient = record.diffuse = record.specular = record.forcedDiffuse = black;
  }
  // The main light in model space, and its terms prepared from the record.
  Vector3 toLight = transform.Orientation() * scene.toLight;
  // A zero direction stays zero instead of being normalised; the diffuse term is then 0 for every
  // vertex.
  if (toLight.SquareSize() > 0.0f) toLight = toLight.Normalized();
  const Color ambient = record.ambient * scene.ambient;
  const Color diffuse = record.diffuse * scene.diffuse;
  const Color emissive = record.emissive * scene.colorFactor;
  const float lightFactor = (record.value & 0x200000u) ? scene.secondLightFactor : scene.lightFactor;
  // The light list's lights would add their parts here; the list holds no light colours yet.
  (void)lights;
  (void)lightFactor;
  const bool fogInColor = (record.value & kRecordFogInColor) != 0;
  for (int i = 0; i < n; i++) {
    // Normals turned away from the light get no diffuse part rather than a negative one that would
    // darken the ambient.
    const float h = std::max(0.0f, data->normals[i].Get().DotProduct(toLight));
    Color c(diffuse.r * h + ambient.r + emissive.r, diffuse.g * h + ambient.g + emissive.g,
            diffuse.b * h + ambient.b + emissive.b, 1.0f);
    float fog = 1.0f;
    if (scene.fogTable) {
      const Vector3& p = positions_[i];
      const float d2 = p.z * p.z + (p.x * scene.fogFactorX) * (p.x * scene.fogFactorX) +
                       (p.y * scene.fogFactorY) * (p.y * scene.fogFactorY);
      // The table's fog amount becomes visibility: 0 gives 1, 51 gives 0.8 and 255 gives 0.
      fog = 1.0f - static_cast<float>(scene.fogTable(d2)) * (1.0f / 255.0f);
    }
    TLVertex& v = vertices_[i];
    if (fogInColor) {
      // Fog placed in the alpha takes part in the normalisation below; in the other branch the
      // alpha stays 1 and the specular alpha carries the fog.
      c.a = fog;
      v.specular = opaqueBlack;
    } else {
      v.specular = PackedColor(0, 0, 0, ColorToByte(fog));
    }
    v.color = Normalised(c);
    v.t[0] = v.t[2] = level.U(i);
    v.t[1] = v.t[3] = level.V(i);
  }
}

void TLVertexTable::Project(const Projection& p, uint32_t clipFlags) {
  const int n = NVertices();
  const bool clipping = (clipFlags & kPlaneBits) != 0;
  projected_ = n;
  for (int i = 0; i < n; i++) {
    TLVertex& s = vertices_[i];
    // A vertex still marked outside may have a view depth of zero or less, so it gets fixed values
    // instead of the division below.
    if (clipping && (flags_[i] & kPlaneBits)) {
      s.x = s.y = 0.5f;
      s.z = s.rhw = 1.0f;
      continue;
    }
    const Vector3& v = positions_[i];
    const float w = 1.0f / v.z;
    s.x = std::min(std::max(v.x * w * p.scaleX + p.offsetX, p.minX), p.maxX);
    s.y = std::min(std::max(v.y * w * p.scaleY + p.offsetY, p.minY), p.maxY);
    // Depth is linear in 1 / z, not in z: with scale -1 and offset 1, a view depth of 2 gives 0.5
    // and one of 4 gives 0.75.
    s.z = p.scaleZ * w + p.offsetZ;
    s.rhw = w;
  }
}

int TLVertexTable::AddVertex() {
  // The new entry has no hints and no clip codes; the caller fills it in through SetPos, SetClip
  // and SetVertex.
  return Add(Vector3(), 0);
}
