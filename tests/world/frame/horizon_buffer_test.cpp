#include "world/frame/horizon_buffer.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr float kNone = -std::numeric_limits<float>::max();

// Screen x of a column coordinate u (columns are 1/32 of the x range wide).
float X(float u) { return u / 32.0f - 1.0f; }

class HorizonBufferTest : public ::testing::Test {
protected:
  // A camera at the origin looking along +z, no horizontal squeeze.
  void SetUp() override { h_.Reset(Vector3(0, 0, 1), Vector3(0, 0, 0), 1.0f); }
  // A horizon at height y over the whole view, finished twice so that tests see it.
  void FullHorizon(float y) {
    h_.AddSegment({-1.0f, y}, {1.0f, y});
    h_.Finish();
    h_.Finish();
  }
  HorizonBuffer h_;
};

TEST_F(HorizonBufferTest, NothingIsHiddenAfterReset) {
  EXPECT_FALSE(h_.IsSegmentHidden({-0.5f, -1000.0f}, {0.5f, -1000.0f}));
  EXPECT_FALSE(h_.IsBoxHidden(-1, 1, 10, 11, -50));
  for (int c = 0; c < HorizonBuffer::kColumns; c++) EXPECT_EQ(h_.ColumnHeight(h_.TestRow(), c), kNone);
}

TEST_F(HorizonBufferTest, TestsSeeABandOnlyAfterTheFollowingFinish) {
  h_.AddSegment({-1.0f, 0.2f}, {1.0f, 0.2f});
  // Whole columns are raised in the current row at once.
  EXPECT_FLOAT_EQ(h_.ColumnHeight(h_.CurrentRow(), 0), 0.2f);
  EXPECT_FLOAT_EQ(h_.ColumnHeight(h_.CurrentRow(), 63), 0.2f);
  EXPECT_FALSE(h_.IsSegmentHidden({-0.5f, 0.1f}, {0.5f, 0.1f}));
  h_.Finish();
  EXPECT_FALSE(h_.IsSegmentHidden({-0.5f, 0.1f}, {0.5f, 0.1f}));  // still the empty horizon
  EXPECT_FLOAT_EQ(h_.Lowest(), 0.2f);
  h_.Finish();
  EXPECT_TRUE(h_.IsSegmentHidden({-0.5f, 0.1f}, {0.5f, 0.1f}));
  EXPECT_TRUE(h_.IsSegmentHidden({-0.5f, 0.2f}, {0.5f, 0.2f}));   // at the horizon counts as under it
  EXPECT_FALSE(h_.IsSegmentHidden({-0.5f, 0.1f}, {0.5f, 0.3f}));  // rises above it
  EXPECT_EQ(h_.BandCounter(), 2);
}

TEST_F(HorizonBufferTest, SegmentHiddenOnlyWhereEveryTouchedColumnCoversIt) {
  // A sloped occluder: height 1 at the left edge down to 0 at the right edge.
  h_.AddSegment({-1.0f, 1.0f}, {1.0f, 0.0f});
  h_.Finish();
  h_.Finish();
  struct Case {
    HorizonPoint a, b;
    bool hidden;
  };
  const Case cases[] = {
      {{-0.9f, 0.5f}, {-0.8f, 0.5f}, true},     // left, under the slope
      {{0.8f, 0.5f}, {0.9f, 0.5f}, false},      // right, above the slope
      {{-0.9f, 0.5f}, {0.9f, 0.5f}, false},     // crosses both
      {{0.3f, 0.0f}, {0.3f, 5.0f}, true},       // vertical: no column extent
      {{-1.5f, 0.5f}, {-0.5f, 0.5f}, false},    // touches columns left of the view
      {{-1.5f, -1.0f}, {-0.5f, -1.0f}, true},   // below the lowest column: hidden at once
      {{0.0f, -3.0f}, {0.5f, -2.0f}, true},     // below every column
  };
  for (const Case& c : cases) {
    EXPECT_EQ(h_.IsSegmentHidden(c.a, c.b), c.hidden) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
  }
}

