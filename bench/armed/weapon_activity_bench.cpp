// One step of weapon activity over 1,000 armed entities with two weapon positions each (their
// own seat and one more): every position holds a rifle whose three fire modes share one
// magazine and a grenade launcher with its own, both reloading. Ours walks the positions
// through the entity's position walk with the step functor; the peer is the same timer work
// written plainly over a flat array of the same positions (four slots each, pointing at plain
// magazine records): skip an empty or just-handled magazine, look for the same magazine in an
// earlier slot, then run the magazine change or the shot reload down.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "armed/entity_ai.hpp"

namespace {

constexpr int kEntities = 1000;

// An entity with a second weapon position beside its own.
class TwoSeats : public EntityAIFull {
public:
  TwoSeats() : EntityAIFull(nullptr) {}
  bool ForEachTurret(ITurretFunc& func) override {
    TurretContext own;
    GetPrimaryGunnerTurret(own);
    if (func(*this, own)) return true;
    TurretContext other;
    other.weapons = &second;
    return func(*this, other);
  }
  WeaponsState second;
};

Ref<WeaponModeType> Mode(const char* name) {
  Ref<WeaponModeType> mode(new WeaponModeType(name));
  mode->reloadTime = 1e6f;  // the reloads never end while the benchmark runs
  mode->multiplier = 1;
  return mode;
}

struct Types {
  Ref<MagazineType> bullets{new MagazineType("Bullets", 30)};
  Ref<MagazineType> grenades{new MagazineType("Grenades", 1)};
  Ref<WeaponType> rifle{new WeaponType("Rifle")};
  Types() {
    Ref<MuzzleType> main(new MuzzleType("Main"));
    main->modes.Add(Mode("Single"));
    main->modes.Add(Mode("Burst"));
    main->modes.Add(Mode("Auto"));
    main->magazines.Add(bullets);
    Ref<MuzzleType> launcher(new MuzzleType("GL"));
    launcher->modes.Add(Mode("GL"));
    launcher->magazines.Add(grenades);
    rifle->muzzles.Add(main);
    rifle->muzzles.Add(launcher);
  }
};

void Fill(WeaponsState& state, const Types& types) {
  for (MagazineType* type : {types.bullets.GetRef(), types.grenades.GetRef()}) {
    Ref<Magazine> magazine(new Magazine(type));
    magazine->SetAmmo(type->count);
    magazine->reload = 1.0f;
    state.AddMagazine(nullptr, magazine.GetRef(), false);
  }
  state.AddWeapon(nullptr, types.rifle.GetRef(), true, false);
}

void BM_Ours_WeaponActivityStep(benchmark::State& state) {
  static const Types types;
  std::vector<Ref<TwoSeats>> entities;
  for (int i = 0; i < kEntities; i++) {
    Ref<TwoSeats> e(new TwoSeats());
    Fill(e->GetWeapons(), types);
    Fill(e->second, types);
    entities.push_back(e);
  }
  for (auto _ : state) {
    for (const Ref<TwoSeats>& e : entities) {
      SimulateWeaponActivityFunc step(0.02f);
      e->ForEachTurret(step);
    }
  }
  benchmark::DoNotOptimize(entities.front()->GetWeapons().magazines[0]->reload);
}
BENCHMARK(BM_Ours_WeaponActivityStep);

struct PlainMagazine {
  int ammo = 0;
  float reload = 1.0f, reloadDuration = 1.0f, reloadMagazine = 0.0f;
};
struct PlainSlot {
  PlainMagazine* magazine = nullptr;
  float reloadTime = 1e6f;
};
struct PlainPosition {
  PlainSlot slots[4];
};

void BM_Peer_WeaponActivityStep(benchmark::State& state) {
  std::vector<std::unique_ptr<PlainMagazine>> magazines;
  std::vector<PlainPosition> positions(2 * kEntities);
  for (PlainPosition& p : positions) {
    magazines.push_back(std::make_unique<PlainMagazine>());
    magazines.back()->ammo = 30;
    PlainMagazine* bullets = magazines.back().get();
    magazines.push_back(std::make_unique<PlainMagazine>());
    magazines.back()->ammo = 1;
    PlainMagazine* grenade = magazines.back().get();
    for (int i = 0; i < 3; i++) p.slots[i].magazine = bullets;
    p.slots[3].magazine = grenade;
  }
  const float dt = 0.02f;
  for (auto _ : state) {
    for (PlainPosition& p : positions) {
      const PlainMagazine* previous = nullptr;
      for (int i = 0; i < 4; i++) {
        PlainMagazine* m = p.slots[i].magazine;
        if (!m || m->ammo <= 0 || m == previous) continue;
        previous = m;
        bool duplicate = false;
        for (int j = 0; j < i && !duplicate; j++) duplicate = p.slots[j].magazine == m;
        if (duplicate) continue;
        if (m->reloadMagazine > 0.0f) {
          m->reloadMagazine = std::max(0.0f, m->reloadMagazine - dt);
        } else if (m->reload > 0.0f) {
          m->reload = std::max(0.0f, m->reload - dt / (m->reloadDuration * p.slots[i].reloadTime));
        }
      }
    }
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(magazines.front()->reload);
}
BENCHMARK(BM_Peer_WeaponActivityStep);

}  // namespace
