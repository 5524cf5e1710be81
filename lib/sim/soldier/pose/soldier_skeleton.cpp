// The soldier's skeleton pose: move properties blended from the visual state's two moves, the
// animation blend of moves and gestures, the level's bone matrices with the aiming transforms,
// and memory points animated the same way.

#include <algorithm>

#include "model/animation/animation_rt.hpp"
#include "model/animation/motion_blend.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/skeleton.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

// A blend's factor is the primary move's share and the secondary has the rest. From this value
// upwards the secondary is left out entirely, so its missing info or default cannot leak into the
// result.
constexpr float kOnlyPrimary = 0.999999f;
constexpr float kNoPrimary = 1e-6f;

// Null for a move the graph has no info on; the blending functions below then fall back to their
// default value.
const MoveInfoBase* InfoOf(const MovesTypeBase& graph, const MovePhase& phase) {
  return graph.GetMoveInfo(phase.move.id);
}

// The move shown most: the secondary below a primary factor of 0.5.
const MovePhase& Dominant(const MoveBlend& blend) { return blend.factor < 0.5f ? blend.secondary : blend.primary; }

// The bone pairs of a mask as the animation blend takes them.
void ToBoneWeights(const BoneMaskView& mask, AutoArray<AnimationBlendItem::BoneWeight>& out) {
  out.Resize(0);
  for (int i = 0; i < mask.count; i++) {
    // Pairs with a negative bone are dropped here, so the result may be shorter than the mask.
    if (mask.items[i].bone >= 0) out.Add({mask.items[i].bone, mask.items[i].weight});
  }
}

// The two moves of a blend added to an animation blend; the first animation met.
AnimationRT* AddMoveBlend(const MovesTypeBase& graph, const MoveBlend& moves, AnimationBlend& blend, float layer,
                          const AutoArray<AnimationBlendItem::BoneWeight>* mask) {
  AnimationRT* poser = nullptr;
  // A factor of 0.3 adds the primary at 0.3 and the secondary at 0.7, each at its own time. A move
  // without an animation adds nothing, and the other's weight is not raised to make up for it.
  if (moves.factor > kNoPrimary) {
    if (AnimationRT* a = graph.GetMoveAnimation(moves.primary.move.id)) {
      a->AddToBlend(blend, moves.primary.time, moves.factor, layer, mask);
      poser = a;
    }
  }
  if (moves.factor < kOnlyPrimary) {
    if (AnimationRT* a = graph.GetMoveAnimation(moves.secondary.move.id)) {
      a->AddToBlend(blend, moves.secondary.time, 1.0f - moves.factor, layer, mask);
      if (!poser) poser = a;
    }
  }
  return poser;
}

// An unchecked cast, valid for infos from the soldier's main move graph. Infos from the gesture
// graph must not come through here; BlendGestureMask casts those to their own type.
const MoveInfoMan& Man_(const MoveInfoBase& info) { return static_cast<const MoveInfoMan&>(info); }

// A memory point moved by a blend with its own vertex weights.
Vector3 PosePoint(const AnimationRT* poser, const AnimationBlend& blend, const Shape& level, int point) {
  const Vector3& p = level.Pos(point);
  const VertexTableData* data = level.GetData();
  // A point that has no vertex weights, or no animation to evaluate the blend, stays at its rest
  // position.
  if (!poser || !data || point >= data->boneWeights.Size()) return p;
  return poser->TransformPoint(blend, p, data->boneWeights[point], level);
}

}  // namespace

// ---- Move properties

float Man::BlendMoveCurve(const MovesTypeBase& graph, const MoveBlend& blend, MoveCurveGetter curve, float def) {
  // Each curve is read at its own move's phase and the two results are then mixed. A factor of
  // 0.25 with values 1 and 0 gives 0.25, and a move without info enters the mix as def.
  const MoveInfoBase* a = InfoOf(graph, blend.primary);
  const float va = a ? EvaluateMoveCurve(curve(*a), blend.primary.time) : def;
  if (blend.factor >= kOnlyPrimary) return va;
  const MoveInfoBase* b = InfoOf(graph, blend.secondary);
  const float vb = b ? EvaluateMoveCurve(curve(*b), blend.secondary.time) : def;
  return va * blend.factor + vb * (1.0f - blend.factor);
}

float Man::BlendMoveProperty(const MovesTypeBase& graph, const MoveBlend& blend, MoveFloatGetter get, float def) {
  const MoveInfoBase* a = InfoOf(graph, blend.primary);
  const float va = a ? get(*a) : def;
  if (blend.factor >= kOnlyPrimary) return va;
  const MoveInfoBase* b = InfoOf(graph, blend.secondary);
  const float vb = b ? get(*b) : def;
  return va * blend.factor + vb * (1.0f - blend.factor);
}

float Man::BlendMoveValueAt(const MovesTypeBase& graph, const MoveBlend& blend, float MoveInfoManCommon::*member,
                           float def) {
  // Casting a null info leaves it null, so the test below still catches a move without info.
  const auto* a = static_cast<const MoveInfoManCommon*>(InfoOf(graph, blend.primary));
  const float va = a ? a->*member : def;
  if (blend.factor >= kOnlyPrimary) return va;
  const auto* b = static_cast<const MoveInfoManCommon*>(InfoOf(graph, blend.secondary));
  const float vb = b ? b->*member : def;
  return va * blend.factor + vb * (1.0f - blend.factor);
}

