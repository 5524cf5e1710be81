// Line tests of an object of 12 convex boxes (2 m cubes on a 4 x 3 grid, 1 m apart):
// - IntersectLineLevel: Object::IntersectLineLevel on its geometry level for 1,000 segments
//   from a sphere of 15 m around it through points near it, collecting every component crossed,
//   against Bullet's btCollisionWorld::rayTest on a compound of the same 12 hulls
//   (btConvexHullShape of each box's corners) with an all-hits callback.
// The number of components crossed is compared once before timing.

#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "entity/collision_buffer.hpp"
#include "entity/object.hpp"
#include "model/convex_component.hpp"
#include "model/special_levels.hpp"
#include "tests/model/geometry/box_fixture.hpp"

namespace {

// Builds one scene that holds the same boxes twice, as a model object and as a Bullet compound,
// and sends the same random segments through both. TheLineScene creates it on first use and
// compares the hit counts, so whichever benchmark runs first pays for that before its timed loop.
// Each iteration then sweeps all segments through OurHits or PeerHits, and the two share no state
// but the segment list.
constexpr int kSegments = 1000;
constexpr int kBoxes = 12;

// Boxes are 2 wide at a pitch of 3, which leaves gaps of 1. Box 7 has column 3 and row 1, so it
// spans x 3 to 5 and z -1 to 1.
geometry_test::Box BoxAt(int i) {
  const float x = -6.0f + 3.0f * static_cast<float>(i % 4);
  const float z = -4.0f + 3.0f * static_cast<float>(i / 4);
  return {{x, 0.0f, z}, {x + 2.0f, 2.0f, z + 2.0f}};
}

struct Segment {
  Vector3 from, to;
};

struct LineScene {
  LineScene() {
    model = new LODShape;
    model->ClearForLoad();
    model->SetName("blocks.t3d");
    Ref<Shape> level = new Shape;
    for (int i = 0; i < kBoxes; i++) geometry_test::AddBox(*level, BoxAt(i), i + 1);
    level->RecalculatePlanes();
    model->AddShape(level, Resolution::kGeometry);
    model->ScanSpecialLevels();
    model->BuildConvexComponents();
    model->SetBox(level->Min(), level->Max());
    model->SetBoundingSphere(model->CalculateRadius());
    object = new Object(model, 1, ObjectId(), true);
    object->SetTransform(Matrix4P(M3Identity, Vector3(100, 5, 200)));
    // The level is looked up after ScanSpecialLevels, and its index then selects the components
    // that every OurHits call passes on.
    levelIndex = model->FindGeometryLevel();
    components = model->GetConvexComponents(levelIndex);

    // The peer: the same hulls in a compound at the same place.
    compound = std::make_unique<btCompoundShape>();
    for (int i = 0; i < kBoxes; i++) {
      const geometry_test::Box b = BoxAt(i);
      auto hull = std::make_unique<btConvexHullShape>();
      for (int c = 0; c < 8; c++) {
        // The three bits of c choose min or max per axis: c = 5 gives (max.x, min.y, max.z).
        // Passing false puts off the bounds update, which recalcLocalAabb then does once for all
        // eight points.
        hull->addPoint(btVector3(c & 1 ? b.max.x : b.min.x, c & 2 ? b.max.y : b.min.y, c & 4 ? b.max.z : b.min.z),
                       false);
      }
      // A collision margin would make the hull larger than its box and add hits near the faces. It
      // is set before the bounds are computed because they include it.
      hull->setMargin(0.0f);
      hull->recalcLocalAabb();
      btTransform identity;
      identity.setIdentity();
      // The compound reads the child's bounds when it is added, so the hull must be finished by
      // now. It stores only a raw pointer, and hulls keeps the shape alive.
      compound->addChildShape(identity, hull.get());
      hulls.push_back(std::move(hull));
    }
    body = std::make_unique<btCollisionObject>();
    btTransform at;
    at.setIdentity();
    at.setOrigin(btVector3(100, 5, 200));
    body->setWorldTransform(at);
    body->setCollisionShape(compound.get());
    world = std::make_unique<btCollisionWorld>(&dispatcher, &broadphase, &configuration);
    // The world takes the body's bounds from its shape and transform on adding, so both are set
    // first.
    world->addCollisionObject(body.get());
    world->updateAabbs();

    // A fixed seed makes runs of one build use the same segments.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // The object's origin raised by 1, the middle of the 2 m high boxes.
    const Vector3 centre(100, 6, 200);
    for (int i = 0; i < kSegments; i++) {
      Vector3 d(unit(random), unit(random) * 0.5f, unit(random));
      d.Normalize();
      // Aim points reach beyond the boxes, for instance 1.5 up or down where the boxes reach 1, so
      // some segments can miss.
      const Vector3 aim = centre + Vector3(unit(random) * 7.0f, unit(random) * 1.5f, unit(random) * 5.0f);
      segments.push_back({aim - d * 15.0f, aim + d * 15.0f});
    }
  }

