/*
 * Lets scripts change the icons and marker settings that a group keeps in its GroupMarkers. Each
 * handler looks up the group first and does nothing for a null one. Those with an array operand
 * then check its items, report one of the wrong type to the GameState, and call a changing method
 * of the markers only when all items have been read, so a refused command leaves the markers as
 * they were. RegisterGroupIconCommands ties the handlers to their names and operand types, and the
 * handlers rely on those types when they read the right operand untested.
 */
#include "script_commands/group_icon_commands.hpp"

#include <algorithm>

#include "script/evaluator/game_state.hpp"
#include "script_commands/engine_value_types.hpp"
#include "script_commands/game_data_group.hpp"
#include "sim/ai/group/ai_group.hpp"

namespace {

// Scripts give colours in 0 .. 1; the markers keep them in 0 .. 255.
constexpr float kScriptColourScale = 255.0f;

// An optional [x, y] offset at a[at]; false (with the type reported) for anything else there.
bool ReadIconOffset(GameState& state, const GameArrayType& a, int at, float& x, float& y) {
  // Set before the checks, because a left-out offset is valid and means [0, 0].
  x = y = 0.0f;
  if (a.Size() <= at) return true;
  if (a[at].GetType() != ARRAY) {
    state.TypeError(ARRAY, a[at].GetType());
    return false;
  }
  const GameArrayType& offset = a[at].GetArrayConst();
  // The size is tested first, so items 0 and 1 are read only when both are there.
  if (offset.Size() != 2 || offset[0].GetType() != SCALAR || offset[1].GetType() != SCALAR) {
    state.SetError(EvalDim, {RStringCT(offset.Size() < 2 ? "<2" : ">2"), RStringCT("2")});
    return false;
  }
  x = offset[0].GetScalar();
  y = offset[1].GetScalar();
  return true;
}

// A script colour [r, g, b, a] in 0 .. 1 as the markers' 0 .. 255; false (reported) otherwise.
bool ReadIconColour(GameState& state, const GameValue& value, float (&colour)[4]) {
  if (value.GetType() != ARRAY) {
    state.TypeError(ARRAY, value.GetType());
    return false;
  }
  const GameArrayType& c = value.GetArrayConst();
  if (c.Size() != 4) {
    state.SetError(EvalDim, {RStringCT(c.Size() < 4 ? "<4" : ">4"), RStringCT("4")});
    return false;
  }
  // Items are written as they are checked, so a wrong third item leaves the first two already
  // changed. The caller passes its own copy and drops it on false.
  for (int i = 0; i < 4; i++) {
    if (c[i].GetType() != SCALAR) {
      state.TypeError(SCALAR, c[i].GetType());
      return false;
    }
    // Clamped before scaling: 0.5 becomes 127.5, while 1.5 is cut to 1 and becomes 255.
    colour[i] = std::clamp(c[i].GetScalar(), 0.0f, 1.0f) * kScriptColourScale;
  }
  return true;
}

// The item at a[at] when it has the type; false (reported) for another type, true with nothing
// read when the array is shorter.
bool HasItemOfType(GameState& state, const GameArrayType& a, int at, const GameType& type) {
  // A missing item gives false with no error set, so callers test the size themselves before
  // asking for an optional item.
  if (a.Size() <= at) return false;
  if (a[at].GetType() != type) {
    state.TypeError(type, a[at].GetType());
    return false;
  }
  return true;
}

GameValue& AddGroupIcon(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  // Stands until an icon is added, so the script gets -1 for a null group and for refused
  // arguments.
  result = -1.0f;
  AIGroup* group = GetGroupFromValue(left);
  const GameArrayType& a = right.GetArrayConst();
  // A null group ends the command before the array is looked at, so bad items raise no error then.
  if (!group || !HasItemOfType(state, a, 0, STRING)) return result;
  float x = 0.0f;
  float y = 0.0f;
  if (!ReadIconOffset(state, a, 1, x, y)) return result;
  result = static_cast<float>(group->GetMarkers().AddIcon(a[0].GetString(), x, y));
  return result;
}

GameValue& SetGroupIcon(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  AIGroup* group = GetGroupFromValue(left);
  const GameArrayType& a = right.GetArrayConst();
  if (!group || !HasItemOfType(state, a, 0, SCALAR) || !HasItemOfType(state, a, 1, STRING)) return result;
  float x = 0.0f;
  float y = 0.0f;
  // With the offset left out, x and y are 0: the icon's old offset is replaced, not kept.
  if (!ReadIconOffset(state, a, 2, x, y)) return result;
  group->GetMarkers().SetIcon(static_cast<int>(a[0].GetScalar()), a[1].GetString(), x, y);
  return result;
}

GameValue& RemoveGroupIcon(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  // The id arrives as a script number and loses its fraction in the cast: 2.9 asks for icon 2.
  if (AIGroup* group = GetGroupFromValue(left)) group->GetMarkers().RemoveIcon(static_cast<int>(right.GetScalar()));
  return result;
}

GameValue& SetGroupIconParams(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  AIGroup* group = GetGroupFromValue(left);
  if (!group) return result;
  const GameArrayType& a = right.GetArrayConst();
  GroupMarkers& markers = group->GetMarkers();
  float marker[4];
  float waypoint[4];
  // Both colours start as copies of the current ones. The marker colour is then replaced by the
  // required first item; the waypoint colour goes back unchanged when there is no sixth item.
  std::copy(markers.MarkerColour(), markers.MarkerColour() + 4, marker);
  std::copy(markers.WaypointColour(), markers.WaypointColour() + 4, waypoint);
  // Reported here because HasItemOfType says nothing about a missing item.
  if (a.Size() < 2) {
    state.SetError(EvalDim, {RStringCT("<2"), RStringCT("2")});
    return result;
  }
  if (!ReadIconColour(state, a[0], marker) || !HasItemOfType(state, a, 1, STRING)) return result;
  const RStringCT text = a[1].GetString();
  float scale = markers.Scale();
  bool showIcon = markers.ShowIcon();
  bool showWaypoints = markers.ShowWaypoints();
  // The optional items go by position: to give showWaypoints (item 4) a script must also give the
  // scale and showIcon before it.
  if (a.Size() > 2) {
    if (!HasItemOfType(state, a, 2, SCALAR)) return result;
    scale = a[2].GetScalar();
  }
  if (a.Size() > 3) {
    if (!HasItemOfType(state, a, 3, BOOL)) return result;
    showIcon = a[3].GetBool();
  }
  if (a.Size() > 4) {
    if (!HasItemOfType(state, a, 4, BOOL)) return result;
    showWaypoints = a[4].GetBool();
  }
  if (a.Size() > 5 && !ReadIconColour(state, a[5], waypoint)) return result;
  // The only write, made after every given item was accepted: a bad waypoint colour in item 5 also
  // keeps the new text and scale from taking effect.
  markers.SetParams(marker, waypoint, text, scale, showIcon, showWaypoints);
  return result;
}

constexpr int kGroupIconOperatorPriority = 4;

}  // namespace

