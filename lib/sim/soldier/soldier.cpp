/*
 * Builds soldiers and their types' objects, answers questions about identity and moves, and keeps
 * the snapshot that undoes a rejected movement step. A configuration class becomes a ManType,
 * whose CreateEntity makes a Soldier and whose CreateVisualState makes the state that holds his
 * move blends. Man reaches those blends through MovesBlend and GesturesBlend, so the constructor,
 * the snapshot and the move names all work on the current visual state. The random generator, the
 * spare blend and the animation and move caches are shared by all soldiers.
 */
#include "sim/soldier/soldier.hpp"

#include <algorithm>
#include <cmath>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "entity/entity_kinds.hpp"
#include "entity/entity_services.hpp"
#include "model/animation/animation_rt.hpp"
#include "model/animation/animation_rt_bank.hpp"
#include "model/animation/animation_rt_cache.hpp"
#include "model/materials/tex_material.hpp"
#include "render_base/light_reflector.hpp"
#include "render_base/texture.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script/values/game_value.hpp"
#include "sim/soldier/control/soldier_activities.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "sim/soldier/face/head_type.hpp"
#include "sim/soldier/gear/gear_transfer_receipt.hpp"
#include "sim/soldier/soldier_messages.hpp"

SIM_DEFINE_CLASS_TOKEN(Man)
SIM_DEFINE_CLASS_TOKEN(Soldier)
SIM_DEFINE_CLASS_TOKEN(ManType)
SIM_DEFINE_CLASS_TOKEN(Person)

float Man::StanceFactorOfClass(int stanceClass) {
  switch (stanceClass) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 11:
      return 0.3333f;
    case 1:
    case 6:
    case 7:
      return 0.66667f;
    default:
      return 1.0f;
  }
}

namespace {

// Null stands for GRandGen. The generator is not owned here, so whoever installs one keeps it
// alive until another replaces it.
RandomGenerator* gSoldierRandom = nullptr;

// The set a new soldier uses of the type's n sets: nearest of r x n + 0.5 (ties to even),
// kept within 0 .. n - 1, so -1 when the type has none.
int DrawSoundSet(int n, float r) {
  int index = static_cast<int>(std::nearbyint(r * static_cast<float>(n) + 0.5f));
  if (index < 0) index = 0;
  // The upper bound is applied last so that it wins for an empty list: with n = 0 the index is 0
  // after the first check and -1 after this one.
  if (index > n - 1) index = n - 1;
  return index;
}

// The class of the soldiers' direct-speaking channels (null when the configuration has none).
ParamEntryPtr DirectSpeakingChannelClass() {
  const ParamEntryPtr channels = MainConfig().FindEntry("RadioChannels");
  if (channels.IsNull() || !channels->IsClass()) return ParamEntryPtr();
  return channels->FindEntry("DirectSpeakingChannel");
}

}  // namespace

RandomGenerator& SoldierRandom() { return gSoldierRandom ? *gSoldierRandom : GRandGen; }

RandomGenerator* InstallSoldierRandom(RandomGenerator* random) {
  RandomGenerator* old = gSoldierRandom;
  gSoldierRandom = random;
  return old;
}

