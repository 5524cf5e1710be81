#pragma once

// The line shape: a one-level model of a single two-point face from (0, 0, 0) to (0, 0, 1),
// which diagnostics stretch and place to draw lines in the scene.

#include "core/containers/ref_count.hpp"

class LODShapeWithShadow;
class Texture;

// A new shape; the face takes the texture (may be null).
Ref<LODShapeWithShadow> BuildLineShape(Texture* texture);
