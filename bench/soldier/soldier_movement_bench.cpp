// The soldier's movement step (the move's displacement taken on the surface under him, the
// ground and water under his contact points, the push out of objects) for 200 soldiers on a
// terrain grid rising 10 % towards +z, every soldier stepped at his 0.2 s period, against a
// plain loop asking the same landscape queries per soldier (surface height with its gradient,
// the ground contacts and the object contacts of his state). The "share" counter is the step's
// time for all 200 as a share of the world's 0.025 s sub-step.

#include <benchmark/benchmark.h>

#include <vector>

#include "entity/placement/landscape_surface.hpp"
#include "soldier/soldier.hpp"
#include "terrain/landscape.hpp"

namespace {

constexpr int kSoldiers = 200;
constexpr float kPeriod = 0.2f;
constexpr float kSubStep = 0.025f;

struct Squad {
  Squad() : land(nullptr, nullptr), type(new ManType("BenchMan")) {
    // Cells of 50 m: 5 m a cell is a 10 % rise.
    for (int z = 0; z <= 32; z++)
      for (int x = 0; x <= 32; x++) land.SetHeight(x, z, 5.0f * static_cast<float>(z));
    for (int i = 0; i < kSoldiers; i++) {
      Ref<Soldier> s(new Soldier(type.GetRef(), 0));
      const float x = 300.0f + 20.0f * static_cast<float>(i % 20), z = 300.0f + 20.0f * static_cast<float>(i / 20);
      s->SetTransform(Matrix4P(M3Identity, Vector3(x, land.SurfaceY(x, z, nullptr, nullptr), z)));
      soldiers.push_back(s);
    }
  }
  // Walking back and forth keeps them on the grid.
  float Forward(int iteration) const { return (iteration / 50) % 2 == 0 ? 0.3f : -0.3f; }

  Landscape land;
  Ref<ManType> type;
  std::vector<Ref<Soldier>> soldiers;
};

void BM_Ours_SoldierMovement(benchmark::State& state) {
  Squad squad;
  int iteration = 0;
  for (auto _ : state) {
    const float forward = squad.Forward(iteration++);
    for (Ref<Soldier>& s : squad.soldiers) {
      benchmark::DoNotOptimize(s->MoveOnSurface(0.01f, 0.0f, forward, kPeriod));
      benchmark::DoNotOptimize(s->ResolveObjectCollision());
    }
  }
  state.counters["share"] = benchmark::Counter(kSubStep, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}
BENCHMARK(BM_Ours_SoldierMovement)->Unit(benchmark::kMicrosecond);

void BM_Peer_SoldierMovement(benchmark::State& state) {
  Squad squad;
  const LandscapeSurface& surface = GLandscapeSurface();
  AutoArray<GroundContactPoint> ground;
  AutoArray<CollisionContact> objects;
  int iteration = 0;
  for (auto _ : state) {
    const float forward = squad.Forward(iteration++);
    for (Ref<Soldier>& s : squad.soldiers) {
      Vector3 p = s->Position() + Vector3(0.0f, 0.0f, forward);
      float dX = 0.0f, dZ = 0.0f;
      p[1] = surface.RoadSurfaceY(p, &dX, &dZ);
      s->SetPosition(p);
      ground.Clear();
      surface.GroundContact(ground, s.GetRef(), s->CurrentState(), 0.5f, 0.0f, LandscapeSurface::kHintLandContact, true);
      objects.Clear();
      surface.ObjectCollision(objects, s.GetRef(), s->CurrentState(), false, nullptr);
      benchmark::DoNotOptimize(dX + dZ + static_cast<float>(ground.Size() + objects.Size()));
    }
  }
}
BENCHMARK(BM_Peer_SoldierMovement)->Unit(benchmark::kMicrosecond);

}  // namespace
