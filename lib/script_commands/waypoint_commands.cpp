/*
 * Adds five operators through which scripts retype, add, move, choose and lock a group's
 * waypoints. The handlers turn script values into an AIGroup and an index, check the arguments,
 * and then change the group directly. Malformed input leaves the group untouched: a wrong argument
 * count or a non-finite coordinate or radius raises an evaluator error, while many wrong item
 * types are passed over silently. After an edit, a group that has a mission is told through
 * OnWaypointChanged, so the data must be written before that call.
 */
#include "script_commands/waypoint_commands.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "config/strings/enum_names.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "mission/arcade_enums.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/conversions/argument_conversions.hpp"
#include "script_commands/engine_value_types.hpp"
#include "script_commands/game_data_group.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/paths/waypoint_placement.hpp"

namespace {

// The group and index of a waypoint value; false when it names no waypoint of a group.
bool ReadWaypointValue(GameState& state, const GameValue& value, AIGroup*& group, int& index) {
  // Both outputs get defined values before the lookup. Callers still have to test the returned
  // bool, because they use the group without a null check of their own.
  group = nullptr;
  index = -1;
  return GetWaypointFromValue(value, &state, group, index) != nullptr;
}

GameValue& SetWaypointType(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  AIGroup* group = nullptr;
  int index = -1;
  if (!ReadWaypointValue(state, left, group, index)) return result;
  // The name is looked up among those of ArcadeWaypointType; an unknown one leaves the waypoint as
  // it was, with no error raised here.
  const int type = FindEnumValue(GetEnumNames(ArcadeWaypointType{}), right.GetString());
  if (type == kEnumValueNotFound) return result;
  group->Waypoint(index).type = type;
  // Reported for whichever index was edited, current or not, unlike a move in SetWaypointPosition.
  if (group->GetMission()) group->OnWaypointChanged(index);
  return result;
}

GameValue& SetCurrentWaypoint(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  AIGroup* group = GetGroupFromValue(left);
  AIGroup* owner = nullptr;
  int index = -1;
  // The index means something only within the group that owns the waypoint, so a waypoint value of
  // another group is refused rather than applied to this one.
  if (!group || !ReadWaypointValue(state, right, owner, index) || owner != group) return result;
  group->SetCurrentWaypoint(index, true);
  return result;
}

GameValue& LockWaypoint(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  // A count, not a flag: from 0, two calls with true and one with false ask for 1, so separate
  // scripts can hold locks side by side.
  if (AIGroup* group = GetGroupFromValue(left)) group->SetLocksWP(group->GetLocksWP() + (right.GetBool() ? 1 : -1));
  return result;
}

// [x, z] or [x, z, height above the surface]: a point on the map; false for anything else (an
// infinite or NaN number is an evaluator error).
bool ReadWaypointCentre(GameState& state, const GameValue& value, Vector3& position) {
  if (value.GetType() != ARRAY) return false;
  const GameArrayType& a = value.GetArrayConst();
  if (a.Size() != 2 && a.Size() != 3) return false;
  for (int i = 0; i < a.Size(); i++) {
    if (a[i].GetType() != SCALAR) return false;
    // Checked before the surface lookup, so an infinite or NaN coordinate never reaches the
    // landscape or a stored waypoint.
    if (!std::isfinite(a[i].GetScalar())) {
      state.SetError(EvalNum);
      return false;
    }
  }
  const float x = a[0].GetScalar();
  const float z = a[1].GetScalar();
  const float above = a.Size() == 3 ? a[2].GetScalar() : 0.0f;
  // The script's second number is the map's z and its third is a height over the surface, while
  // Vector3 keeps height in the middle: [1700, 1500, 5] over ground at 20 becomes (1700, 25,
  // 1500).
  position = Vector3(x, GLandscapeSurface().SurfaceY(x, z, nullptr, nullptr) + above, z);
  return true;
}

// [centre, radius] read into a position placed within the radius; false when malformed.
bool ReadPlacedPosition(GameState& state, const GameArrayType& a, Vector3& position, float& radius) {
  // Items 0 and 1 are read without a size check, so callers must have made sure that the array
  // holds at least two.
  if (!ReadWaypointCentre(state, a[0], position) || a[1].GetType() != SCALAR) return false;
  radius = a[1].GetScalar();
  if (!std::isfinite(radius)) {
    state.SetError(EvalNum);
    return false;
  }
  // A zero or negative radius keeps the exact centre. The radius goes back to the caller as well,
  // which stores it as the waypoint's placement.
  if (radius > 0.0f) position = PlaceWaypointRandomly(position, radius);
  return true;
}

RStringCT WaypointCount(int n) { return RStringCT(std::to_string(n).c_str()); }

// group addWaypoint [centre, radius] or [centre, radius, index]: a MOVE waypoint appended, or
// inserted before the index; the new waypoint [group, index], [grpNull, -1] when it is not made.
GameValue& AddWaypoint(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  // Built up front because each early return hands it back: scripts get a [group, index] pair even
  // on failure and can test the index for -1.
  GameArrayType invalid;
  invalid.Add(CreateGameGroup(nullptr));
  invalid.Add(GameValue(-1.0f));
  AIGroup* group = GetGroupFromValue(left);
  if (!group) return result = GameValue(invalid);
  const GameArrayType& a = right.GetArrayConst();
  if (a.Size() != 2 && a.Size() != 3) {
    state.SetError(EvalDim, {WaypointCount(a.Size()), WaypointCount(3)});
    return result = GameValue(invalid);
  }
  int index = -1;
  if (a.Size() == 3) {
    if (a[2].GetType() != SCALAR) {
      state.TypeError(SCALAR, a[2].GetType());
      return result = GameValue(invalid);
    }
    // Past either end (or no number) it appends.
    const float at = a[2].GetScalar();
    // The clamp keeps the conversion to int in range, even for an infinite number, and rounding
    // picks the nearest index: 1.6 gives 2, -3 gives -1 and so appends. NaN skips this and leaves
    // -1.
    if (!std::isnan(at)) index = static_cast<int>(std::lround(std::clamp(at, -1.0f, 1e9f)));
  }
  Vector3 position;
  float radius = 0.0f;
  if (!ReadPlacedPosition(state, a, position, radius)) return result = GameValue(invalid);
  GroupWaypoint waypoint;
  // The group hands out the id before the waypoint joins it; this id is separate from the index,
  // which insertions can shift.
  waypoint.idWP = group->NextWaypointId();
  waypoint.position = position;
  waypoint.placement = radius;
  waypoint.type = ACMOVE;
  waypoint.showWP = ShowEasy;
  waypoint.visible = true;
  // The count before the insertion is also the index of an appended waypoint: with 3 waypoints the
  // new one is number 3. An index equal to the count therefore appends too.
  int at = group->WaypointCount();
  if (index < 0 || index >= at) {
    group->AddWaypoint(waypoint);
  } else {
    // The index the group reports replaces the count, since it is what the notification and the
    // returned pair have to name.
    at = group->InsertWaypoint(index, waypoint);
  }
  if (group->GetMission()) group->OnWaypointChanged(at);
  GameArrayType made;
  made.Add(CreateGameGroup(group));
  made.Add(GameValue(static_cast<float>(at)));
  return result = GameValue(made);
}

// waypoint setWaypointPosition [centre, radius]: the waypoint moved to a point placed within the
// radius; the current waypoint of a group on its mission is taken up again.
GameValue& SetWaypointPosition(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  AIGroup* group = nullptr;
  int index = -1;
  if (!ReadWaypointValue(state, left, group, index)) return result;
  const GameArrayType& a = right.GetArrayConst();
  // Exactly two items here; the optional index of addWaypoint has no place in a move and is a
  // dimension error.
  if (a.Size() != 2) {
    state.SetError(EvalDim, {WaypointCount(a.Size()), WaypointCount(2)});
    return result;
  }
  Vector3 position;
  float radius = 0.0f;
  if (!ReadPlacedPosition(state, a, position, radius)) return result;
  // Written only once the whole argument has been read, so a bad radius can't leave a half-moved
  // waypoint.
  group->Waypoint(index).position = position;
  group->Waypoint(index).placement = radius;
  // A waypoint the group is not heading for needs no notice.
  if (group->GetMission() && group->GetCurrentWaypoint() == index) group->OnWaypointChanged(index);
  return result;
}

constexpr int kWaypointOperatorPriority = 4;

}  // namespace

