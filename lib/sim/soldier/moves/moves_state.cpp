/*
 * Plays moves of a graph as a blend of two phases, a primary that gains weight and a secondary
 * that fades out, and saves and restores that state. SetTarget plans a path into the queue;
 * Advance takes the next queued move only once the blend is complete, then steps the phases and
 * raises the factor. Action contexts travel with the move references: they are notified when their
 * move becomes primary, and the primary's context is handed out through MoveStepInfo when its move
 * ends. Interpolate stands apart from this cycle and only derives a state between two given
 * blends.
 */
#include "sim/soldier/moves/moves_state.hpp"

#include <cmath>
#include <cstdio>

#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "model/animation/animation_rt.hpp"

namespace {

// A blend factor from here up counts as complete, which leaves room for rounding in the summed
// steps.
constexpr float kComplete = 0.999999f;

// A move the graph lacks has speed 0, which the time queries below answer with 0 instead of
// dividing by it.
float EffectiveSpeed(const MovesTypeBase& graph, int move) {
  const MoveInfoBase* info = graph.GetMoveInfo(move);
  return info ? info->GetEffectiveSpeed() : 0.0f;
}

bool IsTerminal(const MovesTypeBase& graph, int move) {
  const MoveInfoBase* info = graph.GetMoveInfo(move);
  return info && info->terminal;
}

// A phase saved as a sub-class: the move by name, its time and time step.
// A move's context as the sub-class "context": saved when there is one; read in the first
// loading pass only (a missing class or an unknown type leaves none).
LSError SerializeContext(ParamArchive& ar, Ref<ActionContextBase>& context) {
  if (ar.IsSaving() && !context) return LSOK;
  if (ar.IsLoading() && ar.GetPass() != ParamArchive::PassFirst) return LSOK;
  ParamArchive child;
  if (!ar.OpenSubclass("context", child)) {
    context.Free();
    return LSOK;
  }
  LSError r = LSOK;
  if (ar.IsSaving()) {
    r = context->Serialize(child);
  } else {
    // A context that fails to load comes back as null without an error, so the move itself still
    // loads.
    context = LoadActionContext(child);
  }
  ar.CloseSubclass(child);
  return r;
}

// Lets a phase be passed to the archive as a named class. It holds references and reads straight
// into the phase, so both the phase and the graph must outlive it.
class MovePhaseArchive : public SerializeClass {
public:
  MovePhaseArchive(MovePhase& phase, const MovesTypeBase& graph) : phase_(phase), graph_(graph) {}
  LSError Serialize(ParamArchive& ar) override {
    LSError result = SerializeMoveRef(ar, phase_.move, graph_);
    if (result != LSOK) return result;
    if ((result = ar.Serialize("Time", phase_.time, 1)) != LSOK) return result;
    return ar.Serialize("DTime", phase_.timeStep, 1);
  }

private:
  MovePhase& phase_;
  const MovesTypeBase& graph_;
};

// Goes the shorter way round the cycle. From 0.9 to 0.1 the difference -0.8 becomes 0.2, so t =
// 0.75 gives 1.05, which wraps to 0.05; a plain mix would run backwards through 0.3.
float WrapPhase(float a, float b, float t) {
  float d = b - a;
  if (d > 0.5f) d -= 1.0f;
  if (d < -0.5f) d += 1.0f;
  float v = a + d * t;
  v -= std::floor(v);
  return v;
}

}  // namespace

// Moves are saved by name, not by index, so a save does not depend on the order of moves in the
// graph.
LSError SerializeMoveRef(ParamArchive& ar, MoveRef& move, const MovesTypeBase& graph) {
  RStringCT name;
  if (ar.IsSaving()) name = RStringCT(move.id >= 0 ? graph.GetMoveName(move.id) : "");
  LSError result = ar.Serialize("id", name, 1);
  if (result != LSOK) return result;
  // The reference is replaced as a whole here, so the context has to be read after this line.
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) move = MoveRef(graph.GetMoveIndex(name.CStr()));
  if ((result = SerializeContext(ar, move.context)) != LSOK) return result;
  // A move the graph lacks never plays, so its context would never fire nor cancel: whatever
  // waits on it (a get-in, a user action) would wait for good. It is dropped instead.
  if (ar.IsLoading() && move.id < 0 && move.context) {
    LogMessage("Unknown move %s: its action context is dropped", name.CStr());
    move.context.Free();
  }
  return LSOK;
}

