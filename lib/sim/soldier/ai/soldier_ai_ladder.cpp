// Ladders: getting on at one end, the climb along the straight line between the ends at one
// metre per second of input, and getting off when the moves leave the ladder.

#include <algorithm>
#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

bool OnLadderFlag(const MoveInfoBase& info) {
  const auto* man = dynamic_cast<const MoveInfoMan*>(&info);
  return man && man->onLadder;
}

}  // namespace

void Man::CatchLadder(Object* building, int ladder, bool fromTop) {
  Vector3 top, bottom;
  if (building && building->GetLadderEnds(ladder, top, bottom)) {
    const Vector3 up(0.0f, 1.0f, 0.0f);
    Vector3 side = (top - bottom).CrossProduct(up);
    if (side.SquareSize() < 0.1f) {
      LogMessage("Ladder in %s is vertical", building->GetDebugName().CStr());
      side = building->Orientation().Aside();
    }
    side.Normalize();
    Vector3 facing = side.CrossProduct(up);
    facing.Normalize();
    SetDirectionAndUp(facing, up);
  }
  ladderBuilding = building;
  ladderIndex = ladder;
  ladderPosition = fromTop ? 1.0f : 0.0f;
  ladderDirection = fromTop ? -1 : 1;
}

void Man::StartLadder(Object* building, int ladder, bool fromTop) {
  Vector3 top, bottom;
  if (!building || !building->GetLadderEnds(ladder, top, bottom)) return;
  CatchLadder(building, ladder, fromTop);
  SetPosition(fromTop ? top : bottom);
  // Straight into the entry move: the climb step leaves the ladder whenever the dominant move is
  // no ladder move, so a queued entry would drop him before it plays.
  SwitchAction(fromTop ? ManActLadderOnDown : ManActLadderOnUp);
}

void Man::DropLadder() {
  ladderBuilding = nullptr;
  ladderIndex = -1;
}

void Man::SimulateLadder(float dt, int precision) {
  float turn = 0.0f, side = 0.0f, forward = 0.0f;
  AdvanceMoves(dt, precision, turn, side, forward);
  SimulateBodyState(dt, precision);

  Object* building = ladderBuilding.GetLink();
  Vector3 top, bottom;
  if (!building || !building->GetLadderEnds(ladderIndex, top, bottom)) {
    DropLadder();
    return;
  }

  // The climb input: the player's keys, the AI's wanted direction, nothing for a remote copy.
  float climb = 0.0f;
  if (IsLocal()) {
    PlayerControlInput& in = GPlayerControlInput();
    if (in.ControlsSoldier(*this)) {
      climb = in.Value(PCAMoveForward) + in.Value(PCAMoveFastForward) - in.Value(PCAMoveBack) + in.Value(PCAMoveUp) -
              in.Value(PCAMoveDown);
      climb = std::min(std::max(climb, -1.0f), 1.0f);
    } else {
      climb = static_cast<float>(ladderDirection);
      headYRotWantedCont = headXRotWantedCont = headYRotWantedPan = 0.0f;
    }
  }
  SimulateAim(dt, false);

  const float length = (top - bottom).Size();
  if (length > 1e-6f) ladderPosition += climb * dt / length;
  const bool atTop = climb > 0.0f && ladderPosition >= 1.0f;
  const bool atBottom = climb < 0.0f && ladderPosition <= 0.0f;
  ladderPosition = std::min(std::max(ladderPosition, 0.0f), 1.0f);

  const ManType* type = GetManType();
  const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
  if (graph && !DominantMoveFlag(*graph, MovesBlend(), OnLadderFlag)) {
    // A move without the ladder flag (a script's, or the end of the exit move): off at once.
    DropLadder();
    const int off = ActionMoveId(ManActLadderOffTop).id;
    if (off >= 0) SetMoveWanted(MoveRef(off), false);
    return;
  }
  ManAction action = ManActStop;
  if (atTop) action = ManActLadderOffTop;
  else if (atBottom) action = ManActLadderOffBottom;
  else if (climb < -0.1f) action = ManActDown;
  else if (climb > 0.1f) action = ManActUp;
  const int move = ActionMoveId(action).id;
  if (move >= 0) SetMoveWanted(MoveRef(move), false);

  SetPosition(bottom + (top - bottom) * ladderPosition);
  UpdateAimTransforms();
  UpdateLeanTransform();
  QueryGroundUnder();
}
