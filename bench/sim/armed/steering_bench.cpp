// Sensor matrix cell scheduling over a 300 x 300 matrix (every row scheduled at a time when a
// few cells are due), and the collision avoidance's candidate search over 200 vehicles around a
// driving truck. The peers are plain loops over struct-of-arrays copies doing the same
// comparisons. The schedule's parties are entities, as in the game, so each due test asks both
// parties how far they changed through their virtual seen-state difference.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/math/random_generator.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/sensing/sensor_schedule.hpp"
#include "sim/armed/steering/collision_avoidance.hpp"

namespace {

// Times two jobs, queueing sensor cells that are due and searching for vehicles to avoid, each
// through the simulation's own code and through a flat-array peer. FillSchedule and Traffic seed
// their generators with fixed numbers, so both sides of a pair start from the same data. The
// schedule pair empties its queue at the start of an iteration and fills it again row by row,
// while the search pair runs over vehicles that stay unchanged. Each benchmark reports what its
// last iteration found, so a pair can be compared by result as well as by time.
constexpr int kSide = 300;
constexpr int kVehicles = 200;

// The observer and target entities, each placed where its party is.
struct Parties {
  Ref<EntityAIType> type{new EntityAIType("party")};
  std::vector<Ref<EntityAIFull>> rows, columns;
};

// Observers and targets spread over 2 km, cells last checked over the past 10 s; every party
// has moved 1-3 m since the cells last saw it.
void FillSchedule(SensorSchedule& s, Parties& parties) {
  RandomGenerator random(7);
  s.Resize(kSide, kSide);
  auto place = [&](SensorParty& party, std::vector<Ref<EntityAIFull>>& owners) {
    party.exists = true;
    party.position = Vector3(2000.0f * random.RandomValue(), 0.0f, 2000.0f * random.RandomValue());
    Ref<EntityAIFull> entity(new EntityAIFull(parties.type.GetRef()));
    entity->SetPosition(party.position);
    party.entity = entity.GetRef();
    // This counted reference keeps the entity alive once the lambda's own reference goes out of
    // scope.
    owners.push_back(entity);
  };
  for (int i = 0; i < kSide; i++) {
    place(s.Row(i), parties.rows);
    s.Row(i).hasBrainVehicle = true;
    place(s.Column(i), parties.columns);
  }
  // Each party gets one past place, shared by its 300 cells: observers have moved along x and
  // targets along z.
  std::vector<Vector3> rowWas(kSide), columnWas(kSide);
  for (int i = 0; i < kSide; i++) {
    rowWas[i] = s.Row(i).position + Vector3(1.0f + 2.0f * random.RandomValue(), 0.0f, 0.0f);
    columnWas[i] = s.Column(i).position + Vector3(0.0f, 0.0f, 1.0f + 2.0f * random.RandomValue());
  }
  for (int r = 0; r < kSide; r++) {
    for (int c = 0; c < kSide; c++) {
      SensorCell& cell = s.Cell(r, c);
      cell.lastCheck = Time(static_cast<int32_t>(10000.0f * random.RandomValue()));
      cell.interval = 0.5f + 2.0f * random.RandomValue();
      // The same past place goes into both fields, so the plain distance the peer takes from
      // observerAt starts from the same point as the seen state.
      cell.observerAt = cell.observerSeen.position = rowWas[r];
      cell.targetAt = cell.targetSeen.position = columnWas[c];
    }
  }
}

void BM_Ours_SensorCellSchedule(benchmark::State& state) {
  SensorSchedule s;
  Parties parties;
  FillSchedule(s, parties);
  const Time at(12000);
  for (auto _ : state) {
    // The queue is the list of marked cells, so the marks are cleared through it before it is
    // emptied. This touches just the queued cells instead of all 90,000.
    for (const SensorSchedule::Request& q : s.Queue()) s.Cell(q.row, q.column).queued = 0;
    s.Queue().clear();
    for (int r = 0; r < kSide; r++) s.ScheduleRow(r, at);
    benchmark::DoNotOptimize(s.Queue().size());
  }
  // The queue is cleared at the start of an iteration, not at its end, so the last iteration's
  // cells are still there to count.
  state.counters["queued"] = static_cast<double>(s.Queue().size());
}
BENCHMARK(BM_Ours_SensorCellSchedule);

// The same cells copied into flat arrays and the same due test written out.
void BM_Peer_SensorCellSchedule(benchmark::State& state) {
  SensorSchedule s;
  Parties parties;
  FillSchedule(s, parties);
  const size_t n = static_cast<size_t>(kSide) * kSide;
  std::vector<int32_t> last(n);
  std::vector<float> interval(n), ox(n), oy(n), oz(n), tx(n), ty(n), tz(n);
  std::vector<uint8_t> queued(n, 0);
  std::vector<float> rx(kSide), ry(kSide), rz(kSide), cx(kSide), cy(kSide), cz(kSide);
  for (int i = 0; i < kSide; i++) {
    rx[i] = s.Row(i).position.x, ry[i] = s.Row(i).position.y, rz[i] = s.Row(i).position.z;
    cx[i] = s.Column(i).position.x, cy[i] = s.Column(i).position.y, cz[i] = s.Column(i).position.z;
  }
  for (int r = 0; r < kSide; r++) {
    for (int c = 0; c < kSide; c++) {
      const SensorCell& cell = s.Cell(r, c);
      // Row-major index: row 2, column 5 is at 2 * 300 + 5 = 605.
      const size_t k = static_cast<size_t>(r) * kSide + c;
      last[k] = cell.lastCheck.Ms();
      interval[k] = cell.interval;
      ox[k] = cell.observerAt.x, oy[k] = cell.observerAt.y, oz[k] = cell.observerAt.z;
      tx[k] = cell.targetAt.x, ty[k] = cell.targetAt.y, tz[k] = cell.targetAt.z;
    }
  }
  std::vector<std::pair<int, int>> queue;
  const int32_t at = 12000;
  for (auto _ : state) {
    for (const auto& q : queue) queued[static_cast<size_t>(q.first) * kSide + q.second] = 0;
    queue.clear();
    for (int r = 0; r < kSide; r++) {
      for (int c = 0; c < kSide; c++) {
        const size_t k = static_cast<size_t>(r) * kSide + c;
        // The reset above clears the marks and the loops meet each cell once, so this branch is
        // not taken here; the test still costs its load.
        if (queued[k]) continue;
        const float dx = rx[r] - cx[c], dy = ry[r] - cy[c], dz = rz[r] - cz[c];
        const float d2 = dx * dx + dy * dy + dz * dz;
        float t = interval[k];
        // Squared distances save a root: beyond 200 m the interval doubles, beyond 600 m it
        // doubles again, and under 50 m it falls to a quarter. An interval of 1 becomes 4 at 700 m
        // and 0.25 at 30 m.
        if (d2 > 40000.0f) {
          t *= 2.0f;
          if (d2 > 360000.0f) t *= 2.0f;
        } else if (d2 < 2500.0f) {
          t *= 0.25f;
        }
        const float mx = cx[c] - tx[k], my = cy[c] - ty[k], mz = cz[c] - tz[k];
        const float nx = rx[r] - ox[k], ny = ry[r] - oy[k], nz = rz[r] - oz[k];
        // Each metre that either party has moved takes one off the interval. An interval of 4 with
        // moves of 1.5 m and 2 m leaves 0.5.
        t -= std::sqrt(mx * mx + my * my + mz * mz) + std::sqrt(nx * nx + ny * ny + nz * nz);
        // Large moves would make the interval negative and put the due time before the last check.
        t = std::max(t, 0.0f);
        // The sum is taken in 64 bits and capped, so a large value cannot wrap to a negative time
        // that would count as due.
        const int64_t due = std::min<int64_t>(static_cast<int64_t>(last[k]) + std::llround(t * 10000.0f), INT32_MAX);
        if (at < due) continue;
        queued[k] = 1;
        queue.emplace_back(r, c);
      }
    }
    benchmark::DoNotOptimize(queue.size());
  }
  state.counters["queued"] = static_cast<double>(queue.size());
}
BENCHMARK(BM_Peer_SensorCellSchedule);

// A truck at 15 m/s among 200 vehicles within 60 m, driving every way.
std::vector<AvoidOther> Traffic() {
  RandomGenerator random(11);
  std::vector<AvoidOther> others;
  for (int i = 0; i < kVehicles; i++) {
    AvoidOther o;
    o.position = Vector3(120.0f * random.RandomValue() - 60.0f, 0.0f, 120.0f * random.RandomValue() - 60.0f);
    const float h = 6.2831853f * random.RandomValue();
    // Heading 0 points along +z, the way the truck drives.
    o.direction = Vector3(std::sin(h), 0.0f, std::cos(h));
    o.velocity = o.direction * (15.0f * random.RandomValue());
    o.radius = 2.0f + 2.0f * random.RandomValue();
    others.push_back(o);
  }
  return others;
}

AvoidSelf Truck() {
  AvoidSelf self;
  self.velocity = Vector3(0.0f, 0.0f, 15.0f);
  self.forwardSpeed = 15.0f;
  // In km/h, unlike the velocity and forwardSpeed: the peer divides it by 3.6 to get 25 m/s.
  self.maxSpeed = 90.0f;
  self.radius = 4.0f;
  self.length = 8.0f;
  return self;
}

void BM_Ours_AvoidCandidateSearch(benchmark::State& state) {
  const std::vector<AvoidOther> others = Traffic();
  const AvoidSelf self = Truck();
  std::vector<AvoidCandidate> found;
  for (auto _ : state) {
    FindAvoidCandidates(self, 15.0f, others, found);
    benchmark::DoNotOptimize(found.size());
  }
  state.counters["candidates"] = static_cast<double>(found.size());
}
BENCHMARK(BM_Ours_AvoidCandidateSearch);

// The same closest-approach test over flat arrays.
void BM_Peer_AvoidCandidateSearch(benchmark::State& state) {
  const std::vector<AvoidOther> others = Traffic();
  const AvoidSelf self = Truck();
  std::vector<float> px, pz, vx, vz, rad;
  for (const AvoidOther& o : others) {
    px.push_back(o.position.x), pz.push_back(o.position.z);
    vx.push_back(o.velocity.x), vz.push_back(o.velocity.z), rad.push_back(o.radius);
  }
  struct Found {
    int index;
    float x, z, t, clearance;
  };
  std::vector<Found> found;
  for (auto _ : state) {
    found.clear();
    const float v = 15.0f, vmax = 90.0f / 3.6f;
    // The wanted clearance grows from half the radius at half the top speed to the full radius at
    // top speed. At 15 of 25 m/s the factor is 0.6, so D is 2.4 m.
    const float D = self.radius * std::clamp(0.5f + 0.5f * (v - 0.5f * vmax) / (0.5f * vmax), 0.5f, 1.0f);
    // Looks 2.475 s ahead at 15 m/s, which makes the reach below about 37.1 m.
    const float T = 0.065f * v + 1.5f;
    const float reach = std::max(15.0f * T, D);
    for (int i = 0; i < kVehicles; i++) {
      // The truck stands at the origin, so a vehicle's position is also its offset from the truck.
      const float rx = px[i], rz = pz[i];
      if (std::sqrt(rx * rx + rz * rz) > reach + self.radius + rad[i]) continue;
      const float ux = vx[i], uz = vz[i] - 15.0f;
      const float uu = ux * ux + uz * uz;
      // Time at which the centres come closest, held between now and the horizon. A standing
      // vehicle 30 m ahead gives 450 / 225 = 2 s. With equal velocities the gap never changes, so
      // t is 0 and the division by zero is avoided.
      const float t = uu > 0.0f ? std::clamp(-(rx * ux + rz * uz) / uu, 0.0f, T) : 0.0f;
      const float gx = rx + ux * t, gz = rz + uz * t;
      // A negative clearance means the circles overlap. The cap at D makes the next test drop
      // whatever passes at D or farther.
      const float clearance = std::min(std::sqrt(gx * gx + gz * gz) - 0.8f * self.radius - rad[i], D);
      if (clearance >= D) continue;
      // Stores where the other vehicle will be at time t, not its offset from the moving truck.
      found.push_back(Found{i, px[i] + vx[i] * t, pz[i] + vz[i] * t, t, clearance});
    }
    benchmark::DoNotOptimize(found.size());
  }
  state.counters["candidates"] = static_cast<double>(found.size());
}
BENCHMARK(BM_Peer_AvoidCandidateSearch);

}  // namespace
