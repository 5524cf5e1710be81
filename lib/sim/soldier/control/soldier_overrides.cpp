// The soldier's answers to the entity tree beyond his moves and weapons: coming back to life,
// switching at once into an action's move with the body reset, the push others get from him when
// they pass close, the gear a dead body offers, his cover semaphore and cover answers, recoil on
// the aim, fire stress, the fire angle factor, when he is simulated, his speech, his path's cover
// answers and a few small camera and posture answers.

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/input/input.hpp"
#include "app/input/user_action.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/collision_buffer.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/animation/animation_rt.hpp"
#include "model/lod_shape.hpp"
#include "model/special_levels.hpp"
#include "render_base/engine.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/paths/path.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/radio/radio_channel.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "sim/soldier/moves/moves_type_man.hpp"
#include "sim/soldier/soldier.hpp"

// The base call stores the value first; the rest runs only when that call brought a dead man back
// to life. A wound on a living man, or a change that leaves him dead, ends at the early return.
void Man::SetDamage(float value) {
  const bool wasDead = IsDead();
  Person::SetDamage(value);
  if (!wasDead || IsDead()) return;
  AIBrain* brain = GetBrain();
  if (!brain) {
    LogMessage("Cannot resurrect %s", GetDebugName().CStr());
    // He has no brain to bring back, so the damage goes back to full. The call names Person's
    // version and so does not come through here again.
    Person::SetDamage(1.0f);
    return;
  }
  // Both marks of death are cleared before the move is chosen, because PlayMoveByIndex turns
  // whatever it is asked for into the die action while IsDead() holds. The -1 then stands for the
  // default action in the default posture.
  brain->SetLifeState(AIBrain::kLifeAlive);
  SetIsDead(false);
  PlayMoveByIndex(0.0f, -1);
  // His group forgets what it last heard of him: nothing is due from him.
  if (AIGroup* group = brain->GetGroup()) group->ClearReports(brain);
}

// Current and wanted angles go to zero together. With one of a pair left over, the aim would have
// a difference to work off and would drift after the reset.
void Man::ResetAimAngles() {
  gunYRot = gunXRot = gunYRotWanted = gunXRotWanted = gunYRotPrev = 0.0f;
  gunXRotSpeed = gunYRotSpeed = recoilXRotSpeed = recoilYRotSpeed = 0.0f;
  headYRot = headYRotWanted = headYRotWantedCont = headYRotWantedPan = 0.0f;
  headXRot = headXRotWanted = headXRotWantedCont = lookXRotWantedSaved = 0.0f;
  lookYRot = lookYRotWanted = lookYRotApplied = lookXRot = lookXRotWanted = 0.0f;
  lookXRotApplied = lookXRotWantedBase = 0.0f;
  leanZRot = leanZRotWanted = 0.0f;
}

// Cuts straight to the move of an action, with no transition through the graph. The move is looked
// up by posture first, may then be replaced by the current move's own entry, and is set by
// ResetMove. The weapon choice, the emptied queue and the body at rest happen even when no move
// was found; without a move graph nothing happens at all.
void Man::SwitchToAction(int action, bool useDefaultPosture) {
  const ManType* type = GetManType();
  const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
  if (!graph) return;
  // 1.
  ResetVisualStateHistory();
  // 2-3. The posture: the current move's, or the default one.
  MoveBlend& blend = MovesBlend();
  const ActionMap* current = graph->GetMoveActionMap(blend.primary.move.id);
  // The current posture counts only when it was asked for, the current move has a map and the map
  // names a posture. A map with upDegree -1 falls back to DefaultPosture(), just as a missing map
  // does.
  const int upDegree = !useDefaultPosture && current && current->upDegree >= 0 ? current->upDegree : DefaultPosture();
  int move = graph->FindActionMove(upDegree, action).move;
  // 4. The hand gun when it is all he holds, the rifle when that is.
  const int primary = FindWeaponByTypeMask(kWeaponTypePrimary, 0);
  const int handGunWeapon = FindWeaponByTypeMask(kWeaponTypeHandGun, 0);
  // With both weapons, or with neither, his selection stays as it was.
  if (handGunWeapon >= 0 && primary < 0) SelectHandGun(true);
  if (primary >= 0 && handGunWeapon < 0) SelectHandGun(false);
  // 5-6. The stand posture his weapons ask for, when the current move's map is of it.
  const int stand = GetBrain() ? DefaultPosture() : handGun ? ManPosHandGunStand : ManPosCombat;
  if (current && current->upDegree == stand) {
    // The map of the move he is in knows more than the lookup by posture, so its entry wins. An
    // entry played as a gesture is passed over, since the index is about to be used in the main
    // move graph.
    const ActionMap::Entry& entry = current->GetAction(action);
    if (entry.move >= 0 && !entry.inGesture) move = entry.move;
  }
  // A posture without the default action starts him in the type's first move; any other
  // action without a move leaves the move as it is.
  if (move < 0 && action >= 0 && action == graph->GetAction(ManActDefault)) move = type->GetDefaultMove();
  // 7.
  if (move >= 0) {
    Moves().ResetMove(blend, MoveRef(move, nullptr));
    // The idle bookkeeping follows the switch. Otherwise SetMoveWanted would still compare
    // requests with the move he was in before.
    primaryMove = move;
    // The variant time is due at once: the next SetMoveWanted for this same move finds now >=
    // primaryMoveTime and looks for an idle variant straight away.
    primaryMoveTime = now;
  }
  // Moves still waiting are dropped, or TakeNextExternalMove would start them after the switch.
  queuedMoves_.Clear();
  // 8. The body at rest.
  turnWanted = recoilTurnWanted = 0.0f;
  SetObjectContact(0);
  SetLandContact(0);
  contactMovable = false;
  tired = 0.0f;
  SetSpeed(Vector3(0.0f, 0.0f, 0.0f));
  SetAngularMomentum(Vector3(0.0f, 0.0f, 0.0f));
  // Adding the negative of what is pending leaves a sum of zero, so an impulse gathered before the
  // switch does not push the body afterwards.
  AddPendingImpulse(-PendingImpulse(), -PendingAngularImpulse());
  if (AIBrain* brain = GetBrain()) brain->SetHoldTime(now + 60.0f);
  // 9.
  ResetAimAngles();
  // While this flag is set RequestQuickUpdate ignores its callers, so it must not outlive the
  // switch.
  inDeepWater = false;
  // 10-11.
  UpdateAimTransforms();
  UpdateLeanTransform();
  if (IsFree()) RefreshPlacement();
}

