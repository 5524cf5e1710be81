// The identity displays' head preview.

#include "ui/multiplayer/head_preview.hpp"

#include "config/main/main_config.hpp"
#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"

CHead::~CHead() { Release(); }

// Each type is unlocked while its reference is still held; nulling both references makes a second
// call do nothing.
void CHead::Release() {
  if (head_) head_->Unlock();
  head_ = nullptr;
  if (glasses_) glasses_->Unlock();
  glasses_ = nullptr;
}

void CHead::SetFace(const char* faceType, const char* face, const char* glasses) {
  Release();
  // The state reset below would wipe the bone indices, so they are carried over by hand; a caller
  // sets them once, not again after each face.
  const int32_t bones[HeadBoneCount] = {state_.bones[0], state_.bones[1], state_.bones[2], state_.bones[3], state_.bones[4],
                                        state_.bones[5], state_.bones[6], state_.bones[7], state_.bones[8]};
  state_ = HeadState();
  SetBones(bones);
  const ParamEntryPtr faces = MainConfig().FindEntry("CfgFaces");
  const ParamEntryPtr type = faces.NotNull() && faceType && *faceType ? faces->FindEntry(faceType) : ParamEntryPtr();
  ParamEntryPtr cls = type.NotNull() && face && *face ? type->FindEntry(face) : ParamEntryPtr();
  // Reached for a null or empty `face` too, since `cls` is still null then.
  if (cls.IsNull() && type.NotNull()) cls = type->FindEntry("Default");
  const ParamEntryPtr head = cls.NotNull() && cls->IsClass() ? cls->FindEntry("head") : ParamEntryPtr();
  if (head.NotNull()) {
    head_ = HeadTypes(head->GetValue().CStr());
    if (head_) head_->Lock();
  }
  glasses_ = GlassesTypes(glasses && *glasses ? glasses : "None");
  if (glasses_) glasses_->Lock();
}

void CHead::SetBones(const int32_t (&bones)[HeadBoneCount]) {
  for (int i = 0; i < HeadBoneCount; i++) state_.bones[i] = bones[i];
}

void CHead::SetExpression(const char* grimace) {
  // Without a head the index is -1. It belongs to the current head and SetFace resets the state,
  // so call this after SetFace.
  state_.defaultGrimace = head_ ? head_->FindGrimace(grimace) : -1;
}

void CHead::Simulate(float deltaT) { state_.Update(deltaT, false, random_); }

FacePose CHead::Pose() const {
  FacePose pose = state_.Pose(head_.GetRef());
  pose.light = light_;
  return pose;
}

// Without a head the matrices stay as the caller passed them.
void CHead::ApplyFace(AutoArray<Matrix4P>& matrices, const Matrix4P& headBone, const Vector3& look) const {
  if (head_) head_->ApplyGrimaces(matrices, nullptr, Pose(), headBone, look);
}
