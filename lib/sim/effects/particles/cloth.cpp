/*
 * Simulates a flag-like grid of points as springs under gravity and wind, with column 0 pinned to
 * a moving carrier. Init sizes the grid and must come first; Step then either puts the cloth back
 * to its rest shape or passes on to Simulate. Simulate cuts the time into sub-steps, and in each
 * one moves the pinned column, limits the stretch and integrates the forces. The carrier's last
 * transform and velocity are kept between calls so that the next step can blend from them.
 */
#include "sim/effects/particles/cloth.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/diagnostics/app_state.hpp"
#include "config/tree/param_entry.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/math_utils.hpp"
#include "entity/drawing/draw_services.hpp"
#include "entity/entity_services.hpp"

namespace {

// Below this squared length a vector counts as zero; the inverse length used then.
constexpr float kClothTiny2 = 1.0000001e-6f;
// About 1/sqrt(kClothTiny2), so the inverse length stays finite and does not jump where the two
// cases meet.
constexpr float kClothTinyInverse = 999.99994f;

Vector3 BlendVector(const Vector3& from, const Vector3& to, float fromWeight, float toWeight) {
  return from * fromWeight + to * toWeight;
}

// Blends the 12 elements one by one, without making the axes unit length again: halfway through a
// 90-degree turn an axis is about 0.71 long. The last sub-step has weights 0 and 1 and so lands on
// the new transform itself.
Matrix4P BlendTransform(const Matrix4P& from, const Matrix4P& to, float fromWeight, float toWeight) {
  Matrix4P result;
  for (int i = 0; i < 12; i++) result.SetElement(i, from.Element(i) * fromWeight + to.Element(i) * toWeight);
  return result;
}

}  // namespace

// An absent colPoints or rowPoints leaves the current value. The offset and size of the fabric are
// not read here and must be set separately.
void ClothParams::Load(const ParamClass& cls) {
  const ParamEntryPtr cols = cls.FindEntry("colPoints");
  const ParamEntryPtr rows = cls.FindEntry("rowPoints");
  if (cols.NotNull()) colPoints = cols->GetInt();
  if (rows.NotNull()) rowPoints = rows->GetInt();
  stepSize = ReadConfigFloat(cls, "stepSize", stepSize);
  stretchCoef = ReadConfigFloat(cls, "stretchCoef", stretchCoef);
  fricCoef = ReadConfigFloat(cls, "fricCoef", fricCoef);
  windCoef = ReadConfigFloat(cls, "windCoef", windCoef);
  gravCoef = ReadConfigFloat(cls, "gravCoef", gravCoef);
  ClampPointCounts(cls.GetName().CStr());
}

void ClothParams::ClampPointCounts(const char* className) {
  if (colPoints >= 2 && rowPoints >= 2) return;
  // Reported before the clamp, so that the message shows the configured numbers.
  ReportMessage("Cloth %s: colPoints %d, rowPoints %d, at least 2 used", className ? className : "", colPoints,
                rowPoints);
  colPoints = std::max(colPoints, 2);
  rowPoints = std::max(rowPoints, 2);
}

// The grid keeps its own cols_ and rows_. Changing the point counts in the parameters later has no
// effect until Init runs again, although the other parameters are read afresh at each step.
void Cloth::Init(const ClothParams& params, const Matrix4P& transform, const Vector3& velocity) {
  cols_ = std::max(params.colPoints, 2);
  rows_ = std::max(params.rowPoints, 2);
  points_.Resize(cols_ * rows_);
  Reset(params, transform, velocity);
}

void Cloth::Reset(const ClothParams& params, const Matrix4P& transform, const Vector3& velocity) {
  // Spacing is size over gaps, not points: 0.5 m with 6 columns gives 0.1 m. Init's minimum of 2
  // keeps the divisor above zero.
  const float dx = params.sizeX / static_cast<float>(cols_ - 1);
  const float dy = params.sizeY / static_cast<float>(rows_ - 1);
  const Vector3 normal = transform.Rotate(Vector3(1.0f, 0.0f, 0.0f));
  for (int i = 0; i < rows_; i++) {
    for (int j = 0; j < cols_; j++) {
      ClothPoint& p = Point(i, j);
      p.position = transform * Vector3(params.offsetX + j * dx, params.offsetY + i * dy, 0.0f);
      p.velocity = velocity;
      p.normal = normal;
    }
  }
  // The next Simulate blends from these, so after a jump of the carrier a Reset keeps the cloth
  // from being dragged across the distance.
  anchorTransform_ = transform;
  anchorVelocity_ = velocity;
}