// The order of the two tests matters: a dead man asked for -1 gets the die action, not the default
// one. Only the default action starts from the default posture; the others, dying included, keep
// the posture he is in.
void Man::PlayMoveByIndex(float time, int action) {
  (void)time;
  if (IsDead()) action = ManActDie;
  if (action < 0) action = ManActDefault;
  const ManType* type = GetManType();
  const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
  if (!graph) return;
  SwitchToAction(graph->GetAction(static_cast<ManAction>(action)), action == ManActDefault);
}

// The same rules as PlayMoveByIndex with the action given by name: death overrides the name, and a
// null or empty name means the default action in the default posture.
void Man::PlayMoveByName(float time, const char* action) {
  (void)time;
  const ManType* type = GetManType();
  const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
  if (!graph) return;
  if (IsDead()) {
    SwitchToAction(graph->GetAction(ManActDie), false);
  } else if (!action || !*action) {
    SwitchToAction(graph->GetAction(ManActDefault), true);
  } else {
    SwitchToAction(graph->GetActionIndex(action), false);
  }
}

float Man::GetAvoidancePush(float& x, float& z, const Vector3& point, float radius) const {
  x = z = 0.0f;
  Vector3 d = point - Position();
  const float length = std::sqrt(d.SquareSize());
  if (length > radius) {
    if (length > 1.0f + radius) return 0;
    // Shortens the offset to the gap beyond the radius and keeps its direction. A length of 3 with
    // a radius of 2 is scaled by 1/3 and leaves 1.
    d = d * ((length - radius) / length);
  } else {
    // Within the radius there is no gap, so g ends as 0: the result is the full 1, but the push is
    // zero as there is no direction left to push in.
    d = Vector3(0.0f, 0.0f, 0.0f);
  }
  const Matrix3& frame = Orientation();
  // Doubling the sideways part makes the zone an ellipse in his own frame: it reaches a gap of 1
  // ahead and behind, but only 0.5 to either side.
  const float lateral = 2.0f * frame.Aside().DotProduct(d);
  const float forward = frame.Direction().DotProduct(d);
  const float q = lateral * lateral + forward * forward;
  if (q > 1.0f) return 0;
  // Every move of ours may be avoided at full weight.
  const float w = 1.0f;
  const float horizontal = std::sqrt(d.x * d.x + d.z * d.z);
  // A gap that is zero or purely vertical has no horizontal direction; the zero here avoids the
  // division and gives no push.
  const float c = horizontal > 0.0f ? 1.0f / horizontal : 0.0f;
  x = 5.0f * c * d.x * w;
  z = 5.0f * c * d.z * w;
  const float g = std::sqrt(q);
  float factor = 0.0f, result = 0.0f;
  if (g < 0.25f) {
    // Close in, the push fades while the result stays 1, so the push does not jump as the gap
    // closes: at g = 0.1 the factor is 0.4. It is full from 0.25 to 0.5 and falls to 0 at 1.
    factor = g / 0.25f;
    result = 1.0f;
  } else if (g < 0.5f) {
    factor = 1.0f;
    result = 1.0f;
  } else {
    factor = std::fmax(0.0f, 1.0f - (g - 0.5f) / 0.5f);
    result = factor;
  }
  x *= factor;
  z *= factor;
  return result;
}

// He counts as an obstacle within 3 plus the radius of his drawn aim position. The position is
// written only along with the result 3; on 0 the caller's value is left untouched.
int Man::GetAvoidanceObstacle(const Vector3& point, float radius, Vector3& position) const {
  const auto* state = DynCast<const ManVisualState>(&RenderVisualState());
  const Vector3 aim = state ? state->aimPosition : Position();
  const float reach = 1.0f + radius + 2.0f;
  if ((point - aim).SquareSize() > reach * reach) return 0;
  position = aim;
  return 3;
}

// A dead body offers the weapons he carried himself, a living man the weapons in his cargo. The
// count and the getter must pick the same list by the same test, or a caller's index would run
// over the wrong one.
int Man::GetCargoWeaponCount() const {
  return IsDead() ? static_cast<int>(GetWeapons().weapons.size()) : static_cast<int>(GetWeaponCargo().size());
}

const WeaponType* Man::GetCargoWeapon(int index) const {
  const auto& list = IsDead() ? GetWeapons().weapons : GetWeaponCargo();
  return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<size_t>(index)].GetRef() : nullptr;
}

int Man::GetCargoMagazineCount() const {
  return IsDead() ? static_cast<int>(GetWeapons().magazines.size()) : static_cast<int>(GetMagazineCargo().size());
}

// Null for an index out of range and also for an empty entry. GetCargoMagazineCount counts empty
// entries too, so a caller looping up to the count must expect null inside the range.
const MagazineType* Man::GetCargoMagazine(int index) const {
  if (!IsDead()) {
    const auto& list = GetMagazineCargo();
    if (index < 0 || index >= static_cast<int>(list.size()) || !list[static_cast<size_t>(index)]) return nullptr;
    return list[static_cast<size_t>(index)]->GetType();
  }
  const auto& list = GetWeapons().magazines;
  if (index < 0 || index >= static_cast<int>(list.size()) || !list[static_cast<size_t>(index)]) return nullptr;
  return list[static_cast<size_t>(index)]->GetType();
}

bool Man::ConsumeCoverEntered() {
  // The byte is read as signed: 1 to 127 mean entered, while 0 and 0x80 to 0xFF do not. The reset
  // to 0xFF reads as -1, so a second call returns false until the field is set again.
  const bool entered = static_cast<int8_t>(coverEntered) > 0;
  coverEntered = 0xFF;
  return entered;
}

// 2 for a cover of his own, 1 for open cover, 0 for none. A cover of his own wins when both are
// set.
int Man::GetCoverKind() const {
  if (cover.type != CoverNone) return 2;
  return inOpenCover ? 1 : 0;
}

Vector3 Man::GetCoverPosition() const { return cover.type != CoverNone ? cover.point : Position(); }

void Man::LeaveCoverState() {
  // States other than 1 and 2 are left alone, so a repeated call does not disturb a leaving that
  // has already begun.
  if (coverState == 1 || coverState == 2) coverState = 3;
}

