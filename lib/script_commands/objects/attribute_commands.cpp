// Unit attribute commands: experience ("rating", "addRating"), the mission statistics ("score",
// "addScore", "addLiveStats", "scoreSide"), skill ("skill", "setSkill" limited
// to 0..1, "setUnitAbility" as given), rank ("rank", "rankId", "setRank" with the rank's starting
// experience; an unknown rank is a private), the captive number ("captive", "captiveNum",
// "setCaptive"), whether an object is this machine's ("local") and a unit's name ("name", with
// report lines for a unit that has none). The unit of an entity is its effective commander.

#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "script_commands/game_data_side.hpp"
#include "script_commands/tables/command_rows.hpp"
#include "script_commands/tables/type_unions.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/stats/ai_stats.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_experience.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/soldier/person.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

// The position in this list is the rank number kept in the person's info, so "SERGEANT" is 2.
// "rank" indexes the list, "setRank" searches it, and "rankId" returns the bare number. Names may
// not be reordered, and a new one needs kRankCount raised with it, because both loops and range
// checks use that count.
const char* const kRankNames[] = {"PRIVATE", "CORPORAL", "SERGEANT", "LIEUTENANT", "CAPTAIN", "MAJOR", "COLONEL"};
constexpr int kRankCount = 7;

// The unit of an armed entity and its person; both null for anything else.
struct UnitOf {
  // AttributeUnitOf clears this when no Person stands behind the brain, so a caller that has
  // tested brain may use person without a test of its own.
  AIBrain* brain = nullptr;
  Person* person = nullptr;
  bool dead = true;
};

// For a vehicle the brain and person are those of its effective commander, but dead is asked of
// the vehicle itself. A wreck therefore counts as dead whatever the state of the man in it. With
// no entity at all the answer is dead with a null brain, so either test turns it away.
UnitOf AttributeUnitOf(const GameValue& value) {
  UnitOf unit;
  const EntityAI* entity = DynCast<EntityAI>(GetObjectFromValue(value));
  unit.brain = entity ? entity->EffectiveCommanderBrain() : nullptr;
  unit.person = unit.brain ? DynCast<Person>(unit.brain->GetPerson()) : nullptr;
  if (!unit.person) unit.brain = nullptr;
  unit.dead = !entity || entity->IsDead();
  return unit;
}

GameValue& UnitRating(GameValue& result, GameState&, const GameValue& arg) {
  const UnitOf unit = AttributeUnitOf(arg);
  return result = GameValue(unit.brain && !unit.dead ? unit.person->GetInfo().experience : 0.0f);
}

// A negative number takes experience away. The rank is not worked out again from the new sum; it
// stays until "setRank" changes it. Nothing is written to result, as the command is declared to
// return NOTHING.
GameValue& UnitAddRating(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  const UnitOf unit = AttributeUnitOf(left);
  if (unit.brain && !unit.dead) unit.person->GetInfo().experience += right.GetScalar();
  return result;
}

// A player's unit is as skilled as can be.
GameValue& UnitSkill(GameValue& result, GameState&, const GameValue& arg) {
  const UnitOf unit = AttributeUnitOf(arg);
  // This comes before the player test, so a dead player's unit answers 0 and not 1.
  if (!unit.brain || unit.dead) return result = GameValue(0.0f);
  return result = GameValue(unit.brain->IsAnyPlayer() ? 1.0f : unit.brain->GetSkill());
}

GameValue& UnitSetSkill(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  const UnitOf unit = AttributeUnitOf(left);
  const float value = right.GetScalar();
  // NaN has to be turned away here: it fails both comparisons of the limit below and would come
  // out of them unchanged. The unit then keeps the skill it had.
  if (!unit.brain || unit.dead || std::isnan(value)) return result;
  // 1.7 is stored as 1, -2 as 0, and 0.5 as it is.
  unit.brain->SetSkill(value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value);
  return result;
}

GameValue& UnitSetUnitAbility(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  const UnitOf unit = AttributeUnitOf(left);
  // Unlike "setSkill" this neither limits the number nor asks whether the unit is dead, so 1.7
  // reaches SetSkill as 1.7.
  if (unit.brain) unit.brain->SetSkill(right.GetScalar());
  return result;
}

