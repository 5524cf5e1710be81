// What a model derives as a whole once its levels are read: boxes, centring, hint summary,
// colours, armour, shadow offset, mass and inertia, and the baking of a transform.

#include <cmath>
#include <cstdlib>

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/lod_shape.hpp"
#include "model/geometry/roadway_faces.hpp"

namespace {

const RStringCT kEmpty;

float ParseNumber(const RStringCT& text) {
  return static_cast<float>(std::strtod(text.CStr(), nullptr));
}

// The level's point count: the points as the file stored them when it keeps a point-to-vertex
// map, else its vertices.
int PointCount(Shape& level) {
  const int mapped = level.PointToVertexMap().Size();
  return mapped > 0 ? mapped : level.NVertices();
}

Vector3 PointPosition(Shape& level, int point) {
  AutoArray<int16_t>& map = level.PointToVertexMap();
  const int v = map.Size() > 0 ? map[point] : point;
  return v >= 0 && v < level.NVertices() ? level.Pos(v) : Vector3();
}

}  // namespace

void LODShape::ClearForLoad() {
  nLods_ = 0;
  for (Ref<ShapeRef>& level : levels_) level.Free();
  boundingSphere_ = geometrySphere_ = 0.0f;
  andHints_ = orHints_ = 0;
  aimingCenter_ = Vector3();
  color_ = colorTop_ = 0xFF000000u;
  viewDensity_ = -100.0f;
  min_ = max_ = visualMin_ = visualMax_ = Vector3();
  boundingCenter_ = boundingCenterLoaded_ = geometryCenter_ = centerOfMass_ = Vector3();
  invInertia_.SetIdentity();
  inertia_.SetIdentity();
  autoCenter_ = true;
  lockCenter_ = false;
  mass_ = 0.0f;
  invMass_ = 1e10f;
  memory_ = geometry_ = geometryFire_ = geometryView_ = kNone;
  geometryViewPilot_ = geometryViewGunner_ = geometryViewCargo_ = kNone;
  landContact_ = roadway_ = paths_ = hitpoints_ = shadowVolume_ = shadowBuffer_ = wreck_ = kNone;
  shadowVolumeCount_ = shadowBufferCount_ = 0;
  canOcclude_ = canBeOccluded_ = false;
  mapType_ = 22;
  skeleton_.Free();
  massPoints_.Clear();
  hasCrownBox_ = false;
  occluderEdges_.Clear();
  roadwayFaces_.Free();
  for (Ref<ConvexComponents>& set : convex_) set.Free();
  convex_[kGeomComponents] = new ConvexComponents;
  convex_[kViewComponents] = new ConvexComponents;
  convex_[kFireComponents] = new ConvexComponents;
}

void LODShape::OffsetLevel(int level, const Vector3& offset) {
  Shape* shape = GetLevelLocked(level);
  if (!shape) return;
  shape->OffsetBounds(offset);
  for (Ref<ProxyObject>& proxy : shape->Proxies()) {
    proxy->transform.SetPosition(proxy->transform.Position() - offset);
    proxy->UpdateInverse();
  }
}

void LODShape::ShiftLevelVertices(int level, const Vector3& offset) {
  Shape* shape = GetLevelLocked(level);
  if (!shape || !shape->GetData()) return;
  for (int v = 0; v < shape->NVertices(); v++) shape->SetPos(v) -= offset;
  for (ShapeKeyframe& frame : shape->Keyframes()) {
    for (Vector3& p : frame.points) p -= offset;
  }
}

void LODShape::CalculateMinMax(bool recalcLevels) {
  if (recalcLevels) {
    for (int i = 0; i < nLods_; i++) {
      if (Shape* shape = GetLevelLocked(i)) shape->RecalculateBounds();
    }
  }
  min_ = Vector3(1e10f, 1e10f, 1e10f);
  max_ = Vector3(-1e10f, -1e10f, -1e10f);
  for (int i = 0; i < nLods_; i++) {
    const Shape* shape = GetLevelLocked(i);
    if (!shape) continue;
    min_.SaturateMin(shape->Min());
    max_.SaturateMax(shape->Max());
  }
  UpdateVisualBox();
  CalculateBoundingSphere(true);
}

void LODShape::CalculateBoundingSphere(bool recalcRadius) {
  Vector3 offset;
  if (!lockCenter_) {
    if (autoCenter_ && nLods_ > 0) {
      offset = (min_ + max_) * 0.5f;
      const Shape* first = GetLevelLocked(0);
      if (first && (first->AndHint() & 0x100u) && (first->Special() & 0x2u)) offset.y = 0.0f;
    } else {
      offset = -boundingCenter_;
    }
  }
  const float size = std::sqrt(offset.SquareSize());
  if (offset.SquareSize() < 1e-10f && boundingSphere_ > 0.0f) {
    if (recalcRadius) boundingSphere_ = CalculateRadius();
    else boundingSphere_ += size;
    return;
  }
  boundingCenter_ += offset;
  min_ -= offset;
  max_ -= offset;
  visualMin_ -= offset;
  visualMax_ -= offset;
  aimingCenter_ -= offset;
  for (int i = 0; i < nLods_; i++) {
    Shape* shape = GetLevelLocked(i);
    if (!shape) continue;
    const bool locked = shape->LockGeometry();
    ShiftLevelVertices(i, offset);
    OffsetLevel(i, offset);
    if (locked) shape->UnlockGeometry();
  }
  if (recalcRadius) boundingSphere_ = CalculateRadius();
  else boundingSphere_ += size;
  if (offset != Vector3()) {
    for (Ref<ConvexComponents>& set : convex_) {
      if (set) set->SetValid(false);
    }
    if (hasCrownBox_) {
      crownMin_ -= offset;
      crownMax_ -= offset;
    }
  }
  if (offset.SquareSize() > 0.01f) {
    for (int i = 0; i < nLods_; i++) {
      Shape* shape = GetLevelLocked(i);
      if (shape && shape->FacePlanes().Size() > 0) shape->CalculatePlanes(false);
    }
  }
}

