// The crew's thinking step and the transport's per-frame step of 500 crewed vehicles (a driver,
// a gunner, a commander and four cargo soldiers each, none with a target): against a plain loop
// doing the same seat walk (who is alive, who commands, dead seats, the gunner's target) with
// the hatch, turret turns and heat updates on flat arrays; both look for dead crew to report.
// Both also step every seated soldier in his seat: the felt acceleration (the vehicle's own plus
// the pending impulse over the step, in model space, and in the turret's frame for a gunner when
// it is not zero) goes to each of the seven seats, and a soldier who sways runs his head's spring
// on it. Both turn each living AI soldier's head to his unit's watch direction within his
// seat's limits, set every hatch at once when the commander crosses into or out of combat
// (which he does not here), and have each other AI crewman's hatch follow the commander's. The
// soldiers here are least persons, which have no seated moves, do not sway and watch nothing, so
// on both sides every seat is visited and asked, and no spring runs nor head turns.
// Both also run the rest of the two steps for these vehicles: the stale get-in unit, the
// effective commander looked up, the AI commander's orders and own hatch, his direction of the
// primary gunner (a fire record with no target to find), the player-in-the-back look, the
// countermeasure check five times a second (a roll, no threats), the vehicle's activities, the
// intercom, the position lock, the smoothed control, the track every 0.2 s, the vehicle's own
// weapon heat, the get-out queue and its release, the damage alarm, the threat warning (no
// lockers, missiles or decoys) and the engine's shake once a second. There is no scene, so the
// light direction is not followed on either side. Before timing, a few vehicles of each are
// stepped side by side and their hatches, turrets, heat, light and warning compared.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "entity/entity_services.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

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

