// The parachute's type: its pilot point and the two skeletal animations of its canopy, one for
// the opening and one for the drop after touching down.

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/animation/animation_rt.hpp"
#include "model/lod_shape.hpp"
#include "vehicles/vehicle_kinds.hpp"

namespace {

RStringCT ChuteConfigName(const ParamEntryPtr& cls, const char* key) {
  const ParamEntryPtr entry = cls.NotNull() && cls->IsClass() ? cls->FindEntry(key) : ParamEntryPtr();
  return entry ? entry->GetValue() : RStringCT("");
}

// The animation of the given name for the model's skeleton, kept loaded; none (and a report
// line) when it has no key frame.
Ref<AnimationRT> ChuteAnimation(const RStringCT& name, LODShape& shape) {
  AnimationRTKey key;
  key.name = name;
  key.name.Lower();
  key.skeleton = shape.GetSkeleton();
  Ref<AnimationRT> animation(new AnimationRT(key));
  if (animation->GetPhaseCount() <= 0) {
    ReportMessage("Bad animation %s used for parachute drop", name.CStr());
    return Ref<AnimationRT>();
  }
  animation->SetLooped(false);
  animation->Preload();
  return animation;
}

}  // namespace

void ParachuteType::InitShape() {
  TransportType::InitShape();
  const ParamEntryPtr& cls = GetParamClass();
  LODShape* shape = GetShape();
  if (!shape) return;
  pilotPosition = shape->MemoryPoint(ChuteConfigName(cls, "memoryPointPilot").CStr());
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
