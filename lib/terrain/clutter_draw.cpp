// Drawing the ground clutter and the rain splashes. Each frame the instances of the cache that
// are in view are culled by distance and frustum, faded by their visibility range, sorted into
// buckets by type and model level, animated by wind and bends, and drawn in instanced batches of
// at most 128, one micro-job per land square, each job recording into its own command buffer
// named "grass". The rain splashes near the camera are drawn as one batch.
//
// The frame set-up and the level requests run on the main thread; the jobs only read the cache,
// the instances and the thresholds, and write their own buckets and command buffer.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/math/math_utils.hpp"
#include "core/math/random_generator.hpp"
#include "core/threads/micro_jobs.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "render_base/engine.hpp"
#include "terrain/clutter_state.hpp"
#include "terrain/landscape_scene_services.hpp"
#include "terrain/terrain_tables.hpp"

// The start-up sine table of the terrain units.
const float* ClutterSineTable() { return terrain_tables::SineTableData(); }

// Estimates 1 / sqrt(x) from the bits of the float and refines it by one Newton step. The result
// is at most about 0.2 percent too small: 4 gives 0.4992. x must be positive. The copies through
// memcpy avoid reading a float through an integer pointer.
float ClutterFastInvSqrt(float x) {
  int32_t i;
  std::memcpy(&i, &x, sizeof i);
  i = 0x5F3759DF - (i >> 1);
  float y;
  std::memcpy(&y, &i, sizeof y);
  return y * (1.5f - 0.5f * x * y * y);
}

namespace {

// The scene flag of a frame: a main light of some strength.
bool MainLightOn(const Scene& scene) {
  // The strength starts at 0 and the service must also report a light, so a frame without one
  // counts as unlit.
  float strength = 0.0f;
  Vector3 towards;
  return GLandscapeSceneServices().MainLight(scene, strength, towards) && strength >= 0.01f;
}

Vector3 MainLightTowards(const Scene& scene) {
  float strength = 0.0f;
  Vector3 towards;
  GLandscapeSceneServices().MainLight(scene, strength, towards);
  return towards;
}

// The product of the camera's two inverse projection extents.
float ProjectionScale(const Scene& scene) {
  float p = 1.0f, q = 1.0f;
  GLandscapeSceneServices().ProjectionValues(scene, p, q);
  return 1.0f / (p * q);
}

}  // namespace

// The bounds are inclusive: a camera at 95 with distance 30 and cells of 40 gives cells 1 to 3. A
// limit of 0 leaves them unclamped, as DrawRain needs. With a limit, a camera off the map still
// gets the border cells, so the rectangle is not empty.
void ClutterRectWithin(const Scene& scene, float distance, float cellSize, int limit, int& x0, int& z0, int& x1,
                       int& z1) {
  const Vector3 c = GLandscapeSceneServices().CameraPosition(scene);
  // floor and not a plain cast, which would round -0.25 to cell 0 instead of -1.
  x0 = static_cast<int>(std::floor((c.x - distance) / cellSize));
  x1 = static_cast<int>(std::floor((c.x + distance) / cellSize));
  z0 = static_cast<int>(std::floor((c.z - distance) / cellSize));
  z1 = static_cast<int>(std::floor((c.z + distance) / cellSize));
  if (limit > 0) {
    x0 = std::clamp(x0, 0, limit - 1);
    x1 = std::clamp(x1, 0, limit - 1);
    z0 = std::clamp(z0, 0, limit - 1);
    z1 = std::clamp(z1, 0, limit - 1);
  }
}

