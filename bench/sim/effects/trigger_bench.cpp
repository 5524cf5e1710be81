// 200 presence triggers (WEST PRESENT, elliptic areas of varied size and angle) each checking
// 2,000 units of the world's vehicle list, against a plain loop that runs the same ellipse
// tests over plain records of position and side and lists what is inside.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "mission/arcade_enums.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/effects/triggers/detector.hpp"

namespace {

// Both rows build their scene from the same index formulas, so unit i and trigger t have the same
// place, side, area and angle in each. One row installs a world holding the units and lets every
// detector check itself against it; the other reduces each ellipse to two focal points before
// timing and scans flat records. Each sums the units listed over all triggers.
constexpr int kTriggers = 200;
constexpr int kUnits = 2000;

// 37 and 91 share no factor with 1000, so positions repeat only after 1000 units: units 1 and 1001
// both stand at (37, 0, 91).
Vector3 UnitPosition(int i) {
  return Vector3(static_cast<float>((i * 37) % 1000), 0.0f, static_cast<float>((i * 91) % 1000));
}
int UnitSide(int i) { return i % 3 == 0 ? 0 : 1; }
Vector3 TriggerPosition(int t) {
  return Vector3(static_cast<float>((t * 53) % 1000), 0.0f, static_cast<float>((t * 29) % 1000));
}
float TriggerA(int t) { return 20.0f + static_cast<float>(t % 7) * 15.0f; }
float TriggerB(int t) { return 10.0f + static_cast<float>(t % 5) * 12.0f; }
float TriggerAngle(int t) { return static_cast<float>(t * 17 % 180); }

// Holds bare pointers, so whoever fills the list must keep the entities alive while it is visited.
class UnitWorld : public DetectorWorld {
public:
  void VisitVehicles(void (*fn)(Entity*, void*), void* context) const override {
    for (Entity* e : units) fn(e, context);
  }
  // Runs of 64, as the world hands its list over.
  void VisitVehicleRuns(void (*fn)(Entity* const*, int, void*), void* context) const override {
    const int n = static_cast<int>(units.size());
    // The last run is short: 2000 units give 31 runs of 64 and one of 16. An empty list makes no
    // call.
    for (int i = 0; i < n; i += 64) fn(units.data() + i, n - i < 64 ? n - i : 64, context);
  }
  std::vector<Entity*> units;
};

void BM_Ours_TriggerPresence(benchmark::State& state) {
  UnitWorld world;
  DetectorWorld* previous = SetDetectorWorld(&world);
  Ref<EntityAIType> type(new EntityAIType("BenchSoldier"));
  std::vector<Ref<EntityAI>> units;
  for (int i = 0; i < kUnits; i++) {
    Ref<EntityAI> u(new EntityAI(type.GetRef()));
    u->SetTargetSide(UnitSide(i));
    u->SetPosition(UnitPosition(i));
    units.push_back(u);
    world.units.push_back(u.GetRef());
  }
  std::vector<Ref<Detector>> triggers;
  for (int t = 0; t < kTriggers; t++) {
    Ref<Detector> d(new Detector());
    d->SetPosition(TriggerPosition(t));
    d->SetArea(TriggerA(t), TriggerB(t), TriggerAngle(t), false);
    d->SetActivation(ASAWest, ASATPresent, true);
    triggers.push_back(d);
  }
  for (auto _ : state) {
    int listed = 0;
    for (const Ref<Detector>& d : triggers) {
      d->Check();
      listed += d->ThisListCount();
      // The count is read first; then the trigger is put back to inactive, so the next iteration
      // does not start from an active one.
      d->SetActive(false);
    }
    benchmark::DoNotOptimize(listed);
  }
  // The world is a local, so the earlier one must be put back before it is destroyed.
  SetDetectorWorld(previous);
}
BENCHMARK(BM_Ours_TriggerPresence);

struct PlainUnit {
  Vector3 position;
  int side;
  bool dead;
};
struct PlainTrigger {
  Vector3 centre, focal;
  float a;
};

void BM_Peer_TriggerPresence(benchmark::State& state) {
  std::vector<PlainUnit> units;
  for (int i = 0; i < kUnits; i++) units.push_back({UnitPosition(i), UnitSide(i), false});
  std::vector<PlainTrigger> triggers;
  for (int t = 0; t < kTriggers; t++) {
    float a = TriggerA(t), b = TriggerB(t), angle = TriggerAngle(t) * 0.017453292f;
    // The longer half-axis must be a, or the root below would be of a negative number. Trigger 7
    // has a = 20, b = 34, angle 119°: swapped and turned to 209°, its f is about 27.5.
    if (a < b) {
      std::swap(a, b);
      angle += 1.5707964f;
    }
    const float f = std::sqrt(a * a - b * b);
    triggers.push_back({TriggerPosition(t), Vector3(f * std::cos(angle), 0.0f, -f * std::sin(angle)), a});
  }
  std::vector<const PlainUnit*> inside;
  // Room for every unit up front keeps allocation out of the timed loop, as clear() keeps the
  // capacity.
  inside.reserve(kUnits);
  for (auto _ : state) {
    int listed = 0;
    for (const PlainTrigger& t : triggers) {
      inside.clear();
      for (const PlainUnit& u : units) {
        if (u.dead || u.side != 1) continue;
        const Vector3 d = u.position - t.centre;
        // A point is inside when its distances to the two foci add up to at most the long axis,
        // 2a.
        if ((d + t.focal).Size() + (d - t.focal).Size() <= 2.0f * t.a) inside.push_back(&u);
      }
      listed += static_cast<int>(inside.size());
    }
    benchmark::DoNotOptimize(listed);
  }
}
BENCHMARK(BM_Peer_TriggerPresence);

}  // namespace
