// The vehicles' visual states: each class blends, copies and clones its own fields after its
// base's; wrapping phases advance by the later state's step; damper read-outs stay in range.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/config/config_test_support.hpp"
#include "core/containers/ref_count.hpp"
#include "sim/vehicles/predict_visual_state.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

// Every field that a class blends linearly, with the value it gets in the earlier state (a),
// the later state (b) and the stale output (which every blended field must overwrite).
template <class T>
void ExpectLinearFields(const std::vector<float T::*>& fields) {
  // The stale -100 lies outside the span between any pair of ends, so a field that the blend
  // forgets to write can't pass by chance.
  Ref<T> a(new T(nullptr)), b(new T(nullptr)), out(new T(nullptr));
  // The ends lie 2 + 4i apart, so each field has its own pair: field 0 runs from 1 to 3, field 1
  // from 2 to 8. A blend that reads a neighbouring field gives a wrong number.
  for (size_t i = 0; i < fields.size(); i++) {
    (*a).*fields[i] = 1.0f + static_cast<float>(i);
    (*b).*fields[i] = 3.0f + 5.0f * static_cast<float>(i);
    (*out).*fields[i] = -100.0f;
  }
  // Only the later state is moved, so 4t in the output shows that the class's blend also runs its
  // base's.
  b->SetPosition(Vector3(4, 0, 0));
  // 0 and 1 must give the two ends, and 0.25 is off centre so that swapped ends show: field 0
  // becomes 1.5, while the reverse order would give 2.5.
  for (const float t : {0.0f, 0.25f, 1.0f}) {
    a->Interpolate(*b, t, *out);
    for (size_t i = 0; i < fields.size(); i++) {
      const float from = (*a).*fields[i], to = (*b).*fields[i];
      EXPECT_FLOAT_EQ((*out).*fields[i], from + (to - from) * t) << "field " << i << " at t = " << t;
    }
    EXPECT_FLOAT_EQ(out->Position().x, 4.0f * t);
  }
  // A copy and a clone carry every field.
  Ref<T> copy(new T(nullptr));
  copy->Copy(*b);
  Ref<ObjectVisualState> cloned(b->Clone());
  // The clone comes back as the base class, so the cast checks its dynamic class. A clone made by
  // a base's method would fail here, before the loop reads derived fields through the pointer.
  const T* clone = DynCast<const T>(cloned.GetRef());
  ASSERT_NE(clone, nullptr);
  for (size_t i = 0; i < fields.size(); i++) {
    EXPECT_EQ((*copy).*fields[i], (*b).*fields[i]) << "copied field " << i;
    EXPECT_EQ((*clone).*fields[i], (*b).*fields[i]) << "cloned field " << i;
  }
  EXPECT_EQ(copy->Position().x, 4.0f);
}