namespace {

// The front-to-back order of a rectangle: the axis along which the view direction is larger
// is the outer loop, and each axis runs from the side nearest the camera.
struct ClutterTraversal {
  // Index 0 is x and index 1 is z. end lies one step past the last cell in the direction of
  // travel, and the loops stop on equality, so first must be able to reach end exactly.
  int first[2], end[2], step[2];
  bool zOuter = false;
  template <class F>
  void ForEach(F&& f) const {
    const int outer = zOuter ? 1 : 0, inner = 1 - outer;
    for (int a = first[outer]; a != end[outer]; a += step[outer]) {
      for (int b = first[inner]; b != end[inner]; b += step[inner]) {
        // Whichever axis is outside, the callback receives x first and z second.
        if (zOuter) {
          f(b, a);
        } else {
          f(a, b);
        }
      }
    }
  }
};

// x1 and z1 are exclusive here. The range 2 to 5 with a negative direction starts at 4, steps by
// -1 and ends at 1, visiting 4, 3 and 2.
ClutterTraversal MakeClutterTraversal(int x0, int z0, int x1, int z1, const Vector3& dir) {
  ClutterTraversal t;
  const int lo[2] = {x0, z0}, hi[2] = {x1, z1};
  const float d[2] = {dir.x, dir.z};
  for (int axis = 0; axis < 2; axis++) {
    t.step[axis] = d[axis] >= 0.0f ? 1 : -1;
    t.first[axis] = t.step[axis] > 0 ? lo[axis] : hi[axis] - 1;
    t.end[axis] = t.step[axis] > 0 ? hi[axis] : lo[axis] - 1;
    // An empty range gets first equal to end; otherwise the equality test could miss and the loop
    // would run on.
    if (hi[axis] <= lo[axis]) t.first[axis] = t.end[axis];
  }
  t.zOuter = std::fabs(dir.z) > std::fabs(dir.x);
  return t;
}

// The levels one present type may be drawn with and its run of buckets. thresholds has one entry
// for each used level, or none when the type lacks its object or model.
struct ClutterTypeLevels {
  int type = -1;
  int first = 0;   // first used model level
  int used = 0;    // used levels
  int bucket = 0;  // first bucket
  AutoArray<float> thresholds;
};

// What the jobs of one frame share. DrawClutter fills it completely before the first job runs, the
// jobs hold it by reference and only read it, and it must outlive them.
struct ClutterFrame {
  const Landscape* land = nullptr;
  const Scene* scene = nullptr;
  const GroundClutterCache* cache = nullptr;
  Engine* engine = nullptr;
  Vector3 camera;
  float d = 0.0f;
  float cameraHeight2 = 0.0f;
  bool sceneFlag = false;
  int32_t time = 0;
  AutoArray<ClutterTypeLevels> levels;
  int buckets = 0;
};

// Points into the cache instead of copying, so it is valid only while the grid stays as it is,
// that is, for the duration of the job.
struct ClutterVisible {
  const GroundClutterInstance* instance;
  float fade;
  int16_t x, z;
};

// Counts the thresholds not above the value and steps one back: with 100, 400 and 900 a value of
// 500 gives level 1 and a value of 50 gives 0. An empty list also gives 0. The result is relative
// to the first used level.
int ClutterLevelFor(const AutoArray<float>& thresholds, float value) {
  int count = 0;
  for (float t : thresholds) {
    if (t <= value) count++;
  }
  return std::max(0, count - 1);
}

// Squared horizontal distance, 0 for a camera over the square. z is tested first and only one axis
// counts, so off a corner the result is smaller than the true distance: 5 away in z and 12 in x
// gives 25.
float ClutterSquareDistance2(const Vector3& c, float x0, float z0, float x1, float z1) {
  float d = 0.0f;
  if (c.z < z0) {
    d = z0 - c.z;
  } else if (c.z > z1) {
    d = c.z - z1;
  } else if (c.x < x0) {
    d = x0 - c.x;
  } else if (c.x > x1) {
    d = c.x - x1;
  }
  return d * d;
}

// The draw record of one instance: wind and bend sway, the terrain shear, the position of the
// bounding centre, colour, alpha and light.
void AnimateClutterInstance(ClutterDrawRecord& out, const GroundClutterInstance& inst, float fade,
                            const ClutterType& type, const ClutterFrame& frame, float light) {
  const float s = inst.scale;
  float dx = 0.0f, dz = 0.0f;
  const float T = static_cast<float>(frame.time);
  // Both sways are horizontal offsets of the tip for a stem of height 1; they are added up and
  // turned into an up axis further down.
  if (s > type.windStart) {
    Vector3 w = frame.land->GetWind(inst.position);
    for (Entity* e : frame.cache->cameraEntities) w = GLandscapeSceneServices().ModifyWind(*frame.scene, e, inst.position, w);
    // The phase of the sway in cycles. Byte 0 varies the rate between 0.9 and 1.1 cycles per 1000
    // ticks and byte 1 shifts the start by up to a whole cycle, so neighbours do not move in step.
    const float p = (static_cast<float>(inst.random[0]) * 0.000784314f + 0.9f) * T * 0.001f +
                    static_cast<float>(inst.random[1]) / 255.0f;
    const float fr = p - std::floor(p);
    // The index can round up to 256 and i - 64 can be negative; the mask with 255 wraps both into
    // the table. The second lookup lags by a quarter of the table.
    const int i = static_cast<int>(std::lrint(fr * 256.0f));
    const float* S = ClutterSineTable();
    const float a = S[i & 255] * 0.02f;
    const float b = (static_cast<float>(inst.random[2]) * 0.00156863f - 0.2f) * S[(i - 64) & 255] * 0.02f;
    // The weight rises from 0 at windStart to 1 at windFull, so an instance just above the start
    // hardly moves and there is no jump between still and swaying plants.
    const float weight = Interpolate(s, type.windStart, type.windFull, 0.0f, 1.0f);
    // The lean is about an eighth of the wind along its direction, varied by a, plus a small part
    // across it given by b.
    dx = ((a + 0.125f) * w.x - w.z * b) * weight;
    dz = ((a + 0.125f) * w.z + w.x * b) * weight;
  }
  if (s > type.bendStart) {
    // Taken in 64 bits so that distant tick values do not overflow. A bend dated later than this
    // frame, or older than 90000 ticks, has no effect.
    const int64_t elapsed = static_cast<int64_t>(frame.time) - static_cast<int64_t>(inst.bendTime);
    if (elapsed >= 0 && elapsed <= 90000) {
      const float e = static_cast<float>(elapsed) * 0.001f;
      // The bend holds fully for 30 seconds' worth of ticks and then fades evenly to nothing at
      // 90; at 60 the factor is 0.5.
      const float factor = e < 30.0f ? 1.0f : std::max(0.0f, 1.0f - (e - 30.0f) / 60.0f);
      const float w2 = Interpolate(s, type.bendStart, type.bendFull, 0.0f, 1.0f);
      dx += factor * inst.bendX * w2;
      dz += factor * inst.bendZ * w2;
    }
  }
  Matrix3 o = inst.orientation;
  if (!(s < type.windStart && s < type.bendStart)) {
    // The tip offset (dx, 1, dz) is brought to length s, so a plant leans without growing longer.
    // For a bend of (3, 0) and s = 1 the up axis is about (0.95, 0.32, 0) before the slope is
    // added.
    const float inv = ClutterFastInvSqrt(dx * dx + 1.0f + dz * dz);
    Vector3 up(dx * inv * s, inv * s, dz * inv * s);
    up.y += inst.slopeX * up.x + inst.slopeZ * up.z;
    Vector3 aside = o.Aside(), dir = o.Direction();
    // The height of the side axes is set from the slope, not added to, so an orientation that
    // GenerateClutterSquare has already sheared is not sheared twice.
    aside.y = inst.slopeX * aside.x + inst.slopeZ * aside.z;
    dir.y = inst.slopeX * dir.x + inst.slopeZ * dir.z;
    o.SetAside(aside);
    o.SetUp(up);
    o.SetDirection(dir);
  }
  const LODShape* model = type.model.GetRef();
  const Vector3 centre = model ? model->BoundingCenter() : Vector3(0.0f, 0.0f, 0.0f);
  // The offset to the bounding centre goes through the animated orientation, so the centre moves
  // with the sway.
  const Vector3 position = inst.position + o * centre;
  out.transform = Matrix4P(o, position);
  out.r = inst.color[0];
  out.g = inst.color[1];
  out.b = inst.color[2];
  // Negative fades count as 0, so an instance is opaque up to half its range and thins out from
  // there.
  out.alpha = 1.0f - std::max(fade, 0.0f);
  out.light = GLandscapeSceneServices().LandShadowAt(*frame.scene, position) * light;
  out.object = out.object2 = type.object.GetRef();
}

// The nearest loaded level of a model: the level itself, else the first coarser, else the
// first finer; -1 for none.
int ClutterNearestLoaded(const LODShape& model, int level) {
  if (level >= 0 && level < model.NLevels() && model.GetLevelLocked(level)) return level;
  for (int l = level + 1; l < model.NLevels(); l++) {
    if (model.GetLevelLocked(l)) return l;
  }
  // The start is capped at the level count, since a requested level past the end must not index
  // the model.
  for (int l = std::min(level, model.NLevels()) - 1; l >= 0; l--) {
    if (model.GetLevelLocked(l)) return l;
  }
  return -1;
}

// Draws one land square. It sorts the visible instances into its own buckets, draws them level by
// level and submits command buffer index_. It shares only the frame, which it does not change.
class DrawClutterJob : public IMicroJob {
public:
  DrawClutterJob(int index, const ClutterFrame& frame, int landX, int landZ)
      : index_(index), frame_(frame), landX_(landX), landZ_(landZ) {}