void Man::BlendMoveRange(const MovesTypeBase& graph, const MoveBlend& blend,
                         void (*get)(const MoveInfoBase&, float&, float&), float& min, float& max) {
  // min and max come in as defaults and go out as the result, so they are saved before the
  // primary's getter overwrites them. The ranges are joined, not weighted: -10..20 with -30..10
  // gives -30..20 at any factor below kOnlyPrimary.
  const float defMin = min, defMax = max;
  if (const MoveInfoBase* a = InfoOf(graph, blend.primary)) get(*a, min, max);
  if (blend.factor >= kOnlyPrimary) return;
  float bMin = defMin, bMax = defMax;
  if (const MoveInfoBase* b = InfoOf(graph, blend.secondary)) get(*b, bMin, bMax);
  min = std::min(min, bMin);
  max = std::max(max, bMax);
}

int Man::BlendMoveBits(const MovesTypeBase& graph, const MoveBlend& blend, MoveIntGetter get, int def) {
  const MoveInfoBase* a = InfoOf(graph, blend.primary);
  const int va = a ? get(*a) : def;
  if (blend.factor >= kOnlyPrimary) return va;
  const MoveInfoBase* b = InfoOf(graph, blend.secondary);
  // A bit survives when both moves have it: 6 and 3 give 2. The factor decides whether the
  // secondary takes part, not how much it counts.
  return va & (b ? get(*b) : def);
}

bool Man::DominantMoveFlag(const MovesTypeBase& graph, const MoveBlend& blend, MoveBoolGetter get) {
  const MoveInfoBase* info = InfoOf(graph, Dominant(blend));
  // A move without info answers true whatever the question, so a caller asking for something
  // forbidden gets true as well.
  return info ? get(*info) : true;
}

bool Man::MovesEnableMissile(const MovesTypeBase& graph, const MoveBlend& blend) {
  auto enables = [&](const MovePhase& phase) {
    const MoveInfoBase* info = InfoOf(graph, phase);
    return !info || static_cast<const MoveInfoManCommon*>(info)->enableMissile;
  };
  // The primary is asked even at a factor near 0, and the secondary joins in as soon as the factor
  // falls below kOnlyPrimary. One move that forbids missiles is therefore enough during a
  // transition.
  if (!enables(blend.primary)) return false;
  return blend.factor >= kOnlyPrimary || enables(blend.secondary);
}

// The view returned points either into a move's own mask, with no copying, or into scratch.
// Callers that reuse one scratch list must finish with a view before they ask for the next.
BoneMaskView Man::BlendMoveMask(const MovesTypeBase& graph, const MoveBlend& blend, MoveMaskGetter get,
                                BoneMaskScratch& scratch) {
  const MoveInfoBase* a = InfoOf(graph, blend.primary);
  const BlendAnimSelections* ma = a ? get(*a) : nullptr;
  if (blend.factor >= kOnlyPrimary) {
    if (!ma) {
      scratch.Resize(0);
      return BoneMaskView{scratch.Data(), 0, true};
    }
    return BoneMaskView{ma->Items().Data(), ma->Items().Size(), false};
  }
  const MoveInfoBase* b = InfoOf(graph, blend.secondary);
  const BlendAnimSelections* mb = b ? get(*b) : nullptr;
  // One mask object shared by both moves is its own blend.
  if (ma && ma == mb) return BoneMaskView{ma->Items().Data(), ma->Items().Size(), false};
  // A bone found in one mask gets that mask's share alone: weight 1 in the primary at factor 0.25
  // comes out as 0.25. A missing mask thus fades the other one instead of switching it off.
  return MergeBoneMasks(ma, blend.factor, mb, 1.0f - blend.factor, scratch);
}

// These getters are passed to BlendMoveMask as functions. Each gives a plain pointer, null when
// the move has no such mask, while the move info keeps the reference.
const BlendAnimSelections* Man::AimingMask(const MoveInfoBase& info) { return Man_(info).aiming.GetRef(); }
const BlendAnimSelections* Man::AimingBodyMask(const MoveInfoBase& info) { return Man_(info).aimingBody.GetRef(); }
const BlendAnimSelections* Man::LeaningMask(const MoveInfoBase& info) { return Man_(info).leaning.GetRef(); }
const BlendAnimSelections* Man::LegsMask(const MoveInfoBase& info) { return Man_(info).legs.GetRef(); }
const BlendAnimSelections* Man::HeadMask(const MoveInfoBase& info) { return Man_(info).head.GetRef(); }

BoneMaskView Man::BlendGestureMask(const ManVisualState& state, BoneMaskScratch& scratch) const {
  const ManType* type = GetManType();
  const MovesTypeGestureMan* gestures = type ? type->GetGesturesType() : nullptr;
  // A default view is marked null, which BuildAnimationBlend takes as no gesture to add.
  if (!gestures) return BoneMaskView{};
  return BlendMoveMask(*gestures, state.gestureBlend,
                       [](const MoveInfoBase& info) -> const BlendAnimSelections* {
                         return static_cast<const MoveInfoGestureMan&>(info).mask.GetRef();
                       },
                       scratch);
}

