// The particle step over 10,000 billboard particles (drag, buoyancy, the world's wind, spin, the
// animation table, the life, timer, speed-limit and random-kick checks) against a plain loop
// that does the same over an array of plain records; the same with the frame of every particle
// built after the step (the size and colour tables of three entries, the spin's orientation,
// the position and scale) against the plain loop that builds it too; and the per-frame
// evaluation of a continuous effect set's particle class (the 13 of its values that follow the
// owner's variables, with their finiteness check; the 27 constants are set once) against
// hand-written C++ of the same 13 expressions and check.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/math_utils.hpp"
#include "core/math/random_generator.hpp"
#include "entity/entity_services.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "support/main_config_scope.hpp"
#include "tests/config/config_test_support.hpp"

namespace {

constexpr int kParticles = 10000;
constexpr float kStep = 0.02f;

class WindServices : public EntityServices {
public:
  Vector3 WindAt(const Vector3&) const override { return Vector3(1.0f, 0.0f, 0.5f); }
};

ParticleParams Params() {
  static Ref<LODShapeWithShadow> shape = [] {
    Ref<LODShapeWithShadow> s = ShapeBank::Global().New("particles_bench\\puff.t3d", 64);
    if (s->NLevels() == 0) {
      Ref<Shape> level = new Shape;
      for (int i = 0; i < 4; i++) level->AddVertex(Vector3(float(i), 0, 0), Vector3(0, 1, 0), 0, 0, 0);
      ShapeSection section;
      section.end = level->Faces().Add({0, 1, 2, 3});
      level->Sections().Add(section);
      s->AddShape(level.GetRef(), 0.0f);
    }
    return s;
  }();
  ParticleParams p;
  p.shape = shape.GetRef();
  p.type = new CParticleType();
  CParticleType& t = *p.type;
  t.lifeTime = 1e9f;
  t.weight = 1.0f;
  t.volume = 0.7f;
  t.rubbing = 0.2f;
  t.rotationVelocity = 0.5f;
  for (float s : {1.0f, 2.0f, 4.0f}) t.size.Add(s);
  for (float c : {1.0f, 0.6f, 0.2f}) t.color.Add(Color(c, c, c, c));
  t.animationSpeed.Add(1.0f);
  t.moveVelocity = Vector3(0.0f, 1.0f, 0.0f);
  return p;
}

// The peer's particle: the state the step reads and writes as plain floats, with a plain
// record of the tables its particles share, and the frame the drawn loop builds.
struct PlainType {
  const float* size;
  int sizeCount;
  const Color* color;
  int colorCount;
  const float* animationSpeed;
  int animationSpeedCount;
  bool hasTimerScript = false;
};

struct PlainParticle {
  const PlainType* type = nullptr;
  float lifeTime = 1e9f, age = 0, nextTimer = 0, timerPeriod = 0;
  Vector3 position, velocity;
  float rotationVelocity = 0.5f, rotation = 0;
  float drag = 0.2f / 2.0f, lift = 0.7f * 1.275f;
  float phase = 0, animationSpeedCoef = 1, randomDirectionPeriod = 0, randomDirectionIntensity = 0;
  float visualT = 0;
  bool loop = true, dead = false;
  // The drawn loop's frame.
  float sizeScale = 1, scale = 1, spinCos[9] = {}, spinSin[9] = {}, spinFixed[9] = {};
  Color colorCoef{1, 1, 1, 1}, colorFactor{1, 1, 1, 1};
  float transform[12] = {}, frameScale = 0;
  Color color;
};

float Lookup(const float* table, int n, float t, float empty) {
  if (n == 0) return empty;
  if (n == 1) return table[0];
  const float x = static_cast<float>(n - 1) * t;
  const int i = std::min(std::max(ToIntFast(x - 0.5f), 0), n - 1);
  return i < n - 1 ? table[i] + (table[i + 1] - table[i]) * (x - static_cast<float>(i)) : table[i];
}

Color LookupColor(const Color* table, int n, float t) {
  if (n == 0) return Color(0.0f, 0.0f, 0.0f, 0.0f);
  if (n == 1) return table[0];
  const float x = static_cast<float>(n - 1) * t;
  const int i = std::min(std::max(ToIntFast(x - 0.5f), 0), n - 1);
  if (i == n - 1) return table[i];
  const float f = x - static_cast<float>(i);
  const Color& a = table[i];
  const Color& b = table[i + 1];
  return Color(a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f);
}

float Friction(float v, float f) {
  if ((v > 0 && f > 0) || (v < 0 && f < 0)) return std::fabs(v) > std::fabs(f) ? v - f : 0.0f;
  return v;
}

float PlainRand01() { return static_cast<float>(CRand()) / 32767.0f; }

// One particle's step as a plain loop writes it: the age and its end, the timer, the spin, the
// animation table, the flight through the world's wind, the speed limit and the random kick.
inline void PlainStep(PlainParticle& p, float deltaT, const EntityServices& services) {
  const float t = p.lifeTime > 0.0f ? p.age / p.lifeTime : 0.5f;
  p.age += deltaT;
  if (!(p.age <= p.lifeTime)) {
    p.dead = true;
    return;
  }
  while (p.age - p.timerPeriod > p.nextTimer) {
    if (p.timerPeriod < 0.001f) {
      if (p.type->hasTimerScript) std::abort();
      break;
    }
    p.nextTimer += p.timerPeriod;
  }
  p.rotationVelocity -= p.rotationVelocity * p.drag * deltaT;
  p.rotation += p.rotationVelocity * deltaT;
  p.phase += Lookup(p.type->animationSpeed, p.type->animationSpeedCount, t, 0.0f) * p.animationSpeedCoef * deltaT;
  p.phase = p.loop ? FmodPositive(p.phase, 1.0f) : std::min(p.phase, 1.0f);
  p.visualT = t;
  const Vector3 wind = services.WindAt(p.position);
  Vector3 r = p.velocity - wind;
  r.y -= 9.8066f * deltaT;
  const Vector3 drag = r * (r.Size() * p.drag * deltaT);
  r.x = Friction(r.x, drag.x);
  r.y = Friction(r.y, drag.y);
  r.z = Friction(r.z, drag.z);
  r.y += p.lift * deltaT * 9.8066f;
  const float speed2 = r.SquareSize();
  if (speed2 > 1e8f) r = r * (1e4f / std::sqrt(speed2));
  p.velocity = r + wind;
  if (p.randomDirectionPeriod > 0.0f && deltaT / p.randomDirectionPeriod > PlainRand01()) {
    const float i = p.randomDirectionIntensity;
    p.velocity.x += PlainRand01() * 2.0f * i - i;
    p.velocity.y += PlainRand01() * 2.0f * i - i;
    p.velocity.z += PlainRand01() * 2.0f * i - i;
  }
  p.position += p.velocity * deltaT;
}

// The frame of a drawn particle: the size and colour tables at the step's age, the spin's
// orientation times the size, the position and the scale.
inline void PlainFrame(PlainParticle& p) {
  const float size = std::max(p.sizeScale * Lookup(p.type->size, p.type->sizeCount, p.visualT, 1.0f), 1e-6f);
  const float k = size * p.scale;
  float c = k, s = 0.0f;
  if (p.rotation != 0.0f) {
    c = std::cos(p.rotation * 6.2831853f) * k;
    s = std::sin(p.rotation * 6.2831853f) * k;
  }
  for (int i = 0; i < 9; i++) p.transform[i] = p.spinCos[i] * c + p.spinSin[i] * s + p.spinFixed[i] * k;
  p.transform[9] = p.position.x;
  p.transform[10] = p.position.y;
  p.transform[11] = p.position.z;
  const float d2 = p.transform[6] * p.transform[6] + p.transform[7] * p.transform[7] + p.transform[8] * p.transform[8];
  p.frameScale = d2 <= 1e-38f ? 0.0f : std::sqrt(d2);
  const Color table = LookupColor(p.type->color, p.type->colorCount, p.visualT);
  p.color = Color(std::clamp(table.r * p.colorCoef.r * p.colorFactor.r, 0.0f, 1.0f),
                  std::clamp(table.g * p.colorCoef.g * p.colorFactor.g, 0.0f, 1.0f),
                  std::clamp(table.b * p.colorCoef.b * p.colorFactor.b, 0.0f, 1.0f),
                  std::clamp(table.a * p.colorCoef.a * p.colorFactor.a, 0.0f, 1.0f));
}

struct PlainSet {
  const float sizes[3] = {1.0f, 2.0f, 4.0f};
  const Color colors[3] = {Color(1.0f, 1.0f, 1.0f, 1.0f), Color(0.6f, 0.6f, 0.6f, 0.6f), Color(0.2f, 0.2f, 0.2f, 0.2f)};
  const float animationSpeeds[1] = {1.0f};
  PlainType type{sizes, 3, colors, 3, animationSpeeds, 1};
  std::vector<PlainParticle> particles;
  PlainSet() : particles(kParticles) {
    for (int i = 0; i < kParticles; i++) {
      PlainParticle& p = particles[i];
      p.type = &type;
      p.position = Vector3(static_cast<float>(i % 100), 1.0f, static_cast<float>(i / 100));
      p.velocity = Vector3(0.0f, 1.0f, 0.0f);
      // A turn about a tilted axis, as the particles' random start orientations give.
      const float spin[3][9] = {{0.8f, 0.1f, 0.2f, 0.1f, 0.9f, 0.0f, 0.2f, 0.0f, 0.6f},
                                {0.0f, 0.5f, -0.3f, -0.5f, 0.0f, 0.4f, 0.3f, -0.4f, 0.0f},
                                {0.2f, -0.1f, -0.2f, -0.1f, 0.1f, 0.0f, -0.2f, 0.0f, 0.4f}};
      std::copy(spin[0], spin[0] + 9, p.spinCos);
      std::copy(spin[1], spin[1] + 9, p.spinSin);
      std::copy(spin[2], spin[2] + 9, p.spinFixed);
    }
  }
};

// The particles the world's effect list holds, as it steps them.
struct ParticleSet {
  std::vector<Ref<CParticle>> held;
  std::vector<CParticle*> list;
  ParticleSet() {
    const ParticleParams params = Params();
    held.reserve(kParticles);
    for (int i = 0; i < kParticles; i++) {
      ParticleInit init = ParticleInit::FromType(*params.type);
      init.position = Vector3(static_cast<float>(i % 100), 1.0f, static_cast<float>(i / 100));
      held.push_back(new CParticle(params, init, 1.0f));
      list.push_back(held.back().GetRef());
    }
  }
};

// One frame's step of the world's effect list: the batch step alone (the visual update is
// drawing's, BM_Ours_ParticleVisuals).
void BM_Ours_ParticleStep(benchmark::State& state) {
  WindServices services;
  EntityServices* previous = SetEntityServices(&services);
  ParticleSet set;
  for (auto _ : state) {
    CParticle::SimulateParticles(set.list.data(), kParticles, kStep);
    benchmark::DoNotOptimize(set.list[kParticles / 2]->GetParticlePosition());
  }
  SetEntityServices(previous);
}
BENCHMARK(BM_Ours_ParticleStep);

// A drawn frame of the same particles: the step and the visual update of every particle (size,
// spin, transform and colour), as a frame that draws all of them does.
void BM_Ours_ParticleStepDrawn(benchmark::State& state) {
  WindServices services;
  EntityServices* previous = SetEntityServices(&services);
  ParticleSet set;
  for (auto _ : state) {
    CParticle::SimulateParticles(set.list.data(), kParticles, kStep);
    for (CParticle* p : set.list) p->UpdateVisual();
    benchmark::DoNotOptimize(set.list[kParticles / 2]->Transform());
  }
  SetEntityServices(previous);
}
BENCHMARK(BM_Ours_ParticleStepDrawn);

// The peer of BM_Ours_ParticleStep: the same step of each particle over plain records.
void BM_Peer_ParticleStep(benchmark::State& state) {
  WindServices services;
  EntityServices* previous = SetEntityServices(&services);
  const EntityServices& world = GEntityServices();
  PlainSet set;
  for (auto _ : state) {
    for (PlainParticle& p : set.particles) PlainStep(p, kStep, world);
    benchmark::DoNotOptimize(set.particles[kParticles / 2].position);
  }
  SetEntityServices(previous);
}
BENCHMARK(BM_Peer_ParticleStep);

// The peer of BM_Ours_ParticleStepDrawn: the step and the frame of each particle.
void BM_Peer_ParticleStepDrawn(benchmark::State& state) {
  WindServices services;
  EntityServices* previous = SetEntityServices(&services);
  const EntityServices& world = GEntityServices();
  PlainSet set;
  for (auto _ : state) {
    for (PlainParticle& p : set.particles) PlainStep(p, kStep, world);
    for (PlainParticle& p : set.particles) PlainFrame(p);
    benchmark::DoNotOptimize(set.particles[kParticles / 2].transform);
  }
  SetEntityServices(previous);
}
BENCHMARK(BM_Peer_ParticleStepDrawn);

const char* const kCloudlets = R"cfg(class CfgCloudlets { class Exhaust {
  particleShape = "particles_bench\puff"; animationName = ""; particleType = "Billboard";
  onTimerScript = ""; beforeDestroyScript = ""; angleVar = 0; sizeVar = 0;
  interval = "0.05 / (density + 0.1)"; circleRadius = 0; circleVelocity[] = {0, 0, 0}; timerPeriod = 1;
  lifeTime = "1 + density * 2"; moveVelocity[] = {"speedX * 0.5", "1 + size", "speedZ * 0.5"};
  rotationVelocity = 1; weight = 1; volume = "0.8 * density"; rubbing = 0.1; angle = 0;
  size[] = {1, 2}; color[] = {{1, 1, 1, 1}}; animationSpeed[] = {1};
  randomDirectionPeriod = "0.1 * size"; randomDirectionIntensity = "0.2 * density"; lifeTimeVar = 0.5;
  positionVar[] = {"size * 0.1", 0, "size * 0.1"}; moveVelocityVar[] = {0.2, 0.2, 0.2};
  rotationVelocityVar = 0.1; colorVar[] = {0, 0, 0, 0}; randomDirectionPeriodVar = 0;
  randomDirectionIntensityVar = 0;
  position[] = {0, "0.5 + size", 0}; sizeCoef = "0.5 + size"; colorCoef[] = {1, 1, 1, "density"};
  animationSpeedCoef = 1; }; };
)cfg";

