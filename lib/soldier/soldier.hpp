#pragma once

// The soldier as the entity creation tables know it. Least forms: the type class ManType with
// the Soldier entity and the ManVisualState it makes, and their class tokens; the soldiers
// subsystem grows them into the person with moves, weapons and head.
//
// Main thread only.

#include <memory>

#include "armed/entity_ai.hpp"
#include "core/containers/auto_array.hpp"
#include "core/strings/rstring.hpp"
#include "entity/visual_state.hpp"
#include "soldier/moves_state.hpp"
#include "soldier/moves_type_man.hpp"
#include "soldier/person.hpp"
#include "soldier/soldier_surroundings.hpp"

class ManVisualState : public EntityVisualState {
  SIM_CLASS_TOKEN(ManVisualState, EntityVisualState)
  explicit ManVisualState(const EntityType* type) : EntityVisualState(type) {}
  ObjectVisualState* Clone() const override { return new ManVisualState(*this); }

  // The blends of the main and the gesture graph.
  MoveBlend moves;
  MoveBlend gestures;
};
class Man : public Person {
  SIM_CLASS_TOKEN(Man, Person)
  explicit Man(EntityType* type, int creationFlag = 0);
  // A soldier takes no part in fire-geometry queries.
  bool BlocksFire() const override { return false; }
  // By the stance class of the current move: 0.3333 for classes 2-5 and 11 (lying), 0.66667
  // for 1, 6 and 7 (crouching), 1 for the others.
  float StanceFactor() const override { return StanceFactorOfClass(stanceClass_); }
  static float StanceFactorOfClass(int stanceClass);
  // The stance class of the current move (set by the move code).
  int GetStanceClass() const { return stanceClass_; }
  void SetStanceClass(int stanceClass) { stanceClass_ = stanceClass; }

  // The soldier's state in his type's main graph and in its gesture graph, with their blends
  // (in the current visual state; the shared empty blend when the visual state is none of a
  // soldier).
  MovesState& Moves() { return moves_; }
  MovesState& Gestures() { return gestures_; }
  MoveBlend& MovesBlend();
  MoveBlend& GesturesBlend();
  // The move the soldier is in (the primary move of his blend).
  int GetCurrentMove() { return MovesBlend().primary.move.id; }
  // The name of the move the soldier is heading for: the last queued move, else the current
  // one; a move equivalent to another is named by that one. Empty for no move and for a move
  // outside the graph.
  RStringCT GetCurrentMoveName(const MovesTypeBase& moves);

  // The move graphs' shared banks: drops the graphs no type holds (mission start) / everything
  // (reset of the game data, with the animation bank and cache).
  static void CompactSharedCaches();
  static void ClearSharedCaches();

  // How much of the soldier a viewer at `distance` metres sees (1 - the cover around him), and
  // the light falling on him; both from cheap caches of the installed estimates.
  float GetHiddenValue(float distance) { return GSoldierSurroundings().HiddenValue(*this, distance); }
  float GetLightLevel() { return GSoldierSurroundings().LightLevel(*this); }
  // The state the installed estimates keep for this soldier (null until they make it).
  std::unique_ptr<SoldierSurroundingsState>& SurroundingsState() { return surroundings_; }

private:
  std::unique_ptr<SoldierSurroundingsState> surroundings_;
  int stanceClass_ = 0;
  MovesState moves_{ManPosStand};
  MovesState gestures_{-1};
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
  // The entity type's keys, then the move graph of "moves" (through the shared bank; its
  // gesture graph comes with it).
  void Load(const ParamEntryPtr& cls, const char* shapeName = nullptr) override;
  MovesTypeMan* GetMovesType() const { return moves_.GetRef(); }
  MovesTypeGestureMan* GetGesturesType() const { return moves_ ? moves_->GetGestures() : nullptr; }
  // The move soldiers of the type start in: the "Default" action of the stand posture, else
  // the first move; -1 without a graph.
  int GetDefaultMove() const;
  int GetDefaultGesture() const;
  // The creation flag reaches the soldier.
  Object* CreateEntity(int creationFlag) override;
  ObjectVisualState* CreateVisualState() const override;
  int TypeSize() const override { return static_cast<int>(sizeof(ManType)); }

private:
  Ref<MovesTypeMan> moves_;
};

// Installs the type classes of the soldiers into the type registry (idempotent).
void RegisterSoldierEntityKinds();