namespace {

float MainProperty(const Man& man, const ManVisualState& state, Man::MoveFloatGetter get, float def) {
  const ManType* type = man.GetManType();
  const MovesTypeMan* moves = type ? type->GetMovesType() : nullptr;
  // The default serves twice: for a soldier without a move graph, and for a single move without
  // info inside the blend.
  return moves ? Man::BlendMoveProperty(*moves, state.moveBlend, get, def) : def;
}

}  // namespace

float Man::BlendedAimPrecision(const ManVisualState& state) const {
  return MainProperty(*this, state, [](const MoveInfoBase& i) { return Man_(i).aimPrecision; }, 0.0f);
}
float Man::BlendedCamShakeFire(const ManVisualState& state) const {
  return MainProperty(*this, state, [](const MoveInfoBase& i) { return Man_(i).camShakeFire; }, 0.0f);
}
float Man::GetAimPrecision() const {
  const ManVisualState* state = DynCast<const ManVisualState>(GetVisualState());
  const ManType* type = GetManType();
  // Without a state or move graph the base class answers. Calling BlendedAimPrecision directly
  // would give 0 when the graph is missing.
  if (!state || !type || !type->GetMovesType()) return EntityAIFull::GetAimPrecision();
  return BlendedAimPrecision(*state);
}
float Man::GetFireCameraShake() const {
  const ManVisualState* state = DynCast<const ManVisualState>(GetVisualState());
  const ManType* type = GetManType();
  if (!state || !type || !type->GetMovesType()) return EntityAIFull::GetFireCameraShake();
  return BlendedCamShakeFire(*state);
}
float Man::BlendedLimitGunMovement(const ManVisualState& state) const {
  return MainProperty(*this, state, [](const MoveInfoBase& i) { return Man_(i).limitGunMovement; }, 0.0f);
}
float Man::BlendedVisibleSize(const ManVisualState& state) const {
  // The default is 1 here, where the other properties fall back to 0.
  return MainProperty(*this, state, [](const MoveInfoBase& i) { return Man_(i).visibleSize; }, 1.0f);
}

int Man::CurrentUpDegree(const ManVisualState& state) const {
  const ManType* type = GetManType();
  const MovesTypeMan* moves = type ? type->GetMovesType() : nullptr;
  if (!moves) return moves_.GetDefaultUpDegree();
  // Taken from the primary move alone, even when the secondary has the larger share.
  return moves_.GetUpDegree(state.moveBlend.primary, *moves);
}

// ---- Pose

AnimationRT* Man::BuildAnimationBlend(const ManVisualState& state, AnimationBlend& blend) const {
  const ManType* type = GetManType();
  const MovesTypeMan* moves = type ? type->GetMovesType() : nullptr;
  if (!moves) return nullptr;
  // The moves go in over the whole skeleton at layer weight 1. The gestures follow with the
  // gesture factor as their layer weight, limited to the bones of their mask.
  AnimationRT* poser = AddMoveBlend(*moves, state.moveBlend, blend, 1.0f, nullptr);
  const MovesTypeGestureMan* gestures = type->GetGesturesType();
  if (gestures && state.gestureFactor > 0.0f) {
    BoneMaskScratch scratch;
    const BoneMaskView mask = BlendGestureMask(state, scratch);
    // A mask without pairs names no bone for the gesture to act on, so the gesture is left out.
    if (!mask.null && !mask.Empty()) {
      AutoArray<AnimationBlendItem::BoneWeight> weights;
      ToBoneWeights(mask, weights);
      AnimationRT* g = AddMoveBlend(*gestures, state.gestureBlend, blend, state.gestureFactor, &weights);
      // The animation returned is the one that evaluates the whole blend. A gesture's animation
      // takes that role when neither move supplied one.
      if (!poser) poser = g;
    }
  }
  return poser;
}

