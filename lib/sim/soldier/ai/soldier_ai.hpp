#pragma once

// What the AI control of a soldier asks of his brain, and the pure decisions it makes from the
// answers: the steering record of one step, the wanted posture with its bound, the movement
// action of the wanted speeds. The brain is reached through SoldierAIServices, which the AI
// units install over the default (a brain that stands where it is, in its own combat mode).
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "sim/soldier/face/soldier_names.hpp"

class AIBrain;
class Entity;
class Man;

// What the path following hands the control for one step.
struct AISteering {
  // Wanted speeds (m/s, sideways negative to the left) and the angle the body must turn (rad).
  float forward = 0.0f, side = 0.0f, headingError = 0.0f;
  // The first level enables the posture rules, the second the slow and fast move families.
  int postureLevel = 0, moveLevel = 0;
  // The task of the next path point: -1 none, 0 a ladder to climb down, 1 one to climb up, 2
  // and 3 a named user action on an entity (a door).
  int taskKind = -1;
  Entity* taskEntity = nullptr;
  int taskLadder = -1;
  RStringCT taskAction;
  bool normalSpeed = true;
};

// One node of the unit's operative path: where it lies and its action kind.
struct AIPathNode {
  Vector3 position{0.0f, 0.0f, 0.0f};
  int kind = 0;
};

// The brain's current path as the control needs it.
struct AIPathInfo {
  int points = 0;
  Vector3 end{0.0f, 0.0f, 0.0f};
  // The end's cost is below the largest float; the path must end exactly at its end.
  bool reachable = false, exactEnd = false;
  // Some point of the path belongs to an object (a building path).
  bool throughObjects = false;
  // Seconds since the path was planned.
  float age = 0.0f;
  // The horizontal distance from the vehicle to the path's nearest point, and whether that
  // point lies beyond the path's length.
  float nearestDistance = 0.0f;
  bool pastEnd = false;
  // The unit plans as LEADER DIRECT or FORMATION PLANNED (a path it does not end itself).
  bool directOrFormation = false;
  // The planned path's points in order from its start, when the answer carries them (a path
  // counted in `points` without them steers at its end).
  AutoArray<Vector3> positions;
  // The operative path's nodes and the index of the node being made for (-1 none).
  AutoArray<AIPathNode> nodes;
  int nodeIndex = -1;

  // Back to an empty record, keeping the arrays' storage for the next answer.
  void Reset() {
    points = 0, end = Vector3(0.0f, 0.0f, 0.0f);
    reachable = exactEnd = throughObjects = pastEnd = directOrFormation = false;
    age = nearestDistance = 0.0f;
    if (positions.Size() > 0) positions.Resize(0);
    if (nodes.Size() > 0) nodes.Resize(0);
    nodeIndex = -1;
  }
};

// A cover the soldier uses: its type (CoverType), where he stands in it (at the height of its
// class) and the point it faces; its frame at ground level facing away from the obstacle, the
// free space left, right and behind in that frame, and the position he moves in from.
struct CoverVars {
  int type = CoverNone;
  Vector3 point{0.0f, 0.0f, 0.0f};
  Vector3 directionPoint{0.0f, 0.0f, 1.0f};
  Matrix4P transform = Matrix4P(M3Identity, Vector3(0.0f, 0.0f, 0.0f));
  float freeLeft = 0.0f, freeRight = 0.0f, freeBack = 0.0f;
  Vector3 entry{0.0f, 0.0f, 0.0f};
};

// What the cover check asks of the world around a candidate; the soldier's default reads the
// installed landscape surface and casts against the objects' geometry, ignoring him.
class CoverProbe {
public:
  virtual ~CoverProbe() = default;
  // The surface height under the point, roads included.
  virtual float GroundY(const Vector3& point) const = 0;
  // Some object's geometry meets the segment.
  virtual bool SegmentBlocked(const Vector3& from, const Vector3& to) const = 0;
  // Shrinks the box (in the frame) to the space free of obstacles, with the margin given.
  virtual void ClipFreeBox(Vector3& boxMin, Vector3& boxMax, const Matrix4P& frame, float margin) const = 0;
};

// Whether a candidate cover {position, heading, type} is usable, and its record when it is.
bool CheckCoverCandidate(CoverVars& out, const CoverProbe& probe, const Vector3& position, float heading, int type);

// How the body stands in a cover for an aim direction: the heading he turns to (the cover's
// heading plus the body turn the gun cannot take), the heading the cover keeps for him and the
// peek factor (1 out of a corner to the front, below 0 around its side, 0 hidden). `body` is
// his present heading; the gun turns to 0.9 x maxGunTurnAI.
struct CoverHeading {
  float heading = 0.0f, coverHeading = 0.0f, peek = 0.0f;
};
CoverHeading CoverBodyHeading(int type, float coverHeading, const Vector3& aim, float body, float maxGunTurnAI);

