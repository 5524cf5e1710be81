// The landscape analysis's triangulation: 10^4 random points over 10 km, inserted one by one into
// a triangulation started from an enclosing triangle, each insertion also answering the distance
// to the new point's nearest neighbour. Ours: Triangulation::InsertSite. The peer: CGAL's
// Delaunay_triangulation_2 (exact predicates, inexact constructions) with the same three corners
// inserted first, the distance taken over the new vertex's finite neighbours. Both sum the
// distances so that they can be compared.

#include <benchmark/benchmark.h>

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "terrain/analysis/triangulation.hpp"

namespace {

constexpr int kPoints = 10000;

const std::vector<TriPoint>& Points() {
  static const std::vector<TriPoint> points = [] {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coord(0.0f, 10000.0f);
    std::vector<TriPoint> p(kPoints);
    for (TriPoint& q : p) q = {coord(random), coord(random)};
    return p;
  }();
  return points;
}

const TriPoint kCorners[3] = {{-20000, -10000}, {30000, -10000}, {5000, 30000}};

void BM_Ours_Triangulation(benchmark::State& state) {
  double sum = 0.0;
  for (auto _ : state) {
    Triangulation t;
    t.Create(kCorners[0], kCorners[1], kCorners[2]);
    sum = 0.0;
    for (const TriPoint& p : Points()) sum += t.InsertSite(p);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["distance_sum"] = sum;
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_Ours_Triangulation)->Unit(benchmark::kMillisecond);

void BM_Peer_Triangulation(benchmark::State& state) {
  using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
  using Delaunay = CGAL::Delaunay_triangulation_2<Kernel>;
  double sum = 0.0;
  for (auto _ : state) {
    Delaunay t;
    for (const TriPoint& c : kCorners) t.insert(Kernel::Point_2(c.x, c.y));
    Delaunay::Face_handle hint;
    sum = 0.0;
    for (const TriPoint& p : Points()) {
      const Kernel::Point_2 q(p.x, p.y);
      const Delaunay::Vertex_handle v = t.insert(q, hint);
      hint = v->face();
      double best = 3.4028235e38;
      Delaunay::Vertex_circulator c = t.incident_vertices(v), done = c;
      do {
        if (!t.is_infinite(c)) best = std::min(best, std::sqrt(CGAL::squared_distance(c->point(), q)));
      } while (++c != done);
      sum += best;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["distance_sum"] = sum;
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_Peer_Triangulation)->Unit(benchmark::kMillisecond);

}  // namespace
