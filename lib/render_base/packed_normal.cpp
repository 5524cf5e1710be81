/*
 * Packing scales, bounds, rounds and masks each component into its field; reading sign-extends the
 * field and scales it back, so the two negations cancel.
 */
#include "render_base/packed_normal.hpp"

namespace {

int ClampPackedField(int v) { return v < -511 ? -511 : v > 511 ? 511 : v; }

// A field of 0x201 is 513, which reads back as 513 - 1024 = -511.
int SignExtendPackedField(uint32_t field) {
  const int v = static_cast<int>(field & 0x3FF);
  return v >= 512 ? v - 1024 : v;
}

}  // namespace

uint32_t PackedNormal::Pack(const Vector3& v) {
  uint32_t result = 0;
  for (int axis = 0; axis < 3; axis++) {
    // Components beyond the float trick's range clamp anyway: bound them first.
    float c = v[axis] * -511.0f;
    c = c > 1024.0f ? 1024.0f : c < -1024.0f ? -1024.0f : c;
    const int field = ClampPackedField(ToIntFast(c));
    // The mask drops the sign bits above bit 9, which would otherwise spill into the higher
    // fields.
    result |= (static_cast<uint32_t>(field) & 0x3FF) << (10 * axis);
  }
  return result;
}

int PackedNormal::Field(int axis) const { return SignExtendPackedField(value_ >> (10 * axis)); }

Vector3 PackedNormal::Get() const {
  return Vector3(-static_cast<float>(Field(0)) * kUnpack, -static_cast<float>(Field(1)) * kUnpack,
                 -static_cast<float>(Field(2)) * kUnpack);
}

PackedNormal PackedNormal::Mirrored() const {
  const Vector3 v = Get();
  return PackedNormal(Vector3(-v.x, v.y, -v.z));
}
