/*
 * Shows a weapon or magazine model whose drawing state comes from outside: SetAnimationState
 * stores the owner, flash and phase, and Animate applies the flash to the model's faces before the
 * base class animates the rest. Questions about points go back to the stored owner.
 */
#include "sim/armed/weapons/weapon_object.hpp"

#include "model/animation/animation_section.hpp"

SIM_DEFINE_CLASS_TOKEN(WeaponObject)

WeaponObject::WeaponObject(LODShape* model, EntityType* type, ObjectId id) : ObjectTyped(model, type, id) {}

void WeaponObject::SetAnimationState(Object* owner, const void* ownerData, const AnimationSection* flashSection,
                                     int flashIndex, float value) {
  owner_ = owner;
  ownerData_ = ownerData;
  flashSection_ = flashSection;
  flashIndex_ = flashIndex;
  value_ = value;
  htMin_ = htMax_ = afMax_ = mfMax_ = mFact_ = tBody_ = 0.0f;
}

void WeaponObject::Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) {
  if (flashSection_ && GetShape()) {
    if (flashIndex_ < 0) {
      flashSection_->HideFaces(context, GetShape(), level);
    } else {
      flashSection_->ShowFaces(context, GetShape(), level);
      flashSection_->SetFrame(context, GetShape(), level, flashIndex_);
    }
  }
  ObjectTyped::Animate(context, level, engineSkinned, parent, distance2);
}

bool WeaponObject::GetAnimatedPoint(int level, int index, Vector3& point) const {
  const Object* owner = owner_.GetLink();
  // Without an owner or its data the answer is false and the point stays unwritten.
  if (!owner || !ownerData_) return false;
  return owner->AnimatePartPoint(ownerData_, level, index, point);
}