// An empty list is saved as no class at all, and an absent class loads as an empty list. The moves
// are the numbered classes Item0, Item1 and so on.
LSError SerializeMoveRefs(ParamArchive& ar, const char* name, AutoArray<MoveRef>& moves, const MovesTypeBase& graph) {
  if (ar.IsSaving() && moves.Size() == 0) return LSOK;
  if (ar.IsLoading() && ar.GetPass() != ParamArchive::PassFirst) return LSOK;
  ParamArchive list;
  if (!ar.OpenSubclass(name, list)) {
    moves.Clear();
    return LSOK;
  }
  int items = moves.Size();
  LSError r = list.SerializeIntDef("items", items, 1, 0);
  // Each move takes a class of its own: a count beyond the classes present is refused.
  if (r == LSOK && ar.IsLoading() && (items < 0 || items > list.GetEntryCount())) {
    r = list.OnError(ParamArchive::StructureError(), "items");
  }
  if (r == LSOK && ar.IsLoading()) moves.Clear();
  for (int i = 0; i < items && r == LSOK; i++) {
    char itemName[32];
    std::snprintf(itemName, sizeof(itemName), "Item%d", i);
    ParamArchive item;
    if (!list.OpenSubclass(itemName, item)) {
      r = list.OnError(ParamArchive::NoEntryError(), itemName);
      break;
    }
    MoveRef loaded;
    r = SerializeMoveRef(item, ar.IsSaving() ? moves[i] : loaded, graph);
    list.CloseSubclass(item);
    // Moves the graph does not know are left out, so the list can come back shorter than its saved
    // count.
    if (r == LSOK && ar.IsLoading() && loaded.id >= 0) moves.Add(loaded);
  }
  ar.CloseSubclass(list);
  return r;
}

// ---- Blend queries

float MoveBlend::GetRemainingTime(const MovesTypeBase& graph) const {
  // Time is a share of the move and speed is shares per unit of dt: at time 0.25 and speed 0.5,
  // 1.5 remain. The speed factor passed to Advance is not taken into account.
  const float speed = EffectiveSpeed(graph, primary.move.id);
  if (speed < 1e-6f) return 0.0f;
  return (1.0f - primary.time) / speed;
}

float MoveBlend::GetElapsedTime(const MovesTypeBase& graph) const {
  // At a factor of exactly 0.5 the secondary is the one measured.
  const MovePhase& dominant = factor > 0.5f ? primary : secondary;
  const float speed = EffectiveSpeed(graph, dominant.move.id);
  if (speed < 1e-6f) return 0.0f;
  return dominant.time / speed;
}

float MoveBlend::GetInterpolationSpeed(const MovesTypeBase& graph) const {
  const MoveInfoBase* a = graph.GetMoveInfo(primary.move.id);
  const MoveInfoBase* b = graph.GetMoveInfo(secondary.move.id);
  // The result is how much the factor grows per unit of dt, weighted by both moves. With speeds 6
  // and 2 at factor 0.25 it is 1.5 + 1.5 = 3, so a dt of 0.1 lifts the factor to 0.55. A missing
  // move counts as 6.
  const float sa = a ? a->interpolationSpeed : 6.0f;
  const float sb = b ? b->interpolationSpeed : 6.0f;
  return sa * factor + sb * (1.0f - factor);
}

