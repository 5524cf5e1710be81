// The visible grid region: the rectangle of cells around the view out to a distance, and the
// view pyramid's outline seen from above, grown outward and scan-converted into one span of
// cells per row so that the world walks the cells near to far.
//
// Floors and ceilings here are x - 0.5 and x + 0.5 rounded half to even, so an exact integer can
// land one cell outside: the region errs on the large side. The arithmetic is single precision
// without contraction, so the spans are the same in every build.

#include "render/visible_grid.hpp"

#include <algorithm>
#include <cmath>

#include "render/scene.hpp"
#include "render_base/camera.hpp"

namespace {

int GridRound(float x) { return static_cast<int>(std::lrintf(x)); }
int GridFloor(float x) { return GridRound(x - 0.5f); }
int GridCeil(float x) { return GridRound(x + 0.5f); }

// The camera position and the four corners of the view at distance a: 1 to 4 with the aside and
// up signs (-, +), (+, +), (-, -), (+, -).
void ViewPyramidPoints(const Camera& camera, float a, Vector3* points) {
  const Matrix3& o = camera.Orientation();
  const float h = camera.Left(), v = camera.Top();
  static constexpr float kSigns[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}};
  points[0] = camera.Position();
  for (int i = 0; i < 4; i++) {
    const Vector3 ray = o.Direction() + o.Aside() * (kSigns[i][0] * h) + o.Up() * (kSigns[i][1] * v);
    points[i + 1] = camera.Position() + ray * a;
  }
}

// A unit vector in the ground plane (height 0), or zero for a vector without horizontal length.
Vector3 GroundUnit(const Vector3& v) {
  Vector3 g(v.x, 0.0f, v.z);
  g.NormalizeSize();
  return g;
}

// The view pyramid's faces, with their vertex cycles: -aside, +up, +aside, -up and far.
enum PyramidFace { kFaceMinusAside, kFacePlusUp, kFacePlusAside, kFaceMinusUp, kFaceFar, kFaceCount };
constexpr int kFaceCycles[kFaceCount][4] = {{0, 1, 3, -1}, {0, 2, 1, -1}, {0, 4, 2, -1}, {0, 3, 4, -1}, {1, 2, 4, 3}};
constexpr int kFaceCycleLength[kFaceCount] = {3, 3, 3, 3, 4};
// Adjacent faces, in the order their shared edges enter the outline.
constexpr int kAdjacentFaces[8][2] = {{kFaceMinusAside, kFacePlusUp},  {kFacePlusUp, kFacePlusAside}, {kFaceMinusAside, kFaceMinusUp},
                                 {kFacePlusAside, kFaceMinusUp},  {kFaceMinusUp, kFaceFar},      {kFacePlusAside, kFaceFar},
                                 {kFaceFar, kFacePlusUp},         {kFaceMinusAside, kFaceFar}};

struct OutlineEdge {
  int from;
  int to;
};

bool FaceHasVertex(int face, int vertex) {
  for (int i = 0; i < kFaceCycleLength[face]; i++) {
    if (kFaceCycles[face][i] == vertex) return true;
  }
  return false;
}

// The edge two adjacent faces share, directed as it runs in the cycle of `face`.
OutlineEdge SharedOutlineEdge(int face, int other) {
  int shared[2] = {-1, -1};
  int n = 0;
  for (int i = 0; i < kFaceCycleLength[face] && n < 2; i++) {
    if (FaceHasVertex(other, kFaceCycles[face][i])) shared[n++] = kFaceCycles[face][i];
  }
  for (int i = 0; i < kFaceCycleLength[face]; i++) {
    const int next = kFaceCycles[face][(i + 1) % kFaceCycleLength[face]];
    if (kFaceCycles[face][i] == shared[0] && next == shared[1]) return {shared[0], shared[1]};
  }
  return {shared[1], shared[0]};
}

// One side of the scan: walks outline edges from the lowest-row vertex, forward or backward.
struct ScanChain {
  int vertex = 0;
  int step = 1;
  bool low = true;
  float column = 0.0f;
  float increment = 0.0f;
  int rows = 0;
};

}  // namespace