// Builds the pose in layers that each work on the result of the one before: moves and gestures,
// hands on the weapon, trigger finger, bending transforms, head children, face. The hands are
// placed before the aiming, so that aiming turns arms already brought to the weapon. Moving a step
// changes what the later ones start from. On failure the list is left empty.
bool Man::PrepareBoneMatrices(AutoArray<Matrix4P>& matrices, const ManVisualState& state, const LODShape& shape,
                              int level) const {
  matrices.Resize(0);
  if (level < 0 || level >= shape.NLevels()) return false;
  // The main thread may unload the level meanwhile: the handle keeps it.
  const ShapeUsed used = shape.LevelLocked(level);
  if (used.IsNull()) return false;
  const Shape& s = *used.GetShape();
  AnimationBlend blend;
  const AnimationRT* poser = BuildAnimationBlend(state, blend);
  MovesType::FillBoneMatrices(blend, poser, shape, level, matrices);
  if (matrices.Size() == 0) return false;
  const ManType* type = GetManType();
  const MovesTypeMan* moves = type ? type->GetMovesType() : nullptr;
  // Without a move graph there is no animation either, so the level keeps the identities of the
  // rest pose, and that counts as success.
  if (!moves) return true;
  const MoveBlend& mb = state.moveBlend;
  // The hands onto the held weapon.
  ApplyHandIK(state, shape, s, matrices);
  // The trigger finger: the pull sampled by the fire kick, onto every bone.
  if (AnimationRT* trigger = type->triggerAnim.GetRef(); trigger && TriggerCanBePulled(state)) {
    // The fire kick runs backwards into the sample time: 1 gives 0, 0.25 gives 0.075, and 0 gives
    // 0.1. Values outside 0..1 are clamped first.
    const float time = (1.0f - std::clamp(state.fireKick, 0.0f, 1.0f)) * 0.1f;
    const AutoArray<int>& toSkeleton = s.SubSkeletonToSkeleton();
    for (int i = 0; i < matrices.Size() && i < toSkeleton.Size(); i++) {
      // The trigger matrix stands on the right, so it moves the bone in rest space before the pose
      // carries it along. The bending transforms below stand on the left and act on the finished
      // pose.
      if (toSkeleton[i] >= 0) matrices[i] = matrices[i] * trigger->BoneMatrixAt(time, toSkeleton[i]);
    }
  }
  // One list serves all the masks below. This works because ApplyMaskedTransform is done with its
  // view before the next BlendMoveMask call refills the list.
  BoneMaskScratch scratch;
  // The bending transforms, each onto its mask's bones; weapon aiming before body aiming.
  if (type->headAxisPoint >= 0 && !state.headIdentity) {
    ApplyMaskedTransform(s, matrices, state.headTransform, BlendMoveMask(*moves, mb, &HeadMask, scratch));
  }
  if (type->leaningAxisPoint >= 0) {
    if (!state.leaningIdentity) {
      ApplyMaskedTransform(s, matrices, state.leaningTransform, BlendMoveMask(*moves, mb, &LeaningMask, scratch));
    }
    // The tilt uses the leaning mask again and comes second, so a bone of full weight ends as tilt
    // x lean x pose.
    if (state.inVehicle && !state.tiltIdentity) {
      ApplyMaskedTransform(s, matrices, state.tiltTransform, BlendMoveMask(*moves, mb, &LeaningMask, scratch));
    }
  }
  if (type->aimingAxisPoint >= 0 && !state.aimingIdentity) {
    ApplyMaskedTransform(s, matrices, state.aimingTransform, BlendMoveMask(*moves, mb, &AimingMask, scratch));
    ApplyMaskedTransform(s, matrices, state.aimingBodyTransform, BlendMoveMask(*moves, mb, &AimingBodyMask, scratch));
  }
  // The legs have neither an axis point nor an identity flag to check, so this transform is
  // applied on every call.
  ApplyMaskedTransform(s, matrices, state.legsTransform, BlendMoveMask(*moves, mb, &LegsMask, scratch));
  // Bones hanging from the head move with it.
  const int head = type->headBones[ManType::BoneHead];
  const Skeleton* skeleton = shape.GetSkeleton();
  const AutoArray<AutoArray<int>>& table = s.SkeletonToSubSkeleton();
  if (head >= 0 && skeleton && head < table.Size() && table[head].Size() > 0) {
    const int headLevelBone = table[head][0];
    const AutoArray<int>& toSkeleton = s.SubSkeletonToSkeleton();
    for (int i = 0; i < matrices.Size() && i < toSkeleton.Size(); i++) {
      const int bone = toSkeleton[i];
      // Direct children of the head take over its matrix in full, losing their own animation;
      // deeper descendants are not touched. This has to wait for the bending steps, since it
      // copies the head's matrix as it stands now.
      if (bone >= 0 && bone < skeleton->NBones() && skeleton->GetParent(bone) == head && headLevelBone < matrices.Size()) {
        matrices[i] = matrices[headLevelBone];
      }
    }
  }
  // The face, once its bones stand with the head: the head's grimaces on them, the eyes
  // looking where the head looks.
  if (const HeadType* face = state.face.head.GetRef(); face && face->NGrimaces() > 0 && head >= 0 && head < table.Size() &&
                                                       table[head].Size() > 0 && table[head][0] < matrices.Size()) {
    // A copy and not a reference, because ApplyGrimaces is handed the same list to change.
    const Matrix4P headBone = matrices[table[head][0]];
    // The look direction is the z axis turned by the orientation part of the look transform.
    const Vector3 look = state.lookTransform.Orientation() * Vector3(0.0f, 0.0f, 1.0f);
    face->ApplyGrimaces(matrices, &s.SubSkeletonToSkeleton(), state.face, headBone, look);
  }
  return true;
}