namespace {

// The phase of the blend that plays the move; null when neither does.
template <class Blend>
auto BlendPhaseOf(Blend& blend, int move) -> decltype(&blend.primary) {
  // The primary is tested first, so it is the one found when both phases play the same move, as
  // after SwitchMove.
  if (blend.primary.move.id == move) return &blend.primary;
  if (blend.secondary.move.id == move) return &blend.secondary;
  return nullptr;
}

// The blend with its dominant move as primary.
MoveBlend DominantFirst(const MoveBlend& blend) {
  // After this the factor is at least 0.5: a blend at 0.3 comes back with its phases exchanged and
  // factor 0.7.
  if (blend.factor >= 0.5f) return blend;
  MoveBlend swapped = blend;
  swapped.primary = blend.secondary;
  swapped.secondary = blend.primary;
  swapped.factor = 1.0f - blend.factor;
  return swapped;
}

}  // namespace

// Cases are tried from the closest match down: the same two moves, one side complete on a move the
// other blends, both sides complete, and at last the nearer state taken whole. `result` is
// overwritten before the inputs are read for the last time, so it must be a separate object from
// both blends.
void MoveBlend::Interpolate(const MoveBlend& other, float t, MoveBlend& result) const {
  const MoveBlend* a = this;
  MoveBlend swapped;
  // Crossed pairing: the other state's secondary is our primary.
  if (primary.move.id == other.secondary.move.id && secondary.move.id == other.primary.move.id &&
      primary.move.id != secondary.move.id) {
    // The factor is mirrored along with the phases. A at 0.3 over B, against B at 0.4 over A, is
    // treated as B at 0.7, and the factor then runs from 0.7 to 0.4.
    swapped = *this;
    swapped.primary = secondary;
    swapped.secondary = primary;
    swapped.factor = 1.0f - factor;
    a = &swapped;
  }
  if (a->primary.move.id == other.primary.move.id && a->secondary.move.id == other.secondary.move.id) {
    result = other;
    result.primary.time = WrapPhase(a->primary.time, other.primary.time, t);
    result.secondary.time = WrapPhase(a->secondary.time, other.secondary.time, t);
    result.factor = a->factor + (other.factor - a->factor) * t;
    return;
  }
  // One side fully on a move the other side blends: the blend is kept and the shared move
  // takes the interpolated phase.
  if (a->factor >= kComplete && BlendPhaseOf(other, a->primary.move.id)) {
    result = other;
    MovePhase* phase = BlendPhaseOf(result, a->primary.move.id);
    phase->time = WrapPhase(a->primary.time, phase->time, t);
    return;
  }
  if (other.factor >= kComplete && BlendPhaseOf(*a, other.primary.move.id)) {
    result = *a;
    MovePhase* phase = BlendPhaseOf(result, other.primary.move.id);
    phase->time = WrapPhase(phase->time, other.primary.time, t);
    return;
  }
  const MoveBlend na = DominantFirst(*a);
  const MoveBlend no = DominantFirst(other);
  if (na.factor >= kComplete && no.factor >= kComplete) {
    // The later state, wound back along its last step.
    result = no;
    // With time 0.02, step 0.05 and t = 0.25 the phase goes back by 0.0375 to -0.0175, which wraps
    // to 0.9825.
    result.primary.time -= (1.0f - t) * no.primary.timeStep;
    if (result.primary.time < 0.0f) result.primary.time += 1.0f;
    // Still negative only if the step was longer than a whole cycle.
    if (result.primary.time < 0.0f) result.primary.time = 0.0f;
    return;
  }
  // The moves do not match, so nothing is mixed; at exactly 0.5 the earlier state is kept.
  result = t > 0.5f ? no : na;
}

// ---- Move state

MovesState::MovesState(int defaultUpDegree) : defaultUpDegree_(defaultUpDegree), upDegreeChangeTime_(now + 5.0f) {}

// A move without an action map, or an empty phase, has the default degree.
int MovesState::GetUpDegree(const MovePhase& phase, const MovesTypeBase& graph) const {
  const ActionMap* map = graph.GetMoveActionMap(phase.move.id);
  return map ? map->upDegree : defaultUpDegree_;
}

