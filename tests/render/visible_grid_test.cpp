// The visible grid region: the rectangle and the spans of chosen cameras, checked against an
// independent computation written here from the region's rules (the pyramid's faces found from
// its own vertices, the outline chained, grown and scan-converted row by row), and against
// hand-derived values for a camera looking straight down and one looking level.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "d3d9/engine_dummy.hpp"
#include "render/scene.hpp"
#include "render/visible_grid.hpp"

namespace {

struct Span {
  int first;
  int end;
  bool operator==(const Span& o) const { return first == o.first && end == o.end; }
};

struct Expected {
  int xMin, zMin, xMax, zMax;
  bool rowsAlongZ;
  int direction;
  int baseRow;
  std::vector<Span> spans;
};

int Round(float x) { return static_cast<int>(std::nearbyint(x)); }

// ---- The independent computation.

struct P2 {
  float row, col;
};

Expected Reference(const Vector3& eye, const Vector3& dir, const Vector3& up, const Vector3& aside, float cl,
                   float ct, float a, float c, int n, bool clamp, bool* empty) {
  Expected e{};
  *empty = false;
  // The five points.
  Vector3 pt[5];
  pt[0] = eye;
  const float sx[4] = {-1, 1, -1, 1}, sy[4] = {1, 1, -1, -1};
  for (int i = 0; i < 4; i++) pt[i + 1] = eye + (dir + aside * (sx[i] * cl) + up * (sy[i] * ct)) * a;
  // The rectangle.
  float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
  for (const Vector3& p : pt) {
    lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
    lo[1] = std::min(lo[1], p.z), hi[1] = std::max(hi[1], p.z);
  }
  const float eyeXZ[2] = {eye.x, eye.z};
  int rmin[2], rmax[2];
  for (int k = 0; k < 2; k++) {
    rmin[k] = std::max(Round(lo[k] / c - 0.5f) - 1, Round((eyeXZ[k] - a) / c - 0.5f));
    rmax[k] = std::min(Round(hi[k] / c + 0.5f) + 1, Round((eyeXZ[k] + a) / c + 0.5f));
  }
  e.xMin = rmin[0], e.zMin = rmin[1], e.xMax = rmax[0], e.zMax = rmax[1];
  e.rowsAlongZ = std::fabs(dir.z) > std::fabs(dir.x);
  // The faces, their inward normals from their own vertices (pointing toward the pyramid's
  // inside point), and the up-facing ones.
  const std::vector<std::vector<int>> cyc = {{0, 1, 3}, {0, 2, 1}, {0, 4, 2}, {0, 3, 4}, {1, 2, 4, 3}};
  const Vector3 inside = eye + dir * (0.5f * a);
  bool upf[5];
  for (int f = 0; f < 5; f++) {
    const Vector3& p0 = pt[cyc[f][0]];
    Vector3 nrm = (pt[cyc[f][1]] - p0).CrossProduct(pt[cyc[f][2]] - p0);
    if (nrm.DotProduct(inside - p0) < 0) nrm = -nrm;
    nrm.NormalizeSize();
    upf[f] = nrm.y > 0.005f;
  }
  const int pairs[8][2] = {{0, 1}, {1, 2}, {0, 3}, {2, 3}, {3, 4}, {2, 4}, {4, 1}, {0, 4}};
  std::vector<std::pair<int, int>> edges;
  for (const auto& pr : pairs) {
    if (upf[pr[0]] == upf[pr[1]]) continue;
    const int f = upf[pr[0]] ? pr[0] : pr[1], g = f == pr[0] ? pr[1] : pr[0];
    const auto& cf = cyc[f];
    for (size_t i = 0; i < cf.size(); i++) {
      const int u = cf[i], v = cf[(i + 1) % cf.size()];
      const auto& cg = cyc[g];
      if (std::count(cg.begin(), cg.end(), u) && std::count(cg.begin(), cg.end(), v)) edges.push_back({u, v});
    }
  }
  if (edges.size() < 3) {
    *empty = true;
    return e;
  }
  std::vector<int> ring = {edges[0].first};
  int at = edges[0].second;
  while (at != ring[0] && ring.size() <= edges.size()) {
    ring.push_back(at);
    for (const auto& ed : edges) {
      if (ed.first == at) {
        at = ed.second;
        break;
      }
    }
  }
  const int m = static_cast<int>(ring.size());
  // The grown outline.
  std::vector<Vector3> grown;
  for (int i = 0; i < m; i++) {
    auto flat = [&](int k) { return Vector3(pt[ring[(k + m) % m]].x, 0, pt[ring[(k + m) % m]].z); };
    Vector3 u = flat(i) - flat(i - 1), v = flat(i) - flat(i + 1);
    u.NormalizeSize();
    v.NormalizeSize();
    const float th = std::acos(std::clamp(u.DotProduct(v), -1.0f, 1.0f));
    const float len = c * std::max(1.0f / std::max(std::sin(th / 2), 0.05f), 2.0f);
    Vector3 out = (u - v).CrossProduct(Vector3(0, 1, 0));
    out.NormalizeSize();
    grown.push_back(flat(i) + out * len);
  }
  std::vector<P2> q;
  for (const Vector3& g : grown) q.push_back(e.rowsAlongZ ? P2{g.z, g.x} : P2{g.x, g.z});
  const int rowLo = e.rowsAlongZ ? e.zMin : e.xMin, rowHi = e.rowsAlongZ ? e.zMax : e.xMax;
  int colLo = e.rowsAlongZ ? e.xMin : e.zMin, colHi = e.rowsAlongZ ? e.xMax : e.zMax;
  float qmin = 1e30f, qmax = -1e30f;
  for (const P2& p : q) qmin = std::min(qmin, p.row), qmax = std::max(qmax, p.row);
  const int r0 = Round(qmin / c - 0.5f);
  const int begin = std::max(r0, rowLo), end = std::min(Round(qmax / c + 0.5f), rowHi + 1);
  e.direction = (e.rowsAlongZ ? dir.z : dir.x) < 0 ? -1 : 1;
  if (clamp && (begin < 0 || end > n)) {
    e.baseRow = std::max(rowLo, 0);
    for (int r = e.baseRow; r <= std::min(rowHi, n - 1); r++) e.spans.push_back({std::max(colLo, 0), std::min(colHi, n - 1) + 1});
    return e;
  }
  if (clamp) colLo = std::max(colLo, 0), colHi = std::min(colHi, n - 1);
  e.baseRow = begin;
  // Each chain as its list of edges (start vertex first in ring order among the lowest).
  int s = 0;
  for (int i = 1; i < m; i++) {
    if (q[i].row / c < q[s].row / c) s = i;
  }
  const float w = 1 - 1 / c;
  struct Seg {
    int rows;
    float c0, c1;
  };
  auto segment = [&](int from, int to, bool low) {
    const float rf = q[from].row / c, rt = q[to].row / c, cf = q[from].col / c, ct2 = q[to].col / c;
    const float c0 = static_cast<float>(low ? Round(cf - w - 0.5f) : Round(cf + w));
    const float c1 = static_cast<float>(low ? Round(ct2 - w - 0.5f) : Round(ct2 + w));
    return Seg{Round(rt) - Round(rf - 0.5f), c0, c1};
  };
  const int lowStep = e.rowsAlongZ ? 1 : -1;
  // Per row: the column of each chain, the chains drawing edges from one pool of m.
  struct Side {
    int vertex, step;
    bool low;
    int left = 0;
    float col = 0, inc = 0;
  };
  Side sides[2] = {{s, lowStep, true}, {s, -lowStep, false}};
  for (Side& sd : sides) sd.col = static_cast<float>(sd.low ? Round(q[s].col / c - w - 0.5f) : Round(q[s].col / c + w));
  int pool = m;
  for (int row = r0; row < end; row++) {
    for (Side& sd : sides) {
      while (sd.left == 0 && pool > 0) {
        const int to = (sd.vertex + sd.step + m) % m;
        const Seg sg = segment(sd.vertex, to, sd.low);
        sd.vertex = to;
        pool--;
        if (sg.rows >= 1) sd.col = sg.c0, sd.inc = (sg.c1 - sg.c0) / static_cast<float>(sg.rows), sd.left = sg.rows;
      }
    }
    if (row >= begin) {
      int a0 = Round(sides[0].col - 0.5f), a1 = Round(sides[1].col + 0.5f);
      if (a0 > a1) std::swap(a0, a1);
      e.spans.push_back({std::max(a0, colLo), std::min(a1, colHi) + 1});
    }
    for (Side& sd : sides) {
      if (sd.left > 0) sd.col += sd.inc, sd.left--;
    }
  }
  return e;
}

// ---- The scene under test.

class VisibleGrid : public ::testing::Test {
protected:
  void SetUp() override {
    previous_ = TheEngine;
    TheEngine = &engine_;
    scene_ = std::make_unique<Scene>(&engine_);
  }
  void TearDown() override {
    scene_.reset();
    TheEngine = previous_;
  }
  Camera& Place(const Vector3& eye, const Vector3& dir, const Vector3& up, float cl, float ct) {
    Matrix3 o;
    o.SetDirectionAndUp(dir, up);
    Camera& cam = *scene_->GetCamera();
    cam.SetTransform(Matrix4P(o, eye));
    cam.SetPerspective(0.5f, 2000.0f, cl, ct, 2000.0f, 2000.0f, 2000.0f);
    cam.UpdateProjection(&engine_);
    return cam;
  }
  Expected Run(float a, float c, int n, bool clamp, bool* ok) {
    VisibleGridSpans spans;
    GridRect rect;
    *ok = scene_->ComputeVisibleGridSpans(a, c, n, clamp, spans, rect);
    Expected got{rect.xMin, rect.zMin, rect.xMax, rect.zMax, spans.rowsAlongZ, spans.direction, spans.baseRow, {}};
    for (int i = 0; i < spans.spans.Size(); i++) got.spans.push_back({spans.spans[i].first, spans.spans[i].end});
    // The walk covers every span once, from the camera's side.
    const int count = spans.spans.Size();
    EXPECT_EQ(spans.direction * (spans.endRow - spans.firstRow), count);
    if (count > 0) {
      EXPECT_EQ(spans.firstRow, spans.direction > 0 ? spans.baseRow : spans.baseRow + count - 1);
    }
    return got;
  }

