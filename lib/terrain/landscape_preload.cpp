// Preload requests and the landscape's preload around a position: the requests kept between
// calls, the distance buckets of the static objects' models, the sky's readiness and the
// driver that asks for cells, models, textures and the sky within a time limit.
//
// Main thread only.

#include "terrain/landscape_preload.hpp"

#include <algorithm>
#include <cmath>

#include "core/diagnostics/frame_time_budget.hpp"
#include "core/math/high_res_timer.hpp"
#include "entity/entity_services.hpp"
#include "entity/object_subclasses.hpp"
#include "model/animation_context.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "terrain/landscape.hpp"
#include "terrain/landscape_caches.hpp"

namespace {

// The distance table: ratio 2, base 10 m, 20 entries.
constexpr double kLnBase2 = 4.605170185988091;  // 2 x ln 10
constexpr double kInvLnRatio = 1.4426950408889634;
constexpr double kLnTiny = -46.0517;
// Squared distance of the cloud models' texture requests (2000 m).
constexpr float kCloudDistance2 = 4000000.0f;
constexpr int kCellRequestPriority = 5000;
// The farthest distance (m) at which entities' shadows must be ready.
constexpr float kPreloadShadowDistance = 100.0f;

}  // namespace

int PreloadBucketOf(float distance2) {
  const double ln = distance2 <= 1e-20f ? kLnTiny : std::log(static_cast<double>(distance2));
  const double b = std::nearbyint((ln - kLnBase2) * kInvLnRatio);
  return static_cast<int>(std::clamp(b, 0.0, double(kPreloadBuckets - 1)));
}

float PreloadBucketDistance2(int bucket) { return 100.0f * std::ldexp(1.0f, std::clamp(bucket, 0, kPreloadBuckets - 1)); }

void PreloadDataStateItem::ClearBuckets() {
  for (AutoArray<Entry>& b : buckets) b.Resize(0);
}

void PreloadDataStateItem::AddShape(int bucket, LODShape* shape, RefCount* tracker) {
  AutoArray<Entry>& b = buckets[std::clamp(bucket, 0, kPreloadBuckets - 1)];
  for (const Entry& e : b) {
    if (e.shape.GetRef() == shape && e.tracker.GetRef() == tracker) return;
  }
  b.Add(Entry{Ref<LODShape>(shape), Ref<RefCount>(tracker)});
}

void PreloadDataStateItem::Compact() {
  for (AutoArray<Entry>& b : buckets) {
    if (b.MaxSize() > 32 && b.MaxSize() > 2 * b.Size()) b.Realloc(b.Size());
  }
}

PreloadDataStateItem* PreloadDataState::FindRequest(const Vector3& position, float lifetime, double now) {
  if (lifetime >= kNoLifetime) return defaultItem_.GetRef();
  int best = -1;
  float bestDistance2 = 4.0f;
  for (int i = 0; i < requests_.Size(); i++) {
    const float d2 = (requests_[i].position - position).SquareSize();
    if (d2 < bestDistance2) {
      bestDistance2 = d2;
      best = i;
    }
  }
  if (best < 0) {
    Request r;
    r.position = position;
    r.expiry = now + lifetime;
    r.item = Ref<PreloadDataStateItem>(new PreloadDataStateItem());
    requests_.Add(r);
    best = requests_.Size() - 1;
  }
  Request& r = requests_[best];
  if (!r.done && r.expiry >= now) return r.item.GetRef();
  requests_.Delete(best);
  return nullptr;
}

void PreloadDataState::Done(PreloadDataStateItem* item) {
  if (item == defaultItem_.GetRef()) return;
  for (int i = 0; i < requests_.Size(); i++) {
    if (requests_[i].item.GetRef() == item) {
      requests_.Delete(i);
      return;
    }
  }
}

void PreloadDataState::Reset() {
  PreloadDataStateItem& d = *defaultItem_;
  d.ClearBuckets();
  d.position = Vector3(0, 0, 0);
  d.radius = 0.0f;
  d.nextUpdate = 0.0;
  requests_.Clear();
}

float PreloadLodMetric(const PreloadContext& c, const Vector3& position, float distance) {
  const float outside = distance * c.k1 + c.k2;
  if (c.zoom < 0.0f) return outside * outside;
  const float e = c.zoom * c.zoom * c.projection2;
  const bool inView = (position - c.position).DotProduct(c.viewDirection) >= c.cosHalfAngle;
  return inView ? distance * distance * e : outside * outside * e;
}

bool PreloadEntityModel(PreloadContext& c, Object* object) {
  // 1. What needs nothing here.
  if (!object || object == c.skip || c.failureBudget < 1) return true;
  LODShape* shape = object->GetShape();
  if (!shape || object->GetObjectId().IsStatic()) return true;
  const float distance = (object->Position() - c.position).Size();
  if (distance > c.radius) return true;
  // 2. The level the scene would draw at the metric, requested.
  const float metric = PreloadLodMetric(c, object->Position(), distance);
  const int level = GEntityServices().PreloadShapeLevelFromDistance2(shape, metric);
  if (level == 127) return true;
  bool ready = level >= 0;
  // 3. The level animated as the object stands: its textures, the animated ones among them, its
  // proxies and, near enough to cast a shadow, the shadow-volume level.
  if (ready) {
    const ShapeUsed locked = shape->LevelLocked(level);
    if (locked.IsNull()) {
      ready = false;
    } else {
      AnimationContext animation(object->GetVisualState(), object->Transform());
      animation.Init(*locked.GetShape(), shape->GetConvexComponents(level), false);
      object->Animate(animation, level, false, object, metric);
      ready = locked->PreloadTextures(metric, nullptr, true, nullptr) == 0;
      if (!object->AreProxiesReady(level, metric, true)) ready = false;
      object->Deanimate(level, false);
      if (metric < c.shadowDistance * c.shadowDistance && !shape->PrepareShadowVolumeDrawing(0.0f)) ready = false;
    }
  }
  // 4.
  if (!ready) {
    c.success = false;
    c.failureBudget--;
  }
  return ready;
}

