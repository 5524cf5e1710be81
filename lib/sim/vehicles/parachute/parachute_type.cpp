// The parachute's type: its pilot point and the two skeletal animations of its canopy, one for
// the opening and one for the drop after touching down.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/strings/path_utils.hpp"
#include "model/animation/animation_rt.hpp"
#include "model/lod_shape.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

RStringCT ChuteConfigName(const ParamEntryPtr& cls, const char* key) {
  const ParamEntryPtr entry = cls.NotNull() && cls->IsClass() ? cls->FindEntry(key) : ParamEntryPtr();
  return entry ? entry->GetValue() : RStringCT("");
}

// The animation of the given name for the model's skeleton, kept loaded; none (and a report
// line) when it has no key frame. A missing or empty file loads as a one-phase rest pose, which
// is no animation of the canopy either.
Ref<AnimationRT> ChuteAnimation(const RStringCT& name, LODShape& shape) {
  AnimationRTKey key;
  // The configuration's name as the file banks know it (no leading backslash, lower case,
  // ".rtm" when it has no extension).
  key.name = NormalizeAnimationName(name);
  key.skeleton = shape.GetSkeleton();
  Ref<AnimationRT> animation(new AnimationRT(key));
  if (animation->IsMissing() || animation->GetPhaseCount() <= 0) {
    ReportMessage("Bad animation %s used for parachute drop", name.CStr());
    return Ref<AnimationRT>();
  }
  animation->SetLooped(false);
  animation->Preload();
  return animation;
}

}  // namespace

void ParachuteType::Load(const ParamEntryPtr& cls, const char* shapeName) {
  TransportType::Load(cls, shapeName);
  SetAnimatedMode(2);
}

Vector3 ParachuteType::PilotPoint(const LODShape& shape, const char* name) {
  Vector3 point(0, 0, 0);
  const int level = shape.FindNearestLevel(1100.0f, false);
  if (level >= 0 && name && *name) {
    // The level stays in memory while it is read.
    const ShapeUsed used = shape.LevelLocked(level);
    const Shape* interior = used.GetShape();
    if (interior && interior->GetData()) {
      const int index = interior->PointIndex(name);
      if (index >= 0 && index < interior->NVertices()) point = interior->Pos(index);
    }
  }
  if (point.SquareSize() < 0.1f) point = shape.MemoryPoint(name);
  return point;
}

void ParachuteType::InitShape() {
  TransportType::InitShape();
  const ParamEntryPtr& cls = GetParamClass();
  LODShape* shape = GetShape();
  if (!shape) return;
  pilotPosition = PilotPoint(*shape, ChuteConfigName(cls, "memoryPointPilot").CStr());
  if (shape->GetSkeleton()) {
    openAnimation = ChuteAnimation(ChuteConfigName(cls, "animationOpen"), *shape);
    dropAnimation = ChuteAnimation(ChuteConfigName(cls, "animationDrop"), *shape);
  }
}

void ParachuteType::DeinitShape() {
  if (openAnimation) openAnimation->Unpreload();
  if (dropAnimation) dropAnimation->Unpreload();
  openAnimation = Ref<AnimationRT>();
  dropAnimation = Ref<AnimationRT>();
  TransportType::DeinitShape();
}

float ParachuteType::TerrainCostFactor(int flags, bool, bool withClassC) const {
  float cost = maxSpeed > 0.0f ? 3.6f / maxSpeed : 1e10f;
  if (withClassC) {
    static constexpr float kSlope[8] = {1.0f, 1.02f, 1.05f, 1.2f, 1.3f, 1.5f, 1.7f, 2.0f};
    cost *= kSlope[(flags >> 2) & 0x7];
  }
  return cost;
}

float ParachuteType::SlopeCostFactor(float gradient) const {
  const float s = std::fabs(gradient);
  if (s >= 0.95f) return 2.0f;
  if (s >= 0.6f) return 1.7f;
  if (s >= 0.4f) return 1.5f;
  if (s >= 0.25f) return 1.3f;
  if (s >= 0.15f) return 1.2f;
  if (s >= 0.1f) return 1.05f;
  if (s >= 0.05f) return 1.02f;
  return 1.0f;
}

float ParachuteType::TurnCost(int steps, int&, bool) const {
  if (steps == 0) return 0.0f;
  const float n = static_cast<float>(std::abs(steps));
  const float cost = 0.02f * n * n + 0.15f * n;
  return steps < 0 ? cost * 0.8f : cost;
}
