// The per-frame armed-entity step without weapons over 2,000 entities of a vehicle kind without
// weapon positions: the position lock (half of them standing, half driving), the smoothed
// control value, three marker lights (one blinking) switched by the clock, the ring of past
// positions checked every 0.2 s and the cooling of the entity's own weapons. The peer is a plain
// loop over flat arrays doing the same lock tests, value smoothing, cooling, blink and ring
// updates, switching a blinking light's flag when its phase changes (each entity's phase
// starts at its own time, as the entities' do). It also makes the per-step tests the entity's
// step makes on what this vehicle lacks or is not: a supply, a static object, animated
// textures, animation sources, a remote correction, attached entities, weapon positions and
// reflectors, and it runs the night-vision blink clock whose states the entity compares
// before touching its lights.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/math/time_values.hpp"
#include "model/lod_shape.hpp"
#include "sim/armed/entity_ai.hpp"

namespace {

constexpr int kEntities = 2000;
constexpr float kStep = 0.02f;

// A vehicle without weapon positions: its step runs no weapon activity.
class UnarmedVehicle : public EntityAIFull {
public:
  using EntityAIFull::EntityAIFull;
  bool ForEachTurret(ITurretFunc&) override { return false; }
};

struct World {
  Ref<EntityAIType> type = new EntityAIType("BenchTruck");
  Ref<LODShape> model = new LODShape;
  std::vector<Ref<EntityAIFull>> entities;
  World() {
    model->SetBoundingSphere(3.0f);
    type->formationZ = 20.0f;
    for (int i = 0; i < 3; i++) {
      MarkerLight m;
      m.position = Vector3(static_cast<float>(i) * 4.0f, 1.0f, 0.0f);
      m.brightness = 0.5f;
      m.blinking = i == 2 ? 1 : 0;
      m.color = Color(1, 0.2f, 0.1f, 1);
      type->_markerLights.Add(m);
    }
    for (int i = 0; i < kEntities; i++) {
      Ref<EntityAIFull> e = new UnarmedVehicle(type, model);
      e->SetTransform(Matrix4P(M3Identity, Vector3(static_cast<float>(i), 0.0f, 0.0f)));
      e->SetSpeed(Vector3(0.0f, 0.0f, i % 2 ? 8.0f : 0.2f));
      e->SetWantedControl(i % 3 ? 1.0f : -0.5f);
      e->SetPilotLight(true);
      entities.push_back(e);
    }
  }
};

void BM_Ours_ArmedEntityStep(benchmark::State& state) {
  World world;
  int32_t ms = 1000;
  for (auto _ : state) {
    ms += static_cast<int32_t>(kStep * 1000.0f);
    now = Time(ms);
    for (const Ref<EntityAIFull>& e : world.entities) e->EntityAIFull::Simulate(kStep, 0);
  }
  benchmark::DoNotOptimize(world.entities[0]->GetSmoothedControl());
}
BENCHMARK(BM_Ours_ArmedEntityStep);

// The same work on flat arrays.
struct Flat {
  std::vector<Vector3> position, speed, lockCentre;
  std::vector<float> radius, lockRadius, smoothed, wanted, blinkStart, nextCheck;
  std::vector<uint8_t> stopped, locked, blinkOn;
  // What the step tests and this vehicle lacks: a supply, a remote correction, texture phases
  // (against the type's count of animated textures), attached entities.
  std::vector<uint8_t> hasSupply, remote, movable;
  std::vector<int> texturePhases, attached, turrets, reflectors;
  int typeTextures = 0, typeSources = 0;
  uint8_t nightVision = 0;
  // The night-vision blink clock and the states the lights were last switched to.
  std::vector<float> nvBlinkTime;
  std::vector<uint8_t> nvBlink, nvShown, nvBlinkShown;
  // Three heat factors an entity, cooled each step.
  std::vector<float> heat;
  // Three lights an entity, the third blinking: the on flag a light is switched by.
  struct Light {
    Vector3 position;
    float brightness = 0.5f;
    uint8_t on = 0;
  };
  std::vector<Light> lights;
  std::vector<Vector3> ring;
  std::vector<int> ringIndex;
  explicit Flat(int n)
      : position(n), speed(n), lockCentre(n), radius(n, 3.0f), lockRadius(n), smoothed(n), wanted(n), blinkStart(n),
        nextCheck(n), stopped(n), locked(n), blinkOn(n), hasSupply(n), remote(n), movable(n, 1), texturePhases(n), attached(n), turrets(n), reflectors(n),
        nvBlinkTime(n), nvBlink(n, 1), nvShown(n), nvBlinkShown(n), heat(static_cast<size_t>(n) * 3, 0.5f),
        lights(static_cast<size_t>(n) * 3), ring(static_cast<size_t>(n) * 10), ringIndex(n) {
    for (int i = 0; i < n; i++) {
      position[i] = Vector3(static_cast<float>(i), 0.0f, 0.0f);
      speed[i] = Vector3(0.0f, 0.0f, i % 2 ? 8.0f : 0.2f);
      wanted[i] = i % 3 ? 1.0f : -0.5f;
      blinkStart[i] = 0.5f + static_cast<float>(i % 97) / 97.0f;
    }
  }
};

void BM_Peer_ArmedEntityStep(benchmark::State& state) {
  Flat f(kEntities);
  float t = 1.0f;
  for (auto _ : state) {
    t += kStep;
    for (int i = 0; i < kEntities; i++) {
      // Stand-ins for the work behind tests that never pass here; the tests are what count.
      if (f.hasSupply[i]) f.nextCheck[i] = t;
      if (f.movable[i] && (f.stopped[i] || f.speed[i].SquareSize() < 1.0f)) {
        f.locked[i] = 1;
        f.lockCentre[i] = f.position[i];
        f.lockRadius[i] = std::fmax(4.0f, 1.5f * f.radius[i] + 2.5f);
      } else {
        f.locked[i] = 0;
        f.lockRadius[i] = 0.0f;
      }
      float d = f.wanted[i] - f.smoothed[i];
      const bool faster = std::fabs(f.wanted[i]) > std::fabs(f.smoothed[i]) || f.wanted[i] * f.smoothed[i] < 0.0f;
      const float limit = (faster ? 20.0f : 0.2f) * kStep;
      d = d > limit ? limit : d < -limit ? -limit : d;
      f.smoothed[i] += d;
      const uint8_t blink = (std::lrint(2.0f * (t - f.blinkStart[i])) & 1) != 0;
      const uint8_t nv = f.nightVision;
      f.nvBlinkTime[i] += kStep;
      if (f.nvBlinkTime[i] > 1.5f) {
        f.nvBlinkTime[i] = 0.0f;
        f.nvBlink[i] = !f.nvBlink[i];
      }
      const uint8_t nvBlinkOn = nv && f.nvBlink[i];
      if (blink != f.blinkOn[i] || nv != f.nvShown[i] || nvBlinkOn != f.nvBlinkShown[i]) {
        f.blinkOn[i] = blink;
        f.nvShown[i] = nv;
        f.nvBlinkShown[i] = nvBlinkOn;
        f.lights[static_cast<size_t>(i) * 3 + 2].on = blink;
      }
      if (t >= f.nextCheck[i]) {
        Vector3* ring = &f.ring[static_cast<size_t>(i) * 10];
        const Vector3& last = ring[(f.ringIndex[i] + 9) % 10];
        if (f.position[i].Distance(last) > 2.0f) {
          ring[f.ringIndex[i]] = f.position[i];
          f.ringIndex[i] = (f.ringIndex[i] + 1) % 10;
        }
        f.nextCheck[i] = t + 0.2f;
      }
      for (int k = 0; k < 3; k++) {
        float& h = f.heat[static_cast<size_t>(i) * 3 + static_cast<size_t>(k)];
        h = std::fmax(0.0f, h - kStep / 240.0f);
      }
      if (f.texturePhases[i] != f.typeTextures) f.texturePhases[i] = f.typeTextures;
      if (f.typeSources > 0 || f.remote[i] || f.attached[i] > 0 || f.turrets[i] > 0 || f.reflectors[i] > 0) {
        f.smoothed[i] += 0.0f;
      }
    }
    benchmark::DoNotOptimize(f.smoothed.data());
  }
}
BENCHMARK(BM_Peer_ArmedEntityStep);

}  // namespace
