#pragma once

// Water segments: square pieces of the sea, each covering N x N water cells of 50 m (N the
// land cache's water segment size). A segment only carries its per-vertex data: the terrain
// height under the vertex (the shader fades waves at the shore) and the wave coordinates; the
// geometry is one flat grid mesh per water level of detail, shared by every segment and drawn
// at the segment's centre. One draw job per visible segment records into its own command buffer.
//
// Segments are built and cached on the main thread (land_cache_water.hpp); the draw jobs only
// read them and the shared mesh, which each job holds for its lifetime.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/vector3.hpp"
#include "core/threads/micro_jobs.hpp"
#include "render_base/light_list.hpp"
#include "terrain/land_segment.hpp"
#include "terrain/landscape.hpp"

class Scene;
class Shape;

// The largest water segment size: vertex records are kept for at most 9 x 9 vertices.
inline constexpr int kMaxWaterSegmentSize = 8;
// Water vertices lie 50 m apart, one wave-coordinate unit.
inline constexpr float kWaterCellSize = 50.0f;
// Water levels of detail (one shared grid mesh each).
inline constexpr int kWaterLevels = 4;

class WaterSegment : public LandSegmentBase {
public:
  // One record per vertex: {terrain height under it, wave u, wave v, 1}.
  struct Vertex {
    float height = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    float one = 1.0f;
  };

  // The rectangle in water cells; the centre ((x0 + x1) / 2, 0, (z0 + z1) / 2) x landGrid.
  WaterSegment(const LandCellRect& rect, float landGrid, int size);

  // Water cells per side and the (size + 1)^2 vertex records, row by row along z, x fastest.
  int Size() const { return size_; }
  const AutoArray<Vertex>& Vertices() const { return vertices_; }
  AutoArray<Vertex>& Vertices() { return vertices_; }

private:
  int size_;
  AutoArray<Vertex> vertices_;
};

// The water level of detail of a segment of width l (metres) at distance d beyond its radius:
// 0 when d x 0.01 / sqrt(p q) < 1 (p, q the camera's projection values); otherwise, with
// n = max(d, nearClip), 3 - log2(l / n) - 3.5 rounded (halves to even), clamped to [0, 3].
int WaterLevelOfDetail(float d, float l, float p, float q, float nearClip);

// The subdivision e of the water meshes: water cells of 50 m are cut into e x e quads at the
// finest level, for N cells per segment and the scene complexity setting.
int WaterMeshSubdivision(int segmentSize, float sceneComplexity);

// One segment's draw, queued on the drawing pool (or run at once with slot -1). Holds the
// segment and the level's shared mesh until destroyed after the frame.
class Landscape::WaterDrawTask : public IMicroJob {
public:
  WaterDrawTask(int slot, Landscape& landscape, WaterSegment* segment, Scene& scene,
                const Vector3& position, int x, int z, int level, float distance, const LightList& lights);
  // Prepares the slot's command buffer on the calling worker, draws into it, submits it.
  void Run(IMicroJobContext* context, int threadIndex) override;

  int Slot() const { return slot_; }
  int Level() const { return level_; }
  // The segment's first water cell.
  int CellX() const { return x_; }
  int CellZ() const { return z_; }
  const Shape* Mesh() const { return mesh_.GetRef(); }

private:
  int slot_;
  int commandBuffer_ = -1;
  Landscape& landscape_;
  Ref<WaterSegment> segment_;
  // The segment's cell origin, kept for the job.
  int x_, z_;
  Scene& scene_;
  int level_;
  Vector3 position_;
  float distance_;
  LightList lights_;
  Ref<Shape> mesh_;
};
