#pragma once

// LandscapeShadowMap: how deep each landscape grid cell around the camera lies in the terrain's
// own shadow from the sun, in metres (0 or less: lit). The main thread covers a new rectangle
// at once, coarsely (at most about L cells sampled, the rest filled bilinearly); a background
// job of the job pool then refines it at most 200 cells a step, one step per frame.
//
// Threads: the main thread owns the rectangle, the sun and the landscape, and changes them only
// while the job is neither queued nor running (Update returns at once then; Reset and the
// destructor withdraw the job first). The job writes the values and its cursor. Values are
// relaxed atomics: the main thread and the drawing jobs read them while the job writes (a read
// may see the previous sun position's value), and nothing orders one value against another.

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/math/vector3.hpp"
#include "core/threads/job_manager.hpp"

class Landscape;

// A rectangle of landscape grid cells, both ends included; empty when a maximum is below its
// minimum.
struct ShadowMapRect {
  int32_t minX = 0;
  int32_t minZ = 0;
  int32_t maxX = -1;
  int32_t maxZ = -1;

  bool IsEmpty() const { return maxX < minX || maxZ < minZ; }
  int Width() const { return IsEmpty() ? 0 : maxX - minX + 1; }
  int Height() const { return IsEmpty() ? 0 : maxZ - minZ + 1; }
  int64_t Area() const { return static_cast<int64_t>(Width()) * Height(); }
  bool Contains(int x, int z) const { return x >= minX && x <= maxX && z >= minZ && z <= maxZ; }
  // Whether r lies wholly inside (an empty r never does: there is nothing to cover).
  bool Contains(const ShadowMapRect& r) const;
};

// The height, in metres, by which the terrain along the ray from the point (along the
// direction, up to the distance) rises above the ray; sampled at the landscape's terrain-grid
// spacing. Negative when the terrain stays below the ray.
float SunRayShadowDepth(const Landscape& landscape, const Vector3& point, const Vector3& direction, float distance);
// The distance along the unit direction from `from` at which the ray first meets the terrain,
// within `reach` metres; `reach` when it stays above the terrain (0 when it starts below it).
// The landscape's ground ray walks the cells along it.
float LandscapeRayDistance(const Landscape& landscape, const Vector3& from, const Vector3& direction, float reach);

class LandscapeShadowMap : public Job {
public:
  // Frames between the single-row refreshes without job threads.
  static constexpr int kRowCountdown = 40;
  // Cells the job refines in one step.
  static constexpr int kSamplesPerStep = 200;
  // The job's due-time offset in the pool: behind the pool's more urgent work.
  static constexpr int kJobPriority = 10000;

  // The map submits its job to `jobs`; threads exist when the pool has workers.
  explicit LandscapeShadowMap(JobManager& jobs);
  ~LandscapeShadowMap() override;

  // What an update needs of the scene for this frame.
  struct Frame {
    const Landscape* landscape = nullptr;
    Vector3 camera;
    float fogEnd = 0.0f;
    // The sun light's direction, the way the light travels.
    Vector3 sunDirection{0.0f, -1.0f, 0.0f};
    // How far the rays look for terrain (the scene's drawing distance).
    float drawDistance = 0.0f;
    // The land cache's segment size in grid cells (a power of two).
    int segmentCells = 8;
  };

  // Covers R (cells), coarsely when it was not covered yet; then refines: by the job with
  // threads, one row every kRowCountdown frames without.
  void Update(const ShadowMapRect& r, bool force, const Frame& frame);
  // Withdraws the job and forgets everything: empty rectangle, cursor (-1, -1).
  void Reset();
  // Takes the job back from the pool; returns when it no longer runs. A running step stops in
  // the middle and the next update resubmits it.
  void Withdraw();

  // The job's step: at most kSamplesPerStep cells from the cursor on, row by row; false when it
  // was asked to stop.
  bool Run() override;

  bool IsEmpty() const { return width_ <= 0 || height_ <= 0; }
  const ShadowMapRect& Rect() const { return rect_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The value of the cell nearest (x, z) inside the rectangle; 0 when the map is empty. Any
  // thread.
  float Value(int x, int z) const;
  // The bilinear value at (x, z) in cells; 0 when the map is empty. Any thread.
  float ValueAt(float x, float z) const;

  // Read by the main thread while the job is idle.
  int CurrentX() const { return currentX_; }
  int CurrentZ() const { return currentZ_; }
  int Countdown() const { return countdown_; }
  int RowsToRefine() const { return rowsToRefine_; }
  // Cells sampled since construction (copied and interpolated cells not counted).
  int64_t SampleCount() const { return samples_; }
  const Vector3& SunDirection() const { return sun_; }

private:
  // The cell's depth for the stored sun and landscape.
  float Sample(int x, int z) const;
  void Store(int x, int z, float value) { values_[Index(x, z)].store(value, std::memory_order_relaxed); }
  int Index(int x, int z) const { return (z - rect_.minZ) * width_ + (x - rect_.minX); }
  bool HasThreads() const { return jobs_.WorkerCount() > 0; }
  // Covers the new rectangle from the old values and new samples (step of the subsampling m).
  void Cover(const ShadowMapRect& rect, bool force);
  void Submit();

  JobManager& jobs_;
  std::unique_ptr<std::atomic<float>[]> values_;
  int width_ = 0;
  int height_ = 0;
  ShadowMapRect rect_;
  int currentX_ = -1;
  int currentZ_ = -1;
  int countdown_ = kRowCountdown;
  int rowsToRefine_ = 0;
  Vector3 sun_{0.0f, -1.0f, 0.0f};
  const Landscape* landscape_ = nullptr;
  float drawDistance_ = 0.0f;
  int64_t samples_ = 0;
};