void LODShape::CalculateFlagsAndColour() {
  uint32_t andHints = ~0u, orHints = 0;
  for (int i = 0; i < nLods_; i++) {
    ShapeUsed level = LevelLocked(i);
    if (level.IsNull()) continue;
    andHints &= level->AndHint();
    orHints |= level->OrHint();
  }
  andHints_ = andHints;
  orHints_ = orHints;
  if (const Shape* first = GetLevelLocked(0)) {
    color_ = first->Color();
    colorTop_ = first->ColorTop();
  }
  const long double a = static_cast<long double>(color_ >> 24);
  const long double d = 1.0L - a / 255.0L * 1.5L;
  viewDensity_ = d > 0.01L ? static_cast<float>(6.0L * std::log(d)) : -10.0f;
}

const RStringCT& LODShape::GetNamedProperty(const char* name) const {
  if (const Shape* geometry = GeometryLevel()) return geometry->GetProperty(name);
  if (const Shape* first = GetLevelLocked(0)) return first->GetProperty(name);
  LogMessage("No geometry and no shape");
  return kEmpty;
}

const RStringCT& LODShape::GetNamedPropertyB(const RStringPooled& name) const {
  if (const Shape* geometry = GeometryLevel()) return geometry->GetProperty(name);
  if (const Shape* first = GetLevelLocked(0)) return first->GetProperty(name);
  LogMessage("%s: No geometry and no visual shape", name_.CStr());
  return kEmpty;
}

void LODShape::ReadArmour() {
  const RStringCT& text = GetNamedProperty("armor");
  armor_ = text.IsEmpty() ? 200.0f : ParseNumber(text);
  if (armor_ > 1e-10f) {
    invArmor_ = 1.0f / armor_;
    logArmor_ = std::log(armor_);
  } else {
    invArmor_ = 1e10f;
    logArmor_ = 25.0f;
  }
}

void LODShape::ReadShadowOffset(float& offset) const {
  const Shape* geometry = GeometryLevel();
  if (!geometry || geometry->FindProperty("shadowoffset") < 0) return;
  offset = ParseNumber(geometry->GetProperty("shadowoffset"));
}

void LODShape::CalculateMass() {
  Shape* geometry = GeometryLevel();
  if (!geometry) return;
  const int n = PointCount(*geometry);
  if (n != massPoints_.Size()) {
    LogMessage("CalculateMass %s", name_.CStr());
    WarningMessage("Cannot recalculate mass");
    return;
  }
  double total = 0.0;
  Vector3 weighted;
  for (int i = 0; i < n; i++) {
    total += massPoints_[i];
    weighted += PointPosition(*geometry, i) * massPoints_[i];
  }
  const float m = static_cast<float>(total);
  const Vector3 c = m > 0.0f ? weighted * (1.0f / m) : Vector3();
  Matrix3 inertia;
  inertia.SetZero();
  for (int i = 0; i < n; i++) {
    const Vector3 r = PointPosition(*geometry, i) - c;
    const float mi = massPoints_[i];
    const float r2 = r.SquareSize();
    for (int row = 0; row < 3; row++) {
      for (int col = 0; col < 3; col++) {
        const float e = (row == col ? r2 : 0.0f) - r[row] * r[col];
        inertia.Set(row, col, inertia.Get(row, col) + mi * e);
      }
    }
  }
  mass_ = m;
  centerOfMass_ = c;
  if (m > 0.0f) {
    inertia_ = inertia;
    invInertia_.SetInvertGeneral(inertia);
    invMass_ = 1.0f / m;
  } else {
    inertia_.SetIdentity();
    invInertia_.SetIdentity();
    invMass_ = 1.0f;
  }
  massPoints_.Clear();
}

void LODShape::Transform(const Matrix4P& m, bool recalcMass) {
  const Vector3 bc = boundingCenter_;
  for (int i = 0; i < nLods_; i++) {
    Shape* shape = GetLevelLocked(i);
    if (!shape || !shape->GetData()) continue;
    for (int v = 0; v < shape->NVertices(); v++) shape->SetPos(v) = m.TransformPoint(shape->Pos(v) + bc);
    for (ShapeKeyframe& frame : shape->Keyframes()) {
      for (Vector3& p : frame.points) p = m.TransformPoint(p + bc);
    }
    shape->CalculatePlanes(true);
    shape->CalculateAreaOverTex();
  }
  boundingCenter_ = Vector3();
  CalculateMinMax(true);
  if (recalcMass) CalculateMass();
}
