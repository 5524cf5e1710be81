// One AI sub-step's group pass over 100 groups of 8 stub units (brains whose own think does
// nothing) under leaders of courage 0.7, in mixed entity-list classes, each group knowing 8
// targets: every group's priority from its units' vehicles, the sort by priority, and each
// group's think within its budget: every think weighs the group's strength against its
// courage, and the once-a-second part tells the side's centre of each known target, finds the
// nearest enemy, counts the dangerous ones and weighs and sorts the targets by their threat to
// the group's vehicles. The peer is a hand-written loop over the same groups: the priorities
// from the units' vehicles and the strength test from the units' persons and their types and
// damage, reached by the same links as ours, with the same sort and budget; once a second it
// reads each of the group's target records for the centre's flat record and the nearest enemy
// (from the estimated place, to the vehicles the group's living units command), and weighs
// each record as ours does (its knowledge, its object's gunner, the exposure of the units sent
// against it and the threat to each commanded vehicle by the same formula) before sorting them.
// Outside the timed loop its priorities, courage, full strength, flight, nearest enemy and the
// targets' costs and exposures in their sorted order are checked against ours. Time per group.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "core/containers/ref_array.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/armed/entity_ai.hpp"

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

struct PlainCentreRecord {
  float x, z;
  Time lastSeen;
};
struct PlainTarget {
  const TargetNormal* object;  // the group's record of the target, read where ours reads it
  PlainCentreRecord* centre;
  float exposure, cost;
};
struct PlainGroup {
  AIGroup* object;  // the group whose units the priority and the strength test read
  float courage, maxStrength;
  bool maxStrengthKnown;
  bool flee;
  int lastThink;
  int nextExpensive;
  int enemies;
  float nearestEnemy2;
  PlainTarget targets[kTargetsEach];
};
struct PlainEntry {
  PlainGroup* group;
  float priority;
  int order;
};

// What one of the group's vehicles risks from a target of the given value at the squared
// distance: the cost of the vehicle times how soon the target destroys it, nearer ones more.
float PlainThreat(float value, float armor, float ownCost, float u, float d2) {
  if (value <= 0.0f) return 0.0f;
  float b = u / (armor / value * 60.0f);
  if (b > 10.0f) b = (2.0f - 10.0f / b) * 10.0f;
  const float c = d2 < 400.0f ? 7.0f : d2 <= 3600.0f ? 7.0f - 6.0f * (d2 - 400.0f) / 3200.0f : 1.0f;
  return ownCost * c * b;
}

// sqrt(armour of the entity's type x (1 - damage)), damage 0 when intact, read from the entity.
float PlainArmorShare(const Entity& entity, bool intact) {
  const auto* type = dynamic_cast<const EntityAIType*>(entity.GetEntityType());
  const float armor = type ? type->GetArmor() : 0.0f;
  const float damage = intact ? 0.0f : std::clamp(entity.GetTotalDamage(), 0.0f, 1.0f);
  return std::sqrt(std::max(0.0f, armor * (1.0f - damage)));
}

// The strength of the group's units from their persons (and vehicles they ride), stopping once
// it passes `stop`.
float PlainStrength(const AIGroup& g, bool intact, float stop) {
  float strength = 0.0f;
  for (int i = 0; i < g.UnitSlotCount() && strength <= stop; i++) {
    const AIBrain* unit = g.GetUnit(i);
    if (!unit) continue;
    const Entity* person = unit->GetPerson();
    if (person) strength += PlainArmorShare(*person, intact);
    const Entity* vehicle = unit->GetVehicle();
    if (vehicle && vehicle != person) strength += PlainArmorShare(*vehicle, intact);
  }
  return strength;
}

