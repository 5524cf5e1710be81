/*
 * Classifies a model's levels by their resolution numbers and answers queries about them.
 * ScanSpecialLevels walks the resolutions once and records the level index of each role in the
 * LODShape's fields, kNone where a role is absent. The level tests, the convex component lookup
 * and the shadow decisions read those fields, so the scan has to run before them and again when
 * the resolutions change. The searches by resolution read the list directly.
 */
#include "model/special_levels.hpp"

#include <cmath>
#include <cstdio>

#include "model/lod_shape.hpp"
#include "render_base/engine.hpp"

namespace {

struct NamedResolution {
  float r;
  const char* name;
};

constexpr NamedResolution kNames[] = {
    {Resolution::kGeometry, "geometry"},
    {Resolution::kMemory, "memory"},
    {Resolution::kLandContact, "landContact"},
    {Resolution::kRoadway, "roadway"},
    {Resolution::kPaths, "paths"},
    {Resolution::kHitpoints, "hitpoints"},
    {Resolution::kViewGeometry, "geometryView"},
    {Resolution::kFireGeometry, "geometryFire"},
    {Resolution::kViewCargoGeometry, "geometryViewCargo"},
    {Resolution::kViewPilotGeometry, "geometryViewPilot"},
    {Resolution::kViewGunnerGeometry, "geometryViewGunner"},
    {Resolution::kWreck, "wreck"},
    {Resolution::kViewGunner, "VIEW_GUNNER"},
    {Resolution::kViewPilot, "VIEW_PILOT"},
    {Resolution::kViewCargo, "VIEW_CARGO"},
};

bool IsExtraShadowVolume(float r) {
  for (float s : Resolution::kShadowVolumeExtra) {
    if (ResolutionEquals(r, s)) return true;
  }
  return false;
}

}  // namespace

// The tolerance scales with r because floats near 1e15 lie tens of millions apart, where a fixed
// one would mean nothing; for 1000 it accepts values between 999 and 1001. With r of 0 or less
// nothing matches.
bool ResolutionEquals(float value, float r) {
  return std::fabs(value - r) < r * 0.001f;
}

bool IsShadowVolumeResolution(float r) {
  return (r > 9999.999f && r < 10999.001f) || IsExtraShadowVolume(r);
}

bool IsShadowBufferResolution(float r) {
  return r > 10999.999f && r < 11999.001f;
}

bool IsGeometryTypeResolution(float r) {
  return ResolutionEquals(r, Resolution::kGeometry) || ResolutionEquals(r, Resolution::kPaths) ||
         ResolutionEquals(r, Resolution::kViewGeometry) || ResolutionEquals(r, Resolution::kFireGeometry) ||
         ResolutionEquals(r, Resolution::kViewCargoGeometry) || ResolutionEquals(r, Resolution::kViewPilotGeometry) ||
         ResolutionEquals(r, Resolution::kViewGunnerGeometry);
}

const char* ResolutionName(float r) {
  for (const NamedResolution& n : kNames) {
    if (ResolutionEquals(r, n.r)) return n.name;
  }
  static char buffer[64];
  // Covers shadow volumes and shadow buffers alike: 10010 gives shadow(10) and 11000 gives
  // shadow(1000).
  if (r > 9999.999f && r < 11999.001f) {
    std::snprintf(buffer, sizeof(buffer), "shadow(%g)", static_cast<double>(r - 10000.0f));
  } else {
    std::snprintf(buffer, sizeof(buffer), "%g", static_cast<double>(r));
  }
  return buffer;
}

// ---------------------------------------------------------------------------------------------
// Special levels of a model

void LODShape::ScanSpecialLevels() {
  memory_ = geometry_ = geometryFire_ = geometryView_ = kNone;
  geometryViewPilot_ = geometryViewGunner_ = geometryViewCargo_ = kNone;
  landContact_ = roadway_ = paths_ = hitpoints_ = wreck_ = kNone;
  shadowVolume_ = shadowBuffer_ = kNone;
  shadowVolumeCount_ = shadowBufferCount_ = 0;
  // Without a special level this stays at nLods_, which makes IsViewLevel refuse every index.
  minShadow_ = nLods_;
  for (int i = 0; i < nLods_; i++) {
    const float r = resolutions_[i];
    if (!IsSpecialResolution(r)) continue;
    const uint8_t index = static_cast<uint8_t>(i);
    if (index < minShadow_) minShadow_ = index;
    // When a named role occurs twice the last level wins, while the shadow ranges below keep their
    // first level and a count.
    if (ResolutionEquals(r, Resolution::kGeometry)) {
      geometry_ = index;
    } else if (ResolutionEquals(r, Resolution::kMemory)) {
      memory_ = index;
    } else if (ResolutionEquals(r, Resolution::kLandContact)) {
      landContact_ = index;
    } else if (ResolutionEquals(r, Resolution::kRoadway)) {
      roadway_ = index;
    } else if (ResolutionEquals(r, Resolution::kPaths)) {
      paths_ = index;
    } else if (ResolutionEquals(r, Resolution::kHitpoints)) {
      hitpoints_ = index;
    } else if (r > 9999.999f && r < 10999.001f) {
      // First index and count describe one unbroken run, so IsShadowVolumeLevel relies on these
      // levels being adjacent: first 5 and count 3 mean levels 5, 6 and 7. The three extra
      // shadow-volume resolutions are not counted here; that method tests them by value.
      if (shadowVolume_ == kNone) shadowVolume_ = index;
      shadowVolumeCount_++;
    } else if (IsShadowBufferResolution(r)) {
      if (shadowBuffer_ == kNone) shadowBuffer_ = index;
      shadowBufferCount_++;
    } else if (ResolutionEquals(r, Resolution::kViewGeometry)) {
      geometryView_ = index;
    } else if (ResolutionEquals(r, Resolution::kFireGeometry)) {
      geometryFire_ = index;
    } else if (ResolutionEquals(r, Resolution::kViewPilotGeometry)) {
      geometryViewPilot_ = index;
    } else if (ResolutionEquals(r, Resolution::kViewGunnerGeometry)) {
      geometryViewGunner_ = index;
    } else if (ResolutionEquals(r, Resolution::kViewCargoGeometry)) {
      geometryViewCargo_ = index;
    } else if (ResolutionEquals(r, Resolution::kWreck)) {
      wreck_ = index;
    }
  }
}

