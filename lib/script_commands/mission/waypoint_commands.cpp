// Waypoint commands over a group's waypoint list (a waypoint value is [group, index]): the list
// ("waypoints", "currentWaypoint"), every field's getter and setter, "addWaypoint",
// "deleteWaypoint", "copyWaypoints", "setCurrentWaypoint", "lockWp" and the synchronisations of
// waypoints with waypoints ("synchronizeWaypoint") and of a trigger with waypoints
// ("synchronizeTrigger", also the OBJECT form of "synchronizeWaypoint").
//
// Every change of a waypoint record is told to the session (WaypointCreate, WaypointUpdate after
// the change, WaypointDelete before the removal, WaypointsCopy); the group's progress
// (setCurrentWaypoint, lockWp) stays on this machine. A name that is not in its field's table
// is refused: the field keeps its value and nothing is sent.

#include <algorithm>
#include <cmath>
#include <string>

#include "config/strings/enum_names.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "mission/arcade_enums.hpp"
#include "mission/arcade_template.hpp"
#include "net/network_manager.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/conversions/argument_conversions.hpp"
#include "script_commands/game_data_group.hpp"
#include "script_commands/game_data_object.hpp"
#include "script_commands/tables/command_rows.hpp"
#include "script_commands/tables/type_unions.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/paths/waypoint_placement.hpp"
#include "sim/effects/triggers/detector.hpp"
#include "terrain/landscape.hpp"

