/*
 * Works out a component's box, centre, radius and footprint from a level's point positions, then
 * answers queries from those cached values. Init copies the point indices first because both
 * passes walk them. The bounds pass must run before the footprint pass, which starts from the
 * centre it leaves. Once the level's positions move, the cached values are stale until
 * RecalculateBounds runs again.
 */
#include "model/convex_component.hpp"

#include <cfloat>
#include <cmath>
#include <numbers>

namespace {

constexpr float kMinEdge = 0.0001f;

Vector3 MirrorXZ(const Vector3& v) {
  return Vector3(-v.x, v.y, -v.z);
}

// The section whose texture and surface a selection's hits report; -1 for a level without
// sections.
int ChooseSection(const Shape& level, const NamedSelection& sel) {
  // The selection's own first section wins, then a sole section, then the first section that holds
  // all the face offsets, and last the one that holds the most. With no face offsets, the first
  // section passes the containment test.
  if (sel.Sections().Size() > 0) return sel.Sections()[0];
  if (level.NSections() == 1) return 0;
  AutoArray<int> offsets;
  sel.GetFaceOffsets(level, offsets);
  for (int s = 0; s < level.NSections(); s++) {
    const ShapeSection& section = level.Sections()[s];
    bool all = true;
    for (int i = 0; i < offsets.Size() && all; i++) all = offsets[i] >= section.beg && offsets[i] < section.end;
    if (all) return s;
  }
  int best = -1, bestCount = -1;
  for (int s = 0; s < level.NSections(); s++) {
    const ShapeSection& section = level.Sections()[s];
    int count = 0;
    for (int i = 0; i < offsets.Size(); i++) count += offsets[i] >= section.beg && offsets[i] < section.end;
    // A tie goes to the later section: counts of 3, 5 and 5 choose index 2.
    if (count >= bestCount) {
      best = s;
      bestCount = count;
    }
  }
  return best;
}

}  // namespace

void ConvexComponent::Init(Shape& level, const NamedSelection& sel, int index) {
  points_ = sel.Points();
  name_ = sel.GetName().GetRString();
  index_ = index;
  CalculateBounds(level);
  const int s = ChooseSection(level, sel);
  if (s >= 0) {
    const ShapeSection& section = level.Sections()[s];
    texture_ = section.texture;
    if (section.material) {
      section.material->Load();
      surface_ = section.material->GetSurfaceInfo();
    }
  }
  faces_.Resize(sel.Faces().Size());
  for (int i = 0; i < faces_.Size(); i++) faces_[i] = static_cast<uint16_t>(sel.Faces()[i]);
  // The face numbers kept here index the level's planes, so that array needs an entry for each
  // face.
  if (level.FacePlanes().Size() != level.NFaces()) level.RecalculatePlanes();
  halfAlong_ = halfAcross_ = 0.0f;
  CalculateFootprint(level);
}

void ConvexComponent::RecalculateBounds(const Shape& level) {
  CalculateBounds(level);
  CalculateFootprint(level);
}

void ConvexComponent::CalculateBounds(const Shape& level) {
  const int n = points_.Size();
  if (n == 0 || !level.GetData()) {
    min_ = max_ = center_ = footCenter_ = Vector3();
    radius_ = 0.0f;
    halfAlong_ = halfAcross_ = angle_ = 0.0f;
    return;
  }
  min_ = max_ = level.Pos(points_[0]);
  Vector3 sum;
  for (int i = 0; i < n; i++) {
    const Vector3& p = level.Pos(points_[i]);
    Vector3::SetMinMax(min_, max_, p);
    sum += p;
  }
  // The centre is the mean of the points, not the middle of the box, so it leans towards where
  // points are dense.
  center_ = sum * (1.0f / static_cast<float>(n));
  float r2 = 0.0f;
  for (int i = 0; i < n; i++) {
    const float d2 = (level.Pos(points_[i]) - center_).SquareSize();
    if (d2 > r2) r2 = d2;
  }
  radius_ = std::sqrt(r2);
}