void RegisterGroupIconCommands(GameState& state) {
  // One operator stands for the whole set, so the four must be added together, and renaming this
  // one means changing the name looked up here.
  if (state.FindOperator("addgroupicon")) return;
  RegisterEngineValueTypes(state);
  state.NewOperator(OperatorCommandRecord(SCALAR, "addGroupIcon", kGroupIconOperatorPriority, AddGroupIcon, GROUP,
                                          ARRAY, "group", "[iconClass, [offsetX, offsetY]]",
                                          "Adds an icon of a cfgGroupIcons class to the group's map marker and "
                                          "returns its id.",
                                          "_id = group player addGroupIcon [\"b_inf\", [0, 0]]"));
  state.NewOperator(OperatorCommandRecord(NOTHING, "setGroupIcon", kGroupIconOperatorPriority, SetGroupIcon, GROUP,
                                          ARRAY, "group", "[id, iconClass, [offsetX, offsetY]]",
                                          "Replaces the class and offset of the group's icon with that id.",
                                          "group player setGroupIcon [_id, \"b_armor\", [0, 0]]"));
  state.NewOperator(OperatorCommandRecord(NOTHING, "removeGroupIcon", kGroupIconOperatorPriority, RemoveGroupIcon,
                                          GROUP, SCALAR, "group", "id", "Removes the group's icon with that id.",
                                          "group player removeGroupIcon _id"));
  state.NewOperator(OperatorCommandRecord(
      NOTHING, "setGroupIconParams", kGroupIconOperatorPriority, SetGroupIconParams, GROUP, ARRAY, "group",
      "[colour, text, scale, showIcon, showWaypoints, waypointColour]",
      "Sets the colour (red, green, blue, alpha of 0 to 1), text, scale and visibility of the group's map marker and "
      "the visibility and colour of its waypoint lines; the items after the text are optional.",
      "group player setGroupIconParams [[1, 0, 0, 1], \"Alpha\", 1, true]"));
}