TEST(VehicleVisualStates, LinearFieldsBlendCopyAndCloneInEveryClass) {
  // The lists must hold only fields that are blended straight; a wrapping phase belongs in the
  // next test. A new linear field is covered only once it is added to its class's list.
  ExpectLinearFields<TransportVisualState>({&TransportVisualState::fuel, &TransportVisualState::driverHidden});
  ExpectLinearFields<TankVisualState>({&TankVisualState::fuel, &TankVisualState::driverHidden, &TankVisualState::rpm,
                                       &TankVisualState::wheelPhaseRight, &TankVisualState::wheelPhaseLeft});
  ExpectLinearFields<CarVisualState>({&CarVisualState::fuel, &CarVisualState::rpm, &CarVisualState::wheelPhaseLeft,
                                      &CarVisualState::scudState, &CarVisualState::turn, &CarVisualState::turnBySpeed});
  ExpectLinearFields<MotorcycleVisualState>({&MotorcycleVisualState::wheelPhaseRight,
                                             &MotorcycleVisualState::supportPhase, &MotorcycleVisualState::thrust,
                                             &MotorcycleVisualState::turn, &MotorcycleVisualState::turnBySpeed});
  ExpectLinearFields<ShipVisualState>({&ShipVisualState::rpm, &ShipVisualState::rotorPosition,
                                       &ShipVisualState::rotorPositionL, &ShipVisualState::rotorPositionR,
                                       &ShipVisualState::thrustL, &ShipVisualState::thrustR});
  // The airplane's rotorPosition and wheelPhase are blended straight, without a wrap, unlike the
  // helicopter's rotorPosition and the car's wheelPhase, which are left out of their lists.
  ExpectLinearFields<AirplaneVisualState>(
      {&AirplaneVisualState::flaps, &AirplaneVisualState::gearsUp, &AirplaneVisualState::rotorPosition,
       &AirplaneVisualState::elevator, &AirplaneVisualState::rudder, &AirplaneVisualState::thrustVector,
       &AirplaneVisualState::aileron, &AirplaneVisualState::brake, &AirplaneVisualState::wheelPhase,
       &AirplaneVisualState::cabinPos, &AirplaneVisualState::rpm});
  ExpectLinearFields<HelicopterVisualState>(
      {&HelicopterVisualState::cyclicForward, &HelicopterVisualState::cyclicAside,
       &HelicopterVisualState::backRotorPosition, &HelicopterVisualState::rotorDive, &HelicopterVisualState::gearsUp,
       &HelicopterVisualState::rotorSpeed, &HelicopterVisualState::mainRotor, &HelicopterVisualState::fuel});
  ExpectLinearFields<ParachuteVisualState>({&ParachuteVisualState::openState, &ParachuteVisualState::driverHidden});
}

TEST(VehicleVisualStates, WheelAndRotorPhasesAdvanceByTheLaterStep) {
  Ref<CarVisualState> a(new CarVisualState(nullptr)), b(new CarVisualState(nullptr)), out(new CarVisualState(nullptr));
  // The later step is 0.3: half way gives 0.9 + 0.15 = 1.05, which wraps to 0.05, and the end
  // gives 1.2, which wraps to the later phase 0.2. The earlier step 0.7 would give 0.25 half way,
  // and a straight blend 0.55, with the wheel turning backwards.
  a->wheelPhase = 0.9f;
  a->wheelPhaseStep = 0.7f;
  b->wheelPhase = 0.2f;
  b->wheelPhaseStep = 0.3f;
  out->wheelPhaseStep = 0.125f;
  a->Interpolate(*b, 0.0f, *out);
  EXPECT_FLOAT_EQ(out->wheelPhase, 0.9f);
  a->Interpolate(*b, 0.5f, *out);
  EXPECT_NEAR(out->wheelPhase, 0.05f, 1e-6f);
  a->Interpolate(*b, 1.0f, *out);
  EXPECT_NEAR(out->wheelPhase, 0.2f, 1e-6f);
  // The step itself is not blended: the output keeps what its last copy gave it.
  EXPECT_EQ(out->wheelPhaseStep, 0.125f);

  Ref<MotorcycleVisualState> m0(new MotorcycleVisualState(nullptr)), m1(new MotorcycleVisualState(nullptr));
  Ref<MotorcycleVisualState> bike(new MotorcycleVisualState(nullptr));
  // 0.75 + 0.5 x 0.5 is exactly 1 and must read 0, so the phase stays below 1. These numbers are
  // exact in binary, so rounding can't hide the edge.
  m0->wheelPhase = 0.75f;
  m1->wheelPhaseStep = 0.5f;
  m0->Interpolate(*m1, 0.5f, *bike);
  EXPECT_FLOAT_EQ(bike->wheelPhase, 0.0f);

  Ref<HelicopterVisualState> h0(new HelicopterVisualState(nullptr)), h1(new HelicopterVisualState(nullptr));
  Ref<HelicopterVisualState> heli(new HelicopterVisualState(nullptr));
  // Half a step gives 188.5, just past the period of 188.49556, so the rotor wraps to about
  // 0.0044. A whole step gives 189, which wraps to about 0.504, the later state's own position.
  h0->rotorPosition = 188.0f;
  h1->mainRotorStep = 1.0f;
  h1->rotorPosition = 188.0f + 1.0f - HelicopterVisualState::kRotorPeriod;
  h0->Interpolate(*h1, 0.5f, *heli);
  EXPECT_NEAR(heli->rotorPosition, 188.5f - 188.49556f, 1e-4f);
  h0->Interpolate(*h1, 1.0f, *heli);
  EXPECT_NEAR(heli->rotorPosition, h1->rotorPosition, 1e-4f);
  EXPECT_EQ(heli->mainRotorStep, 0.0f);
}

