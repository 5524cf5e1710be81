// The particle step over 10,000 billboard particles (a size and a colour table of three entries,
// drag, buoyancy, wind, spin and the visual update of each) against a plain loop that does the
// same integration and table lookups over an array of plain records; and the per-frame
// evaluation of a continuous effect set's particle class (its 20 expressions over the owner's
// variables) against hand-written C++ of the same expressions.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "effects/effect_kinds.hpp"
#include "entity/entity_services.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "tests/config/config_test_support.hpp"
#include "support/main_config_scope.hpp"

namespace {

// Times the engine's particle and effect code beside hand-written loops fed with the same figures.
// The step benchmarks install WindServices, build a ParticleSet from Params, step it in the timed
// loop and then put the former services back, while the peer loop carries the same constants as
// literals. For the expressions, kCloudlets is parsed into the global config, found as a type and
// evaluated once per iteration, and the peer spells out the same formulas. Results are not
// compared here, so a figure changed on one side must be changed by hand on the other.
constexpr int kParticles = 10000;
constexpr float kStep = 0.02f;

class WindServices : public EntityServices {
public:
  // The wind is the same at every position and equals the peer loop's wind vector, so both sides
  // relax towards the same air speed.
  Vector3 WindAt(const Vector3&) const override { return Vector3(1.0f, 0.0f, 0.5f); }
};

ParticleParams Params() {
  // Built on the first call and kept, because the benchmark library may run a benchmark function
  // several times and each run builds a new ParticleSet.
  static Ref<LODShapeWithShadow> shape = [] {
    Ref<LODShapeWithShadow> s = ShapeBank::Global().New("particles_bench\\puff.t3d", 64);
    // Geometry is added only while the bank's shape has no level, so a shape that is already
    // filled does not get a second one.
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
  // A table of one entry; the peer gets the same constant 1.0 by calling Lookup with n = 1.
  t.animationSpeed.Add(1.0f);
  t.moveVelocity = Vector3(0.0f, 1.0f, 0.0f);
  return p;
}

// The peer's particle: the same state as plain floats.
struct PlainParticle {
  Vector3 position, velocity;
  float age = 0, lifeTime = 1e9f, rotation = 0, rotationVelocity = 0.5f, phase = 0;
  float size = 1;
  Color color;
};

// Linear interpolation over n evenly spaced entries, with t = 0 at the first and t = 1 at the
// last. Rounding x - 0.5 acts as a floor: for {1, 2, 4} and t = 0.75, x = 1.5, i = 1 and the
// result is 2 + 2 * 0.5 = 3. When x is whole, rounding may pick either neighbouring segment, but
// both give the same value there. The clamp on i keeps the index inside the table, and the last
// index returns its entry without reading past the end.
float Lookup(const float* table, int n, float t) {
  const float x = static_cast<float>(n - 1) * t;
  const int i = std::min(std::max(static_cast<int>(std::nearbyint(x - 0.5f)), 0), n - 1);
  return i < n - 1 ? table[i] + (table[i + 1] - table[i]) * (x - static_cast<float>(i)) : table[i];
}

// Moves v towards zero by f and stops there, so drag cannot reverse a motion: v = -3, f = -1 gives
// -2, and v = 0.5, f = 0.8 gives 0. If the signs differ or either is zero, v is returned as it is.
float Friction(float v, float f) {
  if ((v > 0 && f > 0) || (v < 0 && f < 0)) return std::fabs(v) > std::fabs(f) ? v - f : 0.0f;
  return v;
}

// The particles the world's effect list holds, as it steps them.
struct ParticleSet {
  std::vector<Ref<CParticle>> held;
  // Borrowed pointers to the particles that held keeps alive; SimulateParticles takes them as a
  // plain array.
  std::vector<CParticle*> list;
  ParticleSet() {
    const ParticleParams params = Params();
    held.reserve(kParticles);
    for (int i = 0; i < kParticles; i++) {
      ParticleInit init = ParticleInit::FromType(*params.type);
      // Lays the particles out on a 100 x 100 grid at height 1; particle 4321 starts at (21, 1,
      // 43).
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
  // The installed services live on this function's stack, so the global pointer must be put back
  // before they go out of scope.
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

// Size and colour are looked up in the same loop as the motion, so this stands closer to
// BM_Ours_ParticleStepDrawn than to the step alone.
void BM_Peer_ParticleStep(benchmark::State& state) {
  const float sizes[3] = {1.0f, 2.0f, 4.0f};
  const float colors[3] = {1.0f, 0.6f, 0.2f};
  const Vector3 wind(1.0f, 0.0f, 0.5f);
  std::vector<PlainParticle> particles(kParticles);
  for (int i = 0; i < kParticles; i++) {
    particles[i].position = Vector3(static_cast<float>(i % 100), 1.0f, static_cast<float>(i / 100));
    particles[i].velocity = Vector3(0.0f, 1.0f, 0.0f);
  }
  const float k = 0.2f / 2.0f;
  for (auto _ : state) {
    for (PlainParticle& p : particles) {
      // Taken before age advances, so the first step sees t = 0. With a life of 1e9, t stays close
      // to 0 (20 / 1e9 after 1,000 steps), and the three-entry lookups stay between the first two
      // entries.
      const float t = p.age / p.lifeTime;
      p.age += kStep;
      // Drag works on the velocity relative to the air, so the wind is taken off here and added
      // back once the forces are applied.
      Vector3 r = p.velocity - wind;
      r.y -= 9.8066f * kStep;
      // Grows with the square of the relative speed. The whole vector is computed before Friction
      // changes any axis, so the three axes use the same speed.
      const Vector3 drag = r * (r.Size() * k * kStep);
      r.x = Friction(r.x, drag.x);
      r.y = Friction(r.y, drag.y);
      r.z = Friction(r.z, drag.z);
      // Lift is added after the drag, which therefore does not see it in this step. It returns 0.7
      // * 1.275 = 0.8925 of the downward pull applied above, so a slow particle still gains
      // downward speed.
      r.y += 0.7f * 1.275f * kStep * 9.8066f;
      p.velocity = r + wind;
      p.position += p.velocity * kStep;
      p.rotationVelocity -= p.rotationVelocity * k * kStep;
      p.rotation += p.rotationVelocity * kStep;
      p.phase += Lookup(sizes, 1, t) * kStep;
      // Keeps only the fraction, so the phase wraps round instead of growing without limit.
      p.phase -= std::floor(p.phase);
      p.size = Lookup(sizes, 3, t);
      const float c = Lookup(colors, 3, t);
      p.color = Color(c, c, c, c);
    }
    benchmark::DoNotOptimize(particles[kParticles / 2].position);
  }
}
BENCHMARK(BM_Peer_ParticleStep);

// In a raw string the backslash in the shape path stands for itself, whereas Params has to double
// it. The quoted formulas are the ones written out in BM_Peer_EffectsEvaluation.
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
  // Done once outside the loop, so only UpdateSource is timed.
  type->InitSource(source, zero, 8);
  float values[8] = {0.5f, 1.5f, 10.0f, 2.0f, 20.0f, 3.0f, 0.0f, 1.0f};
  for (auto _ : state) {
    // Density climbs by 0.01 from 0.5 until it passes 0.9, then restarts at 0.1, so its formulas
    // get a new input each iteration. At 0.1 the interval is 0.05 / 0.2 = 0.25.
    values[0] = values[0] > 0.9f ? 0.1f : values[0] + 0.01f;
    type->UpdateSource(source, values, 8);
    benchmark::DoNotOptimize(source.interval);
    benchmark::DoNotOptimize(source.params.type->moveVelocity);
  }
  ClearEffectTypeBanks();
}
BENCHMARK(BM_Ours_EffectsEvaluation);

void BM_Peer_EffectsEvaluation(benchmark::State& state) {
  CParticleSourceBase source;
  source.params.type = new CParticleType();
  CParticleType& t = *source.params.type;
  ParticleRandom& r = source.random;
  float values[8] = {0.5f, 1.5f, 10.0f, 2.0f, 20.0f, 3.0f, 0.0f, 1.0f};
  for (auto _ : state) {
    values[0] = values[0] > 0.9f ? 0.1f : values[0] + 0.01f;
    // Picks from the eight values those the formulas name: size is 1.5, speedX 3 and speedZ 1, so
    // moveVelocity comes to (1.5, 2.5, 0.5). The size, colour and animation speed tables are not
    // rewritten in this loop.
    const float density = values[0], size = values[1], speedX = values[5], speedZ = values[7];
    source.interval = 0.05f / (density + 0.1f);
    source.circleRadius = 0.0f;
    source.circleVelocity = Vector3(0.0f, 0.0f, 0.0f);
    t.timerPeriod = 1.0f;
    t.lifeTime = 1.0f + density * 2.0f;
    t.moveVelocity = Vector3(speedX * 0.5f, 1.0f + size, speedZ * 0.5f);
    t.rotationVelocity = 1.0f;
    t.weight = 1.0f;
    t.volume = 0.8f * density;
    t.rubbing = 0.1f;
    t.angle = 0.0f;
    t.randomDirectionPeriod = 0.1f * size;
    t.randomDirectionIntensity = 0.2f * density;
    r.lifeTimeVar = 0.5f;
    r.positionVar = Vector3(size * 0.1f, 0.0f, size * 0.1f);
    r.moveVelocityVar = Vector3(0.2f, 0.2f, 0.2f);
    r.rotationVelocityVar = 0.1f;
    r.colorVar = Color(0.0f, 0.0f, 0.0f, 0.0f);
    r.randomDirectionPeriodVar = 0.0f;
    r.randomDirectionIntensityVar = 0.0f;
    t.position = Vector3(0.0f, 0.5f + size, 0.0f);
    t.sizeCoef = 0.5f + size;
    t.colorCoef = Color(1.0f, 1.0f, 1.0f, density);
    t.animationSpeedCoef = 1.0f;
    benchmark::DoNotOptimize(source.interval);
    benchmark::DoNotOptimize(t.moveVelocity);
  }
}
BENCHMARK(BM_Peer_EffectsEvaluation);

}  // namespace
