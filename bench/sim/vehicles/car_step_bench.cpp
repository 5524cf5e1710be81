// 200 driven cars on flat ground, each driving one second from rest at 30 steps a second along
// a kerb: every step queries the landscape for the eight ground contacts of the car's
// land-contact level (the four wheels and four body corners, the body ones just touching) and
// for the objects its body meets (the static kerb under its right sill, one object run). Against
// Bullet's btRaycastVehicle: 200 vehicles of eight wheels each on a static plane, driven with
// engine force from rest, stepped the same second at the same rate in one discrete dynamics
// world (eight ray casts through the broadphase a vehicle and step). Both start every
// iteration from rest at the same places (the reset untimed).

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "model/lod_shape.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "terrain/landscape.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace {

constexpr int kCars = 200;
constexpr int kStepsPerSecond = 30;
constexpr float kStep = 1.0f / kStepsPerSecond;
constexpr float kMass = 1500.0f;

Vector3 StartOf(int i) { return Vector3(static_cast<float>(i % 20) * 10.0f + 100.0f, 0, static_cast<float>(i / 20) * 80.0f + 100.0f); }

void BM_Ours_CarStep(benchmark::State& state) {
  // The flat landscape of the terrain tests (ground at 0), installed as the cars' surface.
  Landscape land(nullptr, nullptr);
  land.InitTerrainGrid(64, 10.0f);
  land.SetSeaLevel(-1000.0f);
  Landscape* previousLand = TheLandscape;
  TheLandscape = &land;
  const LandscapeSurface* previous = SetLandscapeSurface(&land);
  // A 2 x 1.2 x 4 m body 5 cm above the ground over four wheel points and four body corners.
  Ref<LODShape> shape = landscape_test::ModelOf(
      "benchcar.t3d",
      {{landscape_test::BoxGeometry({{{-1, 0.05f, -2}, {1, 1.25f, 2}}}), Resolution::kGeometry},
       {landscape_test::PointsLevel({{-1, 0, 1.5f}, {1, 0, 1.5f}, {-1, 0, -1.5f}, {1, 0, -1.5f}, {-1, 0.02f, 2},
                                     {1, 0.02f, 2}, {-1, 0.02f, -2}, {1, 0.02f, -2}}),
        Resolution::kLandContact}});
  AutoArray<float> masses;
  const int n = shape->GeometryLevel()->NVertices();
  for (int i = 0; i < n; i++) masses.Add(kMass / static_cast<float>(n));
  shape->SetMassPoints(masses);
  shape->CalculateMass();
  Ref<CarType> type(new CarType("Car"));
  static_cast<EntityType*>(type.GetRef())->ShapeLoaded(shape.GetRef());
  type->maxSpeed = 100.0f;
  type->turnCoef = 2.0f;
  type->wheelCircumference = 2.0f;
  // A kerb 6 cm high along each car's way, 1 cm into its right sill.
  Ref<LODShape> kerbShape = landscape_test::ModelOf(
      "benchkerb.t3d", {{landscape_test::BoxGeometry({{{-0.15f, 0, -5}, {0.15f, 0.06f, 45}}}), Resolution::kGeometry}});
  // Heavy, so that the car's step treats it as the kerb it is (not a light object it drives
  // through).
  AutoArray<float> kerbMasses;
  for (int i = 0; i < kerbShape->GeometryLevel()->NVertices(); i++) kerbMasses.Add(10000.0f);
  kerbShape->SetMassPoints(kerbMasses);
  kerbShape->CalculateMass();
  std::vector<Ref<Object>> kerbs;
  for (int i = 0; i < kCars; i++) {
    kerbs.push_back(landscape_test::StaticAt(kerbShape.GetRef(), StartOf(i) + Vector3(0.9f, 0, 0), i + 1));
    land.AddObject(kerbs.back().GetRef());
  }
  Ref<Entity> driver(new Entity(new EntityType("Driver")));
  std::vector<Ref<Car>> cars;
  for (int i = 0; i < kCars; i++) {
    Ref<Car> car(new Car(type.GetRef(), 0, 1));
    car->SetDriver(driver.GetRef());
    cars.push_back(car);
  }
  double runs = 0.0, contacts = 0.0, steps = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kCars; i++) {
      cars[static_cast<size_t>(i)]->SetTransform(Matrix4P(M3Identity, StartOf(i)));
      cars[static_cast<size_t>(i)]->SetSpeed(Vector3(0, 0, 0));
      cars[static_cast<size_t>(i)]->SetAngularMomentum(Vector3(0, 0, 0));
    }
    state.ResumeTiming();
    for (int s = 0; s < kStepsPerSecond; s++) {
      for (const Ref<Car>& car : cars) {
        car->thrustWanted = 1.0f;
        car->turnWanted = 0.0f;
        car->pilotBrake = false;
        car->WakeUp();
        car->Simulate(kStep, 0);
      }
      runs += cars[0]->GetObjectContact() ? 1.0 : 0.0;
      contacts += cars[0]->GroundContacts().Size();
      steps += 1.0;
    }
    benchmark::DoNotOptimize(cars[0]->Position());
  }
  // How far the first car got, the share of its steps that met the kerb and its ground points a
  // step, as checks that the work is what the row says.
  state.counters["travel"] = cars[0]->Position().Distance(StartOf(0));
  state.counters["kerb"] = steps > 0.0 ? runs / steps : 0.0;
  state.counters["ground"] = steps > 0.0 ? contacts / steps : 0.0;
  for (const Ref<Car>& car : cars) car->SetDriver(nullptr);
  SetLandscapeSurface(previous);
  TheLandscape = previousLand;
}
BENCHMARK(BM_Ours_CarStep)->Unit(benchmark::kMillisecond);

