// 500 bullets stepped frame by frame over a world of 64 boxes and flat ground (the shell's
// flight with its segment queries, contacts, ricochets, hit damage, trail and suppression)
// against a plain Euler loop over plain records that asks the same world the same segment
// queries, ricochets off shallow contacts and hands each contact's damage to the same world;
// and the explosion damage of one blast over 200 objects against a plain loop of the same
// distance and exposure tests and damage. Both bullet rows count their contacts and ricochets
// per frame, so the work each measures can be compared.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "model/lod_shape.hpp"
#include "sim/effects/shots/shot.hpp"
#include "sim/effects/shots/shot_world.hpp"
#include "terrain/landscape_hit_effects.hpp"

namespace {

constexpr int kBullets = 500;
constexpr int kBoxes = 64;
constexpr int kFramesPerFlight = 20;
constexpr float kFrameStep = 0.02f;

struct Box {
  Vector3 lo, hi;
};

std::vector<Box> Boxes() {
  std::vector<Box> boxes;
  for (int i = 0; i < kBoxes; i++) {
    const float x = static_cast<float>(i % 8) * 30.0f - 100.0f;
    const float z = static_cast<float>(i / 8) * 40.0f + 20.0f;
    boxes.push_back({Vector3(x, 0.0f, z), Vector3(x + 6.0f, 4.0f, z + 6.0f)});
  }
  return boxes;
}

// The entry fraction of the segment into the box, or a negative value for a miss.
float SegmentBox(const Vector3& from, const Vector3& to, const Box& box) {
  float t0 = 0.0f, t1 = 1.0f;
  const float f[3] = {from.x, from.y, from.z}, d[3] = {to.x - from.x, to.y - from.y, to.z - from.z};
  const float lo[3] = {box.lo.x, box.lo.y, box.lo.z}, hi[3] = {box.hi.x, box.hi.y, box.hi.z};
  for (int a = 0; a < 3; a++) {
    if (std::fabs(d[a]) < 1e-9f) {
      if (f[a] < lo[a] || f[a] > hi[a]) return -1.0f;
      continue;
    }
    float ta = (lo[a] - f[a]) / d[a], tb = (hi[a] - f[a]) / d[a];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return -1.0f;
  }
  return t0;
}

float GroundT(const Vector3& from, const Vector3& dir) { return dir.y >= 0.0f ? FLT_MAX : from.y / -dir.y; }

class BoxWorld : public ShotWorld {
public:
  BoxWorld() : boxes_(Boxes()), previous_(SetShotWorld(this)) {
    for (int i = 0; i < kBoxes; i++) objects_.push_back(Ref<Object>(new Object()));
  }
  ~BoxWorld() override { SetShotWorld(previous_); }
  float GroundDistance(const Vector3& from, const Vector3& d, float) const override { return GroundT(from, d); }
  Vector3 GroundNormal(const Vector3&) const override { return Vector3(0, 1, 0); }
  void ObjectsAlongSegment(AutoArray<CollisionInfo>& out, float, const Vector3& from, const Vector3& to, const Object*,
                           const Object*) const override {
    for (int i = 0; i < kBoxes; i++) {
      const float t = SegmentBox(from, to, boxes_[i]);
      if (t < 0.0f) continue;
      CollisionInfo rec;
      rec.object = objects_[i];
      rec.t = t;
      rec.position = from + (to - from) * t;
      rec.normal = Vector3(0, 0, -1);
      out.Add(rec);
    }
  }
  void DamageCrossed(CrossedDamage&, const CollisionInfo&, Object*, float, const RStringCT&) const override {}
  // Every contact's damage: a ricochet's (factor 0.3 with a speed out) or a stop's.
  void ExplosionDamage(Object*, Entity*, Object*, const HitInfo& info, Object*, int, float energy,
                       float) const override {
    contacts++;
    if (info.OutSpeed().SquareSize() > 0.0f) ricochets++;
    damage += energy;
  }

