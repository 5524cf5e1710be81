#pragma once

// The state of an entity in one move graph. The blend of two moves with their phases
// (MoveBlend) sits in the entity's visual state; the planning state (MovesState: the queue the
// path search fills, the wanted and the external move) sits on the entity. Each simulation step
// the controller asks for a target (SetTarget, or SwitchMove / ResetMove for a jump) and
// Advance takes queued moves once the blend is complete, moves the phases, blends, and reports
// distances, step edges and the contexts of finished moves.
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/math/time_values.hpp"
#include "core/memory/mem_alloc.hpp"
#include "core/strings/rstring.hpp"
#include "sim/soldier/moves/moves_type.hpp"

class ParamArchive;

// A move by its name ("id"; an unknown name loads as -1) with its context as the sub-class
// "context". Loading reads in the first pass only.
LSError SerializeMoveRef(ParamArchive& ar, MoveRef& move, const MovesTypeBase& graph);
// A list of moves as the class `name` with "items" and "Item%d" (nothing when empty; moves
// that load as -1 are dropped). A count beyond the classes present is a structure error.
LSError SerializeMoveRefs(ParamArchive& ar, const char* name, AutoArray<MoveRef>& moves, const MovesTypeBase& graph);

struct MovePhase {
  MoveRef move;
  // Phase 0..1 within the animation.
  float time = 0.0f;
  // The phase advanced in the last step.
  float timeStep = 0.0f;
  // The sampling cache of the phase, reset whenever the move changes.
  int sampleCache = -1;
};

struct MoveBlend {
  MovePhase primary;
  MovePhase secondary;
  // The primary move reached its end in the last step.
  bool finished = false;
  // 1: only the primary move shows; below 1 the secondary is blended in with 1 - factor.
  float factor = 1.0f;

  // (1 - time) / effective speed of the primary, 0 below a speed of 1e-6.
  float GetRemainingTime(const MovesTypeBase& graph) const;
  // Time / effective speed of the dominant move.
  float GetElapsedTime(const MovesTypeBase& graph) const;
  // The blended interpolation speed (6 without move info).
  float GetInterpolationSpeed(const MovesTypeBase& graph) const;
  // The blend between this state and `other` at t (0 this, 1 other) for drawing.
  void Interpolate(const MoveBlend& other, float t, MoveBlend& result) const;
};

// What Advance reports to its caller.
struct MoveStepInfo {
  float x = 0.0f;
  float z = 0.0f;
  bool stepEvent = false;
  // True for even sound edges.
  bool stepParity = false;
  RStringCT stepSound;
  Ref<ActionContextBase> finishedContext;
};

class MovesState {
public:
  using Queue = AutoArray<MoveRef, MemAllocLocal<MoveRef, 64>>;

  // 10 for the main graph, -1 for the gesture graph.
  explicit MovesState(int defaultUpDegree);

  bool SetTarget(MoveBlend& blend, const MovesTypeBase& graph, bool& changed, const MoveRef& wanted,
                 bool applyContext);
  bool Advance(MoveBlend& blend, const MovesTypeBase& graph, float dt, float speedFactor, MoveStepInfo& info,
               bool& finished);
  void SwitchMove(MoveBlend& blend, const MovesTypeBase& graph, const MoveRef& move);
  void ResetMove(MoveBlend& blend, const MoveRef& move);
  void SetPrimaryMove(MoveBlend& blend, const MovesTypeBase& graph, const MoveRef& move);
  int GetUpDegree(const MovePhase& phase, const MovesTypeBase& graph) const;

  // `keep`: asked for in place of every other request until let go (a throw held ready);
  // otherwise it is forgotten once the blend rests on it.
  void SetWantedMove(const MoveRef& move, bool keep) {
    wanted_ = move;
    keepWanted_ = keep;
    keepUntilReached_ = false;
  }
  // Kept as above, and forgotten once the blend rests on it (a posture key).
  void SetWantedMoveUntilReached(const MoveRef& move) {
    wanted_ = move;
    keepWanted_ = true;
    keepUntilReached_ = true;
  }
  const MoveRef& GetWantedMove() const { return wanted_; }
  bool KeepsWanted() const { return keepWanted_; }
  void SetExternalMove(const MoveRef& move) {
    external_ = move;
    externalMoveFinished_ = false;
  }
  bool IsExternalMovePlaying() const { return !externalMoveFinished_ && external_.id != -1; }
  const MoveRef& GetExternalMove() const { return external_; }
  void CancelExternalContext();

  // The last queued move, else the given one.
  int GetTargetMove(int current) const { return queue_.Size() > 0 ? queue_[queue_.Size() - 1].id : current; }
  const char* GetTargetMoveName(const MotionType& graph, int current) const {
    return graph.GetMoveName(GetTargetMove(current));
  }

  const Queue& GetQueue() const { return queue_; }
  Queue& GetQueue() { return queue_; }
  int GetDefaultUpDegree() const { return defaultUpDegree_; }
  Time GetUpDegreeChangeTime() const { return upDegreeChangeTime_; }
  void SetUpDegreeChangeTime(Time time) { upDegreeChangeTime_ = time; }

  // Keys: prefix + "DefaultUpDegree", "UpDegreeChangeTime", "Primary", "Secondary" (each a
  // move with its context, its "Time" and "DTime"), "PrimaryFactor", "Finished",
  // "ExternalMoveFinished", "External" and "Queue" (the planned path). The wanted move is not
  // saved. An archive error code (0 success).
  int Serialize(ParamArchive& ar, const char* prefix, MoveBlend& blend, const MovesTypeBase& graph);

private:
  // One move's advance; the phase's new time and step. Answers whether the phase moved.
  bool AdvancePhase(MovePhase& phase, const MovesTypeBase& graph, float dt, float k, float weight,
                    MoveStepInfo& info, bool primary, bool& moveFinished, bool& outFinished);

  int defaultUpDegree_;
  Time upDegreeChangeTime_;
  Queue queue_;
  MoveRef wanted_;
  bool keepWanted_ = false;
  bool keepUntilReached_ = false;
  MoveRef external_;
  bool externalMoveFinished_ = false;
};