  EngineDummy engine_;
  Engine* previous_ = nullptr;
  std::unique_ptr<Scene> scene_;
};

void ExpectSame(const Expected& want, const Expected& got) {
  EXPECT_EQ(want.xMin, got.xMin);
  EXPECT_EQ(want.zMin, got.zMin);
  EXPECT_EQ(want.xMax, got.xMax);
  EXPECT_EQ(want.zMax, got.zMax);
  EXPECT_EQ(want.rowsAlongZ, got.rowsAlongZ);
  EXPECT_EQ(want.direction, got.direction);
  EXPECT_EQ(want.baseRow, got.baseRow);
  ASSERT_EQ(want.spans.size(), got.spans.size());
  for (size_t i = 0; i < want.spans.size(); i++) {
    EXPECT_EQ(want.spans[i].first, got.spans[i].first) << "row " << want.baseRow + static_cast<int>(i);
    EXPECT_EQ(want.spans[i].end, got.spans[i].end) << "row " << want.baseRow + static_cast<int>(i);
  }
}

Vector3 Heading(float yawDegrees, float pitchDegrees) {
  const float y = yawDegrees * 0.017453292f, p = pitchDegrees * 0.017453292f;
  return Vector3(std::sin(y) * std::cos(p), std::sin(p), std::cos(y) * std::cos(p));
}

TEST_F(VisibleGrid, SpansOfChosenCamerasMatchTheIndependentComputation) {
  struct Case {
    Vector3 eye;
    float yaw, pitch;
    float cl, ct, a, c;
    int n;
    bool clamp;
  };
  const Case cases[] = {
      {{1010, 80, 990}, 0, -89.9f, 0.75f, 0.5f, 200, 50, 256, true},    // nearly straight down
      {{1000, 2, 1000}, 0, 0, 0.7f, 0.45f, 300, 50, 256, true},         // level, along +z
      {{3210, 40, 2870}, 30, -20, 0.8f, 0.55f, 900, 50, 256, true},     // oblique
      {{3210, 40, 2870}, 200, -12, 0.8f, 0.55f, 1200, 50, 256, false},  // walking toward lower z
      {{5000, 15, 4000}, -100, -5, 1.0f, 0.6f, 1500, 50, 256, true},    // rows along x, backward
      {{4100, 25, 2600}, 75, 35, 0.7f, 0.5f, 600, 12.5f, 1024, true},   // looking up: a pentagon
      {{30, 40, 20}, 225, -15, 0.75f, 0.5f, 800, 50, 256, true},        // leaves the grid: clamped
      {{30, 40, 20}, 225, -15, 0.75f, 0.5f, 800, 50, 256, false},       // the same unclamped
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << "yaw " << t.yaw << " pitch " << t.pitch << " a " << t.a);
    const Vector3 dir = Heading(t.yaw, t.pitch);
    const Vector3 upHint = std::fabs(dir.y) > 0.99f ? Vector3(0, 0, 1) : Vector3(0, 1, 0);
    const Camera& cam = Place(t.eye, dir, upHint, t.cl, t.ct);
    const Matrix3& o = cam.Orientation();
    bool empty = false;
    const Expected want = Reference(cam.Position(), o.Direction(), o.Up(), o.Aside(), t.cl, t.ct, t.a, t.c, t.n,
                                    t.clamp, &empty);
    bool ok = false;
    const Expected got = Run(t.a, t.c, t.n, t.clamp, &ok);
    EXPECT_EQ(!empty, ok);
    ExpectSame(want, got);
    EXPECT_FALSE(got.spans.empty());
  }
}