  void Run(IMicroJobContext*, int threadIndex) override { Draw(threadIndex); }

  void Draw(int c) {
    const ClutterFrame& f = frame_;
    const Landscape& land = *f.land;
    const AutoArray<ClutterType>& types = land.GetClutterTypes();
    const int ctx = f.engine ? f.engine->PrepareCommandBuffer(index_, c) : -1;
    std::vector<std::vector<ClutterVisible>> buckets(static_cast<size_t>(f.buckets));
    const int perLand = ClutterSquaresPerLand(land);
    const float g = land.GetTerrainVertexSpacing();
    const float landGrid = land.GetLandGrid();
    const float D2 = ClutterSquareDistance2(f.camera, static_cast<float>(landX_) * landGrid,
                                            static_cast<float>(landZ_) * landGrid,
                                            static_cast<float>(landX_ + 1) * landGrid,
                                            static_cast<float>(landZ_ + 1) * landGrid);
    const ClutterTraversal order = MakeClutterTraversal(landX_ * perLand, landZ_ * perLand, (landX_ + 1) * perLand,
                                                        (landZ_ + 1) * perLand, GLandscapeSceneServices().CameraDirection(*f.scene));
    // The distance is measured to the centre of a terrain square, so a full square diagonal is
    // added to keep squares whose near corner is within reach.
    const float reach = g * 1.4142135f + f.d;
    std::vector<ClutterVisible> scratch;
    order.ForEach([&](int x, int z) {
      const float cx = (static_cast<float>(x) + 0.5f) * g - f.camera.x;
      const float cz = (static_cast<float>(z) + 0.5f) * g - f.camera.z;
      if (cx * cx + cz * cz > reach * reach) return;
      const GroundClutterCacheItem* item = f.cache->GridItem(x, z);
      if (!item || item->typeIndices.Empty()) return;
      const int inFrustum = GLandscapeSceneServices().SphereClip(*f.scene, item->sphereCentre, item->sphereRadius);
      // Results of 2 and above are treated as out of view. A result of 0 spares the instances
      // their own test below; other values make each one be tested.
      if (inFrustum >= 2) return;
      for (int t = 0; t < item->typeIndices.Size(); t++) {
        const int typeIndex = item->typeIndices[t];
        const ClutterType& type = types[typeIndex];
        if (type.object.IsNull()) continue;
        const ClutterTypeLevels* levels = nullptr;
        for (const ClutterTypeLevels& l : f.levels) {
          if (l.type == typeIndex) levels = &l;
        }
        if (!levels || levels->used <= 0) continue;
        const float I = std::min(0.5f, type.nearDistance / f.d);
        const float J = std::min(1.0f, type.farDistance / f.d);
        const float sphere = 1.3f * type.model->BoundingSphere();
        scratch.clear();
        for (const GroundClutterInstance& inst : item->instances[t]) {
          const Vector3 delta = inst.position - f.camera;
          const float r2 = delta.DotProduct(delta);
          if (!(r2 < f.d * f.d)) continue;
          // Each instance has its own range, picked by random byte 3 between the near and far
          // fractions, so clutter thins out gradually. With a distance of 100, a near value of 30
          // and a far one of 80, a byte of 0 gives 30, 51 gives 40 and 255 gives 80.
          const float R = ((J - I) * static_cast<float>(inst.random[3]) / 255.0f + I) * f.cache->distance;
          if (!(r2 < R * R)) continue;
          if (inFrustum != 0 && GLandscapeSceneServices().SphereClip(*f.scene, inst.position, sphere) >= 2) continue;
          // Runs from -1 at the camera through 0 at half the range to 1 at its end; 30 away with R
          // = 40 gives 0.5. Instances at 0.996 and beyond would be almost invisible and are
          // dropped.
          const float fade = 2.0f * std::sqrt(r2) / R - 1.0f;
          if (!(fade < 0.996f)) continue;
          // The lower bound of -0.25 does not affect the alpha; it limits how much nearer the
          // level choice below treats the instance.
          scratch.push_back({&inst, std::max(fade, -0.25f), static_cast<int16_t>(x), static_cast<int16_t>(z)});
        }
        for (const ClutterVisible& v : scratch) {
          const Vector3 delta = v.instance->position - f.camera;
          const float r2 = delta.DotProduct(delta);
          const float k = 1.0f - v.fade;
          // The distance is divided by k, so fading instances move to coarser levels sooner: 30
          // away with a fade of 0.5 counts as 60. k stays above 0.004 because of the fade limit,
          // so the division is defined.
          const int level = std::min(ClutterLevelFor(levels->thresholds, r2 / (k * k)), levels->used - 1);
          buckets[static_cast<size_t>(levels->bucket + level)].push_back(v);
        }
      }
    });
    if (!(c < 0 && !f.sceneFlag)) {
      ClutterDrawRecord records[kClutterBatch];
      const Vector3 toLight = MainLightTowards(*f.scene);
      // The larger of the distance to the land square and the height of the camera above the
      // ground, both squared, so a camera high over the square does not count as being at distance
      // 0.
      const float distance2 = std::max(D2, f.cameraHeight2);
      for (const ClutterTypeLevels& levels : f.levels) {
        const ClutterType& type = types[levels.type];
        if (type.object.IsNull()) continue;
        LODShape& model = *type.model;
        for (int j = 0; j < levels.used; j++) {
          std::vector<ClutterVisible>& bucket = buckets[static_cast<size_t>(levels.bucket + j)];
          if (bucket.empty()) continue;
          const int level = ClutterNearestLoaded(model, levels.first + j);
          // A level that is not ready is left out for this frame; the job does not wait for it.
          if (level < 0 || !GLandscapeSceneServices().LevelReady(*f.scene, &model, level)) {
            bucket.clear();
            continue;
          }
          int n = 0;
          // The buckets were filled with the nearest squares first, so walking them backwards
          // draws the far ones first. The test before the decrement ends the loop properly
          // although size_t cannot go below 0.
          for (size_t e = bucket.size(); e-- > 0;) {
            const ClutterVisible& v = bucket[e];
            const float light = std::clamp(v.instance->normal.DotProduct(toLight), 0.0f, 1.0f);
            AnimateClutterInstance(records[n++], *v.instance, v.fade, type, f, light);
            // A full batch is drawn at once and the records are reused; the remainder follows
            // after the loop. 300 instances make batches of 128, 128 and 44.
            if (n == kClutterBatch) {
              GLandscapeSceneServices().DrawClutterInstances(*f.scene, f.engine, ctx, type.object.GetRef(), level, records, n, distance2);
              n = 0;
            }
          }
          if (n > 0) GLandscapeSceneServices().DrawClutterInstances(*f.scene, f.engine, ctx, type.object.GetRef(), level, records, n, distance2);
          bucket.clear();
        }
      }
    }
    // Outside the drawing condition, so a job that had nothing to draw still submits its buffer.
    if (f.engine) f.engine->SubmitCommandBuffer(ctx, index_, "grass");
  }

private:
  int index_;
  const ClutterFrame& frame_;
  int landX_, landZ_;
};

// The jobs take nothing from their context, so there is nothing to merge. The thread copies are
// constructed in memory supplied by the manager, whose size is passed along with the jobs.
class ClutterJobContext : public IMicroJobContext {
public:
  IMicroJobContext* CreateThreadContext(void* memory) override { return new (memory) ClutterJobContext; }
  void MergeThreadContext(IMicroJobContext*) override {}
};

// The model levels the job of land square (x, z) will want, requested on the main thread so
// that the job finds them loaded: for every type of the terrain squares whose items are in
// view, from the level its thresholds choose at the land square's distance to the coarsest
// used one.
void RequestClutterLevels(const ClutterFrame& f, int x, int z) {
  const Landscape& land = *f.land;
  const AutoArray<ClutterType>& types = land.GetClutterTypes();
  const int perLand = ClutterSquaresPerLand(land);
  const float landGrid = land.GetLandGrid();
  const float D2 = ClutterSquareDistance2(f.camera, static_cast<float>(x) * landGrid, static_cast<float>(z) * landGrid,
                                          static_cast<float>(x + 1) * landGrid, static_cast<float>(z + 1) * landGrid);
  // Every (type, level) once for the land square: they are the same for each of its squares.
  std::vector<bool> asked(static_cast<size_t>(f.levels.Size()), false);
  for (int sz = z * perLand; sz < (z + 1) * perLand; sz++) {
    for (int sx = x * perLand; sx < (x + 1) * perLand; sx++) {
      const GroundClutterCacheItem* item = f.cache->GridItem(sx, sz);
      if (!item || item->typeIndices.Empty()) continue;
      if (GLandscapeSceneServices().SphereClip(*f.scene, item->sphereCentre, item->sphereRadius) >= 2) continue;
      for (int typeIndex : item->typeIndices) {
        for (int i = 0; i < f.levels.Size(); i++) {
          const ClutterTypeLevels& l = f.levels[i];
          if (l.type != typeIndex || asked[static_cast<size_t>(i)]) continue;
          asked[static_cast<size_t>(i)] = true;
          LODShape* model = types[typeIndex].model.GetRef();
          if (!model || l.used <= 0) continue;
          // Chosen from the distance to the land square, which is not above that of its ground
          // points. The levels from there to the coarsest are requested, because the instances
          // further back in the square need the coarser ones.
          const int j = std::min(ClutterLevelFor(l.thresholds, D2), l.used - 1);
          for (int level = l.first + j; level < l.first + l.used; level++) {
            GLandscapeSceneServices().RequestLevel(*f.scene, model, level);
          }
        }
      }
    }
  }
}

}  // namespace