// Poses one skeleton bone with the same blend and bending transforms as PrepareBoneMatrices, but
// without hand IK, trigger finger, head children or face. The bone index is a skeleton index, and
// the level is passed on to the base class alone.
void Man::AnimateBoneMatrix(Matrix4P& matrix, const ObjectVisualState& objectState, int level, int bone) const {
  Person::AnimateBoneMatrix(matrix, objectState, level, bone);
  const ManVisualState* soldierState = DynCast<const ManVisualState>(&objectState);
  if (bone < 0 || !soldierState) return;
  const ManVisualState& state = *soldierState;
  const ManType* type = GetManType();
  const MovesTypeMan* moves = type ? type->GetMovesType() : nullptr;
  if (!moves) return;
  AnimationBlend blend;
  if (const AnimationRT* poser = BuildAnimationBlend(state, blend)) {
    AutoArray<Matrix4P> pose;
    poser->BoneMatrices(blend, pose);
    // The matrix handed in is kept on the right, so whatever the base class or the caller put
    // there acts before the pose.
    if (bone < pose.Size()) matrix = pose[bone] * matrix;
  }
  const MoveBlend& mb = state.moveBlend;
  BoneMaskScratch scratch;
  const auto bend = [&](const Matrix4P& m, const BoneMaskView& mask) {
    const float w = mask.WeightOf(bone);
    // These limits are tighter than in ApplyMaskedTransform. A weight of 0.995 counts as full
    // there, while here it still keeps 0.5% of the old matrix.
    if (w <= 1e-6f) return;
    const Matrix4P moved = m * matrix;
    if (w >= 0.999999f) {
      matrix = moved;
      return;
    }
    Matrix4P mixed;
    mixed.SetMultiplyScalar(matrix, 1.0f - w);
    mixed.AddMultiplied(moved, w);
    matrix = mixed;
  };
  // The skeleton pass's order: head, lean, tilt, weapon aiming, body aiming, legs.
  if (!state.headIdentity) bend(state.headTransform, BlendMoveMask(*moves, mb, &HeadMask, scratch));
  if (!state.leaningIdentity) bend(state.leaningTransform, BlendMoveMask(*moves, mb, &LeaningMask, scratch));
  if (state.inVehicle && !state.tiltIdentity) bend(state.tiltTransform, BlendMoveMask(*moves, mb, &LeaningMask, scratch));
  if (!state.aimingIdentity) {
    bend(state.aimingTransform, BlendMoveMask(*moves, mb, &AimingMask, scratch));
    bend(state.aimingBodyTransform, BlendMoveMask(*moves, mb, &AimingBodyMask, scratch));
  }
  bend(state.legsTransform, BlendMoveMask(*moves, mb, &LegsMask, scratch));
}

bool Man::TriggerCanBePulled(const ManVisualState& state) const {
  const ManType* type = GetManType();
  const MovesTypeMan* moves = type ? type->GetMovesType() : nullptr;
  if (!moves) return false;
  auto canPull = [](const MoveInfoBase& i) { return static_cast<const MoveInfoManCommon&>(i).canPullTrigger; };
  auto disables = [](const MoveInfoBase& i) { return static_cast<const MoveInfoManCommon&>(i).disableWeapons; };
  const MovesTypeBase& graph = *moves;
  // The move shown most decides both questions. If it has no info both answers are true, and the
  // second one then stops the pull.
  if (!DominantMoveFlag(graph, state.moveBlend, canPull) || DominantMoveFlag(graph, state.moveBlend, disables)) {
    return false;
  }
  // An active gesture must allow the pull too.
  const MovesTypeGestureMan* gestures = type->GetGesturesType();
  // For the gesture the primary move is asked, whatever its share in the gesture blend. A gesture
  // without info does not stand in the way.
  const MoveInfoBase* gesture = gestures && state.gestureFactor > 0.0f ? gestures->GetMoveInfo(state.gestureBlend.primary.move.id) : nullptr;
  return !gesture || canPull(*gesture);
}

bool Man::GetBoneMatrices(const ObjectVisualState& state, int level, Matrix4P* out, int max, int& count) const {
  count = 0;
  const ManVisualState* man = DynCast<const ManVisualState>(&state);
  const LODShape* shape = GetShape();
  if (!man || !shape || !shape->GetSkeleton() || !GetManType() || !GetManType()->GetMovesType()) {
    return Person::GetBoneMatrices(state, level, out, max, count);
  }
  AutoArray<Matrix4P> matrices;
  if (!PrepareBoneMatrices(matrices, *man, *shape, level)) return false;
  // The caller's buffer must hold max matrices, and a longer pose is cut off: 60 bones with a max
  // of 50 copy the first 50. With a max of 0 the result is false although the pose was built.
  count = std::min(matrices.Size(), max);
  for (int i = 0; i < count; i++) out[i] = matrices[i];
  return count > 0;
}

// ---- Points

Vector3 Man::AnimatePoint(const ObjectVisualState& any, int point) const {
  const LODShape* shape = GetShape();
  return shape ? AnimatePoint(any, shape->FindMemoryLevel(), point) : VZero;
}

AnimationRT* Man::BuildMovesBlendOnly(const ManVisualState& state, AnimationBlend& blend) const {
  const ManType* type = GetManType();
  const MovesTypeMan* moves = type ? type->GetMovesType() : nullptr;
  if (!moves) return nullptr;
  const MoveBlend& mb = state.moveBlend;
  AnimationRT* poser = nullptr;
  auto add = [&](const MovePhase& phase, float weight) {
    AnimationRT* a = moves->GetMoveAnimation(phase.move.id);
    if (!a) return;
    // Looped moves are sampled at time 0, so the point does not swing with a walking cycle, for
    // example. Moves that play once keep their real phase, as the point has to follow them.
    a->AddToBlend(blend, a->IsLooped() ? 0.0f : phase.time, weight, 1.0f, nullptr);
    if (!poser) poser = a;
  };
  if (mb.factor > kNoPrimary) add(mb.primary, mb.factor);
  if (mb.factor < kOnlyPrimary) add(mb.secondary, 1.0f - mb.factor);
  return poser;
}