// Rounds to the nearest column and row: with 5 columns, u = 0.4 gives 1.6 and so column 2.
// Coordinates outside 0..1 end on the border. The grid must have been sized, since with no columns
// the clamp's bounds would be reversed.
int Cloth::NearestIndex(float u, float v) const {
  const int col = std::clamp(static_cast<int>(std::lround(u * static_cast<float>(cols_ - 1))), 0, cols_ - 1);
  const int row = std::clamp(static_cast<int>(std::lround(v * static_cast<float>(rows_ - 1))), 0, rows_ - 1);
  return row * cols_ + col;
}

// Walks each row outward from the pinned column, so every point is measured from a neighbour
// already corrected. With dx = 0.1 a link is brought to between 0.09 and 0.11 long. Only links
// along a row are limited; those between rows are left to the springs.
void Cloth::LimitStretch(float dx, const Vector3& carrierVelocity) {
  const float maxLength = 1.1f * dx;
  const float minLength = 0.9f * dx;
  for (int i = 0; i < rows_; i++) {
    for (int j = 1; j < cols_; j++) {
      ClothPoint& p = Point(i, j);
      const Vector3& previous = Point(i, j - 1).position;
      const Vector3 d = p.position - previous;
      const float d2 = d.SquareSize();
      if (d2 > maxLength * maxLength) {
        // Coincident points are left alone by both branches, as they give no direction to move
        // along.
        p.position = previous + d * (maxLength * InvSqrtFast(d2));
      } else if (d2 < minLength * minLength && d2 > 0.0f) {
        p.position = previous + d * (minLength * InvSqrtFast(d2));
      }
      // The speed cap of 10 m/s is relative to the carrier, so a flag on a fast vehicle is not
      // held back by it.
      const Vector3 relative = p.velocity - carrierVelocity;
      const float r2 = relative.SquareSize();
      if (r2 > 100.0f) p.velocity = carrierVelocity + relative * (10.0f * InvSqrtFast(r2));
    }
  }
}

void Cloth::Substep(const ClothParams& params, Vector3* forces, float length, const Vector3& wind, float dx,
                    float dy) {
  // Springs to the right, below, and the two diagonals: each pair once.
  static constexpr struct {
    // Offsets to the second point of a spring. The negative row covers the other diagonal, and the
    // range test on qi skips it in the first row.
    int col, row;
    float weight;
  } kNeighbours[] = {{1, 0, 1.0f}, {0, 1, 1.0f}, {1, 1, 0.5f}, {1, -1, 0.5f}};
  for (const auto& n : kNeighbours) {
    const float restLength = std::sqrt((n.row * dy) * (n.row * dy) + (n.col * dx) * (n.col * dx));
    const float limit = 20.0f * restLength;
    for (int i = 0; i < rows_; i++) {
      const int qi = i + n.row;
      if (qi < 0 || qi >= rows_) continue;
      for (int j = 0; j + n.col < cols_; j++) {
        const int pIndex = i * cols_ + j;
        const int qIndex = qi * cols_ + j + n.col;
        const ClothPoint& p = points_[pIndex];
        const ClothPoint& q = points_[qIndex];
        const Vector3 d = q.position - p.position;
        const float d2 = d.SquareSize();
        const float inverse = d2 > kClothTiny2 ? InvSqrtFast(d2) : kClothTinyInverse;
        // d2 * inverse is the current length, so x is the stretch beyond rest, positive when too
        // long. A spring of rest length 0.1 never counts as stretched by more than 2, which bounds
        // the force after a violent move.
        const float x = std::clamp(d2 * inverse - restLength, -limit, limit);
        const Vector3 f =
            (q.velocity - p.velocity) * (params.fricCoef * n.weight) + d * (params.stretchCoef * x * inverse * n.weight);
        // Equal and opposite forces: a stretched spring pulls p towards q and q towards p, and the
        // friction term evens out their velocities.
        forces[pIndex] += f;
        forces[qIndex] -= f;
      }
    }
  }
  const int count = cols_ * rows_;
  for (int k = 0; k < count; k++) {
    const ClothPoint& p = points_[k];
    const Vector3 r = wind - p.velocity;
    const float r2 = r.SquareSize();
    // Wind acts along the air's motion relative to the point, scaled by how squarely it meets the
    // surface: full when face-on, none when edge-on. The normals date from the end of the previous
    // Simulate or Reset.
    if (r2 > kClothTiny2) forces[k] += r * (params.windCoef * std::fabs(p.normal.DotProduct(r * InvSqrtFast(r2))));
  }
  for (int i = 0; i < rows_; i++) {
    // Starts at column 1 because column 0 follows the carrier. Forces serve directly as
    // accelerations, without a mass.
    for (int j = 1; j < cols_; j++) {
      ClothPoint& p = Point(i, j);
      const Vector3& a = forces[i * cols_ + j];
      const Vector3 v = p.velocity;
      p.velocity = v + a * length;
      // Uses the old velocity plus half the change, which is exact for a constant acceleration
      // over the sub-step.
      p.position += (v + a * (length * 0.5f)) * length;
    }
  }
}