TEST_F(HorizonBufferTest, SpansThatCoverAColumnTogetherRaiseItToTheLowerHeight) {
  // Column 10: [0, 0.6) at height 5, then [0.5, 1) at height 3.
  h_.AddSegment({X(10.0f), 5.0f}, {X(10.6f), 5.0f});
  h_.AddSegment({X(10.5f), 3.0f}, {X(11.0f), 3.0f});
  EXPECT_EQ(h_.ColumnHeight(h_.CurrentRow(), 10), kNone);  // partial columns wait for the finish
  EXPECT_EQ(h_.SpanCount(10), 2);
  h_.Finish();
  EXPECT_FLOAT_EQ(h_.ColumnHeight(0, 10), 3.0f);
  EXPECT_FLOAT_EQ(h_.ColumnHeight(h_.CurrentRow(), 10), 3.0f);
  // Spans not above the new height are gone.
  EXPECT_EQ(h_.SpanCount(10), 1);
}

TEST_F(HorizonBufferTest, ASpanThatCoversPartOfAColumnLeavesItUnchanged) {
  h_.AddSegment({X(10.0f), 5.0f}, {X(10.6f), 5.0f});
  h_.Finish();
  EXPECT_EQ(h_.ColumnHeight(0, 10), kNone);
  EXPECT_EQ(h_.SpanCount(10), 1);
  // Kept for two more bands, then dropped.
  h_.Finish();
  h_.Finish();
  EXPECT_EQ(h_.SpanCount(10), 1);
  h_.Finish();
  EXPECT_EQ(h_.SpanCount(10), 0);
}

TEST_F(HorizonBufferTest, ModelEdgesAreClippedAtTheNearLimitAndBehindItAddNothing) {
  const Vector3 behind[] = {Vector3(-5, 1, 0.2f), Vector3(5, 1, 0.5f)};
  const int32_t edge[] = {0, 1};
  h_.AddModelEdges(&behind, M4Identity, behind, 2, edge, 1);
  for (int c = 0; c < HorizonBuffer::kColumns; c++) {
    EXPECT_EQ(h_.ColumnHeight(h_.CurrentRow(), c), kNone) << c;
    EXPECT_EQ(h_.SpanCount(c), 0) << c;
  }
  // From behind the near limit and left of the view to in front of it: clipped to the left
  // edge of the view and to z >= 1, so the raised columns start at column 0.
  const Vector3 crossing[] = {Vector3(-5, 1, 0.5f), Vector3(5, 1, 10)};
  h_.AddModelEdges(&crossing, M4Identity, crossing, 2, edge, 1);
  EXPECT_GT(h_.ColumnHeight(h_.CurrentRow(), 1), kNone);
  EXPECT_GT(h_.ColumnHeight(h_.CurrentRow(), 40), kNone);
  // The far end projects to x = 0.5 (column 48), beyond which nothing is raised.
  EXPECT_EQ(h_.ColumnHeight(h_.CurrentRow(), 50), kNone);
  EXPECT_GE(h_.ColumnHeight(h_.CurrentRow(), 47), 0.1f);
  // Nearer parts of the edge are higher on the screen.
  EXPECT_GT(h_.ColumnHeight(h_.CurrentRow(), 5), h_.ColumnHeight(h_.CurrentRow(), 40));
}

TEST_F(HorizonBufferTest, EdgesNamingMissingVerticesAreSkipped) {
  const Vector3 v[] = {Vector3(-5, 1, 10), Vector3(5, 1, 10)};
  const int32_t edges[] = {0, 7, -1, 1, 0, 1};
  h_.AddModelEdges(&v, M4Identity, v, 2, edges, 3);
  EXPECT_FLOAT_EQ(h_.ColumnHeight(h_.CurrentRow(), 32), 0.1f);
}

