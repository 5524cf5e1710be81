// The overdraw estimate: boxes tested one after another against the coverage grid, checked
// cell by cell and count by count against an independent rasteriser written here from the
// grid's rules (faces facing away found from world-space planes, Sutherland-Hodgman clipping in
// the order 1, 2, 4, 8, 32, 16, each column's rows from closed-form 16.16 edge heights,
// coverage saturating at 5), and the edge cases of an empty, a full and a saturated screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "render/overdraw.hpp"
#include "render_base/camera.hpp"

namespace {

// ---- The independent rasteriser.

struct RefHistogram {
  int counts[6] = {};
  int total = 0;
};

struct RefGrid {
  uint8_t cells[64][32] = {};
};

struct View {
  Vector3 eye, aside, up, dir;
  float cl, ct, far;
};

using Poly = std::vector<Vector3>;

float PlaneValue(int bit, const Vector3& v, float near, float far) {
  if (bit == 1) return v.z - near;
  if (bit == 2) return far - v.z;
  if (bit == 4) return v.x + v.z;   // left: x >= -z
  if (bit == 8) return v.z - v.x;   // right: x <= z
  if (bit == 32) return v.y + v.z;  // bottom: y >= -z
  return v.z - v.y;                 // 16, top: y <= z
}

Poly RefClip(Poly poly, float near, float far, int mask) {
  for (int bit : {1, 2, 4, 8, 32, 16}) {
    if (!(mask & bit) || poly.empty()) continue;
    Poly out;
    for (size_t i = 0; i < poly.size(); i++) {
      const Vector3& s = poly[(i + poly.size() - 1) % poly.size()];
      const Vector3& e = poly[i];
      const float ds = PlaneValue(bit, s, near, far), de = PlaneValue(bit, e, near, far);
      if ((de >= 0) != (ds >= 0)) out.push_back(s + (e - s) * (ds / (ds - de)));
      if (de >= 0) out.push_back(e);
    }
    poly = out;
  }
  return poly;
}

int64_t Ceil16(int64_t v) { return (v + 0xFFFF) >> 16; }

// The height in 16.16 of the edge a -> b at column c, as an edge walker taking the edge at
// ceil(Xa) and stepping one slope per column has it.
bool EdgeAt(const std::vector<int64_t>& X, const std::vector<int64_t>& Y, int a, int b, int64_t c, int64_t* y) {
  if (!(Ceil16(X[a]) <= c && c < Ceil16(X[b]))) return false;
  const int64_t dx = X[b] - X[a];
  const int64_t s = std::llrintf(static_cast<float>(Y[b] - Y[a]) / static_cast<float>(dx) * 65536.0f);
  const int64_t c0 = Ceil16(X[a]);
  *y = Y[a] + (((c0 * 65536 - X[a]) * s) >> 16) + (c - c0) * s;
  return true;
}

void RefRasterize(const Poly& p, RefGrid& grid, RefHistogram& h) {
  const int n = static_cast<int>(p.size());
  if (n < 3) return;
  std::vector<int64_t> X(n), Y(n);
  int s = 0, last = 0;
  for (int i = 0; i < n; i++) {
    X[i] = std::llrintf((p[i].x + 1.0f) * 32.0f * 65536.0f);
    Y[i] = std::llrintf((p[i].y + 1.0f) * 16.0f * 65536.0f);
    if (X[i] < X[s]) s = i;
    if (X[i] > X[last]) last = i;
  }
  for (int64_t c = std::max<int64_t>(0, Ceil16(X[s])); c < std::min<int64_t>(64, Ceil16(X[last])); c++) {
    int64_t low = 0, high = 0;
    bool haveLow = false, haveHigh = false;
    for (int k = 0; k < n && !haveLow; k++) haveLow = EdgeAt(X, Y, (s + k) % n, (s + k + 1) % n, c, &low);
    for (int k = 0; k < n && !haveHigh; k++) haveHigh = EdgeAt(X, Y, (s - k + n) % n, (s - k - 1 + 2 * n) % n, c, &high);
    if (!haveLow || !haveHigh) continue;
    const int64_t first = std::max<int64_t>(0, Ceil16(low)), end = std::min<int64_t>(32, Ceil16(high));
    for (int64_t r = first; r < end; r++) {
      uint8_t& cell = grid.cells[c][r];
      h.counts[cell]++;
      h.total++;
      if (cell < 5) cell++;
    }
  }
}

constexpr int kFaces[6][4] = {{0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}, {0, 4, 6, 2}, {1, 3, 7, 5}};
const Vector3 kNormals[6] = {{0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}};

// The box test; returns how many faces face away from the camera.
int RefBox(const View& v, const Vector3& mn, const Vector3& mx, const Matrix4P& t, int mask, RefGrid& grid,
           RefHistogram& h) {
  h = RefHistogram();
  Vector3 corner[8];
  for (int i = 0; i < 8; i++) {
    corner[i] = t * Vector3((i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z);
  }
  int used = 0;
  for (int f = 0; f < 6; f++) {
    // The face's plane in world space: the camera lies on its inner side.
    const Vector3 normal = t.Rotate(kNormals[f]);
    const Vector3 onFace = corner[kFaces[f][0]];
    if (!(normal.DotProduct(onFace - v.eye) > 0)) continue;
    used++;
    Poly poly;
    for (int k = 0; k < 4; k++) {
      const Vector3 d = corner[kFaces[f][k]] - v.eye;
      poly.push_back(Vector3(d.DotProduct(v.aside) / v.cl, d.DotProduct(v.up) / v.ct, d.DotProduct(v.dir)));
    }
    if (mask != 0) poly = RefClip(poly, 0.01f, v.far, mask);
    if (poly.size() < 3) continue;
    for (Vector3& q : poly) q.x /= q.z, q.y /= q.z;
    RefRasterize(poly, grid, h);
  }
  return used;
}

// ---- The grid under test.

class Overdraw : public ::testing::Test {
protected:
  void SetUp() override {
    grid_.Create();
    Place(Vector3(0, 2, 0), Vector3(0.1f, -0.15f, 1), 0.75f, 0.5f);
  }
  void TearDown() override { grid_.Free(); }
  void Place(const Vector3& eye, const Vector3& dir, float cl, float ct) {
    Matrix3 o;
    o.SetDirectionAndUp(dir, Vector3(0, 1, 0));
    camera_.SetTransform(Matrix4P(o, eye));
    camera_.SetPerspective(0.2f, 800.0f, cl, ct, 800.0f, 800.0f, 800.0f);
    camera_.UpdateProjection(nullptr);
    view_ = View{eye, o.Aside(), o.Up(), o.Direction(), cl, ct, 800.0f};
  }
  // Tests the box in both and compares the histograms and then the whole grid.
  int Both(const Vector3& mn, const Vector3& mx, const Matrix4P& t, int mask, OverdrawHistogram* out = nullptr) {
    OverdrawHistogram got;
    OverdrawBox(camera_, mn, mx, t, grid_, got, mask);
    RefHistogram want;
    const int used = RefBox(view_, mn, mx, t, mask, ref_, want);
    for (int i = 0; i < 6; i++) EXPECT_EQ(want.counts[i], got.counts[i]) << "level " << i;
    EXPECT_EQ(want.total, got.total);
    int differing = 0;
    for (int x = 0; x < 64; x++) {
      for (int y = 0; y < 32; y++) differing += grid_.At(x, y) != ref_.cells[x][y];
    }
    EXPECT_EQ(0, differing);
    if (out) *out = got;
    return used;
  }

  Camera camera_;
  View view_;
  OverdrawGrid grid_;
  RefGrid ref_;
};

Matrix4P Placed(float yaw, const Vector3& at, float scale = 1.0f) {
  Matrix3 o;
  o.SetDirectionAndUp(Vector3(std::sin(yaw), 0, std::cos(yaw)), Vector3(0, 1, 0));
  return Matrix4P(o * scale, at);
}

TEST_F(Overdraw, BoxesAfterOneAnotherMatchTheIndependentRasteriser) {
  struct Box {
    Vector3 mn, mx;
    Matrix4P t;
    int mask;
  };
  const Box boxes[] = {
      {{-2, 0, -2}, {2, 3, 2}, Placed(0.3f, {1, 0, 25}), 0},
      {{-2, 0, -2}, {2, 3, 2}, Placed(0.3f, {1, 0, 25}), 0},     // the same again: one more level
      {{-5, 0, -1}, {5, 8, 1}, Placed(-0.7f, {-6, 0, 30}), 63},  // crossing the left side
      {{-1, 0, -1}, {1, 1.5f, 1}, Placed(1.1f, {0.5f, 0, 4}), 63},
      {{-30, 0, -3}, {30, 12, 3}, Placed(0.05f, {0, 0, 60}), 63},  // wider than the view
      {{-3, -1, -3}, {3, 25, 3}, Placed(0.8f, {8, 0, 15}, 1.5f), 63},
      {{-1, 0, -1}, {1, 2, 1}, Placed(0.0f, {0, 1, 1.0f}), 63},  // through the near plane
      {{-2, 0, -2}, {2, 3, 2}, Placed(0.3f, {1, 0, 25}), 0},
  };
  for (const Box& b : boxes) Both(b.mn, b.mx, b.t, b.mask);
  // Something was drawn, and some cells are covered more than once.
  int covered = 0, twice = 0;
  for (int x = 0; x < 64; x++) {
    for (int y = 0; y < 32; y++) covered += grid_.At(x, y) > 0, twice += grid_.At(x, y) > 1;
  }
  EXPECT_GT(covered, 200);
  EXPECT_GT(twice, 50);
}

TEST_F(Overdraw, ASecondIdenticalObjectFindsTheFirstsCoverage) {
  const Matrix4P t = Placed(0.0f, {0, 0, 20});
  OverdrawHistogram first, second;
  Both({-2, 0, -1}, {2, 3, 1}, t, 0, &first);
  // Seen from the front, the five faces behind the front one face away; each cell the first
  // box covers was uncovered when its first face reached it.
  EXPECT_GT(first.counts[0], 0);
  EXPECT_EQ(first.total, first.counts[0] + first.counts[1]);
  Both({-2, 0, -1}, {2, 3, 1}, t, 0, &second);
  // The cells only one face covered are found at 1 by the second box.
  EXPECT_EQ(first.counts[0] - first.counts[1], second.counts[1]);
  EXPECT_EQ(0, second.counts[0]);
  EXPECT_EQ(first.total, second.total);
}

TEST_F(Overdraw, CoverageSaturatesAtFive) {
  const Matrix4P t = Placed(0.0f, {0, 0, 20});
  OverdrawHistogram h;
  for (int i = 0; i < 8; i++) Both({-2, 0, -1}, {2, 3, 1}, t, 63, &h);
  // The eighth test finds every cell it covers at the top level.
  EXPECT_GT(h.total, 0);
  EXPECT_EQ(h.total, h.counts[5]);
  for (int x = 0; x < 64; x++) {
    for (int y = 0; y < 32; y++) EXPECT_LE(grid_.At(x, y), 5);
  }
}

TEST_F(Overdraw, ACameraInsideABoxSeesAllSixFacesAcrossTheScreen) {
  OverdrawHistogram h;
  EXPECT_EQ(6, Both({-10, -10, -10}, {10, 10, 10}, Matrix4P(M3Identity, Vector3(0, 2, 0)), 63, &h));
  EXPECT_GE(h.total, 2048);
  for (int x = 0; x < 64; x++) {
    for (int y = 0; y < 32; y++) EXPECT_GE(grid_.At(x, y), 1) << x << "," << y;
  }
}

TEST_F(Overdraw, ABoxBehindTheCameraCountsNothing) {
  OverdrawHistogram h;
  Both({-2, 0, -2}, {2, 3, 2}, Placed(0.2f, {0, 0, -15}), 1, &h);
  EXPECT_EQ(0, h.total);
  for (int i = 0; i < 6; i++) EXPECT_EQ(0, h.counts[i]);
}

TEST_F(Overdraw, AFaceBeyondTheScreenCoversEveryCellOnce) {
  ViewPolygon quad;
  quad.count = 4;
  // Counter-clockwise seen from the camera, far wider and taller than the view.
  quad.vertices[0] = Vector3(-50, -50, 10);
  quad.vertices[1] = Vector3(50, -50, 10);
  quad.vertices[2] = Vector3(50, 50, 10);
  quad.vertices[3] = Vector3(-50, 50, 10);
  OverdrawHistogram h;
  OverdrawPolygon(quad, h, 63, grid_, 800.0f);
  EXPECT_EQ(2048, h.total);
  EXPECT_EQ(2048, h.counts[0]);
  // Wound the other way it covers nothing.
  std::swap(quad.vertices[1], quad.vertices[3]);
  OverdrawPolygon(quad, h, 63, grid_, 800.0f);
  EXPECT_EQ(0, h.total);
}

TEST_F(Overdraw, ClippingTakesThePlanesInTheirOrderAndOnlyThoseAsked) {
  // A quad crossing all six planes.
  const Poly quad = {Vector3(-40, -30, 5), Vector3(40, -25, 12), Vector3(35, 35, 26), Vector3(-8, 40, -2)};
  for (int mask : {63, 1, 4 | 8, 32 | 16, 2 | 4 | 32}) {
    SCOPED_TRACE(mask);
    ViewPolygon p;
    p.count = 4;
    for (int i = 0; i < 4; i++) p.vertices[i] = quad[i];
    ClipPolygonToView(p, 0.01f, 20.0f, mask);
    const Poly want = RefClip(quad, 0.01f, 20.0f, mask);
    ASSERT_EQ(static_cast<int>(want.size()), p.count);
    for (int i = 0; i < p.count; i++) {
      EXPECT_EQ(want[i].x, p.vertices[i].x);
      EXPECT_EQ(want[i].y, p.vertices[i].y);
      EXPECT_EQ(want[i].z, p.vertices[i].z);
    }
  }
}

}  // namespace