__attribute__((noinline)) void PlainThink(PlainGroup& group, float budget, int now) {
  benchmark::DoNotOptimize(budget);
  group.lastThink = now;
  // Every think: the leader's courage, the full strength once, and a group beaten down to its
  // courage's share of its strength flees (the sum stops once it passes that share).
  const AIGroup& g = *group.object;
  if (const AIBrain* leader = g.GetLeader()) group.courage = std::clamp(leader->GetAbility(6), 0.0f, 1.0f);
  if (!group.maxStrengthKnown) {
    group.maxStrength = PlainStrength(g, true, 1e30f);
    group.maxStrengthKnown = true;
  }
  if (!group.flee && group.courage < 1.0f && group.maxStrength > 0.0f) {
    const float limit = (1.0f - group.courage) * group.maxStrength;
    if (PlainStrength(g, false, limit) <= limit) group.flee = true;
  }
  if (now < group.nextExpensive) return;
  // Once a second; a group far behind starts again from now.
  group.nextExpensive = now - group.nextExpensive > 2000 ? now + 1000 : group.nextExpensive + 1000;
  // The centre hears of every target the group knows; the nearest enemy to the vehicles the
  // group's living units command, from each known enemy's estimated place, read from the group's
  // records; the dangerous ones are counted.
  group.nearestEnemy2 = 1e10f;
  group.enemies = 0;
  const AICenter* centre = g.GetCenter();
  Vector3 commanded[kUnitsEach];
  int commanders = -1;
  for (PlainTarget& t : group.targets) {
    const TargetNormal& known = *t.object;
    if (known.isKnown && known.lastSeen > t.centre->lastSeen) *t.centre = {known.position.x, known.position.z, known.lastSeen};
    // Dangerous: an enemy whose type threatens anything at 200 m.
    if (!known.destroyed && !known.vanished && known.GetObject() && known.side != TSideUnknown && centre &&
        centre->IsEnemy(known.side) && known.type) {
      const EntityAIType::ThreatValues threat = known.type->GetThreat(200.0f * 200.0f, 1.0f);
      bool dangerous = false;
      for (float v : threat.v) dangerous = dangerous || v > 0.0f;
      if (dangerous) group.enemies++;
    }
    if (known.destroyed || known.vanished || !known.isKnown || !centre || !centre->IsEnemy(known.side)) continue;
    if (commanders < 0) {
      commanders = 0;
      for (int u = 0; u < g.UnitSlotCount() && commanders < kUnitsEach; u++) {
        const AIBrain* unit = g.GetUnit(u);
        const Entity* vehicle = unit && unit->IsAlive() && unit->IsVehicleCommander() ? unit->GetVehicle() : nullptr;
        if (vehicle) commanded[commanders++] = vehicle->Position();
      }
    }
    const Vector3 at = known.GetEstimatedPosition();
    for (int u = 0; u < commanders; u++) group.nearestEnemy2 = std::min(group.nearestEnemy2, (at - commanded[u]).SquareSize());
  }
  // Each target's worth, from the group's record of it: a target not well known is worth
  // its value on the side's scale; else what the units sent against it are exposed to, and its
  // type's cost with the worst it threatens one of the vehicles the group's units command with.
  struct Commanded {
    const AIBrain* unit;
    const EntityAI* vehicle;
    Vector3 position;
    float timeValue;
    EntityAI::ThreatTraits threat;
  };
  Commanded vehicles[kUnitsEach];
  int vehicleCount = -1;
  for (PlainTarget& t : group.targets) {
    const TargetNormal& k = *t.object;
    const bool known = k.isKnown && !(k.accuracy < 0.06f && (::now - k.lastSeen) > 120.0f);
    const EntityAI* object = k.GetObject();
    if (!object || !known || k.destroyed || k.vanished || k.KnowledgeLevel(g) < 3) {
      const float value = k.CurrentValue();
      t.exposure = 0.0f;
      if (k.side == TSideUnknown) {
        t.cost = 0.01f * value;
      } else if (k.side != TCivilian && centre && centre->IsFriendly(k.side)) {
        t.cost = std::min(value - 10000000.0f, -1100000.0f);
      } else {
        t.cost = std::min(value - 1000000.0f, -1.0f);
      }
      continue;
    }
    if (vehicleCount < 0) {
      vehicleCount = 0;
      for (int u = 0; u < g.UnitSlotCount() && vehicleCount < kUnitsEach; u++) {
        const AIBrain* unit = g.GetUnit(u);
        if (!unit || !unit->IsVehicleCommander()) continue;
        const auto* vehicle = dynamic_cast<const EntityAI*>(unit->GetVehicle());
        if (!vehicle) continue;
        vehicles[vehicleCount++] = {unit, vehicle, vehicle->Position(), unit->GetTimeValue(), vehicle->GetThreatTraits()};
      }
    }
    const int cls = k.type ? k.type->typeClass : 0;
    float exposure = 0.0f;
    for (int u = 0; u < vehicleCount; u++) {
      if (vehicles[u].unit->GetTargetAssigned() != &k) continue;
      exposure += vehicles[u].vehicle->ClassValueAt(cls, (vehicles[u].vehicle->RenderVisualState().Position() - k.position).SquareSize());
    }
    t.exposure = exposure;
    if (!k.type) {
      t.cost = 0.0f;
      continue;
    }
    const auto* shooter = dynamic_cast<const EntityAIFull*>(object);
    TurretContext turret;
    if (!shooter || shooter->IsDead() || !shooter->GetPrimaryGunnerTurret(turret) || !shooter->IsAbleToFireTurret(turret)) {
      t.cost = k.type->cost;
      continue;
    }
    float worst = 0.0f;
    for (int u = 0; u < vehicleCount; u++) {
      const float d2 = (vehicles[u].position - k.position).SquareSize();
      const EntityAI::ThreatTraits& own = vehicles[u].threat;
      worst = std::max(worst, PlainThreat(k.type->ClassValueAt(own.typeClass, d2), own.armor, own.cost, vehicles[u].timeValue, d2));
    }
    t.cost = k.type->cost + worst;
  }
  std::stable_sort(std::begin(group.targets), std::end(group.targets),
                   [](const PlainTarget& a, const PlainTarget& b) { return a.cost > b.cost; });
}

struct PlainPass {
  std::vector<PlainGroup> groups;
  std::vector<PlainCentreRecord> centre;
  std::vector<PlainEntry> entries;
};

