#pragma once

// Cloth: a grid of mass points joined by springs, fastened along its first column to a carrier
// (a flag pole, a soldier's back) and blown by gravity and wind. A flag owns one and bends its
// fabric vertices to the points when drawn.
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"

class ParamClass;

// The cloth's parameters, shared by every flag of a type. The fabric rectangle (model units)
// comes from the flag model's fabric selection; the rest from "CfgCloth" >> "flag".
struct ClothParams {
  int colPoints = 2;
  int rowPoints = 2;
  float stepSize = 0.05f;  // s
  float stretchCoef = 0.0f;
  float fricCoef = 0.0f;
  float windCoef = 0.0f;
  float gravCoef = 1.0f;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  float sizeX = 0.5f;
  float sizeY = 0.5f;

  // Reads the configured keys; a point count below 2 (which would leave no spacing between
  // points) becomes 2 with a report line naming the class.
  void Load(const ParamClass& cls);
  // The same clamp for values set directly.
  void ClampPointCounts(const char* className);
};

struct ClothPoint {
  Vector3 position;  // world
  Vector3 velocity;
  Vector3 normal;
};

class Cloth {
public:
  // Grids of up to this many points step without taking heap memory.
  static constexpr int kStackPoints = 4096;

  // Sizes the grid from the parameters and resets it to the rest shape.
  void Init(const ClothParams& params, const Matrix4P& transform, const Vector3& velocity);
  // The rest shape: the fabric rectangle placed by the transform, every point moving with the
  // carrier's velocity.
  void Reset(const ClothParams& params, const Matrix4P& transform, const Vector3& velocity);
  // One step of dt seconds to the carrier's new transform and velocity under the wind (world,
  // m/s). Importance 0 simulates dt, 1 half of it, 2 or more one sub-step. Out of the camera's
  // view distance, and always on a dedicated server, the cloth only keeps the rest shape.
  void Step(const ClothParams& params, const Matrix4P& transform, const Vector3& velocity, float dt,
            const Vector3& wind, int importance);
  // The physics of Step without the view test (callers that decided already).
  void Simulate(const ClothParams& params, const Matrix4P& transform, const Vector3& velocity, float dt,
                const Vector3& wind, int importance);

  // The point or normal nearest to the fabric coordinates (0..1 along columns and rows).
  const Vector3& PointAt(float u, float v) const { return points_[NearestIndex(u, v)].position; }
  const Vector3& NormalAt(float u, float v) const { return points_[NearestIndex(u, v)].normal; }

  int Cols() const { return cols_; }
  int Rows() const { return rows_; }
  ClothPoint& Point(int row, int col) { return points_[row * cols_ + col]; }
  const ClothPoint& Point(int row, int col) const { return points_[row * cols_ + col]; }
  const Matrix4P& AnchorTransform() const { return anchorTransform_; }
  const Vector3& AnchorVelocity() const { return anchorVelocity_; }

private:
  int NearestIndex(float u, float v) const;
  void LimitStretch(float dx, const Vector3& carrierVelocity);
  void Substep(const ClothParams& params, Vector3* forces, float length, const Vector3& wind, float dx, float dy);

  AutoArray<ClothPoint> points_;
  int cols_ = 0;
  int rows_ = 0;
  Vector3 anchorVelocity_;
  Matrix4P anchorTransform_ = M4Identity;
};
