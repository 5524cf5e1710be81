// The fixed box a soldier presents to simple collision tests: standing or lying by the posture
// of his current move, grown by the moves' bounding sphere.

#include "soldier/soldier.hpp"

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
