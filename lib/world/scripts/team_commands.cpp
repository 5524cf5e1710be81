/*
 * Finds the colour team of a vehicle's commander as the player's interface holds it, and offers
 * that to scripts as a command. The lookup goes from the player's person to its group, then checks
 * that the commander belongs to the same group before asking the interface. The command handler
 * turns a failed lookup into nil.
 */
#include "world/scripts/team_commands.hpp"

#include "ingame_ui/abstract_ui.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"
#include "world/world.hpp"

namespace {

// assignedTeam vehicle: the team name, or nil.
GameValue& AssignedTeam(GameValue& result, GameState&, const GameValue& argument) {
  // Set first, so that a failed lookup leaves nil.
  result = GameValue();
  RStringCT name;
  if (AssignedTeamName(DynCast<Entity>(GetObjectFromValue(argument)), name)) result = GameValue(name);
  return result;
}

}  // namespace

bool AssignedTeamName(const Entity* vehicle, RStringCT& out) {
  if (!vehicle || !TheWorld) return false;
  // A player person that is not an EntityAI counts as no player, and the lookup fails.
  const auto* player = dynamic_cast<const EntityAI*>(TheWorld->GetPlayerPerson());
  const AIBrain* playerUnit = player ? player->PersonBrain() : nullptr;
  const AIGroup* group = playerUnit ? playerUnit->GetGroup() : nullptr;
  if (!group) return false;
  const AIBrain* commander = vehicle->CommanderUnit();
  // Team numbers are looked up only for commanders in the player's own group; one from another
  // group gives false.
  if (!commander || commander->GetGroup() != group) return false;
  const AbstractUI* ui = TheWorld->GetInGameUI();
  // Without an interface team 0 is used and the function still succeeds, so the script gets that
  // number's name instead of nil.
  const int team = ui ? ui->GetTeam(commander) : 0;
  // The colour team's name; none for a number outside the teams.
  out = RStringCT(FindEnumName(static_cast<Team>(team)).CStr());
  return true;
}

void RegisterTeamCommands(GameState& state) {
  if (state.FindFunction("assignedteam")) return;
  state.NewFunction(FunctionCommandRecord(STRING | NOTHING, "assignedTeam", AssignedTeam, OBJECT, "soldier",
                                          "Checks which team does the vehicle (its commander unit) belong to.",
                                          "assignedTeam soldier2"));
}