void BM_Peer_CarStep(benchmark::State& state) {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
  world.setGravity(btVector3(0, -9.8066f, 0));
  btStaticPlaneShape plane(btVector3(0, 1, 0), 0);
  btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(0.0f, nullptr, &plane));
  world.addRigidBody(&ground);
  btBoxShape chassisShape(btVector3(1.0f, 0.5f, 2.0f));
  btVector3 inertia;
  chassisShape.calculateLocalInertia(kMass, inertia);
  btDefaultVehicleRaycaster raycaster(&world);
  btRaycastVehicle::btVehicleTuning tuning;
  std::vector<std::unique_ptr<btDefaultMotionState>> motions;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;
  for (int i = 0; i < kCars; i++) {
    btTransform at;
    at.setIdentity();
    const Vector3 start = StartOf(i);
    at.setOrigin(btVector3(start.x, 1.0f, start.z));
    motions.push_back(std::make_unique<btDefaultMotionState>(at));
    bodies.push_back(std::make_unique<btRigidBody>(
        btRigidBody::btRigidBodyConstructionInfo(kMass, motions.back().get(), &chassisShape, inertia)));
    btRigidBody* body = bodies.back().get();
    body->setActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(body);
    vehicles.push_back(std::make_unique<btRaycastVehicle>(tuning, body, &raycaster));
    btRaycastVehicle* vehicle = vehicles.back().get();
    vehicle->setCoordinateSystem(0, 1, 2);
    for (int w = 0; w < 8; w++) {
      const float x = w % 2 == 0 ? -1.0f : 1.0f;
      const float z = 1.5f - static_cast<float>(w / 2) * 1.0f;
      vehicle->addWheel(btVector3(x, -0.3f, z), btVector3(0, -1, 0), btVector3(-1, 0, 0), 0.6f, 0.4f, tuning, w < 2);
    }
    world.addVehicle(vehicle);
  }
  // Settled on their wheels once, then every iteration starts from there at rest.
  for (const std::unique_ptr<btRaycastVehicle>& v : vehicles) {
    for (int w = 0; w < 8; w++) v->applyEngineForce(0.0f, w);
  }
  for (int s = 0; s < kStepsPerSecond; s++) world.stepSimulation(kStep, 0, kStep);
  std::vector<btTransform> rest;
  for (const std::unique_ptr<btRigidBody>& b : bodies) rest.push_back(b->getWorldTransform());
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t i = 0; i < bodies.size(); i++) {
      bodies[i]->setWorldTransform(rest[i]);
      motions[i]->setWorldTransform(rest[i]);
      bodies[i]->setLinearVelocity(btVector3(0, 0, 0));
      bodies[i]->setAngularVelocity(btVector3(0, 0, 0));
    }
    state.ResumeTiming();
    for (int s = 0; s < kStepsPerSecond; s++) {
      for (const std::unique_ptr<btRaycastVehicle>& v : vehicles) {
        for (int w = 0; w < 8; w++) v->applyEngineForce(w >= 6 ? 4670.0f : 0.0f, w);
        v->setSteeringValue(0.0f, 0);
        v->setSteeringValue(0.0f, 1);
      }
      world.stepSimulation(kStep, 0, kStep);
    }
    benchmark::DoNotOptimize(bodies[0]->getCenterOfMassPosition());
  }
  state.counters["travel"] = bodies[0]->getCenterOfMassPosition().distance(rest[0].getOrigin());
  for (const std::unique_ptr<btRaycastVehicle>& v : vehicles) world.removeVehicle(v.get());
  for (const std::unique_ptr<btRigidBody>& b : bodies) world.removeRigidBody(b.get());
  world.removeRigidBody(&ground);
}
BENCHMARK(BM_Peer_CarStep)->Unit(benchmark::kMillisecond);

}  // namespace