Vector3 Man::AnimatePoint(const ObjectVisualState& any, int level, int point) const {
  const ManVisualState* man = DynCast<const ManVisualState>(&any);
  if (!man) return Person::AnimatePoint(any, level, point);
  const LODShape* shape = GetShape();
  // The handle has to live as long as s is used, because it keeps the level loaded. An invalid
  // level leaves it empty and the function returns zero.
  const ShapeUsed used = shape && level >= 0 && level < shape->NLevels() ? shape->LevelLocked(level) : ShapeUsed();
  const Shape* s = used.GetShape();
  if (!s || point < 0 || point >= s->NVertices()) return VZero;
  AnimationBlend blend;
  const AnimationRT* poser = BuildAnimationBlend(*man, blend);
  return ApplyAimingToPoint(*man, *s, point, PosePoint(poser, blend, *s, point));
}

// A steadier variant of AnimatePoint: gestures are left out and looped moves stand still at their
// start, while the bending transforms still apply in full. Bad levels or points give the zero
// vector here too.
Vector3 Man::AnimatePointMovesOnly(const ObjectVisualState& any, int level, int point) const {
  const ManVisualState* man = DynCast<const ManVisualState>(&any);
  if (!man) return Person::AnimatePoint(any, level, point);
  const LODShape* shape = GetShape();
  const ShapeUsed used = shape && level >= 0 && level < shape->NLevels() ? shape->LevelLocked(level) : ShapeUsed();
  const Shape* s = used.GetShape();
  if (!s || point < 0 || point >= s->NVertices()) return VZero;
  AnimationBlend blend;
  const AnimationRT* poser = BuildMovesBlendOnly(*man, blend);
  return ApplyAimingToPoint(*man, *s, point, PosePoint(poser, blend, *s, point));
}

Vector3 Man::ApplyAimingToPoint(const ManVisualState& state, const Shape& level, int point, Vector3 p) const {
  const Shape* s = &level;
  const ManType* type = GetManType();
  const MovesTypeMan* moves = type ? type->GetMovesType() : nullptr;
  const VertexTableData* data = s->GetData();
  // A point without vertex weights belongs to no bone, so no mask can reach it and it comes back
  // unchanged.
  if (!moves || !data || point < 0 || point >= data->boneWeights.Size()) return p;
  const VertexBoneWeights& weights = data->boneWeights[point];
  const MoveBlend& mb = state.moveBlend;
  BoneMaskScratch scratch;
  // The point's share of a mask: its vertex weights times each bone's mask weight.
  auto apply = [&](const Matrix4P& m, const BoneMaskView& mask) {
    float w = 0.0f;
    for (int i = 0; i < weights.count && i < 4; i++) {
      const int levelBone = weights.entries[i].bone;
      if (levelBone == 255) continue;
      // Vertex weights are bytes, so 255 stands for 1, and masks are keyed by skeleton bone, hence
      // the index lookup. A weight of 128 on a bone masked at 0.5 adds about 0.25 to the share.
      w += weights.entries[i].weight * (1.0f / 255.0f) * mask.WeightOf(s->GetSkeletonIndex(levelBone));
    }
    if (w <= 0.0f) return;
    // With w = 0.4 the point goes 40% of the way to its transformed position. p is updated in
    // place, so the next transform starts from this result.
    p = p * (1.0f - w) + m.TransformPoint(p) * w;
  };
  if (type->headAxisPoint >= 0 && !state.headIdentity) apply(state.headTransform, BlendMoveMask(*moves, mb, &HeadMask, scratch));
  if (type->leaningAxisPoint >= 0) {
    if (!state.leaningIdentity) apply(state.leaningTransform, BlendMoveMask(*moves, mb, &LeaningMask, scratch));
    if (state.inVehicle && !state.tiltIdentity) apply(state.tiltTransform, BlendMoveMask(*moves, mb, &LeaningMask, scratch));
  }
  // Body aiming before weapon aiming for points.
  if (type->aimingAxisPoint >= 0 && !state.aimingIdentity) {
    // Rotations do not commute, so the order matters for a point that both masks reach: at full
    // weight it ends as weapon aiming x body aiming x p.
    apply(state.aimingBodyTransform, BlendMoveMask(*moves, mb, &AimingBodyMask, scratch));
    apply(state.aimingTransform, BlendMoveMask(*moves, mb, &AimingMask, scratch));
  }
  apply(state.legsTransform, BlendMoveMask(*moves, mb, &LegsMask, scratch));
  return p;
}

namespace {

Vector3 AxisPoint(const Man& man, const ManVisualState& state, int point) {
  const LODShape* shape = man.GetShape();
  const Shape* memory = shape ? shape->MemoryLevel() : nullptr;
  if (!memory || point < 0 || point >= memory->NVertices()) return VZero;
  AnimationBlend blend;
  const AnimationRT* poser = man.BuildAnimationBlend(state, blend);
  // The bending transforms are left out on purpose of the caller's need for a pure animated
  // position: the result does not depend on the aiming, leaning or head transforms held in the
  // state.
  return PosePoint(poser, blend, *memory, point);
}

}  // namespace

Vector3 Man::AimingAxisPosition(const ManVisualState& state) const {
  const ManType* type = GetManType();
  return type ? AxisPoint(*this, state, type->aimingAxisPoint) : VZero;
}
Vector3 Man::LeaningAxisPosition(const ManVisualState& state) const {
  const ManType* type = GetManType();
  return type ? AxisPoint(*this, state, type->leaningAxisPoint) : VZero;
}
Vector3 Man::HeadAxisPosition(const ManVisualState& state) const {
  const ManType* type = GetManType();
  return type ? AxisPoint(*this, state, type->headAxisPoint) : VZero;
}

