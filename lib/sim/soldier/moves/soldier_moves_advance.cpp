// The move advance of the physical step (the moves played at the wanted speed, with the
// distances and turn they report) and the body state that follows (fatigue, the metabolism of
// a dead body, the dying move).

#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/entity_services.hpp"
#include "model/animation/animation_rt.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "script/values/game_value.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

// The brain's ability kind that sets how fast work tires the soldier.
constexpr int kEnduranceAbility = 3;

const MoveInfoMan* InfoOf(const MovesTypeMan& graph, const MovePhase& phase) {
  return static_cast<const MoveInfoMan*>(graph.GetMoveInfo(phase.move.id));
}

// A move's natural speed (m/s, sideways x and forward z): its animation's step per cycle times
// the move's speed, backwards.
void NaturalSpeed(const MoveInfoBase* info, float& x, float& z) {
  x = z = 0.0f;
  if (!info || !info->animation) return;
  const Vector3& step = info->animation->GetStep();
  const float s = info->GetEffectiveSpeed();
  x = -step.x * s;
  z = -step.z * s;
}

// The min and max speed of one move along an axis from its natural speed b.
void SpeedRange(const MoveInfoBase* info, float b, float& lo, float& hi) {
  if (!info || info->GetEffectiveSpeed() > 1e9f) {
    lo = hi = 0.0f;
    return;
  }
  lo = b * info->relSpeedMin;
  hi = b * info->relSpeedMax;
  if (lo > hi) std::swap(lo, hi);
}

}  // namespace