// True means nothing holds him back. In a cover of his own this call can only start the leaving:
// it returns false, and the caller has to ask again until cover.type is CoverNone. In open cover
// he is released at once, for one count of the semaphore.
bool Man::PrepareToEngage() {
  if (cover.type != CoverNone) {
    if (leaveCoverSemaphore <= 0) return false;
    // LeaveCoverState moves the state to 3, so asking again while he is on his way out does not
    // repeat the radio call.
    if (coverState == 1 || coverState == 2) {
      LeaveCoverState();
      CallCoverMe();
    }
    return false;
  }
  if (!inOpenCover) return true;
  if (leaveCoverSemaphore <= 0) return false;
  // Each soldier released from open cover uses up one count here; in a cover of his own the
  // semaphore is only tested.
  leaveCoverSemaphore--;
  CallCoverMe();
  inOpenCover = false;
  return true;
}

namespace {

// "COVER ME": a unit leaving cover asks its group to cover it. It changes nothing when it goes
// out; the group's units hear it.
class RadioMessageCoverMe : public RadioMessage {
public:
  explicit RadioMessageCoverMe(AIBrain* from) : from_(from) {}
  int GetRadioMessageType() const override { return RMTCoverMe; }
  AIBrain* GetFrom() const { return from_.GetLink(); }

private:
  LLink<AIBrain> from_;
};

}  // namespace

void Man::CallCoverMe() {
  AIBrain* brain = GetBrain();
  AIGroup* group = brain ? brain->GetGroup() : nullptr;
  // Alone in his group, or without one, he has nobody to call.
  if (!group || group->UnitsCount() <= 1) return;
  group->GetRadio().Transmit(new RadioMessageCoverMe(brain));
}

int Man::GetStanceLevel() const {
  // Leader postures up to 4 give level 4, 5 to 8 give 3 and anything above gives 2.
  if (leaderPosture <= 4) return 4;
  return leaderPosture <= 8 ? 3 : 2;
}

bool Man::IsUsingLadder() const {
  // Both the building and the index are needed here. IsViewDetached, by contrast, goes by the
  // building alone.
  if (ladderBuilding.GetLink() && ladderIndex >= 0) return true;
  // Or on his way onto one.
  const auto* pending = dynamic_cast<const ActionContextUIAction*>(GetPendingActionContext());
  return pending && pending->function == ActionContextBase::kUserAction &&
         (pending->actionType == ATLadderUp || pending->actionType == ATLadderDown);
}

float Man::GetCameraDistance(int from, int to) const {
  const auto odd = [](int camera) { return camera != 0 && camera != 1; };
  // The shorter distance applies when either end of the change is a camera other than 0 and 1, or
  // when optics can be looked through. From 0 to 1 without optics gives 4.5, from 1 to 2 gives 3.
  // On a Man the optics test includes what his moves allow.
  return odd(from) || odd(to) || GetOpticsModel(this) ? 3.0f : 4.5f;
}

void Man::ApplyRecoilToAim(const Vector3& impulse, float strength) {
  if (strength <= 0.0f) return;
  const auto limit = [](float v, float bound) { return v < -bound ? -bound : v > bound ? bound : v; };
  const Vector3 t(limit(impulse.x * strength * -0.01f, 0.05f), limit(impulse.y * strength * -0.002f, 0.05f),
                  limit(impulse.z * strength * -0.01f, 0.05f));
  // The stronger the hit, the less of the old tilt remains; from a strength of 0.5 on, nothing of
  // it does.
  const float m = std::fmax(0.0f, 1.0f - 2.0f * strength);
  bodyTilt = Vector3(limit(t.x + bodyTilt.x * m, 0.15f), limit(t.y + bodyTilt.y * m, 0.15f),
                     limit(t.z + bodyTilt.z * m, 0.15f));
}

void Man::RequestQuickUpdate(float seconds) {
  if (inDeepWater) return;
  const Time until = now + seconds;
  // The end time is only moved later: a short request does not cut off a longer one still running.
  if (quickUpdateUntil < until) quickUpdateUntil = until;
}

void Man::SetRecoilSpeed(float pitch, float yaw, float shift) {
  // The speeds are replaced, not added to, so a new shot does not pile up on the recoil of the one
  // before.
  recoilXRotSpeed = 20.0f * pitch;
  recoilYRotSpeed = 20.0f * yaw;
  recoilShift = shift;
}

// Fire close to his eyes tires him, the less the further away it is. With ability 0.5, a distance
// of 10 and strength 4 the gain is 2 x 0.05 x 0.1 x 4 = 0.04, and the sum is kept between 0 and 1.
void Man::ApplyFireStress(const Vector3& point, float strength) {
  const AIBrain* brain = GetBrain();
  // The reciprocal of his endurance.
  const float ability = brain ? brain->GetAbility(3) : 0.2f;
  // An ability of 0 or less cannot be inverted and counts as 5, the same value that a man without
  // a brain gets from 0.2.
  const float endurance = ability > 0.0f ? 1.0f / ability : 5.0f;
  const auto* state = DynCast<const ManVisualState>(GetVisualState());
  const Vector3 eyes = state ? state->pilotPosition : Position();
  const float distance = std::sqrt((point - eyes).SquareSize());
  // Within a distance of 1 the effect no longer grows, which also keeps a point right at the eyes
  // from dividing by zero.
  const float k = distance <= 1.0f ? 1.0f : 1.0f / distance;
  tired = std::fmin(1.0f, std::fmax(0.0f, tired + endurance * 0.05f * k * strength));
}

float Man::GetFireAngleFactor(const Vector3& direction) const {
  const ManType* type = GetManType();
  const float horizontal = std::sqrt(direction.x * direction.x + direction.z * direction.z);
  // Straight up, straight down and a zero vector have no horizontal part to measure the elevation
  // against.
  if (!type || horizontal <= 0.0f) return 0.0f;
  const float limit = direction.y < 0.0f ? type->minGunElev : type->maxGunElev;
  const float elevation = std::atan2(direction.y, horizontal);
  if (direction.y < 0.0f ? elevation < limit : elevation > limit) return 0.0f;
  const float tangent = std::tan(limit);
  // With a limit of zero the formula below would divide by zero; only a level direction passes.
  if (tangent == 0.0f) return direction.y == 0.0f ? 1.0f : 0.0f;
  return std::fmin(1.0f, 2.0f - 2.0f * direction.y / (horizontal * tangent));
}