TEST_F(VisibleGrid, StraightDownIsTheFarRectangleGrownAndLimitedToTheRectangle) {
  // Far corners at x 1010 +- 100 and z 990 +- 100 (a = 200, extents 0.5): the rectangle runs
  // from floor(910 / 50) - 1 = 17 (rounded from 17.7) to ceil(1110 / 50) + 1 = 24 on x and from
  // floor(890 / 50) - 1 = 16 to ceil(1090 / 50) + 1 = 23 on z, inside the square 16..25 x
  // 15..24. The grown outline (1.41 cells out on each axis, to x 16.79 .. 23.61 in cells)
  // reaches beyond it on z, so its rows x 17..23 (ceil(23.61) = 24 ends them) each span z
  // 16..23. Rows run along x (forward has no horizontal part) and ascend.
  Place(Vector3(1010, 80, 990), Vector3(0, -1, 0), Vector3(0, 0, 1), 0.5f, 0.5f);
  GridRect rect;
  scene_->VisibleGridRect(rect, 200, 50);
  EXPECT_EQ(17, rect.xMin);
  EXPECT_EQ(16, rect.zMin);
  EXPECT_EQ(24, rect.xMax);
  EXPECT_EQ(23, rect.zMax);
  // Corners on odd multiples of the cell: x 950 .. 1150 and z 850 .. 1050 are cells 19 .. 23
  // and 17 .. 21 exactly, whose floors rne(19 - 0.5) = 18 and rne(17 - 0.5) = 16 and ceilings
  // rne(23 + 0.5) = 24 and rne(21 + 0.5) = 22 land a cell outside; so do the square's
  // (cells 17 .. 25 and 15 .. 23).
  Place(Vector3(1050, 80, 950), Vector3(0, -1, 0), Vector3(0, 0, 1), 0.5f, 0.5f);
  GridRect exact;
  scene_->VisibleGridRect(exact, 200, 50);
  EXPECT_EQ(17, exact.xMin);
  EXPECT_EQ(15, exact.zMin);
  EXPECT_EQ(25, exact.xMax);
  EXPECT_EQ(23, exact.zMax);
  Place(Vector3(1010, 80, 990), Vector3(0, -1, 0), Vector3(0, 0, 1), 0.5f, 0.5f);
  bool ok = false;
  const Expected got = Run(200, 50, 256, true, &ok);
  ASSERT_TRUE(ok);
  EXPECT_FALSE(got.rowsAlongZ);
  EXPECT_EQ(1, got.direction);
  EXPECT_EQ(17, got.baseRow);
  ASSERT_EQ(7u, got.spans.size());
  for (const Span& s : got.spans) EXPECT_EQ((Span{16, 24}), s);
}