void Cloth::Step(const ClothParams& params, const Matrix4P& transform, const Vector3& velocity, float dt,
                 const Vector3& wind, int importance) {
  const float viewDistance = GEntityServices().ObjectViewDistance();
  const bool inView =
      (transform.Position() - GObjectDrawServices().CameraPosition()).SquareSize() <= viewDistance * viewDistance;
  // Resetting also refreshes the stored carrier state, so a cloth coming back into view starts
  // from rest at its present place.
  if (!inView || IsDedicatedServer()) {
    Reset(params, transform, velocity);
    return;
  }
  Simulate(params, transform, velocity, dt, wind, importance);
}

void Cloth::Simulate(const ClothParams& params, const Matrix4P& transform, const Vector3& velocity, float dt,
                     const Vector3& wind, int importance) {
  const int count = cols_ * rows_;
  if (count <= 0) return;
  // Raw storage: every force is written before it is read, so the buffer is not cleared.
  alignas(Vector3) unsigned char stackForces[kStackPoints * sizeof(Vector3)];
  std::unique_ptr<Vector3[]> heapForces;
  Vector3* forces = reinterpret_cast<Vector3*>(stackForces);
  if (count > kStackPoints) {
    heapForces = std::make_unique<Vector3[]>(static_cast<size_t>(count));
    forces = heapForces.get();
  }
  const float dx = params.sizeX / static_cast<float>(cols_ - 1);
  const float dy = params.sizeY / static_cast<float>(rows_ - 1);
  // Only the simulated time shrinks with importance. The blend below still takes the carrier all
  // the way to its new transform.
  const float total = importance <= 0 ? dt : importance == 1 ? dt * 0.5f : params.stepSize;
  const float gravity = params.gravCoef * -9.8066f;
  float remaining = total;
  while (remaining > 0.0f) {
    // With stepSize 0.05 a step of 0.12 s runs as 0.05, 0.05 and 0.02, and the carrier blend
    // reaches about 0.42, 0.83 and 1.
    const float length = std::min(params.stepSize, remaining);
    for (int k = 0; k < count; k++) forces[k] = Vector3(0.0f, gravity, 0.0f);
    remaining -= length;
    // A step shorter than its sub-step (or a sub-step of no length) would never end.
    if (length <= 0.0f) break;
    const float elapsed = total - remaining;
    const float fromWeight = remaining / total;
    const float toWeight = elapsed / total;
    const Vector3 anchorVelocity = BlendVector(anchorVelocity_, velocity, fromWeight, toWeight);
    const Matrix4P anchor = BlendTransform(anchorTransform_, transform, fromWeight, toWeight);
    for (int i = 0; i < rows_; i++) {
      ClothPoint& p = Point(i, 0);
      // The pinned column is placed before LimitStretch, which measures the rest of each row from
      // it.
      p.position = anchor * Vector3(params.offsetX, params.offsetY + i * dy, 0.0f);
      p.velocity = anchorVelocity;
      forces[i * cols_] = Vector3(0.0f, 0.0f, 0.0f);
    }
    LimitStretch(dx, velocity);
    Substep(params, forces, length, wind, dx, dy);
  }
  // The last integration may have overstretched links again, so they are limited once more before
  // the normals are taken.
  LimitStretch(dx, velocity);
  for (int i = 0; i < rows_; i++) {
    for (int j = 0; j < cols_; j++) {
      // Neighbour indices are held inside the grid, so border points use a one-sided difference.
      // Where the cross product nearly vanishes, as in a folded patch, world up stands in for the
      // normal.
      const Vector3& left = Point(i, std::max(j - 1, 0)).position;
      const Vector3& right = Point(i, std::min(j + 1, cols_ - 1)).position;
      const Vector3& down = Point(std::min(i + 1, rows_ - 1), j).position;
      const Vector3& up = Point(std::max(i - 1, 0), j).position;
      const Vector3 n = (left - right).CrossProduct(down - up);
      const float n2 = n.SquareSize();
      Point(i, j).normal = n2 > kClothTiny2 ? n * InvSqrtFast(n2) : Vector3(0.0f, 1.0f, 0.0f);
    }
  }
  anchorTransform_ = transform;
  anchorVelocity_ = velocity;
}