  mutable long contacts = 0, ricochets = 0;
  mutable double damage = 0.0;

private:
  std::vector<Box> boxes_;
  std::vector<Ref<Object>> objects_;
  ShotWorld* previous_;
};

// Rows of 50 muzzles 0.5 m to 5 m high, flying level down the box rows: the lower rows meet the
// boxes in line with them (and the ground, grazing, further on), the upper ones pass over.
Vector3 Muzzle(int i) {
  return Vector3(static_cast<float>(i % 50) * 4.0f - 98.0f, 0.5f + 0.5f * static_cast<float>(i / 50), 0.0f);
}
Vector3 MuzzleSpeed(int i) { return Vector3(static_cast<float>(i % 7) - 3.0f, 0.0f, 800.0f); }

constexpr float kDeflecting = 0.34202f;  // sin 20°
constexpr float kTypicalSpeed = 900.0f;

Ref<AmmoType> BenchAmmo() {
  Ref<AmmoType> ammo = new AmmoType("B_Bench");
  ammo->hit = 10.0f;
  ammo->caliber = 1.0f;
  ammo->deflecting = kDeflecting;
  ammo->typicalSpeedSq = kTypicalSpeed * kTypicalSpeed;
  ammo->timeToLive = 1e9f;
  return ammo;
}

void ReportContacts(benchmark::State& state, const BoxWorld& world) {
  const double frames = static_cast<double>(state.iterations());
  state.counters["contacts"] = static_cast<double>(world.contacts) / frames;
  state.counters["ricochets"] = static_cast<double>(world.ricochets) / frames;
  state.SetItemsProcessed(state.iterations() * kBullets);
}

void BM_Ours_BulletStep(benchmark::State& state) {
  BoxWorld world;
  Ref<AmmoType> ammo = BenchAmmo();
  std::vector<Ref<ShotBullet>> bullets(kBullets);
  int frame = 0;
  for (auto _ : state) {
    if (frame++ % kFramesPerFlight == 0) {
      // A new volley: bullets that stopped are finished, so new ones fly.
      state.PauseTiming();
      for (int i = 0; i < kBullets; i++) {
        bullets[i] = new ShotBullet(ammo.GetRef(), nullptr, false, 0.0f);
        bullets[i]->SetPosition(Muzzle(i));
        bullets[i]->SetSpeed(MuzzleSpeed(i));
      }
      state.ResumeTiming();
    }
    for (const Ref<ShotBullet>& b : bullets) {
      b->BeginFrame();
      b->Simulate(kFrameStep, 0);
      b->EndFrame();
    }
    benchmark::DoNotOptimize(bullets[0]->Position());
  }
  ReportContacts(state, world);
}
BENCHMARK(BM_Ours_BulletStep);

void BM_Peer_BulletStep(benchmark::State& state) {
  // The same world answers the same queries and takes the same damage.
  BoxWorld world;
  struct Plain {
    Vector3 p, v;
    bool stopped = false;
  };
  std::vector<Plain> bullets(kBullets);
  const float airFriction = -0.0005f;
  HitAmmo ammo;
  ammo.hit = 10.0f;
  AutoArray<CollisionInfo> records;
  int frame = 0;
  for (auto _ : state) {
    if (frame++ % kFramesPerFlight == 0) {
      state.PauseTiming();
      for (int i = 0; i < kBullets; i++) bullets[i] = {Muzzle(i), MuzzleSpeed(i), false};
      state.ResumeTiming();
    }
    for (Plain& b : bullets) {
      float left = kFrameStep;
      for (int contact = 0; contact < 16 && left > 0.0f && !b.stopped; contact++) {
        const float speed = b.v.Size();
        const Vector3 dir = b.v * (1.0f / speed);
        const float dist = speed * left;
        const Vector3 target = b.p + b.v * left;
        const float groundT = world.GroundDistance(b.p, dir, dist);
        records.Resize(0);
        world.ObjectsAlongSegment(records, 0.0f, b.p, target, nullptr, nullptr);
        float best = std::min(groundT, dist);
        Vector3 normal(0.0f, 1.0f, 0.0f);
        for (int i = 0; i < records.Size(); i++) {
          const float d = records[i].t * dist;
          if (d < best) {
            best = d;
            normal = records[i].normal;
          }
        }
        if (best >= dist) {
          b.p = target;
          b.v += (b.v * (speed * airFriction) + Vector3(0.0f, -9.8066f, 0.0f)) * left;
          break;
        }
        // A contact: a shallow one ricochets and flies on, any other stops the bullet; both
        // hand their damage to the world.
        b.p += dir * best;
        left -= best / speed;
        const float c = -dir.DotProduct(normal);
        Vector3 out;
        if (c >= 0.0f && c < kDeflecting && speed > 5.0f) {
          const float ratio = c / kDeflecting;
          out = (b.v - normal * (2.0f * b.v.DotProduct(normal))) * (0.8f * (1.0f - ratio * ratio));
        }
        const float lost = speed - out.Size();
        const HitInfo info(&ammo, b.p, b.v, normal, out);
        world.ExplosionDamage(nullptr, nullptr, nullptr, info, nullptr, -1, std::min(2.0f, lost / kTypicalSpeed),
                              out.SquareSize() > 0.0f ? 0.3f : 0.1f);
        b.v = out;
        if (out.SquareSize() <= 0.0f) b.stopped = true;
        else b.p += out * (0.1f / out.Size());
      }
    }
    benchmark::DoNotOptimize(bullets[0].p);
  }
  ReportContacts(state, world);
}
BENCHMARK(BM_Peer_BulletStep);

constexpr int kBlastObjects = 200;

// Seen fractions from a cheap rule of the centre's height.
struct HeightExposure : BlastExposure {
  float Fraction(const Vector3&, const Vector3& centre, float, const Object*, const Object*) const override {
    return centre.y > 1.0f ? 1.0f : 0.5f;
  }
};

std::vector<Ref<Object>> BlastObjects() {
  std::vector<Ref<Object>> objects;
  Ref<LODShape> shape = new LODShape("thing.p3d", 1000.0f, "", 1.0f);
  for (int i = 0; i < kBlastObjects; i++) {
    Ref<Object> o = new Object(shape, 1, ObjectId(-1 - i), true);
    o->SetDestructionKind(DestructNoDeformation);
    o->SetPosition(Vector3(static_cast<float>(i % 20) * 3.0f - 30.0f, static_cast<float>(i % 3), static_cast<float>(i / 20) * 3.0f - 15.0f));
    objects.push_back(o);
  }
  return objects;
}

HitAmmo BlastAmmo() {
  HitAmmo a;
  a.hit = 300;
  a.indirectHit = 0.001f;
  a.indirectHitRange = 5;
  a.explosive = 1;
  return a;
}

void BM_Ours_ExplosionDamage(benchmark::State& state) {
  const std::vector<Ref<Object>> objects = BlastObjects();
  AutoArray<Object*> candidates;
  for (const Ref<Object>& o : objects) candidates.Add(o.GetRef());
  const HitAmmo ammo = BlastAmmo();
  const HitInfo info(&ammo, Vector3(0, 0, 0), Vector3(), Vector3(0, 1, 0), Vector3());
  const HeightExposure exposure;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ApplyExplosionDamage(nullptr, nullptr, info, nullptr, 1.0f, candidates, exposure));
  }
  state.SetItemsProcessed(state.iterations() * kBlastObjects);
}
BENCHMARK(BM_Ours_ExplosionDamage);

void BM_Peer_ExplosionDamage(benchmark::State& state) {
  const std::vector<Ref<Object>> objects = BlastObjects();
  const HitAmmo ammo = BlastAmmo();
  const HeightExposure exposure;
  const Vector3 at(0, 0, 0);
  const float range = 4.0f * ammo.indirectHitRange;
  for (auto _ : state) {
    for (const Ref<Object>& o : objects) {
      const float reach = o->GetRadius() + range;
      if ((o->Position() - at).SquareSize() > reach * reach) continue;
      const float value = exposure.Fraction(at, o->Position(), 0.8f * o->GetRadius(), o.GetRef(), nullptr) * ammo.indirectHit;
      if (value <= 0.0f) continue;
      o->DamageAtWorldPosition(nullptr, nullptr, nullptr, at, value, ammo.indirectHitRange);
    }
    benchmark::DoNotOptimize(objects[0]->GetTotalDamage());
  }
  state.SetItemsProcessed(state.iterations() * kBlastObjects);
}
BENCHMARK(BM_Peer_ExplosionDamage);

}  // namespace