void BM_Ours_EffectsEvaluation(benchmark::State& state) {
  const MainConfigScope config;  // the run reads its classes alone; what was there comes back
  MainConfig().Clear();
  config_test::ParseText(MainConfig(), kCloudlets);
  Ref<ParticleSourceType> type = FindParticleSourceType("Exhaust", 3);
  CParticleSourceBase source;
  const float zero[8] = {};
  type->InitSource(source, zero, 8);
  float values[8] = {0.5f, 1.5f, 10.0f, 2.0f, 20.0f, 3.0f, 0.0f, 1.0f};
  for (auto _ : state) {
    values[0] = values[0] > 0.9f ? 0.1f : values[0] + 0.01f;
    type->UpdateSource(source, values, 8);
    benchmark::DoNotOptimize(source.interval);
    benchmark::DoNotOptimize(source.params.type->moveVelocity);
  }
  ClearEffectTypeBanks();
}
BENCHMARK(BM_Ours_EffectsEvaluation);

// A value of the peer's frame that is not finite: counted where the optimiser cannot drop it.
[[gnu::noinline]] void PeerFrameFailure(int& failures) { benchmark::DoNotOptimize(++failures); }

// The peer of BM_Ours_EffectsEvaluation: the 27 values that never change are set once, as
// InitSource does for ours, and each frame writes the 13 that follow the owner's variables and
// checks them for finiteness the way ours does (the sum of v - v is NaN when one is not).
void BM_Peer_EffectsEvaluation(benchmark::State& state) {
  CParticleSourceBase source;
  source.params.type = new CParticleType();
  CParticleType& t = *source.params.type;
  ParticleRandom& r = source.random;
  source.circleRadius = 0.0f;
  source.circleVelocity = Vector3(0.0f, 0.0f, 0.0f);
  t.timerPeriod = 1.0f;
  t.rotationVelocity = 1.0f;
  t.weight = 1.0f;
  t.rubbing = 0.1f;
  t.angle = 0.0f;
  r.lifeTimeVar = 0.5f;
  r.positionVar.y = 0.0f;
  r.moveVelocityVar = Vector3(0.2f, 0.2f, 0.2f);
  r.rotationVelocityVar = 0.1f;
  r.colorVar = Color(0.0f, 0.0f, 0.0f, 0.0f);
  r.randomDirectionPeriodVar = 0.0f;
  r.randomDirectionIntensityVar = 0.0f;
  t.position.x = 0.0f;
  t.position.z = 0.0f;
  t.colorCoef.r = 1.0f;
  t.colorCoef.g = 1.0f;
  t.colorCoef.b = 1.0f;
  t.animationSpeedCoef = 1.0f;
  int failures = 0;
  float owner[8] = {0.5f, 1.5f, 10.0f, 2.0f, 20.0f, 3.0f, 0.0f, 1.0f};
  // The owner's variables are read from memory each frame, as ours reads them: the optimiser
  // may not fold the ones that stay the same into constants.
  float* values = owner;
  benchmark::DoNotOptimize(values);
  for (auto _ : state) {
    values[0] = values[0] > 0.9f ? 0.1f : values[0] + 0.01f;
    const float density = values[0], size = values[1], speedX = values[5], speedZ = values[7];
    const float interval = 0.05f / (density + 0.1f);
    const float lifeTime = 1.0f + density * 2.0f;
    const float moveX = speedX * 0.5f, moveY = 1.0f + size, moveZ = speedZ * 0.5f;
    const float volume = 0.8f * density;
    const float period = 0.1f * size, intensity = 0.2f * density;
    const float varX = size * 0.1f, varZ = size * 0.1f;
    const float positionY = 0.5f + size, sizeCoef = 0.5f + size, alpha = density;
    source.interval = interval;
    t.lifeTime = lifeTime;
    t.moveVelocity = Vector3(moveX, moveY, moveZ);
    t.volume = volume;
    t.randomDirectionPeriod = period;
    t.randomDirectionIntensity = intensity;
    r.positionVar.x = varX;
    r.positionVar.z = varZ;
    t.position.y = positionY;
    t.sizeCoef = sizeCoef;
    t.colorCoef.a = alpha;
    const float check = (interval - interval) + (lifeTime - lifeTime) + (moveX - moveX) + (moveY - moveY) +
                        (moveZ - moveZ) + (volume - volume) + (period - period) + (intensity - intensity) +
                        (varX - varX) + (varZ - varZ) + (positionY - positionY) + (sizeCoef - sizeCoef) +
                        (alpha - alpha);
    if (check != check) PeerFrameFailure(failures);
    benchmark::DoNotOptimize(source.interval);
    benchmark::DoNotOptimize(t.moveVelocity);
  }
}
BENCHMARK(BM_Peer_EffectsEvaluation);

}  // namespace
