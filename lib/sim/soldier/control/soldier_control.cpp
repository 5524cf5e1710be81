// The soldier's control step: the choice of controller, the small control routines and the one
// routine through which control hands its wanted move to the move graph; and the physical
// step's fire kick and carried object.

#include "core/math/random_generator.hpp"
#include "entity/entity_services.hpp"
#include "script/values/game_value.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

// A (move, weight) pick: r x (sum of weights), the weights subtracted in list order until the
// rest is 0 or less; none for an empty list.
int PickVariant(const AutoArray<MoveVariant>& variants) {
  float sum = 0.0f;
  for (int i = 0; i < variants.Size(); i++) sum += variants[i].probability;
  if (variants.Size() == 0) return -1;
  float rest = GRandGen.RandomValue() * sum;
  for (int i = 0; i < variants.Size(); i++) {
    rest -= variants[i].probability;
    if (rest <= 0.0f) return variants[i].move;
  }
  return variants[variants.Size() - 1].move;
}

float VariantDelay(const MoveInfoMan* info) {
  if (!info) return 0.0f;
  return GRandGen.Gauss(info->variantAfter[0], info->variantAfter[1], info->variantAfter[2]);
}

}  // namespace

int Man::NextIdleVariant(const MovesTypeMan& graph, bool variantsAllowed) {
  // Idle variants of the wanted move, once its variant time has passed; without one the next
  // search is ten minutes away.
  const MoveInfoMan* info = static_cast<const MoveInfoMan*>(graph.GetMoveInfo(primaryMove));
  int candidate = -1;
  if (info && variantsAllowed) candidate = PickVariant(IsHumanPlayer() ? info->variantsPlayer : info->variantsAI);
  if (candidate < 0) {
    primaryMoveTime = now + 600.0f;
  } else {
    primaryMoveTime = now + VariantDelay(static_cast<const MoveInfoMan*>(graph.GetMoveInfo(candidate)));
  }
  return candidate;
}

void Man::SimulateInVehicle(float dt, int precision, float timeFactor) {
  const ManType* type = GetManType();
  const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
  if (graph && now >= primaryMoveTime) {
    const int candidate = NextIdleVariant(*graph, precision < 2);
    if (candidate >= 0) {
      bool changed = false;
      Moves().SetTarget(MovesBlend(), *graph, changed, MoveRef(candidate), false);
    }
  }
  // The player's look keys, his idle looking about, then the moves at the vehicle's time
  // factor and his body.
  if (IsLocal() && PersonBrain()) UpdateVisionMode();
  if (GPlayerControlInput().ControlsSoldier(*this)) ProcessLookInput(dt, false);
  if (AdvanceIdleLook(dt)) UpdateAimTransforms();
  float turn = 0.0f, side = 0.0f, forward = 0.0f;
  AdvanceMoves(dt * timeFactor, precision, turn, side, forward);
  SimulateBodyState(dt, precision);
  StorePoseInputs();
  // The vehicle has stepped him: the world's lists do not step him again for this time.
  SetSimulationTime(0.0f);
}

void Man::TakeNextExternalMove() {
  if (Moves().IsExternalMovePlaying() || queuedMoves_.Size() == 0) return;
  Moves().SetExternalMove(queuedMoves_[0]);
  queuedMoves_.Delete(0);
}

bool Man::SetMoveWanted(const MoveRef& wanted, bool variantsAllowed) {
  const ManType* type = GetManType();
  const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
  if (wanted.id < 0 || !graph) {
    ProcessActionContext(wanted.context.GetRef());
    // Emptied, its storage kept: a soldier asks for no move every step at times.
    MovesState::Queue& queue = Moves().GetQueue();
    if (queue.Size() > 0) queue.Resize(0);
    return false;
  }
  MoveRef move = wanted;
  bool handOver = false;
  const bool same = graph->GetEquivalentMove(move.id) == graph->GetEquivalentMove(primaryMove);
  if (!same) {
    primaryMove = move.id;
    primaryMoveTime = now + VariantDelay(static_cast<const MoveInfoMan*>(graph->GetMoveInfo(primaryMove)));
  }
  if (now >= primaryMoveTime) {
    const int candidate = NextIdleVariant(*graph, variantsAllowed);
    if (candidate >= 0) move = MoveRef(candidate, move.context.GetRef());
  } else if (same && move.context) {
    // The same move with a context: the context goes to the move on its way, or to the move
    // itself when nothing is on the way.
    MovesState::Queue& queue = Moves().GetQueue();
    if (queue.Size() > 0) {
      queue[queue.Size() - 1].context = move.context;
      return true;
    }
    handOver = true;
  }
  bool changed = false;
  const bool taken = Moves().SetTarget(MovesBlend(), *graph, changed, move, move.context.NotNull());
  if (changed && HasEventHandlers(EEAnimChanged)) {
    GameArrayType args;
    args.Add(GEntityServices().ObjectScriptValue(this));
    args.Add(GameValue(RStringCT(GetCurrentMoveName(*graph))));
    PostEvent(EEAnimChanged, GameValue(args));
  }
  return taken || handOver;
}

