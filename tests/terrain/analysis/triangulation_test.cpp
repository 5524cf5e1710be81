#include "terrain/analysis/triangulation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

double Area(const TriPoint& a, const TriPoint& b, const TriPoint& c) {
  return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

// Whether d lies strictly inside the circle through a, b, c (counter-clockwise), in long double.
bool StrictlyInside(const TriPoint& a, const TriPoint& b, const TriPoint& c, const TriPoint& d) {
  const long double adx = a.x - d.x, ady = a.y - d.y, bdx = b.x - d.x, bdy = b.y - d.y, cdx = c.x - d.x,
                    cdy = c.y - d.y;
  const long double det = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) -
                          (bdx * bdx + bdy * bdy) * (adx * cdy - cdx * ady) +
                          (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
  return det > 1e-3L;
}

class TriangulationTest : public ::testing::Test {
protected:
  void SetUp() override { t_.Create({-100, -100}, {100, -100}, {0, 100}); }
  Triangulation t_;
};

TEST_F(TriangulationTest, AnswersTheDistanceToTheNearestEarlierVertex) {
  // The first point's nearest neighbour is a corner.
  EXPECT_FLOAT_EQ(t_.InsertSite({0, 0}), 100.0f);
  EXPECT_FLOAT_EQ(t_.InsertSite({3, 4}), 5.0f);
  EXPECT_FLOAT_EQ(t_.InsertSite({3, 6}), 2.0f);
  EXPECT_EQ(t_.Triangles().size(), 7u);
}

TEST_F(TriangulationTest, ACoincidentPointAnswersZeroAndChangesNothing) {
  t_.InsertSite({10, 10});
  const int edges = t_.EdgeCount();
  EXPECT_EQ(t_.InsertSite({10.0000004f, 10}), 0.0f);
  EXPECT_EQ(t_.InsertSite({-100, -100}), 0.0f);
  EXPECT_EQ(t_.EdgeCount(), edges);
  EXPECT_EQ(t_.Triangles().size(), 3u);
}

TEST_F(TriangulationTest, APointOnAnEdgeLeavesNoFlatTriangle) {
  t_.InsertSite({-10, 0});
  t_.InsertSite({10, 0});
  // (0, 0) lies on the edge between the two, (50, 0) on the enclosing edge (100, -100)-(0, 100).
  EXPECT_FLOAT_EQ(t_.InsertSite({0, 0}), 10.0f);
  EXPECT_FLOAT_EQ(t_.InsertSite({50, 0}), 40.0f);
  const std::vector<Triangulation::Triangle> tris = t_.Triangles();
  // 7 vertices, 4 of them on the hull: 2 x 7 - 4 - 2 triangles.
  EXPECT_EQ(tris.size(), 8u);
  for (const Triangulation::Triangle& tri : tris) {
    EXPECT_GT(Area(tri.a, tri.b, tri.c), 0.0) << tri.a.x << "," << tri.a.y << " " << tri.c.x << "," << tri.c.y;
  }
}

TEST_F(TriangulationTest, CollinearAndRepeatedInputEnds) {
  // A row of points on one line, some twice, and then a grid with points on its lines.
  float last = 0.0f;
  for (int i = 0; i < 40; i++) last = t_.InsertSite({-40.0f + 2.0f * float(i), 1.0f});
  EXPECT_FLOAT_EQ(last, 2.0f);
  EXPECT_EQ(t_.InsertSite({0, 1}), 0.0f);
  for (int i = -5; i <= 5; i++) {
    for (int j = -5; j <= 5; j++) t_.InsertSite({float(i) * 4.0f, float(j) * 4.0f + 1.0f});
  }
  for (const Triangulation::Triangle& tri : t_.Triangles()) EXPECT_GT(Area(tri.a, tri.b, tri.c), 0.0);
  // Euler: a triangulation of v vertices with 3 on the hull has 2v - 5 inner triangles.
  // 3 corners + 40 points of the row + the 121 grid points less the 11 on the row.
  EXPECT_EQ(t_.Triangles().size(), size_t(2 * (3 + 40 + 121 - 11) - 5));
}

// 10^4 random points: every answer is the brute-force distance to the nearest earlier vertex and
// the result is Delaunay (no vertex inside any triangle's circumcircle).
TEST(TriangulationRandomTest, TenThousandPointsAgreeWithBruteForceAndAreDelaunay) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coord(0.0f, 10000.0f);
  std::vector<TriPoint> points(10000);
  for (TriPoint& p : points) p = {coord(random), coord(random)};
  Triangulation t;
  const std::vector<TriPoint> corners = {{-20000, -10000}, {30000, -10000}, {5000, 30000}};
  t.Create(corners[0], corners[1], corners[2]);
  std::vector<TriPoint> earlier = corners;
  int mismatches = 0;
  for (const TriPoint& p : points) {
    double best = 1e30;
    for (const TriPoint& q : earlier) best = std::min(best, std::hypot(double(q.x) - p.x, double(q.y) - p.y));
    const float got = t.InsertSite(p);
    if (!(std::fabs(got - best) <= 1e-3 * std::max(1.0, best))) mismatches++;
    earlier.push_back(p);
  }
  EXPECT_EQ(mismatches, 0);
  const std::vector<Triangulation::Triangle> tris = t.Triangles();
  EXPECT_EQ(tris.size(), size_t(2 * earlier.size() - 5));
  // Sampled Delaunay check: every 50th triangle against every vertex.
  int violations = 0;
  for (size_t i = 0; i < tris.size(); i += 50) {
    for (const TriPoint& v : earlier) violations += StrictlyInside(tris[i].a, tris[i].b, tris[i].c, v);
  }
  EXPECT_EQ(violations, 0);
}

TEST(TriangulationRandomTest, InsertBeforeCreateAndAfterDestroyDoesNothing) {
  Triangulation t;
  EXPECT_EQ(t.InsertSite({1, 1}), 0.0f);
  t.Create({0, 0}, {10, 0}, {0, 10});
  EXPECT_GT(t.InsertSite({1, 1}), 0.0f);
  t.Destroy();
  EXPECT_EQ(t.EdgeCount(), 0);
  EXPECT_EQ(t.InsertSite({2, 2}), 0.0f);
  EXPECT_TRUE(t.Triangles().empty());
}

}  // namespace