GameValue& UnitRank(GameValue& result, GameState&, const GameValue& arg) {
  const UnitOf unit = AttributeUnitOf(arg);
  // Without a unit the rank becomes -1, which fails the range check below just as a stored rank
  // outside 0..6 does; both give the empty string. Dead units still answer with their rank.
  const int rank = unit.brain ? unit.person->GetInfo().rank : -1;
  return result = GameValue(RStringCT(rank >= 0 && rank < kRankCount ? kRankNames[rank] : ""));
}

// A plain object answers the empty string, not a number.
GameValue& UnitRankId(GameValue& result, GameState&, const GameValue& arg) {
  const UnitOf unit = AttributeUnitOf(arg);
  if (!unit.brain) return result = GameValue(RStringCT());
  return result = GameValue(static_cast<float>(unit.person->GetInfo().rank));
}

GameValue& UnitSetRank(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  const UnitOf unit = AttributeUnitOf(left);
  if (!unit.brain) return result;
  int rank = 0;
  for (int i = 0; i < kRankCount; i++) {
    // The comparison ignores case, so "sergeant" sets rank 2. The loop runs on after a match,
    // which does no harm as the names all differ, and with no match rank keeps its starting 0.
    if (CompareNoCase(right.GetString().CStr(), kRankNames[i]) == 0) rank = i;
  }
  AIUnitInfo& info = unit.person->GetInfo();
  info.rank = rank;
  // Both fields get the lowest experience of the rank, so whatever "addRating" had added before is
  // lost, and "rating" answers the new start value from here on.
  info.experience = info.initialExperience = MinExperienceOfRank(rank);
  return result;
}

GameValue& UnitCaptiveNum(GameValue& result, GameState&, const GameValue& arg) {
  const UnitOf unit = AttributeUnitOf(arg);
  return result = GameValue(static_cast<float>(unit.brain && !unit.dead ? unit.brain->GetCaptiveNum() : 0));
}

GameValue& UnitCaptive(GameValue& result, GameState&, const GameValue& arg) {
  const UnitOf unit = AttributeUnitOf(arg);
  // Captive means a number above 0. After "setCaptive" with 2 this is true and "captiveNum" gives
  // 2; after -1 this is false while "captiveNum" still gives -1.
  return result = GameValue(unit.brain && !unit.dead && unit.brain->GetCaptiveNum() > 0);
}

// A BOOL gives 1 or 0, a number is truncated toward zero; a captive forgets his target.
GameValue& UnitSetCaptive(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  const UnitOf unit = AttributeUnitOf(left);
  if (!unit.brain || unit.dead) return result;
  int number = 0;
  // The operator table takes BOOL_SCALAR on the right, so both types arrive here and have to be
  // told apart before the value is read.
  if (right.GetType() == BOOL) {
    number = right.GetBool() ? 1 : 0;
  } else {
    // 1.9 becomes 1 and so makes a captive, while 0.9 and -0.9 become 0 and free the unit.
    const float value = std::trunc(right.GetScalar());
    // The limit is the largest float below 2^31, so whatever passes fits an int and the cast is
    // defined. The test is written negated so that NaN, which fails every comparison, is rejected
    // too; the captive number then stays as it was.
    if (!(std::fabs(value) < 2147483520.0f)) return result;
    number = static_cast<int>(value);
  }
  unit.brain->SetCaptiveNum(number);
  if (number != 0) unit.brain->SetTargetAssigned(nullptr);
  return result;
}

// The unit's row of the mission statistics: a player's by his name, any other's by its role
// among the rows of no player; null for none.
const AIStatsMPRow* StatsRowOf(const UnitOf& unit) {
  // The caller must have checked unit.brain, as it is used here without a test. The first row that
  // fits wins. The pointer returned is into the statistics' own rows and holds no reference, so it
  // is for immediate reading.
  const RefArray<AIStatsMPRow>& rows = GStats().mission.Rows();
  const bool player = unit.brain->IsAnyPlayer();
  const RStringCT name = unit.person->GetPersonName();
  for (int i = 0; i < rows.Size(); i++) {
    const AIStatsMPRow* row = rows[i].GetRef();
    if (!row) continue;
    // A player is found by name alone, whatever role his row has. For any other unit the role
    // index must match and the row's dpid must be 1, which keeps a player's row with the same role
    // from being taken.
    if (player ? row->name == name : row->dpid == 1 && row->role == unit.brain->GetRoleIndex()) return row;
  }
  return nullptr;
}

