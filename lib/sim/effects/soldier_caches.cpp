/*
 * Tells how well a soldier is hidden by nearby objects and forest and how brightly he is lit,
 * without searching the world at each request. The caches live in the soldier's own state, are
 * made at the first request and read the world through the installed source. Cover is worked out
 * again after a move of more than 5 m, light also after 5 s. Changing the source does not clear
 * what is already cached.
 */
#include "sim/effects/soldier_caches.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "entity/entity_services.hpp"
#include "entity/object.hpp"
#include "model/lod_shape.hpp"
#include "render/scene.hpp"
#include "sim/soldier/soldier.hpp"
#include "terrain/landscape.hpp"
#include "terrain/object_list.hpp"

namespace {

constexpr float kMoveLimit2 = 25.0f;  // 5 m, squared
constexpr float kLightAge = 5.0f;     // seconds
constexpr float kCoverRadius = 30.0f;
constexpr float kMaxObjectCover = 0.9f;
// Objects smaller than this (their bounding sphere at their scale) give no cover.
constexpr float kMinCoverSize = 0.5f;

// One object's share of the cover: full within half of sqrt(limit2) metres, falling with the
// inverse square of the distance beyond; weighted by the object's radius against the soldier's
// squared size.
float Contribution(float q, float limit2, float e, float r2, float inv) {
  // The weight peaks at 1 where e equals r2 and falls off on both sides: with r2 = 4, both e = 2
  // and e = 8 give 0.5. A soldier without size gets 0.
  const float g = e <= r2 ? e * inv : r2 / e;
  // For limit2 = 25 the cover is full up to 2.5 m and a quarter at 5 m; for 900 it is full up to
  // 15 m and a quarter at 30 m. One object gives at most 0.2, so it takes five to reach the cap of
  // 0.9.
  const float a = q > 0.25f * limit2 ? 0.25f * limit2 / q : 1.0f;
  return 0.2f * g * a;
}

const SoldierCacheSource gDefaultSource;
const SoldierCacheSource* gSource = &gDefaultSource;

}  // namespace

void SoldierCacheSource::ForObjectsNear(const Vector3& position, float radius,
                                        const std::function<void(Object&)>& visit) const {
  if (!TheLandscape) return;
  const ObjectGridRange r = GetObjectGridRangeAround(position, radius);
  // Moving objects must be filed before the cells are read, or they would be looked for in the
  // cells they have left. Whole cells are visited, so the callback may also get objects beyond the
  // radius.
  TheLandscape->FileMovingObjects();
  for (int z = r.zMin; z <= r.zMax; z++) {
    for (int x = r.xMin; x <= r.xMax; x++) {
      const ObjectListFull* list = TheLandscape->GetFiledObjectCell(x, z);
      if (!list) continue;
      for (int i = 0; i < list->Size(); i++) {
        if (Object* o = list->Get(i)) visit(*o);
      }
    }
  }
}

float SoldierCacheSource::TerrainCover(const Vector3& position) const {
  // The forest share of the four cells around the point (geography bit 3).
  return TheLandscape ? TheLandscape->GetForestValue(position.x, position.z) : 0.0f;
}

float SoldierCacheSource::LightAt(const Vector3& position) const {
  if (!TheScene) return 0.0f;
  float sum = 0.0f;
  const Scene::LightLinkList& lights = TheScene->SecondLightLinks();
  for (int i = 0; i < lights.Size(); i++) {
    // The light is taken as it falls on a surface facing up; links whose light is gone are
    // skipped. The sum has no upper limit here and is clamped by the cache.
    if (const Light* light = lights[i].GetLink()) sum += light->GetIntensity(position, Vector3(0.0f, 1.0f, 0.0f));
  }
  return sum * TheScene->GetGlobalLightingFactor();
}

Time SoldierCacheSource::Now() const {
  return Time(time_detail::Saturate(GEntityServices().SimulationTimeMs()));
}

float CoverCache::CoverAt(float d) const {
  if (d < kNear) return nearCover_;
  if (d > kFar) return farCover_;
  // Each metre past kNear adds 0.004 of the difference: with 0.2 near and 0.6 far, 50 m past kNear
  // gives 0.2 + 0.4 * 0.2 = 0.28.
  return nearCover_ + (farCover_ - nearCover_) * (d - kNear) * 0.004f;
}