// Tries the direction of each step between consecutive points, the closing step from last to first
// included, and keeps the smallest rectangle. A step from (0,0) to (4,0) with points reaching z =
// 2 spans s 0..4 and t 0..2: area 8, half sizes 2 and 1, centre (2,1).
void ConvexComponent::CalculateFootprint(const Shape& level) {
  const int n = points_.Size();
  if (n == 0 || !level.GetData()) return;
  footCenter_ = center_;
  angle_ = 0.0f;
  float best = FLT_MAX;
  for (int i = 0; i < n; i++) {
    const Vector3& a = level.Pos(points_[i == 0 ? n - 1 : i - 1]);
    const Vector3& b = level.Pos(points_[i]);
    const float ex = b.x - a.x, ez = b.z - a.z;
    const float len2 = ex * ex + ez * ez;
    if (len2 <= FLT_MIN) continue;
    const float len = std::sqrt(len2);
    if (len < kMinEdge) continue;
    const float ux = ex / len, uz = ez / len;
    const float vx = -uz, vz = ux;
    // The ranges can start at zero because point a itself projects to (0,0).
    float smin = 0, smax = 0, tmin = 0, tmax = 0;
    for (int j = 0; j < n; j++) {
      const Vector3& p = level.Pos(points_[j]);
      const float dx = p.x - a.x, dz = p.z - a.z;
      const float s = dx * ux + dz * uz;
      const float t = dx * vx + dz * vz;
      if (s < smin) smin = s;
      if (s > smax) smax = s;
      if (t < tmin) tmin = t;
      if (t > tmax) tmax = t;
    }
    const float area = (smax - smin) * (tmax - tmin);
    // Written as a negation so that a NaN area is rejected too.
    if (!(area < best)) continue;
    best = area;
    halfAlong_ = (smax - smin) * 0.5f;
    halfAcross_ = (tmax - tmin) * 0.5f;
    const float cs = (smax + smin) * 0.5f, ct = (tmax + tmin) * 0.5f;
    footCenter_ = Vector3(a.x + cs * ux + ct * vx, a.y, a.z + cs * uz + ct * vz);
    const float c = ux < -1.0f ? -1.0f : ux > 1.0f ? 1.0f : ux;
    // A rectangle looks the same after half a turn, so the angle is kept within 0..pi. Direction
    // (0.6, -0.8) gives pi - 0.927 = 2.214, which points along (-0.6, 0.8), the same axis.
    angle_ = uz >= 0.0f ? std::acos(c) : std::numbers::pi_v<float> - std::acos(c);
  }
}

bool ConvexComponent::IsInside(const AutoArray<Plane>& planes, const Vector3& p) const {
  for (int i = 0; i < faces_.Size(); i++) {
    if (planes[faces_[i]].Distance(p) < 0.0f) return false;
  }
  return true;
}

void ConvexComponent::GetFootprintCorners(Vector3 out[4], float widenAlong, float widenAcross) const {
  const float a = halfAlong_ + widenAlong, b = halfAcross_ + widenAcross;
  const float c = std::cos(angle_), s = std::sin(angle_);
  const float xs[4] = {-a, -a, a, a};
  const float zs[4] = {-b, b, b, -b};
  for (int i = 0; i < 4; i++) {
    out[i] = Vector3(xs[i] * c - zs[i] * s + footCenter_.x, min_.y, zs[i] * c + xs[i] * s + footCenter_.z);
  }
}

void ConvexComponent::Mirror() {
  // Each new minimum comes from the old maximum, hence the copies: x from 1 to 3 becomes -3 to -1.
  // The footprint angle stays, since half a turn leaves the rectangle's axes in place.
  const Vector3 min = min_, max = max_;
  min_ = Vector3(-max.x, min.y, -max.z);
  max_ = Vector3(-min.x, max.y, -min.z);
  center_ = MirrorXZ(center_);
  footCenter_ = MirrorXZ(footCenter_);
}