void MakePlainPass(StubSquads& squads, PlainPass& pass) {
  pass.groups.assign(kGroups, PlainGroup{});
  pass.centre.assign(static_cast<size_t>(kGroups * kTargetsEach), PlainCentreRecord{0.0f, 0.0f, Time(0)});
  pass.entries.reserve(kGroups);
  for (int g = 0; g < kGroups; g++) {
    PlainGroup& group = pass.groups[g];
    group.object = squads.center->GetGroup(g);
    group.courage = 1.0f;
    group.maxStrength = 0.0f;
    group.maxStrengthKnown = false;
    group.flee = false;
    group.lastThink = group.object->GetLastThinkTime();
    group.nextExpensive = 0;
    for (int t = 0; t < kTargetsEach; t++) {
      group.targets[t] = {group.object->GetTargets().Get(0, t), &pass.centre[static_cast<size_t>(g * kTargetsEach + t)], 0.0f, 0.0f};
    }
  }
}

// The groups' priorities from their units' vehicles' list classes, read from the objects.
float PlainPriority(const PlainGroup& group, int nowMs) {
  const AIGroup& g = *group.object;
  int best = SimImportanceUnset;
  for (int u = 0; u < g.UnitSlotCount() && best > SimImportanceNear; u++) {
    const AIBrain* unit = g.GetUnit(u);
    const Entity* vehicle = unit ? unit->GetVehicle() : nullptr;
    if (vehicle) best = std::min(best, static_cast<int>(vehicle->GetPrecisionLevel()));
  }
  const float w = best == 0 ? 2.0f : best == 1 ? 1.0f : best == 2 ? 0.5f : 0.25f;
  const float seconds = static_cast<float>(nowMs - group.lastThink) / 1000.0f;
  return std::min(1.0f, w * seconds);
}

void PlainPassStep(PlainPass& pass, int nowMs) {
  pass.entries.clear();
  for (int g = 0; g < kGroups; g++) pass.entries.push_back({&pass.groups[g], PlainPriority(pass.groups[g], nowMs), g});
  std::sort(pass.entries.begin(), pass.entries.end(), [](const PlainEntry& a, const PlainEntry& b) {
    return a.priority != b.priority ? a.priority > b.priority : a.order < b.order;
  });
  for (const PlainEntry& e : pass.entries) {
    const float budget = 0.007f - (1.0f - e.priority) * static_cast<float>(BenchThinkClock());
    if (budget <= 0.0f) break;
    PlainThink(*e.group, budget, nowMs);
  }
}

// Some passes of ours on one set of squads and of the peer on another built alike: the same
// priorities before each pass, and the same courage, full strength and flight after them.
bool PeerMatchesOurs() {
  StubSquads ours, theirs;
  PlainPass pass;
  MakePlainPass(theirs, pass);
  std::vector<GroupThinkEntry> scratch;
  AICenter* const centres[] = {ours.center.GetRef()};
  for (int step = 0; step < 8; step++) {
    now += 0.2f;
    for (int g = 0; g < kGroups; g++) {
      if (ours.center->GetGroup(g)->GetThinkPriority(now.Ms()) != PlainPriority(pass.groups[g], now.Ms())) return false;
    }
    ThinkGroupsByPriority(centres, 1, now.Ms(), 0.0, scratch);
    PlainPassStep(pass, now.Ms());
  }
  for (int g = 0; g < kGroups; g++) {
    const AIGroup& a = *ours.center->GetGroup(g);
    const PlainGroup& b = pass.groups[g];
    if (a.GetCourage() != b.courage || a.GetMaxStrength() != b.maxStrength || a.IsFleeing() != b.flee ||
        a.GetLastThinkTime() != b.lastThink || !(b.maxStrength > 0.0f) ||
        a.GetNearestEnemyDist2() != b.nearestEnemy2 || a.GetEnemiesDetected() != b.enemies) {
      return false;
    }
    const TargetList& list = a.GetTargets();
    if (list.Count(0) != kTargetsEach) return false;
    for (int t = 0; t < kTargetsEach; t++) {
      const TargetNormal* mine = list.Get(0, t);
      if (!mine || mine->cost != b.targets[t].cost || mine->exposure != b.targets[t].exposure) return false;
    }
  }
  return true;
}

void BM_Peer_GroupThinkPass(benchmark::State& state) {
  const Time saved = now;
  now = Time(1000000);
  const AIGroup::ThinkClock savedClock = AIGroup::SetThinkClock(BenchThinkClock);
  if (!PeerMatchesOurs()) {
    state.SkipWithError("the peer's priorities or strength test differ from ours");
  } else {
    now = Time(1000000);
    StubSquads squads;
    PlainPass pass;
    MakePlainPass(squads, pass);
    for (auto _ : state) {
      now += 0.2f;
      PlainPassStep(pass, now.Ms());
      benchmark::ClobberMemory();
    }
  }
  state.counters["per_group"] =
      benchmark::Counter(kGroups, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  AIGroup::SetThinkClock(savedClock);
  now = saved;
}
BENCHMARK(BM_Peer_GroupThinkPass)->Unit(benchmark::kMicrosecond);

}  // namespace