void Man::InterpolateVisualState(const ObjectVisualState& a, const ObjectVisualState& b, float t,
                                 ObjectVisualState& out) const {
  const ManVisualState* ma = DynCast<const ManVisualState>(&a);
  const ManVisualState* mb = DynCast<const ManVisualState>(&b);
  ManVisualState* mo = DynCast<ManVisualState>(&out);
  // All three states must be soldier states for the soldier's own interpolation, which also gets
  // the soldier itself. Any other mix goes through the general one of a.
  if (ma && mb && mo) {
    ma->Interpolate(*this, *mb, t, *mo);
  } else {
    a.Interpolate(b, t, out);
  }
}

// ---- Hand IK

void Man::ApplyHandIK(const ManVisualState& state, const LODShape& shape, const Shape& level,
                      AutoArray<Matrix4P>& matrices) const {
  // The count is capped at the capacity of the fixed arrays below, whatever the state says.
  const int n = std::min(state.poseWeaponCount, static_cast<int>(ManVisualState::kMaxPoseWeapons));
  if (n <= 0) return;
  int kinds[ManVisualState::kMaxPoseWeapons];
  AnimationRT* hands[ManVisualState::kMaxPoseWeapons];
  for (int i = 0; i < n; i++) {
    const ManVisualState::PoseWeapon& w = state.poseWeapons[i];
    kinds[i] = w.kind;
    // An animation made for another skeleton does not fit this shape.
    AnimationRT* a = w.hands.GetRef();
    // An unfit animation becomes null but keeps its slot, so the indices of kinds and hands stay
    // in step. If that weapon is then chosen, no hand is moved.
    hands[i] = a && a->GetKey().skeleton.GetRef() == shape.GetSkeleton() ? a : nullptr;
  }
  ApplyHandIK(state, level, matrices, kinds, hands, n);
}

// Copies what the pose needs from the live soldier into the visual state: weapons with their hand
// animations, gesture factor, fire kick and whether he is in a vehicle. The posing functions read
// these from the state, so it has to be called before a changed value can show in the pose.
void Man::StorePoseInputs() {
  ManVisualState* state = DynCast<ManVisualState>(GetVisualState());
  if (!state) return;
  const LODShape* shape = GetShape();
  const Skeleton* skeleton = shape ? shape->GetSkeleton() : nullptr;
  int n = 0;
  for (const Ref<WeaponType>& w : GetWeapons().weapons) {
    // Empty slots and weapons of kind 0 are passed over, so the stored list has no gaps and its
    // indices need not match the soldier's weapon slots.
    if (!w || w->type == 0) continue;
    if (n == ManVisualState::kMaxPoseWeapons) break;
    ManVisualState::PoseWeapon& slot = state->poseWeapons[n++];
    slot.kind = w->type;
    AnimationRT* hands = w->FindHandAnimation(skeleton);
    // Assigned only when it changed: the same animation keeps its count untouched.
    if (slot.hands.GetRef() != hands) slot.hands = hands;
  }
  // Clears slots that were in use before and no longer are, which lets go of their animations.
  // Going from three weapons to one clears slots 1 and 2. The old count is needed here, so it is
  // replaced after the loop.
  for (int i = n; i < state->poseWeaponCount && i < ManVisualState::kMaxPoseWeapons; i++) {
    state->poseWeapons[i] = ManVisualState::PoseWeapon{};
  }
  state->poseWeaponCount = n;
  state->gestureFactor = gestureFactor;
  state->fireKick = GetFireKick();
  state->inVehicle = !IsFree();
}

void Man::ApplyHandIK(const ManVisualState& state, const Shape& level, AutoArray<Matrix4P>& matrices,
                      const int* weaponKinds, AnimationRT* const* handAnimations, int weaponCount) const {
  const ManType* type = GetManType();
  const MovesTypeMan* moves = type ? type->GetMovesType() : nullptr;
  if (!moves) return;
  auto left = [](const MoveInfoBase& i) -> const AutoArray<float>& {
    return static_cast<const MoveInfoManCommon&>(i).leftHandIKCurve;
  };
  auto right = [](const MoveInfoBase& i) -> const AutoArray<float>& {
    return static_cast<const MoveInfoManCommon&>(i).rightHandIKCurve;
  };
  float wl = BlendMoveCurve(*moves, state.moveBlend, left, 0.0f);
  float wr = BlendMoveCurve(*moves, state.moveBlend, right, 0.0f);
  // An active gesture (one of weight above 0) caps both weights by its own curves.
  if (const MovesTypeGestureMan* gestures = type->GetGesturesType(); gestures && state.gestureFactor > 0.0f) {
    const MovePhase& g = state.gestureBlend.primary;
    if (const auto* info = static_cast<const MoveInfoManCommon*>(gestures->GetMoveInfo(g.move.id))) {
      // The cap holds at any gesture factor above 0, however small. An empty curve evaluates to 0,
      // so a gesture without hand curves releases both hands from the weapon.
      wl = std::min(wl, EvaluateMoveCurve(info->leftHandIKCurve, g.time));
      wr = std::min(wr, EvaluateMoveCurve(info->rightHandIKCurve, g.time));
    }
  }
  // With both weights at 0 or below no arm would move, so the weapon search is skipped.
  if (wl <= 0.0f && wr <= 0.0f) return;
  const auto* primary = static_cast<const MoveInfoMan*>(moves->GetMoveInfo(state.moveBlend.primary.move.id));
  // The weights were blended from both moves, but which weapon to hold is decided by the primary
  // alone. A negative value turns hand IK off.
  if (!primary || primary->weaponIK < 0) return;
  const int bits = primary->weaponIK;
  const int weapon = ChooseHandIKWeapon(bits, weaponKinds, weaponCount);
  if (weapon < 0) return;
  // The bits are tested in the order 1, 4, 2 and the first match wins: 3 gives the weapon bone and
  // 6 the launcher bone.
  const int bone = (bits & 1) ? type->weaponBone : (bits & 4) ? type->launcherBone : (bits & 2) ? type->handGunBone : -1;
  if (bone < 0 || !handAnimations[weapon]) return;
  const WeaponHandIKParam param(handAnimations[weapon], bone);
  // Both arms share one parameter object. They are handled separately, so a level that lacks a
  // bone of one arm can still have the other posed.
  if (wl > 0.0f) type->leftArmIK.Apply(matrices, level, wl, param);
  if (wr > 0.0f) type->rightArmIK.Apply(matrices, level, wr, param);
}