GameValue& UnitScore(GameValue& result, GameState&, const GameValue& arg) {
  const UnitOf unit = AttributeUnitOf(arg);
  const AIStatsMPRow* row = unit.brain ? StatsRowOf(unit) : nullptr;
  // No unit and no row both read as 0, so a script cannot tell them from a unit that has scored
  // nothing.
  return result = GameValue(static_cast<float>(row ? row->total : 0));
}

// A unit may lack a group, and a group may lack a centre; in both cases the side handed to the
// statistics is 4.
int SideOfUnit(const AIBrain& brain) {
  const AIGroup* group = brain.GetGroup();
  const AICenter* center = group ? group->GetCenter() : nullptr;
  return center ? center->GetSide() : 4;
}

// Rounded to the nearest, halves to even; out of the int range nothing is added.
bool StatsAmount(const GameValue& value, int& amount) {
  // 2.5 gives 2 and 3.5 gives 4 in the default rounding mode. Captive numbers are truncated
  // instead, so 1.9 counts as 2 here but as 1 there.
  const float rounded = std::nearbyint(value.GetScalar());
  // Infinity, NaN and values too large for an int end here, and amount is left untouched.
  if (!(std::fabs(rounded) < 2147483520.0f)) return false;
  amount = static_cast<int>(rounded);
  return true;
}

GameValue& UnitAddScore(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  const UnitOf unit = AttributeUnitOf(left);
  int amount = 0;
  if (!unit.brain || !StatsAmount(right, amount)) return result;
  // The name, side, remote player and role index travel with the amount; name and role are also
  // what StatsRowOf searches by when "score" reads the total back. A dead unit can still be given
  // score.
  GStats().mission.AddScore(unit.person->GetPersonName(), SideOfUnit(*unit.brain), unit.person->GetRemotePlayer(),
                            unit.brain->GetRoleIndex(), amount);
  return result;
}

GameValue& UnitAddLiveStats(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  const UnitOf unit = AttributeUnitOf(left);
  int amount = 0;
  if (!unit.brain || !StatsAmount(right, amount)) return result;
  GStats().mission.AddLiveStats(unit.person->GetPersonName(), SideOfUnit(*unit.brain), unit.person->GetRemotePlayer(),
                                unit.brain->GetRoleIndex(), amount);
  return result;
}

GameValue& SideScoreOf(GameValue& result, GameState&, const GameValue& arg) {
  return result = GameValue(static_cast<float>(GStats().mission.SideScore(GetSideFromValue(arg))));
}

GameValue& UnitLocal(GameValue& result, GameState&, const GameValue& arg) {
  const Object* object = GetObjectFromValue(arg);
  // A null object answers false.
  return result = GameValue(object != nullptr && object->IsLocal());
}

// The commander's, driver's or gunner's name; what went wrong goes to the report.
GameValue& UnitName(GameValue& result, GameState&, const GameValue& arg) {
  const auto* entity = DynCast<EntityAI>(GetObjectFromValue(arg));
  if (!entity) return result = GameValue(RStringCT("Error: No vehicle"));
  // AttributeUnitOf is not used here because it knows just the effective commander. The driver and
  // then the gunner are tried after him, so a vehicle without a commander can still give a name.
  AIBrain* brain = entity->EffectiveCommanderBrain();
  if (!brain) brain = EntityAI::DriverBrainOf(*entity);
  if (!brain) brain = entity->GunnerBrain();
  const auto* person = brain ? DynCast<Person>(brain->GetPerson()) : nullptr;
  if (person) {
    const RStringCT name = person->GetPersonName();
    // An empty name or a dead unit is worth a report line but does not change the answer: the name
    // is returned in either case.
    if (name.GetLength() == 0) LogMessage("WARNING: Function 'name' - %s has empty name", brain->GetDebugName().CStr());
    if (!brain->IsAlive()) LogMessage("WARNING: Function 'name' - %s is dead", name.CStr());
    return result = GameValue(name);
  }
  LogMessage("WARNING: Function 'name' - %s has no unit", entity->GetDebugName().CStr());
  const NetworkId id = entity->GetNetworkId();
  LogMessage(" - network id %d:%d", id.creator, id.id);
  // An entity that is himself a soldier can end up without a brain; his own name is then put in
  // the report, though the script still gets the error text.
  if (const auto* man = DynCast<Man>(const_cast<EntityAI*>(entity))) {
    LogMessage(" - person %s", man->GetPersonName().CStr());
    if (man->IsDead()) LogMessage(" - dead");
  }
  return result = GameValue(RStringCT("Error: No unit"));
}

