/*
 * Packs instance transforms, sprites and impact points into plain float arrays laid out as shader
 * registers. The Fill functions advance one output pointer through a buffer that the caller must
 * size for count instances, and a count of 0 writes nothing. ComputeImpactConstants returns its
 * result by value instead.
 */
#include "d3d9/object_instances.hpp"

#include <algorithm>
#include <cmath>

#include "render_base/sprite_frame.hpp"

namespace {

// Three rows of the rotation with the translation relative to `origin` in the last column.
float* PutInstanceMatrixRows(const Matrix4P& m, const Vector3& origin, float* out) {
  const Matrix3& o = m.Orientation();
  const Vector3 t = m.Position() - origin;
  for (int r = 0; r < 3; ++r) {
    *out++ = o.Get(r, 0);
    *out++ = o.Get(r, 1);
    *out++ = o.Get(r, 2);
    *out++ = t[r];
  }
  // The advanced pointer lets the callers append colour values or the next instance directly.
  return out;
}

}  // namespace

void FillInstanceTransforms(const InstanceRecord* instances, int count, const Vector3& origin, float* out) {
  for (int i = 0; i < count; ++i) {
    const InstanceRecord& in = instances[i];
    out = PutInstanceMatrixRows(in.transform, origin, out);
    *out++ = in.color.r;
    *out++ = in.color.g;
    *out++ = in.color.b;
    *out++ = in.color.a;
    for (int k = 0; k < 4; ++k) *out++ = in.lightFactor;
  }
}

void FillInstanceMatrices(const InstanceRecord* instances, int count, const Vector3& origin, float* out) {
  for (int i = 0; i < count; ++i) out = PutInstanceMatrixRows(instances[i].transform, origin, out);
}

void FillSpriteInstances(const SpriteInstanceValues* sprites, int count, const Vector3& origin, float* out) {
  for (int i = 0; i < count; ++i) {
    const SpriteInstanceValues& s = sprites[i];
    const Vector3 p = s.position - origin;
    *out++ = p.x;
    *out++ = p.y;
    *out++ = p.z;
    *out++ = s.oriented ? s.size : -s.size;
    *out++ = s.color.r;
    *out++ = s.color.g;
    *out++ = s.color.b;
    *out++ = s.color.a;
    const SpriteFrame cell = SpriteFrameCell(s.columns, s.row, s.frames, s.phase);
    *out++ = cell.u;
    *out++ = cell.v;
    *out++ = cell.step;
    *out++ = s.fourth;
  }
}

ImpactConstants ComputeImpactConstants(const ImpactPoint* points, int count, int listLength, uint32_t now,
                                       bool thermal, const Color& light) {
  ImpactConstants c;
  c.n = std::clamp(std::min(count, listLength), 0, kMaxImpactPoints);
  for (int k = 0; k < c.n; ++k) {
    // The newest points sit at the end of the list: with 20 entries and n = 14 the loop reads
    // indices 6 to 19.
    const ImpactPoint& p = points[listLength - c.n + k];
    const int rank = count - c.n + 1 + k;
    // Older points shrink once the total grows. With count 4 the ranks 1 to 4 give g = 0.5, 1, 1,
    // 1, and dividing by 0.25 makes the first radius half as large.
    const float g = std::min(1.0f, 2.0f * static_cast<float>(rank) / static_cast<float>(count));
    c.points[k][0] = p.position.x;
    c.points[k][1] = p.position.y;
    c.points[k][2] = p.position.z;
    c.points[k][3] = p.invRadius2 / (g * g);
    // Unsigned subtraction stays right when the millisecond counter wraps. An age of 30000 gives
    // 0.5; from 60000 on it is 0.
    const uint32_t age = now - p.time;
    c.ages[k][0] = age < 60000 ? 1.0f - static_cast<float>(age) / 60000.0f : 0.0f;
  }
  if (thermal) {
    for (float& v : c.colour) v = 1.0f;
  } else {
    c.colour[0] = light.r;
    c.colour[1] = light.g;
    c.colour[2] = light.b;
    c.colour[3] = light.a;
  }
  return c;
}
