/*
 * Turns occluder edges into screen heights per column and answers whether outlines lie under them.
 * Edges are brought into camera space, clipped to the view wedge, projected and split by column: a
 * fully crossed column is raised at once, a partly crossed one collects spans that Finish joins.
 * Three rows form a ring: adding raises the current row, Finish copies it into the next, and tests
 * read the row completed by the Finish before the latest. Adding takes the lower height and
 * testing the higher one, so a doubtful case stays visible.
 */
#include "world/frame/horizon_buffer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kNone = -std::numeric_limits<float>::max();
// Segments are widened by this much on both sides, in columns, so that a segment ending exactly
// on a column edge still touches the column.
constexpr float kWiden = 1e-4f;
constexpr float kColumnsPerUnit = HorizonBuffer::kColumns / 2.0f;

bool ValidColumn(int c) { return c >= 0 && c < HorizonBuffer::kColumns; }

// Column coordinates of a screen segment, ordered and widened. False for a vertical segment.
struct ColumnRange {
  float u0, u1;  // ordered column coordinates
  float h0, h1;  // heights at u0 and u1
  int first;     // first whole column: the first integer at or above u0
  int last;      // last partial column: the integer part of u1

  bool Set(const HorizonPoint& a, const HorizonPoint& b) {
    u0 = (a.x + 1.0f) * kColumnsPerUnit;
    u1 = (b.x + 1.0f) * kColumnsPerUnit;
    h0 = a.y;
    h1 = b.y;
    if (!(u0 != u1)) return false;  // vertical (or not a number): no column extent
    if (u0 > u1) {
      std::swap(u0, u1);
      std::swap(h0, h1);
    }
    u0 -= kWiden;
    u1 += kWiden;
    // Taken before the cut below: a segment from column -100 to 100 with heights 0 to 1 still
    // gives about 0.75 at column 50.
    base = u0;
    span = u1 - u0;
    // Far outside the view the column numbers would not fit an int; the heights still follow
    // the whole segment, only the walked columns are cut to just outside 0..63.
    const float edge = static_cast<float>(HorizonBuffer::kColumns) + 2.0f;
    u0 = std::clamp(u0, -2.0f, edge);
    u1 = std::clamp(u1, -2.0f, edge);
    // Columns 3.2 to 5.6 give first 4 and last 5: 4 is whole, 3 and 5 are partial. Columns 3.2 to
    // 3.7 give first 4 and last 3, which marks a segment inside one column.
    first = static_cast<int>(std::ceil(u0));
    last = static_cast<int>(std::floor(u1));
    return true;
  }
  // The segment's height at a column coordinate within [u0, u1].
  float HeightAt(float u) const {
    if (span <= 0.0f) return std::min(h0, h1);
    const float t = std::clamp((u - base) / span, 0.0f, 1.0f);
    return h0 + (h1 - h0) * t;
  }
  float base = 0.0f;
  float span = 0.0f;
};

}  // namespace

HorizonBuffer::HorizonBuffer() { Reset(Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 0.0f, 0.0f), 1.0f); }

void HorizonBuffer::Reset(const Vector3& direction, const Vector3& position, float scale) {
  for (SpanList& list : spans_) list.Resize(0);
  ring_ = 0;
  bandCounter_ = 0;
  for (auto& row : horizons_) std::fill(std::begin(row), std::end(row), kNone);
  lowest_ = previousLowest_ = kNone;
  Matrix4P frame;
  frame.SetDirectionAndUp(direction, Vector3(0.0f, 1.0f, 0.0f));
  frame.SetPosition(position);
  Matrix4P inverse;
  inverse.SetInvertRotation(frame);
  Matrix3 squeeze;
  // A scale of 2 brings camera x = 4 at depth 2 to x = 2, right on the wedge's edge; a scale of
  // zero or less leaves x as it is.
  squeeze.SetDiagonal(scale > 0.0f ? 1.0f / scale : 1.0f, 1.0f, 1.0f);
  worldToCamera_.SetMultiply(Matrix4P(squeeze, Vector3(0.0f, 0.0f, 0.0f)), inverse);
  // The cached object transform contains the old camera, so it has to be dropped here.
  lastObject_ = nullptr;
}

