// Contact search of two vehicles of 8 convex boxes each (a 2 x 4 grid of 1.8 m blocks on 2 m
// centres), 64 placements of the second around the first from apart to deep in:
// - FindContacts: TankOrCar::FindContacts' search (FindObjectContacts) for every placement,
//   collecting every contact of every touching component pair, against Bullet's
//   btCollisionWorld::contactPairTest on compounds of the same 8 convex hulls (its compound
//   pair walk and GJK/EPA convex pair detector for each child pair), counting contacts.
// Both sides must agree on which placements touch; this is checked once before timing.

#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "entity/collision_buffer.hpp"
#include "entity/object.hpp"
#include "tests/model/geometry/box_fixture.hpp"
#include "entity/placement/object_contacts.hpp"

namespace {

constexpr int kBlocks = 8;
constexpr int kPlacements = 64;

geometry_test::Box BlockAt(int i) {
  const float x = -1.9f + 2.0f * static_cast<float>(i % 2);
  const float z = -3.9f + 2.0f * static_cast<float>(i / 2);
  return {{x, 0.0f, z}, {x + 1.8f, 1.8f, z + 1.8f}};
}

Ref<LODShape> VehicleModel() {
  return geometry_test::BoxModel("vehicle.t3d", {BlockAt(0), BlockAt(1), BlockAt(2), BlockAt(3), BlockAt(4),
                                                 BlockAt(5), BlockAt(6), BlockAt(7)});
}

struct PeerBody {
  std::vector<std::unique_ptr<btConvexHullShape>> hulls;
  std::unique_ptr<btCompoundShape> compound = std::make_unique<btCompoundShape>();
  std::unique_ptr<btCollisionObject> object = std::make_unique<btCollisionObject>();
  explicit PeerBody(const Vector3& at) {
    for (int i = 0; i < kBlocks; i++) {
      const geometry_test::Box b = BlockAt(i);
      auto hull = std::make_unique<btConvexHullShape>();
      for (int c = 0; c < 8; c++) {
        hull->addPoint(btVector3(c & 1 ? b.max.x : b.min.x, c & 2 ? b.max.y : b.min.y, c & 4 ? b.max.z : b.min.z),
                       false);
      }
      hull->setMargin(0.0f);
      hull->recalcLocalAabb();
      btTransform identity;
      identity.setIdentity();
      compound->addChildShape(identity, hull.get());
      hulls.push_back(std::move(hull));
    }
    object->setCollisionShape(compound.get());
    Place(at);
  }
  void Place(const Vector3& at) {
    btTransform t;
    t.setIdentity();
    t.setOrigin(btVector3(at.x, at.y, at.z));
    object->setWorldTransform(t);
  }
};

struct CountContacts : public btCollisionWorld::ContactResultCallback {
  btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int,
                           const btCollisionObjectWrapper*, int, int) override {
    if (point.getDistance() < 0.0f) count++;
    return 0;
  }
  int count = 0;
};

struct ContactScene {
  ContactScene() : peerA(Vector3(50, 0, 50)), peerB(Vector3(50, 0, 50)) {
    model = VehicleModel();
    a = new Object(model, 1, ObjectId(), true);
    b = new Object(model, 2, ObjectId(), true);
    a->SetTransform(Matrix4P(M3Identity, Vector3(50, 0, 50)));
    world = std::make_unique<btCollisionWorld>(&dispatcher, &broadphase, &configuration);
    world->addCollisionObject(peerA.object.get());
    world->addCollisionObject(peerB.object.get());
    // The second vehicle on rings around the first: 8 directions at 8 distances, from deep in
    // (0.5 m) to clear apart (8.5 m), at heights 0 .. 0.7 m.
    for (int k = 0; k < kPlacements; k++) {
      const float angle = 0.785398f * static_cast<float>(k % 8) + 0.1f;
      const float distance = 0.5f + static_cast<float>(k / 8);
      places.push_back(Vector3(50 + distance * std::cos(angle), 0.1f * static_cast<float>(k % 8), 50 + distance * std::sin(angle)));
    }
  }
  int Ours(const Vector3& at) {
    b->SetTransform(Matrix4P(M3Identity, at));
    buffer.Resize(0);
    FindObjectContacts(buffer, *a, *b, *a->GetVisualState(), *b->GetVisualState(), 0);
    return buffer.Size();
  }
  int Peer(const Vector3& at) {
    peerB.Place(at);
    CountContacts count;
    world->contactPairTest(peerA.object.get(), peerB.object.get(), count);
    return count.count;
  }

  Ref<LODShape> model;
  Ref<Object> a, b;
  CollisionBuffer buffer;
  std::vector<Vector3> places;
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  PeerBody peerA, peerB;
  std::unique_ptr<btCollisionWorld> world;
};

ContactScene& TheContactScene() {
  static ContactScene scene;
  static bool checked = false;
  if (!checked) {
    checked = true;
    int touching = 0, ours = 0, peer = 0;
    for (const Vector3& at : scene.places) {
      const int x = scene.Ours(at), y = scene.Peer(at);
      ours += x;
      peer += y;
      if ((x > 0) != (y > 0)) {
        std::fprintf(stderr, "placement (%g %g %g): ours %d contacts, peer %d\n", at.x, at.y, at.z, x, y);
        std::abort();
      }
      touching += x > 0 ? 1 : 0;
    }
    std::fprintf(stderr, "%d of %d placements touch; contacts: ours %d, peer %d\n", touching, kPlacements, ours, peer);
  }
  return scene;
}

void BM_Ours_FindContacts(benchmark::State& state) {
  ContactScene& scene = TheContactScene();
  for (auto _ : state) {
    int sum = 0;
    for (const Vector3& at : scene.places) sum += scene.Ours(at);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPlacements);
}
BENCHMARK(BM_Ours_FindContacts);

void BM_Peer_FindContacts(benchmark::State& state) {
  ContactScene& scene = TheContactScene();
  for (auto _ : state) {
    int sum = 0;
    for (const Vector3& at : scene.places) sum += scene.Peer(at);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPlacements);
}
BENCHMARK(BM_Peer_FindContacts);

}  // namespace
