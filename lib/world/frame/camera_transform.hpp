#pragma once

// Helpers of frame preparation for camera transforms.

#include "core/math/matrix4p.hpp"

// Keeps a camera transform orthonormal: axes whose squared lengths all lie within 0.1 of 1 are
// kept, an axis shorter than that (squared length below 0.1) gives the identity orientation,
// anything else is rebuilt from the direction and up axes.
void OrthonormalizeCameraTransform(Matrix4P& transform);
