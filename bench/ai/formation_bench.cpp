// Formation keeping of 100 subgroups of 12 soldiers each: every subgroup's places from the
// side's wedge table (references scaled by the soldiers' formation sizes) and its speed
// coefficient, which follows the unit that needs longest to reach its place and is clamped to
// a change of 0.1 per second within 0.1 .. 1.5. The peer does the same table walk, the same
// placing around the leader, lag search over the units' positions and clamps on flat arrays.
// Time per subgroup.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ai/ai_center.hpp"
#include "ai/ai_subgroup.hpp"
#include "ai/ai_unit.hpp"
#include "core/containers/ref_array.hpp"
#include "soldier/person.hpp"

namespace {

constexpr int kSubgroups = 100;
constexpr int kUnitsEach = 12;

FormationShape Wedge() {
  FormationShape shape;
  shape.fixed.Add(FormationPlace{-1, 0, 0, 0, 0, true});
  shape.pattern.Add(FormationPlace{-1, -1, 0, -1, -0.5f, true});
  shape.pattern.Add(FormationPlace{-2, 1, 0, -1, 0.5f, true});
  return shape;
}

struct Squads {
  Squads() : center(new AICenter(1, 1)), type(new EntityAIType("man")) {
    type->formationX = 5;
    type->formationZ = 5;
    type->maxSpeed = 24;
    center->SetFormation(2, Wedge());
    for (int s = 0; s < kSubgroups; s++) {
      Ref<AIGroup> group(new AIGroup());
      center->AddGroup(group);
      for (int u = 0; u < kUnitsEach; u++) {
        Ref<Person> person(new Person(type));
        person->SetPosition(Vector3(static_cast<float>(s * 100 + u), 0, static_cast<float>(-3 * u)));
        Ref<AIUnit> unit(new AIUnit(person.GetRef()));
        person->SetBrain(unit.GetRef());
        persons.Add(Ref<Entity>(person.GetRef()));
        group->AddUnit(unit.GetRef());
      }
      group->GetMainSubgroup()->SelectLeader(nullptr);
    }
  }
  Ref<AICenter> center;
  Ref<EntityAIType> type;
  RefArray<Entity> persons;
};

void BM_Ours_FormationKeeping(benchmark::State& state) {
  const Time saved = now;
  now = Time(1000000);
  Squads squads;
  for (auto _ : state) {
    now += 2.0f;
    for (int s = 0; s < kSubgroups; s++) {
      AISubgroup& subgroup = *squads.center->GetGroup(s)->GetMainSubgroup();
      subgroup.UpdateFormationPositions();
      subgroup.UpdateFormationCoef(true);
      benchmark::DoNotOptimize(subgroup.GetSpeedLimit());
    }
  }
  state.counters["per_subgroup"] = benchmark::Counter(
      kSubgroups, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  now = saved;
}
BENCHMARK(BM_Ours_FormationKeeping)->Unit(benchmark::kMicrosecond);

// The same work on flat records: the count of armed vehicles, the table walk with its
// references and the watch angles, then each unit's place turned by the formation's
// orientation around the leader and the lag search along the formation direction, and the
// clamps.
struct PlainUnit {
  float x, z;        // position
  float sizeX, sizeZ;
  float speed;       // m/s
  float coordX, coordZ;  // place in the formation pattern
  float offsetX, offsetZ, angle;
  bool armed;
};

void BM_Peer_FormationKeeping(benchmark::State& state) {
  const FormationShape shape = Wedge();
  std::vector<PlainUnit> units(kSubgroups * kUnitsEach);
  for (int s = 0; s < kSubgroups; s++) {
    for (int u = 0; u < kUnitsEach; u++) {
      units[s * kUnitsEach + u] = {static_cast<float>(s * 100 + u), static_cast<float>(-3 * u), 5, 5, 24 / 3.6f, 0, 0, 0, 0, 0, false};
    }
  }
  std::vector<float> coef(kSubgroups, 1.0f);
  std::vector<float> limit(kSubgroups, 0.0f);
  std::vector<float> dirX(kSubgroups, 0.0f), dirZ(kSubgroups, 1.0f);
  float px[kUnitsEach], pz[kUnitsEach];
  for (auto _ : state) {
    for (int s = 0; s < kSubgroups; s++) {
      PlainUnit* g = &units[s * kUnitsEach];
      int armed = 0;
      for (int i = 0; i < kUnitsEach; i++) armed += g[i].armed ? 1 : 0;
      for (int i = 0; i < kUnitsEach; i++) {
        const FormationPlace place = shape.PlaceOf(i);
        if (place.reference < 0) {
          px[i] = place.x, pz[i] = place.z;
        } else {
          const int r = place.reference;
          px[i] = (g[i].sizeX + g[r].sizeX) * 0.5f * place.x + px[r];
          pz[i] = (g[i].sizeZ + g[r].sizeZ) * 0.5f * place.z + pz[r];
        }
        g[i].offsetX = px[i], g[i].offsetZ = pz[i];
        g[i].angle = armed == 1 && g[i].armed ? 0.0f : place.direction;
      }
      const float inv = 1.0f / std::sqrt(dirX[s] * dirX[s] + dirZ[s] * dirZ[s]);
      const float dx = dirX[s] * inv, dz = dirZ[s] * inv;
      const float vmax = std::max(0.1f, g[0].speed);
      float lag = 0, speed = vmax;
      for (int i = 1; i < kUnitsEach; i++) {
        const float rx = g[i].coordX - g[0].coordX + g[i].offsetX;
        const float rz = g[i].coordZ - g[0].coordZ + g[i].offsetZ;
        const float wx = dz * rx + dx * rz + g[0].x, wz = -dx * rx + dz * rz + g[0].z;
        const float lagU = dirX[s] * (wx - g[i].x) + dirZ[s] * (wz - g[i].z);
        if (g[i].speed * lag < lagU * speed) lag = lagU, speed = g[i].speed;
      }
      const float wanted = (speed - (lag - 0.5f) * (1.0f / 3.0f)) / vmax - coef[s];
      coef[s] = std::clamp(coef[s] + std::clamp(wanted, -0.2f, 0.2f), 0.1f, 1.5f);
      limit[s] = vmax * coef[s];
      benchmark::DoNotOptimize(limit[s]);
    }
  }
  state.counters["per_subgroup"] = benchmark::Counter(
      kSubgroups, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Peer_FormationKeeping)->Unit(benchmark::kMicrosecond);

}  // namespace