// The old degree is read before the move is replaced, so that the change time is stamped only on a
// real change. The phase's time and step are left alone; the caller must set them.
void MovesState::SetPrimaryMove(MoveBlend& blend, const MovesTypeBase& graph, const MoveRef& move) {
  const int oldUp = GetUpDegree(blend.primary, graph);
  if (blend.primary.move.id != move.id) blend.primary.sampleCache = -1;
  blend.primary.move = move;
  if (move.context) move.context->NotifyAnim();
  if (GetUpDegree(blend.primary, graph) != oldUp) upDegreeChangeTime_ = now;
}

// Takes effect at once, without a transition, and drops the planned path. The external move is
// released without NotifyCancel; CancelExternalContext is the method that notifies it.
void MovesState::SwitchMove(MoveBlend& blend, const MovesTypeBase& graph, const MoveRef& move) {
  queue_.Resize(0);
  SetPrimaryMove(blend, graph, move);
  blend.primary.time = 0.0f;
  blend.primary.timeStep = 0.0f;
  blend.secondary.move = MoveRef(move.id, move.context.GetRef());
  blend.secondary.sampleCache = -1;
  blend.secondary.time = 0.0f;
  blend.secondary.timeStep = 0.0f;
  blend.finished = false;
  blend.factor = 1.0f;
  external_ = MoveRef();
}

// Unlike SwitchMove this has no graph to compare up degrees with, so the change time is not
// stamped, and the external move stays.
void MovesState::ResetMove(MoveBlend& blend, const MoveRef& move) {
  blend.primary.move = move;
  blend.primary.sampleCache = -1;
  if (move.context) move.context->NotifyAnim();
  blend.secondary.move = move;
  blend.secondary.sampleCache = -1;
  blend.primary.time = blend.primary.timeStep = 0.0f;
  blend.secondary.time = blend.secondary.timeStep = 0.0f;
  queue_.Clear();
  blend.factor = 1.0f;
  blend.finished = false;
}

// Only the context goes; the external move's id stays, so Advance can still recognise its end.
void MovesState::CancelExternalContext() {
  if (external_.context) external_.context->NotifyCancel();
  external_.context.Free();
}

bool MovesState::SetTarget(MoveBlend& blend, const MovesTypeBase& graph, bool& changed, const MoveRef& wanted,
                           bool applyContext) {
  changed = false;
  // 1. Already there.
  if (blend.primary.move.id == wanted.id) {
    // The move keeps its time: only the context is exchanged.
    if (applyContext) {
      blend.primary.move.context = wanted.context;
      if (wanted.context) wanted.context->NotifyAnim();
    }
    // What is left of an older plan would lead away from the wanted move.
    if (queue_.Size() > 0) {
      queue_.Resize(0);
      changed = true;
    }
    return true;
  }
  // 2. A terminal move is left only by a jump.
  if (IsTerminal(graph, blend.primary.move.id)) return false;
  // 3. Back along the running interpolation.
  if (blend.secondary.move.id == wanted.id && blend.factor < 1.0f && !blend.primary.move.context &&
      graph.GetTransition(blend.secondary.move.id, blend.primary.move.id).kind == MoveTransInterpolated) {
    // The phases change places and the factor is mirrored, so the pose does not jump: a blend at
    // 0.3 towards the primary goes on at 0.7 towards the old move. A primary that carries a
    // context is not turned back, because Advance reports the end of the primary only and the
    // context would be left on the fading side.
    const MovePhase old = blend.primary;
    blend.primary = blend.secondary;
    blend.secondary = old;
    if (applyContext) {
      blend.primary.move.context = wanted.context;
      if (wanted.context) wanted.context->NotifyAnim();
    }
    blend.factor = 1.0f - blend.factor;
    queue_.Resize(0);
    changed = true;
    return true;
  }
  // 4. On the way already.
  if (queue_.Size() > 0 && queue_[queue_.Size() - 1].id == wanted.id) return true;
  // 5. Plan.
  if (blend.primary.move.id == -1) return false;
  // The context goes to the planner whatever `applyContext` says; that flag governs only the cases
  // that set the primary at once.
  const bool found = graph.FindPath(queue_, blend.primary.move.id, wanted.id, wanted.context.GetRef());
  if (found) changed = true;
  return found;
}