// The chance of peeking out of cover at the fire state (0..3) and the threat (0..1): never at
// fire state 0 or above 3.
float CoverPeekProbability(int fireState, float threat);
// The threat of a cover: the suppression there (300 .. 1000 ramps 0 .. 1) plus 1.3 x tiredness.
float CoverThreat(float suppression, float tired);
// The brain with this seed peeks at this time (s) with this probability.
bool CoverPeeksNow(int seed, float time, float probability);

class SoldierAIServices {
public:
  enum BrainState { BrainMoving, BrainStopping, BrainStopped };
  virtual ~SoldierAIServices() = default;
  virtual int GetBrainState(const AIBrain& brain) const { return BrainMoving; }
  virtual void OnVehicleStopped(AIBrain& brain) {}
  // Leader path or formation place into the steering record; false when the formation step
  // could not keep the place (the soldier then crouches in combat).
  virtual bool FollowPath(Man& man, AIBrain& brain, AISteering& steering, float dt) { return true; }
  virtual AIPathInfo GetPath(const AIBrain& brain) const { return {}; }
  // The same answer into a record the caller keeps (its arrays' storage is reused).
  virtual void ReadPath(const AIBrain& brain, AIPathInfo& out) const { out = GetPath(brain); }
  // The unit gives its stop up (a busy unit replans), and drops its planned path.
  virtual void OnStopPositionNotFound(AIBrain& brain) {}
  virtual void DropPath(AIBrain& brain) {}
  // The unit's vehicle is far (more than 600 m) from its place on the planned path.
  virtual void OnVehicleLeftPath(AIBrain& brain) {}
  // The brain's danger time has not passed.
  virtual bool InDanger(const AIBrain& brain) const { return false; }
  // The combat mode the group suggests (SAFE unless a human leader's posture says more).
  virtual int GroupSuggestedMode(const AIBrain& brain) const;
  // Planning mode LEADER DIRECT, or the group flees.
  virtual bool LeaderDirectOrFleeing(const AIBrain& brain) const { return false; }
  // The group's danger-map cost at a position (0 without a group).
  virtual float DangerCost(const AIBrain& brain, const Vector3& position) const { return 0.0f; }
  // The scene's light level reports night.
  virtual bool IsDark() const { return false; }
  // The brain is told that the path point's task was taken.
  virtual void OnTaskTaken(AIBrain& brain) {}
  // The commanding brain may engage the target now.
  virtual bool CanEngage(const AIBrain& brain, const Entity* target) const { return true; }
  // The direction the brain watches (zero: none).
  virtual Vector3 WatchDirection(const AIBrain& brain) const { return Vector3(0.0f, 0.0f, 0.0f); }
  // The direction the brain's head looks (zero: none); the watch direction by default.
  virtual Vector3 WatchDirectionHead(const AIBrain& brain) const { return WatchDirection(brain); }
  // The AI unit's routine behind a soldier's state-machine function (SoldierFSMCondition,
  // SoldierFSMAction), with the function's parameters. Without a unit (the default) a
  // condition is 0 and an action does nothing.
  virtual float FSMCondition(Man& man, int condition, const float* parameters, int count) { return 0.0f; }
  virtual void FSMAction(Man& man, int action, const float* parameters, int count) {}
  // The brain's cover: the one it wants to enter (null: none), whether it has reached (is
  // marked in) cover, whether it holds an open cover, and the marking.
  virtual const CoverVars* BrainCover(const AIBrain& brain) const { return nullptr; }
  virtual bool CoverReached(const AIBrain& brain) const { return false; }
  virtual bool OpenCover(const AIBrain& brain) const { return false; }
  virtual void MarkCoverReached(AIBrain& brain) {}
  // The path cost at a position (interpolated on the current segment) and at the path's last
  // point; false without a path.
  virtual bool PathCosts(const AIBrain& brain, const Vector3& position, float& here, float& end) const {
    return false;
  }
  // The brain's target knowledge hears of a shot planned at the target with the slot.
  virtual void OnShotPlanned(AIBrain& brain, Entity& target, int slot) {}
  // The fire the brain fears around a point, as the path planning's suppression cache holds it
  // (0 without one).
  virtual float Suppression(const AIBrain& brain, const Vector3& point) const { return 0.0f; }
  // The unit's fire state (0 hold .. 3 at will) and the brain's random seed.
  virtual int FireState(const AIBrain& brain) const;
  virtual int RandomSeed(const AIBrain& brain) const { return 0; }
};

// One step of movement the cover code hands the AI control: forward and sideways (m), the
// turn (rad) and whether it asks for something beyond the move.
struct CoverMovement {
  float forward = 0.0f, side = 0.0f, turn = 0.0f;
  bool flag = false;
};
// The per-type offsets of a body in cover (m): aside when hidden, aside when peeking, back from
// the cover point, and the clearance.
struct CoverTypeParams {
  float hiddenSide, peekSide, back, clearance;
};
const CoverTypeParams& CoverParams(int type);

