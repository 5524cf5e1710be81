// The soldier's cameras: the view limits and initial view of each camera type, the optics zoom
// of the player's soldier (the zoom keys, continuous optics and discrete magnification steps),
// the head-bob strength of the first-person view and the post-process effects of the optics.

#include <algorithm>
#include <cmath>
#include <utility>

#include "render_base/engine.hpp"
#include "soldier/soldier.hpp"
#include "soldier/soldier_player_input.hpp"

namespace {

// The field of view of the optics camera without usable optics (dead, nothing selected).
constexpr float kNoOpticsFov = 0.21f;

// The soldier's answers to the zoom step, for the camera type the player input reports.
class ManZoomContext final : public ZoomContext {
public:
  // The camera type is read once here, so every answer during one zoom step refers to the same
  // camera.
  ManZoomContext(Man& man, bool lookCenter) : man_(man), input_(GPlayerControlInput()), lookCenter_(lookCenter) {
    camera_ = input_.CameraType();
  }
  int CameraType() const override { return camera_; }
  float InitialFov() const override {
    float heading = 0.0f, dive = 0.0f, fov = 0.0f;
    man_.InitView(camera_, heading, dive, fov);
    return fov;
  }
  float LimitedFov(float fov) const override {
    float heading = 0.0f, dive = 0.0f;
    man_.LimitView(camera_, heading, dive, fov);
    return fov;
  }
  // PCACount stands for a key with no player action and reads as zero, so it never reaches the
  // input.
  float Value(ZoomKey key) const override {
    const PlayerControlAction action = Action(key);
    return action == PCACount ? 0.0f : input_.Value(action);
  }
  // The look-center request comes from the caller, not from the input, and is spent by the first
  // query: that one gets true, and later ones on this context get false.
  bool Triggered(ZoomKey key) override {
    if (key == ZKLookCenter) return std::exchange(lookCenter_, false);
    const PlayerControlAction action = Action(key);
    return action != PCACount && input_.Triggered(action);
  }
  // The soldier's own cameras zoom in steps of the keys; the optics camera zooms its optics.
  bool HasOptics() const override { return camera_ == PlayerCamGunner; }
  const OpticsModePars* OnFootOptics() const override {
    if (camera_ != PlayerCamGunner || man_.IsDead() || man_.GetInVehicleLink()) return nullptr;
    return man_.SelectedOpticsMode();
  }
  int DiscreteIndex() const override {
    const MagazineSlot* slot = man_.GetWeapons().CurrentSlot();
    return slot ? slot->discreteIndex : 0;
  }
  // The index is written to each slot that shares the selected muzzle, so moving between those
  // slots keeps the same magnification. With no slot selected nothing changes.
  void SetDiscreteIndex(int index) override {
    WeaponsState& weapons = man_.GetWeapons();
    const MagazineSlot* selected = weapons.CurrentSlot();
    if (!selected) return;
    const MuzzleType* muzzle = selected->muzzle.GetRef();
    for (MagazineSlot& slot : weapons.magazineSlots) {
      if (slot.muzzle.GetRef() == muzzle) slot.discreteIndex = index;
    }
  }
  bool PersonOnFoot() const override { return !man_.GetInVehicleLink(); }
  bool ZoomInToggled() const override { return man_.IsZoomInToggled(); }
  void ToggleZoomIn() override { man_.ToggleZoomIn(); }
  void ResetZoomIn() override { man_.ResetZoomIn(); }
  bool ZoomOutToggled() const override { return man_.IsZoomOutToggled(); }
  void ToggleZoomOut() override { man_.ToggleZoomOut(); }
  void ResetZoomOut() override { man_.ResetZoomOut(); }
  // Only the wanted look angles are reset; the field of view that InitView also returns is
  // dropped.
  void ResetLook() override {
    float heading = 0.0f, dive = 0.0f, fov = 0.0f;
    man_.InitView(camera_, heading, dive, fov);
    man_.lookYRotWanted = heading;
    man_.lookXRotWanted = dive;
  }

private:
  static PlayerControlAction Action(ZoomKey key) {
    switch (key) {
      case ZKZoomIn: return PCAZoomIn;
      case ZKZoomOut: return PCAZoomOut;
      case ZKZoomContIn: return PCAZoomContIn;
      case ZKZoomContOut: return PCAZoomContOut;
      case ZKZoomInToggle: return PCAZoomInToggle;
      case ZKZoomOutToggle: return PCAZoomOutToggle;
      default: return PCACount;
    }
  }
  Man& man_;
  PlayerControlInput& input_;
  bool lookCenter_;
  int camera_ = PlayerCamInternal;
};

}  // namespace

// Returns a pointer into the muzzle's own list, so it must not outlive that list. An index outside
// the list gives null: with two modes, 0 and 1 are valid, while -1 and 2 are not.
const OpticsModePars* Man::SelectedOpticsMode() const {
  const MagazineSlot* slot = GetWeapons().CurrentSlot();
  if (!slot || !slot->muzzle) return nullptr;
  const AutoArray<OpticsModePars>& modes = slot->muzzle->opticsModes;
  return slot->opticsMode >= 0 && slot->opticsMode < modes.Size() ? &modes[slot->opticsMode] : nullptr;
}

