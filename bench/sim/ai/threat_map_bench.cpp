// The side's threat map and target knowledge.
//
// ThreatRecompute: every square of a 256 x 256 map of 50 m squares recomputed from 50 enemies
// in force (reach 1,200 m, so each square sees a few of them), on a flat landscape with patches
// of wood whose visibility query is a stub. The peer is a plain loop over the same squares and events with
// the same distance test, the same visibility stub and threat call (through the same
// interfaces), the same forest query and the same byte packing, without the map's dirty flags,
// change list or event records. Ours tests only the events whose reach covers the square's row
// and column; the peer tests every event on every square. Both sides' bytes of every square are compared once before timing.
//
// TargetMerge: 2,000 known enemies reported again by their group, each merge finding its
// record through the centre's index and seeing nothing that renews its map entry (the steady
// state after each group think). The peer finds plain records of the same fields in a
// std::unordered_map keyed by the object's pointer and merges them with the same rules written
// out in the benchmark (side, type, position, heading, vanished and destroyed, the accuracies'
// decay); both sides' renewals are compared once before timing.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/containers/ref_array.hpp"
#include "core/math/math_utils.hpp"
#include "core/math/random_generator.hpp"
#include "core/threads/job_manager.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/threat/ai_threat_map.hpp"
#include "sim/armed/entity_ai.hpp"