// Start and end are fractions of the column's width. A span no higher than the column's present
// height could not raise it and is dropped.
void HorizonBuffer::AddSpan(int column, float start, float end, float height) {
  if (!ValidColumn(column) || horizons_[ring_][column] >= height) return;
  spans_[column].Add(Span{std::clamp(start, 0.0f, 1.0f), std::clamp(end, 0.0f, 1.0f), height, bandCounter_});
}

void HorizonBuffer::AddSegment(const HorizonPoint& a, const HorizonPoint& b) {
  // Every column already stands at lowest_ or above, so a segment wholly below it raises nothing.
  if (a.y < lowest_ && b.y < lowest_) return;
  ColumnRange r;
  if (!r.Set(a, b)) return;
  if (r.last < r.first) {
    // Within one column: a span at the lower end's height.
    const int c = r.last;
    AddSpan(c, r.u0 - static_cast<float>(c), r.u1 - static_cast<float>(c), std::min(r.h0, r.h1));
    return;
  }
  float* row = horizons_[ring_];
  // The partial first column.
  if (static_cast<float>(r.first) > r.u0) {
    const int c = r.first - 1;
    // A span has one flat height, so the lower end is used and the edge never claims more than it
    // covers. From 3.2 on, column 3 gets the span 0.2 to 1.
    AddSpan(c, r.u0 - static_cast<float>(c), 1.0f, std::min(r.HeightAt(r.u0), r.HeightAt(static_cast<float>(r.first))));
  }
  // Whole columns are raised at once.
  for (int c = r.first; c < r.last; c++) {
    if (!ValidColumn(c)) continue;
    const float h = std::min(r.HeightAt(static_cast<float>(c)), r.HeightAt(static_cast<float>(c + 1)));
    if (row[c] < h) row[c] = h;
  }
  // The partial last column.
  if (r.u1 > static_cast<float>(r.last)) {
    const int c = r.last;
    AddSpan(c, 0.0f, r.u1 - static_cast<float>(c), std::min(r.HeightAt(static_cast<float>(c)), r.HeightAt(r.u1)));
  }
}

void HorizonBuffer::Finish() {
  const int raised = ring_;
  ring_ = (ring_ + 1) % kRows;
  float lowestColumn = std::numeric_limits<float>::max();
  for (int c = 0; c < kColumns; c++) {
    float height = horizons_[raised][c];
    SpanList& list = spans_[c];
    if (list.Size() > 0) {
      // Chain of spans covering the column from 0 to 1, always taking the highest span that
      // covers the point reached; the chain's lowest height is covered everywhere.
      float at = 0.0f;
      float chain = std::numeric_limits<float>::max();
      // Each pass advances, since the chosen span ends beyond the point reached. Spans 0 to 0.6 at
      // height 0.3 and 0.5 to 1 at 0.2 give a chain of height 0.2; a gap leaves the column as it
      // was.
      while (at < 1.0f) {
        int best = -1;
        for (int s = 0; s < list.Size(); s++) {
          const Span& span = list[s];
          if (span.start <= at && span.end > at && (best < 0 || span.height > list[best].height)) best = s;
        }
        if (best < 0) break;
        chain = std::min(chain, list[best].height);
        at = list[best].end;
      }
      if (at >= 1.0f && chain > height) height = chain;
      // Goes backwards so that deleting does not disturb the indices still to visit. A span of
      // band 5 is still chained in the Finish of band 8 and then deleted, as 8 - 5 is above 2.
      for (int s = list.Size() - 1; s >= 0; s--) {
        if (list[s].height <= height || bandCounter_ - list[s].band > 2) list.Delete(s);
      }
    }
    horizons_[raised][c] = height;
    // The next band builds on everything raised so far, so column heights never fall before a
    // Reset.
    horizons_[ring_][c] = height;
    lowestColumn = std::min(lowestColumn, height);
  }
  // Stays one Finish behind lowest_, which matches it to the row that tests read.
  previousLowest_ = lowest_;
  lowest_ = std::max(lowestColumn, lowest_);
  bandCounter_++;
}

