#pragma once

// The state the landscape keeps between preload calls: one request per place a caller asks
// about (a mission start, a cut scene, a respawn), each with the models of the static objects
// around it sorted into 20 distance buckets, and the landscape's standing request without a
// time limit. Bucket i holds squared distances around 100 x 2^i m^2 (10 m x 2^(i/2)).
//
// Main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/vector3.hpp"

class LODShape;
class Object;

// The bucket of a squared distance: the nearest integer to log2(h / 100), clamped to 0..19;
// h <= 1e-20 counts as ln h = -46.0517.
int PreloadBucketOf(float distance2);
constexpr int kPreloadBuckets = 20;
// The squared distance the bucket stands for (100 x 2^i).
float PreloadBucketDistance2(int bucket);

class PreloadDataStateItem : public RefCount {
public:
  struct Entry {
    Ref<LODShape> shape;
    Ref<RefCount> tracker;
  };
  Vector3 position{0, 0, 0};
  float radius = 0.0f;
  double nextUpdate = 0.0;
  AutoArray<Entry> buckets[kPreloadBuckets];

  // Empties the buckets (their storage stays).
  void ClearBuckets();
  // Appends the pair unless the bucket holds the same shape with the same tracker.
  void AddShape(int bucket, LODShape* shape, RefCount* tracker);
  // A bucket with capacity above 32 and more than twice its count shrinks to its count.
  void Compact();
};

class PreloadDataState : public RefCount {
public:
  static constexpr float kNoLifetime = 3.4028235e38f;
  struct Request {
    Vector3 position;
    double expiry = 0.0;
    bool done = false;
    Ref<PreloadDataStateItem> item;
  };

  PreloadDataState() : defaultItem_(new PreloadDataStateItem()) {}
  // The item of the request at the position: the default one without a lifetime limit; else
  // the request within 2 m (a new one when none); null (request removed) when it is done or
  // expired: the preload counts as finished.
  PreloadDataStateItem* FindRequest(const Vector3& position, float lifetime, double now);
  // The request of the item is removed (nothing for the default item).
  void Done(PreloadDataStateItem* item);
  void Reset();
  PreloadDataStateItem& DefaultItem() const { return *defaultItem_; }
  int RequestCount() const { return requests_.Size(); }

private:
  Ref<PreloadDataStateItem> defaultItem_;
  AutoArray<Request> requests_;
};

// What one preload asks: the position, the view (zoom below 0: none), the distance factors
// (k1 = 2 x inaccuracy + 1, k2 = 20 x inaccuracy), the radius, the object to skip, and the
// success flag with its failure budget.
struct PreloadContext {
  Vector3 position;
  Vector3 viewDirection{0, 0, 1};
  float zoom = -1.0f;
  float cosHalfAngle = 2.0f;
  float projection2 = 1.0f;  // the scene camera's projection factor, squared
  float k1 = 1.0f;
  float k2 = 0.0f;
  float radius = 0.0f;
  const void* skip = nullptr;
  // Within this distance (m) the shadow-volume level must be ready too.
  float shadowDistance = 100.0f;
  bool success = true;
  int failureBudget = 10;
};

// The squared distance at which an object at `position`, `distance` away, chooses its level.
float PreloadLodMetric(const PreloadContext& context, const Vector3& position, float distance);

// The world's main entity list as the preload walks it: its four sub-lists, in order.
struct PreloadEntityList {
  static constexpr int kSubLists = 4;
  AutoArray<Object*> subLists[kSubLists];
};
// Whether the object's model is ready to be drawn from the context's position: the level the
// scene would choose at the metric is loaded with its (animated) textures, the object's proxies
// at that level are ready and, within the shadow distance, the shadow-volume level is prepared.
// Null objects, the skipped one, objects without a model, beyond the radius or static ones
// (their cells are preloaded instead), and every object once the failure budget is spent count
// as ready. A failure clears the context's success flag and spends one from its budget.
bool PreloadEntityModel(PreloadContext& context, Object* object);
// PreloadEntityModel over every entity of the list's sub-lists.
void PreloadEntityModels(const PreloadEntityList& list, PreloadContext& context);
