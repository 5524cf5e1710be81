// The rigid-body step of entities: friction that never reverses motion, static friction and spin
// stops, pending and immediate impulses (remote owners asked), the smoothed acceleration, and
// contacts weighed by their share of the support.

#include <gtest/gtest.h>

#include <string>

#include "../damage/damage_test_support.hpp"
#include "entity/entity.hpp"
#include "entity/physics/impulse_list.hpp"

namespace {

using damage_test::RecordingServices;

struct FrictionCase {
  float value, friction, accel, dt, result;
};

class FrictionIntegration : public ::testing::TestWithParam<FrictionCase> {};

// Each case runs along x, with the other components zero.
TEST_P(FrictionIntegration, NeverReversesTheMotion) {
  const FrictionCase c = GetParam();
  const Vector3 r = Entity::IntegrateWithFriction(Vector3(c.value, 0, 0), Vector3(c.friction, 0, 0),
                                                  Vector3(c.accel, 0, 0), c.dt);
  EXPECT_FLOAT_EQ(r.x, c.result);
}

// Acceleration goes in first and friction then takes speed away, stopping at zero. 5 - 2 gives 3;
// 1 - 2 would turn back and gives 0; from rest, 3 - 2 gives 1. Friction of the opposite sign to
// the motion would speed it up and is left out, so 1 stays 1. At rest with no push, friction moves
// nothing.
INSTANTIATE_TEST_SUITE_P(Cases, FrictionIntegration,
                         ::testing::Values(FrictionCase{1, 2, 0, 1, 0}, FrictionCase{-1, -2, 0, 1, 0},
                                           FrictionCase{5, 2, 0, 1, 3}, FrictionCase{1, -2, 0, 1, 1},
                                           FrictionCase{0, 2, 3, 1, 1}, FrictionCase{0, 2, 0, 1, 0},
                                           FrictionCase{2, 2, 0, 1, 0}));

TEST(ClampToMagnitude, LimitsEachComponentKeepingItsSign) {
  // The limit counts by its size, so its negative components work like positive ones: -5 becomes
  // -2, 3 becomes 1, and 0.5 is already inside.
  const Vector3 r = Entity::ClampToMagnitude(Vector3(-5, 0.5f, 3), Vector3(2, -1, -1));
  EXPECT_TRUE(r == Vector3(-2, 0.5f, 1));
}

// A unit-mass model with inertia 2 about each axis and its centre of mass at the origin.
Ref<LODShape> Body() {
  Ref<LODShape> model(new LODShape("", 1.0f, "", 1.0f));
  Matrix3 inertia, inverse;
  inertia.SetDiagonal(2, 2, 2);
  inverse.SetDiagonal(0.5f, 0.5f, 0.5f);
  model->SetInertia(inertia, inverse);
  return model;
}

const Vector3 kZero(0, 0, 0);

// Friction of 2 for 1 s could take away more than the speed of 1, so the body stops. The reported
// acceleration comes from the real change of speed, (0 - 1) / 1 = -1, and not from the friction of
// 2.
TEST(ApplyForces, FrictionStopsABodyAtRest) {
  Ref<Entity> e(new Entity(new EntityType("box")));
  e->SetSpeed(Vector3(0, 0, 1));
  e->ApplyForces(1.0f, kZero, kZero, Vector3(0, 0, 2), kZero, 0.0f, false);
  EXPECT_TRUE(e->Speed() == kZero);
  EXPECT_TRUE(e->CurrentState().Acceleration() == Vector3(0, 0, -1));
  // dt 0 gives no acceleration rather than a division by zero.
  e->ApplyForces(0.0f, Vector3(5, 0, 0), kZero, kZero, kZero, 0.0f, false);
  EXPECT_TRUE(e->CurrentState().Acceleration() == kZero);
}

TEST(ApplyForces, FrictionActsInModelAxes) {
  Ref<Entity> e(new Entity(new EntityType("box")));
  Matrix3 turned;
  turned.SetRotationY(1.5707963f);
  e->SetOrientation(turned);
  // The speed is 3 along the body's own z axis, and the friction passed in is a third of it, so 3
  // - 1 = 2 remains whichever way the body faces.
  const Vector3 v = turned * Vector3(0, 0, 3);
  e->SetSpeed(v);
  e->ApplyForces(1.0f, kZero, kZero, v * (1.0f / 3.0f), kZero, 0.0f, false);
  EXPECT_NEAR(e->Speed().Size(), 2.0f, 1e-5f);
}

struct StaticCase {
  float speed, staticFriction, result;
};

class StaticFriction : public ::testing::TestWithParam<StaticCase> {};

TEST_P(StaticFriction, StopsSlowMotionExactly) {
  Ref<Entity> e(new Entity(new EntityType("box")));
  e->SetSpeed(Vector3(GetParam().speed, 0, 0));
  e->ApplyForces(1.0f, kZero, kZero, kZero, kZero, GetParam().staticFriction, false);
  EXPECT_EQ(e->Speed().x, GetParam().result);
}

// All steps last 1 s. A speed of 3 stops under 4 but not under 2, and equality does not stop it,
// so the comparison is strict.
INSTANTIATE_TEST_SUITE_P(Cases, StaticFriction,
                         ::testing::Values(StaticCase{3, 4, 0}, StaticCase{3, 2, 3}, StaticCase{3, 3, 3}));

TEST(ApplyForces, WithoutAModelTorqueNeverSpins) {
  Ref<Entity> e(new Entity(new EntityType("box")));
  e->ApplyForces(1.0f, kZero, Vector3(0, 3, 0), kZero, kZero, 0.0f, false);
  // The momentum still builds up as 3 x 1 s, but without a model there is no inertia to turn it
  // into a spin.
  EXPECT_TRUE(e->AngularMomentum() == Vector3(0, 3, 0));
  EXPECT_TRUE(e->AngularVelocity() == kZero);
}

TEST(ApplyForces, SpinAboutUpStopsUnderStaticFriction) {
  Ref<Entity> e(new Entity(new EntityType("box"), Body()));
  // With the inverse inertia of 0.5 this is a spin of 0.5 about x and 0.1 about up. The 0.1 lies
  // under the limit and stops.
  e->SetAngularMomentum(Vector3(1, 0.2f, 0));
  // q = 1: spin about up below 0.5 stops; the rest keeps turning.
  e->ApplyForces(1.0f, kZero, kZero, kZero, kZero, 1.0f, false);
  EXPECT_NEAR(e->AngularVelocity().y, 0.0f, 1e-6f);
  EXPECT_NEAR(e->AngularVelocity().x, 0.5f, 1e-6f);
  EXPECT_NEAR(e->AngularMomentum().x, 1.0f, 1e-6f);
  // The momentum about up has to go together with the spin, or the next step would bring the
  // rotation back from it.
  EXPECT_NEAR(e->AngularMomentum().y, 0.0f, 1e-6f);
}

TEST(ApplyForces, SmoothsTheAccelerationOverTheFifteenLatestSteps) {
  Ref<Entity> e(new Entity(new EntityType("box")));
  // Without a model the inverse mass is 1, so force i gives acceleration i. The last argument
  // turns on the smoothing that the other tests leave off.
  for (int i = 1; i <= 20; i++) e->ApplyForces(0.5f, Vector3(static_cast<float>(i), 0, 0), kZero, kZero, kZero, 0.0f, true);
  // Steps 6..20 remain: Σdv = 0.5 × (6 + ... + 20) over 15 × 0.5 s.
  EXPECT_FLOAT_EQ(e->CurrentState().Acceleration().x, 13.0f);
  EXPECT_EQ(e->AccelerationHistory()[Entity::kAccelerationRecords - 1].dt, 0.0f);
}

// j2 and k2 are squared lengths; the test takes their roots to build the vectors.
struct ImpulseCase {
  float j2, k2;
  bool added;
};

class PendingImpulses : public ::testing::TestWithParam<ImpulseCase> {};

TEST_P(PendingImpulses, SmallOnesAreIgnored) {
  Ref<Entity> e(new Entity(new EntityType("box")));
  const Vector3 j(std::sqrt(GetParam().j2), 0, 0);
  const Vector3 k(0, std::sqrt(GetParam().k2), 0);
  e->AddImpulse(j, k);
  // The two parts are kept or dropped together. In the second case the turning impulse is small by
  // itself but is stored because the linear one is large enough.
  EXPECT_EQ(e->PendingImpulse() == j, GetParam().added);
  EXPECT_EQ(e->PendingAngularImpulse() == k, GetParam().added);
}

INSTANTIATE_TEST_SUITE_P(Cases, PendingImpulses,
                         ::testing::Values(ImpulseCase{0.05f, 0.05f, false}, ImpulseCase{0.2f, 0.05f, true},
                                           ImpulseCase{0.05f, 0.2f, true}));

TEST(PendingImpulses, TheNextStepAppliesThemScaledAndClears) {
  Ref<Entity> e(new Entity(new EntityType("box"), Body()));
  e->AddImpulse(Vector3(1, 0, 0), Vector3(0, 0, 2));
  // At this step of 0.1 s, 0.9 of each impulse arrives: 1 becomes 0.9 and 2 becomes 1.8, which the
  // inverse inertia of 0.5 turns into a spin of 0.9.
  e->ApplyForces(0.1f, kZero, kZero, kZero, kZero, 0.0f, false);
  EXPECT_FLOAT_EQ(e->Speed().x, 0.9f);
  EXPECT_FLOAT_EQ(e->AngularMomentum().z, 1.8f);
  EXPECT_FLOAT_EQ(e->AngularVelocity().z, 0.9f);
  EXPECT_TRUE(e->PendingImpulse() == kZero);
  // Flushing applies them whole.
  e->AddImpulse(Vector3(1, 0, 0), kZero);
  e->FlushPendingImpulses();
  // 0.9 left from the step plus the whole 1, with no time passing.
  EXPECT_FLOAT_EQ(e->Speed().x, 1.9f);
  EXPECT_TRUE(e->PendingImpulse() == kZero);
}

TEST(PendingImpulses, ARemoteEntityStoresAndAsksItsOwnerOnce) {
  RecordingServices services;
  Ref<Entity> e(new Entity(new EntityType("box")));
  // A remote entity still stores the impulse and also passes it on through the services. Once
  // local again it stores without asking, so the number of calls stays at one.
  e->SetLocal(false);
  e->AddImpulse(Vector3(1, 0, 0), kZero);
  EXPECT_TRUE(e->PendingImpulse() == Vector3(1, 0, 0));
  EXPECT_EQ(services.calls, std::vector<std::string>{"impulse"});
  e->SetLocal(true);
  e->AddImpulse(Vector3(1, 0, 0), kZero);
  EXPECT_EQ(services.calls.size(), 1u);
}

TEST(Impulses, AtAPointTheyTurnTheBody) {
  Ref<Entity> e(new Entity(new EntityType("box"), Body()));
  e->SetPosition(Vector3(10, 0, 0));
  e->ApplyForces(0.0f, kZero, kZero, kZero, kZero, 0.0f, false);  // binds the world inertia
  // The arm is (1, 0, 0), and its cross product with the impulse (0, 0, 2) is (0, -2, 0). Half of
  // that is the spin of -1 about up, which moves the point by 1 along z on top of the body's 2.
  e->ApplyImpulseAt(Vector3(0, 0, 2), Vector3(11, 0, 0));
  EXPECT_TRUE(e->Speed() == Vector3(0, 0, 2));
  EXPECT_TRUE(e->AngularMomentum() == Vector3(0, -2, 0));
  EXPECT_TRUE(e->AngularVelocity() == Vector3(0, -1, 0));
  // A point 1 m aside moves with the body plus the turn.
  EXPECT_TRUE(e->SpeedAtPoint(Vector3(11, 0, 0)) == Vector3(0, 0, 3));
  // A unit impulse along z at that point: 1 from the mass, 0.5 from the turn.
  EXPECT_TRUE(e->ImpulseResponse(Vector3(11, 0, 0), Vector3(0, 0, 1), Vector3(11, 0, 0)) == Vector3(0, 0, 1.5f));
}

TEST(Impulses, BeforeTheFirstStepTheWorldInverseInertiaIsTheIdentity) {
  Ref<Entity> e(new Entity(new EntityType("box"), Body()));
  EXPECT_TRUE(e->InvInertiaWorld() == M3Identity);
  // The same arm and impulse as in the test above, but the spin is -2 instead of -1, because the
  // model's inverse inertia of 0.5 is not in use before a step has run.
  e->ApplyImpulseAt(Vector3(0, 0, 2), Vector3(1, 0, 0));
  EXPECT_TRUE(e->AngularVelocity() == Vector3(0, -2, 0));
}

struct ContactCase {
  float weight;
  float spinLeft;
};

class ContactDamping : public ::testing::TestWithParam<ContactCase> {};

// The body has spin but no speed, so the change in angular momentum shows the damping by itself.
// The loss is h of the momentum: 10 x (1 - 0.1) = 9 for the heavy contact and 10 x (1 - 0.05) =
// 9.5 for the light one.
TEST_P(ContactDamping, WeighsByTheShareOfTheSupport) {
  Ref<Entity> e(new Entity(new EntityType("box"), Body()));
  e->SetAngularMomentum(Vector3(0, 0, 10));
  ContactPoint contact;
  contact.normal = Vector3(0, 1, 0);
  contact.weight = GetParam().weight;
  e->ApplyForcesWithContacts(0.1f, kZero, kZero, &contact, 1);
  EXPECT_NEAR(e->AngularMomentum().z, GetParam().spinLeft, 1e-4f);
}

// A single contact of weight 3 counts as 1 (h = 0.1); of weight 0.5 as 0.5 (h = 0.05).
INSTANTIATE_TEST_SUITE_P(Cases, ContactDamping, ::testing::Values(ContactCase{3.0f, 9.0f}, ContactCase{0.5f, 9.5f}));

TEST(Contacts, TakeAwayTheSpeedIntoTheSurface) {
  Ref<Entity> e(new Entity(new EntityType("box"), Body()));
  e->SetSpeed(Vector3(0, -1, 0));
  ContactPoint contact;
  contact.normal = Vector3(0, 1, 0);
  contact.weight = 1.0f;
  e->ApplyForcesWithContacts(0.01f, kZero, kZero, &contact, 1);
  // 30 × dt of the normal speed goes per contact.
  EXPECT_NEAR(e->Speed().y, -0.7f, 1e-5f);
  EXPECT_NEAR(e->CurrentState().Acceleration().y, 30.0f, 1e-3f);
}

}  // namespace