namespace {

constexpr int kSize = 256;
constexpr float kSquare = 50.0f;
constexpr int kEvents = 50;
constexpr int kRecords = 2000;

class OpenTerrain : public AIMapTerrain {
public:
  int Size() const override { return kSize; }
  float SquareSize() const override { return kSquare; }
  float SurfaceY(float, float) const override { return 0.0f; }
  float Visible(const Vector3&, const Vector3&) const override { return 0.9f; }
  // Woods of every density on a pattern of squares, so the forest query shows in the bytes.
  int Geography(int x, int z) const override { return ((x + 2 * z) % 5 & 3) << 7; }
};

class BenchThreatType : public EntityAIType {
public:
  BenchThreatType() : EntityAIType("benchThreat") {}
  float GetMaxWeaponRange() const override { return 1200.0f; }
  ThreatValues GetStrategicThreat(float d2, float weight, float cosine) const override {
    ThreatValues out;
    const float v = weight * (1.0f + 0.5f * cosine) * 4000.0f / (1.0f + d2 * 1e-5f);
    out.v[0] = v;
    out.v[1] = 0.5f * v;
    out.v[2] = 0.25f * v;
    return out;
  }
};

float Scatter(float range) { return static_cast<float>(CRand()) / 32767.0f * range; }

struct ThreatScene {
  ThreatScene() : type(new BenchThreatType()), map(&terrain, &noWorkers) {
    CSRand(4242);
    for (int i = 0; i < kEvents; i++) {
      Ref<EntityAI> v(new EntityAI(type.GetRef()));
      v->SetObjectId(ObjectId(i + 1));
      v->SetPosition(Vector3(Scatter(kSize * kSquare), 0.0f, Scatter(kSize * kSquare)));
      vehicles.Add(Ref<Entity>(v.GetRef()));
      AITargetInfo info(v.GetRef());
      info.type = type;
      info.pos = v->Position();
      info.dir = Vector3(0.0f, 0.0f, 1.0f);
      info.x = AITargetInfo::SquareOf(info.pos.x, kSquare);
      info.z = AITargetInfo::SquareOf(info.pos.z, kSquare);
      map.AddEvent(info, false);
      events.push_back({info.x, info.z, info.pos, info.dir});
    }
    map.HandOver();
    map.ProcessAllEvents();
    cells.assign(static_cast<size_t>(kSize) * kSize, 0);
  }
  struct PeerEvent {
    int x, z;
    Vector3 pos, dir;
  };
  OpenTerrain terrain;
  JobManager noWorkers;
  Ref<BenchThreatType> type;
  AIMap map;
  RefArray<Entity> vehicles;
  std::vector<PeerEvent> events;
  std::vector<int32_t> cells;
};

void BM_Ours_ThreatRecompute(benchmark::State& state) {
  ThreatScene scene;
  for (auto _ : state) {
    for (int z = 0; z < kSize; z++) {
      for (int x = 0; x < kSize; x++) scene.map.RecomputeSquare(x, z);
    }
    scene.map.ClearChanged();
    benchmark::DoNotOptimize(scene.map.GetCell(7, 7));
  }
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_Ours_ThreatRecompute)->Unit(benchmark::kMillisecond);

// One pass of the peer over every square into `scene.cells`.
void PeerRecompute(ThreatScene& scene) {
  const float reach = 1200.0f;
  const AIMapTerrain& terrain = scene.terrain;
  const EntityAIType& type = *scene.type;
  for (int z = 0; z < kSize; z++) {
    for (int x = 0; x < kSize; x++) {
      const float px = (x + 0.5f) * kSquare, pz = (z + 0.5f) * kSquare;
      const Vector3 p(px, std::max(terrain.SurfaceY(px, pz), 0.0f) + 3.0f, pz);
      float a[3] = {0.0f, 0.0f, 0.0f};
      for (const ThreatScene::PeerEvent& e : scene.events) {
        const float dx = static_cast<float>(x - e.x), dz = static_cast<float>(z - e.z);
        const float d2 = (dx * dx + dz * dz) * kSquare * kSquare;
        if (reach * reach < d2) continue;
        const float v = terrain.Visible(e.pos, p);
        if (!(v > 0.5f)) continue;
        const float t = Interpolate(d2, 400.0f, 6400.0f, 1.0f, v);
        const EntityAIType::ThreatValues threat = type.GetStrategicThreat(d2, t, Vector3::CosAngle(e.dir, p - e.pos));
        for (int k = 0; k < 3; k++) a[k] += threat.v[k];
      }
      // The forest's share of the square (bits 7-8 of its geography) lowers its threat.
      const float f = 1.0f - 0.3f * static_cast<float>((terrain.Geography(x, z) >> 7) & 3);
      int32_t cell = 0;
      for (int k = 0; k < 3; k++) {
        const float b = std::nearbyint(a[k] * f * 0.02f);
        cell |= (b <= 0.0f ? 0 : b > 255.0f ? 255 : static_cast<int>(b)) << (8 * k);
      }
      scene.cells[static_cast<size_t>(z) * kSize + x] = cell;
    }
  }
}

// Both sides' threat bytes of every square after one pass, compared before timing.
bool PeerMatchesOurs() {
  ThreatScene scene;
  for (int z = 0; z < kSize; z++) {
    for (int x = 0; x < kSize; x++) scene.map.RecomputeSquare(x, z);
  }
  PeerRecompute(scene);
  int threatened = 0;
  for (int z = 0; z < kSize; z++) {
    for (int x = 0; x < kSize; x++) {
      const int32_t cell = scene.cells[static_cast<size_t>(z) * kSize + x];
      if ((scene.map.GetCell(x, z) & 0xFFFFFF) != cell) return false;
      threatened += cell != 0 ? 1 : 0;
    }
  }
  return threatened > 0;
}

void BM_Peer_ThreatRecompute(benchmark::State& state) {
  if (!PeerMatchesOurs()) {
    state.SkipWithError("the peer's threat bytes differ from the map's");
    return;
  }
  ThreatScene scene;
  for (auto _ : state) {
    PeerRecompute(scene);
    benchmark::DoNotOptimize(scene.cells.data());
  }
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_Peer_ThreatRecompute)->Unit(benchmark::kMillisecond);

// The peer's record: the fields the merge reads and writes, and the merge's rules.
struct PeerRecord {
  int32_t side = 4;
  const EntityAIType* type = nullptr;
  Vector3 realPos{0.0f, 0.0f, 0.0f}, dir{0.0f, 0.0f, 0.0f};
  int32_t x = 0, z = 0;
  float accuracySide = 0.0f, accuracyType = 0.0f, precisionPos = 0.0f;
  Time timeSide{Time::kMin}, timeType{Time::kMin}, time{Time::kMin};
  bool vanished = false, destroyed = false;