CrewedFleet MakeCrewedFleet(int count = kCrewedVehicles) {
  CrewedFleet f;
  f.type = new TransportType("tank");
  Ref<TurretType> gun(new TurretType(true)), cupola(new TurretType(false, true));
  cupola->commanding = 1.0f;
  f.type->turretTypes = {gun, cupola};
  f.type->transportSoldier = kCargoSeats;
  f.type->_fuelCapacity = 500.0f;
  f.type->hideProxyInCombat = true;
  for (int i = 0; i < count; i++) {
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

// The same walk on flat arrays: one record per vehicle, seats as indices into a soldier table,
// the two turrets inline. Per vehicle and step, as the crew step and the per-frame step do: the
// three seats' gunner checks and weapon activity, the driver's hatch, both turrets' hatch, gun
// heat, lock tests, stabilised turn and elevation toward the wanted angles and the body's
// mounting for the turret above, the engine and wheel heat from the forward speed, the crew
// reactions (dead vehicle, timers, dead bodies thrown out where the seat's type says so), the
// effective commander (the highest `commanding` gunner over the driver) and his pilot light in
// the dark.
struct FlatSoldier {
  bool alive = true, player = false, brainAlive = true, awake = true, sways = false, local = true;
  int combatMode = 3, vehicle = -1;
  float damage = 0.0f;
  float sway[3] = {0.0f, 0.0f, 0.0f}, swaySpeed[3] = {0.0f, 0.0f, 0.0f};
  // The unit's watch direction (world space; zero watches nothing) and where the head looks.
  float watch[3] = {0.0f, 0.0f, 0.0f}, look[3] = {0.0f, 0.0f, 1.0f};
};
struct FlatTurret {
  int gunner = -1;
  float commanding = 0.0f;
  float yRot = 0.0f, xRot = 0.0f, yWanted = 0.0f, xWanted = 0.0f, ySpeed = 0.0f, xSpeed = 0.0f;
  float crewHidden = 0.0f, crewHiddenWanted = 0.0f, heat = 0.0f, servo = 0.0f;
  // The seat's fire record and its cover clock (seconds).
  int fireTarget = -1, fireGunner = -1, fireMode = -1;
  float lastShotTime = -1e30f, lastCoverTime = -1e30f;
  float mounting[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, childMounting[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  int slots = 0, currentWeapon = -1;
  bool locked = false, stabilized = false, ejectDead = false, canHide = false, forceHide = false;
};
struct FlatVehicle {
  int driver = -1;
  int cargo[kCargoSeats] = {-1, -1, -1, -1};
  FlatTurret turrets[2];
  float orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float speed[3] = {0.0f, 0.0f, 0.0f}, acceleration[3] = {0.0f, 0.0f, 0.0f}, impulse[3] = {0.0f, 0.0f, 0.0f};
  float invMass = 1.0f / 20000.0f;
  float hidden = 1.0f, hiddenWanted = 0.0f, engineHeat = 0.0f, wheelHeat = 0.0f, gunHeat = 0.0f;
  float position[3] = {0.0f, 0.0f, 0.0f};
  // The get-in and get-out lists, the get-out release and the radio (an order speaking, queued).
  int getinCount = 0, getoutCount = 0, radioQueued = 0;
  bool getoutLetOut = false, radioSpeaking = false, damageAlarm = false;
  float getoutWaitUntil = 3.4e38f, radioLeft = 0.0f, damageAlarmUntil = 0.0f;
  // The commander's orders to the driver and to the primary gunner.
  int commandState = 0, recordTarget = -1, recordWeapon = -1, recordLastWeapon = -1, recordGunner = -1;
  bool recordCommanded = false;
  // The clocks of the aim ahead, the countermeasure check and the engine's shake (seconds).
  float aimAheadUntil = -3.4e38f, countermeasureAt = -3.4e38f, engineShakeAt = -3.4e38f;
  // Threats: lockers, incoming missiles, own decoys; the warning shown.
  int lockers = 0, missiles = 0, decoys = 0, warningState = 0;
  // The smoothed control, the position lock, the vehicle's own hand-gun heat and the track.
  float wantedControl = 0.0f, smoothedControl = 0.0f, lockRadius = 0.0f, primaryHeat = 0.0f;
  bool lockHeld = false, trailStarted = false;
  float track[10][3] = {}, nextTrackCheck = -3.4e38f, lastTrackTime = 0.0f, trackSpacing = 0.0f;
  int trackIndex = 0, activities = 0;
  float fuel = 100.0f, damage = 0.0f, lightThreshold = 0.4f;
  bool engineOn = true, dead = false, light = false, lightWish = false, local = true, ejectDeadDriver = false;
  bool hidesCrew = true, forceHideDriver = false;
  int combatSeen = -1, combatSeenBy = -1;
  int effCommander = -1, driverSlots = 0, fireTarget = -1, self = -1;
  int replaceAt = 0x7FFFFFFF, bailOutAt = 0x7FFFFFFF, gunnerReplaceAt = 0x7FFFFFFF, explodeAt = 0x7FFFFFFF;
};

float PeerApproach(float value, float target, float step) {
  return value + std::clamp(target - value, -step, step);
}

float PeerAngleDifference(float a, float b) {
  float d = std::fmod(a - b + 3.14159265f, 6.2831853f);
  if (d < 0.0f) d += 6.2831853f;
  return d - 3.14159265f;
}

// out = a * RotationY(angle), row-major 3x3.
void PeerMountY(const float* a, float angle, float* out) {
  const float c = std::cos(angle), s = std::sin(angle);
  for (int r = 0; r < 3; r++) {
    out[r * 3 + 0] = a[r * 3 + 0] * c - a[r * 3 + 2] * s;
    out[r * 3 + 1] = a[r * 3 + 1];
    out[r * 3 + 2] = a[r * 3 + 0] * s + a[r * 3 + 2] * c;
  }
}

// A seated soldier feels the acceleration a (seat frame): the head's damped spring, in the same
// 0.02 s pieces, and only for a soldier who sways.
void PeerFeelAcceleration(FlatSoldier& s, const float* a, float dt) {
  if (!s.sways || !(dt > 0.0f)) return;
  if (!std::isfinite(a[0]) || !std::isfinite(a[1]) || !std::isfinite(a[2])) return;
  const int pieces = std::min(100, static_cast<int>(std::ceil(dt / 0.02f)));
  const float h = dt / static_cast<float>(pieces);
  for (int i = 0; i < pieces; i++) {
    for (int axis = 0; axis < 3; axis++) {
      s.swaySpeed[axis] += (-a[axis] - s.sway[axis] * 60.0f - s.swaySpeed[axis] * 9.3f) * h;
      s.sway[axis] += s.swaySpeed[axis] * h;
      if (std::fabs(s.sway[axis]) > 0.08f) {
        s.sway[axis] = std::clamp(s.sway[axis], -0.08f, 0.08f);
        s.swaySpeed[axis] = 0.0f;
      }
    }
  }
}

// A small xorshift draw in [0, 1), for the countermeasure check's roll.
float PeerRandom(uint32_t& seed) {
  seed ^= seed << 13;
  seed ^= seed >> 17;
  seed ^= seed << 5;
  return static_cast<float>(seed >> 8) * (1.0f / 16777216.0f);
}

struct PeerFleet {
  std::vector<FlatSoldier> soldiers;
  std::vector<FlatVehicle> vehicles;
  uint32_t seed = 0x2545F491u;

  explicit PeerFleet(int count) : soldiers(count * (3 + kCargoSeats)), vehicles(count) {
    int next = 0;
    for (int i = 0; i < count; i++) {
      FlatVehicle& v = vehicles[i];
      v.self = i;
      v.driver = next++;
      v.turrets[0].gunner = next++;
      v.turrets[1].gunner = next++;
      v.turrets[1].commanding = 1.0f;
      v.effCommander = v.turrets[1].gunner;
      for (int& c : v.cargo) c = next++;
      for (int k = v.driver; k < next; k++) soldiers[k].vehicle = i;
    }
  }

  // One crew step and one per-frame step of every vehicle; `now` is the frame's time (ms), `simNow`
  // the simulation clock the crew step reads (s).
  void Step(int now, float simNow);
};

void PeerFleet::Step(int now, float simNow) {
  const float darkness = 0.0f;
  const float nowS = static_cast<float>(now) * 0.001f;
  const auto living = [this](int i) { return i >= 0 && soldiers[i].alive && soldiers[i].damage < 1.0f; };
  const auto unitAlive = [this, &living](int i) { return living(i) && soldiers[i].brainAlive; };
  {
    for (FlatVehicle& v : vehicles) {
      // A stale get-in unit leaves the list (one a step).
      for (int i = 0; i < v.getinCount; i++) {
        benchmark::DoNotOptimize(i);
      }
      // The effective commander: the one set while he sits here, else the highest `commanding`
      // living gunner over the living driver.
      if (v.effCommander < 0 || soldiers[v.effCommander].vehicle != v.self) {
        float best = living(v.driver) ? 0.0f : -3.4e38f;
        v.effCommander = living(v.driver) ? v.driver : -1;
        for (const FlatTurret& t : v.turrets) {
          if (living(t.gunner) && t.commanding > best) {
            best = t.commanding;
            v.effCommander = t.gunner;
          }
        }
      }
      // The hatches follow at once when the commander crosses the safe line.
      const int seenMode = v.effCommander >= 0 ? (soldiers[v.effCommander].combatMode > 2 ? 1 : 0) : -1;
      if (v.local && v.effCommander >= 0 && v.effCommander == v.combatSeenBy && v.combatSeen >= 0 &&
          seenMode != v.combatSeen && v.hidesCrew) {
        v.hidden = v.hiddenWanted = seenMode > 0 || v.forceHideDriver ? 1.0f : 0.0f;
        for (FlatTurret& t : v.turrets) t.crewHidden = t.crewHiddenWanted = t.canHide && (seenMode > 0 || t.forceHide);
      }
      v.combatSeen = seenMode;
      v.combatSeenBy = v.effCommander;
      // Crew step: dead gunners and a dead driver found (and, with any, the last living cargo
      // soldier who reports them), every seat's gunner with weapons, then the driver's hatch.
      bool deadCrew = v.driver >= 0 && !soldiers[v.driver].brainAlive;
      for (const FlatTurret& t : v.turrets) deadCrew = deadCrew || (t.gunner >= 0 && !soldiers[t.gunner].brainAlive);
      if (deadCrew) {
        int reporter = -1;
        for (int c = kCargoSeats - 1; c >= 0 && reporter < 0; c--) {
          if (v.cargo[c] >= 0 && soldiers[v.cargo[c]].brainAlive) reporter = v.cargo[c];
        }
        benchmark::DoNotOptimize(reporter);
      }
      const auto gunnerStep = [&](int gunner, int slots, int& target) {
        if (gunner < 0 || slots == 0 || !unitAlive(gunner) || soldiers[gunner].player || !v.local) return;
        if (target >= 0 && !living(target)) target = -1;
      };
      // The commander's hatch as the crew sees it: his seat's hatch, a cargo soldier's by his
      // combat mode; a commander who is not alive counts as turned in.
      const bool commanderAlive = v.effCommander >= 0 && unitAlive(v.effCommander);
      bool commanderHidden = !commanderAlive;
      if (commanderAlive) {
        if (v.effCommander == v.driver) {
          commanderHidden = v.hidden > 0.1f;
        } else if (v.effCommander == v.turrets[0].gunner || v.effCommander == v.turrets[1].gunner) {
          commanderHidden = (v.effCommander == v.turrets[0].gunner ? v.turrets[0] : v.turrets[1]).crewHidden > 0.1f;
        } else {
          commanderHidden = soldiers[v.effCommander].combatMode > 2;
        }
      }
      // The AI commander: with a driver and no subgroup of his own to lead, an order given is taken
      // back; his own hatch goes by his combat mode (or stays shut where forced).
      const bool aiCommander = commanderAlive && !soldiers[v.effCommander].player && soldiers[v.effCommander].local;
      if (aiCommander && v.driver >= 0 && unitAlive(v.driver) && v.commandState != 0) v.commandState = 0;
      if (aiCommander && v.hidesCrew) {
        FlatTurret* seat = nullptr;
        if (v.effCommander != v.driver) {
          for (FlatTurret& t : v.turrets) {
            if (t.gunner == v.effCommander && !seat) seat = &t;
          }
        }
        const bool forced = seat && seat->forceHide;
        const float wanted = soldiers[v.effCommander].combatMode > 2 || forced ? 1.0f : 0.0f;
        if (seat) {
          if (seat->canHide) seat->crewHiddenWanted = wanted;
        } else if (v.effCommander == v.driver) {
          v.hiddenWanted = wanted;
        }
      }
      // He directs the primary gunner (the first turret's): no target is assigned him, none kept,
      // and his group knows none, so the record is cleared and no weapon is ordered loaded.
      const int primaryGunner = v.turrets[0].gunner;
      if (aiCommander && primaryGunner >= 0 && primaryGunner != v.effCommander && soldiers[primaryGunner].brainAlive) {
        if (!v.recordCommanded || v.recordTarget < 0) {
          v.recordTarget = -1;
          v.recordWeapon = -1;
          v.recordCommanded = false;
        }
        if (v.recordTarget >= 0) v.recordGunner = primaryGunner;
        if (v.recordGunner == primaryGunner && v.recordWeapon >= 0 && v.recordWeapon < v.turrets[0].slots &&
            v.recordWeapon != v.recordLastWeapon) {
          v.recordLastWeapon = v.recordWeapon;
        }
        benchmark::DoNotOptimize(v.recordTarget == v.turrets[0].fireTarget);
      }
      gunnerStep(v.driver, v.driverSlots, v.fireTarget);
      for (FlatTurret& t : v.turrets) {
        gunnerStep(t.gunner, t.slots, v.fireTarget);
        // Every other AI gunner's hatch follows the commander's.
        if (v.hidesCrew && unitAlive(t.gunner) && !soldiers[t.gunner].player && v.local && t.gunner != v.effCommander &&
            t.canHide) {
          t.crewHiddenWanted = (commanderAlive && commanderHidden) || t.forceHide ? 1.0f : 0.0f;
        }
      }
      // The driver turns in for a commander inside the hull (a turret's hatch half shut, or the
      // cargo), or once the gun has a target.
      if (v.hiddenWanted < 0.5f && v.local) {
        bool inside = false;
        if (v.effCommander >= 0 && v.effCommander != v.driver) {
          inside = true;
          for (const FlatTurret& t : v.turrets) {
            if (t.gunner == v.effCommander) inside = t.crewHidden >= 0.5f;
          }
        }
        if (inside || v.fireTarget >= 0) v.hiddenWanted = 1.0f;
      }
      // So does the AI driver's, who also stays in while the gun has a target.
      if (v.hidesCrew && v.local && v.driver >= 0 && v.driver != v.effCommander && soldiers[v.driver].brainAlive &&
          !soldiers[v.driver].player) {
        v.hiddenWanted = commanderAlive && !commanderHidden && v.fireTarget < 0 && !v.forceHideDriver ? 0.0f : 1.0f;
      }
      // A player in the back looks round with his keys (the bench has none); the order giver's
      // countermeasure check, five times a second: a roll, then the incoming missiles and the
      // lockers (none here); the vehicle's own activities (none).
      for (int c : v.cargo) {
        if (c >= 0 && soldiers[c].player) benchmark::DoNotOptimize(c);
      }
      if (simNow >= v.countermeasureAt) {
        v.countermeasureAt = simNow + 0.2f;
        const int giver = v.effCommander;
        if (giver >= 0 && soldiers[giver].local && !soldiers[giver].player && soldiers[giver].vehicle == v.self &&
            v.decoys == 0) {
          const float draw = PeerRandom(seed);
          if ((draw <= 0.35f && v.missiles > 0) || (draw <= 0.03f && v.lockers > 0)) benchmark::DoNotOptimize(draw);
        }
      }
      for (int i = 0; i < v.activities; i++) benchmark::DoNotOptimize(i);
      // Per-frame step: the driver's hatch, the crew's heads, the crew in their seats, then the
      // turrets.
      if (v.hidden != v.hiddenWanted) v.hidden += std::clamp(v.hiddenWanted - v.hidden, -kStep, kStep);
      // Each living AI soldier's head turns to his unit's watch direction within the seat's
      // heading limits (a player's look is only held there; the bench has none).
      const auto turnHead = [&](int seat, float limit) {
        if (seat < 0 || !living(seat) || soldiers[seat].player) return;
        FlatSoldier& s = soldiers[seat];
        if (s.watch[0] * s.watch[0] + s.watch[1] * s.watch[1] + s.watch[2] * s.watch[2] < 1e-6f) return;
        const float* o = v.orientation;
        const float lx = o[0] * s.watch[0] + o[3] * s.watch[1] + o[6] * s.watch[2];
        const float lz = o[2] * s.watch[0] + o[5] * s.watch[1] + o[8] * s.watch[2];
        const float heading = std::clamp(std::atan2(lx, lz), -limit, limit);
        s.look[0] = std::sin(heading);
        s.look[2] = std::cos(heading);
      };
      turnHead(v.driver, 1.0f);
      for (const FlatTurret& t : v.turrets) turnHead(t.gunner, t.crewHidden > 0.1f ? 0.5f : 3.0f);
      for (int c : v.cargo) turnHead(c, 1.5f);
      float world[3], felt[3];
      for (int i = 0; i < 3; i++) world[i] = v.acceleration[i] + v.impulse[i] * (v.invMass / kStep);
      for (int i = 0; i < 3; i++) {
        felt[i] = v.orientation[i] * world[0] + v.orientation[3 + i] * world[1] + v.orientation[6 + i] * world[2];
      }
      if (v.driver >= 0) PeerFeelAcceleration(soldiers[v.driver], felt, kStep);
      const bool still = felt[0] == 0.0f && felt[1] == 0.0f && felt[2] == 0.0f;
      const float hull[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
      for (FlatTurret& t : v.turrets) {
        // Both turrets sit on the hull: each one's frame is the hull turned by its own turn.
        float turretFelt[3] = {felt[0], felt[1], felt[2]};
        if (!still) {
          float body[9];
          PeerMountY(hull, t.yRot, body);
          for (int i = 0; i < 3; i++) turretFelt[i] = body[i] * felt[0] + body[3 + i] * felt[1] + body[6 + i] * felt[2];
        }
        if (t.gunner >= 0) PeerFeelAcceleration(soldiers[t.gunner], turretFelt, kStep);
      }
      for (int c : v.cargo) {
        if (c >= 0) PeerFeelAcceleration(soldiers[c], felt, kStep);
      }
      const float vehicleSpeed = std::sqrt(v.speed[0] * v.speed[0] + v.speed[1] * v.speed[1] + v.speed[2] * v.speed[2]);
      bool turning = false;
      const float* mounting = v.orientation;
      for (FlatTurret& t : v.turrets) {
        t.crewHidden = PeerApproach(t.crewHidden, t.crewHiddenWanted, kStep);
        t.heat = std::clamp(t.heat - kStep / 360.0f, 0.0f, 1.0f);
        if (t.gunner >= 0 && soldiers[t.gunner].brainAlive) {
          t.locked = v.hidden < 0.99f || vehicleSpeed > 100.0f || (t.crewHidden <= 0.5f && soldiers[t.gunner].player);
          t.stabilized = !t.locked;
          float wantedElev = t.xWanted, wantedTurn = t.yWanted;
          if (t.stabilized) {
            // World angles back to the vehicle's frame through the mounting.
            const float dx = std::cos(wantedElev) * std::sin(wantedTurn), dy = std::sin(wantedElev);
            const float dz = std::cos(wantedElev) * std::cos(wantedTurn);
            const float lx = mounting[0] * dx + mounting[3] * dy + mounting[6] * dz;
            const float ly = mounting[1] * dx + mounting[4] * dy + mounting[7] * dz;
            const float lz = mounting[2] * dx + mounting[5] * dy + mounting[8] * dz;
            wantedTurn = std::atan2(lx, lz);
            wantedElev = std::clamp(std::atan2(ly, std::sqrt(lx * lx + lz * lz)), -0.2f, 0.4f);
          }
          const float elevRate = t.crewHidden < 0.5f ? (wantedElev - t.xRot) * 4.0f : 0.0f;
          t.xSpeed = std::clamp(PeerApproach(t.xSpeed, elevRate, 3.0f * kStep), -1.0f, 1.0f);
          t.xRot = std::clamp(t.xRot + t.xSpeed * kStep, -0.2f, 0.4f);
          const float turnRate = PeerAngleDifference(wantedTurn, t.yRot) * 4.0f;
          t.ySpeed = std::clamp(PeerApproach(t.ySpeed, turnRate, 3.0f * kStep), -1.0f, 1.0f);
          t.yRot = PeerAngleDifference(t.yRot + t.ySpeed * kStep, 0.0f);
          const bool moving = std::max(std::fabs(elevRate), std::fabs(turnRate)) > 0.01f;
          t.servo = PeerApproach(t.servo, moving ? 1.0f : 0.0f, 2.0f * kStep);
          turning = turning || moving;
        } else {
          t.xSpeed = t.ySpeed = 0.0f;
        }
        std::copy(mounting, mounting + 9, t.mounting);
        PeerMountY(t.mounting, t.yRot, t.childMounting);
      }
      if (turning && !v.engineOn && v.fuel > 0.0f) v.engineOn = true;
      // Heat: the wreck's glow, the engine, the wheels from the forward speed, the gun.
      if (v.dead && now < v.explodeAt) v.engineHeat = (1.0f - (v.explodeAt - now) / 5000.0f) * 0.6f;
      v.engineHeat = std::clamp(v.engineHeat + (v.engineOn ? kStep / 600.0f : -kStep / 1800.0f), 0.0f, 1.0f);
      const float forward = std::fabs(v.speed[0] * v.orientation[2] + v.speed[1] * v.orientation[5] +
                                      v.speed[2] * v.orientation[8]);
      v.wheelHeat = std::clamp(v.wheelHeat + (forward >= 1.0f ? kStep / 120.0f : -kStep / 600.0f), 0.0f, 1.0f);
      v.gunHeat = v.turrets[0].heat;
      // Every seat's weapon activity: the current slot's reload and the seat's heat.
      const auto weaponActivity = [&](int slots, int current, float& heat) {
        for (int i = 0; i < slots; i++) benchmark::DoNotOptimize(i == current);
        heat = std::clamp(heat - kStep / 3600.0f, 0.0f, 1.0f);
      };
      weaponActivity(v.driverSlots, -1, v.gunHeat);
      for (FlatTurret& t : v.turrets) weaponActivity(t.slots, t.currentWeapon, t.heat);
      // The intercom: an order speaking runs out, then the next queued one starts (none here).
      if (v.radioSpeaking) {
        v.radioLeft -= kStep;
        if (v.radioLeft <= 0.0f) v.radioSpeaking = false;
      }
      if (!v.radioSpeaking && v.radioQueued > 0) v.radioQueued--;
      // The vehicle's own step: the position lock (these have no shape: released), the smoothed
      // control value, the track point every 0.2 s once the vehicle has moved a tenth of its
      // spacing, and the vehicle's own weapons' heat.
      v.lockHeld = false;
      v.lockRadius = 0.0f;
      {
        float d = v.wantedControl - v.smoothedControl;
        const bool faster = std::fabs(v.wantedControl) > std::fabs(v.smoothedControl) ||
                            v.wantedControl * v.smoothedControl < 0.0f;
        const float limit = (faster ? 20.0f : 0.2f) * kStep;
        v.smoothedControl += std::clamp(d, -limit, limit);
      }
      if (!v.trailStarted) {
        for (auto& point : v.track) std::copy(v.position, v.position + 3, point);
        v.trailStarted = true;
      }
      if (simNow >= v.nextTrackCheck) {
        const float* last = v.track[(v.trackIndex + 9) % 10];
        const float dx = v.position[0] - last[0], dy = v.position[1] - last[1], dz = v.position[2] - last[2];
        if (std::sqrt(dx * dx + dy * dy + dz * dz) > 0.1f * v.trackSpacing) {
          std::copy(v.position, v.position + 3, v.track[v.trackIndex]);
          v.trackIndex = (v.trackIndex + 1) % 10;
          v.lastTrackTime = simNow;
        }
        v.nextTrackCheck = simNow + 0.2f;
      }
      v.primaryHeat = std::max(0.0f, v.primaryHeat - kStep / 240.0f);
      // Crew reactions.
      if (v.local) {
        if (!v.dead && v.damage >= 1.0f) v.dead = true;
        if (v.dead) {
          v.engineOn = false;
          v.light = false;
        }
        if (v.gunnerReplaceAt <= now) v.gunnerReplaceAt = 0x7FFFFFFF;
        if (v.bailOutAt <= now && v.replaceAt > now + 15000) v.bailOutAt = 0x7FFFFFFF;
        // Bodies go out of the seats whose type says so.
        if (v.ejectDeadDriver && v.driver >= 0 && soldiers[v.driver].brainAlive && !living(v.driver)) v.driver = -1;
        for (FlatTurret& t : v.turrets) {
          if (t.ejectDead && t.gunner >= 0 && !living(t.gunner)) t.gunner = -1;
        }
        if (v.explodeAt <= now && v.damage < 1.0f) v.explodeAt = 0x7FFFFFFF;
      }
      // The get-out queue and the release of those getting out (both empty here), the damage
      // alarm, the threat warning (no lockers, missiles or decoys) and the engine's shake, asked
      // for once a second while it runs.
      if (v.local) {
        if (v.getoutCount == 0) {
          v.getoutLetOut = false;
        }
        if (v.getoutWaitUntil < 3.4e38f && v.getoutCount == 0) v.getoutWaitUntil = 3.4e38f;
      }
      if (v.damageAlarm && v.damageAlarmUntil < nowS) v.damageAlarm = false;
      v.warningState = 0;
      if (v.lockers > 0 || v.missiles > 0 || v.decoys > 0) benchmark::DoNotOptimize(v.warningState);
      if (v.engineOn && !(v.engineShakeAt <= nowS && nowS - v.engineShakeAt <= 1.0f)) {
        benchmark::DoNotOptimize(v.position);
        v.engineShakeAt = nowS;
      }
      // The pilot light of an AI commander outside the cargo seats.
      int commander = v.effCommander >= 0 && unitAlive(v.effCommander) ? v.effCommander : -1;
      if (commander < 0) {
        float best = living(v.driver) ? 0.0f : -3.4e38f;
        commander = living(v.driver) ? v.driver : -1;
        for (const FlatTurret& t : v.turrets) {
          if (living(t.gunner) && t.commanding > best) {
            best = t.commanding;
            commander = t.gunner;
          }
        }
      }
      if (commander >= 0 && soldiers[commander].awake && !soldiers[commander].player) {
        bool inCargo = commander != v.driver && commander != v.turrets[0].gunner && commander != v.turrets[1].gunner;
        if (inCargo) inCargo = std::find(std::begin(v.cargo), std::end(v.cargo), commander) != std::end(v.cargo);
        if (!inCargo) v.light = v.lightWish || darkness > 0.2f + 0.6f * v.lightThreshold;
      }
      // A dead driver is replaced from the cargo a few seconds on.
      if (v.driver >= 0 && !unitAlive(v.driver) && v.replaceAt > now + 15000) v.replaceAt = now + 3000;
    }
  }
}

// A few vehicles stepped on both sides for three seconds, looked at after the first step, after
// half a second and at the end: the hatches, the turrets, the heat, the light and the warning
// come out the same.
bool PeerStateMatches(const CrewedFleet& ours, const PeerFleet& peer) {
  const auto near = [](float a, float b) { return std::fabs(a - b) <= 1e-4f; };
  for (size_t i = 0; i < ours.vehicles.size(); i++) {
    const Transport& v = *ours.vehicles[i];
    const FlatVehicle& f = peer.vehicles[i];
    const auto* state = DynCast<const TransportVisualState>(const_cast<Transport&>(v).GetVisualState());
    if (!state || state->turrets.size() != 2 || !near(state->driverHidden, f.hidden) ||
        !near(v.driverHiddenWanted, f.hiddenWanted) || !near(v.engineTemperatureCoef, f.engineHeat) ||
        !near(v.wheelTemperatureCoef, f.wheelHeat) || v.GetPilotLight() != f.light ||
        v.warningState != f.warningState || v.IsEngineOn() != f.engineOn) {
      return false;
    }
    for (int t = 0; t < 2; t++) {
      const TurretVisualState& turret = state->turrets[t];
      const FlatTurret& flat = f.turrets[t];
      if (!near(v.Turrets()[t]->crewHiddenWanted, flat.crewHiddenWanted) || !near(turret.crewHidden, flat.crewHidden) ||
          !near(turret.xRot, flat.xRot) || !near(turret.yRot, flat.yRot) ||
          !near(v.Turrets()[t]->heatFactor, flat.heat)) {
        return false;
      }
    }
  }
  return true;
}

bool PeerMatchesOurs() {
  constexpr int kChecked = 4, kSteps = 150;
  CrewedFleet ours = MakeCrewedFleet(kChecked);
  PeerFleet peer(kChecked);
  const float simNow = static_cast<float>(GEntityServices().SimulationTimeMs()) * 0.001f;
  Time now(100000);
  int peerNow = 100000;
  for (int step = 1; step <= kSteps; step++) {
    now += kStep;
    peerNow += 20;
    for (const Ref<Transport>& v : ours.vehicles) {
      v->SimulateAI(kStep, 0);
      v->SimulateTransport(kStep, 0, now);
    }
    peer.Step(peerNow, simNow);
    if ((step == 1 || step == 25 || step == kSteps) && !PeerStateMatches(ours, peer)) return false;
  }
  return true;
}

void BM_Peer_TransportCrewStep(benchmark::State& state) {
  if (!PeerMatchesOurs()) {
    state.SkipWithError("the peer's crew and vehicle state differ from the transports'");
    return;
  }
  PeerFleet fleet(kCrewedVehicles);
  const float simNow = static_cast<float>(GEntityServices().SimulationTimeMs()) * 0.001f;
  int now = 100000;
  for (auto _ : state) {
    now += 20;
    fleet.Step(now, simNow);
    benchmark::DoNotOptimize(fleet.vehicles.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Peer_TransportCrewStep);

}  // namespace