// Two answers: time receives the seconds until he could fire from the slot, and the result is the
// angle factor towards the target. Without a target the result is 0, but time has been filled in
// all the same.
float Soldier::GetTimeToFire(const WeaponsState& weapons, int slot, float& time, const EntityAI* target) const {
  time = 0.0f;
  const MagazineSlot* asked = weapons.Slot(slot);
  if (!asked) return 0.0f;
  // Changing weapons first: between rifle and launcher kinds or to the hand gun takes longest.
  if (slot != weapons.currentWeapon) {
    const int a = asked->weapon ? asked->weapon->type : 0;
    // With no slot selected, the weapon kind is read from the posture he is in, so the change is
    // still timed from what he appears to hold.
    int b = 0;
    if (const MagazineSlot* selected = weapons.Slot(weapons.currentWeapon)) {
      b = selected->weapon ? selected->weapon->type : 0;
    } else if (IsRiflePosture()) {
      b = kWeaponTypePrimary;
    } else if (IsHandGunPosture()) {
      b = kWeaponTypeHandGun;
    } else if (const auto* state = DynCast<const ManVisualState>(GetVisualState()); state && CurrentUpDegree(*state) == ManPosWeapon) {
      b = kWeaponTypeSecondary;
    }
    // The differing type bits decide. From a rifle to a launcher the launcher bit differs and
    // costs 1.5; another slot of the same kind leaves 0 and costs 0.3.
    const int differ = a ^ b;
    time = (differ & (kWeaponTypeHandGun | kWeaponTypeSecondary)) != 0 ? 1.5f : differ != 0 ? 0.7f : 0.3f;
  }
  const Magazine* magazine = asked->magazine.GetRef();
  const MagazineType* magazineType = magazine ? magazine->GetType() : nullptr;
  const AmmoType* ammo = magazineType ? magazineType->ammo.GetRef() : nullptr;
  if (ammo) {
    // The ammunition's own preparation comes on top of the weapon change: a missile after changing
    // from the rifle makes 1.5 + 2.5 = 4.
    switch (ammo->simulation) {
      case AmmoShotShell:
      case AmmoShotSmoke:
        if (magazineType->initSpeed < 30.0f) time += 1.0f;
        break;
      case AmmoShotMissile: time += 2.5f; break;
      case AmmoShotTimeBomb:
      case AmmoShotPipeBomb:
      case AmmoShotMine: time += 5.0f; break;
      default: break;
    }
  }
  if (!target) return 0.0f;
  Vector3 local;
  // Turned into his own frame, because GetFireAngleFactor measures elevation from the direction's
  // y alone.
  local.SetInverseRotate(target->AimingPosition() - Position(), Orientation());
  return GetFireAngleFactor(local);
}