// Main thread. Completes the frame data, requests the levels, runs one job per land square and
// waits for them before the frame data goes out of scope. Does nothing until PrepareClutter has
// set ready.
void Landscape::DrawClutter(const Scene& scene, float distanceLimit) {
  ClutterState& state = Clutter();
  const GroundClutterCache& cache = *state.cache;
  if (!cache.ready) return;
  ClutterFrame frame;
  frame.land = this;
  frame.scene = &scene;
  frame.cache = &cache;
  frame.engine = engine_;
  frame.camera = GLandscapeSceneServices().CameraPosition(scene);
  frame.d = std::min(cache.distance, distanceLimit);
  if (!(frame.d > 0.0f)) return;
  frame.sceneFlag = MainLightOn(scene);
  frame.time = GLandscapeSceneServices().TickCount(scene);
  const float above = frame.camera.y - SurfaceY(frame.camera.x, frame.camera.z);
  frame.cameraHeight2 = above * above;
  // The visible land squares within d, inside the cache's rectangle.
  int x0, z0, x1, z1;
  ClutterRectWithin(scene, frame.d, landGrid_, landRange_, x0, z0, x1, z1);
  // ClutterRectWithin gives inclusive ends and the cache stores exclusive ones, hence the + 1. The
  // overlap can be empty, in which case no job is made.
  x0 = std::max(x0, cache.rx0);
  z0 = std::max(z0, cache.rz0);
  x1 = std::min(x1 + 1, cache.rx1);
  z1 = std::min(z1 + 1, cache.rz1);
  // The levels of the present types and their thresholds.
  const float k = std::clamp(GLandscapeSceneServices().ShapeDetail(scene), 0.1f, 0.3f);
  const float factor = 0.01f * GLandscapeSceneServices().LodFactor(scene) * ProjectionScale(scene);
  for (int t : cache.presentTypes) {
    ClutterTypeLevels& l = frame.levels.Append();
    l = ClutterTypeLevels();
    l.type = t;
    const ClutterType& type = state.types[t];
    LODShape* model = type.model.GetRef();
    const int n = model ? model->NLevels() : 0;
    // At least one level remains when the model has any: with a bias of 3, five levels leave
    // levels 3 and 4, while two levels leave only level 1.
    l.used = n > 0 ? std::max(1, n - cache.levelBias) : n;
    l.first = n > 0 ? std::min(cache.levelBias, n - 1) : 0;
    // The types take consecutive runs of buckets, so the sum of the used levels is the bucket
    // count of each job. An entry without thresholds still keeps its place.
    l.bucket = frame.buckets;
    frame.buckets += std::max(l.used, 0);
    if (type.object.IsNull() || !model) continue;
    const Vector3 extent = model->Max() - model->Min();
    // The sum of the three box edges over 6 is the mean half edge of the model.
    const float size = (extent.x + extent.y + extent.z) / 6.0f;
    for (int j = 0; j < l.used; j++) {
      const Shape* level = model->GetLevelLocked(l.first + j);
      const int faces = level ? std::max(1, level->NFaces()) : 1;
      // Levels with fewer faces get larger thresholds and so start further away. If the product
      // before the division is 2000, 200 faces give 10 and 50 faces give 40; a squared distance of
      // 25 then still picks the finer level. A level that is not loaded counts as one face.
      l.thresholds.Add(factor * size * size * k / static_cast<float>(faces));
    }
  }
  // One job per land square, front to back.
  AutoArray<DrawClutterJob*> jobs;
  const ClutterTraversal order = MakeClutterTraversal(x0, z0, x1, z1, GLandscapeSceneServices().CameraDirection(scene));
  order.ForEach([&](int x, int z) {
    // The index is the number of jobs so far, so the command buffers are numbered in front-to-back
    // order whichever thread records them.
    DrawClutterJob* job = new DrawClutterJob(jobs.Size(), frame, x, z);
    RequestClutterLevels(frame, x, z);
    jobs.Add(job);
  });
  if (jobs.Empty()) return;
  // The buffers of the levels the jobs draw, made (or marked used) here: a level's first draw
  // would make its buffer inside a job, where two jobs drawing the same level would both make it.
  for (const ClutterTypeLevels& l : frame.levels) {
    LODShape* model = state.types[l.type].model.GetRef();
    if (!model || state.types[l.type].object.IsNull()) continue;
    for (int level = l.first; level < l.first + l.used; level++) {
      if (model->GetLevelLocked(level)) model->ChooseVertexBufferKind(level, false, true);
    }
  }
  MicroJobManager* pool = GLandscapeSceneServices().ThreadedDrawing() ? GLandscapeSceneServices().DrawJobPool() : nullptr;
  // One more than the pool's threads, for the calling thread, which is also the count without a
  // pool.
  const int workers = std::min((pool ? pool->ThreadCount() : 0) + 1, kMaxMicroJobParticipants);
  if (engine_) engine_->StartCommandBuffers(workers, jobs.Size());
  if (pool) {
    ClutterJobContext context;
    pool->ProcessMicroJobs(&context, sizeof(ClutterJobContext), reinterpret_cast<IMicroJob* const*>(jobs.Data()),
                           jobs.Size());
  } else {
    // Without a pool the same jobs run here in order as thread 0, through the same command
    // buffers.
    for (DrawClutterJob* job : jobs) job->Run(nullptr, 0);
  }
  if (engine_) engine_->EndCommandBuffers();
  // Only after the command buffers are ended and the jobs have run; they still refer to the frame
  // until then.
  for (DrawClutterJob* job : jobs) delete job;
}