bool HorizonBuffer::IsSegmentHidden(const HorizonPoint& a, const HorizonPoint& b) const {
  if (a.y < previousLowest_ && b.y < previousLowest_) return true;
  ColumnRange r;
  if (!r.Set(a, b)) return true;
  const float* row = horizons_[TestRow()];
  const int firstColumn = static_cast<int>(std::floor(r.u0));
  for (int c = firstColumn; c <= r.last; c++) {
    if (!ValidColumn(c)) return false;
    const float from = std::max(r.u0, static_cast<float>(c));
    const float to = std::min(r.u1, static_cast<float>(c + 1));
    // The higher end within the column is compared, so the column must cover all of that part;
    // equal height counts as hidden.
    const float highest = std::max(r.HeightAt(from), r.HeightAt(to));
    if (!(row[c] >= highest)) return false;
  }
  return true;
}

// Points exactly on a plane count as outside. A point behind the camera can get several bits: x =
// 0, z = -1 gives all three, 7.
uint8_t HorizonBuffer::Outcode(const Vector3& p) {
  uint8_t code = 0;
  if (p.z <= 1.0f) code |= kBehindNear;
  if (p.x >= p.z) code |= kRightOfView;
  if (p.x <= -p.z) code |= kLeftOfView;
  return code;
}

// Moves the ends in place, possibly even when the answer is false. The near plane comes first and
// later cuts lie between the moved ends, so z stays at about 1 or more for the division in
// Project.
bool HorizonBuffer::ClipSegment(Vector3& a, Vector3& b) {
  // Signed distances to the three planes, positive inside.
  auto clip = [&a, &b](float da, float db) {
    if (da < 0.0f && db < 0.0f) return false;
    if (da < 0.0f) {
      // With a.z = 0 and b.z = 4 the near distances are -1 and 3, so a moves a quarter of the way,
      // to z = 1.
      a = a + (b - a) * (da / (da - db));
    } else if (db < 0.0f) {
      b = b + (a - b) * (db / (db - da));
    }
    return true;
  };
  if (!clip(a.z - 1.0f, b.z - 1.0f)) return false;
  if (!clip(a.z - a.x, b.z - b.x)) return false;
  return clip(a.z + a.x, b.z + b.x);
}

void HorizonBuffer::AddClipped(Vector3 a, Vector3 b) {
  if (!ClipSegment(a, b)) return;
  AddSegment(Project(a), Project(b));
}

void HorizonBuffer::UpdateObjectTransform(const void* object, const Matrix4P& objectTransform) {
  // Only the pointer is compared, so an object's transform must not change between consecutive
  // calls for it within a frame. A null object is recomputed on every call.
  if (object != nullptr && object == lastObject_) return;
  objectToCamera_.SetMultiply(worldToCamera_, objectTransform);
  lastObject_ = object;
}

void HorizonBuffer::AddModelEdges(const void* object, const Matrix4P& objectTransform, const Vector3* vertices,
                                  int vertexCount, const int32_t* edges, int edgeCount) {
  if (!vertices || vertexCount <= 0 || !edges || edgeCount <= 0) return;
  UpdateObjectTransform(object, objectTransform);
  AutoArray<Vector3, MemAllocLocal<Vector3, kModelVertices>> points;
  AutoArray<uint8_t, MemAllocLocal<uint8_t, kModelVertices>> codes;
  points.Resize(vertexCount);
  codes.Resize(vertexCount);
  for (int i = 0; i < vertexCount; i++) {
    points[i] = objectToCamera_.TransformPoint(vertices[i]);
    codes[i] = Outcode(points[i]);
  }
  for (int e = 0; e < edgeCount; e++) {
    const int32_t i = edges[2 * e];
    const int32_t j = edges[2 * e + 1];
    if (i < 0 || j < 0 || i >= vertexCount || j >= vertexCount) continue;
    if (codes[i] & codes[j]) continue;
    if ((codes[i] | codes[j]) == 0) {
      AddSegment(Project(points[i]), Project(points[j]));
    } else {
      AddClipped(points[i], points[j]);
    }
  }
}