  // Full for 2 s, then down to nothing over two hours.
  static float Decayed(float accuracy, Time since) {
    const float age = now - since;
    if (age > 7202.0f) return 0.0f;
    return accuracy * std::min(std::max(1.0f - (age - 2.0f) / 7200.0f, 0.0f), 1.0f);
  }
  static int32_t Square(float c, float size) {
    const float g = c / size;
    return std::fabs(g) < 1e9f ? static_cast<int32_t>(std::floor(g)) : 0;
  }
  // True when the map entry is to be renewed.
  bool Merge(const TargetNormal& t, float squareSize) {
    const float knownSide = Decayed(accuracySide, timeSide), knownType = Decayed(accuracyType, timeType);
    bool changed = false, remap = false;
    int32_t nextSide = side;
    const EntityAIType* nextType = type;
    if (t.GetSideAccuracy() >= std::min(knownSide, 2.1f)) {
      nextSide = t.side;
      accuracySide = t.GetSideAccuracy();
      timeSide = now;
      changed = true;
    }
    if (t.GetTypeAccuracy() > knownType) {
      nextType = t.type.GetRef();
      accuracyType = t.GetTypeAccuracy();
      timeType = now;
      changed = true;
    }
    if (t.GetLastSeen() > time) {
      const Vector3 e = t.GetEstimatedPosition();
      const float error = t.GetPositionError(), spread = (precisionPos + error) * 1.5f;
      if (precisionPos * 0.75f >= error || (e - realPos).SquareSize() >= spread * spread) {
        realPos = e;
        precisionPos = error;
        changed = true;
        if (Vector3::CosAngle(t.GetDirection(), dir) < 0.866f) remap = true;
      }
      time = t.GetLastSeen();
    }
    if (vanished != t.vanished) {
      vanished = t.vanished;
      changed = remap = true;
    }
    if (destroyed != t.destroyed) {
      destroyed = t.destroyed;
      changed = remap = true;
      nextSide = t.side;
    }
    if (!changed) return false;
    return remap || Square(realPos.x, squareSize) != x || Square(realPos.z, squareSize) != z || nextSide != side ||
           nextType != type;
  }
};

struct KnowledgeScene {
  KnowledgeScene() : center(new AICenter(1, 1)), type(new EntityAIType("benchEnemy")) {
    center->SetFriendship(0, 0.0f);
    CSRand(777);
    for (int i = 0; i < kRecords; i++) {
      Ref<EntityAI> v(new EntityAI(type.GetRef()));
      v->SetObjectId(ObjectId(i + 1));
      v->SetPosition(Vector3(Scatter(10000.0f), 0.0f, Scatter(10000.0f)));
      vehicles.Add(Ref<Entity>(v.GetRef()));
      auto t = std::make_unique<TargetNormal>(v.GetRef());
      t->isKnown = true;
      t->side = 0;
      t->type = type;
      t->position = v->Position();
      t->posAccuracy = 5.0f;
      t->posAccuracyTime = now;
      t->sideAccuracy = 1.0f;
      t->accuracy = 1.0f;
      t->lastSeen = now;
      center->UpdateTargetInfo(*t);
      const AITargetInfo& kept = *center->FindTargetInfo(v.GetRef());
      PeerRecord& copy = peerRecords.emplace_back();
      copy.side = kept.side;
      copy.type = kept.type.GetRef();
      copy.realPos = kept.realPos;
      copy.dir = kept.dir;
      copy.x = kept.x;
      copy.z = kept.z;
      copy.accuracySide = kept.accuracySide;
      copy.accuracyType = kept.accuracyType;
      copy.precisionPos = kept.precisionPos;
      copy.timeSide = kept.timeSide;
      copy.timeType = kept.timeType;
      copy.time = kept.time;
      copy.vanished = kept.vanished;
      copy.destroyed = kept.destroyed;
      knowledge.push_back(std::move(t));
    }
    // The records stay where they are from here on.
    for (int i = 0; i < kRecords; i++) peer[vehicles[i].GetRef()] = &peerRecords[static_cast<size_t>(i)];
  }
  Ref<AICenter> center;
  Ref<EntityAIType> type;
  RefArray<Entity> vehicles;
  std::vector<std::unique_ptr<TargetNormal>> knowledge;
  std::vector<PeerRecord> peerRecords;
  std::unordered_map<const Entity*, PeerRecord*> peer;
};

void BM_Ours_TargetMerge(benchmark::State& state) {
  KnowledgeScene scene;
  for (auto _ : state) {
    for (const std::unique_ptr<TargetNormal>& t : scene.knowledge) scene.center->UpdateTargetInfo(*t);
    benchmark::DoNotOptimize(scene.center->TargetCount());
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_Ours_TargetMerge);

// One pass of the peer: the records renewed.
int PeerMerge(KnowledgeScene& scene) {
  int renewed = 0;
  for (const std::unique_ptr<TargetNormal>& t : scene.knowledge) {
    const auto found = scene.peer.find(t->GetObject());
    if (found == scene.peer.end()) continue;
    renewed += found->second->Merge(*t, 50.0f) ? 1 : 0;
  }
  return renewed;
}

void BM_Peer_TargetMerge(benchmark::State& state) {
  {
    // The steady state on both sides: no record of either asks for its entry to be renewed.
    KnowledgeScene check;
    int ours = 0;
    for (const std::unique_ptr<TargetNormal>& t : check.knowledge) {
      AITargetMerge next;
      ours += check.center->FindTargetInfo(t->GetObject())->Merge(*t, 50.0f, next) ? 1 : 0;
    }
    if (ours != PeerMerge(check) || ours != 0) {
      state.SkipWithError("the peer's merges differ from the centre's");
      return;
    }
  }
  KnowledgeScene scene;
  int renewed = 0;
  for (auto _ : state) {
    renewed += PeerMerge(scene);
    benchmark::DoNotOptimize(renewed);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_Peer_TargetMerge);

}  // namespace
