// The shot stand-ins are header-only but for the drawing test.
#include "effects/shot.hpp"

#include "entity/drawing/draw_services.hpp"

namespace {
// Shots farther than 400 m from the camera are not drawn.
constexpr float kShotDrawDistance2 = 400.0f * 400.0f;
}  // namespace

int Shot::IsDrawable() const {
  if (!HasShape()) return 0;
  const Vector3 camera = GObjectDrawServices().CameraPosition();
  return (Position() - camera).SquareSize() <= kShotDrawDistance2 ? 1 : 0;
}
