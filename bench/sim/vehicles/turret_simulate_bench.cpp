// One turret step of 1,000 vehicles with two turrets each (a main turret and a cupola on it),
// every gunner with a unit and every turret turning: the transport's turret step against a plain
// loop doing the same rotation maths (world-held wanted angles through the mounting, clamping,
// limited acceleration, turning, the cupola's mounting) on flat arrays. On both sides every
// wanted turn angle sweeps on at half the turrets' top speed each step, so the turrets keep
// turning after them and none comes to rest however long the run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/math/math_utils.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace {

constexpr int kVehicles = 1000;
constexpr float kDt = 0.02f;
// How fast the wanted turn angles sweep (rad/s), half the turrets' top turning speed.
constexpr float kSweep = 0.5f;

// The wanted turn angle one step of the sweep on, kept within a turn.
float Swept(float wanted) {
  const float next = wanted + kSweep * kDt;
  return next > 3.14159265f ? next - 6.2831855f : next;
}

struct Fleet {
  Ref<TransportType> type;
  std::vector<Ref<Transport>> vehicles;
  std::vector<Ref<Person>> crew;
};

Ref<TurretType> MakeTurretType() {
  Ref<TurretType> t(new TurretType());
  t->minElev = -0.1f;
  t->maxElev = 0.35f;
  t->minTurn = -6.2831855f;
  t->maxTurn = 6.2831855f;
  t->maxHorizontalRotSpeed = 1.0f;
  t->maxVerticalRotSpeed = 0.8f;
  t->outGunnerMayFire = true;
  return t;
}

Fleet MakeFleet() {
  Fleet f;
  Ref<TurretType> main = MakeTurretType(), cupola = MakeTurretType();
  main->turrets.push_back(cupola);
  f.type = new TransportType("tank");
  f.type->turretTypes = {main};
  for (int i = 0; i < kVehicles; i++) {
    Ref<Transport> v(new Transport(f.type.GetRef()));
    Turret& m = *v->Turrets()[0];
    Turret& c = *m.Turrets()[0];
    for (Turret* t : {&m, &c}) {
      Ref<Person> gunner(new Person());
      gunner->SetBrain(new AIBrain(gunner.GetRef()));
      t->SetGunner(gunner.GetRef());
      t->crewHiddenWanted = 1.0f;
      t->yRotWanted = 0.001f * static_cast<float>(i) + 2.0f;
      t->xRotWanted = 0.2f;
      f.crew.push_back(gunner);
    }
    f.vehicles.push_back(v);
  }
  return f;
}

void BM_Ours_TurretSimulate(benchmark::State& state) {
  Fleet f = MakeFleet();
  for (auto _ : state) {
    for (const Ref<Transport>& v : f.vehicles) {
      Turret& main = *v->Turrets()[0];
      Turret& cupola = *main.Turrets()[0];
      main.yRotWanted = Swept(main.yRotWanted);
      cupola.yRotWanted = Swept(cupola.yRotWanted);
      benchmark::DoNotOptimize(v->SimulateTurrets(kDt));
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Ours_TurretSimulate);

// The same turret step on flat arrays: one entry per turret, the cupola after its main turret.
struct FlatTurrets {
  std::vector<float> xRot, yRot, xWanted, yWanted, xSpeed, ySpeed, servo;
  std::vector<Matrix3> mounting;
};

Vector3 Aim(float e, float t) {
  return Matrix3::RotationY(t) * (Matrix3::RotationX(-e) * Vector3(0.0f, 0.0f, 1.0f));
}

void Angles(const Vector3& d, float& e, float& t) {
  t = -std::atan2(d.x, d.z);
  e = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
}

float Toward(float v, float target, float step) {
  return v < target ? std::min(v + step, target) : std::max(v - step, target);
}

void BM_Peer_TurretSimulate(benchmark::State& state) {
  const int n = kVehicles * 2;
  FlatTurrets f;
  for (auto* a : {&f.xRot, &f.yRot, &f.xSpeed, &f.ySpeed, &f.servo}) a->assign(n, 0.0f);
  f.xWanted.assign(n, 0.2f);
  f.yWanted.resize(n);
  for (int i = 0; i < n; i++) f.yWanted[i] = 0.001f * static_cast<float>(i / 2) + 2.0f;
  f.mounting.assign(n, M3Identity);
  const float minElev = -0.1f, maxElev = 0.35f, vMax = 0.8f, hMax = 1.0f;
  for (auto _ : state) {
    for (int i = 0; i < n; i++) {
      f.yWanted[i] = Swept(f.yWanted[i]);
      // The wanted angles are held in world terms: through the mounting into turret angles.
      Matrix3 back;
      back.SetTranspose(f.mounting[i]);
      float we = 0.0f, wt = 0.0f;
      Angles(back * Aim(f.xWanted[i], f.yWanted[i]), we, wt);
      we = std::min(std::max(we, minElev), maxElev);
      wt = AngleDifference(wt, 0.0f);
      const float accel = 3.0f * kDt;
      const float eRate = (we - f.xRot[i]) * 4.0f;
      f.xSpeed[i] = std::min(std::max(Toward(f.xSpeed[i], eRate, accel), -vMax), vMax);
      f.xRot[i] += f.xSpeed[i] * kDt;
      const float tRate = AngleDifference(wt, f.yRot[i]) * 4.0f;
      f.ySpeed[i] = std::min(std::max(Toward(f.ySpeed[i], tRate, accel), -hMax), hMax);
      f.yRot[i] = AngleDifference(f.yRot[i] + f.ySpeed[i] * kDt, 0.0f);
      f.xRot[i] = std::min(std::max(f.xRot[i], minElev), maxElev);
      const bool moving = std::max(std::fabs(eRate), std::fabs(tRate)) > 0.01f;
      f.servo[i] = Toward(f.servo[i], moving ? 1.0f : 0.0f, 2.0f * kDt);
      // The cupola sits on the main turret's body.
      if ((i & 1) == 0) f.mounting[i + 1] = f.mounting[i] * Matrix3::RotationY(f.yRot[i]);
    }
    benchmark::DoNotOptimize(f.yRot.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Peer_TurretSimulate);

}  // namespace
