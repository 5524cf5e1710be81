// The close-approach query of the aircraft's traffic avoidance: 100 aircraft (2 m crates) spread
// over a 64 x 64 grid of 200 m fields, flying level at 50 to 150 m/s in all directions. One
// iteration is one step of the world's time in which the query is asked once for each aircraft
// (4 s ahead, margin 60 m, reach 4 s of its own speed but at least 60 m). Ours:
// Landscape::FindCloseApproaches over the object grid (filed once a step). The peer:
// the same closest-approach test of every aircraft against every other one, on the same
// positions and speeds. Both count the approaches found.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/math/random_generator.hpp"
#include "core/math/time_values.hpp"
#include "terrain/landscape.hpp"
#include "terrain/object_queries.hpp"
#include "tests/terrain/landscape_fixture.hpp"

namespace {

constexpr int kAircraft = 100;
constexpr int kFields = 64;
constexpr float kField = 200.0f;
constexpr float kSpan = 4.0f;
constexpr float kMargin = 60.0f;

struct Traffic {
  Landscape land{nullptr, nullptr};
  Ref<LODShape> model = landscape_test::ModelOf(
      "crate.t3d", {{landscape_test::BoxGeometry({{{-1, 0, -1}, {1, 1, 1}}}), Resolution::kGeometry}});
  std::vector<Ref<Entity>> aircraft;
  Traffic() {
    land.InitTerrainGrid(kFields, kField);
    RandomGenerator random(1234);
    const float size = kFields * kField;
    for (int i = 0; i < kAircraft; i++) {
      const Vector3 p(random.RandomValue() * size, 200.0f, random.RandomValue() * size);
      Ref<Entity> e = landscape_test::EntityAt(model, p);
      const float heading = random.RandomValue() * 6.2831855f;
      const float speed = 50.0f + 100.0f * random.RandomValue();
      e->SetSpeed(Vector3(std::sin(heading), 0.0f, std::cos(heading)) * speed);
      land.RegisterEntity(e);
      aircraft.push_back(e);
    }
  }
  ~Traffic() {
    for (const Ref<Entity>& e : aircraft) land.UnregisterEntity(e);
  }
  static float Reach(const Entity& e) { return std::max(kSpan * e.Speed().Size(), kMargin); }
};

void BM_Ours_FindCloseApproaches(benchmark::State& state) {
  Traffic traffic;
  AutoArray<PredictedCollision> found;
  const Time start = now;
  for (auto _ : state) {
    now = now + 0.05f;
    int count = 0;
    for (const Ref<Entity>& e : traffic.aircraft) {
      found.Resize(0);
      traffic.land.FindCloseApproaches(found, *e, kSpan, kMargin, Traffic::Reach(*e));
      count += found.Size();
    }
    benchmark::DoNotOptimize(count);
    state.counters["approaches"] = count;
  }
  now = start;
  state.SetItemsProcessed(state.iterations() * kAircraft);
}
BENCHMARK(BM_Ours_FindCloseApproaches)->Unit(benchmark::kMicrosecond);

void BM_Peer_FindCloseApproaches(benchmark::State& state) {
  Traffic traffic;
  AutoArray<PredictedCollision> found;
  for (auto _ : state) {
    int count = 0;
    for (const Ref<Entity>& self : traffic.aircraft) {
      found.Resize(0);
      const Vector3& pv = self->Position();
      const Vector3& vv = self->Speed();
      const float reach = Traffic::Reach(*self);
      const float ownRadius = self->GetCollisionRadius(*self->GetVisualState());
      const float search = std::max(vv.Size() * kSpan, reach);
      for (const Ref<Entity>& other : traffic.aircraft) {
        if (other == self) continue;
        const Vector3 p = other->Position() - pv, u = other->Speed() - vv;
        if (p.SquareSize() > search * search) continue;
        const float uu = u.SquareSize();
        const float w = uu > 0.0f ? std::clamp(-p.DotProduct(u) / uu, 0.0f, kSpan) : 0.0f;
        const float d2 = (p + u * w).SquareSize();
        if (!(d2 < reach * reach)) continue;
        const float distance = std::sqrt(d2);
        const float length = p.Size();
        const float closing = length > 0.0f ? (vv - other->Speed()).DotProduct(p * (1.0f / length)) : 0.0f;
        const float k = std::clamp(closing / 10.0f, 0.0f, 1.0f);
        const float otherRadius = other->GetCollisionRadius(*other->GetVisualState());
        if (!(0.8f * ownRadius + kMargin * (0.2f + 0.8f * k) + otherRadius > distance)) continue;
        PredictedCollision& c = found.Append();
        c.object = other.GetRef();
        c.time = w;
        c.distance = distance - 0.8f * ownRadius - otherRadius;
      }
      count += found.Size();
    }
    benchmark::DoNotOptimize(count);
    state.counters["approaches"] = count;
  }
  state.SetItemsProcessed(state.iterations() * kAircraft);
}
BENCHMARK(BM_Peer_FindCloseApproaches)->Unit(benchmark::kMicrosecond);

}  // namespace