namespace {

// Reads and edits the waypoint records of an AIGroup on behalf of scripts. Getters resolve the
// value with WaypointOf and answer a default when it names no waypoint. Most setters pass an edit
// to EditWaypoint, which sends the record only if the edit reports a change. Adding, deleting and
// copying work on the group's list directly. Synchronisations live in a shared table: a waypoint
// or trigger holds indices into it, so records are emptied in place and not removed. The templates
// serve several fields each, and the row tables at the end pick the field.
const GameType kScalarObject = SCALAR | OBJECT;

// Error arguments are given as text, so the counts of WaypointDimError are turned into strings
// here.
RStringCT CountText(int n) { return RStringCT(std::to_string(n).c_str()); }

// For a command that accepts more than one array size, where CheckArraySize with its single
// expected size does not fit. The actual count comes first, the expected one second.
void WaypointDimError(GameState& state, int count, int expected) {
  state.SetError(EvalDim, {CountText(count), CountText(expected)});
}

// A number used as an index or id: rounded to the nearest, halves to even; NaN gives -1.
int RoundedInt(float value) {
  // Has to come before the clamp: NaN would pass through it, and converting NaN to int is
  // undefined. The callers that use the result as an index treat -1 as out of range.
  if (std::isnan(value)) return -1;
  // The clamp keeps the value inside the range of int, so infinities and huge numbers convert too:
  // 1e12 becomes 1000000000. In the default rounding mode 0.5 gives 0, 1.5 gives 2 and 2.5 gives
  // 2.
  return static_cast<int>(std::nearbyint(std::clamp(value, -1e9f, 1e9f)));
}

// Resets both outputs first, so they hold null and -1 unless the conversion fills them. The state
// is passed on so that the conversion can record errors; ResolvedWaypoint below is the variant
// without it.
GroupWaypoint* WaypointOf(GameState& state, const GameValue& value, AIGroup*& group, int& index) {
  group = nullptr;
  index = -1;
  return GetWaypointFromValue(value, &state, group, index);
}

// Reads the record from the group at the moment of the call. It must therefore follow the change
// it reports, and the index must be valid.
void SendUpdate(AIGroup* group, int index) {
  GetNetworkManager()->WaypointUpdate(group, index, group->GetWaypoint(index));
}

// Builds the [group, index] pair that the other commands take as a waypoint. The index is stored
// as a float, the form of script numbers. It names a place in the list and not a fixed waypoint:
// after an insertion or deletion earlier in the list, the same pair means another one.
GameValue WaypointValue(AIGroup* group, int index) {
  GameArrayType a;
  a.Add(CreateGameGroup(group));
  a.Add(GameValue(static_cast<float>(index)));
  return GameValue(a);
}

GameValue StringValue(const char* text) { return GameValue(RStringCT(text)); }

// [centre, radius] at a[0], a[1]: the position placed within the radius (when above 0) and the
// radius as given; false when malformed (a centre that is no position records the conversion's
// error; a radius that is no number is refused quietly).
bool PlacedPosition(GameState& state, const GameArrayType& a, Vector3& position, float& radius) {
  // Reads a[0] and a[1] without testing the size, so callers must have made sure of at least two
  // elements.
  if (!GetWorldPosFromValue(&state, position, a[0])) return false;
  if (a[1].GetType() != SCALAR) return false;
  radius = a[1].GetScalar();
  // Tested before the random placement, which would otherwise work with NaN or infinity and put a
  // useless position into the record. The height is not part of the test.
  if (!std::isfinite(radius) || !std::isfinite(position.x) || !std::isfinite(position.z)) {
    state.SetError(EvalNum);
    return false;
  }
  // The draw happens once, here. The record keeps the resulting point, so reading the waypoint
  // later gives the same place each time. With radius 0 or below the centre is used as it is:
  // [[1700, 1500], 0] gives x 1700 and z 1500.
  if (radius > 0.0f) position = PlaceWaypointRandomly(position, radius);
  return true;
}

// ---- The list

GameValue& Waypoints(GameValue& result, GameState&, const GameValue& argument) {
  // A value that yields no group gives an empty array. The list starts at index 0, so a group with
  // two waypoints gives [group, 0] and [group, 1].
  GameArrayType a;
  if (AIGroup* group = GetGroupFromValue(argument)) {
    for (int i = 0; i < group->WaypointCount(); i++) a.Add(WaypointValue(group, i));
  }
  return result = GameValue(a);
}

GameValue& CurrentWaypoint(GameValue& result, GameState&, const GameValue& argument) {
  const AIGroup* group = GetGroupFromValue(argument);
  // Without a mission state machine the group has no progress to report, so the answer is -1,
  // which is no valid index.
  const bool running = group && group->GetMissionFSM();
  return result = GameValue(running ? static_cast<float>(group->GetCurrentWaypoint()) : -1.0f);
}

// ---- Getters

// [x, y, 0] of the waypoint; the group element may be anything a group is taken from.
GameValue& WaypointPosition(GameValue& result, GameState& state, const GameValue& argument) {
  // Filled with zeros first, so that each path returns three numbers and a script can index the
  // result without a test. A malformed argument also records an error; a null group or an index
  // out of range gives [0, 0, 0] quietly.
  GameArrayType out;
  out.Add(GameValue(0.0f));
  out.Add(GameValue(0.0f));
  out.Add(GameValue(0.0f));
  const GameArrayType& a = argument.GetArrayConst();
  if (a.Size() != 2 || a[1].GetType() != SCALAR) {
    state.SetError(EvalGen);
    return result = GameValue(out);
  }
  const AIGroup* group = GetGroupFromValue(a[0]);
  const int index = RoundedInt(a[1].GetScalar());
  if (group && index >= 0 && index < group->WaypointCount()) {
    const Vector3& at = group->GetWaypoint(index).position;
    out[0] = GameValue(at.x);
    // The script's second coordinate is the engine's z, as y is the height there. A record at x
    // 1700, y 35, z 1500 reads as [1700, 1500, 0].
    out[1] = GameValue(at.z);
  }
  return result = GameValue(out);
}

// These small functions exist so that a table can be given to NameGetter and NameSetter as a
// template argument. Naming the same function in both rows of a field makes the names read and the
// names accepted agree.
const ValueNameEntry* TypeNames() { return GetEnumNames(ArcadeWaypointType{}); }
// The enum names do not follow the script's words: the script's combat mode uses the Semaphore
// table, while its behaviour uses the table of the enum called CombatMode. Swapping the two would
// still compile.
const ValueNameEntry* CombatModeNames() { return GetEnumNames(Semaphore{}); }
const ValueNameEntry* FormationNames() { return GetEnumNames(Formation{}); }
const ValueNameEntry* SpeedNames() { return GetEnumNames(SpeedMode{}); }
const ValueNameEntry* BehaviourNames() { return GetEnumNames(CombatMode{}); }
const ValueNameEntry* ShowNames() { return GetEnumNames(AWPShow{}); }

// One getter for all fields stored as int32_t and shown by name. The row chooses field and table:
// with type and TypeNames the stored number is looked up among the waypoint types. Both are fixed
// at compile time, so each instance has the plain signature the rows need.
template <int32_t WaypointInfo::*Field, const ValueNameEntry* (*Names)()>
GameValue& NameGetter(GameValue& result, GameState& state, const GameValue& argument) {
  AIGroup* group = nullptr;
  int index = -1;
  const GroupWaypoint* w = WaypointOf(state, argument, group, index);
  return result = w ? GameValue(RStringCT(FindEnumName(Names(), w->*Field).CStr())) : StringValue("");
}

// The counterpart for text fields, which need no table. No waypoint and an empty text both answer
// with an empty string.
template <RStringCT WaypointInfo::*Field>
GameValue& TextGetter(GameValue& result, GameState& state, const GameValue& argument) {
  AIGroup* group = nullptr;
  int index = -1;
  const GroupWaypoint* w = WaypointOf(state, argument, group, index);
  return result = w ? GameValue(w->*Field) : StringValue("");
}

// The array has two elements even when no waypoint is found, so a script may read both without
// testing the size.
GameValue& WaypointStatements(GameValue& result, GameState& state, const GameValue& argument) {
  AIGroup* group = nullptr;
  int index = -1;
  const GroupWaypoint* w = WaypointOf(state, argument, group, index);
  GameArrayType a;
  a.Add(w ? GameValue(w->expCond) : StringValue(""));
  a.Add(w ? GameValue(w->expActiv) : StringValue(""));
  return result = GameValue(a);
}

GameValue& WaypointTimeout(GameValue& result, GameState& state, const GameValue& argument) {
  AIGroup* group = nullptr;
  int index = -1;
  const GroupWaypoint* w = WaypointOf(state, argument, group, index);
  GameArrayType a;
  a.Add(GameValue(w ? w->timeoutMin : 0.0f));
  a.Add(GameValue(w ? w->timeoutMid : 0.0f));
  a.Add(GameValue(w ? w->timeoutMax : 0.0f));
  return result = GameValue(a);
}

GameValue& WaypointHousePosition(GameValue& result, GameState& state, const GameValue& argument) {
  AIGroup* group = nullptr;
  int index = -1;
  const GroupWaypoint* w = WaypointOf(state, argument, group, index);
  // The default is -1 because 0 can be a real house position.
  return result = GameValue(w ? static_cast<float>(w->housePos) : -1.0f);
}

GameValue& WaypointCompletionRadius(GameValue& result, GameState& state, const GameValue& argument) {
  AIGroup* group = nullptr;
  int index = -1;
  const GroupWaypoint* w = WaypointOf(state, argument, group, index);
  return result = GameValue(w ? w->completitionRadius : 0.0f);
}

GameValue& WaypointAttachedVehicle(GameValue& result, GameState& state, const GameValue& argument) {
  AIGroup* group = nullptr;
  int index = -1;
  const GroupWaypoint* w = WaypointOf(state, argument, group, index);
  const AutoArray<SoftLink<Object>>& vehicles = GAIModuleTables().vehiclesMap;
  // The stored id is an index into the vehicles map, and both bounds are tested because -1 stands
  // for no vehicle and the map here may be shorter than the id requires. A link whose object is
  // gone gives null, and the command then answers with a null object.
  Object* vehicle = w && w->id >= 0 && w->id < vehicles.Size() ? vehicles[w->id].GetLink() : nullptr;
  return result = CreateGameObject(vehicle);
}

GameValue& WaypointAttachedObject(GameValue& result, GameState& state, const GameValue& argument) {
  AIGroup* group = nullptr;
  int index = -1;
  const GroupWaypoint* w = WaypointOf(state, argument, group, index);
  Object* object = nullptr;
  // An idObject of 0 means that nothing is attached, so the landscape is not asked. This is also
  // why attaching the number 0 with "waypointAttachObject" clears the link.
  if (w && w->idObject != 0 && TheLandscape) object = TheLandscape->StaticObjectLink(ObjectId(w->idObject)).GetLink();
  return result = CreateGameObject(object);
}

// The flag for a waypoint, the number 0 for a value that names none.
GameValue& WaypointVisible(GameValue& result, GameState& state, const GameValue& argument) {
  AIGroup* group = nullptr;
  int index = -1;
  const GroupWaypoint* w = WaypointOf(state, argument, group, index);
  // The two branches differ in type, BOOL or SCALAR, which is why the row declares BOOL_SCALAR as
  // the result.
  return result = w ? GameValue(w->visible) : GameValue(0.0f);
}

// ---- Setters (each tells the session once the record has changed)

// Runs `edit(waypoint, group, index)` on the waypoint the value names; the session hears of the
// change when the edit reports one.
template <typename Edit>
void EditWaypoint(GameState& state, const GameValue& left, Edit&& edit) {
  AIGroup* group = nullptr;
  int index = -1;
  GroupWaypoint* w = WaypointOf(state, left, group, index);
  // The edit runs only when a waypoint was found, so checks written inside an edit record no error
  // of their own for a missing waypoint. An edit that returns false must leave the record
  // untouched, because nobody is told of it.
  if (w && edit(*w, group, index)) SendUpdate(group, index);
}

// One setter for all named fields. The lookup comes before the assignment, so an unknown name
// leaves the old number in place and returns false, which also stops the update from being sent.
template <int32_t WaypointInfo::*Field, const ValueNameEntry* (*Names)()>
GameValue& NameSetter(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  EditWaypoint(state, left, [&](GroupWaypoint& w, AIGroup* group, int index) {
    const int value = FindEnumValue(Names(), right.GetString());
    if (value == kEnumValueNotFound) return false;
    w.*Field = value;
    // Only the instance for the type field tells the group; for the other fields the comparison is
    // false. The call comes after the assignment, so the group finds the new type. It is made for
    // whichever waypoint was edited, unlike in MoveWaypoint, where it depends on the current
    // index.
    if (Field == &WaypointInfo::type && group->GetMissionFSM()) group->OnWaypointChanged(index);
    return true;
  });
  return result;
}

// Text is stored as given, an empty string included, and so the edit always reports a change.
template <RStringCT WaypointInfo::*Field>
GameValue& TextSetter(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  EditWaypoint(state, left, [&](GroupWaypoint& w, AIGroup*, int) {
    w.*Field = right.GetString();
    return true;
  });
  return result;
}

// The waypoint moved to [centre, radius]; the group works on it anew when it is its current one.
void MoveWaypoint(GameState& state, const GameValue& left, const GameArrayType& a) {
  EditWaypoint(state, left, [&](GroupWaypoint& w, AIGroup* group, int index) {
    // Two elements are required here, while AddWaypoint also takes a third. The test must precede
    // PlacedPosition, which reads both elements unchecked.
    if (!CheckArraySize(state, a, 2)) return false;
    Vector3 position;
    float radius = 0.0f;
    if (!PlacedPosition(state, a, position, radius)) return false;
    // Written only after the argument has passed, so a refused move leaves both position and
    // radius alone. The radius is kept as given beside the point already drawn from it.
    w.position = position;
    w.placement = radius;
    // The current waypoint is the one the group is acting on, so it must learn that the target has
    // moved. Moving a later waypoint needs no call, because its position will be read when the
    // group gets there.
    if (group->GetMissionFSM() && group->GetCurrentWaypoint() == index) group->OnWaypointChanged(index);
    return true;
  });
}

GameValue& SetWaypointPosition(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  MoveWaypoint(state, left, right.GetArrayConst());
  return result;
}

GameValue& SetWPPos(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  GameArrayType a;
  a.Add(right);
  // Wraps the position as [position, 0] so that MoveWaypoint can serve both commands. The radius
  // of 0 turns the random placement off, and it also overwrites a placement radius the waypoint
  // had before.
  a.Add(GameValue(0.0f));
  MoveWaypoint(state, left, a);
  return result;
}

GameValue& SetWaypointStatements(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  EditWaypoint(state, left, [&](GroupWaypoint& w, AIGroup*, int) {
    const GameArrayType& a = right.GetArrayConst();
    // Both elements are checked before either is stored, so a wrong second element cannot leave a
    // new condition beside the old activation statement.
    if (!CheckArraySize(state, a, 2) || !CheckGameValueType(state, a[0], STRING) ||
        !CheckGameValueType(state, a[1], STRING)) {
      return false;
    }
    w.expCond = a[0].GetString();
    w.expActiv = a[1].GetString();
    // Compiles the texts just stored, so it must follow both assignments; before them, it would
    // work on the old statements.
    w.CompileExpressions();
    return true;
  });
  return result;
}

GameValue& SetWaypointTimeout(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  EditWaypoint(state, left, [&](GroupWaypoint& w, AIGroup*, int) {
    const GameArrayType& a = right.GetArrayConst();
    if (!CheckArraySize(state, a, 3)) return false;
    // A separate pass before the writes: all three values are replaced together or not at all.
    // They are stored in the order given, without sorting.
    for (int i = 0; i < 3; i++) {
      if (!CheckGameValueType(state, a[i], SCALAR)) return false;
    }
    w.timeoutMin = a[0].GetScalar();
    w.timeoutMid = a[1].GetScalar();
    w.timeoutMax = a[2].GetScalar();
    return true;
  });
  return result;
}

GameValue& SetWaypointHousePosition(GameValue& result, GameState& state, const GameValue& left,
                                    const GameValue& right) {
  EditWaypoint(state, left, [&](GroupWaypoint& w, AIGroup*, int) {
    // Rounded to a whole number: 2.4 gives 2. NaN gives -1, the value the getter also reports for
    // a value that names no waypoint.
    w.housePos = RoundedInt(right.GetScalar());
    return true;
  });
  return result;
}

GameValue& SetWaypointCompletionRadius(GameValue& result, GameState& state, const GameValue& left,
                                       const GameValue& right) {
  EditWaypoint(state, left, [&](GroupWaypoint& w, AIGroup*, int) {
    // Stored as a float without rounding, so fractions of a metre survive.
    w.completitionRadius = right.GetScalar();
    return true;
  });
  return result;
}

GameValue& SetWaypointVisible(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  EditWaypoint(state, left, [&](GroupWaypoint& w, AIGroup*, int) {
    // A BOOL going in, and a BOOL coming back from the getter as long as the value names a
    // waypoint.
    w.visible = right.GetBool();
    return true;
  });
  return result;
}

// The vehicle's mission id (its index in the vehicles map), -1 for none.
GameValue& WaypointAttachVehicle(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  EditWaypoint(state, left, [&](GroupWaypoint& w, AIGroup*, int) {
    if (!CheckGameValueType(state, right, OBJECT)) return false;
    const Object* vehicle = GetObjectFromValue(right);
    const AutoArray<SoftLink<Object>>& vehicles = GAIModuleTables().vehiclesMap;
    int id = -1;
    // The test for a null vehicle matters: a link in the map whose object is gone is null as well
    // and would otherwise match it. The loop ends at the first match, since id is no longer
    // negative. A null vehicle or one missing from the map leaves -1, which detaches; with the
    // vehicle at entry 3 the id becomes 3.
    for (int i = 0; vehicle && i < vehicles.Size() && id < 0; i++) {
      if (vehicles[i].GetLink() == vehicle) id = i;
    }
    w.id = id;
    return true;
  });
  return result;
}

// A static object's id, or the id of the object given (a null object changes nothing).
GameValue& WaypointAttachObject(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  EditWaypoint(state, left, [&](GroupWaypoint& w, AIGroup*, int) {
    // The row accepts SCALAR or OBJECT, so the type decides here. A number is rounded and stored
    // without looking the object up; a missing object shows only when the attached object is read.
    if (right.GetType() == SCALAR) {
      w.idObject = RoundedInt(right.GetScalar());
      return true;
    }
    const Object* object = GetObjectFromValue(right);
    if (!object) return false;
    w.idObject = object->GetObjectId().Value();
    return true;
  });
  return result;
}

// ---- The chain and the group's progress

// group addWaypoint [centre, radius] or [centre, radius, index]: a MOVE waypoint appended, or
// inserted before the index; the new waypoint [group, index], [grpNull, -1] when none is made.
GameValue& AddWaypoint(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  // The answer for the refusals below. A wrong array size is the exception and returns an empty
  // value along with its error.
  result = WaypointValue(nullptr, -1);
  AIGroup* group = GetGroupFromValue(left);
  if (!group) return result;
  const GameArrayType& a = right.GetArrayConst();
  if (a.Size() != 2 && a.Size() != 3) {
    WaypointDimError(state, a.Size(), 3);
    return result = GameValue();
  }
  int index = -1;
  if (a.Size() == 3) {
    // Checked before the position is placed, so a wrong index type creates nothing and draws no
    // random position.
    if (!CheckGameValueType(state, a[2], SCALAR)) return result;
    index = RoundedInt(a[2].GetScalar());
  }
  Vector3 position;
  float radius = 0.0f;
  if (!PlacedPosition(state, a, position, radius)) return result;
  GroupWaypoint waypoint;
  // The waypoint gets an id from the group, apart from its index, which can shift when others are
  // inserted or deleted.
  waypoint.idWP = group->NextWaypointId();
  waypoint.position = position;
  waypoint.placement = radius;
  waypoint.type = ACMOVE;
  waypoint.showWP = ShowEasy;
  waypoint.visible = true;
  // The count before the insertion is also the index an appended waypoint will get. With three
  // waypoints, index 1 inserts before the second one; index 5, index 3 or no index at all appends
  // at 3.
  int at = group->WaypointCount();
  if (index < 0 || index >= at) {
    group->AddWaypoint(waypoint);
  } else {
    // InsertWaypoint reports where the waypoint ended up, and that place is used from here on for
    // the result and the message.
    at = group->InsertWaypoint(index, waypoint);
  }
  if (group->GetMissionFSM()) group->OnWaypointChanged(at);
  result = WaypointValue(group, at);
  // Sent last, and read back from the group instead of from the local variable, so the others
  // receive the record as the group holds it after OnWaypointChanged.
  GetNetworkManager()->WaypointCreate(group, at, group->GetWaypoint(at));
  return result;
}

GameValue& DeleteWaypoint(GameValue& result, GameState& state, const GameValue& argument) {
  const GameArrayType& a = argument.GetArrayConst();
  // The group element must be a GROUP here, while "waypointPosition" takes whatever a group can be
  // found from. The size test comes first, so the elements may then be read.
  if (!CheckArraySize(state, a, 2) || !CheckGameValueType(state, a[0], GROUP) ||
      !CheckGameValueType(state, a[1], SCALAR)) {
    return result;
  }
  AIGroup* group = GetGroupFromValue(a[0]);
  // Deletion needs a running mission state machine; for a group without one the command does
  // nothing.
  if (!group || !group->GetMissionFSM()) return result;
  const int index = RoundedInt(a[1].GetScalar());
  if (index < 0 || index >= group->WaypointCount()) return result;
  // Must come before the removal: the message carries the record at this index, and afterwards the
  // index would name the following waypoint or none at all.
  GetNetworkManager()->WaypointDelete(group, index, group->GetWaypoint(index));
  group->DeleteWaypoint(index);
  return result;
}

// target copyWaypoints source.
GameValue& CopyWaypoints(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  AIGroup* target = GetGroupFromValue(left);
  AIGroup* source = GetGroupFromValue(right);
  if (!target || !source) return result;
  // Either group missing ends the command above, so both are valid here. The copy is made on this
  // machine first, and the message then names the two groups instead of sending their waypoints
  // one by one.
  target->CopyWaypoints(*source);
  GetNetworkManager()->WaypointsCopy(target, source);
  return result;
}

GameValue& SetCurrentWaypoint(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  AIGroup* group = GetGroupFromValue(left);
  AIGroup* owner = nullptr;
  int index = -1;
  // The waypoint must belong to the very group it is set for. An index from another group's list
  // could be in range here and still mean a different place, so a foreign waypoint is ignored
  // quietly.
  if (!group || !WaypointOf(state, right, owner, index) || owner != group) return result;
  group->SetCurrentWaypoint(index, true);
  return result;
}

// A count, not a flag: two locks need two unlocks.
GameValue& LockWaypoint(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (AIGroup* group = GetGroupFromValue(left)) group->SetLocksWP(group->GetLocksWP() + (right.GetBool() ? 1 : -1));
  return result;
}

// ---- Synchronisations

// [group, index] with those element types (DIM or TYPE recorded otherwise).
bool IsWaypointShape(GameState& state, const GameValue& value) {
  // The type test has to precede GetArrayConst, and the size test below has to precede the
  // elements. Each failed test ends the check, so one value records at most one error.
  if (!CheckGameValueType(state, value, ARRAY)) return false;
  const GameArrayType& a = value.GetArrayConst();
  return CheckArraySize(state, a, 2) && CheckGameValueType(state, a[0], GROUP) &&
         CheckGameValueType(state, a[1], SCALAR);
}

// Run over the whole list before any link is touched, so a malformed last element leaves all
// existing links standing. An empty list passes; the synchronise commands then only undo the old
// links.
bool AllWaypointShapes(GameState& state, const GameArrayType& list) {
  for (int i = 0; i < list.Size(); i++) {
    if (!IsWaypointShape(state, list[i])) return false;
  }
  return true;
}

// The waypoint a checked value names, null for a null group or an index out of range.
GroupWaypoint* ResolvedWaypoint(const GameValue& value, AIGroup*& group, int& index) {
  group = nullptr;
  index = -1;
  // Called with a null state, as the shape has been checked already: a waypoint that no longer
  // exists is skipped without an error.
  return GetWaypointFromValue(value, nullptr, group, index);
}

// Room for one more record; past the bound, one report line and no record.
bool RoomForSynchronization(const AIModuleTables& tables) {
  // A record's index is its id, and the commands here empty old records without freeing their
  // slots, so the table only grows with them. The bound therefore limits all links made during a
  // mission and not just those still in force. The highest id given out is kMaxSynchronizationId -
  // 1.
  if (tables.synchronized.Size() < kMaxSynchronizationId) return true;
  LogMessage("Synchronization refused: the mission holds %d synchronizations already", tables.synchronized.Size());
  return false;
}

void RemoveId(AutoArray<int>& ids, int id) {
  for (int i = 0; i < ids.Size(); i++) {
    if (ids[i] == id) {
      // Removes one occurrence and returns at once, as the entries behind it have moved down and
      // the loop index no longer fits.
      ids.Delete(i);
      return;
    }
  }
}

// The first waypoint of the group whose list holds the id loses it and is sent.
void DropFromFirstWaypoint(AIGroup* group, int id) {
  // A record names the group but not the waypoint, so the other end is found by searching the
  // group's lists for the id. A null group, left by a link whose group is gone, ends the loop
  // before it starts.
  for (int w = 0; group && w < group->WaypointCount(); w++) {
    AutoArray<int>& ids = group->Waypoint(w).synchronizations;
    bool holds = false;
    for (int i = 0; i < ids.Size() && !holds; i++) holds = ids[i] == id;
    if (holds) {
      RemoveId(ids, id);
      // Sent after the removal, so the others receive the shortened list.
      SendUpdate(group, w);
      return;
    }
  }
}

void AddGroupEntry(SynchronizedItem& record, AIGroup* group) {
  SynchronizedGroup entry;
  entry.group = group;
  // A new link starts active for each party in it.
  entry.active = true;
  record.groups.Add(entry);
}

// [group, index] synchronizeWaypoint [waypoint, ...]: the waypoint's earlier links to other
// waypoints that it made itself are undone on both ends (links to triggers stay), then one
// record per listed waypoint links the two.
GameValue& SynchronizeWaypoint(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  const GameArrayType& list = right.GetArrayConst();
  if (!IsWaypointShape(state, left) || !AllWaypointShapes(state, list)) return result;
  AIGroup* group = nullptr;
  int index = -1;
  if (!ResolvedWaypoint(left, group, index)) return result;
  AIModuleTables& tables = GAIModuleTables();
  // A copy on purpose: the loop removes ids from the live list, which would make an index into
  // that list skip entries.
  const AutoArray<int> old = group->GetWaypoint(index).synchronizations;
  for (int k = 0; k < old.Size(); k++) {
    const int s = old[k];
    // An id that is not in this machine's table cannot be followed, so it is left in the list as
    // it is.
    if (s < 0 || s >= tables.synchronized.Size()) continue;
    SynchronizedItem& record = tables.synchronized[s];
    // One sensor marks a link with a trigger. Such links belong to SynchronizeTrigger and are kept
    // here.
    if (record.sensors.Size() == 1) continue;
    // Relies on the order used below when a record is made: the listed waypoint's group is entry 0
    // and the group giving the command is entry 1. A record already emptied has fewer than two
    // entries and is skipped as well.
    if (record.groups.Size() < 2 || record.groups[1].group.GetLink() != group) continue;
    // This end must lose the id first. When both waypoints are in the same group, the search in
    // the next step would otherwise stop at this waypoint if it comes first, and the other end
    // would keep the id.
    RemoveId(group->Waypoint(index).synchronizations, s);
    DropFromFirstWaypoint(record.groups[0].group.GetLink(), s);
    // Only the contents go. Deleting the record would shift the ones behind it, and the ids held
    // by other waypoints and triggers would then point at the wrong links.
    record.groups.Clear();
  }
  for (int i = 0; i < list.Size(); i++) {
    AIGroup* other = nullptr;
    int otherIndex = -1;
    if (!ResolvedWaypoint(list[i], other, otherIndex)) continue;
    // Ends the loop but not the command: links made so far stay, and the final update still goes
    // out.
    if (!RoomForSynchronization(tables)) break;
    // The size before the addition is the index the record gets. With 7 records, linking A's
    // waypoint to one of B and one of C makes 7 = [B, A] and 8 = [C, A]; A's waypoint then holds 7
    // and 8, the other two hold one id each. Repeating the command for B alone empties both and
    // makes 9.
    const int id = tables.synchronized.Size();
    SynchronizedItem record;
    // The order is part of the record's meaning: a later call recognises its own links by the
    // second entry.
    AddGroupEntry(record, other);
    AddGroupEntry(record, group);
    tables.synchronized.Add(record);
    group->Waypoint(index).synchronizations.Add(id);
    other->Waypoint(otherIndex).synchronizations.Add(id);
    // The other end changes once per link and is sent here. The waypoint on the left may change
    // many times and is sent once, after the loop.
    SendUpdate(other, otherIndex);
  }
  // Sent even for an empty list, because the links undone above have changed this waypoint too.
  SendUpdate(group, index);
  return result;
}

// trigger synchronizeTrigger [waypoint, ...]: the trigger's earlier links are undone on both
// ends, then one record per listed waypoint links it with the trigger; the trigger's own list
// becomes the new records.
GameValue& SynchronizeTrigger(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  const GameArrayType& list = right.GetArrayConst();
  // The list is checked before the trigger, so a malformed list records its error even when the
  // left operand is no trigger.
  if (!AllWaypointShapes(state, list)) return result;
  Detector* trigger = DynCast<Detector>(GetObjectFromValue(left));
  if (!trigger) return result;
  AIModuleTables& tables = GAIModuleTables();
  // Goes through the whole table and finds the trigger's records by their sensor, without using
  // the trigger's own list of ids. The index d is at the same time the id that the waypoints hold.
  for (int d = 0; d < tables.synchronized.Size(); d++) {
    SynchronizedItem& record = tables.synchronized[d];
    if (record.sensors.Size() != 1 || record.sensors[0].sensor.GetLink() != trigger) continue;
    record.sensors.Clear();
    // Must run before the groups are cleared, as entry 0 is the only way back to the waypoint that
    // still holds the id.
    if (record.groups.Size() > 0) DropFromFirstWaypoint(record.groups[0].group.GetLink(), d);
    record.groups.Clear();
  }
  // Collected apart and assigned at the end, so the old ids are replaced as a whole.
  AutoArray<int> ids;
  for (int i = 0; i < list.Size(); i++) {
    AIGroup* group = nullptr;
    int index = -1;
    if (!ResolvedWaypoint(list[i], group, index)) continue;
    if (!RoomForSynchronization(tables)) break;
    // As with waypoint links, the id is the index the record is about to get. Such a record has
    // one sensor and one group, and the single sensor is what makes SynchronizeWaypoint leave it
    // alone.
    const int id = tables.synchronized.Size();
    SynchronizedItem record;
    SynchronizedSensor sensor;
    sensor.sensor = SoftLink<Object>(trigger);
    sensor.active = true;
    record.sensors.Add(sensor);
    AddGroupEntry(record, group);
    tables.synchronized.Add(record);
    ids.Add(id);
    group->Waypoint(index).synchronizations.Add(id);
    SendUpdate(group, index);
  }
  // Runs for an empty list too: the trigger then ends up with no ids, in step with the records
  // emptied above. If the table was full, the list holds just the links that were made.
  trigger->Synchronizations() = ids;
  return result;
}

// The same value as the priority of the trigger operators, so both sets of commands bind alike in
// a script expression.
constexpr int kWaypointPriority = 4;

// The named and text getters appear here as template instances, so a new field of those kinds
// needs a row but no new handler. "getWPPos" and "waypointPosition" are two names for one handler.
const FunctionRow kWaypointFunctions[] = {
    {&ARRAY, "waypoints", Waypoints, &OBJECT_GROUP, "group",
     "The group's waypoints, each as [group, index], in order.", "waypoints group player"},
    {&SCALAR, "currentWaypoint", CurrentWaypoint, &GROUP, "group",
     "The index of the waypoint the group works on; -1 for a group without a mission.", "currentWaypoint group player"},
    {&ARRAY, "getWPPos", WaypointPosition, &ARRAY, "waypoint", "The waypoint's position as [x, y, 0].",
     "getWPPos [group player, 1]"},
    {&ARRAY, "waypointPosition", WaypointPosition, &ARRAY, "waypoint", "The waypoint's position as [x, y, 0].",
     "waypointPosition [group player, 1]"},
    {&STRING, "waypointType", NameGetter<&WaypointInfo::type, TypeNames>, &ARRAY, "waypoint", "The waypoint's type.",
     "waypointType [group player, 1]"},
    {&STRING, "waypointCombatMode", NameGetter<&WaypointInfo::combatMode, CombatModeNames>, &ARRAY, "waypoint",
     "The combat mode the waypoint switches to.", "waypointCombatMode [group player, 1]"},
    {&STRING, "waypointFormation", NameGetter<&WaypointInfo::formation, FormationNames>, &ARRAY, "waypoint",
     "The formation the waypoint switches to.", "waypointFormation [group player, 1]"},
    {&STRING, "waypointSpeed", NameGetter<&WaypointInfo::speed, SpeedNames>, &ARRAY, "waypoint",
     "The speed mode the waypoint switches to.", "waypointSpeed [group player, 1]"},
    {&STRING, "waypointBehaviour", NameGetter<&WaypointInfo::combat, BehaviourNames>, &ARRAY, "waypoint",
     "The behaviour the waypoint switches to.", "waypointBehaviour [group player, 1]"},
    {&STRING, "waypointShow", NameGetter<&WaypointInfo::showWP, ShowNames>, &ARRAY, "waypoint",
     "When the waypoint is shown.", "waypointShow [group player, 1]"},
    {&STRING, "waypointDescription", TextGetter<&WaypointInfo::description>, &ARRAY, "waypoint",
     "The waypoint's description.", "waypointDescription [group player, 1]"},
    {&STRING, "waypointScript", TextGetter<&WaypointInfo::script>, &ARRAY, "waypoint",
     "The script of a SCRIPTED waypoint.", "waypointScript [group player, 1]"},
    {&ARRAY, "waypointStatements", WaypointStatements, &ARRAY, "waypoint",
     "The waypoint's condition and activation statements.", "waypointStatements [group player, 1]"},
    {&ARRAY, "waypointTimeout", WaypointTimeout, &ARRAY, "waypoint", "The waypoint's timeout as [min, mid, max].",
     "waypointTimeout [group player, 1]"},
    {&SCALAR, "waypointHousePosition", WaypointHousePosition, &ARRAY, "waypoint",
     "The waypoint's house position; -1 for none.", "waypointHousePosition [group player, 1]"},
    {&SCALAR, "waypointCompletionRadius", WaypointCompletionRadius, &ARRAY, "waypoint",
     "The radius within which the waypoint counts as reached.", "waypointCompletionRadius [group player, 1]"},
    {&OBJECT, "waypointAttachedVehicle", WaypointAttachedVehicle, &ARRAY, "waypoint",
     "The vehicle attached to the waypoint.", "waypointAttachedVehicle [group player, 1]"},
    {&OBJECT, "waypointAttachedObject", WaypointAttachedObject, &ARRAY, "waypoint",
     "The static object attached to the waypoint.", "waypointAttachedObject [group player, 1]"},
    {&BOOL_SCALAR, "waypointVisible", WaypointVisible, &ARRAY, "waypoint",
     "Whether the waypoint is visible (0 for a value that names no waypoint).", "waypointVisible [group player, 1]"},
    {&NOTHING, "deleteWaypoint", DeleteWaypoint, &ARRAY, "waypoint", "Removes the waypoint from its group.",
     "deleteWaypoint [group player, 1]"},
};

// "synchronizeWaypoint" has two rows that differ in the left operand: an ARRAY goes to
// SynchronizeWaypoint, an OBJECT to SynchronizeTrigger, which also serves "synchronizeTrigger".
// The rows hold addresses of types, so the union for "waypointAttachObject" needs the named
// constant kScalarObject and cannot be written in place.
const OperatorRow kWaypointOperators[] = {
    {&NOTHING, "setWaypointPosition", kWaypointPriority, SetWaypointPosition, &ARRAY, &ARRAY, "waypoint", "[centre, radius]",
     "Moves the waypoint to a place within the radius of the centre.",
     "[group player, 1] setWaypointPosition [[1700, 1500], 0]"},
    {&NOTHING, "setWPPos", kWaypointPriority, SetWPPos, &ARRAY, &ARRAY, "waypoint", "position", "Moves the waypoint.",
     "[group player, 1] setWPPos [1700, 1500]"},
    {&NOTHING, "setWaypointType", kWaypointPriority, NameSetter<&WaypointInfo::type, TypeNames>, &ARRAY, &STRING, "waypoint",
     "type", "Sets the waypoint's type.", "[group player, 1] setWaypointType \"CYCLE\""},
    {&NOTHING, "setWaypointCombatMode", kWaypointPriority, NameSetter<&WaypointInfo::combatMode, CombatModeNames>, &ARRAY,
     &STRING, "waypoint", "mode", "Sets the combat mode the waypoint switches to.",
     "[group player, 1] setWaypointCombatMode \"RED\""},
    {&NOTHING, "setWaypointFormation", kWaypointPriority, NameSetter<&WaypointInfo::formation, FormationNames>, &ARRAY,
     &STRING, "waypoint", "formation", "Sets the formation the waypoint switches to.",
     "[group player, 1] setWaypointFormation \"WEDGE\""},
    {&NOTHING, "setWaypointSpeed", kWaypointPriority, NameSetter<&WaypointInfo::speed, SpeedNames>, &ARRAY, &STRING,
     "waypoint", "speed", "Sets the speed mode the waypoint switches to.",
     "[group player, 1] setWaypointSpeed \"FULL\""},
    {&NOTHING, "setWaypointBehaviour", kWaypointPriority, NameSetter<&WaypointInfo::combat, BehaviourNames>, &ARRAY, &STRING,
     "waypoint", "behaviour", "Sets the behaviour the waypoint switches to.",
     "[group player, 1] setWaypointBehaviour \"AWARE\""},
    {&NOTHING, "showWaypoint", kWaypointPriority, NameSetter<&WaypointInfo::showWP, ShowNames>, &ARRAY, &STRING, "waypoint",
     "show", "Sets when the waypoint is shown.", "[group player, 1] showWaypoint \"ALWAYS\""},
    {&NOTHING, "setWaypointDescription", kWaypointPriority, TextSetter<&WaypointInfo::description>, &ARRAY, &STRING,
     "waypoint", "text", "Sets the waypoint's description.", "[group player, 1] setWaypointDescription \"Bridge\""},
    {&NOTHING, "setWaypointScript", kWaypointPriority, TextSetter<&WaypointInfo::script>, &ARRAY, &STRING, "waypoint",
     "script", "Sets the script of a SCRIPTED waypoint.", "[group player, 1] setWaypointScript \"find.sqs\""},
    {&NOTHING, "setWaypointStatements", kWaypointPriority, SetWaypointStatements, &ARRAY, &ARRAY, "waypoint",
     "[condition, statements]", "Sets the waypoint's condition and activation statements.",
     "[group player, 1] setWaypointStatements [\"true\", \"hint 'here'\"]"},
    {&NOTHING, "setWaypointTimeout", kWaypointPriority, SetWaypointTimeout, &ARRAY, &ARRAY, "waypoint", "[min, mid, max]",
     "Sets the waypoint's timeout.", "[group player, 1] setWaypointTimeout [5, 10, 15]"},
    {&NOTHING, "setWaypointHousePosition", kWaypointPriority, SetWaypointHousePosition, &ARRAY, &SCALAR, "waypoint",
     "position", "Sets the waypoint's house position.", "[group player, 1] setWaypointHousePosition 2"},
    {&NOTHING, "setWaypointCompletionRadius", kWaypointPriority, SetWaypointCompletionRadius, &ARRAY, &SCALAR, "waypoint",
     "radius", "Sets the radius within which the waypoint counts as reached.",
     "[group player, 1] setWaypointCompletionRadius 30"},
    {&NOTHING, "waypointAttachVehicle", kWaypointPriority, WaypointAttachVehicle, &ARRAY, &OBJECT, "waypoint", "vehicle",
     "Attaches a vehicle of the mission to the waypoint.", "[group player, 1] waypointAttachVehicle truck1"},
    {&NOTHING, "waypointAttachObject", kWaypointPriority, WaypointAttachObject, &ARRAY, &kScalarObject, "waypoint", "object",
     "Attaches a static object (by its id or itself) to the waypoint.", "[group player, 1] waypointAttachObject 1234"},
    {&NOTHING, "setWaypointVisible", kWaypointPriority, SetWaypointVisible, &ARRAY, &BOOL, "waypoint", "visible",
     "Shows or hides the waypoint.", "[group player, 1] setWaypointVisible false"},
    {&ARRAY, "addWaypoint", kWaypointPriority, AddWaypoint, &GROUP, &ARRAY, "group", "[centre, radius, index]",
     "Adds a MOVE waypoint placed within the radius of the centre, before the index when one is given; returns it "
     "as [group, index].",
     "group player addWaypoint [[1700, 1500], 20]"},
    {&NOTHING, "copyWaypoints", kWaypointPriority, CopyWaypoints, &GROUP, &GROUP, "target", "source",
     "Replaces the target's waypoints with copies of the source's.", "group player copyWaypoints group leaderOne"},
    {&NOTHING, "setCurrentWaypoint", kWaypointPriority, SetCurrentWaypoint, &GROUP, &ARRAY, "group", "waypoint",
     "Makes the group go on at one of its own waypoints.", "group player setCurrentWaypoint [group player, 2]"},
    {&NOTHING, "lockWp", kWaypointPriority, LockWaypoint, &OBJECT_GROUP, &BOOL, "group", "locked",
     "Adds (true) or removes (false) a lock that keeps the group at its completed waypoint.",
     "group player lockWp true"},
    {&NOTHING, "synchronizeWaypoint", kWaypointPriority, SynchronizeWaypoint, &ARRAY, &ARRAY, "waypoint", "waypoints",
     "Synchronises the waypoint with the waypoints, in place of the links it made before.",
     "[group player, 1] synchronizeWaypoint [[group leaderOne, 2]]"},
    {&NOTHING, "synchronizeWaypoint", kWaypointPriority, SynchronizeTrigger, &OBJECT, &ARRAY, "trigger", "waypoints",
     "Synchronises the trigger with the waypoints, in place of its earlier links.",
     "trigger synchronizeWaypoint [[group player, 1]]"},
    {&NOTHING, "synchronizeTrigger", kWaypointPriority, SynchronizeTrigger, &OBJECT, &ARRAY, "trigger", "waypoints",
     "Synchronises the trigger with the waypoints, in place of its earlier links.",
     "trigger synchronizeTrigger [[group player, 1]]"},
};

}  // namespace

CommandRows WaypointCommandRows() {
  // Both tables have static storage, so the caller may keep these pointers. The counts are taken
  // from the arrays themselves and follow when a row is added.
  return {nullptr, 0, kWaypointFunctions, RowCount(kWaypointFunctions), kWaypointOperators,
          RowCount(kWaypointOperators)};
}