// Steps one phase by speed * dt * k and adds its ground movement to `info`. Only the primary
// reports its end and its step sounds. `outFinished` is set when the phase runs past its end, but
// not for a missing move or one that ends at once.
bool MovesState::AdvancePhase(MovePhase& phase, const MovesTypeBase& graph, float dt, float k, float weight,
                              MoveStepInfo& info, bool primary, bool& moveFinished, bool& outFinished) {
  const MoveInfoBase* moveInfo = graph.GetMoveInfo(phase.move.id);
  if (!moveInfo) {
    // A move that cannot play ends at once if it has a context, so that Advance can still hand the
    // context out.
    if (primary && phase.move.context) moveFinished = true;
    return false;
  }
  const float s = moveInfo->GetEffectiveSpeed();
  // Such a speed stands for a move without duration: it ends in this call and moves nothing.
  if (s > 100000.0f) {
    phase.time = 0.0f;
    phase.timeStep = 0.0f;
    if (primary) moveFinished = true;
    return false;
  }
  float t = s * dt * k;
  float u = phase.time + t;
  const float old = phase.time;
  AnimationRT* animation = moveInfo->animation.GetRef();
  if (u >= 1.0f) {
    if (primary) {
      moveFinished = true;
      outFinished = true;
    }
    u -= 1.0f;
    // From 0.9 a step of 0.3 reaches 1.2. A looped animation goes on at 0.2 with the full step;
    // any other stops at 1 with the step cut to 0.1, so the soldier is not carried past the end.
    if (!animation || !animation->IsLooped()) {
      t -= u;
      u = 1.0f;
    } else if (u >= 1.0f) {
      // The step spanned more than one cycle, as from 0.9 to 2.3; the phase is put mid-cycle to
      // stay in range.
      u = 0.5f;
    }
  }
  phase.time = u;
  phase.timeStep = t;
  if (animation) {
    // The animation's step belongs to a whole cycle, so the share t of it is taken, with reversed
    // sign. The weights of the two phases add up to 1.
    const Vector3& step = animation->GetStep();
    info.x -= t * weight * step.x;
    info.z -= t * weight * step.z;
  }
  if (primary && moveInfo->soundEnabled) {
    for (int i = 0; i < moveInfo->soundEdge.Size(); i++) {
      const float e = moveInfo->soundEdge[i];
      // Open at the start and closed at the end, so an edge met exactly by one step is not
      // reported again by the next. One call reports at most one edge.
      if (old < e && e <= old + t) {
        info.stepEvent = true;
        info.stepSound = moveInfo->soundOverride;
        info.stepParity = (i % 2) == 0;
        break;
      }
    }
  }
  return true;
}

