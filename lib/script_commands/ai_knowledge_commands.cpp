/*
 * Mission scripts read and change AI knowledge through these operator handlers. The left operand
 * is first resolved to a group's leader or to a side's centre, the right one to an AI entity, and
 * a null at any step turns a reveal into nothing and a query into 0. Reveals write a target record
 * through the leader, and the group query reads the record that the leader finds for the same
 * entity. The side query goes to the centre instead, so its number comes from a different record.
 */
#include "script_commands/ai_knowledge_commands.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_group.hpp"
#include "script_commands/game_data_object.hpp"
#include "script_commands/game_data_side.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/ai_target_info.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"

namespace {

// Upper end of the clamp in the array form of reveal: an accuracy of 10 becomes 4, and -1 becomes
// 0.
constexpr float kMaxRevealAccuracy = 4.0f;
constexpr int kKnowledgeOperatorPriority = 4;

// The group a GROUP value names, or the group of the unit commanding an OBJECT
// value.
AIGroup* GroupOfValue(const GameValue& value) {
  // GROUP has to be tested first, because everything below reads the value as an object. A vehicle
  // therefore stands for the group of whoever commands it.
  if (value.GetType() == GROUP) return GetGroupFromValue(value);
  const auto* entity = DynCast<const EntityAI>(GetObjectFromValue(value));
  const AIBrain* unit = entity ? entity->CommanderUnit() : nullptr;
  return unit ? unit->GetGroup() : nullptr;
}

// Folds a missing group and a missing leader into one null, so callers need a single check.
AIBrain* LeaderOfValue(const GameValue& value) {
  const AIGroup* group = GroupOfValue(value);
  return group ? group->GetLeader() : nullptr;
}

// Both pointers may be null, which lets the callers pass on their lookups unchecked. The position
// is read here, at the moment of the reveal.
void Reveal(AIBrain* leader, EntityAI* entity, float accuracy) {
  if (!leader || !entity) return;
  leader->AddTarget(entity, accuracy, accuracy, 0.0f, entity->Position(), 0.0f);
}

// The type of the right operand picks the form: a plain object is revealed with accuracy 1, an
// array brings its own accuracy.
GameValue& RevealObject(GameValue& result, GameState& state, const GameValue& left,
                        const GameValue& right) {
  if (right.GetType() == OBJECT) {
    Reveal(LeaderOfValue(left), DynCast<EntityAI>(GetObjectFromValue(right)), 1.0f);
    return result;
  }
  if (right.GetType() != ARRAY) return result;
  const GameArrayType& a = right.GetArrayConst();
  // Must come before a[0] and a[1] are read. Elements after the second are ignored.
  if (a.Size() < 2) {
    state.SetError(EvalDim, {RStringCT(std::to_string(a.Size()).c_str()), RStringCT("2")});
    return result;
  }
  if (a[0].GetType() != OBJECT) {
    state.TypeError(OBJECT, a[0].GetType());
    return result;
  }
  if (a[1].GetType() != SCALAR) {
    state.TypeError(SCALAR, a[1].GetType());
    return result;
  }
  const float accuracy = a[1].GetScalar();
  // A NaN would pass through std::clamp unchanged, as its comparisons all fail. Infinity is
  // dropped here too, not cut to 4.
  if (!std::isfinite(accuracy)) return result;
  Reveal(LeaderOfValue(left), DynCast<EntityAI>(GetObjectFromValue(a[0])),
         std::clamp(accuracy, 0.0f, kMaxRevealAccuracy));
  return result;
}

GameValue& GroupKnowsAbout(GameValue& result, GameState&, const GameValue& left,
                           const GameValue& right) {
  const AIBrain* leader = LeaderOfValue(left);
  const auto* entity = DynCast<const EntityAI>(GetObjectFromValue(right));
  // The whole "leader && entity" is the condition, so the lookup runs only with both present.
  const TargetNormal* known = leader && entity ? leader->FindKnownTarget(entity) : nullptr;
  return result = known ? known->sideAccuracy : 0.0f;
}

// Shares the name knowsAbout with the group form; the SIDE left operand leads here.
GameValue& SideKnowsAbout(GameValue& result, GameState&, const GameValue& left,
                          const GameValue& right) {
  const AICenter* center = FindSavedCenter(GetSideFromValue(left));
  const auto* entity = DynCast<const EntityAI>(GetObjectFromValue(right));
  const AITargetInfo* info = center && entity ? center->FindTargetInfo(entity) : nullptr;
  return result = info ? info->GetSideAccuracy() : 0.0f;
}

}  // namespace

void RegisterAIKnowledgeCommands(GameState& state) {
  // "reveal" stands for the whole set, since the four records below are added together.
  if (state.FindOperator("reveal")) return;
  // One handler serves both right-hand forms.
  state.NewOperator(OperatorCommandRecord(
      NOTHING, "reveal", kKnowledgeOperatorPriority, RevealObject, GROUP | OBJECT, OBJECT, "unit",
      "object", "The unit's group learns of the object (accuracy 1).", "tank1 reveal truck1"));
  state.NewOperator(OperatorCommandRecord(
      NOTHING, "reveal", kKnowledgeOperatorPriority, RevealObject, GROUP | OBJECT, ARRAY, "unit",
      "[object, accuracy]", "The unit's group learns of the object with the accuracy (0 to 4).",
      "tank1 reveal [truck1, 4]"));
  state.NewOperator(OperatorCommandRecord(SCALAR, "knowsAbout", kKnowledgeOperatorPriority,
                                          GroupKnowsAbout, GROUP | OBJECT, OBJECT, "unit", "object",
                                          "How well the unit's group knows the object (0 to 4).",
                                          "tank1 knowsAbout truck1"));
  state.NewOperator(OperatorCommandRecord(
      SCALAR, "knowsAbout", kKnowledgeOperatorPriority, SideKnowsAbout, SIDE, OBJECT, "side",
      "object", "How well the side knows the object now (0 to 1).", "west knowsAbout truck1"));
}
