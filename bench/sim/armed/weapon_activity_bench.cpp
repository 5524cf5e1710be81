// One step of weapon activity over 1,000 armed entities with two weapon positions each (their
// own seat and one more): every position holds a rifle whose three fire modes share one
// magazine and a grenade launcher with its own, both reloading. Ours walks the positions
// through the entity's position walk with the step functor; the peer is the same timer work
// written plainly over a flat array of the same entities' weapons states (no walk, no context,
// nothing beyond the timers): skip an empty or just-handled magazine, look for the same
// magazine in an earlier slot, then run the magazine change or the shot reload down. Both read
// the same memory, so the ratio is the price of the walk and of the step's other duties.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "sim/armed/entity_ai.hpp"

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

std::vector<Ref<TwoSeats>> MakeEntities(const Types& types) {
  std::vector<Ref<TwoSeats>> entities;
  for (int i = 0; i < kEntities; i++) {
    Ref<TwoSeats> e(new TwoSeats());
    Fill(e->GetWeapons(), types);
    Fill(e->second, types);
    entities.push_back(e);
  }
  return entities;
}

void BM_Ours_WeaponActivityStep(benchmark::State& state) {
  static const Types types;
  const std::vector<Ref<TwoSeats>> entities = MakeEntities(types);
  for (auto _ : state) {
    for (const Ref<TwoSeats>& e : entities) {
      SimulateWeaponActivityFunc step(0.02f);
      e->ForEachTurret(step);
    }
  }
  benchmark::DoNotOptimize(entities.front()->GetWeapons().magazines[0]->reload);
}
BENCHMARK(BM_Ours_WeaponActivityStep);

void BM_Peer_WeaponActivityStep(benchmark::State& state) {
  static const Types types;
  const std::vector<Ref<TwoSeats>> entities = MakeEntities(types);
  std::vector<WeaponsState*> positions;
  for (const Ref<TwoSeats>& e : entities) {
    positions.push_back(&e->GetWeapons());
    positions.push_back(&e->second);
  }
  const float dt = 0.02f;
  for (auto _ : state) {
    for (WeaponsState* position : positions) {
      WeaponsState& p = *position;
      const Magazine* previous = nullptr;
      const size_t count = p.magazineSlots.size();
      for (size_t i = 0; i < count; i++) {
        const MagazineSlot& slot = p.magazineSlots[i];
        Magazine* m = slot.magazine.GetRef();
        if (!m || m->GetAmmo() <= 0 || m == previous) continue;
        previous = m;
        bool duplicate = false;
        for (size_t j = 0; j < i && !duplicate; j++) duplicate = p.magazineSlots[j].magazine.GetRef() == m;
        if (duplicate) continue;
        if (m->reloadMagazine > 0.0f) {
          m->reloadMagazine = std::max(0.0f, m->reloadMagazine - dt);
        } else if (m->reload > 0.0f) {
          m->reload = std::max(0.0f, m->reload - dt / (m->reloadDuration * slot.weaponMode->reloadTime));
        }
      }
    }
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(positions.front()->magazines[0]->reload);
}
BENCHMARK(BM_Peer_WeaponActivityStep);

}  // namespace
