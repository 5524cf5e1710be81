// Formation keeping of 100 subgroups of 12 soldiers each: every subgroup's places from the
// side's wedge table (references scaled by the soldiers' formation sizes) and its speed
// coefficient, which follows the unit that needs longest to reach its place and is clamped to
// a change of 0.1 per second within 0.1 .. 1.5. The peer is a hand-written loop over the same
// subgroups, units and persons, reached by the same links, doing the same table walk, placing
// around the leader, lag search and clamps; outside the timed loop its results are checked
// against ours. Time per subgroup.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/containers/ref_array.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"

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

// The peer: a plain hand-written loop over the same subgroups, reaching each unit through the
// group's slot and each vehicle and type through the unit's person, as ours does: the count of
// armed vehicles, the table walk with its references and the watch angles, stored into the
// units (only living soldiers keep a place of their size and hold the formation back), then
// each unit's place turned by the formation's orientation around the leader, the lag search
// along the formation direction, the clamps of the speed coefficient and the limit stored in
// the leader's vehicle.
const EntityAIType* PeerType(const Entity* vehicle, const EntityType*& raw, const EntityAIType*& cast) {
  if (!vehicle) return nullptr;
  const EntityType* type = vehicle->GetEntityType();
  if (type != raw) {
    raw = type;
    cast = dynamic_cast<const EntityAIType*>(type);
  }
  return cast;
}

struct PeerState {
  std::vector<Time> coefChanged;
  std::vector<float> limit;
};

void PeerStep(Squads& squads, PeerState& peer) {
  for (int s = 0; s < kSubgroups; s++) {
    AIGroup& group = *squads.center->GetGroup(s);
    AISubgroup& sub = *group.GetMainSubgroup();
    const EntityType* raw = nullptr;
    const EntityAIType* cast = nullptr;
    int armed = 0;
    for (int i = 0; i < sub.UnitSlotCount(); i++) {
      const AIUnit* u = sub.GetUnit(i);
      if (!u) continue;
      const Entity* vehicle = u->GetVehicle();
      const EntityAIType* type = PeerType(vehicle, raw, cast);
      if (vehicle != u->GetPerson() && u->IsAlive() && type && type->HasPrimaryGunner()) armed++;
    }
    const FormationShape& shape = squads.center->GetFormation(sub.GetFormation());
    constexpr int kMaxSlots = 64;
    const int n = std::min(group.UnitSlotCount(), kMaxSlots);
    Vector3 pos[kMaxSlots];
    Vector3 size[kMaxSlots];
    AIUnit* member[kMaxSlots];
    const EntityAIType* types[kMaxSlots];
    for (int i = 0; i < n; i++) {
      AIBrain* brain = group.GetUnit(i);
      AIUnit* u = brain ? brain->AsUnit() : nullptr;
      member[i] = u && u->GetSubgroup() == &sub ? u : nullptr;
      const Entity* vehicle = member[i] ? member[i]->GetVehicle() : nullptr;
      types[i] = vehicle ? PeerType(vehicle, raw, cast) : nullptr;
      // Only a living soldier keeps a place of his size.
      const bool keeps = types[i] && member[i]->IsAlive() && vehicle == member[i]->GetPerson();
      size[i] = keeps ? Vector3(types[i]->formationX, 0.0f, types[i]->formationZ) : Vector3(1.0f, 0.0f, 1.0f);
    }
    for (int i = 0; i < n; i++) {
      const FormationPlace place = shape.PlaceOf(i);
      if (place.reference < 0) {
        pos[i] = Vector3(place.x, 0.0f, place.z);
      } else {
        const int r = std::min(place.reference, n - 1);
        pos[i] = Vector3((size[i].x + size[r].x) * 0.5f * place.x + pos[r].x, 0.0f,
                         (size[i].z + size[r].z) * 0.5f * place.z + pos[r].z);
      }
      if (AIUnit* u = member[i]) {
        const bool gunner = armed == 1 && u->GetVehicle() != u->GetPerson() && types[i] && types[i]->HasPrimaryGunner();
        u->SetFormationAngle(gunner ? 0.0f : place.direction);
        u->SetFormationOffset(pos[i]);
      }
    }

    AIUnit* leader = sub.GetLeader();
    if (!leader) continue;
    const Entity* leaderVehicle = leader->GetVehicle();
    const EntityAIType* leaderType = PeerType(leaderVehicle, raw, cast);
    const float vmax = std::max(0.1f, (leaderType ? leaderType->maxSpeed : 0.0f) * 0.2777778f);
    const Vector3 d = sub.GetFormationDirection();
    Matrix3 m;
    m.SetDirectionAndUp(d, Vector3(0.0f, 1.0f, 0.0f));
    const Vector3 leaderPos = leaderVehicle ? leaderVehicle->Position() : Vector3(0.0f, 0.0f, 0.0f);
    const Vector3 leaderCoord = leader->GetFormationCoordinate();
    float lag = 0.0f, speed = vmax;
    for (int i = 0; i < sub.UnitSlotCount(); i++) {
      AIUnit* u = sub.GetUnit(i);
      if (!u || u == leader) continue;
      const Entity* vehicle = u->GetVehicle();
      const EntityAIType* type = PeerType(vehicle, raw, cast);
      if (!vehicle || !type || !u->IsAlive() || vehicle != u->GetPerson()) continue;
      const Vector3 place = m * (u->GetFormationCoordinate() - leaderCoord + u->GetFormationOffset()) + leaderPos;
      const float lagU = d.DotProduct(place - vehicle->Position());
      const float speedU = type->maxSpeed * 0.2777778f;
      if (speedU * lag < lagU * speed) lag = lagU, speed = speedU;
    }
    const float k = leader->GetCombatMode() < AIBrain::kCombatCombat ? 0.5f : 1.0f;
    const float maxChange = 0.1f * std::max(0.0f, now - peer.coefChanged[s]);
    const float coef = sub.GetFormationCoef();
    const float wanted = (speed - (lag - k) * (1.0f / 3.0f)) / vmax - coef;
    sub.SetFormationCoef(std::clamp(coef + std::clamp(wanted, -maxChange, maxChange), 0.1f, 1.5f));
    peer.coefChanged[s] = now;
    // The limit is kept by the leader's vehicle.
    auto* limited = dynamic_cast<EntityAI*>(leader->GetVehicle());
    if (!limited) continue;
    float limit = vmax * sub.GetFormationCoef();
    switch (sub.GetSpeedMode()) {
      case 1:
        if (leader->GetCombatMode() != AIBrain::kCombatCombat && leaderType) {
          limit = std::min(limit, std::max(0.1f, leaderType->maxSpeed * leaderType->_limitedSpeedCoef * 0.2777778f));
        }
        peer.limit[s] = limit;
        break;
      case 2: peer.limit[s] = limit; break;
      case 3: peer.limit[s] = vmax * 1.5f; break;
      default: peer.limit[s] = sub.GetSpeedLimit(); break;
    }
    if (sub.GetSpeedMode() != 0) limited->limitSpeed = peer.limit[s];
  }
}

