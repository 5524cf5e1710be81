// One AI sub-step's group pass over 100 groups of 8 stub units (brains whose own think does
// nothing) under leaders of courage 0.7, in mixed entity-list classes, each group knowing 8
// targets: every group's priority from its units' vehicles, the sort by priority, and each
// group's think within its budget, whose once-a-second part weighs and sorts the group's
// targets. The peer computes the same priorities on flat records, sorts them the same way and
// walks them with the same budget; its think weighs and sorts a flat target list at the same
// once-a-second schedule. Time per group.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "ai/ai_center.hpp"
#include "ai/ai_group.hpp"
#include "ai/target_normal.hpp"
#include "armed/entity_ai.hpp"
#include "core/containers/ref_array.hpp"

namespace {

constexpr int kGroups = 100;
constexpr int kUnitsEach = 8;
constexpr int kTargetsEach = 8;

Ref<EntityAIType> MakeTargetType(float cost) {
  Ref<EntityAIType> type(new EntityAIType("target"));
  type->cost = cost;
  return type;
}

struct StubSquads {
  StubSquads() : center(new AICenter(1, 1)), type(new EntityAIType("man")) {
    type->_armor = 3.0f;
    type->_invArmor = 1.0f / 3.0f;
    for (int g = 0; g < kGroups; g++) {
      Ref<AIGroup> group(new AIGroup());
      center->AddGroup(group);
      for (int u = 0; u < kUnitsEach; u++) {
        Ref<EntityAIFull> body(new EntityAIFull(type.GetRef()));
        body->SetPosition(Vector3(static_cast<float>(g * 100 + u), 0, 0));
        body->SetPrecisionLevel((g + u) % 5);
        bodies.Add(Ref<Entity>(body.GetRef()));
        Ref<AIBrain> unit(new AIBrain(body.GetRef()));
        group->AddUnit(unit);
        if (u == 0) {
          // A leader of some fear: the group weighs its strength every think.
          unit->SetAbility(6, 0.7f);
          group->SetLeader(unit.GetRef());
        }
      }
      for (int t = 0; t < kTargetsEach; t++) {
        Ref<EntityAIFull> enemy(new EntityAIFull(targetTypes[t % 4].GetRef()));
        enemy->SetPosition(Vector3(static_cast<float>(g * 100 + t), 0, 300));
        bodies.Add(Ref<Entity>(enemy.GetRef()));
        TargetNormal* known = group->GetTargets().Add(0, new TargetNormal(enemy.GetRef()));
        known->isKnown = true;
        known->side = 0;
        known->type = targetTypes[t % 4];
        known->delay = Time(0);
        known->position = enemy->Position();
        known->lastSeen = Time(1000000);
        known->accuracy = 4.0f;
      }
    }
  }
  Ref<AICenter> center;
  Ref<EntityAIType> type;
  Ref<EntityAIType> targetTypes[4] = {MakeTargetType(10), MakeTargetType(40), MakeTargetType(20), MakeTargetType(30)};
  RefArray<Entity> bodies;
};

double BenchThinkClock() { return 0.0; }

void BM_Ours_GroupThinkPass(benchmark::State& state) {
  const Time saved = now;
  now = Time(1000000);
  const AIGroup::ThinkClock savedClock = AIGroup::SetThinkClock(BenchThinkClock);
  StubSquads squads;
  std::vector<GroupThinkEntry> scratch;
  AICenter* const centres[] = {squads.center.GetRef()};
  for (auto _ : state) {
    now += 0.2f;
    benchmark::DoNotOptimize(ThinkGroupsByPriority(centres, 1, now.Ms(), 0.0, scratch));
  }
  state.counters["per_group"] =
      benchmark::Counter(kGroups, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  AIGroup::SetThinkClock(savedClock);
  now = saved;
}
BENCHMARK(BM_Ours_GroupThinkPass)->Unit(benchmark::kMicrosecond);

struct PlainTarget {
  float typeCost;
  float x, z;
  int assigned;  // the unit index it is assigned to, -1 none
  float exposure, cost;
};
struct PlainGroup {
  int classes[kUnitsEach];
  float unitX[kUnitsEach];
  int lastThink;
  int nextExpensive;
  PlainTarget targets[kTargetsEach];
};
struct PlainEntry {
  PlainGroup* group;
  float priority;
  int order;
};

__attribute__((noinline)) void PlainThink(PlainGroup& group, float budget, int now) {
  benchmark::DoNotOptimize(budget);
  group.lastThink = now;
  if (now < group.nextExpensive) return;
  // Once a second; a group far behind starts again from now.
  group.nextExpensive = now - group.nextExpensive > 2000 ? now + 1000 : group.nextExpensive + 1000;
  // Each target's worth: what the units sent against it are exposed to, and its type's cost.
  for (PlainTarget& t : group.targets) {
    float exposure = 0.0f;
    for (int u = 0; u < kUnitsEach; u++) {
      if (t.assigned != u) continue;
      const float dx = group.unitX[u] - t.x;
      exposure += 1.0f / (1.0f + dx * dx + t.z * t.z);
    }
    t.exposure = exposure;
    t.cost = t.typeCost;
  }
  std::stable_sort(std::begin(group.targets), std::end(group.targets),
                   [](const PlainTarget& a, const PlainTarget& b) { return a.cost > b.cost; });
}

void BM_Peer_GroupThinkPass(benchmark::State& state) {
  std::vector<PlainGroup> groups(kGroups);
  for (int g = 0; g < kGroups; g++) {
    for (int u = 0; u < kUnitsEach; u++) {
      groups[g].classes[u] = (g + u) % 5;
      groups[g].unitX[u] = static_cast<float>(g * 100 + u);
    }
    groups[g].lastThink = 0;
    groups[g].nextExpensive = 0;
    const float costs[4] = {10, 40, 20, 30};
    for (int t = 0; t < kTargetsEach; t++) {
      groups[g].targets[t] = {costs[t % 4], static_cast<float>(g * 100 + t), 300.0f, -1, 0.0f, 0.0f};
    }
  }
  std::vector<PlainEntry> entries;
  entries.reserve(kGroups);
  int nowMs = 1000000;
  for (auto _ : state) {
    nowMs += 200;
    entries.clear();
    for (int g = 0; g < kGroups; g++) {
      int best = 4;
      for (int u = 0; u < kUnitsEach; u++) best = std::min(best, groups[g].classes[u]);
      const float w = best == 0 ? 2.0f : best == 1 ? 1.0f : best == 2 ? 0.5f : 0.25f;
      const float seconds = static_cast<float>(nowMs - groups[g].lastThink) / 1000.0f;
      entries.push_back({&groups[g], std::min(1.0f, w * seconds), g});
    }
    std::sort(entries.begin(), entries.end(), [](const PlainEntry& a, const PlainEntry& b) {
      return a.priority != b.priority ? a.priority > b.priority : a.order < b.order;
    });
    for (const PlainEntry& e : entries) {
      const float budget = 0.007f - (1.0f - e.priority) * static_cast<float>(BenchThinkClock());
      if (budget <= 0.0f) break;
      PlainThink(*e.group, budget, nowMs);
    }
  }
  state.counters["per_group"] =
      benchmark::Counter(kGroups, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Peer_GroupThinkPass)->Unit(benchmark::kMicrosecond);

}  // namespace
