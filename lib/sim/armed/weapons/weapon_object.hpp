#pragma once

// WeaponObject: a weapon's or a magazine's model shown as a world object, with a plain entity
// type made for that model. Weapon types and magazine types keep one while their model is in
// use; the soldier's proxy drawing shows copies of it in the hands and sets, for each draw, the
// object that animates it, the muzzle flash's section and picture and its phase.
//
// Its heat values for thermal imaging are its own (SetAnimationState clears them), not the
// model's. Points asked of it are answered by the object that animates it.
//
// Main thread only.

#include "entity/object.hpp"
#include "entity/object_typed.hpp"

class AnimationSection;

class WeaponObject : public ObjectTyped {
  SIM_CLASS_TOKEN(WeaponObject, ObjectTyped)

  // Weapon and magazine types make theirs with the id -1 (no id).
  WeaponObject(LODShape* model, EntityType* type, ObjectId id);

  // Who animates the object and what it hands back with the questions it answers, the muzzle
  // flash's section (null: none) and picture (below 0: hidden), and the phase. The six heat
  // values go back to 0.
  void SetAnimationState(Object* owner, const void* ownerData, const AnimationSection* flashSection, int flashIndex,
                         float value);

  Object* GetOwner() const { return owner_.GetLink(); }
  const void* GetOwnerData() const { return ownerData_; }
  const AnimationSection* GetFlashSection() const { return flashSection_; }
  int GetFlashIndex() const { return flashIndex_; }
  float GetValue() const { return value_; }

  float GetHtMax() const override { return htMax_; }
  float GetAfMax() const override { return afMax_; }
  float GetMfMax() const override { return mfMax_; }
  float GetMFact() const override { return mFact_; }
  float GetTBody() const override { return tBody_; }
  // With a flash section: a picture below 0 hides its faces in the level, any other shows them
  // with that picture. Then the plain object's animation.
  void Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) override;
  // Answered by the owner with the owner data when both are set.
  bool GetAnimatedPoint(int level, int index, Vector3& point) const override;
  int GetClassSize() const override { return static_cast<int>(sizeof(WeaponObject)); }

private:
  OLinkObject owner_;
  const void* ownerData_ = nullptr;
  const AnimationSection* flashSection_ = nullptr;
  int flashIndex_ = -1;
  float value_ = 0.0f;
  float htMin_ = 0.0f, htMax_ = 0.0f, afMax_ = 0.0f, mfMax_ = 0.0f, mFact_ = 0.0f, tBody_ = 0.0f;
};
