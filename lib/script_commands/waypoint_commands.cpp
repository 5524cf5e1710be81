#include "script_commands/waypoint_commands.hpp"

#include <cmath>

#include "ai/ai_group.hpp"
#include "config/strings/enum_names.hpp"
#include "mission/arcade_enums.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/engine_value_types.hpp"
#include "script_commands/game_data_group.hpp"

namespace {

// The group and index of a waypoint value; false when it names no waypoint of a group.
bool ReadWaypointValue(const GameValue& value, AIGroup*& group, int& index) {
  group = nullptr;
  index = -1;
  if (value.GetType() != ARRAY) return false;
  const GameArrayType& a = value.GetArrayConst();
  if (a.Size() != 2 || a[1].GetType() != SCALAR) return false;
  group = GetGroupFromValue(a[0]);
  const float i = a[1].GetScalar();
  if (!group || !(i >= 0.0f) || i >= static_cast<float>(group->WaypointCount())) return false;
  index = static_cast<int>(std::lround(i));
  return index < group->WaypointCount();
}

GameValue& SetWaypointType(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  AIGroup* group = nullptr;
  int index = -1;
  if (!ReadWaypointValue(left, group, index)) return result;
  const int type = FindEnumValue(GetEnumNames(ArcadeWaypointType{}), right.GetString());
  if (type == kEnumValueNotFound) return result;
  group->Waypoint(index).type = type;
  if (group->GetMission()) group->OnWaypointChanged(index);
  return result;
}

GameValue& SetCurrentWaypoint(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  AIGroup* group = GetGroupFromValue(left);
  AIGroup* owner = nullptr;
  int index = -1;
  if (!group || !ReadWaypointValue(right, owner, index) || owner != group) return result;
  group->SetCurrentWaypoint(index, true);
  return result;
}

GameValue& LockWaypoint(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (AIGroup* group = GetGroupFromValue(left)) group->SetLocksWP(group->GetLocksWP() + (right.GetBool() ? 1 : -1));
  return result;
}

constexpr int kWaypointOperatorPriority = 4;

}  // namespace

void RegisterWaypointCommands(GameState& state) {
  if (state.FindOperator("setwaypointtype")) return;
  RegisterEngineValueTypes(state);
  state.NewOperator(OperatorCommandRecord(NOTHING, "setWaypointType", kWaypointOperatorPriority, SetWaypointType,
                                          ARRAY, STRING, "waypoint", "type",
                                          "Sets the type of the waypoint [group, index].",
                                          "[group player, 1] setWaypointType \"CYCLE\""));
  state.NewOperator(OperatorCommandRecord(NOTHING, "setCurrentWaypoint", kWaypointOperatorPriority,
                                          SetCurrentWaypoint, GROUP, ARRAY, "group", "waypoint",
                                          "Makes the group's mission go on at one of its own waypoints.",
                                          "group player setCurrentWaypoint [group player, 2]"));
  state.NewOperator(OperatorCommandRecord(NOTHING, "lockWP", kWaypointOperatorPriority, LockWaypoint, GROUP, BOOL,
                                          "group", "locked",
                                          "Adds (true) or removes (false) a lock that keeps the group at its "
                                          "completed waypoint.",
                                          "group player lockWP true"));
}
