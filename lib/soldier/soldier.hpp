#pragma once

// The soldier as the entity creation tables know it. Least forms: the type class ManType with
// the Soldier entity and the ManVisualState it makes, and their class tokens; the soldiers
// subsystem grows them into the person with moves, weapons and head.
//
// Main thread only.

#include "armed/entity_ai.hpp"
#include "core/containers/auto_array.hpp"
#include "core/strings/rstring.hpp"
#include "entity/visual_state.hpp"
#include "soldier/moves_type.hpp"
#include "soldier/person.hpp"

class ManVisualState : public EntityVisualState {
  SIM_CLASS_TOKEN(ManVisualState, EntityVisualState)
  explicit ManVisualState(const EntityType* type) : EntityVisualState(type) {}
  ObjectVisualState* Clone() const override { return new ManVisualState(*this); }
};
class Man : public Person {
  SIM_CLASS_TOKEN(Man, Person)
  explicit Man(EntityType* type, int creationFlag = 0) : Person(type, creationFlag) {}
  // A soldier takes no part in fire-geometry queries.
  bool BlocksFire() const override { return false; }
  // By the stance class of the current move: 0.3333 for classes 2-5 and 11 (lying), 0.66667
  // for 1, 6 and 7 (crouching), 1 for the others.
  float StanceFactor() const override { return StanceFactorOfClass(stanceClass_); }
  static float StanceFactorOfClass(int stanceClass);
  // The stance class of the current move (set by the move code).
  int GetStanceClass() const { return stanceClass_; }
  void SetStanceClass(int stanceClass) { stanceClass_ = stanceClass; }

  // The move the soldier is in and the moves queued after it (set by the move code).
  MoveId GetCurrentMove() const { return currentMove_; }
  void SetCurrentMove(MoveId move) { currentMove_ = move; }
  void QueueMove(MoveId move) { pendingMoves_.Add(move); }
  void ClearPendingMoves() { pendingMoves_.Resize(0); }
  // The name of the move the soldier is heading for: the last queued move, else the current
  // one; a move with an alias is named by the move it stands for. Empty for no move and for a
  // move outside the table.
  RStringCT GetCurrentMoveName(const MovesType& moves) const;

private:
  int stanceClass_ = 0;
  MoveId currentMove_;
  AutoArray<MoveId> pendingMoves_;
};
class Soldier : public Man {
  SIM_CLASS_TOKEN(Soldier, Man)
  Soldier(EntityType* type, int creationFlag) : Man(type, creationFlag) {}
  // The soldier's own aim delay (seconds before he fires after aiming) first becomes at most
  // min(0.2 s, time - now); then his weapons' ready times are capped.
  void CapFireDelay(const EntityAI* target, Time time) override;
  float GetAimDelay() const { return aimDelay_; }
  void SetAimDelay(float seconds) { aimDelay_ = seconds; }

private:
  float aimDelay_ = 0.0f;
};
class ManType : public EntityAIType {
  SIM_CLASS_TOKEN(ManType, EntityAIType)
  using EntityAIType::EntityAIType;
  bool IsAbstract() const override { return false; }
  bool IsPersonType() const override { return true; }
  // Soldiers turn five times faster than vehicles toward a received orientation.
  float GetCorrectionTurnRate() const override { return 2.0f; }
  // The creation flag reaches the soldier.
  Object* CreateEntity(int creationFlag) override;
  ObjectVisualState* CreateVisualState() const override;
  int TypeSize() const override { return static_cast<int>(sizeof(ManType)); }
};

// Installs the type classes of the soldiers into the type registry (idempotent).
void RegisterSoldierEntityKinds();
