#include "render_base/surface_info.hpp"

#include <utility>

void TextureSampler::AddLevel(Level level) {
  if (GetLevelCount() < kMaxLevels) levels_.push_back(std::move(level));
}

float SurfaceInfo::GetEnvironmentWeight(int index) const {
  return index >= 0 && index < kEnvironmentCount ? environmentWeights_[index] : 0.0f;
}

SurfaceInfo* EmptySurfaceInfo() {
  // Never freed: textures point at it without a reference and may outlive the statics.
  static SurfaceInfo* surface = [] {
    auto* s = new SurfaceInfo();
    s->AddRef();
    return s;
  }();
  return surface;
}
