// The processor's transform of one model level for drawing in software: camera-space positions
// (four vertices a loop step), clip codes and the projection to the screen.

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/matrix4p.hpp"
#include "model/animation_context.hpp"
#include "model/geometry/tl_vertex_table.hpp"
#include "model/shape.hpp"

namespace {

// The obsolete camera-facing modes of a level's hints.
constexpr uint32_t kFacingModes = 0x3000u;
constexpr uint32_t kPlaneBits = 0x3Fu;

}  // namespace

void TLVertexTable::Init(const AnimationContext* context, const Shape& level, const Matrix4P& transform) {
  const int n = level.NVertices();
  orHint_ = level.OrHint();
  andHint_ = level.AndHint();
  positions_.Resize(n);
  flags_.Resize(n);
  vertices_.Resize(n);
  screen_.Resize(n);
  const VertexTableData* data = level.GetData();
  if (!data || n == 0) return;
  for (int i = 0; i < n; i++) flags_[i] = data->clipFlags[i];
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
  for (; i < n; i++) out[i] = transform.TransformPoint(source[i]);
}

uint32_t TLVertexTable::ClipAll(float nearDist, float farDist, uint32_t mask, uint32_t& andResult) {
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
    const uint32_t kept = (old & kClipUserAndHints) | (mask & codes & old);
    flags_[i] = kept;
    orResult |= kept & kPlaneBits;
    andResult &= kept & kPlaneBits;
  }
  return orResult;
}

void TLVertexTable::Project(const Projection& p, uint32_t clipFlags) {
  const int n = NVertices();
  screen_.Resize(n);
  const bool clipping = (clipFlags & kPlaneBits) != 0;
  for (int i = 0; i < n; i++) {
    Screen& s = screen_[i];
    if (clipping && (flags_[i] & kPlaneBits)) {
      s = Screen{0.5f, 0.5f, 1.0f, 1.0f};
      continue;
    }
    const Vector3& v = positions_[i];
    const float w = 1.0f / v.z;
    s.x = std::min(std::max(v.x * w * p.scaleX + p.offsetX, p.minX), p.maxX);
    s.y = std::min(std::max(v.y * w * p.scaleY + p.offsetY, p.minY), p.maxY);
    s.z = p.scaleZ * w + p.offsetZ;
    s.rhw = w;
  }
}

int TLVertexTable::AddVertex() {
  screen_.Add(Screen());
  return Add(Vector3(), 0);
}