// Splashes are not stored: position, size and strength of each follow from its cell and the time,
// so a frame can be drawn without knowing the one before.
void Landscape::DrawRain(const Scene& scene) {
  ClutterState& state = Clutter();
  LODShape* model = state.rainModel.GetRef();
  if (!model || model->NLevels() <= 0 || state.rainObject.IsNull()) return;
  const float rho = GetRainDensity() * 0.8f;
  if (rho < 0.05f) return;
  const Vector3 camera = GLandscapeSceneServices().CameraPosition(scene);
  const float T = static_cast<float>(GLandscapeSceneServices().TickCount(scene));
  int i0, j0, i1, j1;
  // Cells of size 1 within 10 of the camera, unclamped so that splashes also fall beyond the map.
  // That is about 21 by 21 cells, which fits the reserved 512 records.
  ClutterRectWithin(scene, 10.0f, 1.0f, 0, i0, j0, i1, j1);
  std::vector<ClutterDrawRecord> records;
  records.reserve(512);
  for (int j = j0; j <= j1; j++) {
    for (int i = i0; i <= i1; i++) {
      const float hx = static_cast<float>(i) + 0.5f - camera.x, hz = static_cast<float>(j) + 0.5f - camera.z;
      // A cheap first test at the cell centre with a margin of 1, as the splash may land elsewhere
      // in the cell. The exact test against 10 follows once its position is known.
      if (hx * hx + hz * hz > 121.0f) continue;
      const int32_t key = InterleaveBits(i, j);
      auto plus = [](int32_t s, int k) { return static_cast<int32_t>(static_cast<uint32_t>(s) + static_cast<uint32_t>(k)); };
      // Each cell starts its cycle at another time, up to 10 seconds apart, so the cells do not
      // splash together.
      const float t0 = T * 0.001f - RandomFromSeed(plus(key, 3)) * 10.0f;
      // l counts the splashes of the cell, at a fixed rate of 3 to 8 per second. Its whole part o
      // names the current splash and the rest tells how far it has run.
      const float l = (RandomFromSeed(plus(key, 5)) * 5.0f + 3.0f) * t0;
      const int o = static_cast<int>(std::lrint(l - 0.5f));
      // The number of the splash goes into the seed, so each new one gets another place and size
      // while one in progress stays put.
      const int32_t s = Mix3(i, j, o);
      const float x = static_cast<float>(i) + 0.5f + RandomFromSeed(plus(s, 1)) - 0.5f;
      const float z = static_cast<float>(j) + 0.5f + RandomFromSeed(plus(s, 2)) - 0.5f;
      float dX = 0.0f, dZ = 0.0f;
      const float y = SurfaceYAboveWater(x, z, &dX, &dZ) + 0.001f;
      const Vector3 p(x, y, z);
      const Vector3 delta = p - camera;
      const float dist2 = delta.DotProduct(delta);
      if (!(dist2 < 100.0f)) continue;
      const float size = (RandomFromSeed(plus(s, 4)) + 1.0f) * 0.5f;
      // 0 up to a distance of 5 and 1 at 10, so splashes vanish gradually at the edge; at 7.5 it
      // is 0.5.
      const float h = std::clamp(0.2f * std::sqrt(dist2) - 1.0f, 0.0f, 1.0f);
      // Rises from 0 to full in the middle of the splash and falls back to 0, so the jump to the
      // next place is not seen. For l = 12.25, o is 12 and this part gives 0.5.
      const float strength = (1.0f - std::fabs(1.0f - 2.0f * (l - static_cast<float>(o)))) * (1.0f - h) * rho;
      if (strength < 0.01f) continue;
      ClutterDrawRecord r;
      // The splash stands along the terrain normal, the model scaled by its size and then by 3.
      Vector3 up(-dX, 1.0f, -dZ);
      up = up * ClutterFastInvSqrt(up.DotProduct(up));
      Vector3 aside(1.0f, dX, 0.0f);
      // Takes out what lies along up, so the two axes are at right angles and their cross product
      // completes the frame at unit length.
      aside = aside - up * aside.DotProduct(up);
      aside = aside * ClutterFastInvSqrt(aside.DotProduct(aside));
      const Vector3 dir = aside.CrossProduct(up);
      const float scale = size * 3.0f;
      Matrix3 o3;
      o3.SetAside(aside * scale);
      o3.SetUp(up * scale);
      o3.SetDirection(dir * scale);
      r.transform = Matrix4P(o3, p);
      r.r = r.g = r.b = 1.0f;
      r.alpha = strength;
      r.light = GLandscapeSceneServices().LandShadowAt(scene, p);
      r.object = r.object2 = state.rainObject.GetRef();
      records.push_back(r);
    }
  }
  // Comes before the test for records, so the model is requested even in a frame without a visible
  // splash.
  GLandscapeSceneServices().RequestLevel(scene, model, 0);
  if (records.empty()) return;
  const float above = camera.y - SurfaceY(camera.x, camera.z);
  GLandscapeSceneServices().DrawClutterInstances(scene, engine_, -1, state.rainObject.GetRef(), 0, records.data(), static_cast<int>(records.size()),
                      above * above);
}
