// 200 driven cars on flat ground stepping one second at 30 steps a second: each step with eight
// ground contacts (the four wheels and four body corners, the body ones just touching) and one
// object run against a static kerb. Against Bullet's btRaycastVehicle: 200 vehicles of eight
// wheels each on a static plane, driven with engine force, stepped the same second at the same
// rate in one discrete dynamics world.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "vehicles/vehicle_kinds.hpp"

namespace {

// Two benchmarks build the same grid of cars once, then time thirty steps per iteration with fixed
// driving commands. Ours takes its contacts from a made-up ground installed globally for the run,
// while the peer finds its own by casting wheel rays at a Bullet plane. Neither resets its cars,
// so each iteration carries on from where the last one ended.
constexpr int kCars = 200;
constexpr int kStepsPerSecond = 30;
constexpr float kStep = 1.0f / kStepsPerSecond;
constexpr float kMass = 1500.0f;

// Flat ground at 0 under eight points of each car, and one record against a kerb under the
// car's front.
class BenchGround : public LandscapeSurface {
public:
  // The kerb is held by plain pointer, so its owner has to outlive this ground.
  explicit BenchGround(Object* kerb) : kerb_(kerb) {}
  int GroundContact(AutoArray<GroundContactPoint>& contacts, Object*, const ObjectVisualState& state,
                    float heightOffset, float, int, bool) const override {
    // Points are in the car's own space, the last four raised by 0.02. For a level car at height 0
    // and a heightOffset of 0.05, the wheels get a depth of 0.05 and the body corners 0.03.
    static const Vector3 kPoints[8] = {Vector3(-1, 0, 1.5f),  Vector3(1, 0, 1.5f),  Vector3(-1, 0, -1.5f),
                                       Vector3(1, 0, -1.5f),  Vector3(-1, 0.02f, 2), Vector3(1, 0.02f, 2),
                                       Vector3(-1, 0.02f, -2), Vector3(1, 0.02f, -2)};
    for (int i = 0; i < 8; i++) {
      GroundContactPoint g;
      g.vertex = i;
      g.position = state.Transform() * kPoints[i];
      g.under = heightOffset - g.position.y;
      // A point exactly level with the ground has depth 0 and still counts as a contact.
      if (g.under >= 0.0f) contacts.Add(g);
    }
    // This is the number of points tested, whatever number was added.
    return 8;
  }
  void ObjectCollision(AutoArray<CollisionContact>& contacts, Object*, const ObjectVisualState& state, bool,
                       bool*) const override {
    // No geometry is tested: the contact moves with the car, but its depth and world-space
    // direction are fixed, so the collision load stays constant however far the car drives.
    CollisionContact c;
    c.object = kerb_;
    c.position = state.Transform() * Vector3(0, 0.1f, 2.0f);
    c.direction = Vector3(0, 0, -1);
    c.under = 0.01f;
    contacts.Add(c);
  }

private:
  Object* kerb_;
};

void BM_Ours_CarStep(benchmark::State& state) {
  Ref<Object> kerb(new Object(new LODShape("", 100000.0f), 1, ObjectId(), true));
  BenchGround ground(kerb.GetRef());
  // The global now points at a local object, so the previous surface has to go back before this
  // function returns.
  const LandscapeSurface* previous = SetLandscapeSurface(&ground);
  Ref<CarType> type(new CarType("Car"));
  static_cast<EntityType*>(type.GetRef())->ShapeLoaded(new LODShape("", kMass));
  type->maxSpeed = 100.0f;
  type->turnCoef = 2.0f;
  type->wheelCircumference = 2.0f;
  Ref<Entity> driver(new Entity(new EntityType("Driver")));
  std::vector<Ref<Car>> cars;
  for (int i = 0; i < kCars; i++) {
    Ref<Car> car(new Car(type.GetRef(), 0, 1));
    car->SetDriver(driver.GetRef());
    // Rows of 20, spaced 10 apart: car 45 stands at x = 50, z = 20.
    car->SetPosition(Vector3(static_cast<float>(i % 20) * 10.0f, 0, static_cast<float>(i / 20) * 10.0f));
    cars.push_back(car);
  }
  for (auto _ : state) {
    for (int s = 0; s < kStepsPerSecond; s++) {
      for (const Ref<Car>& car : cars) {
        // The commands are written again before each step, so every step starts from the same
        // input whatever the last one did to it.
        car->thrustWanted = 0.5f;
        car->turnWanted = 0.2f;
        car->pilotBrake = false;
        car->WakeUp();
        car->Simulate(kStep, 0);
      }
    }
    benchmark::DoNotOptimize(cars[0]->Position());
  }
  // How far the first car got, as a check that the cars drive.
  state.counters["travel"] = cars[0]->Position().Distance(Vector3(0, 0, 0));
  for (const Ref<Car>& car : cars) car->SetDriver(nullptr);
  SetLandscapeSurface(previous);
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
  // Zero mass makes the body static in Bullet.
  btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(0.0f, nullptr, &plane));
  world.addRigidBody(&ground);
  // Bullet takes half extents, so the chassis is 2 wide, 1 high and 4 long.
  btBoxShape chassisShape(btVector3(1.0f, 0.5f, 2.0f));
  btVector3 inertia;
  chassisShape.calculateLocalInertia(kMass, inertia);
  btDefaultVehicleRaycaster raycaster(&world);
  btRaycastVehicle::btVehicleTuning tuning;
  // Bullet keeps raw pointers to these objects. Holding them by unique_ptr keeps their addresses
  // fixed while the vectors grow, and the declaration order destroys vehicles before bodies and
  // bodies before motion states.
  std::vector<std::unique_ptr<btDefaultMotionState>> motions;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;
  for (int i = 0; i < kCars; i++) {
    btTransform at;
    at.setIdentity();
    // At height 1 the wheel mounts sit at 0.7. The suspension rest length of 0.6 plus the radius
    // of 0.4 gives a ray of length 1, so the wheels reach the plane from the start.
    at.setOrigin(btVector3(static_cast<float>(i % 20) * 10.0f, 1.0f, static_cast<float>(i / 20) * 10.0f));
    motions.push_back(std::make_unique<btDefaultMotionState>(at));
    bodies.push_back(std::make_unique<btRigidBody>(
        btRigidBody::btRigidBodyConstructionInfo(kMass, motions.back().get(), &chassisShape, inertia)));
    btRigidBody* body = bodies.back().get();
    // Without this Bullet could put slow bodies to sleep and leave them out of the timed work.
    body->setActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(body);
    vehicles.push_back(std::make_unique<btRaycastVehicle>(tuning, body, &raycaster));
    btRaycastVehicle* vehicle = vehicles.back().get();
    vehicle->setCoordinateSystem(0, 1, 2);
    for (int w = 0; w < 8; w++) {
      const float x = w % 2 == 0 ? -1.0f : 1.0f;
      // Wheels come in pairs from front to back, even ones at negative x: wheel 5 is at x = 1, z =
      // -0.5.
      const float z = 1.5f - static_cast<float>(w / 2) * 1.0f;
      vehicle->addWheel(btVector3(x, -0.3f, z), btVector3(0, -1, 0), btVector3(-1, 0, 0), 0.6f, 0.4f, tuning, w < 2);
    }
    world.addVehicle(vehicle);
  }
  for (auto _ : state) {
    for (int s = 0; s < kStepsPerSecond; s++) {
      for (const std::unique_ptr<btRaycastVehicle>& v : vehicles) {
        // Only the rear pair, 6 and 7, is driven; the front pair, 0 and 1, steers.
        for (int w = 0; w < 8; w++) v->applyEngineForce(w >= 6 ? 2000.0f : 0.0f, w);
        v->setSteeringValue(0.2f, 0);
        v->setSteeringValue(0.2f, 1);
      }
      // With zero substeps allowed, Bullet advances by exactly the time given in a single step,
      // without accumulating or interpolating.
      world.stepSimulation(kStep, 0, kStep);
    }
    benchmark::DoNotOptimize(bodies[0]->getCenterOfMassPosition());
  }
  state.counters["travel"] = bodies[0]->getCenterOfMassPosition().distance(btVector3(0, 1, 0));
  // The vehicles and bodies are destroyed before the world, which would otherwise be left with
  // pointers to dead objects.
  for (const std::unique_ptr<btRaycastVehicle>& v : vehicles) world.removeVehicle(v.get());
  for (const std::unique_ptr<btRigidBody>& b : bodies) world.removeRigidBody(b.get());
  world.removeRigidBody(&ground);
}
BENCHMARK(BM_Peer_CarStep)->Unit(benchmark::kMillisecond);

}  // namespace
