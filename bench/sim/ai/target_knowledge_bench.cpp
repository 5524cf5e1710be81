// The target knowledge update of sensing: each frame, 100 units (each with its own group and
// target list) sense 100 targets scattered within 600 m, one knowledge update per pair, with
// the default clear line of sight. The game time advances by a frame between iterations, so
// the knowledges go from discovery into the steady state of known targets seen again. The
// time is reported per unit-target pair. No peer does the same work.

#include <benchmark/benchmark.h>

#include "core/containers/ref_array.hpp"
#include "core/math/random_generator.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/armed/entity_ai.hpp"

namespace {

constexpr int kUnits = 100;
constexpr int kTargets = 100;

class BenchVehicle : public EntityAIFull {
public:
  using EntityAIFull::EntityAIFull;
  bool IsPresentInScene() const override { return true; }
};

float Scatter(float range) { return (static_cast<float>(CRand()) / 32767.0f * 2.0f - 1.0f) * range; }

struct Battlefield {
  Battlefield() : center(new AICenter(0, 1)), ownType(new EntityAIType("own")), enemyType(new EntityAIType("enemy")) {
    enemyType->typicalSide = 1;
    CSRand(12345);
    for (int i = 0; i < kTargets; i++) {
      Ref<EntityAI> t(new BenchVehicle(enemyType));
      t->SetPosition(Vector3(Scatter(300.0f), 0.0f, 300.0f + Scatter(300.0f)));
      t->SetTrueSide(1);
      targets.Add(Ref<Entity>(t.GetRef()));
    }
    for (int u = 0; u < kUnits; u++) {
      Ref<EntityAI> v(new BenchVehicle(ownType));
      v->SetPosition(Vector3(Scatter(100.0f), 0.0f, Scatter(100.0f)));
      v->SetTrueSide(0);
      sensors.Add(Ref<Entity>(v.GetRef()));
      Ref<AIGroup> group(new AIGroup());
      center->AddGroup(group);
      Ref<AIBrain> unit(new AIBrain(v));
      group->AddUnit(unit);
      for (int i = 0; i < kTargets; i++) {
        group->GetTargets().Add(0, new TargetNormal(static_cast<EntityAI*>(targets[i].GetRef())));
      }
    }
  }

  void Frame() {
    for (int u = 0; u < kUnits; u++) {
      AIGroup* group = center->GetGroup(u);
      AIBrain* unit = group->GetUnit(0);
      EntityAI* sensor = static_cast<EntityAI*>(sensors[u].GetRef());
      SensorContext context;
      context.sensor = sensor;
      context.center = center;
      context.targets = &group->GetTargets();
      for (int i = 0; i < kTargets; i++) {
        TargetNormal* t = group->GetTargets().Get(0, i);
        const float d2 = (t->GetObject()->Position() - sensor->Position()).SquareSize();
        t->UpdateFromSensor(unit, d2, context, 0.0f);
      }
      benchmark::DoNotOptimize(context.nearestEnemy2);
    }
  }

  Ref<AICenter> center;
  Ref<EntityAIType> ownType;
  Ref<EntityAIType> enemyType;
  RefArray<Entity> targets;
  RefArray<Entity> sensors;
};

void BM_Ours_TargetKnowledgeUpdate(benchmark::State& state) {
  const Time saved = now;
  now = Time(1000000);
  Battlefield field;
  for (auto _ : state) {
    field.Frame();
    now += 0.04f;
  }
  state.counters["per_pair"] = benchmark::Counter(static_cast<double>(kUnits * kTargets),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
  now = saved;
}
BENCHMARK(BM_Ours_TargetKnowledgeUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