TEST(VehicleVisualStates, DamperArraysBlendCopyCloneAndReadOut) {
  Ref<CarVisualState> a(new CarVisualState(nullptr)), b(new CarVisualState(nullptr)), out(new CarVisualState(nullptr));
  for (int i = 0; i < 4; i++) {
    a->damperPositions.Add(0.1f * static_cast<float>(i));
    b->damperPositions.Add(1.0f);
  }
  // The output needs its entries before the blend, which adds none. Half way they become 0.5,
  // 0.55, 0.6 and 0.65.
  out->damperPositions.Resize(4);
  a->Interpolate(*b, 0.5f, *out);
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(out->GetDamperPosition(i), 0.5f + 0.05f * static_cast<float>(i));
  // In range the stored value, outside it 0.
  for (const int i : {-1, 4, 1000}) EXPECT_EQ(a->GetDamperPosition(i), 0.0f) << i;
  EXPECT_FLOAT_EQ(a->GetDamperPosition(3), 0.3f);
  // A blend only writes the entries all three states hold.
  Ref<CarVisualState> shorter(new CarVisualState(nullptr));
  shorter->damperPositions.Add(-1.0f);
  shorter->damperPositions.Add(-1.0f);
  // The two entries take the later state's 1.0 in place of -1, and the array stays at two although
  // both inputs hold four.
  a->Interpolate(*b, 1.0f, *shorter);
  EXPECT_EQ(shorter->damperPositions.Size(), 2);
  EXPECT_EQ(shorter->GetDamperPosition(1), 1.0f);
  // Now the later state is the short one, so only entries 0 and 1 are written. Entry 3 keeps the
  // 0.65 of the first blend; a write would have left b's 1.0.
  b->Interpolate(*shorter, 0.0f, *out);
  EXPECT_FLOAT_EQ(out->GetDamperPosition(3), 0.5f + 0.15f);

  // A copy replaces the array; a clone owns its own.
  shorter->Copy(*a);
  EXPECT_EQ(shorter->damperPositions.Size(), 4);
  Ref<ObjectVisualState> cloned(a->Clone());
  auto& clone = static_cast<CarVisualState&>(*cloned);
  clone.damperPositions[0] = 7.0f;
  // Entry 0 of the source was 0.1 x 0 and must stay 0; a shared buffer would show the clone's 7.
  EXPECT_EQ(a->GetDamperPosition(0), 0.0f);
  EXPECT_EQ(clone.GetDamperPosition(0), 7.0f);

  Ref<MotorcycleVisualState> bike(new MotorcycleVisualState(nullptr));
  bike->damperPositions.Add(0.25f);
  EXPECT_EQ(bike->GetDamperPosition(0), 0.25f);
  EXPECT_EQ(bike->GetDamperPosition(1), 0.0f);
  // The other transports have no dampers.
  Ref<TransportVisualState> others[] = {new TankVisualState(nullptr), new ShipVisualState(nullptr),
                                        new AirplaneVisualState(nullptr), new HelicopterVisualState(nullptr),
                                        new ParachuteVisualState(nullptr)};
  for (const auto& s : others) EXPECT_EQ(s->GetDamperPosition(0), 0.0f);
}