bool LODShape::IsViewLevel(int level) const {
  if (level == 127 || level < minShadow_ || level >= nLods_) return false;
  const float r = resolutions_[level];
  return ResolutionEquals(r, Resolution::kViewGunner) || ResolutionEquals(r, Resolution::kViewPilot) ||
         ResolutionEquals(r, Resolution::kViewCargo);
}

bool LODShape::IsShadowVolumeLevel(int level) const {
  if (shadowVolume_ != kNone && level >= shadowVolume_ && level < shadowVolume_ + shadowVolumeCount_) return true;
  if (level < minShadow_ || level >= nLods_) return false;
  return IsExtraShadowVolume(resolutions_[level]);
}

bool LODShape::LevelHasResolution(int level, float r) const {
  if (level < 0 || level >= nLods_) return false;
  const float v = resolutions_[level];
  // Ten times as wide as ResolutionEquals: for 2 it takes values between 1.98 and 2.02.
  return v > 0.99f * r && v < 1.01f * r;
}

int LODShape::FindLevelsInRange(float low, float high, uint8_t& count) const {
  int first = kNone;
  count = 0;
  for (int i = 0; i < nLods_; i++) {
    const float r = resolutions_[i];
    if (r > low - 0.001f && r < high + 0.001f) {
      if (first == kNone) first = i;
      count++;
    }
  }
  return first;
}

int LODShape::FindNearestLevel(float r, bool skipHidden) const {
  int n;
  if (r >= Resolution::kGraphicalLimit) {
    if (nLods_ == 0) return -1;
    n = 0;
    float best = 1e20f;
    for (int i = 0; i < nLods_; i++) {
      const float d = std::fabs(resolutions_[i] - r);
      // The strict comparison keeps the earlier level on a tie.
      if (d < best) {
        best = d;
        n = i;
      }
    }
  } else {
    // Relies on finer levels coming first and takes the last of the leading run that is not
    // coarser than r: resolutions 1, 2, 4 with r = 3 give index 1. Level 0 is the answer when
    // nothing fits, even for a model without levels.
    n = 0;
    for (int i = 1; i < nLods_; i++) {
      const float v = resolutions_[i];
      if (!(v <= r && v < Resolution::kGraphicalLimit)) break;
      n = i;
    }
  }
  if (skipHidden) {
    // Steps towards level 0 past levels that carry either bit of 0x3000, and stops where a level
    // is null or the one before it has no entry.
    while (n > 0 && levels_[n - 1]) {
      const Shape* shape = GetLevelLocked(n);
      if (!shape || !(shape->Special() & 0x3000u)) break;
      n--;
    }
  }
  return n;
}

int LODShape::FindLevelByResolution(float r) const {
  const int n = FindNearestLevel(r, false);
  // The nearest level may still be far off, so it must pass the one percent test, whose range
  // check also rejects index 0 of a model without levels.
  return n >= 0 && LevelHasResolution(n, r) ? n : -1;
}

const char* LODShape::LevelName(const Shape* level) const {
  for (int i = 0; i < nLods_; i++) {
    if (GetLevelLocked(i) == level) return ResolutionName(resolutions_[i]);
  }
  return "Error";
}

ConvexComponents* LODShape::GetConvexComponents(int level) const {
  if (level < 0) return nullptr;
  if (level == geometry_) return convex_[kGeomComponents];
  if (level == geometryFire_) return convex_[kFireComponents];
  if (level == geometryView_) return convex_[kViewComponents];
  if (level == geometryViewPilot_) return convex_[kViewPilotComponents];
  if (level == geometryViewGunner_) return convex_[kViewGunnerComponents];
  if (level == geometryViewCargo_) return convex_[kViewCargoComponents];
  return nullptr;
}

// With both a shadow map and a shadow volume, this and CastsShadowBuffer give opposite answers
// unless shadowBufferSource_ is 3: draw kind 3 takes the volume, other kinds follow
// preferShadowVolume_.
bool LODShape::CastsShadowVolume(int drawKind) const {
  if (shadowVolume_ == kNone) return false;
  if (!TheEngine || !TheEngine->HasShadowMap()) return true;
  if (drawKind == 3) return true;
  return preferShadowVolume_;
}

bool LODShape::CastsShadowBuffer(int drawKind) const {
  if (!TheEngine || !TheEngine->HasShadowMap()) return canCastShadow_;
  if (shadowBufferSource_ == 3) return false;
  if (shadowVolume_ == kNone || drawKind != 3) return !preferShadowVolume_;
  return false;
}

void LODShape::InitShadowOffset() {
  // The largest float marks an offset not yet set; any other value is kept.
  if (shadowOffset_ != 3.4028235e38f) return;
  const float d = (max_ - min_).Size();
  if (d < 2.5f) {
    shadowOffset_ = 0.02f;
  } else if (d > 10.0f) {
    shadowOffset_ = 0.1f;
  } else {
    // Rises by 0.08 over 7.5 units of box diagonal, so it meets 0.02 and 0.1 at the ends; a
    // diagonal of 5 gives about 0.0467.
    shadowOffset_ = 0.02f + (d - 2.5f) * 0.010666667f;
  }
}