// Each row ties a command name to its handler, with the result type first and the operand type
// after the handler. The handlers read their operand according to that type, so the two must be
// changed together.
const FunctionRow kAttributeFunctions[] = {
    {&SCALAR, "rating", UnitRating, &OBJECT, "unit", "The unit's experience (0 for a dead one).", "rating player"},
    {&SCALAR, "skill", UnitSkill, &OBJECT, "unit", "The unit's skill, 0 to 1 (1 for a player's).", "skill player"},
    {&STRING, "rank", UnitRank, &OBJECT, "unit", "The unit's rank (\"PRIVATE\" .. \"COLONEL\").", "rank player"},
    {&SCALAR, "rankId", UnitRankId, &OBJECT, "unit", "The unit's rank as a number, 0 private to 6 colonel.",
     "rankId player"},
    {&BOOL, "captive", UnitCaptive, &OBJECT, "unit", "Whether the unit is captive.", "captive player"},
    {&SCALAR, "captiveNum", UnitCaptiveNum, &OBJECT, "unit", "The unit's captive number (0 not captive).",
     "captiveNum player"},
    {&SCALAR, "score", UnitScore, &OBJECT, "unit", "The unit's score in the mission statistics.", "score player"},
    {&SCALAR, "scoreSide", SideScoreOf, &SIDE, "side", "The sum of the side's scores.", "scoreSide west"},
    {&BOOL, "local", UnitLocal, &OBJECT, "object", "Whether this machine simulates the object.", "local player"},
    {&STRING, "name", UnitName, &OBJECT, "unit", "The unit's name.", "name player"},
};

// "setRank" and "setUnitRank" share one handler. The operand types matter to the handlers:
// UnitAddRating calls GetScalar on the right value without looking at its type.
const OperatorRow kAttributeOperators[] = {
    {&NOTHING, "addRating", 4, UnitAddRating, &OBJECT, &SCALAR, "unit", "rating", "Adds to the unit's experience.",
     "player addRating 100"},
    {&NOTHING, "addScore", 4, UnitAddScore, &OBJECT, &SCALAR, "unit", "score",
     "Adds to the unit's score in the mission statistics.", "player addScore 10"},
    {&NOTHING, "addLiveStats", 4, UnitAddLiveStats, &OBJECT, &SCALAR, "unit", "value",
     "Adds to the unit's live statistics.", "player addLiveStats 1"},
    {&NOTHING, "setSkill", 4, UnitSetSkill, &OBJECT, &SCALAR, "unit", "skill", "Sets the unit's skill, limited to 0..1.",
     "unitOne setSkill 0.5"},
    {&NOTHING, "setUnitAbility", 4, UnitSetUnitAbility, &OBJECT, &SCALAR, "unit", "skill",
     "Sets the unit's skill as given.", "unitOne setUnitAbility 0.5"},
    {&NOTHING, "setRank", 4, UnitSetRank, &OBJECT, &STRING, "unit", "rank",
     "Sets the unit's rank and the experience it starts with.", "unitOne setRank \"SERGEANT\""},
    {&NOTHING, "setUnitRank", 4, UnitSetRank, &OBJECT, &STRING, "unit", "rank",
     "Sets the unit's rank and the experience it starts with.", "unitOne setUnitRank \"SERGEANT\""},
    {&NOTHING, "setCaptive", 4, UnitSetCaptive, &OBJECT, &BOOL_SCALAR, "unit", "captive",
     "Makes the unit captive (true or a number above 0) or not.", "unitOne setCaptive true"},
};

}  // namespace

// The result points into the two tables above, which have static storage, so it stays valid for
// the whole run. The first pair is empty because this file has no rows of that kind.
CommandRows UnitAttributeCommandRows() {
  return {nullptr, 0, kAttributeFunctions, RowCount(kAttributeFunctions), kAttributeOperators,
          RowCount(kAttributeOperators)};
}