// The state-machine functions a soldier type knows beyond the entity type's, in the order of
// their names in SoldierFSMConditionName / SoldierFSMActionName.
enum SoldierFSMCondition : int {
  FSMCondBehaviourCombat, FSMCondVehicleAir, FSMCondVehicle, FSMCondFormationIsLeader, FSMCondReloadNeeded,
  FSMCondCoverReached, FSMCondRandomDelay, FSMCondFormationCanLeaveCover, FSMCondN
};
enum SoldierFSMAction : int {
  FSMActFormationExcluded, FSMActFormationInit, FSMActSearchPath, FSMActFormationProvideCover,
  FSMActFormationHideInCover, FSMActFormationLeader, FSMActFormationNextTarget, FSMActSetUnitPosToDown,
  FSMActReload, FSMActFormationCleanUp, FSMActN
};
const char* SoldierFSMConditionName(int condition);
const char* SoldierFSMActionName(int action);

SoldierAIServices& GSoldierAI();
// Installs the services (null: the default); returns the ones replaced (null for the default).
SoldierAIServices* SetSoldierAIServices(SoldierAIServices* services);

// ---- The posture choice. A posture value is an up degree (ManPos).
struct AIPostureInputs {
  int postureLevel = 0;
  bool hasProneNoWeapon = false;
  bool leaderDirectOrFleeing = false;
  bool launcherReady = false, launcherWarranted = false;
  int unitPos = 3;  // Up 0, Middle 1, Down 2, Auto 3
  int coverType = CoverNone, coverState = CoverStateNo;
  float forward = 0.0f, side = 0.0f;
  int fireState = 0;
  bool inDanger = false, pathThroughObjects = false, pathEndReachable = false;
  int mode = 2;
  float lyingLimitSpeedCombat = 0.0f, lyingLimitSpeedStealth = 0.0f;
  bool lyingNow = false, formationKept = true;
  // The period draws (30 s with crouchProbabilityCombat; 60 s with 0.8), drawn by the caller.
  bool crouchDraw = false, nearTargetDraw = false;
  float dangerCost = 0.0f;
  bool fireTargetWithin60 = false;
  bool legsCarry = true, launcherSelected = false, deepWater = false;
};
struct AIPostureChoice {
  int wanted = ManPosLying, bound = ManPosStand;
  float holdFactor = 0.5f;
};
AIPostureChoice ChooseAIPosture(const AIPostureInputs& in);

// The hysteresis: the new aiPosture from the old one, the choice and whether its hold lies
// more than 30 s ahead.
int ApplyAIPostureHysteresis(int current, const AIPostureChoice& choice, bool holdFarAhead);

// The forward speed cap of a heading error: w at 0, falling linearly to 0 at 90 degrees.
float AIHeadingSpeedCap(float headingError, float maxSpeed);

// The movement action of the wanted speeds: forward v and sideways s against the limits, with
// the fast and slow families switched off as asked.
ManAction AIMovementAction(float v, float s, float limit, float walkLimit, float creep, bool fastOff, bool slowOff);

// ---- The ballistic fire evaluation of a soldier's shot.
struct BallisticAimInputs {
  // Where the weapon is and points (world), the target's aim point and velocity.
  Vector3 weaponPosition{0.0f, 0.0f, 0.0f}, weaponDirection{0.0f, 0.0f, 1.0f};
  Vector3 aimPoint{0.0f, 0.0f, 0.0f}, targetVelocity{0.0f, 0.0f, 0.0f};
  // Confidence of the aim point (0..1).
  float q = 1.0f;
  int kind = 0;  // AmmoSimulation
  float initSpeed = 0.0f, maxLeadSpeed = 0.0f;
  float aimOffset = 0.0f, aimingAccuracy = 1.0f, randomAimFactor = 0.0f;
  float dispersion = 0.0f, aiDispersionCoefX = 1.0f, aiDispersionCoefY = 1.0f;
  float targetSize = 0.0f;
  // The missile intercept estimate (travel time, drop) for unguided rockets.
  float missileTime = 0.0f, missileDrop = 0.0f;
  bool exact = false, fireLineClear = true;
};
// The shot's travel time over a distance (the distance lengthened by the slow aim offset beyond
// 40 m, at least 20 m) and the drop of a bullet over that time.
float BulletTravelTime(float distance, float aimOffset, float initSpeed);
inline float BulletDrop(float travelTime) { return 4.9033f * travelTime * travelTime; }
// The guided weapon's score: the cosine between the weapon and the aim direction, at most the
// confidence.
float GuidedAimScore(float cosine, float q);
// The quality of the shot (0..1) from the miss at the lead point against the tolerance.
float BallisticAimQuality(const BallisticAimInputs& in);
