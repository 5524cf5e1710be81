#pragma once

// The loader of sprite models: single-face models that effects draw facing the camera (smoke and
// fire cloudlets). It lives beside the shape bank so that every library that draws effects
// reaches it.
//
// Main thread only (the shape bank's rule).

#include "core/containers/ref_count.hpp"

class LODShapeWithShadow;

// Loads the model through the shape bank (flags plus 64 as a sprite). As a sprite a model must
// have exactly one level with one section and four vertices: any other is reported and refused
// (false, the reference left empty). mustExist is passed for the callers' sake: a missing file
// is the bank's to report.
bool LoadSpriteModel(const char* name, int flags, Ref<LODShapeWithShadow>& out, bool asSprite, bool mustExist);
