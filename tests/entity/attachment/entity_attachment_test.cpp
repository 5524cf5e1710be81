// Entity attachment: the parent and child links, cycles refused, re-attaching and detaching,
// and a child following its parent's state.

#include <gtest/gtest.h>

#include <cmath>

#include "entity/entity.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

// Counts its steps.
class StepEntity : public Entity {
public:
  StepEntity() : Entity(new EntityType("Crate")) {}
  void Simulate(float deltaT, int precision) override { steps++; }
  int steps = 0;
};

Ref<StepEntity> Make() { return Ref<StepEntity>(new StepEntity()); }

TEST(EntityAttachment, AttachingBackAlongTheChainIsRefused) {
  Ref<StepEntity> a = Make(), b = Make(), c = Make();
  a->AttachTo(b);
  b->AttachTo(c);
  c->AttachTo(a);  // a -> b -> c -> a would close the chain
  b->AttachTo(a);
  EXPECT_EQ(a->GetAttachedTo(), b.GetRef());
  EXPECT_EQ(b->GetAttachedTo(), c.GetRef());
  EXPECT_FALSE(c->IsAttached());
  EXPECT_EQ(c->GetAttachedObjects().Size(), 1);
  EXPECT_EQ(a->GetAttachedObjects().Size(), 0);
  // Attaching to itself is the shortest cycle.
  c->AttachTo(c);
  EXPECT_FALSE(c->IsAttached());
}

// Lists read from a damaged save can hold a child among its own children: stepping ends.
TEST(EntityAttachment, AChildListedUnderItselfStepsABoundedChain) {
  Ref<StepEntity> parent = Make(), child = Make();
  child->AttachTo(parent);
  child->AddAttached(child);
  parent->SimulateAttached(0.1f);
  EXPECT_GT(child->steps, 1);
  EXPECT_LE(child->steps, 256);
}

TEST(EntityAttachment, ReattachingMovesTheChildBetweenParentsOnce) {
  Ref<StepEntity> child = Make(), first = Make(), second = Make();
  child->AttachTo(first, Vector3(1, 0, 0), 2);
  Matrix3 turned;
  turned.SetRotationY(1.0f);
  child->SetAttachOrientation(turned);
  // The same parent again: only offset and memory point change.
  child->AttachTo(first, Vector3(0, 2, 0), 5);
  EXPECT_EQ(child->GetAttachOrientation(), turned);
  EXPECT_EQ(child->GetAttachedOffset(), Vector3(0, 2, 0));
  EXPECT_EQ(child->GetAttachedMemPointIndex(), 5);
  EXPECT_EQ(first->GetAttachedObjects().Size(), 1);
  // Another parent: out of the first list, once into the second, orientation reset.
  child->AttachTo(second, Vector3(0, 0, 3), -1);
  child->AttachTo(second, Vector3(0, 0, 3), -1);
  EXPECT_EQ(first->GetAttachedObjects().Size(), 0);
  ASSERT_EQ(second->GetAttachedObjects().Size(), 1);
  EXPECT_EQ(second->GetAttachedObjects()[0].GetLink(), child.GetRef());
  EXPECT_EQ(child->GetAttachOrientation(), M3Identity);
  second->RemoveAttached(first);  // not listed: nothing happens
  EXPECT_EQ(second->GetAttachedObjects().Size(), 1);
}

TEST(EntityAttachment, AttachingToNothingDetachesOrOnlyStoresTheOffset) {
  Ref<StepEntity> child = Make(), parent = Make(), free = Make();
  child->AttachTo(parent, Vector3(1, 2, 3), 7);
  child->AttachTo(nullptr, Vector3(9, 9, 9), 3);
  EXPECT_FALSE(child->IsAttached());
  EXPECT_EQ(parent->GetAttachedObjects().Size(), 0);
  EXPECT_EQ(child->GetAttachedOffset(), Vector3(1, 2, 3));
  EXPECT_EQ(child->GetAttachedMemPointIndex(), 7);
  free->AttachTo(nullptr, Vector3(4, 5, 6), 3);
  EXPECT_EQ(free->GetAttachedOffset(), Vector3(4, 5, 6));
  EXPECT_EQ(free->GetAttachedMemPointIndex(), 3);
}