  int OurHits(const Segment& s) {
    // The result is the buffer's size, so hits of the previous segment must be dropped first.
    buffer.Resize(0);
    object->IntersectLineLevel(*object->GetVisualState(), buffer, s.from, s.to, 0.0f, Object::kLineGeometry,
                               components, levelIndex, 0);
    return buffer.Size();
  }
  int PeerHits(const Segment& s) {
    const btVector3 from(s.from.x, s.from.y, s.from.z), to(s.to.x, s.to.y, s.to.z);
    // This callback leaves the ray at full length after a hit, so boxes behind the first are
    // reported too.
    btCollisionWorld::AllHitsRayResultCallback hits(from, to);
    world->rayTest(from, to, hits);
    return hits.m_hitFractions.size();
  }

  Ref<LODShape> model;
  Ref<Object> object;
  int levelIndex = -1;
  ConvexComponents* components = nullptr;
  CollisionBuffer buffer;
  std::vector<Segment> segments;

  // Declaration order matters: the dispatcher is built from the configuration, and members are
  // destroyed in reverse, so the world goes first, while the body, broadphase and dispatcher it
  // uses still exist.
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  std::vector<std::unique_ptr<btConvexHullShape>> hulls;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btCollisionObject> body;
  std::unique_ptr<btCollisionWorld> world;
};

LineScene& TheLineScene() {
  static LineScene scene;
  static bool checked = false;
  if (!checked) {
    checked = true;
    int ours = 0, peer = 0, differ = 0;
    for (const Segment& s : scene.segments) {
      const int a = scene.OurHits(s), b = scene.PeerHits(s);
      ours += a;
      peer += b;
      // Compared segment by segment, so an extra hit on one cannot cancel a missing hit on
      // another.
      differ += a != b ? 1 : 0;
    }
    std::fprintf(stderr, "components crossed: ours %d, peer %d (%d segments differ)\n", ours, peer, differ);
    // Segments grazing an edge may count differently on either side; more is a fault.
    if (differ > kSegments / 100 || ours == 0) std::abort();
  }
  return scene;
}

void BM_Ours_IntersectLineLevel(benchmark::State& state) {
  LineScene& scene = TheLineScene();
  for (auto _ : state) {
    int sum = 0;
    for (const Segment& s : scene.segments) sum += scene.OurHits(s);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kSegments);
}
BENCHMARK(BM_Ours_IntersectLineLevel);

void BM_Peer_IntersectLineLevel(benchmark::State& state) {
  LineScene& scene = TheLineScene();
  for (auto _ : state) {
    int sum = 0;
    for (const Segment& s : scene.segments) sum += scene.PeerHits(s);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kSegments);
}
BENCHMARK(BM_Peer_IntersectLineLevel);

}  // namespace
