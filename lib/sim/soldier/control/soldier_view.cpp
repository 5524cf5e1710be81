// The soldier's cameras: the view limits and initial view of each camera type, the optics zoom
// of the player's soldier (the zoom keys, continuous optics and discrete magnification steps),
// the head-bob strength of the first-person view and the post-process effects of the optics.

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/animation/animation_rt.hpp"
#include "render_base/engine.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "sim/soldier/moves/moves_type_man.hpp"
#include "sim/soldier/pose/soldier_visual_state.hpp"
#include "sim/soldier/soldier.hpp"
#include "terrain/landscape.hpp"

namespace {

// The field of view of the optics camera without usable optics (dead, nothing selected).
constexpr float kNoOpticsFov = 0.21f;

// The soldier's answers to the zoom step, for the camera type the player input reports.
class ManZoomContext final : public ZoomContext {
public:
  // The camera type is read once, so the whole zoom step works with one camera. The object lives
  // for a single UpdateZoom call.
  ManZoomContext(Man& man, bool lookCenter) : man_(man), input_(GPlayerControlInput()), lookCenter_(lookCenter) {
    camera_ = input_.CameraType();
  }
  int CameraType() const override { return camera_; }
  float InitialFov() const override {
    float heading = 0.0f, dive = 0.0f, fov = 0.0f;
    man_.InitView(camera_, heading, dive, fov);
    return fov;
  }
  // While the world blends between the first-person and the optics view of a soldier on foot
  // whose weapon blends that switch, the value is limited for both and mixed by the blend.
  float LimitedFov(float fov) const override {
    const int previous = input_.PreviousCameraType();
    const float blend = input_.CameraBlend();
    const auto sightOrFirst = [](int type) { return type == PlayerCamInternal || type == PlayerCamGunner; };
    // Blend runs from the previous camera to the current one. With limits giving 0.5 before and
    // 0.2 after, a blend of 0.25 yields 0.5 * 0.75 + 0.2 * 0.25 = 0.425, so the view does not jump
    // when the limits differ.
    if (previous != camera_ && blend < 1.0f && sightOrFirst(previous) && sightOrFirst(camera_) &&
        !man_.GetInVehicleLink() && man_.HasOpticsTransition(&man_, previous, camera_)) {
      const float before = Limited(previous, fov), after = Limited(camera_, fov);
      return before * (1.0f - blend) + after * blend;
    }
    return Limited(camera_, fov);
  }
  float Value(ZoomKey key) const override {
    const PlayerControlAction action = Action(key);
    return action == PCACount ? 0.0f : input_.Value(action);
  }
  bool Triggered(ZoomKey key) override {
    // This request comes from the caller, not from an input action. The exchange consumes it, so
    // it is reported once per step.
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
  void SetDiscreteIndex(int index) override {
    WeaponsState& weapons = man_.GetWeapons();
    const MagazineSlot* selected = weapons.CurrentSlot();
    if (!selected) return;
    const MuzzleType* muzzle = selected->muzzle.GetRef();
    // The step is written to each slot of the selected muzzle, so changing between slots of one
    // muzzle keeps the magnification.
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
  void ResetLook() override {
    float heading = 0.0f, dive = 0.0f, fov = 0.0f;
    // The initial fov is dropped here; only the wanted look angles are reset.
    man_.InitView(camera_, heading, dive, fov);
    man_.lookYRotWanted = heading;
    man_.lookXRotWanted = dive;
  }

private:
  float Limited(int camera, float fov) const {
    float heading = 0.0f, dive = 0.0f;
    // LimitView changes its arguments in place. The angles are throwaways and fov is this
    // function's own copy, so nothing reaches the soldier.
    man_.LimitView(camera, heading, dive, fov);
    return fov;
  }
  // Keys without an input action, such as ZKLookCenter, map to PCACount, which Value and Triggered
  // read as "no input".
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

// Null without a selected slot, without a muzzle, or when the mode index lies outside the muzzle's
// list. The pointer leads into that list and is not owned by the caller.
const OpticsModePars* Man::SelectedOpticsMode() const {
  const MagazineSlot* slot = GetWeapons().CurrentSlot();
  if (!slot || !slot->muzzle) return nullptr;
  const AutoArray<OpticsModePars>& modes = slot->muzzle->opticsModes;
  return slot->opticsMode >= 0 && slot->opticsMode < modes.Size() ? &modes[slot->opticsMode] : nullptr;
}

// Clamps the three values in place. The external camera shares the first-person limits; camera
// types other than these and the optics camera leave the values untouched.
void Man::LimitView(int cameraType, float& heading, float& dive, float& fov) const {
  if (cameraType == PlayerCamExternal) cameraType = PlayerCamInternal;
  const ManType* type = GetManType();
  if (cameraType == PlayerCamInternal) {
    if (type) type->_viewPilot.LimitView(heading, dive, fov);
    if (IsDead()) {
      // Death overrides the clamp just made: the view is fixed straight ahead at the initial fov.
      heading = dive = 0.0f;
      if (type) fov = type->_viewPilot.initFov;
    } else if (GPlayerControlInput().IsPlayerPerson(*this)) {
      // The player's own person keeps the clamped fov and loses only the angles.
      heading = dive = 0.0f;
    }
  } else if (cameraType == PlayerCamGunner) {
    heading = dive = 0.0f;
    const OpticsModePars* mode = IsDead() ? nullptr : SelectedOpticsMode();
    if (!mode) {
      fov = kNoOpticsFov;
    } else {
      // With a range of 0.1 to 0.4, a fov of 0.6 becomes 0.4 and 0.05 becomes 0.1. Should the
      // range be reversed, the maximum wins because it is applied last.
      fov = std::max(fov, mode->opticsZoomMin);
      fov = std::min(fov, mode->opticsZoomMax);
    }
  }
}

void Man::InitView(int cameraType, float& heading, float& dive, float& fov) const {
  if (cameraType == PlayerCamExternal) cameraType = PlayerCamInternal;
  const ManType* type = GetManType();
  // Without a type the caller's values stay as they were, so callers should initialise them.
  if (type) type->_viewPilot.GetInitView(fov, dive, heading);
  if (cameraType != PlayerCamGunner) return;
  dive = 0.0f;
  const OpticsModePars* mode = IsDead() ? nullptr : SelectedOpticsMode();
  // LimitView zeroes both angles for the optics camera. The copies absorb that, so the caller
  // keeps the pilot view's initial heading.
  float h = heading, d = dive;
  // Must be set before the limit, which then pulls an initial zoom outside the mode's range back
  // in: 0.5 with a maximum of 0.3 gives 0.3.
  fov = mode ? mode->opticsZoomInit : kNoOpticsFov;
  LimitView(PlayerCamGunner, h, d, fov);
}

float Man::GetFieldOfView() const {
  // A zoom of zero or less counts as not set; the type's initial fov follows, then 1.
  if (zoom.fov > 0.0f) return zoom.fov;
  const ManType* type = GetManType();
  return type && type->_viewPilot.initFov > 0.0f ? type->_viewPilot.initFov : 1.0f;
}

void Man::UpdateZoom(float dt, bool lookCenter) {
  ManZoomContext context(*this, lookCenter);
  zoom.Update(dt, context, false);
}

// A negative strength ignores the player's option: -0.5 always gives 0.5, while 0.5 with an option
// of 0.4 gives 0.2. The result is kept within 0 to 1. A speed above 1e9 means no bob, except in
// modes 1 and 5.
float Man::HeadBobStrength(float strength, int mode, float moveSpeed, float option) {
  if (moveSpeed > 1e9f && mode != 1 && mode != 5) return 0.0f;
  const float k = strength < 0.0f ? -strength : strength * option;
  return std::min(std::max(k, 0.0f), 1.0f);
}

void Man::DestroyPostEffects() {
  if (TheEngine) {
    for (int i = 0; i < postEffectHandles.Size(); i++) {
      // -1 marks an effect that could not be set up. The list is emptied even without an engine,
      // which resets the "started" state.
      if (postEffectHandles[i] != -1) TheEngine->DestroyPostEffect(postEffectHandles[i]);
    }
  }
  postEffectHandles.Clear();
}

void Man::StartOpticsPostEffects(const AutoArray<OpticsEffectPars>& effects) {
  // Clearing destroys nothing, so earlier effects must already be gone; UpdateOpticsPostEffects
  // calls this only with an empty list.
  postEffectHandles.Clear();
  // One placeholder per effect, filled in before anything can fail. The non-empty list is what
  // UpdateOpticsPostEffects takes as "started", so failed effects are not tried again on each
  // update.
  for (int i = 0; i < effects.Size(); i++) postEffectHandles.Add(-1);
  if (!TheEngine) return;
  for (int i = 0; i < effects.Size(); i++) {
    const OpticsEffectPars& effect = effects[i];
    const int handle = TheEngine->CreatePostEffectByName(effect.type, effect.priority);
    if (handle == -1) continue;
    // A nonzero result means the parameters were not accepted; the effect is destroyed at once and
    // its place stays -1.
    if (TheEngine->AdjustPostEffectArray(handle, effect.params) != 0) {
      TheEngine->DestroyPostEffect(handle);
      continue;
    }
    TheEngine->EnablePostEffect(handle, true);
    TheEngine->CommitPostEffect(handle, 0.0f);
    postEffectHandles[i] = handle;
  }
}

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

namespace {

// One move phase with its share of the sum. Its move id is looked up in the graph stored beside
// it. The pointers lead into the caller's visual state, so entries must not outlive the call.
struct HeadBobEntry {
  const MovesTypeBase* graph;
  const MovePhase* phase;
  float weight;
};

// The orientation of a matrix made orthonormal; the identity for a degenerate one.
Matrix3 Orthonormal(const Matrix3& m) {
  // The cross product catches direction and up being parallel, which would leave no side axis
  // although both have length.
  if (m.Direction().SquareSize() < 1e-12f || m.Up().SquareSize() < 1e-12f ||
      m.Direction().CrossProduct(m.Up()).SquareSize() < 1e-12f) {
    return M3Identity;
  }
  Matrix3 out;
  out.SetDirectionAndUp(m.Direction(), m.Up());
  return out;
}

}  // namespace

// Adds up the head rotations of the blended moves and gestures by weight, then makes the sum a
// rotation again. Phases without bob add the identity and so dampen the others.
Matrix3 Man::HeadBobMatrix(const ManVisualState& state, float option, bool& reversed) const {
  reversed = false;
  const ManType* type = GetManType();
  const MovesTypeMan* moves = type ? type->GetMovesType() : nullptr;
  if (!moves) return M3Identity;
  // Four is enough: two blends of at most two phases each. A further addBlend call would need more
  // room.
  HeadBobEntry entries[4];
  int count = 0;
  const auto addBlend = [&](const MovesTypeBase& graph, const MoveBlend& blend, float layer) {
    // A factor of 1 adds only the primary phase and 0 only the secondary. A move blend of 0.75
    // with a full gesture blend at gesture factor 0.5 gives weights 0.75, 0.25 and 0.5; the total
    // of 1.5 is harmless because Orthonormal drops the scale.
    if (blend.factor > 0.0f) entries[count++] = {&graph, &blend.primary, blend.factor * layer};
    if (blend.factor < 1.0f) entries[count++] = {&graph, &blend.secondary, (1.0f - blend.factor) * layer};
  };
  addBlend(*moves, state.moveBlend, 1.0f);
  if (const MovesTypeGestureMan* gestures = type->GetGesturesType(); gestures && state.gestureFactor > 0.0f) {
    addBlend(*gestures, state.gestureBlend, state.gestureFactor);
  }
  Matrix3 sum = M3Zero;
  bool bobs = false;
  for (int i = 0; i < count; i++) {
    const HeadBobEntry& e = entries[i];
    const auto* info = dynamic_cast<const MoveInfoManCommon*>(e.graph->GetMoveInfo(e.phase->move.id));
    Matrix3 m = M3Identity;
    if (info) {
      const int mode = info->headBobMode;
      // Set before the strength is known, so the caller can get `reversed` together with an
      // identity matrix.
      if (mode == 1 || mode == 5) reversed = true;
      const float k = HeadBobStrength(info->headBobStrength, mode, info->GetEffectiveSpeed(), option);
      const int bone = type->headBones[mode == 5 ? ManType::BoneHeadCutScene : ManType::BoneHead];
      AnimationRT* animation = e.graph->GetMoveAnimation(e.phase->move.id);
      if (k > 1e-6f && bone >= 0 && animation) {
        Matrix4P head = animation->BoneMatrixAt(e.phase->time, bone);
        head.SetOrientation(Orthonormal(head.Orientation()));
        // Mode 2 takes the reference at the phase's current time, mode 3 always at time 0.
        if (mode == 2) head = head * animation->ReferenceMatrix(2, e.phase->time, bone);
        if (mode == 3) head = head * animation->ReferenceMatrix(3, 0.0f, bone);
        Matrix3 bob = head.Orientation();
        Matrix3 rest = M3Identity;
        if (mode == 4) {
          // Unrolled: the same direction with a level side axis, mixed with the bone's own.
          const Vector3 d = bob.Direction();
          const Vector3 side(d.z, 0.0f, -d.x);
          // In mode 4 the remainder is the bone's own rotation instead of the identity, so a
          // strength of 0.25 removes about a quarter of the roll and keeps the direction.
          rest = bob;
          // The side axis is level and at right angles to d; for d = (0, 0, 1) it is (1, 0, 0). It
          // vanishes when the head points straight up or down, and the bone's rotation is then
          // kept.
          if (side.SquareSize() > 1e-12f) {
            Matrix3 unrolled;
            unrolled.SetDirectionAndAside(d, side);
            bob = unrolled;
          }
        }
        m = bob * k + rest * (1.0f - k);
        bobs = true;
      }
    }
    sum += m * e.weight;
  }
  // A weighted sum of rotations is not a rotation itself, hence the clean-up; if nothing bobs, the
  // exact identity is returned.
  return bobs ? Orthonormal(sum) : M3Identity;
}

void Man::PrepareViewEffects() {
  PlayerControlInput& in = GPlayerControlInput();
  const int current = in.CameraType(), previous = in.PreviousCameraType();
  // How much of the view is his optics.
  float share = 0.0f;
  if ((current == PlayerCamGunner || previous == PlayerCamGunner) && in.IsCameraOn(*this) &&
      OpticsAllowedByMoves(RenderVisualState())) {
    const float blend = std::clamp(in.CameraBlend(), 0.0f, 1.0f);
    // At a blend of 0.7 the share is 0.7 on the way into the optics and 0.3 on the way out. Equal
    // camera types can only mean the optics here, because of the test above.
    share = current == previous ? 1.0f : current == PlayerCamGunner ? blend : 1.0f - blend;
  }
  if (share <= 0.4f) {
    // A negative distance stands for no optics focus.
    opticsFocusDistance = -1.0f;
    return;
  }
  const int slot = GetWeapons().CheckSlot(GetWeapons().currentWeapon);
  TurretContext context;
  GetPrimaryGunnerTurret(context);
  // Without a valid weapon slot the ray starts at the eye and follows the view.
  const Vector3 from = slot >= 0 ? GetWeaponWorldPoint(context, slot) : EyePosition();
  Vector3 along = slot >= 0 ? GetWeaponDirectionDrawn(context, slot) : GetViewDirection();
  // A zero vector cannot be normalised, so a fixed direction replaces it first.
  if (along.SquareSize() < 1e-12f) along = Vector3(0.0f, 0.0f, 1.0f);
  along = along.Normalized();
  // Stays at 100 when there is neither a target nor a landscape. A target's distance is taken as
  // it is, while the ground distance is held between 5 and 100.
  float distance = 100.0f;
  if (const Object* target = GetWeapons().fireTarget.GetLink()) {
    distance = (target->Position() - EyePosition()).Size();
  } else if (TheLandscape) {
    distance = std::clamp(TheLandscape->IntersectWithGroundOrSea(nullptr, nullptr, from, along, 0.0f, 100.0f), 5.0f, 100.0f);
  }
  // Moves from 8 towards the measured distance as the optics take over the view: for 58, a share
  // of 0.5 gives 33 and a full share 58.
  opticsFocusDistance = 8.0f + (distance - 8.0f) * share;
}
