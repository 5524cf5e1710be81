/*
 * Ties a soldier to the move graphs of his type. ManType loads the main graph by name from the
 * shared bank, and the gesture graph comes with it; a new Man then starts both in their default
 * moves. The move states live in the soldier but their blends live in his visual state, so code
 * that advances a move needs both.
 */
#include "soldier/soldier.hpp"

#include <algorithm>

#include "entity/entity_kinds.hpp"
#include "model/animation/animation_rt.hpp"
#include "model/animation/animation_rt_bank.hpp"
#include "model/animation/animation_rt_cache.hpp"

SIM_DEFINE_CLASS_TOKEN(ManVisualState)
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

Man::Man(EntityType* type, int creationFlag) : Person(type, creationFlag) {
  const ManType* manType = DynCast<const ManType>(static_cast<const EntityType*>(type));
  if (!manType) return;
  // Without a graph the move state keeps its initial value; the gesture graph is handled on its
  // own.
  if (const MovesTypeMan* graph = manType->GetMovesType()) moves_.SwitchMove(MovesBlend(), *graph, MoveRef(manType->GetDefaultMove()));
  if (const MovesTypeGestureMan* graph = manType->GetGesturesType()) {
    gestures_.SwitchMove(GesturesBlend(), *graph, MoveRef(manType->GetDefaultGesture()));
  }
}

namespace {

MoveBlend& SpareBlend() {
  static MoveBlend spare;
  // Cleared on every call, so nothing written to it lasts. A reference from an earlier call sees
  // the reset too.
  spare = MoveBlend();
  return spare;
}

}  // namespace

MoveBlend& Man::MovesBlend() {
  ManVisualState* state = DynCast<ManVisualState>(GetVisualState());
  return state ? state->moves : SpareBlend();
}

MoveBlend& Man::GesturesBlend() {
  ManVisualState* state = DynCast<ManVisualState>(GetVisualState());
  return state ? state->gestures : SpareBlend();
}

RStringCT Man::GetCurrentMoveName(const MovesTypeBase& moves) {
  int move = moves_.GetTargetMove(GetCurrentMove());
  if (move < 0 || move >= moves.NMoves()) return RStringCT();
  if (const MoveInfoBase* info = moves.GetMoveInfo(move)) {
    // Followed for one step only.
    if (info->equivalentTo >= 0) move = info->equivalentTo;
  }
  return RStringCT(moves.GetMoveName(move));
}

void Man::CompactSharedCaches() { MoveGraphBanks::Compact(); }

void Man::ClearSharedCaches() {
  AnimationRTCache& cache = AnimationRTCache::Instance();
  // Stops as well when an item cannot be freed, which would otherwise loop forever.
  while (cache.Count() > 0 && cache.FreeOneItem() > 0) {
  }
  AnimationRTBank::Clear();
  MoveGraphBanks::Clear();
}

void Soldier::CapFireDelay(const EntityAI* target, Time time) {
  // Can only shorten the delay: 0.5 s with 0.1 s left becomes 0.1 s, and with 3 s left 0.2 s.
  aimDelay_ = std::min(aimDelay_, std::min(0.2f, time - now));
  Man::CapFireDelay(target, time);
}

void ManType::Load(const ParamEntryPtr& cls, const char* shapeName) {
  EntityAIType::Load(cls, shapeName);
  // Dropped first, so a reload without a usable "moves" name leaves no graph.
  moves_.Free();
  const ParamEntryPtr moves = cls.NotNull() ? cls->FindEntry("moves") : ParamEntryPtr();
  if (moves.NotNull() && !moves->IsClass() && !moves->IsArray() && !moves->GetValue().IsEmpty()) {
    moves_ = MoveGraphBanks::GetMoves(moves->GetValue().CStr());
  }
}

int ManType::GetDefaultMove() const {
  if (!moves_ || moves_->NMoves() == 0) return -1;
  const int move = moves_->FindActionMove(ManPosStand, moves_->GetAction(ManActDefault)).move;
  return move >= 0 ? move : 0;
}

int ManType::GetDefaultGesture() const {
  const MovesTypeGestureMan* gestures = GetGesturesType();
  if (!gestures || gestures->NMoves() == 0) return -1;
  return 0;
}

Object* ManType::CreateEntity(int creationFlag) { return new Soldier(this, creationFlag); }
ObjectVisualState* ManType::CreateVisualState() const { return new ManVisualState(this); }

void RegisterSoldierEntityKinds() {
  RegisterEntityTypeClass("ManType", [](const ParamEntryPtr& cls) -> EntityType* { return new ManType(cls); });
}