void Scene::VisibleGridRect(GridRect& rect, float a, float c) const {
  Vector3 points[5];
  ViewPyramidPoints(*camera_, a, points);
  float minX = points[0].x, maxX = points[0].x, minZ = points[0].z, maxZ = points[0].z;
  for (int i = 1; i < 5; i++) {
    minX = std::fmin(minX, points[i].x);
    maxX = std::fmax(maxX, points[i].x);
    minZ = std::fmin(minZ, points[i].z);
    maxZ = std::fmax(maxZ, points[i].z);
  }
  const Vector3& eye = camera_->Position();
  rect.xMin = std::max(GridFloor(minX / c) - 1, GridFloor((eye.x - a) / c));
  rect.zMin = std::max(GridFloor(minZ / c) - 1, GridFloor((eye.z - a) / c));
  rect.xMax = std::min(GridCeil(maxX / c) + 1, GridCeil((eye.x + a) / c));
  rect.zMax = std::min(GridCeil(maxZ / c) + 1, GridCeil((eye.z + a) / c));
}

bool Scene::ComputeVisibleGridSpans(float a, float c, int n, bool clamp, VisibleGridSpans& out,
                                    GridRect& rect) const {
  // 1.
  out.spans.Clear();
  VisibleGridRect(rect, a, c);
  // 2.
  const Matrix3& o = camera_->Orientation();
  const bool alongZ = std::fabs(o.Direction().z) > std::fabs(o.Direction().x);
  out.rowsAlongZ = alongZ;

  // 3. The outline of the pyramid seen from above: the edges between up-facing faces and the
  // others, directed along the up-facing face's cycle.
  Vector3 points[5];
  ViewPyramidPoints(*camera_, a, points);
  const Plane* planes[kFaceCount] = {&camera_->LeftPlane(), &camera_->TopPlane(), &camera_->RightPlane(),
                                     &camera_->BottomPlane(), &camera_->FarPlane()};
  bool up[kFaceCount];
  for (int f = 0; f < kFaceCount; f++) up[f] = planes[f]->normal.y > 0.005f;
  AutoArray<OutlineEdge, MemAllocLocal<OutlineEdge, 5>> edges;
  for (const auto& pair : kAdjacentFaces) {
    if (up[pair[0]] == up[pair[1]]) continue;
    edges.Add(up[pair[0]] ? SharedOutlineEdge(pair[0], pair[1]) : SharedOutlineEdge(pair[1], pair[0]));
  }
  if (edges.Size() < 3) return false;

  // 4. One closed outline from the first edge on; a chain that does not close ends where no
  // edge continues it.
  int outline[8];
  int count = 0;
  outline[count++] = edges[0].from;
  int current = edges[0].to;
  for (int guard = 0; guard < edges.Size() && current != outline[0] && count < 8; guard++) {
    outline[count++] = current;
    int next = -1;
    for (int e = 0; e < edges.Size(); e++) {
      if (edges[e].from == current) {
        next = edges[e].to;
        break;
      }
    }
    if (next < 0) break;
    current = next;
  }
  if (count < 3) return false;
  // Every vertex moves along its outward bisector by at least two cells, more at sharp corners;
  // the offsets come from the unmoved outline.
  Vector3 moved[8];
  for (int i = 0; i < count; i++) {
    const Vector3& p = points[outline[i]];
    const Vector3& prev = points[outline[(i + count - 1) % count]];
    const Vector3& next = points[outline[(i + 1) % count]];
    const Vector3 u = GroundUnit(p - prev);
    const Vector3 v = GroundUnit(p - next);
    const float cosine = std::clamp(u.DotProduct(v), -1.0f, 1.0f);
    const float theta = std::acos(cosine);
    const float distance = c * std::fmax(1.0f / std::fmax(std::sin(theta * 0.5f), 0.05f), 2.0f);
    Vector3 outward = (u - v).CrossProduct(Vector3(0.0f, 1.0f, 0.0f));
    outward.NormalizeSize();
    moved[i] = Vector3(p.x, 0.0f, p.z) + outward * distance;
  }

  // 5. The rows, limited to the rectangle's, walked from the camera's side.
  auto rowOf = [alongZ](const Vector3& v) { return alongZ ? v.z : v.x; };
  auto columnOf = [alongZ](const Vector3& v) { return alongZ ? v.x : v.z; };
  const int rectRowMin = alongZ ? rect.zMin : rect.xMin, rectRowMax = alongZ ? rect.zMax : rect.xMax;
  int rectColMin = alongZ ? rect.xMin : rect.zMin, rectColMax = alongZ ? rect.xMax : rect.zMax;
  float minRow = rowOf(moved[0]), maxRow = rowOf(moved[0]);
  for (int i = 1; i < count; i++) {
    minRow = std::fmin(minRow, rowOf(moved[i]));
    maxRow = std::fmax(maxRow, rowOf(moved[i]));
  }
  const int rowStart = GridFloor(minRow / c);
  const int begin = std::max(rowStart, rectRowMin);
  const int end = std::min(GridCeil(maxRow / c), rectRowMax + 1);
  out.direction = rowOf(o.Direction()) < 0.0f ? -1 : 1;
  auto setWalk = [&out](int base, int endRow) {
    endRow = std::max(endRow, base);
    out.baseRow = base;
    if (out.direction < 0) {
      out.firstRow = endRow - 1;
      out.endRow = base - 1;
    } else {
      out.firstRow = base;
      out.endRow = endRow;
    }
  };

  // 6. Rows beyond the grid: the rectangle clamped to the grid, every row with all its columns.
  if (clamp && (begin < 0 || end > n)) {
    const int r0 = std::max(rectRowMin, 0), r1 = std::min(rectRowMax, n - 1);
    const int c0 = std::max(rectColMin, 0), c1 = std::min(rectColMax, n - 1);
    for (int r = r0; r <= r1; r++) out.spans.Add(GridSpan{c0, c1 + 1});
    setWalk(r0, r1 + 1);
    return true;
  }
  if (clamp) {
    rectColMin = std::max(rectColMin, 0);
    rectColMax = std::min(rectColMax, n - 1);
  }

  // 7. Scan conversion in cell units. The chains together take every outline edge once; a chain
  // without an edge left keeps its last column.
  float rowCell[8], columnCell[8];
  int start = 0;
  for (int i = 0; i < count; i++) {
    rowCell[i] = rowOf(moved[i]) / c;
    columnCell[i] = columnOf(moved[i]) / c;
    if (rowCell[i] < rowCell[start]) start = i;
  }
  const float w = 1.0f - 1.0f / c;
  auto edgeColumn = [w](bool low, float column) {
    return static_cast<float>(low ? GridRound(column - w - 0.5f) : GridRound(column + w));
  };
  int edgesLeft = count;
  auto takeEdge = [&](ScanChain& chain) {
    while (edgesLeft > 0) {
      const int from = chain.vertex;
      const int to = (from + chain.step + count) % count;
      chain.vertex = to;
      edgesLeft--;
      const int rows = GridRound(rowCell[to]) - GridRound(rowCell[from] - 0.5f);
      if (rows < 1) continue;
      const float first = edgeColumn(chain.low, columnCell[from]);
      const float last = edgeColumn(chain.low, columnCell[to]);
      chain.column = first;
      chain.increment = (last - first) / static_cast<float>(rows);
      chain.rows = rows;
      return;
    }
  };
  ScanChain low, high;
  low.vertex = high.vertex = start;
  low.step = alongZ ? 1 : -1;
  high.step = -low.step;
  high.low = false;
  low.column = edgeColumn(true, columnCell[start]);
  high.column = edgeColumn(false, columnCell[start]);
  for (int row = rowStart; row < end; row++) {
    if (low.rows == 0) takeEdge(low);
    if (high.rows == 0) takeEdge(high);
    if (row >= begin) {
      int first = GridRound(low.column - 0.5f);
      int last = GridRound(high.column + 0.5f);
      if (first > last) std::swap(first, last);
      first = std::max(first, rectColMin);
      last = std::min(last, rectColMax);
      out.spans.Add(GridSpan{first, last + 1});
    }
    for (ScanChain* chain : {&low, &high}) {
      if (chain->rows > 0) {
        chain->column += chain->increment;
        chain->rows--;
      }
    }
  }
  setWalk(begin, end);
  // 8.
  return true;
}