TEST(EntityAttachment, AParentThatIsNoEntityIsReportedAndTakenAsNone) {
  test_support::RecordingFrameFunctions log;
  Ref<StepEntity> child = Make(), parent = Make();
  child->AttachTo(parent);
  Ref<Object> plain(new Object());
  child->AttachTo(plain, Vector3(1, 0, 0), 0);
  EXPECT_FALSE(child->IsAttached());
  EXPECT_EQ(parent->GetAttachedObjects().Size(), 0);
  EXPECT_TRUE(log.AnyContains("Cannot attach to"));
  EXPECT_TRUE(log.AnyContains("entity needed"));
}

TEST(EntityAttachment, ChildrenFollowTheParentAndAreSteppedByIt) {
  Ref<StepEntity> parent = Make(), child = Make(), grandchild = Make();
  Matrix3 turned;
  turned.SetRotationY(1.5707964f);
  parent->SetTransform(Matrix4P(turned, Vector3(100, 0, 50)));
  parent->SetSpeed(Vector3(5, 0, 0));
  child->AttachTo(parent, Vector3(0, 0, 2));
  grandchild->AttachTo(child, Vector3(0, 1, 0));
  parent->SimulateAttached(0.1f);
  EXPECT_EQ(child->steps, 1);
  EXPECT_EQ(grandchild->steps, 1);
  // 2 m ahead along the parent's direction, which points along +x after the turn.
  const Vector3 ahead = turned * Vector3(0, 0, 2);
  EXPECT_NEAR(child->Position().x, 100 + ahead.x, 1e-4f);
  EXPECT_NEAR(child->Position().z, 50 + ahead.z, 1e-4f);
  EXPECT_NEAR(grandchild->Position().y, 1.0f, 1e-4f);
  EXPECT_NEAR(grandchild->Position().x, child->Position().x, 1e-4f);
  // Each child places its own children before it takes its parent's speed, so the speed
  // reaches one level further down with each step.
  EXPECT_EQ(child->Speed(), Vector3(5, 0, 0));
  EXPECT_EQ(grandchild->Speed(), Vector3(0, 0, 0));
  parent->SimulateAttached(0.1f);
  EXPECT_EQ(grandchild->Speed(), Vector3(5, 0, 0));
  // A child whose parent is gone stays where it was.
  const Vector3 before = child->Position();
  parent.Free();
  child->UpdateAttachedPosition(0.1f);
  EXPECT_EQ(child->Position(), before);
  EXPECT_FALSE(child->IsAttached());
}

// Counts its steps and then steps as a plain entity does.
class PlainStepEntity : public Entity {
public:
  PlainStepEntity() : Entity(new EntityType("Crate")) {}
  void Simulate(float deltaT, int precision) override {
    steps++;
    Entity::Simulate(deltaT, precision);
  }
  int steps = 0;
};

TEST(EntityAttachment, TheParentsOwnStepStepsEachMemberOfTheChainOnce) {
  Ref<Entity> parent(new Entity(new EntityType("Truck")));
  Ref<PlainStepEntity> child(new PlainStepEntity()), grandchild(new PlainStepEntity());
  parent->SetPosition(Vector3(10, 0, 0));
  child->AttachTo(parent, Vector3(0, 2, 0));
  grandchild->AttachTo(child, Vector3(1, 0, 0));
  child->SetSimulationTime(0.3f);
  parent->SimulateStep(0.1f, 0);
  EXPECT_EQ(child->steps, 1);
  EXPECT_EQ(grandchild->steps, 1);
  EXPECT_EQ(child->GetSimulationTime(), 0.0f);
  EXPECT_NEAR((child->Position() - Vector3(10, 2, 0)).Size(), 0.0f, 1e-5f);
  EXPECT_NEAR((grandchild->Position() - Vector3(11, 2, 0)).Size(), 0.0f, 1e-5f);
}

}  // namespace
