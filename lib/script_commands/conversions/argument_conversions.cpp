/*
 * Script values become positions, vectors, colours, waypoints and units here, with shape and
 * element types checked before anything is read. Most converters take an optional game state: with
 * one, a wrong size or type is reported as a script error, and with null the same check fails
 * silently. Script coordinates put height last while Vector3 keeps it in the middle, so the order
 * is swapped on the way in. The world position is built on the position above the surface, and the
 * unit list on the single unit lookup.
 */
#include "script_commands/conversions/argument_conversions.hpp"

#include <cmath>
#include <string>

#include "core/math/color.hpp"
#include "core/math/vector3.hpp"
#include "entity/object.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_group.hpp"
#include "script_commands/game_data_object.hpp"
#include "entity/entity.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "terrain/landscape.hpp"

namespace {

// Without a landscape the surface counts as 0, so heights above it and world heights are the same.
float SurfaceAt(float x, float z) { return TheLandscape ? TheLandscape->SurfaceYAboveWater(x, z) : 0.0f; }

// A null state means a silent check; the caller still fails.
void DimError(GameState* state, int count, int expected) {
  if (state) {
    state->SetError(EvalDim, {RStringCT(std::to_string(count).c_str()), RStringCT(std::to_string(expected).c_str())});
  }
}

// The first of `count` elements that is not a number gives TYPE; false then.
bool AllNumbers(const GameArrayType& a, int count, GameState* state) {
  // The caller has to check the size first, as the array is read up to count without a test.
  for (int i = 0; i < count; i++) {
    if (a[i].GetType() != SCALAR) {
      if (state) state->TypeError(SCALAR, a[i].GetType());
      return false;
    }
  }
  return true;
}

// Non-arrays give their bad-conversion line and count as empty; an empty value is empty.
const GameArrayType& ArrayOf(const GameValue& value) { return value.GetArrayConst(); }

}  // namespace

bool GetPosAGLFromValue(const GameValue& value, GameState* state, Vector3& position) {
  if (const Object* object = GetObjectFromValue(value)) {
    position = object->Position();
    // Turns the world height into height above ground or water: 120 over a surface at 100 gives
    // 20.
    position[1] -= SurfaceAt(position.x, position.z);
    return true;
  }
  const GameArrayType& a = ArrayOf(value);
  // Two elements are accepted too, although the error names 3 as the expected size.
  if (a.Size() < 2 || a.Size() > 3) {
    DimError(state, a.Size(), 3);
    return false;
  }
  if (!AllNumbers(a, a.Size(), state)) return false;
  // [10, 20, 5] becomes (10, 5, 20); without a third element the height is 0, which means on the
  // surface.
  position = Vector3(a[0].GetScalar(), a.Size() == 3 ? a[2].GetScalar() : 0.0f, a[1].GetScalar());
  return true;
}

bool GetWorldPosFromValue(GameState* state, Vector3& position, const GameValue& value) {
  if (!GetPosAGLFromValue(value, state, position)) return false;
  // Uses the x and z just written by the call above. For an object this adds back the surface
  // height taken off there, 20 + 100 = 120.
  position[1] += SurfaceAt(position.x, position.z);
  return true;
}

bool GetWorldPosFromValueSilent(Vector3& position, const GameValue& value) {
  return GetWorldPosFromValue(nullptr, position, value);
}

// For directions and the like: exactly three numbers, no objects, and no surface height added.
bool GetVector3FromValue(const GameValue& value, GameState* state, Vector3& vector) {
  const GameArrayType& a = ArrayOf(value);
  if (a.Size() != 3) {
    DimError(state, a.Size(), 3);
    return false;
  }
  if (!AllNumbers(a, 3, state)) return false;
  vector = Vector3(a[0].GetScalar(), a[2].GetScalar(), a[1].GetScalar());
  return true;
}

bool GetColorFromValue(const GameValue& value, GameState& state, PackedColor& color) {
  const GameArrayType& a = ArrayOf(value);
  if (a.Size() != 4) {
    DimError(&state, a.Size(), 4);
    return false;
  }
  if (!AllNumbers(a, 4, &state)) return false;
  // Packing keeps 8 bits per channel, so components are stored in steps and may come back slightly
  // changed.
  color = PackedColor(Color(a[0].GetScalar(), a[1].GetScalar(), a[2].GetScalar(), a[3].GetScalar()));
  return true;
}

// Replaces whatever the array held with red, green, blue and alpha in that order; a channel of 51
// gives 0.2.
void PackedColorToArray(GameArrayType& array, PackedColor color) {
  array.Clear();
  for (uint8_t channel : {color.R8(), color.G8(), color.B8(), color.A8()}) {
    array.Add(GameValue(static_cast<float>(channel) / 255.0f));
  }
}

// The group and index outputs are written only on success. Wrong sizes and types are reported, but
// a null group or an index out of range just gives null.
GroupWaypoint* GetWaypointFromValue(const GameValue& value, GameState* state, AIGroup*& group, int& index) {
  const GameArrayType& a = ArrayOf(value);
  if (a.Size() != 2) {
    DimError(state, a.Size(), 2);
    return nullptr;
  }
  if (a[0].GetType() != GROUP) {
    if (state) state->TypeError(GROUP, a[0].GetType());
    return nullptr;
  }
  if (a[1].GetType() != SCALAR) {
    if (state) state->TypeError(SCALAR, a[1].GetType());
    return nullptr;
  }
  AIGroup* owner = GetGroupFromValue(a[0]);
  const float i = std::nearbyint(a[1].GetScalar());
  // The negated test also refuses NaN. With 2 waypoints, 1.4 means waypoint 1, while 1.5 rounds to
  // 2 and is refused.
  if (!owner || !(i >= 0.0f) || i >= static_cast<float>(owner->WaypointCount())) return nullptr;
  group = owner;
  index = static_cast<int>(i);
  return &owner->Waypoint(index);
}

// A vehicle gives the unit commanding it, so a vehicle and its commander can lead to the same
// unit.
AIUnit* GetUnitFromValue(const GameValue& value) {
  const auto* entity = dynamic_cast<const Entity*>(GetObjectFromValue(value));
  AIBrain* brain = entity ? entity->CommanderUnit() : nullptr;
  return brain ? brain->AsUnit() : nullptr;
}

// A null result and an empty list go together: a group is returned only when at least one of its
// units is listed.
AIGroup* GetUnitsAndGroupFromValue(const GameValue& value, AutoArray<AIUnit*>& units) {
  units.Clear();
  if (value.GetType() == OBJECT) {
    AIUnit* unit = GetUnitFromValue(value);
    AIGroup* group = unit ? unit->GetGroup() : nullptr;
    if (!group) return nullptr;
    units.Add(unit);
    return group;
  }
  if (value.GetType() != ARRAY) return nullptr;
  AIGroup* group = nullptr;
  const GameArrayType& array = value.GetArrayConst();
  for (int i = 0; i < array.Size(); i++) {
    AIUnit* unit = GetUnitFromValue(array[i]);
    if (!unit || !unit->GetGroup()) continue;
    // The first unit with a group decides for the whole array, and units of other groups are
    // passed over. With a1 and a2 in one group and b1 in another, [b1, a1, a2] lists only b1.
    if (!group) group = unit->GetGroup();
    if (unit->GetGroup() != group) continue;
    bool listed = false;
    // Keeps a unit from being listed twice, for example when the array names both a vehicle and
    // its commander.
    for (int k = 0; k < units.Size() && !listed; k++) listed = units[k] == unit;
    if (!listed) units.Add(unit);
  }
  return group;
}
