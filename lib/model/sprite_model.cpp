/*
 * Fetches a model from the shape bank and, for a sprite, hands it out only after its level,
 * section and vertex counts have been checked.
 */
#include "model/sprite_model.hpp"

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"

namespace {
constexpr int kSpriteFlag = 64;
}  // namespace

bool LoadSpriteModel(const char* name, int flags, Ref<LODShapeWithShadow>& out, bool asSprite, bool mustExist) {
  // Emptied first, so that each early return leaves no model behind; it is set only once the
  // checks have passed.
  out.Free();
  Ref<LODShapeWithShadow> shape = ShapeBank::Global().New(name, asSprite ? flags | kSpriteFlag : flags);
  if (!shape) return false;
  if (asSprite) {
    if (shape->NLevels() != 1) {
      LogMessage("Error: Model %s cannot be used as a sprite - it has not just one LOD level", name);
      return false;
    }
    const Shape* level = shape->GetLevelLocked(0);
    if (!level || level->NSections() != 1) {
      LogMessage("Error: Model %s cannot be used as a sprite - it has not just 1 section", name);
      return false;
    }
    if (level->NVertices() != 4) {
      LogMessage("Error: Model %s cannot be used as a sprite - it has not just 4 vertices", name);
      return false;
    }
  }
  out = shape;
  return true;
}