// Virtual calls made from here reach the versions of Man or its bases, since the Soldier part does
// not exist yet. A type that is no ManType still gives a soldier, but without sound sets, face,
// head bones or a starting move.
Man::Man(EntityType* type, int creationFlag)
    : Person(type, creationFlag),
      directSpeaking_(5, DirectSpeakingChannelClass()) {
  quickUpdateUntil = now;
  aimErrorTime = now;
  aimOffsetTime = now;
  lastMoveTime = now;
  primaryMoveTime = now;
  awakeUntil = now;

  // The soldier keeps the entity's step periods and a zero start: the world's lists and the
  // mission's units count on every soldier being stepped in each frame.
  SetInterpolationTimes(0.2f, 0.2f);
  UpdateAimTransforms();
  UpdateLeanTransform();

  const ManType* manType = GetManType();
  RandomGenerator& random = SoldierRandom();
  // The breath set, the hit set and the random factor are drawn in this order, even when the type
  // has no sets, so these draws take the same places in the generator's sequence for every type.
  breathSoundSet = DrawSoundSet(manType ? manType->BreathSoundSetCount() : 0, random.RandomValue());
  hitSoundSet = DrawSoundSet(manType ? manType->HitSoundSetCount() : 0, random.RandomValue());
  SetDestructionKind(5);
  // Draws from 0 to 1 give 0.1 to 1.9, with 0.5 giving exactly 1.
  randomFactor = 0.1f + 1.8f * random.RandomValue();
  // A type without a face type has no faces to show (and would report each soldier's miss).
  if (manType && !manType->faceType.IsEmpty()) SetFace("Default", "");
  // The head comes from SetFace, so this has to follow it. Equal current and target grimaces leave
  // nothing to blend at the start.
  if (headType) {
    const int neutral = headType->FindGrimace("neutral");
    headState.current = neutral;
    headState.target = neutral;
  }

  if (manType) {
    // The type keeps ten bones and the face animation nine: BoneHeadCutScene is left out, so the
    // indices are mapped through this table instead of being copied straight across.
    static constexpr int kFaceBones[9] = {ManType::BoneHead,        ManType::BoneLEye,        ManType::BoneREye,
                                          ManType::BoneLEyelidUp,   ManType::BoneREyelidUp,   ManType::BoneLEyelidDown,
                                          ManType::BoneREyelidDown, ManType::BoneLPupil,      ManType::BoneRPupil};
    for (int i = 0; i < 9; i++) headBones[i] = manType->headBones[kFaceBones[i]];
    for (int i = 0; i < 9; i++) headState.bones[i] = headBones[i];
    // SwitchMove writes into the blend of the current visual state, which therefore has to be a
    // ManVisualState by now; otherwise the move would land in the spare blend and be lost.
    if (const MovesTypeMan* graph = manType->GetMovesType()) moves_.SwitchMove(MovesBlend(), *graph, MoveRef(manType->GetDefaultMove()));
    // The gesture layer starts with no move: a gesture plays once one is asked for (a move set
    // here would fade in on its own and, once above 0, cap the hands' hold on the weapon by its
    // own curves).
  }
  UpdateOpticsItems();
  // The zoom starts at the initial field of view of the camera the player looks through now.
  float heading = 0.0f, dive = 0.0f, fov = 0.0f;
  // Heading and dive are only needed for the call. All three zoom values get the same field of
  // view, so no zoom is under way.
  InitView(GPlayerControlInput().CameraType(), heading, dive, fov);
  zoom.fov = zoom.fovWanted = zoom.fovOld = fov;
  // Taken last, so that a RestoreSnapshot before the first step finds the finished starting state.
  TakeSnapshot();
}

Man::~Man() {
  // The list would otherwise go on pointing at a destroyed soldier.
  if (lightRegistered) GEntityServices().RemoveAttachedObject(this);
  ReleaseGlasses();
  ReleaseHead();
}

void Man::SwitchGestureByName(const char*) { LogMessage("Not implemented"); }
void Man::PlayGestureByName(const char*) { LogMessage("Not implemented"); }

const ManType* Man::GetManType() const {
  const EntityType* type = ObjectTyped::GetEntityType();
  // The cast is repeated only when the entity type changes; a failed cast is remembered too, as
  // null.
  if (type != manTypeOf_) {
    manTypeOf_ = type;
    manType_ = DynCast<const ManType>(type);
  }
  return manType_;
}

// Most soldiers never meet a script that reads or sets their variables: the space and its
// start values are made on the first use.
GameVarSpace& Man::Variables() const {
  if (!variables_) {
    variables_ = std::make_unique<GameVarSpace>();
    variables_->VarSetHere("randomValue", GameValue(5.0f), false);
    variables_->VarSetHere("morale", GameValue(5.0f), false);
  }
  return *variables_;
}

float Man::GetNumberVariable(const char* name) const {
  GameValue value;
  // Asking is enough to create the variables, so "morale" answers 5 for a soldier no script has
  // touched.
  return Variables().VarGet(name, value) ? value.GetScalar() : 0.0f;
}

bool Man::IsWoman() const {
  const ManType* type = GetManType();
  return type && type->woman;
}

bool Man::IsIdentityType(const char* name) const {
  const ManType* type = GetManType();
  if (!type || type->identityTypes.Size() == 0) return true;
  for (int i = 0; i < type->identityTypes.Size(); i++) {
    if (CompareNoCase(type->identityTypes[i].CStr(), name) == 0) return true;
  }
  return false;
}

RStringCT Man::GetGenericNames() const {
  const ManType* type = GetManType();
  return type ? type->genericNames : RStringCT("Default");
}

RStringCT Man::GetFaceType() const {
  const ManType* type = GetManType();
  return type ? type->faceType : RStringCT();
}

void Man::TakeSnapshot() {
  savedLegsTransform = legsTransform;
  savedHideBody = hideBody;
  savedWaterDepth = waterDepth;
  const MoveBlend& blend = MovesBlend();
  // RestoreSnapshot does not put the moves back; it compares the primary move, its time and the
  // factor to see whether the pose has changed since.
  savedPrimaryMove = blend.primary.move;
  savedSecondaryMove = blend.secondary.move;
  savedPrimaryFactor = blend.factor;
  savedPrimaryTime = blend.primary.time;
  savedPrimaryTimeStep = blend.primary.timeStep;
  savedSecondaryTime = blend.secondary.time;
  savedSecondaryTimeStep = blend.secondary.timeStep;
  savedFinished = blend.finished;
  savedAwake = awake;
  savedUseSafeCollision = useSafeCollision;
  savedLandContact = GetLandContact();
  savedWaterContact = GetWaterContact();
  savedSpeed = Speed();
  savedAngularMomentum = AngularMomentum();
}