TEST_F(VisibleGrid, LevelCameraCoversTheTriangleOfItsLowerCorners) {
  // Eye (1000, 2, 1000) looking along +z with extents 0.75 and 0.5, a = 300, cells of 50: the
  // outline is the triangle of the eye and the lower corners (775, 1300) and (1225, 1300). The
  // eye moves 2 cells back to z 900; each far corner moves by 2.236 cells (its angle is 53.13
  // degrees) to (675, 1350) and (1325, 1350). In cells the low chain runs from column 20 to
  // 13.5 and the high one from 20 to 26.5 over rows 18 .. 27; their edge columns are
  // rne(20 - 0.98 - 0.5) = 19 to rne(13.5 - 1.48) = 12 and rne(20.98) = 21 to rne(27.48) = 27,
  // 9 rows each. The rectangle (x 14..26, z 19..26) keeps rows 19 .. 26.
  Place(Vector3(1000, 2, 1000), Vector3(0, 0, 1), Vector3(0, 1, 0), 0.75f, 0.5f);
  bool ok = false;
  const Expected got = Run(300, 50, 256, true, &ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(got.rowsAlongZ);
  EXPECT_EQ(14, got.xMin);
  EXPECT_EQ(26, got.xMax);
  EXPECT_EQ(19, got.zMin);
  EXPECT_EQ(26, got.zMax);
  EXPECT_EQ(19, got.baseRow);
  // Row 18 + i: low column 19 - 7i/9, high column 21 + 6i/9, spans [rne(low - 0.5),
  // rne(high + 0.5) + 1) within x 14..26.
  std::vector<Span> want;
  for (int i = 1; i <= 8; i++) {
    const float low = 19.0f - 7.0f * static_cast<float>(i) / 9.0f;
    const float high = 21.0f + 6.0f * static_cast<float>(i) / 9.0f;
    want.push_back({std::max(Round(low - 0.5f), 14), std::min(Round(high + 0.5f), 26) + 1});
  }
  ASSERT_EQ(want.size(), got.spans.size());
  // Away from the ties of the halves, the incremental columns agree with the exact ones.
  for (size_t i = 0; i < want.size(); i++) {
    if (i == 2 || i == 5) continue;  // high column 23.0 and 25.0: exact halves after + 0.5
    EXPECT_EQ(want[i], got.spans[i]) << "row " << 19 + static_cast<int>(i);
  }
}

// The region errs on the large side: every cell under the view pyramid (seen from above, within
// the square around the camera) lies in a span, for cameras of every heading, pitch and field
// of view. Points of the pyramid are mixtures of its five points, from a fixed-seed generator.
TEST_F(VisibleGrid, EveryCellUnderTheViewLiesInASpan) {
  uint32_t seed = 12345;
  auto random = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  int missed = 0;
  for (int n = 0; n < 400; n++) {
    const Vector3 eye(2000 + random() * 3000, 2 + random() * 300, 2000 + random() * 3000);
    const float yaw = random() * 360, pitch = -85 + random() * 150;
    const float cl = 0.5f + random(), ct = 0.3f + random() * 0.7f, a = 200 + random() * 1500;
    const float c = random() < 0.5f ? 50.0f : 12.5f;
    const Camera& cam = Place(eye, Heading(yaw, pitch), Vector3(0, 1, 0), cl, ct);
    VisibleGridSpans spans;
    GridRect rect;
    ASSERT_TRUE(scene_->ComputeVisibleGridSpans(a, c, 100000, false, spans, rect));
    const Matrix3& o = cam.Orientation();
    Vector3 points[5] = {cam.Position()};
    const float sx[4] = {-1, 1, -1, 1}, sy[4] = {1, 1, -1, -1};
    for (int i = 0; i < 4; i++) points[i + 1] = eye + (o.Direction() + o.Aside() * (sx[i] * cl) + o.Up() * (sy[i] * ct)) * a;
    for (int k = 0; k < 200; k++) {
      float w[5], sum = 0;
      for (float& x : w) sum += (x = random() * random() * random());
      Vector3 p(0, 0, 0);
      for (int i = 0; i < 5; i++) p = p + points[i] * (w[i] / sum);
      if (std::fabs(p.x - eye.x) > a - 1 || std::fabs(p.z - eye.z) > a - 1) continue;
      const int x = static_cast<int>(std::floor(p.x / c)), z = static_cast<int>(std::floor(p.z / c));
      const int row = (spans.rowsAlongZ ? z : x) - spans.baseRow, column = spans.rowsAlongZ ? x : z;
      const bool in = row >= 0 && row < spans.spans.Size() && column >= spans.spans[row].first &&
                      column < spans.spans[row].end;
      if (!in && missed++ < 5) {
        ADD_FAILURE() << "eye " << eye.x << " " << eye.y << " " << eye.z << " yaw " << yaw << " pitch " << pitch
                      << " cell " << x << " " << z;
      }
    }
  }
  EXPECT_EQ(0, missed);
}

}  // namespace