bool Man::AdvanceMoves(float dt, int precision, float& turn, float& side, float& forward) {
  turn = side = forward = 0.0f;
  const ManType* type = GetManType();
  const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
  if (!graph) return false;
  MoveBlend& blend = MovesBlend();

  // The wanted speed, within what the soldier's tiredness allows.
  float wanted2 = walkSpeedWanted * walkSpeedWanted + sideSpeedWanted * sideSpeedWanted;
  const float maxSpeed = MaxMoveSpeed();
  if (wanted2 > maxSpeed * maxSpeed) wanted2 = maxSpeed * maxSpeed;

  // The natural speed of the moves and their relative speed range, blended by the primary
  // factor while a blend runs.
  const MoveInfoMan* primary = InfoOf(*graph, blend.primary);
  const MoveInfoMan* secondary = InfoOf(*graph, blend.secondary);
  float px = 0.0f, pz = 0.0f, sx = 0.0f, sz = 0.0f;
  NaturalSpeed(primary, px, pz);
  float nx = px, nz = pz;
  float relMin = primary ? primary->relSpeedMin : 0.0f;
  float relMax = primary ? primary->relSpeedMax : 1000.0f;
  if (blend.factor < 0.999999f) {
    NaturalSpeed(secondary, sx, sz);
    const float f = blend.factor;
    nx = px * f + sx * (1.0f - f);
    nz = pz * f + sz * (1.0f - f);
    relMin = relMin * f + (secondary ? secondary->relSpeedMin : 0.0f) * (1.0f - f);
    relMax = relMax * f + (secondary ? secondary->relSpeedMax : 1000.0f) * (1.0f - f);
  }
  const float natural2 = nx * nx + nz * nz;
  float factor = natural2 > 0.000001f ? std::sqrt(wanted2 / natural2) : 1.0f;
  if (factor < relMin) factor = relMin;
  if (factor > relMax) factor = relMax;
  lastTimeFactor_ = factor;

  const int before = blend.primary.move.id;
  MoveStepInfo info;
  bool finished = false;
  bool changed = Moves().Advance(blend, *graph, dt, factor, info, finished);
  HandleBlendMoves(blend);
  if (finished) {
    const char* name = graph->GetMoveName(before);
    if (name && *name && HasEventHandlers(EEAnimDone)) {
      GameArrayType args;
      args.Add(GEntityServices().ObjectScriptValue(this));
      args.Add(GameValue(RStringCT(name)));
      PostEvent(EEAnimDone, GameValue(args));
    }
    changed = true;
  }
  if (blend.primary.move.id != before) changed = true;
  side = info.x;
  forward = info.z;

  // Direct control: moves that allow it take the wanted speeds within their range.
  const MoveInfoMan* dominant = blend.factor >= 0.5f ? primary : secondary;
  if (dominant && dominant->enableDirectControl && (walkSlowly || !IsLocal())) {
    float zLo = 0.0f, zHi = 0.0f, xLo = 0.0f, xHi = 0.0f;
    SpeedRange(primary, pz, zLo, zHi);
    SpeedRange(primary, px, xLo, xHi);
    if (blend.factor < 0.999999f) {
      float lo = 0.0f, hi = 0.0f;
      SpeedRange(secondary, sz, lo, hi);
      zLo = std::fmin(zLo, lo), zHi = std::fmax(zHi, hi);
      SpeedRange(secondary, sx, lo, hi);
      xLo = std::fmin(xLo, lo), xHi = std::fmax(xHi, hi);
    }
    if (std::fabs(zLo) > 100.0f || std::fabs(zHi) > 100.0f || std::fabs(xLo) > 100.0f || std::fabs(xHi) > 100.0f) {
      LogMessage("Speed range bad: %g..%g,%g..%g", zLo, zHi, xLo, xHi);
    } else {
      side = std::fmin(std::fmax(sideSpeedWanted, xLo - 0.05f), xHi + 0.05f) * dt;
      forward = std::fmin(std::fmax(walkSpeedWanted, zLo - 0.05f), zHi + 0.05f) * dt;
    }
  }

  // A finished context is complete and does its deed; a step edge asks for a footstep.
  if (Ref<ActionContextBase> context = info.finishedContext) {
    FinishLoadMagazineContext(context.GetRef(), 1.0f);
    ProcessActionContext(context.GetRef());
  }
  if (info.stepEvent) {
    stepSoundPending = true;
    surfaceSoundName = info.stepSound;
    stepFoot = static_cast<int8_t>((info.stepParity ? 1 : 0) + 1);
  }

  // The turn, within the turning speed of the current posture.
  const ActionMap* map = graph->GetMoveActionMap(blend.primary.move.id);
  const float limit = (map ? map->turnSpeed : 0.0f) * dt;
  turn = -turnWanted * dt;
  if (turn > limit) turn = limit;
  if (turn < -limit) turn = -limit;
  if (std::fabs(turn) > 0.00001f) changed = true;

  // Gestures: a new gesture first fades in at its move's rate, then plays at its own pace (its
  // finished contexts completed the same way) and fades out once it is over; faded out, the
  // gesture layer holds no move.
  if (const MovesTypeGestureMan* gestures = type->GetGesturesType()) {
    MoveBlend& gestureBlend = GesturesBlend();
    const MoveInfoBase* gesture = gestures->GetMoveInfo(gestureBlend.primary.move.id);
    const float rate = gesture ? gesture->GetEffectiveSpeed() : 0.0f;
    // At rest: the gesture has not begun to play (a gesture fading out has played to its end).
    const bool atRest = gestureBlend.factor >= 1.0f && gestureBlend.primary.time == 0.0f && !gestureBlend.finished;
    if (gestureFactor < 1.0f && atRest && gestureBlend.primary.move.id >= 0) {
      gestureFactor = std::fmin(gestureFactor + rate * dt, 1.0f);
    } else {
      MoveStepInfo gestureInfo;
      bool gestureFinished = false;
      Gestures().Advance(gestureBlend, *gestures, dt, 1.0f, gestureInfo, gestureFinished);
      if (Ref<ActionContextBase> context = gestureInfo.finishedContext) {
        FinishLoadMagazineContext(context.GetRef(), 1.0f);
        ProcessActionContext(context.GetRef());
      }
      if ((Gestures().GetQueue().Size() == 0 && gestureBlend.finished) || gestureFinished) {
        gestureFactor -= rate * dt;
        if (!(gestureFactor > 0.0f)) {
          gestureFactor = 0.0f;
          Gestures().ResetMove(gestureBlend, MoveRef());
        }
      }
    }
  }
  return changed;
}