// `finished` is only ever set here, so the caller must clear it beforehand.
bool MovesState::Advance(MoveBlend& blend, const MovesTypeBase& graph, float dt, float speedFactor,
                         MoveStepInfo& info, bool& finished) {
  bool result = false;
  // 1. The next queued move.
  if (blend.factor >= kComplete && queue_.Size() > 0 && !IsTerminal(graph, blend.primary.move.id)) {
    // A copy, because the entry is deleted from the queue while it is still in use.
    const MoveRef next = queue_[0];
    const auto jump = [&]() {
      SetPrimaryMove(blend, graph, next);
      blend.secondary.move = MoveRef();
      blend.secondary.sampleCache = -1;
      blend.primary.time = blend.primary.timeStep = 0.0f;
      blend.secondary.time = blend.secondary.timeStep = 0.0f;
      blend.finished = false;
      blend.factor = 1.0f;
      result = true;
      queue_.Delete(0);
    };
    if (next.id == blend.primary.move.id) {
      // The move is already playing, so it goes on from its present time and only takes the new
      // context.
      blend.primary.move.context = next.context;
      if (next.context) next.context->NotifyAnim();
      queue_.Delete(0);
    } else {
      const MoveTransition& transition = graph.GetTransition(blend.primary.move.id, next.id);
      switch (transition.kind) {
        case MoveTransNone:
          jump();
          break;
        case MoveTransSimple:
          // The flag is the one left by the previous call, as it is cleared only further down.
          // Until the primary has ended, the move waits in the queue.
          if (blend.finished) jump();
          break;
        case MoveTransInterpolated: {
          const MovePhase old = blend.primary;
          const MoveInfoBase* oldInfo = graph.GetMoveInfo(old.move.id);
          // The old move goes on fading out from where it was while the new one starts with no
          // weight.
          blend.secondary = old;
          blend.secondary.timeStep = 0.0f;
          SetPrimaryMove(blend, graph, next);
          blend.finished = false;
          const MoveInfoBase* newInfo = graph.GetMoveInfo(next.id);
          float time = 0.0f;
          // Mode 0 keeps the stride: 2 cycles at 0.75 are 1.5 cycles, and the remaining 0.5 over a
          // new move of 2 cycles gives 0.25. Mode 2 mirrors the time, 0.3 to 0.7; other modes
          // start at 0. A missing move counts as mode 1, so `newInfo` is not null in mode 0.
          const int restart = newInfo ? newInfo->interpolationRestart : 1;
          if (restart == 0) {
            const float oldCycles = oldInfo ? oldInfo->walkcycles : 0.0f;
            const float newCycles = newInfo->walkcycles;
            time = newCycles != 0.0f ? std::fmod(oldCycles * old.time, 1.0f) / newCycles : 0.0f;
          } else if (restart == 2) {
            time = 1.0f - old.time;
          }
          blend.primary.time = time;
          blend.primary.timeStep = 0.0f;
          blend.factor = 0.0f;
          queue_.Delete(0);
          break;
        }
        default:
          queue_.Delete(0);
          break;
      }
    }
  }
  // 2. The primary move.
  blend.finished = false;
  bool moveFinished = false;
  if (AdvancePhase(blend.primary, graph, dt, speedFactor, blend.factor, info, true, moveFinished, finished)) {
    result = true;
  }
  if (moveFinished) blend.finished = true;
  // 3. Blending.
  if (blend.factor < kComplete) {
    // The end of the fading move means nothing, so its flags are thrown away.
    bool ignored = false;
    bool ignoredOut = false;
    AdvancePhase(blend.secondary, graph, dt, speedFactor, 1.0f - blend.factor, info, false, ignored, ignoredOut);
    // The call in which the factor reaches 1 returns here as well; the steps below wait for the
    // next call.
    blend.factor = std::fmin(1.0f, blend.factor + dt * blend.GetInterpolationSpeed(graph));
    return true;
  }
  // 4. Complete.
  blend.factor = 1.0f;
  if (graph.GetEquivalentMove(blend.primary.move.id) == graph.GetEquivalentMove(wanted_.id) &&
      (!keepWanted_ || keepUntilReached_)) {
    // Equivalent moves count as reached. A wanted move under keepWanted_ is forgotten here only if
    // keepUntilReached_ is set too.
    wanted_ = MoveRef();
    keepWanted_ = keepUntilReached_ = false;
  }
  if (blend.finished) {
    if (graph.GetEquivalentMove(external_.id) == graph.GetEquivalentMove(blend.primary.move.id)) {
      externalMoveFinished_ = true;
    }
    // Handed over and then freed, so a looped move does not give out the same context again at its
    // next end.
    info.finishedContext = blend.primary.move.context;
    blend.primary.move.context.Free();
  }
  // Nothing in this method clears the flag, so an external move set while it is still true is
  // dropped by the next call that gets here.
  if (externalMoveFinished_) external_ = MoveRef();
  return result;
}