// ---- Posture classes

namespace {

int CurrentPosture(const Man& man) {
  const ManVisualState* state = DynCast<const ManVisualState>(man.GetVisualState());
  // Without a visual state the soldier counts as standing. The posture tests below compare this
  // one code, which comes from the primary move.
  return state ? man.CurrentUpDegree(*state) : ManPosStand;
}

}  // namespace

bool Man::IsLyingPosture() const { return IsLyingPosture(CurrentPosture(*this)); }
bool Man::IsHandGunPosture() const {
  const int p = CurrentPosture(*this);
  return p == 5 || p == 7 || p == 9;
}
bool Man::IsRiflePosture() const {
  const int p = CurrentPosture(*this);
  return p == 4 || p == 6 || p == 8;
}
bool Man::IsSwimming() const { return CurrentPosture(*this) == 11; }
bool Man::IsWeaponPosture() const {
  const int p = CurrentPosture(*this);
  // Written as exclusions, so a posture code not named here counts as a weapon posture.
  return p != 3 && p != 11 && p != 12;
}
bool Man::IsBinocularPosture() const {
  const int p = CurrentPosture(*this);
  return p == 2 || p == 13 || p == 14;
}

const ActionMap::Entry& Man::GetActionMove(ManAction action) const {
  const ManType* type = GetManType();
  const MovesTypeMan* moves = type ? type->GetMovesType() : nullptr;
  const ManVisualState* state = DynCast<const ManVisualState>(GetVisualState());
  if (!moves || !state) return ActionMap::NoEntry();
  const int index = moves->GetAction(action);
  // The primary move's own action map comes first. A move without one is looked up by its up
  // degree instead, using the same action index.
  if (const ActionMap* map = moves->GetMoveActionMap(state->moveBlend.primary.move.id)) return map->GetAction(index);
  return moves->FindActionMove(CurrentUpDegree(*state), index);
}

ActionMap* Man::GetActionMap(int move) const {
  const ManType* type = GetManType();
  const MovesTypeMan* moves = type ? type->GetMovesType() : nullptr;
  if (!moves) return nullptr;
  ActionMap* map = moves->GetMoveActionMap(move);
  // A move without a map of its own gets the graph's shared one.
  return map ? map : moves->GetNoActions();
}

namespace {

// The test on the move shown most of a blend; a move without info passes.
bool TestShown(const MovesTypeBase& graph, const MoveBlend& blend, Man::MoveBoolGetter test) {
  // The choice matches Dominant: at exactly 0.5 the primary is the one tested.
  const MoveInfoBase* info = graph.GetMoveInfo((blend.factor >= 0.5f ? blend.primary : blend.secondary).move.id);
  return !info || test(*info);
}

}  // namespace

bool Man::TestMoveProperty(MoveBoolGetter test) const {
  const ManType* type = GetManType();
  const MovesTypeMan* moves = type ? type->GetMovesType() : nullptr;
  const ManVisualState* state = DynCast<const ManVisualState>(GetVisualState());
  if (!moves || !state) return true;
  if (TestShown(*moves, state->moveBlend, test)) return true;
  const MovesTypeGestureMan* gestures = type->GetGesturesType();
  // One pass is enough: if the body's move fails, an active gesture can still make the result
  // true. Whether a gesture is active is read from the soldier's live factor, not from the copy in
  // the visual state.
  return gestures && gestureFactor > 0.0f && TestShown(*gestures, state->gestureBlend, test);
}

bool Man::TestMovePropertyAll(MoveBoolGetter test) const {
  const ManType* type = GetManType();
  const MovesTypeMan* moves = type ? type->GetMovesType() : nullptr;
  const ManVisualState* state = DynCast<const ManVisualState>(GetVisualState());
  if (!moves || !state) return true;
  if (!TestShown(*moves, state->moveBlend, test)) return false;
  const MovesTypeGestureMan* gestures = type->GetGesturesType();
  // Here both have to pass, and a gesture that is not active cannot spoil the result. If the move
  // passes and an active gesture fails, this is false while TestMoveProperty is true.
  return !(gestures && gestureFactor > 0.0f) || TestShown(*gestures, state->gestureBlend, test);
}