void PreloadEntityModels(const PreloadEntityList& list, PreloadContext& context) {
  for (const AutoArray<Object*>& sub : list.subLists) {
    for (Object* object : sub) PreloadEntityModel(context, object);
  }
}

namespace {

// Whether the model's first level is loaded and its textures resident for the squared
// distance; asks for what is missing.
bool ModelReady(LODShape* shape, float distance2) {
  if (!shape || shape->NLevels() == 0) return true;
  ShapeRef* ref = shape->LevelRef(0);
  if (!ref) return true;
  if (!ref->IsLoaded() && !ref->Request(false)) return false;
  if (!ref->IsLoaded()) return false;
  Shape* level = ref->GetShape();
  return !level || level->PreloadTextures(distance2, nullptr, false, nullptr) == 0;
}

// Whether the level the scene would draw a static object's model with at the squared distance
// is loaded with its textures; asks for what is missing.
bool BucketModelReady(LODShape* shape, float distance2) {
  if (!shape) return true;
  const int level = GEntityServices().PreloadShapeLevelFromDistance2(shape, distance2);
  if (level == 127) return true;
  if (level < 0) return false;
  const ShapeUsed locked = shape->LevelLocked(level);
  return locked.NotNull() && locked->PreloadTextures(distance2, nullptr, false, nullptr) == 0;
}

bool ObjectModelReady(const Object* object, float distance2) {
  return !object || ModelReady(object->GetShape(), distance2);
}

}  // namespace

bool Landscape::SkyDataReady() const {
  bool ready = true;
  for (const Ref<ObjectPlain>& cloud : clouds_) ready = ObjectModelReady(cloud.GetRef(), kCloudDistance2) && ready;
  for (SkyObjectKind kind : {kSky, kHorizon, kSun, kMoon}) {
    ready = ObjectModelReady(skyObjects_[kind].GetRef(), 0.0f) && ready;
  }
  return ready;
}

bool Landscape::PreloadData(const Vector3& position, float radius, float timeLimit, float lifetime, double now) {
  // 1. Without streaming everything is resident.
  if (!IsObjectStreaming() || !objectCache_ || !preloadState_) return true;
  PreloadDataStateItem* item = preloadState_->FindRequest(position, lifetime, now);
  if (!item) return true;
  // 2. The time left: the limit and the frame's landscape-loading time.
  const float budget = std::min(timeLimit, GFrameTimeBudget().TimeLeft(1));
  if (budget <= 0.001f) return false;
  const int64_t start = HighResTimer::GetTicks();
  auto timeUp = [&] { return HighResTimer::SecondsSince(start) > budget; };
  // 3. The cells around the position, each asked for. The buckets are refilled from their
  // objects only when the request moved more than 5 m, its radius grew by more than 5 m or its
  // next update is due: at once while cells are pending, after 5 s once all were there.
  const bool refill = (item->position - position).SquareSize() > 25.0f || radius > item->radius + 5.0f ||
                      now >= item->nextUpdate;
  if (refill) {
    item->ClearBuckets();
    item->position = position;
    item->radius = radius;
  }
  int x0, z0, x1, z1;
  GetObjectGridRange(position, position, radius, x0, z0, x1, z1);
  int pending = 0;
  for (int z = z0; z <= z1; z++) {
    for (int x = x0; x <= x1; x++) {
      if (RequestObjectCell(kCellRequestPriority, x, z) == 0) {
        pending++;
        continue;
      }
      if (!refill) continue;
      ObjectListUsed used = UseObjects(x, z, 2);
      for (int i = 0; i < used.Size(); i++) {
        Object* o = used[i];
        if (!o->GetShape()) continue;
        const float d2 = (o->Position() - position).SquareSize();
        if (d2 > radius * radius) continue;
        item->AddShape(PreloadBucketOf(d2), o->GetShape(), nullptr);
      }
    }
    if (timeUp()) {
      if (refill) item->nextUpdate = now;
      return false;
    }
  }
  if (refill) {
    item->Compact();
    // The caller waits for this preload: while cells are pending the next call collects again
    // (the cells that came in since bring their objects).
    item->nextUpdate = pending == 0 ? now + 5.0 : now;
  }
  if (pending > 0) return false;
  bool ready = true;
  // 4. The models, near to far, with their textures at the bucket's distance; ten refusals end
  // the walk.
  int failures = 0;
  for (int b = 0; b < kPreloadBuckets && failures < 10; b++) {
    for (const PreloadDataStateItem::Entry& e : item->buckets[b]) {
      if (BucketModelReady(e.shape.GetRef(), PreloadBucketDistance2(b))) continue;
      ready = false;
      if (++failures >= 10) break;
    }
  }
  // 5. The models of the entities around the position, seen from it without a view cone.
  PreloadEntityList entities;
  GetWorldLink().GetPreloadEntities(entities);
  PreloadContext context;
  context.position = position;
  context.radius = radius;
  context.shadowDistance = std::min(kPreloadShadowDistance, GetWorldLink().ViewDistance());
  PreloadEntityModels(entities, context);
  if (!context.success) ready = false;
  // 6. The sky.
  if (!SkyDataReady()) ready = false;
  if (ready) preloadState_->Done(item);
  return ready;
}
