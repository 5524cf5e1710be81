/*
 * Draws the sea as square pieces sharing one flat grid mesh per level of detail, and keeps a
 * coarse table of the lowest ground under the water. BuildWaterSegment fills the vertex records of
 * a piece, BuildWaterMesh puts a level's grid into the land cache, and DrawWaterSegment joins the
 * two at the piece's position. A queued draw reaches it through WaterDrawTask::Run, which wraps
 * the call in a command buffer. The grid of a level must be built first, or that level draws
 * nothing.
 */
#include "terrain/water_segment.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/drawing/level_drawing.hpp"
#include "model/shape.hpp"
#include "render_base/camera.hpp"
#include "render_base/engine.hpp"
#include "terrain/land_cache_water.hpp"
#include "terrain/landscape_scene_services.hpp"
#include "terrain/terrain_synth.hpp"

namespace {

// Flags of the one section of a water mesh.
constexpr uint32_t kWaterSectionFlags = 0x9100;
// The shared mesh is filled once and drawn by every segment of its level: a static buffer (the
// dynamic kinds are rebuilt at each draw and hold at most 4096 vertices, fewer than a fine
// level has).
constexpr int kWaterMeshBufferKind = 3;
constexpr uint32_t kWaterClipFlags = 63;
// The edge rows and columns of a mesh reach this far past the segment, so that neighbouring
// segments overlap instead of leaving hairline gaps.
constexpr float kWaterMeshOverlap = 0.01f;

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2, 3.5 gives 4.
int WaterRound(float v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

WaterSegment::WaterSegment(const LandCellRect& rect, float landGrid, int size)
    : LandSegmentBase(rect, landGrid), size_(size) {
  vertices_.Resize((size + 1) * (size + 1));
}

int WaterLevelOfDetail(float d, float l, float p, float q, float nearClip) {
  if (d * 0.01f / std::sqrt(p * q) < 1.0f) return 0;
  const float n = std::max(d, nearClip);
  // Doubling the distance adds one before rounding. With l = 400, a distance of 800 gives 0.5 and
  // level 0, 1600 gives 1.5 and level 2, and 6400 gives 3.5, rounded to 4 and clamped to 3.
  const int e = WaterRound(3.0f - std::log2(l / n) - 3.5f);
  return std::clamp(e, 0, kWaterLevels - 1);
}

// Shares q quads among j x j segments, which together span roughly 800 m, and takes the square
// root of the share per cell. With 8 cells and a complexity of 200000, q is 10000, j is 2 and e is
// 6 (from 6.25).
int WaterMeshSubdivision(int segmentSize, float sceneComplexity) {
  const int n = std::max(segmentSize, 1);
  const float q = static_cast<float>(std::clamp(WaterRound(sceneComplexity * 0.05f), 10000, 300000));
  const int j = std::max(WaterRound(800.0f / (static_cast<float>(n) * kWaterCellSize) + 0.5f), 1);
  int e = WaterRound(std::sqrt(q / static_cast<float>(j * j) / static_cast<float>(n * n)));
  e = std::clamp(e, 1, 16);
  const int f = 8 / n;
  // Keeps the grid divisible for the coarser levels: 6 becomes 8 with 1 cell and 4 with 2 cells.
  // Both give n x e = 8, which level 3 shifts down to a single quad.
  if (f > 1) e = std::max(e / f * f, f);
  return e;
}

// ---- The draw task

Landscape::WaterDrawTask::WaterDrawTask(int slot, Landscape& landscape, WaterSegment* segment,
                                        Scene& scene, const Vector3& position, int x, int z, int level,
                                        float distance, const LightList& lights)
    : slot_(slot),
      landscape_(landscape),
      segment_(segment),
      x_(x),
      z_(z),
      scene_(scene),
      level_(level),
      position_(position),
      distance_(distance) {
  lights_.CopyFrom(lights);
  // This reference keeps the mesh alive if BuildWaterMesh replaces the cached one. A level out of
  // range leaves it null, and DrawWaterSegment returns for such a level.
  if (level >= 0 && level < kWaterLevels) mesh_ = landscape.WaterCache().grids[level];
}

void Landscape::WaterDrawTask::Run(IMicroJobContext*, int threadIndex) {
  Engine* engine = landscape_.GetEngine();
  // Leaving before a command buffer is taken keeps prepare and submit paired. Once taken, it is
  // submitted even if the draw returns early.
  if (!engine || segment_.IsNull()) return;
  commandBuffer_ = engine->PrepareCommandBuffer(slot_, threadIndex);
  landscape_.DrawWaterSegment(commandBuffer_, *segment_, scene_, position_, level_, distance_, &lights_);
  engine->SubmitCommandBuffer(commandBuffer_, slot_, "");
}

// ---- Segments, meshes and water cells

void Landscape::BuildWaterSegment(Ref<WaterSegment>& out, const LandCellRect& rect) const {
  const int n = std::clamp(WaterCache().waterSegmentSize, 1, kMaxWaterSegmentSize);
  Ref<WaterSegment> segment = new WaterSegment(rect, landGrid_, n);
  AutoArray<WaterSegment::Vertex>& vertices = segment->Vertices();
  float scale = 1.0f, offset = 0.0f;
  const bool packed = engine_ && engine_->GetWaterCoordinatePacking(n, scale, offset);
  // The map centre in wave units (one unit per 50 m).
  const float centre = landGrid_ * static_cast<float>(landRange_) * 0.02f * 0.5f;
  const int shift = terrainRangeLog_ - landRangeLog_;
  for (int i = 0; i <= n; i++) {
    for (int j = 0; j <= n; j++) {
      WaterSegment::Vertex& v = vertices[i * (n + 1) + j];
      const int x = rect.xMin + j, z = rect.zMin + i;
      // With a 50 m land grid the water vertices fall on land grid corners, so the height is read
      // at a grid point. Otherwise SurfaceY is asked at the position in metres.
      if (landGrid_ == kWaterCellSize) {
        v.height = GridHeight(x * (1 << shift), z * (1 << shift), nullptr);
      } else {
        v.height = SurfaceY(static_cast<float>(x) * kWaterCellSize, static_cast<float>(z) * kWaterCellSize);
      }
      if (packed) {
        // Packed coordinates are polar about the map centre: u is the distance and v the angle
        // from the z axis, its range of -pi to pi stretched to -250 to 250 before scale and
        // offset.
        const float dx = static_cast<float>(x) - centre, dz = static_cast<float>(z) - centre;
        v.u = std::sqrt(dx * dx + dz * dz) * scale + offset;
        v.v = std::atan2(dx, dz) * 79.57747f * scale + offset;
      } else {
        v.u = static_cast<float>(x);
        v.v = static_cast<float>(z);
      }
      v.one = 1.0f;
    }
  }
  out = segment;
}

void Landscape::BuildWaterMesh(int level) {
  if (level < 0 || level >= kWaterLevels) return;
  LandCacheWater& water = WaterCache();
  const int n = std::max(water.waterSegmentSize, 1);
  const int e = WaterMeshSubdivision(n, waterComplexity_);
  const int b = (n * e) >> level;
  if (b <= 0) return;
  // The side of a quad in water cells. With 8 cells and e = 6, level 0 has 48 quads of 1/6 cell
  // and level 3 has 6 quads of 4/3 cell; both span 8 cells.
  const float g = static_cast<float>(1 << level) / static_cast<float>(e);
  Ref<Shape>& grid = water.grids[level];
  if (grid.NotNull() && grid->NVertices() == (b + 1) * (b + 1)) {
    if (engine_) engine_->RefreshVertexBuffer(*grid);
    return;
  }
  // Jobs of the frame still drawing the old mesh keep it alive through their references.
  Ref<Shape> mesh = new Shape;
  const Vector3 up(0.0f, 1.0f, 0.0f);
  const float half = static_cast<float>(b) * 0.5f;
  // Texture coordinates run over [0, b g] wave units.
  mesh->Data().uv[0].SetRange(0.0f, 0.0f, static_cast<float>(b) * g, static_cast<float>(b) * g);
  for (int r = 0; r <= b; r++) {
    for (int c = 0; c <= b; c++) {
      float x = (static_cast<float>(c) - half) * g * kWaterCellSize;
      float z = (static_cast<float>(r) - half) * g * kWaterCellSize;
      if (c == 0) x -= kWaterMeshOverlap;
      if (c == b) x += kWaterMeshOverlap;
      if (r == 0) z -= kWaterMeshOverlap;
      if (r == b) z += kWaterMeshOverlap;
      // The overlap moves the position but not the texture coordinates, which stay on the regular
      // grid.
      mesh->AddVertex(Vector3(x, 0.0f, z), up, 0, static_cast<float>(c) * g, static_cast<float>(r) * g);
    }
  }
  FaceData& faces = mesh->Faces();
  faces.Reserve(b * b * 2 * 8);
  for (int r = 0; r < b; r++) {
    for (int c = 0; c < b; c++) {
      const int v00 = r * (b + 1) + c, v01 = v00 + 1, v10 = v00 + b + 1, v11 = v10 + 1;
      // The diagonal alternates like a checkerboard, so the quads are not all split in one
      // direction. The triangles of both cases wind the same way.
      if (((r + c) & 1) == 0) {
        faces.Add({v00, v10, v11});
        faces.Add({v00, v11, v01});
      } else {
        faces.Add({v00, v10, v01});
        faces.Add({v01, v10, v11});
      }
    }
  }
  ShapeSection section;
  section.beg = 0;
  section.end = faces.Bytes();
  section.texture = seaTexture_;
  section.material = seaMaterial_;
  section.special = kWaterSectionFlags;
  mesh->Sections().Add(section);
  mesh->RecalculateBounds();
  mesh->RecalculateHints();
  mesh->CreateVertexBuffer(kWaterMeshBufferKind, nullptr, level);
  // Stored last, so the cache does not hold a mesh without its faces, bounds and buffer.
  grid = mesh;
}

void Landscape::DrawWaterSegment(int commandBuffer, const WaterSegment& segment, Scene& scene,
                                 const Vector3& position, int level, float distance, const LightList* lights) {
  LandscapeSceneServices& services = GLandscapeSceneServices();
  const Camera* camera = services.GetCamera(scene);
  if (level < 0 || level >= kWaterLevels || !camera) return;
  const float d = std::max(distance, services.NearDistanceValue(scene));
  // An immediate draw holds the mesh for the call; a job already holds it.
  Ref<Shape> mesh = WaterCache().grids[level];
  if (mesh.IsNull() || !engine_) return;
  mesh->PreloadTextures(d * d, nullptr, false, nullptr);
  const AutoArray<WaterSegment::Vertex>& vertices = segment.Vertices();
  // Must come before the draw, because the shared mesh knows nothing of this segment. The count is
  // in records of four floats, not in floats.
  engine_->SetWaterVertexData(commandBuffer, &vertices[0].height, vertices.Size());
  LevelDrawArgs args;
  args.context = commandBuffer;
  args.transform.SetTranslation(Vector3(position.x, position.y + SeaLevel(), position.z));
  args.cameraTransform.SetMultiply(camera->GetInvTransform(), args.transform);
  args.clipFlags = kWaterClipFlags;
  args.lights = lights;
  args.distance2 = d * d;
  args.constantColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
  args.camera = camera;
  mesh->Draw(args);
}

// The map side divided by the segment side: 256 land cells of 50 m with 8 water cells per segment
// give 32.
int Landscape::WaterCellsPerSide() const {
  const int h = std::max(WaterCache().waterSegmentSize, 1);
  return std::max(
      WaterRound(static_cast<float>(landRange_) * landGrid_ / (static_cast<float>(h) * kWaterCellSize)), 1);
}

void Landscape::RebuildWaterCells(bool clear) {
  const int h = std::max(WaterCache().waterSegmentSize, 1);
  const int size = WaterCellsPerSide();
  waterCellsSize_ = size;
  waterCells_.assign(static_cast<size_t>(size) * static_cast<size_t>(size), 0);
  // A cleared table keeps its full size, so WaterCellLowestGround reads 0 m from it and not the
  // value for an unmeasured table.
  if (clear) return;
  const float cellMetres = static_cast<float>(h) * kWaterCellSize;
  for (int cz = 0; cz < size; cz++) {
    for (int cx = 0; cx < size; cx++) {
      const int x0 = static_cast<int>(std::floor(static_cast<float>(cx) * cellMetres * heights_.InverseGridSize()));
      const int x1 = static_cast<int>(std::ceil(static_cast<float>(cx + 1) * cellMetres * heights_.InverseGridSize()));
      const int z0 = static_cast<int>(std::floor(static_cast<float>(cz) * cellMetres * heights_.InverseGridSize()));
      const int z1 = static_cast<int>(std::ceil(static_cast<float>(cz + 1) * cellMetres * heights_.InverseGridSize()));
      float lowest = std::numeric_limits<float>::max();
      // Both ends are included, so neighbouring cells both read their common edge. With an inverse
      // grid size of 0.125, cell 1 of 400 m reads points 50 to 100.
      for (int z = z0; z <= z1; z++) {
        for (int x = x0; x <= x1; x++) lowest = std::min(lowest, GridHeight(x, z, nullptr));
      }
      // Rounded down: a cell must never look higher than its lowest ground.
      const float units = std::clamp(std::floor(lowest * 20.0f), -127.0f, 127.0f);
      // A signed byte holds steps of 5 cm: -1.23 m becomes -24.6, is stored as -25 and reads back
      // as -1.25 m.
      waterCells_[static_cast<size_t>(cz) * size + cx] = static_cast<int8_t>(units);
    }
  }
}

float Landscape::WaterCellLowestGround(int cx, int cz) const {
  // Not measured, or cleared by a change of the ground since: no cell to read (the sea drawing
  // measures the ground again before it asks).
  const size_t side = waterCellsSize_ > 0 ? static_cast<size_t>(waterCellsSize_) : 0;
  if (side == 0 || waterCells_.size() != side * side) return std::numeric_limits<float>::max();
  // A position outside the map takes the nearest edge cell. The test above rules out a size of 0,
  // which would make the upper bound -1.
  cx = std::clamp(cx, 0, waterCellsSize_ - 1);
  cz = std::clamp(cz, 0, waterCellsSize_ - 1);
  return static_cast<float>(waterCells_[static_cast<size_t>(cz) * waterCellsSize_ + cx]) * 0.05f;
}
