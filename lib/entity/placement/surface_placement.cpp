// Fitting objects to the slope under them (Object::PlaceOnSurface, Object::AlignToLandscape).

#include <cmath>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/object.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/model_names.hpp"

namespace {

// Tilts objects to the terrain by shearing them vertically, so that x, z and upright edges stay as
// they were. The placement comes from a text property of the geometry level or, failing that, from
// the model's flags. It decides how a gradient is taken from the terrain: at the model origin,
// along one object axis, or through up to three land-contact points. Both Object methods then put
// the shear on top of the orientation and choose a new y, each with its own rule for which height
// is kept.
enum class Placement { kNone, kSlope, kSlopeX, kSlopeZ, kSlopeLandContact };

// Below these the contact points give no plane (two points at one x, z; three in a line).
constexpr float kDegenerateSpan2 = 1e-8f;
// Compared with a determinant that is twice the area of the triangle in x, z, so heights play no
// part in it.
constexpr float kDegenerateArea = 1e-6f;

Placement ReadPlacement(const LODShape& shape) {
  const Shape* geometry = shape.GeometryLevel();
  if (!geometry) return Placement::kNone;
  const PlacementTexts& texts = GetPlacementTexts();
  const char* v = geometry->GetProperty(texts.placement).CStr();
  if (!v) return Placement::kNone;
  // The match is exact, case included. An unknown text gives kNone like a missing one, so the
  // callers still try the model's flags.
  if (std::strcmp(v, "slope") == 0) return Placement::kSlope;
  if (std::strcmp(v, "slopex") == 0) return Placement::kSlopeX;
  if (std::strcmp(v, "slopez") == 0) return Placement::kSlopeZ;
  if (std::strcmp(v, "slopelandcontact") == 0) return Placement::kSlopeLandContact;
  return Placement::kNone;
}

// Bits 8 to 11 of the model's special flags ask for the slope placement.
bool FlaggedForSlope(const LODShape& shape) { return (shape.Special() & 0xF00) == 0x800; }

enum class GradientResult { kOk, kNoPoints, kTooMany };

// The gradient of the placement at the model origin o; for the land-contact placement the world
// position of the first contact point too.
GradientResult PlacementGradient(const LandscapeSurface& land, const LODShape& shape, Placement placement,
                                 const Matrix4P& t, const Vector3& o, float& dX, float& dZ, Vector3& q1World,
                                 int& count) {
  dX = dZ = 0.0f;
  if (placement != Placement::kSlopeLandContact) {
    float gx, gz;
    land.SurfaceY(o.x, o.z, &gx, &gz);
    if (placement == Placement::kSlope) {
      dX = gx;
      dZ = gz;
    } else {
      const Vector3& axis = placement == Placement::kSlopeX ? t.Orientation().Aside() : t.Orientation().Direction();
      // Only the part of the gradient along the object's own axis is kept. With the axis (1, 0, 0)
      // and a gradient of 0.2 in x and 0.5 in z, s is 0.2 and the result is dX = 0.2, dZ = 0: the
      // object stays level across that axis.
      const float s = axis.x * gx + axis.z * gz;
      dX = axis.x * s;
      dZ = axis.z * s;
    }
    return GradientResult::kOk;
  }
  const int index = shape.FindLandContactLevel();
  const Shape* level = index >= 0 ? shape.GetLevelLocked(index) : nullptr;
  count = level && level->GetData() ? level->NVertices() : 0;
  if (count == 0) return GradientResult::kNoPoints;
  if (count > 3) return GradientResult::kTooMany;
  float x[3], z[3], h[3];
  for (int i = 0; i < count; i++) {
    const Vector3 w = t.TransformPoint(level->Pos(i));
    // Set for the land-contact placement alone; the callers read it only under that placement.
    if (i == 0) q1World = w;
    x[i] = w.x;
    z[i] = w.z;
    h[i] = land.SurfaceY(w.x, w.z, nullptr, nullptr);
  }
  // A single contact point matches neither branch and leaves the gradient at zero.
  if (count == 2) {
    const float ddx = x[0] - x[1], ddz = z[0] - z[1];
    const float span2 = ddx * ddx + ddz * ddz;
    // Two points over one spot give no slope: the object is not sheared.
    if (span2 <= kDegenerateSpan2) return GradientResult::kOk;
    // The slope runs along the line between the points and is zero across it. Points 2 apart in x
    // with heights differing by 1 give span2 = 4, k = 0.25 and dX = 0.5.
    const float k = (h[0] - h[1]) / span2;
    dX = ddx * k;
    dZ = ddz * k;
  } else if (count == 3) {
    const float det = (x[2] - x[1]) * (z[0] - z[1]) - (x[0] - x[1]) * (z[2] - z[1]);
    // Three points in a line span no plane: the object is not sheared.
    if (std::fabs(det) <= kDegenerateArea) return GradientResult::kOk;
    // Solves for the plane through the three terrain heights, with point 1 as the base. With point
    // 1 at (0, 0) and height 0, point 0 at (1, 0) and 0.2, and point 2 at (0, 1) and 0.5, det is
    // -1, dX is 0.2 and dZ is 0.5.
    const float inv = 1.0f / det;
    dX = -((h[0] - h[1]) * (z[2] - z[1]) - (z[0] - z[1]) * (h[2] - h[1])) * inv;
    dZ = -((x[0] - x[1]) * (h[2] - h[1]) - (x[2] - x[1]) * (h[0] - h[1])) * inv;
  }
  return GradientResult::kOk;
}

// S: (x, y, z) -> (x, y + dX x + dZ z, z).
Matrix3 Shear(float dX, float dZ) { return Matrix3(Vector3(1.0f, dX, 0.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, dZ, 1.0f)); }

}  // namespace

