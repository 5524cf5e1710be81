#pragma once

// The soldier's move graphs: MovesTypeMan, the main graph of a soldier type (walking, postures,
// weapons, ...) with its table from the soldier actions to the graph's action indices, and
// MovesTypeGestureMan, the graph of upper-body gestures a main graph names. Their moves carry
// the soldier's parameters (MoveInfoMan, MoveInfoGestureMan). Both kinds are shared through
// module-wide banks keyed by class name.
//
// Main thread only.

#include "model/animation/collision_capsule.hpp"
#include "sim/soldier/face/soldier_names.hpp"
#include "sim/soldier/moves/moves_type.hpp"

// What every soldier move says about weapons, optics, head bobbing and hand IK.
class MoveInfoManCommon : public MoveInfoBase {
public:
  MoveInfoManCommon(MovesTypeBase& graph, const ParamEntryPtr& moveClass);

  bool disableWeapons = false;
  int enableOptics = 0;
  bool showWeaponAim = false;
  bool forceAim = false;
  bool enableMissile = false;
  bool enableBinocular = false;
  bool showItemInHand = false;
  bool showItemInRightHand = false;
  bool showHandGun = false;
  AutoArray<float> leftHandIKCurve;
  AutoArray<float> rightHandIKCurve;
  bool canPullTrigger = false;
  float headBobStrength = 0.0f;
  int headBobMode = 0;
};

struct MoveVariant {
  int move = -1;
  float probability = 0.0f;
};

class MoveInfoMan : public MoveInfoManCommon {
public:
  MoveInfoMan(MovesTypeBase& graph, const ParamEntryPtr& moveClass);
  ~MoveInfoMan() override;

  bool disableWeaponsLong = false;
  bool onLandBeg = false;
  bool onLandEnd = false;
  bool enableAutoActions = false;
  bool onLadder = false;
  bool enableDirectControl = false;
  float duty = 0.0f;
  float visibleSize = 0.0f;
  float aimPrecision = 0.0f;
  float camShakeFire = 1.0f;
  Ref<BlendAnimType> aiming;
  Ref<BlendAnimType> aimingBody;
  Ref<BlendAnimType> leaning;
  Ref<BlendAnimType> legs;
  Ref<BlendAnimType> head;
  float leaningFactorBeg = 0.0f;
  float leaningFactorEnd = 0.0f;
  float leaningFactorZeroPoint = 0.0f;
  float limitGunMovement = 0.0f;
  AutoArray<MoveVariant> variantsPlayer;
  AutoArray<MoveVariant> variantsAI;
  float variantAfter[3] = {0.0f, 0.0f, 0.0f};
  // The move's collision shapes from the shared bank, bound to the graph's collision pattern;
  // null when the move has no animation file (or names no shape).
  Ref<CollisionCapsule> collisionShape;
  Ref<CollisionCapsule> collisionShapeSafe;
  // Writes the normal (or, with `safe`, the safe) shape into the geometry level through the
  // type's vertex and component maps; true only when the safe shape was applied. A missing
  // shape is reported and changes nothing.
  bool ApplyCollisionShape(AnimationContext& context, const Shape& level, const ConvexComponents* components,
                           const AutoArray<int>& vertexMap, const AutoArray<int>& componentMap, bool safe) const;
  float boundingSphere = 0.0f;
  int weaponIK = 0;
};

// The info as a soldier's move (of either graph) or as one of his moves graph; null when it is
// not one.
inline const MoveInfoManCommon* AsManCommon(const MoveInfoBase& info) {
  return info.depth >= MoveInfoBase::kDepthManCommon ? static_cast<const MoveInfoManCommon*>(&info) : nullptr;
}
inline const MoveInfoMan* AsMan(const MoveInfoBase& info) {
  return info.depth >= MoveInfoBase::kDepthMan ? static_cast<const MoveInfoMan*>(&info) : nullptr;
}

class MoveInfoGestureMan : public MoveInfoManCommon {
public:
  MoveInfoGestureMan(MovesTypeBase& graph, const ParamEntryPtr& moveClass);
  Ref<BlendAnimType> mask;
};

// Reads a variant list (out, default list or null, graph, move class, key).
void ReadMoveVariants(AutoArray<MoveVariant>& out, const AutoArray<MoveVariant>* defaults, const MotionType& graph,
                      const ParamEntryPtr& moveClass, const char* key);

class MovesTypeGestureMan : public MovesTypeBase {
public:
  MoveInfoBase* CreateMoveInfo(const ParamEntryPtr& moveClass) override {
    return new MoveInfoGestureMan(*this, moveClass);
  }
};

class MovesTypeMan : public MovesTypeBase {
public:
  using MovesTypeBase::Load;
  void Load(const ParamClass& root, const char* className) override;
  MoveInfoBase* CreateMoveInfo(const ParamEntryPtr& moveClass) override { return new MoveInfoMan(*this, moveClass); }
  ReadyCheck GetReadyCheck() const override { return &SoldierReadyCheck; }
  int FindMove(bool gesture, const char* name) const override;

  // The animation file and, for a move with one, its collision shapes (the safe one only with
  // "hasCollShapeSafe") are resident; asks for them first.
  static bool SoldierReadyCheck(const ParamEntryPtr& moveClass);
  // The vertices and convex components the moves' collision shapes set on the soldier's
  // geometry level ("collisionVertexPattern", "collisionGeomCompPattern").
  const CollisionPattern& GetCollisionPattern() const { return collisionPattern_; }

  // The graph's action index of a soldier action (-1 when the graph has none of that name).
  int GetAction(ManAction action) const {
    return action >= 0 && action < ManActN ? actionIndex_[action] : -1;
  }
  MovesTypeGestureMan* GetGestures() const { return gestures_.GetRef(); }

private:
  int actionIndex_[ManActN] = {};
  Ref<MovesTypeGestureMan> gestures_;
  CollisionPattern collisionPattern_;
};

// The module-wide banks of loaded graphs, found by class name or created and loaded.
namespace MoveGraphBanks {
Ref<MovesTypeMan> GetMoves(const char* className);
Ref<MovesTypeGestureMan> GetGestures(const char* className);
// The same from another configuration root (tests, tools): the graphs still live in the banks.
Ref<MovesTypeMan> GetMoves(const ParamClass& root, const char* className);
Ref<MovesTypeGestureMan> GetGestures(const ParamClass& root, const char* className);
int MovesCount();
int GesturesCount();
// Drops the graphs nobody else holds and shrinks the storage.
void Compact();
// Drops every graph.
void Clear();
}  // namespace MoveGraphBanks
