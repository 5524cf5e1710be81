// 200 ridden motorbikes on flat ground riding one second at precision 0 (sub-steps of 1/80 s,
// in frames of 1/30 s): each step with the two wheel contacts. Against Bullet's
// btRaycastVehicle: 200 vehicles of two wheels each on a static plane, driven with engine force
// and steered, stepped the same second at 1/80 s in one discrete dynamics world. The two are
// different vehicle models on different ground and do not ride alike (neither is put back
// between runs, and the peer's bikes cover far less ground), so the pair has no goal: its times
// are for reference only.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace {

constexpr int kBikes = 200;
constexpr int kFrames = 30;
constexpr float kFrame = 1.0f / kFrames;
constexpr int kPeerSteps = 80;
constexpr float kPeerStep = 1.0f / kPeerSteps;
constexpr float kBikeMass = 200.0f;

// Flat ground at 0 under the two wheels of each bike.
class BikeBenchGround : public LandscapeSurface {
public:
  int GroundContact(AutoArray<GroundContactPoint>& contacts, Object*, const ObjectVisualState& state,
                    float heightOffset, float, int, bool) const override {
    static const Vector3 kPoints[2] = {Vector3(0, 0, 0.7f), Vector3(0, 0, -0.7f)};
    for (int i = 0; i < 2; i++) {
      GroundContactPoint g;
      g.vertex = i;
      g.position = state.Transform() * kPoints[i];
      g.under = heightOffset - g.position.y;
      if (g.under >= 0.0f) contacts.Add(g);
    }
    return 2;
  }
};

void BM_Ours_MotorcycleRide(benchmark::State& state) {
  BikeBenchGround ground;
  const LandscapeSurface* previous = SetLandscapeSurface(&ground);
  Ref<MotorcycleType> type(new MotorcycleType("Bike"));
  // A 0.6 x 1 x 2 m box of the bike's mass: the balance needs the body's inertia.
  Ref<LODShape> shape = landscape_test::ModelOf(
      "bike.t3d", {{landscape_test::BoxGeometry({{{-0.3f, 0, -1}, {0.3f, 1, 1}}}), Resolution::kGeometry}});
  AutoArray<float> masses;
  const int n = shape->GeometryLevel()->NVertices();
  for (int i = 0; i < n; i++) masses.Add(kBikeMass / static_cast<float>(n));
  shape->SetMassPoints(masses);
  shape->CalculateMass();
  static_cast<EntityType*>(type.GetRef())->ShapeLoaded(shape.GetRef());
  type->maxSpeed = 100.0f;
  type->turnCoef = 1.0f;
  type->terrainCoef = 1.0f;
  type->wheelCircumference = 2.0f;
  type->_fuelCapacity = 100.0f;
  // A rider with a brain: a bike without one brakes.
  Ref<Person> driver(new Person());
  driver->SetBrain(new AIBrain(driver.GetRef()));
  std::vector<Ref<Motorcycle>> bikes;
  for (int i = 0; i < kBikes; i++) {
    Ref<Motorcycle> bike(static_cast<Motorcycle*>(type->CreateEntity(0)));
    bike->SetDriver(driver.GetRef());
    bike->SetPosition(Vector3(static_cast<float>(i % 20) * 10.0f, 0, static_cast<float>(i / 20) * 10.0f));
    bike->BikeState()->fuel = 100.0f;
    bike->EngineOn();
    bikes.push_back(bike);
  }
  for (auto _ : state) {
    for (int s = 0; s < kFrames; s++) {
      for (const Ref<Motorcycle>& bike : bikes) {
        bike->thrustWanted = 0.5f;
        bike->turnWanted = 0.2f;
        bike->pilotBrake = false;
        bike->WakeUp();
        bike->Simulate(kFrame, 0);
      }
    }
    benchmark::DoNotOptimize(bikes[0]->Position());
  }
  // How far the first bike got, as a check that the bikes ride.
  state.counters["travel"] = bikes[0]->Position().Distance(Vector3(0, 0, 0));
  state.counters["up"] = bikes[0]->CurrentState().Orientation().Up().y;
  for (const Ref<Motorcycle>& bike : bikes) bike->SetDriver(nullptr);
  SetLandscapeSurface(previous);
}
BENCHMARK(BM_Ours_MotorcycleRide)->Unit(benchmark::kMillisecond);

void BM_Peer_MotorcycleRide(benchmark::State& state) {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
  world.setGravity(btVector3(0, -9.8066f, 0));
  btStaticPlaneShape plane(btVector3(0, 1, 0), 0);
  btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(0.0f, nullptr, &plane));
  world.addRigidBody(&ground);
  btBoxShape chassisShape(btVector3(0.15f, 0.4f, 0.8f));
  btVector3 inertia;
  chassisShape.calculateLocalInertia(kBikeMass, inertia);
  btDefaultVehicleRaycaster raycaster(&world);
  btRaycastVehicle::btVehicleTuning tuning;
  std::vector<std::unique_ptr<btDefaultMotionState>> motions;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;
  for (int i = 0; i < kBikes; i++) {
    btTransform at;
    at.setIdentity();
    at.setOrigin(btVector3(static_cast<float>(i % 20) * 10.0f, 1.0f, static_cast<float>(i / 20) * 10.0f));
    motions.push_back(std::make_unique<btDefaultMotionState>(at));
    bodies.push_back(std::make_unique<btRigidBody>(
        btRigidBody::btRigidBodyConstructionInfo(kBikeMass, motions.back().get(), &chassisShape, inertia)));
    btRigidBody* body = bodies.back().get();
    body->setActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(body);
    vehicles.push_back(std::make_unique<btRaycastVehicle>(tuning, body, &raycaster));
    btRaycastVehicle* vehicle = vehicles.back().get();
    vehicle->setCoordinateSystem(0, 1, 2);
    vehicle->addWheel(btVector3(0, -0.3f, 0.7f), btVector3(0, -1, 0), btVector3(-1, 0, 0), 0.3f, 0.33f, tuning, true);
    vehicle->addWheel(btVector3(0, -0.3f, -0.7f), btVector3(0, -1, 0), btVector3(-1, 0, 0), 0.3f, 0.33f, tuning, false);
    world.addVehicle(vehicle);
  }
  for (auto _ : state) {
    for (int s = 0; s < kPeerSteps; s++) {
      for (const std::unique_ptr<btRaycastVehicle>& v : vehicles) {
        v->applyEngineForce(0.0f, 0);
        v->applyEngineForce(400.0f, 1);
        v->setSteeringValue(0.2f, 0);
      }
      world.stepSimulation(kPeerStep, 0, kPeerStep);
    }
    benchmark::DoNotOptimize(bodies[0]->getCenterOfMassPosition());
  }
  state.counters["travel"] = bodies[0]->getCenterOfMassPosition().distance(btVector3(0, 1, 0));
  for (const std::unique_ptr<btRaycastVehicle>& v : vehicles) world.removeVehicle(v.get());
  for (const std::unique_ptr<btRigidBody>& b : bodies) world.removeRigidBody(b.get());
  world.removeRigidBody(&ground);
}
BENCHMARK(BM_Peer_MotorcycleRide)->Unit(benchmark::kMillisecond);

}  // namespace