namespace impulse_list {

// An entity that records every impulse handed to it.
class Pushed : public Entity {
public:
  explicit Pushed(std::vector<std::string>* log, const char* name)
      : Entity(new EntityType("box")), log_(log), name_(name) {}
  // Records the impulse instead of passing it to Entity, so the body itself does not change. The
  // casts cut off fractions, so the test uses whole numbers.
  void OnImpulse(const Vector3& impulse, const Vector3& torque) override {
    log_->push_back(name_ + " " + std::to_string(static_cast<int>(impulse.x)) + " " +
                    std::to_string(static_cast<int>(torque.y)));
  }

private:
  // Not owned. Both entities write to the same list, which is how the test sees the order between
  // them, and it must outlive them.
  std::vector<std::string>* log_;
  std::string name_;
};

// Each run of contacts with one entity sends one summed impulse: A, A, A, B, A send A's first
// three summed, then B's, then the last A's once the caller flushes.
TEST(ImpulseList, EachRunOfOneEntitySendsOneSum) {
  std::vector<std::string> sent;
  Ref<Pushed> a(new Pushed(&sent, "A"));
  Ref<Pushed> b(new Pushed(&sent, "B"));
  ImpulseList list;
  // The linear values are powers of two, so a sum tells which contacts went into it: 7 can only be
  // 1 + 2 + 4.
  list.Add(a, Vector3(1, 0, 0), Vector3(0, 10, 0));
  list.Add(a, Vector3(2, 0, 0), Vector3(0, 20, 0));
  list.Add(a, Vector3(4, 0, 0), Vector3(0, 40, 0));
  // A change of entity triggers the sending: this call sends A's sum, and the next one sends B's.
  // A's last 16 has no successor and waits for Flush.
  list.Add(b, Vector3(8, 0, 0), Vector3());
  list.Add(a, Vector3(16, 0, 0), Vector3());
  EXPECT_EQ(sent, (std::vector<std::string>{"A 7 70", "B 8 0"}));
  list.Flush();
  EXPECT_EQ(sent, (std::vector<std::string>{"A 7 70", "B 8 0", "A 16 0"}));
  // A flush empties the list, so a second one sends nothing, not even a zero impulse.
  list.Flush();
  EXPECT_EQ(sent.size(), 3u);
}

}  // namespace impulse_list