bool Man::IsTransformValid() const {
  const Matrix4P& t = Transform();
  const auto finite = [](const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
  const auto fail = [](const char* what) {
    ReportMessage("%s", what);
    return false;
  };
  const Matrix3& o = t.Orientation();
  // A squared size below 0.01 is an axis shorter than 0.1. A NaN is not less than anything, so it
  // passes these three tests and is caught by the finite tests that follow.
  if (o.Aside().SquareSize() < 0.01f) return fail("DirectionAside zero");
  if (o.Up().SquareSize() < 0.01f) return fail("DirectionUp zero");
  if (o.Direction().SquareSize() < 0.01f) return fail("Direction zero");
  if (!finite(o.Aside())) return fail("DirectionAside inf");
  if (!finite(o.Up())) return fail("DirectionUp inf");
  if (!finite(o.Direction())) return fail("Direction inf");
  if (!finite(t.Position())) return fail("Position inf");
  Matrix4P inverse;
  // Axes can be finite and long enough and still lie in one plane; the matrix then has no proper
  // inverse, which shows in the inverse's own values.
  inverse.SetInvertScaled(t);
  const Matrix3& i = inverse.Orientation();
  if (!finite(i.Aside())) return fail("inv DirectionAside inf");
  if (!finite(i.Up())) return fail("inv DirectionUp inf");
  if (!finite(i.Direction())) return fail("inv Direction inf");
  if (!finite(inverse.Position())) return fail("inv Position inf");
  return true;
}

void Man::GetGunTurnLimits(float& minTurn, float& maxTurn) const {
  const ManType* type = GetManType();
  minTurn = type ? type->minGunTurnAI : 0.0f;
  maxTurn = type ? type->maxGunTurnAI : 0.0f;
}

// A body is still stepped for 5 seconds after death so that it can come to rest, and beyond that
// while a quick update is running. Being stuck overrides both.
bool Man::MustSimulate() const {
  if (stuck) return false;
  if (IsDead() && !quickUpdate && now > deathTime + 5.0f) return false;
  return true;
}

bool Man::IsSlotAutoAim(const TurretContext& context, int slot) const {
  if (AreWeaponsDisabled()) return false;
  return Person::IsSlotAutoAim(context, slot);
}

void Man::GetLevelBoundingSphere(int level, Vector3& centre, float& radius, const Matrix4P& transform,
                                 float scale) const {
  centre = transform.Position();
  // A fixed sphere around his position, the same for each level: radius 2, or 3 to take in a
  // carried flag, times the scale. It is not measured from the model.
  radius = (GetFlagCarrier() ? 3.0f : 2.0f) * scale;
}

bool Man::WantsPassShadow(int level, bool flag, float& factorA, float& factorB) const {
  factorA = 1.0f;
  factorB = 1.0f;
  const LODShape* shape = GetShape();
  return shape && shape->ShadowVolumeCount() > 0;
}

// Near means within 1.5 (2.25 squared) of the end of his path or of his cover point.
bool Man::IsNearCover(const Vector3& point) const {
  if (const AIBrain* brain = GetBrain()) {
    const Path& path = brain->GetPath();
    const int n = path.Size();
    // A cost of the largest float marks an end that was not reached, so that point says nothing
    // about where he will arrive. A path of a single point is not taken as leading to cover
    // either.
    if (n > 1 && path[n - 1].cost < std::numeric_limits<float>::max() &&
        (path[n - 1].pos - point).SquareSize() < 2.25f) {
      return true;
    }
  }
  return cover.type != CoverNone && (cover.point - point).SquareSize() < 2.25f;
}

bool Man::IsPathEndReachable() const {
  const AIBrain* brain = GetBrain();
  if (!brain) return false;
  const Path& path = brain->GetPath();
  // The size is tested first, as an empty path has no last point to read.
  return path.Size() > 0 && path[path.Size() - 1].cost < std::numeric_limits<float>::max();
}

bool Man::MayMoveInCover() const {
  if (IsPathEndReachable()) return false;
  // With no reachable path end he is held only in cover, his own or open, while the semaphore is
  // below 1.
  return !((cover.type != CoverNone || inOpenCover) && leaveCoverSemaphore < 1);
}

void Man::SetLipSyncActive(bool on) { headState.SetRandomLipSync(on, SoldierRandom()); }

void Man::StartSpeech(const char* sound, float volume) {
  (void)volume;
  StartFaceLipSync(sound);
  // Speaking raises the camera's interest to at least 50 and leaves a higher value as it is.
  cameraInterest = std::fmax(cameraInterest, 50.0f);
}

bool Man::PrepareSpeech(const char* sound) { return headState.PrepareLipSyncFile(sound); }

float Man::IsSpeaking() const { return headState.lips || headState.randomLipSync ? 1.0f : 0.0f; }

float Man::GetMoveTime() const { return MovesBlend().primary.time; }

// Sets the same wanted move again with the second argument false. This lets go of a move that
// PrepareThrow had set with true.
void Man::ReleaseKeptMove() { Moves().SetWantedMove(Moves().GetWantedMove(), false); }

bool Soldier::IsInFrontOf(const Vector3& offset, const EntityAIFull& other) const {
  const ManType* type = GetManType();
  const float maxSpeed = type ? type->maxSpeed : 0.0f;
  // The distances covered in 1 s and in 5 s at the top speed (km/h).
  const float far = std::fmax(0.2777778f * maxSpeed, 1.388889f * maxSpeed);
  const float otherForward = other.Speed().DotProduct(other.Orientation().Direction());
  // Someone beyond the 5 s distance is not in front unless he moves backwards at over a tenth of
  // this soldier's top speed. With 18 km/h that distance is 25, and the other's forward speed must
  // be at or below -0.5 for the base test to be asked.
  if (offset.SquareSize() > far * far && otherForward > -0.02777778f * maxSpeed) return false;
  return Person::IsInFrontOf(offset, other);
}

int Man::GetInsideLevel(int cameraType) const {
  const LODShape* shape = GetShape();
  // 127 stands for no level. It is also the answer when the model has nothing but special levels,
  // where last comes out as -1.
  if (!shape) return 127;
  const int view = shape->FindLevelByResolution(Resolution::kViewPilot);
  // Without a pilot view the last normal level serves: with 8 levels and the first special one at
  // 5, that is level 4.
  if (view >= 0) return view;
  // The normal levels come before the first special one.
  const int last = std::min(shape->FirstSpecialLevel(), shape->NLevels()) - 1;
  return last >= 0 ? last : 127;
}

namespace {

// These small readers are handed to the blend functions as pointers. The info of another graph's
// move fails the cast and counts as not having the flag, where EnabledOpticsKinds answers with all
// kinds instead.
bool DisablesWeapons(const MoveInfoBase& info) {
  const auto* man = dynamic_cast<const MoveInfoManCommon*>(&info);
  return man && man->disableWeapons;
}

bool ForcesAim(const MoveInfoBase& info) {
  const auto* man = dynamic_cast<const MoveInfoManCommon*>(&info);
  return man && man->forceAim;
}

// 1 for a move that goes on by itself (no animation, or a looped one), 0 for a one-shot move.
float MoveGoesOn(const MoveInfoBase& info) {
  const AnimationRT* animation = info.animation.GetRef();
  return !animation || animation->IsLooped() ? 1.0f : 0.0f;
}

bool EnablesBinocular(const MoveInfoBase& info) {
  const auto* man = dynamic_cast<const MoveInfoManCommon*>(&info);
  return man && man->enableBinocular;
}

// The weapon kinds a move lets him look through the optics of; every kind for a move of
// another graph.
constexpr int kEveryWeaponKind = ~0;
int EnabledOpticsKinds(const MoveInfoBase& info) {
  const auto* man = dynamic_cast<const MoveInfoManCommon*>(&info);
  return man ? man->enableOptics : kEveryWeaponKind;
}

const MuzzleType* SelectedOpticsMuzzle(const Person& person) {
  const MagazineSlot* slot = person.GetWeapons().CurrentSlot();
  const MuzzleType* muzzle = slot ? slot->muzzle.GetRef() : nullptr;
  return muzzle && muzzle->optics ? muzzle : nullptr;
}

}  // namespace

LODShape* Person::GetOpticsModel(const EntityAI* /*person*/) const {
  const MuzzleType* muzzle = SelectedOpticsMuzzle(*this);
  // Null can also mean a muzzle with optics but no model of its own. HasOpticsTransition therefore
  // asks CanUseOptics as well.
  return muzzle ? muzzle->opticsModel.GetRef() : nullptr;
}

bool Person::ForceOptics(const EntityAI* /*person*/, int cameraType) const {
  const MagazineSlot* slot = GetWeapons().CurrentSlot();
  const MuzzleType* muzzle = slot ? slot->muzzle.GetRef() : nullptr;
  if (!muzzle) return false;
  // In camera 2 only the value 1 forces the optics, elsewhere any positive value does: a muzzle
  // with 2 is forced in the other views but not there.
  return cameraType == 2 ? muzzle->forceOptics == 1 : muzzle->forceOptics > 0;
}

bool Person::CanUseOptics(const ObjectVisualState& /*state*/, const EntityAI* /*person*/) const {
  return SelectedOpticsMuzzle(*this) != nullptr;
}

// Without a weapon in the slot the answer is no; without a graph or a soldier's state nothing
// forbids it. Otherwise one common bit is enough: a mask of 5 lets through the kinds 1 and 4, but
// not 2.
bool Man::OpticsAllowedByMoves(const ObjectVisualState& state) const {
  const MagazineSlot* slot = GetWeapons().CurrentSlot();
  if (!slot || !slot->weapon) return false;
  const ManType* type = GetManType();
  const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
  const auto* man = DynCast<const ManVisualState>(&state);
  if (!graph || !man) return true;
  int kinds = BlendMoveBits(*graph, man->moveBlend, &EnabledOpticsKinds, kEveryWeaponKind);
  const MovesTypeGestureMan* gestures = type->GetGesturesType();
  // Gestures can only add kinds, never take one away, and a gesture faded out to factor 0 has no
  // say.
  if (gestures && gestureFactor > 0.0f) {
    kinds |= BlendMoveBits(*gestures, man->gestureBlend, &EnabledOpticsKinds, kEveryWeaponKind);
  }
  return (kinds & slot->weapon->type) != 0;
}

// The dominant move of a state holds binoculars up ("enableBinocular"; a move without info does).
bool Man::DominantMoveEnablesBinocular(const ObjectVisualState& state) const {
  const ManType* type = GetManType();
  const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
  const auto* man = DynCast<const ManVisualState>(&state);
  return !graph || !man || DominantMoveFlag(*graph, man->moveBlend, &EnablesBinocular);
}

bool Man::MovesHoldMissiles(const ObjectVisualState& state) const {
  const ManType* type = GetManType();
  const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
  const auto* man = DynCast<const ManVisualState>(&state);
  return !graph || !man || MovesEnableMissile(*graph, man->moveBlend);
}

LODShape* Man::GetOpticsModel(const EntityAI* person) const {
  LODShape* model = Person::GetOpticsModel(person);
  if (!model) return nullptr;
  // Judged by the drawn state, so that the optics picture agrees with the body on screen.
  // CanUseOptics makes the same tests on whichever state its caller passes.
  const ObjectVisualState& drawn = RenderVisualState();
  if (IsBinocularSelected() && !DominantMoveEnablesBinocular(drawn)) return nullptr;
  if (IsLauncherSelected() && !MovesHoldMissiles(drawn)) return nullptr;
  return OpticsAllowedByMoves(drawn) ? model : nullptr;
}

bool Man::ForceOptics(const EntityAI* person, int cameraType) const {
  // The binocular flag of the dominant move is asked for whatever weapon is selected, not just for
  // binoculars.
  return Person::ForceOptics(person, cameraType) && DominantMoveEnablesBinocular(RenderVisualState());
}

bool Man::CanUseOptics(const ObjectVisualState& state, const EntityAI* person) const {
  if (!Person::CanUseOptics(state, person)) return false;
  if (IsBinocularSelected() && !DominantMoveEnablesBinocular(state)) return false;
  if (IsLauncherSelected() && !MovesHoldMissiles(state)) return false;
  return OpticsAllowedByMoves(state);
}

bool Man::HasOpticsTransition(const EntityAI* person, int from, int to) const {
  if (AreWeaponsDisabled()) return false;
  // Either a model to show or usable optics will do; some muzzles have optics without a model.
  if (!GetOpticsModel(person) && !CanUseOptics(RenderVisualState(), person)) return false;
  const auto plain = [](int camera) { return camera == 0 || camera == 2; };
  // The transition runs between camera 1 and camera 0 or 2, in both directions: 1 to 2 has one, 0
  // to 2 has none.
  return (from == 1 && plain(to)) || (plain(from) && to == 1);
}

bool Man::CanShowWeaponOptics() const {
  // This goes by the simulated state, not the drawn one used by GetOpticsModel.
  const ObjectVisualState& current = *GetVisualState();
  if (IsBinocularSelected() && !DominantMoveEnablesBinocular(current)) return false;
  return OpticsAllowedByMoves(current);
}

void Man::InitState(const Matrix4P& transform, bool first) {
  // Whether he is dead has to be settled before the first move is chosen, since PlayMoveByIndex
  // goes by IsDead().
  CheckKilled();
  if (first) PlayMoveByIndex(0.0f, -1);
  Person::InitState(transform, first);
  // The base has placed him by now. The two cached points are filled in here because
  // GetAvoidanceObstacle and ApplyFireStress read them from the state, perhaps before his first
  // step.
  if (auto* state = DynCast<ManVisualState>(GetVisualState()); state && IsFree()) {
    state->aimPosition = AimPointPosition(*state);
    state->pilotPosition = PilotPointPosition(*state);
  }
  UpdateOpticsItems();
}

Vector3 Man::ReportedSpeed() const {
  const Vector3& speed = Speed();
  if (quickUpdate) return speed;
  const ManType* type = GetManType();
  const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
  const auto* state = DynCast<const ManVisualState>(GetVisualState());
  if (!graph || !state) return speed;
  // A move without move info counts as one-shot.
  return speed * BlendMoveProperty(*graph, state->moveBlend, &MoveGoesOn, 0.0f);
}

void Man::OnRepositioned() {
  // The contacts belong to the place he has left, so they are cleared before the placement is
  // worked out anew.
  SetObjectContact(0);
  SetLandContact(0);
  contactMovable = false;
  RefreshPlacement();
}

bool Man::IsViewDetached(int cameraType) const {
  if (GPlayerControlInput().FreeLook()) return true;
  if (cameraType == 1 || cameraType == 3) return true;
  if (ladderBuilding.GetLink()) return true;
  const ManType* type = GetManType();
  const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
  const auto* state = DynCast<const ManVisualState>(&RenderVisualState());
  return graph && state && DominantMoveFlag(*graph, state->moveBlend, &ForcesAim);
}

void Man::CleanUp() {
  DestroyPostEffects();
  // The laser goes off before the registration is updated, as the registration follows what he
  // wants lit; the other way round he could stay in the world's light updates.
  SetIRLaser(false);
  UpdateLightRegistration();
  Person::CleanUp();
}

bool Man::AreWeaponsDisabled() const { return TestMoveProperty(&DisablesWeapons); }

float Man::GetEffectiveVisibility() const {
  const float firing = FiringVisibility();
  // A firing visibility above 1 replaces the whole estimate: posture and hiding do not help a man
  // who has just given himself away.
  if (firing > 1.0f) return firing;
  const auto* state = DynCast<const ManVisualState>(GetVisualState());
  const float size = state ? BlendedVisibleSize(*state) : 1.0f;
  // Hiding is taken off as a share: size 0.5 with hideBody 0.2 leaves 0.4 of the base value. A
  // hideBody above 1 gives 0, not a negative visibility.
  return Person::GetEffectiveVisibility() * size * std::max(1.0f - hideBody, 0.0f);
}

// Despite the argument's use as a point name elsewhere, the answer here is the step of the
// animation that the named action plays. A gesture, an unknown move or a move without animation
// gives the zero vector.
Vector3 Man::GetMemoryPointByName(const char* action) const {
  const MoveId move = GetActionMoveByName(action);
  if (move.id < 0 || move.gesture) return Vector3(0.0f, 0.0f, 0.0f);
  const ManType* type = GetManType();
  const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
  const MoveInfoBase* info = graph ? graph->GetMoveInfo(move.id) : nullptr;
  const AnimationRT* animation = info ? info->animation.GetRef() : nullptr;
  return animation ? animation->GetStep() : Vector3(0.0f, 0.0f, 0.0f);
}

void Man::OnDamaged(Object* killer, float damage, const RStringCT& ammo, bool wasDead) {
  Person::OnDamaged(killer, damage, ammo, wasDead);
  // After the base call, so that the check sees the damage just dealt.
  CheckKilled();
}

void Man::PlayFireNotPossible() {
  // The press that asked for the shot does nothing else. Only the player's own press: an AI
  // soldier must not eat the player's input.
  if (GPlayerControlInput().ControlsSoldier(*this)) {
    static const UserAction kDefaultAction = FindUserAction("DefaultAction");
    if (kDefaultAction != kNoUserAction) GInput().IsActionTriggered(kDefaultAction, true);
  }
  const ManType* type = GetManType();
  const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
  if (!graph) return;
  const ActionMap* map = graph->GetMoveActionMap(MovesBlend().primary.move.id);
  if (!map) return;
  // A pointer, because the entry may be exchanged below for the one that draws the hand gun.
  const ActionMap::Entry* entry = &map->GetAction(graph->GetAction(ManActFireNotPossible));
  if (entry->move < 0) return;
  // The hand gun is selected but not yet in his hands. Standing, he draws it in place of the
  // refusal move; in other postures he goes back to the primary weapon and plays the refusal.
  if (handGun && !IsHandGunPosture()) {
    if (map->upDegree == ManPosStand) {
      entry = &map->GetAction(graph->GetAction(ManActHandGunOn));
      if (entry->move < 0) return;
    } else {
      SelectPrimaryWeapon();
    }
  }
  Moves().SetWantedMove(MoveRef(entry->move, nullptr), false);
}

namespace {

// Whether the AI's laser or light wish applies here, a weapon in hand first.
bool TakesWeaponWish(Man& man) {
  // The player's own soldier is left out because his keys decide, and a soldier of another machine
  // because his owner does.
  if (!man.IsLocal() || GPlayerControlInput().ControlsSoldier(man)) return false;
  // More than a test: with no slot chosen it selects the primary weapon, even if the wish then
  // turns something off.
  if (man.ChooseWeaponSlot() < 0) man.SelectPrimaryWeapon();
  return true;
}

}  // namespace

void Man::SetIREnabled(bool on) {
  if (TakesWeaponWish(*this)) irEnable = on;
}

void Man::SetLightForced(bool on) {
  if (TakesWeaponWish(*this)) lightForced = on;
}

bool Man::IsLoadedLauncherSelected() const {
  if (!IsLauncherSelected()) return false;
  const MagazineSlot* slot = GetWeapons().CurrentSlot();
  const Magazine* magazine = slot ? slot->magazine.GetRef() : nullptr;
  return magazine && magazine->GetAmmo() > 0;
}

bool Man::HasCrewSounds() const {
  if (directSpeaking_.GetSpeechWave()) return true;
  const bool player = GPlayerControlInput().IsPlayerPerson(*this);
  const bool remote = !IsLocal() && HasRemotePlayer();
  // True when exactly one of the two holds: he is this machine's player, or another player's
  // soldier stepped elsewhere. An AI soldier is neither and has crew sounds only while he speaks
  // directly.
  return remote != player;
}

void Man::UpdateCrewSounds(const Entity& vehicle, const Matrix4P& transform, float deltaT) {
  UpdateSoundPositions(false, transform.Position(), vehicle.Speed(), deltaT);
}

bool Soldier::PrepareThrow(const TurretContext& context, int slot) {
  if (AreWeaponsDisabled() || !context.weapons) return false;
  const WeaponsState& weapons = *context.weapons;
  const MagazineSlot* s = weapons.Slot(slot);
  if (!s) return false;
  if (GetWaterContact()) {
    const auto* state = DynCast<const ManVisualState>(GetVisualState());
    const bool lying = state && IsLyingPosture(CurrentUpDegree(*state));
    // Lying, his arms are under water sooner: at a depth of 0.5 he can throw standing but not
    // lying.
    if (waterDepth > (lying ? 0.2f : 0.9f)) return false;
  }
  if (!s->magazine || !weapons.GetSlotAmmo(slot) || !IsWeaponReady()) return false;
  const ManType* type = GetManType();
  const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
  const ActionMap* map = graph ? graph->GetMoveActionMap(MovesBlend().primary.move.id) : nullptr;
  if (!map) return false;
  int move = map->GetAction(graph->GetAction(ManActThrowPrepare)).move;
  if (move < 0) {
    const int thrown = map->GetAction(graph->GetAction(ManActThrowGrenade)).move;
    // With no preparing move in the map, the graph is asked for the move that leads into the throw
    // itself, so the throw can still follow from it.
    if (thrown >= 0) move = graph->FindSimplePredecessor(thrown);
  }
  if (move < 0) return false;
  // The true keeps him in this move until ReleaseKeptMove or another wanted move ends it.
  Moves().SetWantedMove(MoveRef(move, nullptr), true);
  return true;
}

// ---- The weapon light's focus

float Man::WeaponLightHitFraction(const Man& man, const Vector3& from, const Vector3& to) {
  constexpr float kBeamRadius = 0.5f;
  AutoArray<Object*> objects;
  GLandscapeSurface().ObjectsAlongSegment(objects, from, to, kBeamRadius, &man);
  // The result is a fraction of the segment, 0 at from and 1 at to. With no hit it stays far above
  // 1, which the caller reads as a free beam.
  float first = 1e10f;
  CollisionBuffer hits;
  for (Object* object : objects) {
    const ObjectVisualState* state = object && object != &man ? object->GetVisualState() : nullptr;
    if (!state) continue;
    // One buffer serves all objects and is emptied before each, or hits of the previous object
    // would be counted again.
    hits.Resize(0);
    object->IntersectLine(*state, hits, from, to, kBeamRadius, Object::kLineGeometry);
    for (const CollisionHit& hit : hits) first = std::min(first, hit.under);
  }
  return first;
}

// Two stages: the distance to aim for (flashlightParam1) is searched now and then, and the focus
// (flashlightParam2) moves towards it on each call. With the light off the last focus is returned
// unchanged.
float Man::UpdateWeaponLightFocus(const Vector3& position, const Vector3& direction, float dt,
                                  ObstacleTest hitFraction) {
  constexpr float kReach = 20.0f, kTargetShare = 0.75f, kSearchEvery = 0.2f, kMaxStep = 0.4f;
  if (!lightWanted) return flashlightParam2;
  const PlayerControlInput& input = GPlayerControlInput();
  if (input.IsCameraOn(*this) && input.CameraType() != PlayerCamGroup) {
    // A fixed focus in the player's own views.
    flashlightParam2 = kReach;
    return flashlightParam2;
  }
  // The search through the objects is the costly part, so it runs at most once in 0.2 s; the
  // easing below hides the gaps.
  if (flashlightTime1 + kSearchEvery < now) {
    const Vector3 end = position + direction * kReach;
    const float fraction = hitFraction ? hitFraction(*this, position, end) : 1e10f;
    // The focus is set short of the obstacle: a hit halfway along the reach of 20 gives 0.75 x 0.5
    // x 20 = 7.5 for a direction of length 1. A fraction above 1 means no hit and the full reach.
    flashlightParam1 = fraction <= 1.0f ? kTargetShare * fraction * (end - position).Size() : kReach;
    flashlightTime1 = now;
  }
  const float step = (flashlightParam1 - flashlightParam2) * dt;
  // A step covers the difference times dt, but at most 0.4. From 20 towards 7.5 with dt 0.05 it
  // would be -0.625, so the focus goes to 19.6.
  flashlightParam2 += std::clamp(step, -kMaxStep, kMaxStep);
  return flashlightParam2;
}

// ---- Vision modes

bool Man::FindVisionOptics(VisionPars& pars) const {
  int previous = PlayerCamExternal, current = PlayerCamExternal;
  float blend = 1.0f;
  GArmedViewServices().ViewModeBlend(previous, current, blend);
  // On false pars is not to be used; the answer is yes only in the gunner view and for a man with
  // a brain.
  if (!GetBrain() || current != PlayerCamGunner) return false;
  // The optics of a vehicle or of its turret are the vehicle's to give; on foot his weapon's,
  // once the camera is well into or out of its blend.
  if (!IsFree()) {
    const auto* vehicle = DynCast<const EntityAIFull>(GetInVehicleLink());
    return !IsDead() && vehicle && vehicle->SeatVisionModes(this, pars);
  }
  // Between 0.3 and 0.75 the view is in the middle of its change: a blend of 0.5 gives no vision
  // mode, 0.2 and 0.8 do.
  if (IsDead() || (blend <= 0.75f && blend >= 0.3f)) return false;
  if (!GetWeapons().HasVisionModes()) return false;
  pars = GetWeapons().GetVisionPars();
  return true;
}

void Man::UpdateVisionMode() {
  VisionPars pars;
  if (FindVisionOptics(pars)) {
    // The flag is true while no goggles state is put aside. The first step in the optics saves nvg
    // and clears the flag, so later steps do not overwrite the saved state with the optic's.
    // Goggles on, then a thermal optic: nvg goes off and flir on; on leaving, nvg comes back on.
    if (wasNVGStateSet) {
      wasNVGActive = nvg;
      wasNVGStateSet = false;
    }
    nvg = pars.visionMode == VMNvg;
    flir = pars.visionMode == VMTi;
    // Every soldier with a brain runs this each step; the screen's thermal view is the one of
    // the soldier the camera shows.
    if (TheEngine && GArmedViewServices().CameraPerson() == this) {
      TheEngine->SetThermalEnabled(flir ? 1 : 0);
      if (flir) TheEngine->SetThermalMode(pars.tiIndex);
    }
    useVisionModes = true;
    return;
  }
  // Leaving. Only the camera's soldier who was in them touches the renderer, so no other
  // soldier's step turns off a thermal view someone else has on.
  const bool wasInThem = (useVisionModes || flir) && GArmedViewServices().CameraPerson() == this;
  // Cleared only after wasInThem has read it.
  useVisionModes = false;
  // Gives back the goggles as they were before the optics, once. On the following steps the flag
  // is set and nvg is left to ToggleGoggles.
  if (!wasNVGStateSet) {
    nvg = wasNVGActive;
    wasNVGStateSet = true;
  }
  flir = false;
  if (wasInThem && TheEngine) TheEngine->SetThermalEnabled(0);
}

void Man::ToggleGoggles() {
  flir = false;
  // A dead soldier who is the player's person keeps his goggles as they are; the thermal flag is
  // cleared in either case.
  if (CanUseNVGoggles() && !(IsDead() && GPlayerControlInput().IsPlayerPerson(*this))) nvg = !nvg;
}

void Man::NextVisionMode() {
  int previous = PlayerCamExternal, current = PlayerCamExternal;
  float blend = 1.0f;
  GArmedViewServices().ViewModeBlend(previous, current, blend);
  if (!GetBrain() || current != PlayerCamGunner) {
    ToggleGoggles();
    return;
  }
  // A vehicle's optics step through the vehicle.
  if (!IsFree()) {
    // Dead in a vehicle he changes nothing, and the goggles are not toggled in place of the seat's
    // optics.
    if (auto* vehicle = DynCast<EntityAIFull>(GetInVehicleLink()); vehicle && !IsDead()) vehicle->NextSeatVisionMode(this);
    return;
  }
  if (IsDead() || !GetWeapons().HasVisionModes()) {
    ToggleGoggles();
    return;
  }
  // An optic with a single mode has nothing to step to. The key does nothing then, and does not
  // fall back to the goggles.
  if (GetWeapons().VisionModeCount() < 2) return;
  GetWeapons().NextVisionMode();
}
