// The tank's object response against 50 touching trees per step (a 40 t tank at 0.5 m/s, too
// slow to damage them, so every tree resists): Tank::ObjectCollisionResponse against a plain loop
// summing the same contact forces, torques and ploughing resistance over the same records.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "entity/placement/contact_records.hpp"
#include "model/lod_shape.hpp"
#include "vehicles/vehicle_kinds.hpp"

namespace {

// Each benchmark builds its own identical grove, then sums the response over all its records once
// per iteration, starting from zero. Ours passes the records to the tank; the peer first copies
// what it needs into a flat array, so its timed loop never follows a tree pointer.
constexpr int kTouched = 50;
constexpr float kTankMass = 40000.0f;

struct Grove {
  Ref<TankType> type{new TankType("tank")};
  Ref<Tank> tank;
  std::vector<Ref<Object>> trees;
  AutoArray<CollisionContact> records;
  Grove() {
    // The type gets its shape before the tank is built from it.
    type->ShapeLoaded(new LODShape("", kTankMass));
    tank = new Tank(type.GetRef());
    tank->SetSpeed(Vector3(0, 0, 0.5f));
    for (int i = 0; i < kTouched; i++) {
      Ref<Object> tree(new Object(new LODShape("", 2000.0f), 1, ObjectId(), true));
      tree->SetDestructionKind(DestructTree);
      // Trees stand evenly around a full circle, 7.2 degrees apart.
      const float a = 6.2831855f * static_cast<float>(i) / kTouched;
      CollisionContact c;
      c.object = tree.GetRef();
      c.direction = Vector3(-std::sin(a), 0.0f, -std::cos(a));
      // Scaling by 2 also doubles the height: tree 0 touches at (0, 1, 2) from the tank, with its
      // direction (0, 0, -1) pointing back inward.
      c.position = tank->Position() + Vector3(std::sin(a), 0.5f, std::cos(a)) * 2.0f;
      // Depths run from 0.02 to 0.107 and repeat after 30 trees. Trees 27 to 29 pass the peer's
      // 0.1 force cap; none reaches its 0.2 friction cap.
      c.under = 0.02f + 0.003f * static_cast<float>(i % 30);
      records.Add(c);
      trees.push_back(tree);
    }
  }
  // This runs before the members are destroyed, so the type is still held here.
  ~Grove() { type->ReleaseShapeRef(); }
};

void BM_Ours_TankObjectResponse(benchmark::State& state) {
  Grove g;
  for (auto _ : state) {
    Vector3 torque, friction, torqueFriction, force;
    float damage = 0.0f;
    int kind = 3;
    g.tank->ObjectCollisionResponse(g.tank->CurrentState(), g.records, g.tank->Position(), 1.0f / 15.0f, torque,
                                    friction, torqueFriction, force, damage, kind);
    benchmark::DoNotOptimize(force);
    benchmark::DoNotOptimize(torque);
    benchmark::DoNotOptimize(friction);
  }
}
BENCHMARK(BM_Ours_TankObjectResponse);

// The same sums over flat records: k = 1 for every resisting tree.
struct FlatContact {
  Vector3 position, normal;
  float under, treeMass, treeInvMass, treeInvArmor;
};

void BM_Peer_TankObjectResponse(benchmark::State& state) {
  Grove g;
  std::vector<FlatContact> flat;
  for (int i = 0; i < g.records.Size(); i++) {
    const CollisionContact& c = g.records[i];
    flat.push_back({c.position, c.direction, c.under, 2000.0f, 1.0f / 2000.0f, c.object->GetInvArmor()});
  }
  const Vector3 speed = g.tank->Speed(), com = g.tank->Position();
  const Vector3 v = g.tank->CurrentState().ModelSpeed();
  const Matrix3 orientation = g.tank->CurrentState().Orientation();
  const Vector3 momentum = g.tank->AngularMomentum();
  // Zero maps to zero, so an axis without motion gets no constant resistance.
  auto sign = [](float x) { return x > 0.0f ? 1.0f : x < 0.0f ? -1.0f : 0.0f; };
  for (auto _ : state) {
    Vector3 torque, friction, torqueFriction, force;
    // Each axis adds a constant term to those that grow with speed. A model speed of 0.5 along z
    // gives 37.5 + 125 + 2000 = 2162.5.
    const Vector3 resist(sign(v.x) * 10000.0f, std::fabs(v.y) * v.y * 1000.0f + v.y * 8000.0f + sign(v.y) * 10000.0f,
                         std::fabs(v.z) * v.z * 150.0f + v.z * 250.0f + sign(v.z) * 2000.0f);
    for (const FlatContact& c : flat) {
      // At speed 0.5 the other factors multiply to 0.25 * 40000 / 2000 * 0.2 = 1, so the result
      // equals the tree's inverse armour, and a value below 1 means full resistance.
      const float crush = speed.SquareSize() * c.treeInvArmor * c.treeInvMass * kTankMass * 0.2f;
      const float k = crush < 1.0f ? 1.0f : 0.03f;
      // With k = 1, a depth of 0.02 gives a force of 32000, and the cap limits it to 160000.
      const Vector3 f = c.normal * (kTankMass * 40.0f * std::min(c.under, 0.1f) * k);
      force += f;
      // Only half the force goes into the torque, while the full force is summed above.
      torque += (c.position - com).CrossProduct(f * 0.5f);
      friction += orientation * resist * (kTankMass * 0.0004f * std::min(c.under, 0.2f));
      torqueFriction += momentum * 0.15f;
    }
    benchmark::DoNotOptimize(force);
    benchmark::DoNotOptimize(torque);
    benchmark::DoNotOptimize(friction);
  }
}
BENCHMARK(BM_Peer_TankObjectResponse);

}  // namespace
