/*
 * Checks where an entity's world transform comes from: its own state while it stands alone, its
 * carrier's once it has one, and the identity after that carrier is destroyed.
 */
#include <gtest/gtest.h>

#include "entity/entity.hpp"
#include "entity/entity_kinds.hpp"

namespace {

TEST(TransformInState, ContainedEntitiesTakeTheirContainers) {
  Ref<EntityType> type = new EntityPlainType("box");
  Ref<Entity> crate = new Entity(type);
  Ref<Entity> truck = new Entity(type);
  crate->SetPosition(Vector3(1, 2, 3));
  truck->SetPosition(Vector3(10, 0, 20));
  // The same crate state is passed in every call, so later changes in the result come from the
  // carrier alone.
  const ObjectVisualState& state = *crate->GetVisualState();
  EXPECT_EQ(crate->GetTransformInState(state).Position(), Vector3(1, 2, 3));
  EXPECT_EQ(crate->GetInvTransformInState(state).Position(), Vector3(-1, -2, -3));
  crate->SetCarrier(truck);
  // The carrier's transform replaces the crate's own (1, 2, 3); the two are not combined into (11,
  // 2, 23).
  EXPECT_EQ(crate->GetTransformInState(state).Position(), Vector3(10, 0, 20));
  EXPECT_EQ(crate->GetInvTransformInState(state).Position(), Vector3(-10, 0, -20));
  // A plain object answers its state's transform.
  Ref<Object> rock = new Object(nullptr, 1, ObjectId(), true);
  rock->SetPosition(Vector3(5, 0, 5));
  EXPECT_EQ(rock->GetTransformInState(*rock->GetVisualState()).Position(), Vector3(5, 0, 5));
  // The container gone: the identity.
  truck.Free();
  // The crate's link does not keep the truck alive, and the crate does not fall back to its own
  // position.
  EXPECT_EQ(crate->GetTransformInState(state).Position(), Vector3(0, 0, 0));
  EXPECT_EQ(crate->GetInvTransformInState(state).Orientation().Direction(), Vector3(0, 0, 1));
}

}  // namespace