// Clamps the caller's values in place. The external camera shares the internal one's limits, and
// camera types other than internal and gunner pass through unchanged.
void Man::LimitView(int cameraType, float& heading, float& dive, float& fov) const {
  if (cameraType == PlayerCamExternal) cameraType = PlayerCamInternal;
  const ManType* type = GetManType();
  if (cameraType == PlayerCamInternal) {
    if (type) type->_viewPilot.LimitView(heading, dive, fov);
    // This follows the type's limits so that it overrides them: a dead soldier gets a fixed
    // forward view at the initial field of view, while the player's own soldier loses only the
    // angles and keeps the limited field of view.
    if (IsDead()) {
      heading = dive = 0.0f;
      if (type) fov = type->_viewPilot.initFov;
    } else if (GPlayerControlInput().IsPlayerPerson(*this)) {
      heading = dive = 0.0f;
    }
  } else if (cameraType == PlayerCamGunner) {
    heading = dive = 0.0f;
    const OpticsModePars* mode = IsDead() ? nullptr : SelectedOpticsMode();
    if (!mode) {
      fov = kNoOpticsFov;
    } else {
      // With a zoom range of 0.05 to 0.25, a wanted 0.4 becomes 0.25 and 0.01 becomes 0.05. The
      // upper bound is applied last, so it wins if the two ever cross.
      fov = std::max(fov, mode->opticsZoomMin);
      fov = std::min(fov, mode->opticsZoomMax);
    }
  }
}

// Without a type, the internal and external cameras leave the caller's values as they were, so
// callers should initialise them first.
void Man::InitView(int cameraType, float& heading, float& dive, float& fov) const {
  if (cameraType == PlayerCamExternal) cameraType = PlayerCamInternal;
  const ManType* type = GetManType();
  // The argument order here is field of view, dive, heading, the reverse of this method's own.
  if (type) type->_viewPilot.GetInitView(fov, dive, heading);
  if (cameraType != PlayerCamGunner) return;
  dive = 0.0f;
  const OpticsModePars* mode = IsDead() ? nullptr : SelectedOpticsMode();
  // LimitView zeroes the angles it is given, so it gets copies; the heading from the pilot view
  // survives and only the field of view is taken back.
  float h = heading, d = dive;
  fov = mode ? mode->opticsZoomInit : kNoOpticsFov;
  LimitView(PlayerCamGunner, h, d, fov);
}

// A zoom value of zero or less counts as not set. The type's initial value comes next, and 1.0 is
// the last resort, so the result is above zero.
float Man::GetFieldOfView() const {
  if (zoom.fov > 0.0f) return zoom.fov;
  const ManType* type = GetManType();
  return type && type->_viewPilot.initFov > 0.0f ? type->_viewPilot.initFov : 1.0f;
}

void Man::UpdateZoom(float dt, bool lookCenter) {
  ManZoomContext context(*this, lookCenter);
  zoom.Update(dt, context, false);
}

// A negative strength ignores the player's option and counts by its size, while a positive one is
// scaled by it. With an option of 0.2, -0.5 gives 0.5 but 0.5 gives 0.1. The result is held
// between 0 and 1, and a speed above 1e9 gives none except in modes 1 and 5.
float Man::HeadBobStrength(float strength, int mode, float moveSpeed, float option) {
  if (moveSpeed > 1e9f && mode != 1 && mode != 5) return 0.0f;
  const float k = strength < 0.0f ? -strength : strength * option;
  return std::min(std::max(k, 0.0f), 1.0f);
}

void Man::DestroyPostEffects() {
  if (TheEngine) {
    for (int i = 0; i < postEffectHandles.Size(); i++) {
      // Entries of -1 are effects that were not created, so there is nothing to destroy.
      if (postEffectHandles[i] != -1) TheEngine->DestroyPostEffect(postEffectHandles[i]);
    }
  }
  postEffectHandles.Clear();
}

void Man::StartOpticsPostEffects(const AutoArray<OpticsEffectPars>& effects) {
  postEffectHandles.Clear();
  // One entry per effect is added before anything is created. The list's size is what tells
  // UpdateOpticsPostEffects that a start was made, so a missing engine or a failed effect is not
  // tried again on each call.
  for (int i = 0; i < effects.Size(); i++) postEffectHandles.Add(-1);
  if (!TheEngine) return;
  for (int i = 0; i < effects.Size(); i++) {
    const OpticsEffectPars& effect = effects[i];
    const int handle = TheEngine->CreatePostEffectByName(effect.type, effect.priority);
    if (handle == -1) continue;
    // A nonzero result counts as failure: the effect just created is destroyed here because its
    // handle has not been stored, and its entry stays -1.
    if (TheEngine->AdjustPostEffectArray(handle, effect.params) != 0) {
      TheEngine->DestroyPostEffect(handle);
      continue;
    }
    TheEngine->EnablePostEffect(handle, true);
    TheEngine->CommitPostEffect(handle, 0.0f);
    postEffectHandles[i] = handle;
  }
}

// May be called repeatedly: a filled list means the effects were already started, and leaving the
// optics empties it so that the next entry starts afresh from the mode selected then. A mode
// without effects leaves the list empty and is simply checked again.
void Man::UpdateOpticsPostEffects(bool inOptics) {
  if (!inOptics) {
    if (postEffectHandles.Size() > 0) DestroyPostEffects();
    return;
  }
  if (postEffectHandles.Size() > 0) return;
  if (const OpticsModePars* mode = IsDead() ? nullptr : SelectedOpticsMode()) {
    if (mode->ppEffects.Size() > 0) StartOpticsPostEffects(mode->ppEffects);
  }
}