void RegisterWaypointCommands(GameState& state) {
  // One operator stands for the whole set, so it has to be registered together with the others.
  // The lookup name is in lower case although the operator is registered in mixed case.
  if (state.FindOperator("setwaypointtype")) return;
  // Comes before the operators, whose signatures name GROUP as an operand type.
  RegisterEngineValueTypes(state);
  state.NewOperator(OperatorCommandRecord(NOTHING, "setWaypointType", kWaypointOperatorPriority, SetWaypointType,
                                          ARRAY, STRING, "waypoint", "type",
                                          "Sets the type of the waypoint [group, index].",
                                          "[group player, 1] setWaypointType \"CYCLE\""));
  state.NewOperator(OperatorCommandRecord(ARRAY, "addWaypoint", kWaypointOperatorPriority, AddWaypoint, GROUP,
                                          ARRAY, "group", "[centre, radius, index]",
                                          "Adds a MOVE waypoint placed within the radius of the centre, before the "
                                          "index when one is given; returns it as [group, index].",
                                          "group player addWaypoint [[1700, 1500], 20]"));
  state.NewOperator(OperatorCommandRecord(NOTHING, "setWaypointPosition", kWaypointOperatorPriority,
                                          SetWaypointPosition, ARRAY, ARRAY, "waypoint", "[centre, radius]",
                                          "Moves the waypoint to a place within the radius of the centre.",
                                          "[group player, 1] setWaypointPosition [[1700, 1500], 0]"));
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
