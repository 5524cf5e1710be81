#pragma once

// DrawMatrix: the placement a drawing record hands to the renderer: a 4x3 transform and one
// byte of flags that travel with it. A plain value type.

#include <cstdint>

#include "core/math/matrix4p.hpp"

class DrawMatrix {
public:
  DrawMatrix() = default;
  DrawMatrix(const Matrix4P& transform, uint8_t flags) : transform_(transform), flags_(flags) {}

  const Matrix4P& Transform() const { return transform_; }
  uint8_t Flags() const { return flags_; }

  // This placement's transform times `transform` (applied first), keeping this one's flags.
  DrawMatrix Compose(const Matrix4P& transform) const { return DrawMatrix(transform_ * transform, flags_); }

private:
  Matrix4P transform_ = M4Identity;
  uint8_t flags_ = 0;
};
