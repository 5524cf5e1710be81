#include "world/frame/frame_landscape.hpp"

#include "terrain/landscape.hpp"

float LandscapeFrameAdaptor::SurfaceY(float x, float z) const { return landscape_ ? landscape_->SurfaceY(x, z) : 0.0f; }

bool LandscapeFrameAdaptor::PreloadAround(const Vector3& position, float radius, float budget, float quality,
                                          const Object* exclude) {
  // The quality and the excluded object concern the entities' models, which the world checks
  // itself; the landscape waits for its cells, their models, textures and the sky.
  if (!landscape_) return true;
  return landscape_->PreloadData(position, radius, budget, 3.4028235e38f, 0.0);
}