float CoverCache::Get(const Object& soldier, const Vector3& position, float distance,
                      const SoldierCacheSource& source) {
  // The distance only blends the two stored values, so asking for several distances from one place
  // costs a single search.
  if ((position - position_).SquareSize() > kMoveLimit2) Recompute(soldier, position, source);
  return CoverAt(distance);
}

void CoverCache::Recompute(const Object& soldier, const Vector3& position, const SoldierCacheSource& source) {
  position_ = position;
  time_ = source.Now();
  const ObjectVisualState* state = soldier.GetVisualState();
  const float r = state ? soldier.GetCollisionRadius(*state) : 0.0f;
  const float r2 = r * r;
  const float inv = r2 > 0.0f ? 1.0f / r2 : 1e10f;
  float nearSum = 0.0f;
  float farSum = 0.0f;
  source.ForObjectsNear(position, kCoverRadius, [&](Object& o) {
    if (&o == &soldier) return;
    const ObjectKind kind = o.GetKind();
    if (kind == KindRoad || kind == KindTemporary || kind == KindTemporaryEntity) return;
    if ((o.GetFlags() & 4) == 0) return;
    const LODShape* shape = o.GetShape();
    if (!shape || shape->BoundingSphere() * o.Scale() < kMinCoverSize) return;
    const float e = o.GetRadius();
    const float q = (o.Position() - position).SquareSize();
    nearSum += Contribution(q, 25.0f, e, r2, inv);
    farSum += Contribution(q, 900.0f, e, r2, inv);
  });
  nearSum = std::min(nearSum, kMaxObjectCover);
  farSum = std::min(farSum, kMaxObjectCover);
  const float t = source.TerrainCover(position);
  // Forest and objects do not add up; the larger one counts. With objects at 0.5 and a forest
  // share of 0.8 the near cover is 0.56, from the forest.
  nearCover_ = std::max(nearSum, 0.7f * t);
  farCover_ = std::max(farSum, 0.9f * t);
}

float LightLevelCache::Get(const Vector3& position, const SoldierCacheSource& source) {
  const Time now = source.Now();
  // Light can change round a soldier who stands still, so age counts here as well as movement.
  // Either one renews position and time together.
  if ((position - position_).SquareSize() > kMoveLimit2 || now - time_ > kLightAge) {
    position_ = position;
    time_ = now;
    level_ = std::clamp(source.LightAt(position), 0.0f, 1.0f);
  }
  return level_;
}

namespace {

struct SoldierCaches : SoldierSurroundingsState {
  CoverCache cover;
  LightLevelCache light;
};

SoldierCaches& CachesOf(Man& soldier) {
  std::unique_ptr<SoldierSurroundingsState>& state = soldier.SurroundingsState();
  if (!state) state = std::make_unique<SoldierCaches>();
  // The cast holds only as long as nothing else puts another type into the soldier's state. The
  // soldier owns the state, so the caches go with him.
  return static_cast<SoldierCaches&>(*state);
}

class CachedSurroundings : public SoldierSurroundings {
public:
  float HiddenValue(Man& soldier, float distance) override {
    // Cover is turned round: a cover of 0.9 gives 0.1, so a lower value means better hidden.
    return 1.0f - CachesOf(soldier).cover.Get(soldier, soldier.Position(), distance, *gSource);
  }
  float LightLevel(Man& soldier) override { return CachesOf(soldier).light.Get(soldier.Position(), *gSource); }
};

}  // namespace

void InstallSoldierCaches() {
  // The static object outlives the call, as the registered pointer requires; calling again
  // registers the same one.
  static CachedSurroundings surroundings;
  SetSoldierSurroundings(&surroundings);
}

const SoldierCacheSource& GSoldierCacheSource() { return *gSource; }

// Null stands for the default in both directions, so passing the returned value back restores the
// earlier source. The source is not owned and must stay alive while installed.
const SoldierCacheSource* SetSoldierCacheSource(const SoldierCacheSource* source) {
  const SoldierCacheSource* previous = gSource == &gDefaultSource ? nullptr : gSource;
  gSource = source ? source : &gDefaultSource;
  return previous;
}