void Man::NoInputControl(float dt, int precision) {
  holdBreath = walkSpeedWanted = sideSpeedWanted = turnWanted = recoilTurnWanted = 0.0f;
  leanZRotWanted = headYRotWantedPan = lookXRotWantedSaved = headYRotWantedCont = headXRotWantedCont = 0.0f;
  walkSlowly = false;
  TakeNextExternalMove();
  if (Moves().GetExternalMove().id >= 0) {
    SetMoveWanted(Moves().GetExternalMove(), precision < 2);
    return;
  }
  const ManType* type = GetManType();
  const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
  const bool hasMap = graph && graph->GetMoveActionMap(GetCurrentMove());
  const int stop = hasMap ? ActionMoveId(ManActStop).id : (type ? type->GetDefaultMove() : -1);
  SetMoveWanted(MoveRef(stop), precision < 2);
}

void Man::AnimDisabledControl(float /*dt*/, int precision) {
  walkSpeedWanted = sideSpeedWanted = turnWanted = 0.0f;
  TakeNextExternalMove();
  if (Moves().GetExternalMove().id >= 0) SetMoveWanted(Moves().GetExternalMove(), precision < 2);
}

void Man::ClearControlWants() {
  turnWanted = recoilTurnWanted = holdBreath = 0.0f;
  walkSlowly = false;
}

void Soldier::SimulateAI(float deltaT, int precision) {
  if (IsDead()) {
    if (Moves().GetWantedMove().id >= 0) SetMoveWanted(Moves().GetWantedMove(), precision < 2);
  } else if (ladderIndex < 0) {
    PlayerControlInput& input = GPlayerControlInput();
    if (IsLocal() && input.IsPlayerPerson(*this)) {
      // The player's soldier: without input, or while his unit is handed to another
      // controller, he stands still and plays what was asked of him; else the weapon lowering
      // every step and the player's control once per input poll.
      const AIBrain* brain = PersonBrain();
      if (input.InputSuspended() || (brain && (brain->GetFlags() & AIBrain::kFlagHandedOver) != 0)) {
        NoInputControl(deltaT, precision);
      } else {
        UpdateWeaponLowering();
        const unsigned poll = input.PollNumber();
        if (poll != lastInputPoll) PlayerControl(deltaT, precision);
        lastInputPoll = poll;
      }
    } else if (IsLocal()) {
      // Every other local soldier with a brain takes the AI's control, unless his unit has its
      // animation control disabled; one without a brain is not controlled.
      if (AIBrain* brain = PersonBrain()) {
        const AIUnit* unit = brain->AsUnit();
        if (unit && (unit->GetDisabledAI() & DAAnim) != 0) {
          AnimDisabledControl(deltaT, precision);
        } else {
          AIControl(deltaT, precision);
        }
      }
    } else {
      ClearControlWants();
    }
  }
  // The vision modes of the optic he looks through, after the control's reset of the player's
  // inputs, for the soldiers this machine steps (a copy takes its goggles from its owner).
  if (IsLocal() && PersonBrain()) UpdateVisionMode();
  // His optics' screen effects last while the camera looks through his optics, whoever steps him
  // and however the camera left him.
  {
    const PlayerControlInput& input = GPlayerControlInput();
    UpdateOpticsPostEffects(input.CameraType() == PlayerCamGunner && input.IsCameraOnPerson(*this));
  }
  // The light and laser keys and the AI only set what he wants: by it he joins or leaves the
  // world's per-frame light updates.
  UpdateLightRegistration();
  Man::SimulateAI(deltaT, precision);
}

void Soldier::StepFireKick(float dt) {
  if (fireKickRising) {
    fireKick += 50.0f * dt;
    if (fireKick >= 2.0f) {
      fireKick = 2.0f;
      fireKickRising = false;
    }
  } else {
    fireKick -= 10.0f * dt;
    if (fireKick < 0.0f) fireKick = 0.0f;
  }
}

void Soldier::Simulate(float deltaT, int precision) {
  Man::Simulate(deltaT, precision);
  // A carried flag follows him once he has moved.
  UpdateFlag(deltaT, precision);
  StepFireKick(deltaT);
  StorePoseInputs();
  if (Entity* attached = GetAttachedObject()) {
    attached->SetPosition(Position());
    attached->Simulate(deltaT, 0);
  }
}