bool Object::PlaceOnSurface(const LandscapeSurface& landscape, Matrix4P& transform) {
  LODShape* shape = GetShape();
  if (!shape) return false;
  Placement placement = ReadPlacement(*shape);
  if (placement == Placement::kNone) {
    if (GetKind() == KindPrimary) {
      // The flag test needs bit 11 set and bits 8 to 10 clear: 0x800 passes, 0x900 does not.
      if (!FlaggedForSlope(*shape) || shape->ModelKind() == 1) return false;
    } else {
      if (!FlaggedForSlope(*shape) || shape->ModelKind() == 2) return false;
      shape->SetModelKind(0);
    }
    placement = Placement::kSlope;
  }
  const Vector3 c = shape->BoundingCenter();
  const Vector3 o = transform.TransformPoint(-c);
  float dX, dZ;
  Vector3 q1World;
  int count = 0;
  switch (PlacementGradient(landscape, *shape, placement, transform, o, dX, dZ, q1World, count)) {
    case GradientResult::kNoPoints:
      ReportMessage("Placement slopelandcontact failed on model %s. Missing landcontact or no points in it.",
                    shape->GetName().CStr() ? shape->GetName().CStr() : "");
      return false;
    case GradientResult::kTooMany:
      ReportMessage("Placement slopelandcontact failed on model %s. Too many (%d) points in landcontact.",
                    shape->GetName().CStr() ? shape->GetName().CStr() : "", count);
      return false;
    case GradientResult::kOk:
      break;
  }
  // The shear is added to whatever orientation came in, so a transform that already carries it
  // would be tilted twice.
  const Matrix3 sr = Shear(dX, dZ) * transform.Orientation();
  Vector3 p = transform.Position();
  if (placement == Placement::kSlopeLandContact) {
    const Shape* level = shape->GetLevelLocked(shape->FindLandContactLevel());
    const float h1 = landscape.SurfaceY(q1World.x, q1World.z, nullptr, nullptr);
    const float above = o.y - landscape.SurfaceY(o.x, o.z, nullptr, nullptr);
    // Puts the first contact point as high above its terrain as the model origin was above its own
    // before the shear.
    p.y = h1 + above - (sr * level->Pos(0)).y;
  } else {
    // Shearing moves the origin, which lies at -c, so y makes up for it. With c = (2, 0, 0), no
    // rotation, dX = 0.1 and a position y of 5, the offset's y is -0.2 and p.y becomes 5.2.
    p.y = o.y - (sr * (-c)).y;
  }
  transform.SetOrientation(sr);
  transform.SetPosition(p);
  return true;
}

void Object::AlignToLandscape(const LandscapeSurface& landscape, Matrix4P& transform, float& height) const {
  LODShape* shape = GetShape();
  if (!shape) return;
  Placement placement = ReadPlacement(*shape);
  const Vector3 c = shape->BoundingCenter();
  const Vector3 o = transform.TransformPoint(-c);
  // The same choice as in PlaceOnSurface, but the model kind is left unchanged.
  if (placement == Placement::kNone && FlaggedForSlope(*shape) &&
      shape->ModelKind() != (GetKind() == KindPrimary ? 1 : 2)) {
    placement = Placement::kSlope;
  }
  if (placement == Placement::kNone) {
    // The only path that writes height; on the others the caller's value stays.
    height = o.y - landscape.SurfaceY(o.x, o.z, nullptr, nullptr);
    return;
  }
  float dX, dZ;
  Vector3 q1World;
  int count = 0;
  if (PlacementGradient(landscape, *shape, placement, transform, o, dX, dZ, q1World, count) != GradientResult::kOk) {
    return;
  }
  const Matrix3 sr = Shear(dX, dZ) * transform.Orientation();
  Vector3 p = transform.Position();
  if (placement == Placement::kSlopeLandContact) {
    // The first contact point's height above the terrain is kept, now measured at the origin.
    const float above = q1World.y - landscape.SurfaceY(q1World.x, q1World.z, nullptr, nullptr);
    p.y = landscape.SurfaceY(o.x, o.z, nullptr, nullptr) + above - (sr * (-c)).y;
  } else {
    p.y = o.y - (sr * (-c)).y;
  }
  transform.SetOrientation(sr);
  transform.SetPosition(p);
}
