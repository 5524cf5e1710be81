// The crew's thinking step and the transport's per-frame step of 500 crewed vehicles (a driver,
// a gunner, a commander and four cargo soldiers each, none with a target): against a plain loop
// doing the same seat walk (who is alive, who commands, dead seats, the gunner's target) with
// the hatch and heat updates on flat arrays.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ai/ai_brain.hpp"
#include "soldier/person.hpp"
#include "vehicles/transport.hpp"
#include "vehicles/turret.hpp"
#include "vehicles/vehicle_visual_states.hpp"

namespace {

constexpr int kCrewedVehicles = 500;
constexpr int kCargoSeats = 4;
constexpr float kStep = 0.02f;

Ref<Person> BenchSoldier(std::vector<Ref<Person>>& crew) {
  Ref<Person> p(new Person());
  p->SetBrain(new AIBrain(p.GetRef()));
  crew.push_back(p);
  return p;
}

struct CrewedFleet {
  Ref<TransportType> type;
  std::vector<Ref<Transport>> vehicles;
  std::vector<Ref<Person>> crew;
};

CrewedFleet MakeCrewedFleet() {
  CrewedFleet f;
  f.type = new TransportType("tank");
  Ref<TurretType> gun(new TurretType(true)), cupola(new TurretType(false, true));
  cupola->commanding = 1.0f;
  f.type->turretTypes = {gun, cupola};
  f.type->transportSoldier = kCargoSeats;
  f.type->_fuelCapacity = 500.0f;
  f.type->hideProxyInCombat = true;
  for (int i = 0; i < kCrewedVehicles; i++) {
    Ref<Transport> v(new Transport(f.type.GetRef()));
    v->GetInDriver(BenchSoldier(f.crew).GetRef(), false);
    v->GetInGunner(BenchSoldier(f.crew).GetRef(), false);
    v->GetInCommander(BenchSoldier(f.crew).GetRef(), false);
    for (int s = 0; s < kCargoSeats; s++) v->GetInCargo(BenchSoldier(f.crew).GetRef(), false, s);
    if (auto* state = DynCast<TransportVisualState>(v->GetVisualState())) state->fuel = 100.0f;
    v->EngineOn();
    f.vehicles.push_back(v);
  }
  return f;
}

void BM_Ours_TransportCrewStep(benchmark::State& state) {
  CrewedFleet f = MakeCrewedFleet();
  Time now(100000);
  for (auto _ : state) {
    now += kStep;
    for (const Ref<Transport>& v : f.vehicles) {
      v->SimulateAI(kStep, 0);
      v->SimulateTransport(kStep, 0, now);
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Ours_TransportCrewStep);

// The same walk on flat arrays: one record per vehicle, seats as indices into a soldier table.
struct FlatSoldier {
  bool alive = true, player = false;
  int lifeState = 0;
};
struct FlatVehicle {
  int driver = -1, gunner = -1, commander = -1;
  int cargo[kCargoSeats] = {-1, -1, -1, -1};
  float hidden = 0.0f, hiddenWanted = 1.0f, engineHeat = 0.0f, wheelHeat = 0.0f, gunHeat = 0.0f;
  float speed = 0.0f, turretHeat = 0.0f;
  bool engineOn = true, dead = false, light = false;
  int fireTarget = -1;
  int replaceAt = 0x7FFFFFFF, bailOutAt = 0x7FFFFFFF;
};

void BM_Peer_TransportCrewStep(benchmark::State& state) {
  std::vector<FlatSoldier> soldiers(kCrewedVehicles * (3 + kCargoSeats));
  std::vector<FlatVehicle> vehicles(kCrewedVehicles);
  int next = 0;
  for (FlatVehicle& v : vehicles) {
    v.driver = next++;
    v.gunner = next++;
    v.commander = next++;
    for (int& c : v.cargo) c = next++;
  }
  int now = 100000;
  const auto living = [&soldiers](int i) { return i >= 0 && soldiers[i].alive && soldiers[i].lifeState == 0; };
  for (auto _ : state) {
    now += 20;
    for (FlatVehicle& v : vehicles) {
      // Crew step: the gunner's seat, then the driver's hatch.
      if (living(v.gunner) && !soldiers[v.gunner].player && v.fireTarget >= 0) v.fireTarget = -1;
      const int commander = living(v.commander) ? v.commander : living(v.driver) ? v.driver : -1;
      if (v.hiddenWanted < 0.5f && commander >= 0 && commander != v.driver) v.hiddenWanted = 1.0f;
      // Per-frame step: hatch, heat, reactions, light, dead driver.
      v.hidden += std::clamp(v.hiddenWanted - v.hidden, -kStep, kStep);
      v.engineHeat = std::clamp(v.engineHeat + (v.engineOn ? kStep / 600.0f : -kStep / 1800.0f), 0.0f, 1.0f);
      v.wheelHeat = std::clamp(v.wheelHeat + (std::fabs(v.speed) >= 1.0f ? kStep / 120.0f : -kStep / 600.0f), 0.0f, 1.0f);
      v.gunHeat = v.turretHeat;
      if (v.dead) {
        v.engineOn = false;
        v.light = false;
      }
      if (v.bailOutAt <= now) v.bailOutAt = 0x7FFFFFFF;
      for (const int c : v.cargo) benchmark::DoNotOptimize(living(c));
      if (commander >= 0 && !soldiers[commander].player) v.light = false;
      if (v.driver >= 0 && !living(v.driver) && v.replaceAt > now + 15000) v.replaceAt = now + 3000;
    }
    benchmark::DoNotOptimize(vehicles.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Peer_TransportCrewStep);

}  // namespace