PeerState MakePeerState(const Squads& squads) {
  PeerState peer;
  for (int s = 0; s < kSubgroups; s++) {
    peer.coefChanged.push_back(squads.center->GetGroup(s)->GetMainSubgroup()->GetFormationCoefChanged());
    peer.limit.push_back(0.0f);
  }
  return peer;
}

bool Close(float a, float b) { return std::fabs(a - b) <= 1e-5f * std::max(1.0f, std::fabs(a)); }

// One step of ours on one set of squads and of the peer on another built alike: the same
// offsets, angles, coefficients and speed limits.
bool PeerMatchesOurs() {
  Squads ours, theirs;
  PeerState peer = MakePeerState(theirs);
  for (int step = 0; step < 3; step++) {
    now += 2.0f;
    for (int s = 0; s < kSubgroups; s++) {
      AISubgroup& subgroup = *ours.center->GetGroup(s)->GetMainSubgroup();
      subgroup.UpdateFormationPositions();
      subgroup.UpdateFormationCoef(true);
    }
    PeerStep(theirs, peer);
  }
  bool moved = false;
  for (int s = 0; s < kSubgroups; s++) {
    const AISubgroup& a = *ours.center->GetGroup(s)->GetMainSubgroup();
    const AISubgroup& b = *theirs.center->GetGroup(s)->GetMainSubgroup();
    if (!Close(a.GetFormationCoef(), b.GetFormationCoef()) || !Close(a.GetSpeedLimit(), peer.limit[s])) return false;
    moved = moved || a.GetFormationCoef() != 1.0f;
    for (int i = 0; i < a.UnitSlotCount(); i++) {
      const AIUnit* ua = a.GetUnit(i);
      const AIUnit* ub = b.GetUnit(i);
      if (!ua || !ub || !Close(ua->GetFormationAngle(), ub->GetFormationAngle()) ||
          !Close(ua->GetFormationOffset().x, ub->GetFormationOffset().x) ||
          !Close(ua->GetFormationOffset().z, ub->GetFormationOffset().z)) {
        return false;
      }
    }
  }
  return moved;
}

void BM_Peer_FormationKeeping(benchmark::State& state) {
  const Time saved = now;
  now = Time(1000000);
  if (!PeerMatchesOurs()) {
    state.SkipWithError("the peer's formation places or speeds differ from ours");
    now = saved;
    return;
  }
  now = Time(1000000);
  Squads squads;
  PeerState peer = MakePeerState(squads);
  for (auto _ : state) {
    now += 2.0f;
    PeerStep(squads, peer);
    // Read back as ours is: from the leader's vehicle.
    for (int s = 0; s < kSubgroups; s++) {
      const AIUnit* leader = squads.center->GetGroup(s)->GetMainSubgroup()->GetLeader();
      const auto* vehicle = dynamic_cast<const EntityAI*>(leader->GetVehicle());
      benchmark::DoNotOptimize(vehicle->limitSpeed > 0.0f ? vehicle->limitSpeed : -1.0f);
    }
    benchmark::ClobberMemory();
  }
  state.counters["per_subgroup"] = benchmark::Counter(
      kSubgroups, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  now = saved;
}
BENCHMARK(BM_Peer_FormationKeeping)->Unit(benchmark::kMicrosecond);

}  // namespace