TEST(VehicleVisualStates, EachTypeMakesItsOwnClassFullAndWithItsDriverHidden) {
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, "class Jeep { fuelCapacity=60; hideProxyInCombat=1; };"
                                         "class Boat { fuelCapacity=5; };"),
            0);
  Ref<CarType> jeep = new CarType(file >> "Jeep");
  // The type is loaded before it makes a state, because fuel starts at fuelCapacity and
  // driverHidden follows hideProxyInCombat, 1 for the jeep. The boat doesn't give that flag and
  // gets 0.
  jeep->Load(file >> "Jeep");
  Ref<ObjectVisualState> state(jeep->CreateVisualState());
  const auto* car = DynCast<const CarVisualState>(state.GetRef());
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->fuel, 60.0f);
  EXPECT_EQ(car->driverHidden, 1.0f);
  Ref<ShipType> boat = new ShipType(file >> "Boat");
  boat->Load(file >> "Boat");
  // The assignment releases the jeep's state, so the car pointer must not be used from here on.
  state = boat->CreateVisualState();
  const auto* ship = DynCast<const ShipVisualState>(state.GetRef());
  ASSERT_NE(ship, nullptr);
  EXPECT_EQ(ship->fuel, 5.0f);
  EXPECT_EQ(ship->driverHidden, 0.0f);

  // The temporary references live until the end of each full expression, so the type outlives the
  // call and the state outlives the cast. The types below are not loaded: the state's class
  // follows from the type's class alone.
  const auto made = [](EntityType* type) { return Ref<ObjectVisualState>(type->CreateVisualState()); };
  EXPECT_NE(DynCast<TankVisualState>(made(Ref<EntityType>(new TankType("T")).GetRef()).GetRef()), nullptr);
  EXPECT_NE(DynCast<MotorcycleVisualState>(made(Ref<EntityType>(new MotorcycleType("M")).GetRef()).GetRef()), nullptr);
  EXPECT_NE(DynCast<AirplaneVisualState>(made(Ref<EntityType>(new AirplaneType("A")).GetRef()).GetRef()), nullptr);
  EXPECT_NE(DynCast<HelicopterVisualState>(made(Ref<EntityType>(new HelicopterType("H")).GetRef()).GetRef()), nullptr);
  EXPECT_NE(DynCast<ParachuteVisualState>(made(Ref<EntityType>(new ParachuteType("P")).GetRef()).GetRef()), nullptr);
  EXPECT_NE(DynCast<SeaGullVisualState>(made(Ref<EntityType>(new SeaGullType("S")).GetRef()).GetRef()), nullptr);
}

TEST(VehicleVisualStates, ACarStateHasOneDamperEntryPerDamperAtRest) {
  Ref<CarType> type = new CarType("Car");
  // The damper set comes with the bound model: the first car binds it, and the dampers stand
  // in for what its land-contact level would give.
  Ref<Car> first = new Car(type.GetRef(), 0, 1);
  type->dampers.SetParams(0.2f, 2.0f, 1.0f);
  for (int i = 0; i < 3; i++) type->dampers.CreateSourceUnnamed("damper");
  // The state is made after the dampers are added, since its array takes one entry per damper the
  // type has at that moment.
  Ref<ObjectVisualState> made(type->CreateVisualState());
  const auto& state = static_cast<const CarVisualState&>(*made);
  ASSERT_EQ(state.damperPositions.Size(), 3);
  // Half the size in: -(1 - 1/2) x 0.2.
  for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(state.GetDamperPosition(i), -0.1f) << i;
  // A car's own state is a clone of it, with the same entries.
  Ref<Car> car = new Car(type.GetRef(), 0, 1);
  const auto* current = DynCast<const CarVisualState>(&car->CurrentState());
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->damperPositions.Size(), 3);
}