void Man::SimulateBodyState(float dt, int precision) {
  const ManType* type = GetManType();
  const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
  MoveBlend& blend = MovesBlend();

  // Fatigue: the blended duty of the moves; resting moves (negative duty) recover at rate 1,
  // work tires at the brain's endurance (5 without a brain).
  float duty = 0.0f;
  if (graph) {
    const MoveInfoMan* primary = InfoOf(*graph, blend.primary);
    const MoveInfoMan* secondary = InfoOf(*graph, blend.secondary);
    const float f = blend.factor;
    duty = (primary ? primary->duty : 0.0f) * f + (f < 1.0f && secondary ? secondary->duty * (1.0f - f) : 0.0f);
  }
  const AIBrain* brain = GetBrain();
  const float rate = duty < 0.0f ? 1.0f : brain ? brain->GetAbility(kEnduranceAbility) : 5.0f;
  tired = std::fmin(std::fmax(tired + rate * duty * dt * 0.05f, 0.0f), 1.0f);

  // Speaking: his direct-speaking channel is heard only within 50 m of the camera and is stepped
  // with him. A lip-sync timeline is let go once it has played out, or at once when he is dead;
  // while one plays it moves his mouth itself, else his speech switches the random mouth.
  {
    Vector3 camera;
    const bool nearCamera = GEntityServices().CameraPosition(camera) && (camera - Position()).SquareSize() <= 2500.0f;
    directSpeaking_.SetAudible(nearCamera);
    directSpeaking_.Simulate(dt, false);
    if (headState.lips && (IsDead() || headState.lips->next >= headState.lips->entries.Size())) headState.lips = nullptr;
    const bool speaking = directSpeaking_.GetActualMessage() || directSpeaking_.GetSpeechWave();
    if (!headState.lips) headState.SetRandomLipSync(speaking, SoldierRandom());
  }

  // The face (blink, expression cross-fade, mouth) of a soldier near the camera.
  if (precision < 1) {
    headState.Update(dt, IsDead(), SoldierRandom());
    if (auto* state = DynCast<ManVisualState>(GetVisualState())) {
      state->face = headState.Pose(headType.GetRef());
      // His pupils narrow to the light he looks into; the sun counts as hidden by any object
      // within 0.3 m of its ray.
      Scene* scene = GEntityServices().GetScene();
      if (const SunMoonLight* light = scene ? scene->GetSunMoonLight() : nullptr) {
        const Vector3 look = Transform().Orientation() * (state->lookTransform.Orientation() * Vector3(0.0f, 0.0f, 1.0f));
        if (look.SquareSize() > 0.0f) state->face.light = light->EyeAccommodation(*scene, 0.3f, look.Normalized(), 0.5f, 1.0f, false);
      }
    }
  }

  // Metabolism: a dead body cools down in half an hour.
  if (!IsDead()) {
    metabolismFactor = 1.0f;
    // The expression of his situation: danger while his brain knows of one, hurt just after a
    // scream, aware in aware mode with a gun, combat in combat or stealth, else safe.
    if (precision < 1 && brain && headType) {
      const int mode = brain->GetCombatMode();
      const char* expression = "safe";
      if (GSoldierAI().InDanger(*brain)) {
        expression = "danger";
      } else if (whenScreamed <= now && now - whenScreamed <= 1.0f) {
        expression = "hurt";
      } else if (mode == 3 && FindWeaponByTypeMask(kSlotPrimary | kSlotHandGun, 0) >= 0) {
        expression = "aware";
      } else if (mode == 4 || mode == 5) {
        expression = "combat";
      }
      headState.defaultGrimace = headType->FindGrimace(expression);
    }
    return;
  }
  if (precision < 1 && headType) {
    headState.defaultGrimace = headType->FindGrimace("dead");
    headState.forced = -1;
  }
  metabolismFactor = std::fmax(metabolismFactor - dt / (0.5f * 3600.0f), 0.0f);

  // The dying move, unless the soldier is in a terminal move already.
  turnWanted = recoilTurnWanted = leanZRotWanted = 0.0f;
  const MoveInfoBase* current = graph ? graph->GetMoveInfo(blend.primary.move.id) : nullptr;
  if (graph && !(current && current->terminal)) {
    const MoveId die = ActionMoveId(ManActDie);
    if (die.id >= 0 && !die.gesture) {
      SetMoveWanted(MoveRef(die.id, new ActionContextDefault(ActionContextBase::kBloodPool)), precision < 2);
    }
    Moves().SetWantedMove(MoveRef(), false);
    Moves().SetExternalMove(MoveRef());
    queuedMoves_.Clear();
  }
}
