#include "world/frame/frame_landscape.hpp"

#include "terrain/landscape.hpp"

float LandscapeFrameAdaptor::SurfaceY(float x, float z) const { return landscape_ ? landscape_->SurfaceY(x, z) : 0.0f; }