TEST(VehicleVisualStates, APredictedCarKeepsItsClassAndFields) {
  Ref<CarType> type = new CarType("Car");
  Ref<Car> car = new Car(type.GetRef(), 0, 1);
  // This refers to the car's own state, so the fields written through it are what the prediction
  // starts from.
  auto& current = static_cast<CarVisualState&>(car->CurrentState());
  current.wheelPhase = 0.5f;
  current.damperPositions.Add(0.25f);
  // A speed of 10 over 0.5 s gives 5 along z. The wheel phase and the damper are carried over as
  // they are, not advanced.
  car->SetSpeed(Vector3(0, 0, 10));
  Ref<EntityVisualState> ahead = PredictVisualState(*car, 0.5f);
  const auto* predicted = DynCast<const CarVisualState>(ahead.GetRef());
  ASSERT_NE(predicted, nullptr);
  EXPECT_EQ(predicted->wheelPhase, 0.5f);
  EXPECT_EQ(predicted->GetDamperPosition(0), 0.25f);
  EXPECT_EQ(predicted->Position(), Vector3(0, 0, 5));
  EXPECT_EQ(current.Position(), Vector3(0, 0, 0));
}

}  // namespace

TEST(VehicleVisualStates, TurretStatesBlendCopyAndCloneIndependently) {
  // One turret with a commander's child turret.
  auto make = [](float x, float y, float hidden, float childY) {
    Ref<TankVisualState> s(new TankVisualState(nullptr));
    TurretVisualState turret;
    turret.xRot = x;
    turret.yRot = y;
    turret.crewHidden = hidden;
    TurretVisualState child;
    child.yRot = childY;
    // push_back stores a copy, so a turret must be complete, its child included, before it is
    // added.
    turret.turrets.push_back(child);
    s->turrets.push_back(turret);
    return s;
  };
  // The turns 3 and -3 are 6 apart through 0 but only about 0.283 apart through the rear. Half of
  // that from 3 gives about 3.1416, where a straight blend gives 0. Either sign means the same
  // direction, so the absolute value is compared.
  Ref<TankVisualState> a = make(0.1f, 3.0f, 1.0f, 0.0f), b = make(0.3f, -3.0f, 0.0f, 1.0f);
  // The output has the same one turret and one child as the inputs, so each blended value has a
  // place to go.
  Ref<TankVisualState> out = make(-9.0f, -9.0f, -9.0f, -9.0f);
  a->Interpolate(*b, 0.5f, *out);
  ASSERT_EQ(out->turrets.size(), 1u);
  EXPECT_FLOAT_EQ(out->turrets[0].xRot, 0.2f);
  // The turn blends the shorter way round, through the rear.
  EXPECT_NEAR(std::fabs(out->turrets[0].yRot), 3.14159f, 1e-4f);
  EXPECT_FLOAT_EQ(out->turrets[0].crewHidden, 0.5f);
  ASSERT_EQ(out->turrets[0].turrets.size(), 1u);
  EXPECT_FLOAT_EQ(out->turrets[0].turrets[0].yRot, 0.5f);

  // A copy writes the source's turrets into this state's; later changes of either stay apart.
  Ref<TankVisualState> copy = make(0, 0, 0, 0);
  copy->Copy(*b);
  EXPECT_EQ(copy->turrets[0].xRot, 0.3f);
  EXPECT_EQ(copy->turrets[0].turrets[0].yRot, 1.0f);
  // The change is made in a child because a copy that shared the nested list would change b too.
  copy->turrets[0].turrets[0].yRot = 2.0f;
  EXPECT_EQ(b->turrets[0].turrets[0].yRot, 1.0f);

  // A clone owns its turret states, children included.
  Ref<ObjectVisualState> cloned(b->Clone());
  auto& clone = static_cast<TankVisualState&>(*cloned);
  ASSERT_EQ(clone.turrets.size(), 1u);
  EXPECT_EQ(clone.turrets[0].xRot, 0.3f);
  clone.turrets[0].xRot = 1.5f;
  clone.turrets[0].turrets[0].yRot = -1.0f;
  EXPECT_EQ(b->turrets[0].xRot, 0.3f);
  EXPECT_EQ(b->turrets[0].turrets[0].yRot, 1.0f);
}
