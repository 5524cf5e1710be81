// The fixed box a soldier presents to simple collision tests: standing or lying by the posture
// of his current move, grown by the moves' bounding sphere; and the geometry level reshaped per
// move by the move's collision shape.

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/animation_context.hpp"
#include "model/convex_component.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "sim/soldier/soldier.hpp"

float Man::GetCollisionBox(Vector3& centre, Vector3& boxMin, Vector3& boxMax) {
  const ManType* type = GetManType();
  const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
  const MoveBlend& blend = MovesBlend();
  const ActionMap* map = graph ? graph->GetMoveActionMap(blend.primary.move.id) : nullptr;
  const int posture = map ? map->upDegree : Moves().GetDefaultUpDegree();
  // Lying postures (and the dead) use the low box, but not while moves are still queued: the
  // soldier may be on his way up.
  const bool low = (posture == 0 || (posture >= 2 && posture <= 5)) && Moves().GetQueue().Size() == 0;
  const float top = low ? 0.48f : 1.14f;
  centre = Vector3(0.0f, low ? 0.35f : 0.9f, 0.0f);
  boxMin = Vector3(-0.48f, -0.06f, -0.69f);
  boxMax = Vector3(0.48f, top, 0.63f);
  float b = 0.0f;
  if (graph) {
    const MoveInfoMan* primary = static_cast<const MoveInfoMan*>(graph->GetMoveInfo(blend.primary.move.id));
    const MoveInfoMan* secondary = static_cast<const MoveInfoMan*>(graph->GetMoveInfo(blend.secondary.move.id));
    const float f = blend.factor;
    b = (primary ? primary->boundingSphere : 0.0f) * f +
        (f < 1.0f && secondary ? secondary->boundingSphere * (1.0f - f) : 0.0f);
  }
  if (b <= 1.0f) return 1.0f;
  const Vector3 grow = (boxMax - boxMin) * ((b - 1.0f) * 0.5f);
  boxMin = boxMin - grow;
  boxMax = boxMax + grow;
  return b;
}

namespace {

// The number a convex component's selection name ends in ("Component07": 7); -1 without one.
int CollisionComponentNumber(const ConvexComponent& component) {
  const char* name = component.GetName().CStr();
  const size_t length = std::strlen(name);
  size_t start = length;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(name[start - 1]))) start--;
  if (start == length) return -1;
  return std::atoi(name + start);
}

}  // namespace

void ManType::InitCollisionMapping(const LODShape* model) {
  collisionVertexMap.Clear();
  collisionComponentMap.Clear();
  legsComponents.Clear();
  const Shape* geometry = model ? model->GeometryLevel() : nullptr;
  const MovesTypeMan* graph = GetMovesType();
  if (!geometry || !graph) return;
  const CollisionPattern& pattern = graph->GetCollisionPattern();
  const char* modelName = model->GetName().CStr();
  for (int i = 0; i < pattern.vertices.Size(); i++) {
    const int sel = geometry->FindNamedSel(pattern.vertices[i].CStr());
    const NamedSelection* found = sel >= 0 ? &geometry->NamedSelections()[sel] : nullptr;
    if (!found || found->Points().Size() == 0) {
      LogMessage("Wrong vertex mapping for person collision geometry found in %s. Selection %s not found", modelName,
                 pattern.vertices[i].CStr());
      collisionVertexMap.Add(-1);
    } else {
      collisionVertexMap.Add(found->Points()[0]);
    }
  }
  const ConvexComponents* components = model->GetConvexComponents(model->FindGeometryLevel());
  const auto indexOf = [components](int number) {
    for (int c = 0; components && c < components->Size(); c++) {
      if (CollisionComponentNumber(*(*components)[c]) == number) return c;
    }
    return -1;
  };
  for (int i = 0; i < pattern.components.Size(); i++) {
    const int index = indexOf(pattern.components[i]);
    if (index < 0) {
      LogMessage("Wrong geometry convex component mapping  for person collision geometry found in %s. Convex "
                 "component number %d. not found",
                 modelName, pattern.components[i]);
    }
    collisionComponentMap.Add(index);
  }
  if (const int legs = indexOf(1); legs >= 0) legsComponents.Add(legs);
}

void Man::Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) {
  const ManType* type = GetManType();
  LODShape* shape = GetShape();
  const bool shaped = type && (type->collisionVertexMap.Size() > 0 || type->collisionComponentMap.Size() > 0);
  if (shaped && shape && level >= 0 && level == shape->FindGeometryLevel()) {
    if (!engineSkinned) AnimateCollisionGeometry(context, level);
    return;
  }
  // His land contact points stay where the model has them, at his feet: posed by the skeleton
  // they would follow the pelvis down as he crouches or lies and lift him off the ground.
  if (shape && level >= 0 && level == shape->FindLandContactLevel()) return;
  ApplyWoundTextures(context, level, distance2);
  AnimateLevelBounds(context, level);
  EntityAI::Animate(context, level, engineSkinned, parent, distance2);
}

void Man::AnimateCollisionGeometry(AnimationContext& context, int level) {
  const ManType* type = GetManType();
  LODShape* shape = GetShape();
  const Shape* geometry = shape ? shape->GetLevelLocked(level) : nullptr;
  if (!type || !geometry) return;
  const ConvexComponents* components = shape->GetConvexComponents(level);
  const MovesTypeMan* graph = type->GetMovesType();
  const MoveInfoMan* move =
      graph ? static_cast<const MoveInfoMan*>(graph->GetMoveInfo(MovesBlend().primary.move.id)) : nullptr;
  if (!move) {
    // No move: no contact test sees any part of him.
    context.Init(*geometry, components, true);
    for (int c = 0; components && c < components->Size(); c++) context.DisableComponent(c);
    return;
  }
  if (safeCollisionEnabled && useSafeCollision && move->collisionShapeSafe) {
    move->ApplyCollisionShape(context, *geometry, components, type->collisionVertexMap, type->collisionComponentMap,
                              true);
  } else {
    useSafeCollision = move->ApplyCollisionShape(context, *geometry, components, type->collisionVertexMap,
                                                 type->collisionComponentMap, false);
  }
  // The lower body follows the ground under him.
  context.Init(*geometry, components, true);
  AutoArray<Vector3>& positions = context.Positions();
  for (int i = 0; components && i < type->legsComponents.Size(); i++) {
    const int c = type->legsComponents[i];
    if (c < 0 || c >= components->Size() || !context.IsComponentEnabled(c)) continue;
    const IndexSelection& points = (*components)[c]->Points();
    for (int k = 0; k < points.Size(); k++) {
      const int v = points[k];
      if (v >= 0 && v < positions.Size()) positions[v] = legsTransform * positions[v];
    }
  }
  // The contact tests clip by the face planes: they and the bounds are made again from the
  // positions the shape gave, or a reshaped level would be tested by the planes of its rest
  // pose. (The components keep the on and off the shape gave them.)
  context.InvalidatePlanes(*geometry);
  context.RecalculatePlanes(*geometry);
}
