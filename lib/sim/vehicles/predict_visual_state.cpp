/*
 * Both entry points first take a full copy of the entity's current state and then let one shared
 * helper overwrite the copy's transform, so the entity itself is not moved. They differ only in
 * whether the copy is newly allocated or put into storage the caller keeps.
 */
#include "sim/vehicles/predict_visual_state.hpp"

#include "entity/entity.hpp"

namespace {

// The current transform extrapolated dt seconds ahead, written into state.
void Extrapolate(const Entity& entity, float dt, EntityVisualState& state) {
  const EntityVisualState& current = entity.CurrentState();
  const Matrix3& r = current.Orientation();
  Matrix3 omega;
  omega.SetCrossProduct(entity.AngularVelocity());
  Matrix3 turned = r + omega * r * dt;
  turned.SetDirectionAndUp(turned.Direction(), turned.Up());
  const LODShape* shape = entity.GetShape();
  const Vector3 c = shape ? shape->CenterOfMass() : Vector3();
  Matrix4P t = current.Transform();
  t.SetOrientation(turned);
  // The last term makes up for turning about the model's origin, so the centre of mass moves by
  // the speed alone.
  t.SetPosition(current.Position() + current.Speed() * dt + (r * c - turned * c));
  state.SetTransform(t);
}

}  // namespace

Ref<EntityVisualState> PredictVisualState(const Entity& entity, float dt) {
  Ref<EntityVisualState> state(static_cast<EntityVisualState*>(entity.CurrentState().Clone()));
  Extrapolate(entity, dt, *state);
  return state;
}

EntityVisualState& PredictVisualStateInto(const Entity& entity, float dt, Ref<EntityVisualState>& reuse) {
  const EntityVisualState& current = entity.CurrentState();
  // Anyone else holding the state would see it change under them, hence the count of exactly one.
  if (reuse && reuse->RefCounter() == 1 && &reuse->GetClassToken() == &current.GetClassToken()) {
    reuse->Copy(current);
  } else {
    reuse = Ref<EntityVisualState>(static_cast<EntityVisualState*>(current.Clone()));
  }
  Extrapolate(entity, dt, *reuse);
  return *reuse;
}