TEST_F(HorizonBufferTest, ClipSegmentAgainstTheThreePlanes) {
  struct Case {
    Vector3 a, b;
    bool kept;
  };
  const Case cases[] = {
      {Vector3(0, 0, 0.5f), Vector3(0, 0, 0.9f), false},  // behind the near limit
      {Vector3(5, 0, 2), Vector3(6, 0, 3), false},        // right of the view
      {Vector3(-5, 0, 2), Vector3(-6, 0, 3), false},      // left of the view
      {Vector3(0, 0, 0.5f), Vector3(0, 0, 3), true},
      {Vector3(-4, 0, 2), Vector3(4, 0, 2), true},
  };
  for (const Case& c : cases) {
    Vector3 a = c.a, b = c.b;
    ASSERT_EQ(HorizonBuffer::ClipSegment(a, b), c.kept);
    if (!c.kept) continue;
    for (const Vector3& p : {a, b}) {
      EXPECT_GE(p.z, 1.0f - 1e-5f);
      EXPECT_LE(p.x, p.z + 1e-5f);
      EXPECT_GE(p.x, -p.z - 1e-5f);
    }
  }
}

TEST_F(HorizonBufferTest, BoxesAndObjectsUnderTheHorizon) {
  // Screen height 0.5 covers everything whose top lies below half its depth.
  FullHorizon(0.5f);
  EXPECT_TRUE(h_.IsBoxHidden(-1, 1, 10, 12, 2));
  EXPECT_FALSE(h_.IsBoxHidden(-1, 1, 10, 12, 8));    // its top rises above the horizon
  EXPECT_FALSE(h_.IsBoxHidden(-1, 1, 0.5f, 12, 0));  // a corner behind the near limit
  EXPECT_FALSE(h_.IsBoxHidden(-30, 1, 10, 12, 0));   // a corner outside the view

  Matrix4P place(M3Identity, Vector3(0, 0, 20));
  int object = 0;
  EXPECT_TRUE(h_.IsObjectHidden(&object, place, Vector3(-1, 0, -1), Vector3(1, 3, 1)));
  EXPECT_FALSE(h_.IsObjectHidden(&object, place, Vector3(-1, 0, -1), Vector3(1, 15, 1)));
  Matrix4P high(M3Identity, Vector3(0, 15, 20));  // its place itself is above the horizon
  int other = 0;
  EXPECT_FALSE(h_.IsObjectHidden(&other, high, Vector3(-1, -20, -1), Vector3(1, -14, 1)));
  Matrix4P behind(M3Identity, Vector3(0, 0, 0.5f));
  int third = 0;
  EXPECT_FALSE(h_.IsObjectHidden(&third, behind, Vector3(-1, 0, -1), Vector3(1, 0, 1)));
}

TEST_F(HorizonBufferTest, HorizontalScaleWidensTheView) {
  // With a scale of 2 a point at x = 2z lies on the right edge of the view.
  h_.Reset(Vector3(0, 0, 1), Vector3(0, 0, 0), 2.0f);
  const Vector3 p = h_.ToCamera(Vector3(20, 0, 10));
  EXPECT_FLOAT_EQ(p.x, 10.0f);
  EXPECT_FLOAT_EQ(p.z, 10.0f);
  EXPECT_EQ(HorizonBuffer::Outcode(p), HorizonBuffer::kRightOfView);
}

TEST_F(HorizonBufferTest, PolylineOfTerrainRaisesTheColumnsItCrosses) {
  // A ridge 10 m ahead, 1 m high, across the whole view.
  const Vector3 ridge[] = {Vector3(-20, 1, 10), Vector3(0, 1, 10), Vector3(20, 1, 10)};
  h_.AddPolyline(ridge, 3);
  EXPECT_FLOAT_EQ(h_.ColumnHeight(h_.CurrentRow(), 0), 0.1f);
  EXPECT_FLOAT_EQ(h_.ColumnHeight(h_.CurrentRow(), 63), 0.1f);
  // All points behind the near limit: nothing.
  HorizonBuffer other;
  const Vector3 behind[] = {Vector3(-1, 1, 0.5f), Vector3(1, 1, 0.5f)};
  other.AddPolyline(behind, 2);
  EXPECT_EQ(other.ColumnHeight(other.CurrentRow(), 32), kNone);
}

}  // namespace
