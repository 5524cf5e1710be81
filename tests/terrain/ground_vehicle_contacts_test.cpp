// The ground-contact query that the ground and sea vehicles' steps run on their predicted
// state, reached through the entity step over the installed landscape.

#include <gtest/gtest.h>

#include <cmath>

#include "sim/vehicles/predict_visual_state.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

#include "landscape_fixture.hpp"

namespace {

using landscape_test::BoxGeometry;
using landscape_test::ModelOf;
using landscape_test::PointsLevel;

// A vehicle body: a box geometry and four wheels' contact points 1 m below its origin.
Ref<LODShape> VehicleModel() {
  return ModelOf("car.t3d", {{BoxGeometry({{{-1, -0.5f, -2}, {1, 1, 2}}}), Resolution::kGeometry},
                             {PointsLevel({{-1, -1, -2}, {1, -1, -2}, {-1, -1, 2}, {1, -1, 2}}),
                              Resolution::kLandContact}});
}

// A vehicle of the type class with the model at a position.
template <class Type>
class Vehicle {
public:
  Vehicle(const char* name, LODShape* model, const Vector3& position) : type_(new Type(name)) {
    type_->ShapeLoaded(model);
    entity_ = static_cast<TankOrCar*>(type_->CreateEntity(0));
    Matrix4P t = M4Identity;
    t.SetPosition(position);
    entity_->SetTransform(t);
    // Awake, as a vehicle that moves (a new car starts at rest).
    entity_->WakeUp();
  }
  ~Vehicle() {
    entity_.Free();
    type_->ReleaseShapeRef();
  }
  TankOrCar* operator->() const { return entity_.GetRef(); }
  Type& type() const { return *type_; }
  TankOrCar& operator*() const { return *entity_; }

private:
  Ref<Type> type_;
  Ref<TankOrCar> entity_;
};

class GroundVehicleContacts : public ::testing::Test {
protected:
  void SetUp() override {
    land.InitTerrainGrid(8, 10.0f);
    // A slope rising 0.1 m per metre of x.
    for (int z = 0; z < 8; z++) {
      for (int x = 0; x < 8; x++) land.SetHeight(x, z, 1.0f * x);
    }
  }
  Landscape land{nullptr, nullptr};
  Ref<LODShape> model = VehicleModel();
};

TEST_F(GroundVehicleContacts, ACarOnASlopeFindsItsWheelsAtThePredictedState) {
  // Wheels at 1.95 m: over the terrain at x = 19 (1.9) they lie within the car's 0.05 m
  // tolerance, at x = 21 (2.1) they are 0.2 m deep.
  Vehicle<CarType> car("Car", model, Vector3(20, 2.95f, 20));
  car->SetLandContact(0);
  car->SetWaterContact(1);
  car->SimulateStep(0.05f, SimImportanceNear);
  const AutoArray<GroundContactPoint>& contacts = car->GroundContacts();
  EXPECT_EQ(car->GroundContactLevelPoints(), 4);
  ASSERT_EQ(contacts.Size(), 2);
  for (const GroundContactPoint& c : contacts) {
    EXPECT_EQ(c.level, model->FindLandContactLevel());
    EXPECT_EQ(c.position.x, 21.0f);
    EXPECT_NEAR(c.under, 0.2f, 1e-4f);
    EXPECT_NEAR(c.dX, 0.1f, 1e-5f);
    EXPECT_EQ(c.water, 0);
  }
  EXPECT_EQ(car->GetLandContact(), 1);
  EXPECT_EQ(car->GetWaterContact(), 0);

  // Rolling down the slope at 4 m/s: the contacts are those of the state 0.05 s ahead, 0.2 m
  // further down and 0.02 m shallower, and a new step starts from an empty list.
  // The car's step moves the body after its query: start again from the first place, level.
  car->SetTransform(Matrix4P(M3Identity, Vector3(20, 2.95f, 20)));
  car->SetAngularMomentum(Vector3(0, 0, 0));
  car->SetSpeed(Vector3(-4, 0, 0));
  car->SimulateStep(0.05f, SimImportanceNear);
  ASSERT_EQ(contacts.Size(), 2);
  EXPECT_NEAR(contacts[0].position.x, 20.8f, 1e-5f);
  EXPECT_NEAR(contacts[0].under, 0.18f, 1e-4f);

  // Lifted clear of the ground: no contacts, no land contact.
  car->SetSpeed(Vector3(0, 0, 0));
  car->SetTransform(Matrix4P(M3Identity, Vector3(20, 5.0f, 20)));
  car->SimulateStep(0.05f, SimImportanceNear);
  EXPECT_EQ(contacts.Size(), 0);
  EXPECT_EQ(car->GetLandContact(), 0);
}

TEST_F(GroundVehicleContacts, EachKindPassesItsOwnToleranceAndLevel) {
  // The wheels at x = 19 lie 0.03 m above the terrain: inside the car's tolerance (0.05) and
  // the ship's (0.5), outside the bike's (0.02) and the tank's (0).
  const Vector3 at(20, 2.93f, 20);
  Vehicle<CarType> car("Car", model, at);
  Vehicle<TankType> tank("Tank", model, at);
  Vehicle<ShipType> ship("Ship", model, at);
  Vehicle<MotorcycleType> bike("Bike", model, at);
  // A tank whose type carries no fuel never moves and asks for no contacts.
  tank.type()._fuelCapacity = 100.0f;
  car->SimulateStep(0.05f, SimImportanceNear);
  tank->SimulateStep(0.05f, SimImportanceNear);
  ship->SimulateStep(0.05f, SimImportanceNear);
  bike->SimulateStep(0.05f, SimImportanceNear);
  // The car's lower wheels lie 0.22 m deep at its predicted state: its step moves the body out
  // by the excess over 0.2 m and looks again, and then the upper wheels no longer touch.
  ASSERT_EQ(car->GroundContacts().Size(), 2);
  EXPECT_NEAR(car->GroundContacts()[0].under, 0.2f, 1e-3f);
  EXPECT_EQ(tank->GroundContacts().Size(), 2);
  EXPECT_EQ(ship->GroundContacts().Size(), 4);
  EXPECT_NEAR(ship->GroundContacts()[3].under, 0.67f, 1e-4f);
  // A bike without a rider does not stand: it takes its geometry level, whose bottom (0.5 m
  // below the origin, at 2.43) lies clear of the terrain everywhere.
  EXPECT_EQ(bike->GroundContactLevelPoints(), 8);
  EXPECT_EQ(bike->GroundContacts().Size(), 0);
  EXPECT_EQ(bike->GetLandContact(), 0);
}

TEST_F(GroundVehicleContacts, ShipsFloatOnTheSea) {
  for (int z = 0; z < 8; z++) {
    for (int x = 0; x < 8; x++) land.SetHeight(x, z, -5.0f);
  }
  land.SetSeaLevel(0.0f);
  Vehicle<ShipType> ship("Ship", model, Vector3(20, 0.8f, 20));
  ship->SimulateStep(0.05f, SimImportanceNear);
  ASSERT_EQ(ship->GroundContacts().Size(), 4);
  for (const GroundContactPoint& c : ship->GroundContacts()) {
    EXPECT_EQ(c.water, 1);
    EXPECT_NEAR(c.under, 0.7f, 1e-4f);
  }
  EXPECT_EQ(ship->GetWaterContact(), 1);
  EXPECT_EQ(ship->GetLandContact(), 0);
}

TEST(PredictVisualState, MovesByTheSpeedAndTurnsAboutTheCentreOfMass) {
  Ref<LODShape> model = VehicleModel();
  Ref<EntityType> type = new EntityPlainType("thing");
  Ref<Entity> body = new Entity(type, model);
  body->SetPosition(Vector3(1, 2, 3));
  body->SetSpeed(Vector3(2, 0, -4));
  Ref<EntityVisualState> ahead = PredictVisualState(*body, 0.5f);
  EXPECT_EQ(ahead->Position(), Vector3(2, 2, 1));
  EXPECT_EQ(ahead->Orientation(), body->Orientation());
  EXPECT_EQ(ahead->Speed(), body->Speed());
  // Spinning about the vertical at 1 rad/s with the centre of mass 1 m ahead of the origin:
  // the centre keeps its place, the origin swings round it.
  model->SetCenters(Vector3(), Vector3(), Vector3(0, 0, 1), Vector3());
  model->SetInertia(M3Identity, M3Identity);
  body->SetSpeed(Vector3(0, 0, 0));
  body->SetAngularMomentum(Vector3(0, 1, 0));
  ASSERT_EQ(body->AngularVelocity(), Vector3(0, 1, 0));
  const Vector3 centre = body->Transform().TransformPoint(model->CenterOfMass());
  ahead = PredictVisualState(*body, 0.1f);
  EXPECT_LT((ahead->Transform().TransformPoint(model->CenterOfMass()) - centre).Size(), 1e-2f);
  EXPECT_GT((ahead->Position() - body->Position()).Size(), 0.05f);
  EXPECT_NEAR(ahead->Orientation().Direction().x, std::sin(0.1f), 5e-3f);
}

}  // namespace