void HorizonBuffer::AddPolyline(const Vector3* points, int count) {
  if (!points || count < 2) return;
  AutoArray<uint8_t, MemAllocLocal<uint8_t, kPolylinePoints>> codes;
  codes.Resize(count);
  uint8_t all = 0xff;
  for (int i = 0; i < count; i++) {
    codes[i] = Outcode(points[i]);
    all &= codes[i];
  }
  // A bit still set is shared by all points, so the whole line lies outside one plane.
  if (all) return;
  for (int i = 0; i + 1 < count; i++) {
    if ((codes[i] | codes[i + 1]) == 0) {
      AddSegment(Project(points[i]), Project(points[i + 1]));
    } else if ((codes[i] & codes[i + 1]) == 0) {
      AddClipped(points[i], points[i + 1]);
    }
  }
}

bool HorizonBuffer::IsCameraSegmentHidden(const Vector3& a, const Vector3& b) const {
  return IsSegmentHidden(Project(a), Project(b));
}

bool HorizonBuffer::IsBoxHidden(float xMin, float xMax, float zMin, float zMax, float top) const {
  const Vector3 corners[4] = {ToCamera(Vector3(xMin, top, zMin)), ToCamera(Vector3(xMax, top, zMin)),
                              ToCamera(Vector3(xMax, top, zMax)), ToCamera(Vector3(xMin, top, zMax))};
  for (const Vector3& c : corners) {
    // Nothing is clipped here: one corner outside the wedge makes the whole box count as visible.
    if (c.z < 1.0f || std::fabs(c.x) > c.z) return false;
  }
  for (int i = 0; i < 4; i++) {
    if (!IsCameraSegmentHidden(corners[i], corners[(i + 1) % 4])) return false;
  }
  return true;
}

bool HorizonBuffer::IsObjectHidden(const void* object, const Matrix4P& objectTransform, const Vector3& boxMin,
                                   const Vector3& boxMax) {
  const Vector3 centre = ToCamera(objectTransform.Position());
  if (centre.z < 1.0f || std::fabs(centre.x) > centre.z) return false;
  const HorizonPoint screen = Project(centre);
  const int column = static_cast<int>(std::floor((screen.x + 1.0f) * kColumnsPerUnit));
  // A cheap first look: if the object's origin shows above the horizon, the corners need not be
  // transformed.
  if (!ValidColumn(column) || !(horizons_[TestRow()][column] >= screen.y)) return false;
  UpdateObjectTransform(object, objectTransform);
  const float top = boxMax.y;
  const Vector3 corners[4] = {objectToCamera_.TransformPoint(Vector3(boxMin.x, top, boxMin.z)),
                              objectToCamera_.TransformPoint(Vector3(boxMax.x, top, boxMin.z)),
                              objectToCamera_.TransformPoint(Vector3(boxMax.x, top, boxMax.z)),
                              objectToCamera_.TransformPoint(Vector3(boxMin.x, top, boxMax.z))};
  // A corner behind the near limit has no screen position: such an object is never hidden.
  for (const Vector3& c : corners) {
    if (c.z < 1.0f) return false;
  }
  for (int i = 0; i < 4; i++) {
    if (!IsCameraSegmentHidden(corners[i], corners[(i + 1) % 4])) return false;
  }
  return true;
}
