/*
 * Extrapolates an entity's visual state by dt on a clone, leaving the current state as it was.
 */
#include "vehicles/predict_visual_state.hpp"

#include "entity/entity.hpp"

Ref<EntityVisualState> PredictVisualState(const Entity& entity, float dt) {
  const EntityVisualState& current = entity.CurrentState();
  Ref<EntityVisualState> state(static_cast<EntityVisualState*>(current.Clone()));
  const Matrix3& r = current.Orientation();
  Matrix3 omega;
  omega.SetCrossProduct(entity.AngularVelocity());
  Matrix3 turned = r + omega * r * dt;
  turned.SetDirectionAndUp(turned.Direction(), turned.Up());
  const LODShape* shape = entity.GetShape();
  const Vector3 c = shape ? shape->CenterOfMass() : Vector3();
  Matrix4P t = current.Transform();
  t.SetOrientation(turned);
  // The turn is about the centre of mass, so the origin shifts by r * c - turned * c to
  // compensate.
  t.SetPosition(current.Position() + current.Speed() * dt + (r * c - turned * c));
  state->SetTransform(t);
  return state;
}