void Man::RestoreSnapshot() {
  legsTransform = savedLegsTransform;
  hideBody = savedHideBody;
  SetLandContact(savedLandContact);
  SetWaterContact(savedWaterContact);
  waterDepth = savedWaterDepth;
  SetSpeed(savedSpeed);
  SetAngularMomentum(savedAngularMomentum);
  useSafeCollision = savedUseSafeCollision;
  const MoveBlend& blend = MovesBlend();
  // The comparison is exact on purpose: any advance of the move changes the pose, and a collision
  // depth measured for the old pose no longer holds. The depth then returns to its start value.
  if (blend.primary.move.id != savedPrimaryMove.id || blend.primary.time != savedPrimaryTime ||
      blend.factor != savedPrimaryFactor) {
    lastCollisionDepth = 1e6f;
  }
}

Soldier::Soldier(EntityType* type, int creationFlag) : Man(type, creationFlag) {
  const WeaponsState& weapons = GetWeapons();
  const int slot = weapons.currentWeapon;
  // A slot outside the magazine slots is recorded as -1: with four slots, 3 is kept and 4 is not.
  selectedWeaponSeen = slot >= 0 && slot < static_cast<int>(weapons.magazineSlots.size()) ? slot : -1;
}

Soldier::~Soldier() { RemoveOwnAgent(); }

namespace {

// One object serves every caller and is emptied on each call, so what is written to it does not
// last and an earlier reference sees the reset. Use the result at once.
MoveBlend& SpareBlend() {
  static MoveBlend spare;
  spare = MoveBlend();
  return spare;
}

}  // namespace

MoveBlend& Man::MovesBlend() {
  ManVisualState* state = DynCast<ManVisualState>(GetVisualState());
  return state ? state->moveBlend : SpareBlend();
}

MoveBlend& Man::GesturesBlend() {
  ManVisualState* state = DynCast<ManVisualState>(GetVisualState());
  return state ? state->gestureBlend : SpareBlend();
}

RStringCT Man::GetCurrentMoveName(const MovesTypeBase& moves) {
  int move = moves_.GetTargetMove(GetCurrentMove());
  if (move < 0 || move >= moves.NMoves()) return RStringCT();
  if (const MoveInfoBase* info = moves.GetMoveInfo(move)) {
    // Only one link is followed: a move equivalent to A is named A, even if A itself names
    // another.
    if (info->equivalentTo >= 0) move = info->equivalentTo;
  }
  return RStringCT(moves.GetMoveName(move));
}

void Man::CompactSharedCaches() { MoveGraphBanks::Compact(); }

void Man::ClearSharedCaches() {
  AnimationRTCache& cache = AnimationRTCache::Instance();
  // The second condition ends the loop when nothing more can be freed, though items may still be
  // in the cache.
  while (cache.Count() > 0 && cache.FreeOneItem() > 0) {
  }
  AnimationRTBank::Clear();
  MoveGraphBanks::Clear();
  CollisionCapsuleBank::Clear();
  ClearTalkTopics();
}

void Soldier::CapFireDelay(const EntityAI* target, Time time) {
  // The delay is only ever shortened. From 1.5 s, a time 3 s ahead gives 0.2 and one 0.05 s ahead
  // gives 0.05; a time already past gives a negative delay.
  aimDelay_ = std::min(aimDelay_, std::min(0.2f, time - now));
  Man::CapFireDelay(target, time);
}

int ManType::GetDefaultMove() const {
  if (!moves_ || moves_->NMoves() == 0) return -1;
  const int move = moves_->FindActionMove(ManPosStand, moves_->GetAction(ManActDefault)).move;
  // Index 0 is valid here because an empty graph has already returned -1.
  return move >= 0 ? move : 0;
}

int ManType::GetDefaultGesture() const {
  const MovesTypeGestureMan* gestures = GetGesturesType();
  if (!gestures || gestures->NMoves() == 0) return -1;
  return 0;
}

Object* ManType::CreateEntity(int creationFlag) { return new Soldier(this, creationFlag); }
// MovesBlend and GesturesBlend look for this class; with any other state they would hand out the
// spare blend.
ObjectVisualState* ManType::CreateVisualState() const { return new ManVisualState(this); }

void RegisterSoldierEntityKinds() {
  RegisterEntityTypeClass("ManType", [](const ParamEntryPtr& cls) -> EntityType* { return new ManType(cls); });
  RegisterPersonMessages();
  RegisterManMessages();
  RegisterGearTransferMessages();
  ActivityGetIn::Register();
  ActivityUIAction::Register();
}