// Returns 0 or the number of the archive error. The wanted move and its keep flags are not part of
// the saved state.
int MovesState::Serialize(ParamArchive& ar, const char* prefix, MoveBlend& blend, const MovesTypeBase& graph) {
  char key[128];
  // All keys share one buffer, so a key is good only until the next call of `name`.
  const auto name = [&](const char* suffix) {
    std::snprintf(key, sizeof(key), "%s%s", prefix, suffix);
    return key;
  };
  LSError r;
  if ((r = ar.SerializeIntDef(name("DefaultUpDegree"), defaultUpDegree_, 1, 0)) != LSOK) return static_cast<int>(r);
  if ((r = ar.SerializeTime(name("UpDegreeChangeTime"), upDegreeChangeTime_, 1)) != LSOK) {
    return static_cast<int>(r);
  }
  if (ar.IsSaving() || ar.GetPass() == ParamArchive::PassFirst) {
    // Loading goes into a copy, so that SetPrimaryMove can still compare with the old move and
    // notify the loaded context. The saved step is not taken over.
    MovePhase loaded = blend.primary;
    MovePhaseArchive primary(ar.IsSaving() ? blend.primary : loaded, graph);
    if ((r = ar.Serialize(name("Primary"), primary, 1)) != LSOK) return static_cast<int>(r);
    if (ar.IsLoading()) {
      SetPrimaryMove(blend, graph, loaded.move);
      blend.primary.time = loaded.time;
      blend.primary.timeStep = 0.0f;
    }
  }
  // The secondary is read in place: its context is not notified, as its move is only fading out.
  MovePhaseArchive secondary(blend.secondary, graph);
  if ((r = ar.Serialize(name("Secondary"), secondary, 1)) != LSOK) return static_cast<int>(r);
  if ((r = ar.SerializeFloatDef(name("PrimaryFactor"), blend.factor, 1, 1.0f)) != LSOK) {
    return static_cast<int>(r);
  }
  if ((r = ar.SerializeBoolDef(name("Finished"), blend.finished, 1, false)) != LSOK) return static_cast<int>(r);
  if ((r = ar.SerializeBoolDef(name("ExternalMoveFinished"), externalMoveFinished_, 1, false)) != LSOK) {
    return static_cast<int>(r);
  }
  // The external move and the planned path keep their contexts (a get-in or a user action
  // waiting for its move); an absent class is none.
  if (ar.IsSaving() || ar.GetPass() == ParamArchive::PassFirst) {
    ParamArchive external;
    if (ar.IsSaving() ? external_.id >= 0 : ar.HasEntry(name("External"))) {
      if (!ar.OpenSubclass(name("External"), external)) return static_cast<int>(ar.OnError(ParamArchive::NoEntryError(), key));
      r = SerializeMoveRef(external, external_, graph);
      ar.CloseSubclass(external);
      if (r != LSOK) return static_cast<int>(r);
    } else if (ar.IsLoading()) {
      external_ = MoveRef();
    }
    AutoArray<MoveRef> path;
    for (int i = 0; ar.IsSaving() && i < queue_.Size(); i++) path.Add(queue_[i]);
    if ((r = SerializeMoveRefs(ar, name("Queue"), path, graph)) != LSOK) return static_cast<int>(r);
    if (ar.IsLoading()) {
      queue_.Resize(0);
      for (int i = 0; i < path.Size(); i++) {
        // The path to the external move carries the external move's own context: one deed.
        MoveRef& move = path[i];
        // Saving wrote the shared context twice, so loading made two objects. Unless they are
        // joined again, cancelling the external one would not reach the queued move. The external
        // move must therefore be read before the path.
        if (move.context && external_.context && move.id == external_.id &&
            move.context->function == external_.context->function) {
          move.context = external_.context;
        }
        queue_.Add(move);
      }
    }
  }
  return 0;
}
