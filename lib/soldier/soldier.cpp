#include "soldier/soldier.hpp"

#include <algorithm>

#include "entity/entity_kinds.hpp"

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

RStringCT Man::GetCurrentMoveName(const MovesType& moves) const {
  MoveId move = pendingMoves_.Size() > 0 ? pendingMoves_[pendingMoves_.Size() - 1] : currentMove_;
  if (!move.IsValid()) return RStringCT();
  const MoveType* type = moves.GetMoveType(move);
  if (type && type->aliasIndex >= 0) type = moves.GetMoveType(MoveId(type->aliasIndex));
  return type ? type->name : RStringCT();
}

void Soldier::CapFireDelay(const EntityAI* target, Time time) {
  aimDelay_ = std::min(aimDelay_, std::min(0.2f, time - now));
  Man::CapFireDelay(target, time);
}

Object* ManType::CreateEntity(int creationFlag) { return new Soldier(this, creationFlag); }
ObjectVisualState* ManType::CreateVisualState() const { return new ManVisualState(this); }

void RegisterSoldierEntityKinds() {
  RegisterEntityTypeClass("ManType", [](const ParamEntryPtr& cls) -> EntityType* { return new ManType(cls); });
}
