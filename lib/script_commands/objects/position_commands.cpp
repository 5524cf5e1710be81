// Position commands: "getPos object" (alias "position") reads [x, y, height above the surface];
// "getPosASL" and "getPosATL" the height of the object's land-contact point above sea level and
// above the terrain; "object setPos [x, y(, z)]" stands the object on the surface under the
// point, z above it; "setPosASL" and "setPosATL" put the land-contact point at the height;
// "a distance b" measures between objects and positions; "object setVehiclePosition [position,
// markers, radius(, special)]" moves an entity as creation places it. A soldier moved out of his
// seat gets out there; the owner of a remote object is asked to move it.

#include <string>

#include "entity/entity.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/conversions/argument_conversions.hpp"
#include "script_commands/game_data_object.hpp"
#include "script_commands/objects/object_placement.hpp"
#include "script_commands/objects/script_world_services.hpp"
#include "script_commands/tables/command_rows.hpp"
#include "script_commands/tables/type_unions.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "terrain/landscape.hpp"

namespace {

// Heights that clear the ground: a requested height above this loses ground contact and rest.
constexpr float kLiftHeight = 0.1f;
// What "distance" gives when a side names nothing.
constexpr float kNoDistance = 1e10f;

float TerrainY(float x, float z) { return TheLandscape ? TheLandscape->SurfaceY(x, z, nullptr, nullptr) : 0.0f; }
float SurfaceY(float x, float z) { return TheLandscape ? TheLandscape->SurfaceYAboveWater(x, z) : 0.0f; }

GameValue ScriptPosition(const Vector3& v) {
  GameArrayType a;
  a.Add(GameValue(v.x));
  a.Add(GameValue(v.z));
  a.Add(GameValue(v.y));
  return GameValue(a);
}

// Objects of the world file (landscape objects and roads) stay where the file put them.
bool Movable(const Object& object) { return object.GetKind() != KindPrimary && object.GetKind() != KindRoad; }

// The world height of the object's land-contact point.
float ReferenceHeight(const Object& object) { return object.Transform().TransformPoint(GetLandContactOffset(object)).y; }

GameValue& GetPos(GameValue& result, GameState&, const GameValue& arg) {
  const Object* object = GetObjectFromValue(arg);
  return result = ScriptPosition(object ? GetObjectPositionAGL(*object, *object->GetVisualState()) : Vector3(0, 0, 0));
}

GameValue& VisiblePosition(GameValue& result, GameState&, const GameValue& arg) {
  const Object* object = GetObjectFromValue(arg);
  return result = ScriptPosition(object ? GetObjectPositionAGL(*object, object->RenderVisualState()) : Vector3(0, 0, 0));
}

GameValue& GetPosASL(GameValue& result, GameState&, const GameValue& arg) {
  const Object* object = GetObjectFromValue(arg);
  if (!object) return result = ScriptPosition(Vector3(0, 0, 0));
  Vector3 at = object->Position();
  at.y = ReferenceHeight(*object);
  return result = ScriptPosition(at);
}

GameValue& GetPosATL(GameValue& result, GameState&, const GameValue& arg) {
  const Object* object = GetObjectFromValue(arg);
  if (!object) return result = ScriptPosition(Vector3(0, 0, 0));
  Vector3 at = object->Position();
  at.y = ReferenceHeight(*object) - TerrainY(at.x, at.z);
  return result = ScriptPosition(at);
}

GameValue& SetPos(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  Object* object = GetObjectFromValue(left);
  Vector3 requested;
  if (!object || !GetPosAGLFromValue(right, &state, requested) || !Movable(*object)) return result;
  Matrix4P moved = object->Transform();
  if (auto* ai = dynamic_cast<EntityAI*>(object)) {
    moved.SetPosition(requested);
    PlaceTransformOnSurface(*object, moved);
    moved.SetPosition(moved.Position() + Vector3(0.0f, requested.y, 0.0f));
    if (requested.y > kLiftHeight) {
      const auto* transport = dynamic_cast<const Transport*>(ai);
      const TransportType* type = transport ? transport->GetTransportType() : nullptr;
      if (!type || type->hasDriver) ai->SetResting(false);
      ai->SetLandContact(0);
    }
  } else {
    moved.SetPosition(Vector3(requested.x,
                              SurfaceY(requested.x, requested.z) + requested.y - ShapeLowestY(object->GetShape()),
                              requested.z));
  }
  ScriptMoveObject(*object, moved);
  return result;
}

// The land-contact point at the world point: the origin goes down along the object's up vector.
void MoveReferenceTo(Object& object, const Vector3& point) {
  Matrix4P moved = object.Transform();
  moved.SetPosition(point - moved.Up() * GetLandContactOffset(object).y);
  if (auto* ai = dynamic_cast<EntityAI*>(&object)) ai->SetResting(false);
  ScriptMoveObject(object, moved);
}

GameValue& SetPosASL(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  Object* object = GetObjectFromValue(left);
  Vector3 point;
  if (!object || !GetVector3FromValue(right, &state, point) || !Movable(*object)) return result;
  MoveReferenceTo(*object, point);
  return result;
}

GameValue& SetPosATL(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  Object* object = GetObjectFromValue(left);
  Vector3 point;
  if (!object || !GetVector3FromValue(right, &state, point) || !Movable(*object)) return result;
  point.y += TerrainY(point.x, point.z);
  MoveReferenceTo(*object, point);
  return result;
}

GameValue& Nothing(GameValue& result, GameState&, const GameValue&, const GameValue&) { return result; }

// One side of "distance": an object's position, or a position value made a world position.
bool DistancePoint(GameState& state, const GameValue& value, Vector3& point) {
  if (value.GetType() == OBJECT) {
    const Object* object = GetObjectFromValue(value);
    if (!object) return false;
    point = object->Position();
    return true;
  }
  return GetWorldPosFromValue(&state, point, value);
}

GameValue& Distance(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  Vector3 a, b;
  if (!DistancePoint(state, left, a) || !DistancePoint(state, right, b)) return result = kNoDistance;
  return result = a.Distance(b);
}

GameValue& SetVehiclePosition(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  auto* entity = dynamic_cast<Entity*>(GetObjectFromValue(left));
  if (!entity) return result;
  const GameArrayType& a = right.GetArrayConst();
  if (a.Size() < 3 || a.Size() > 4) {
    state.SetError(EvalDim, {RStringCT(std::to_string(a.Size()).c_str()), RStringCT("4")});
    return result;
  }
  int special = kPlacementNone;
  if (a.Size() == 4) {
    if (a[3].GetType() != STRING) {
      state.TypeError(STRING, a[3].GetType());
      return result;
    }
    special = FindSpecialPlacement(a[3].GetString().CStr());
  }
  Vector3 position;
  if (!GetPlacementPosition(state, a[0], a[1], a[2], position)) return result;
  const EntityType* type = entity->GetEntityType();
  if (special == kPlacementFly && dynamic_cast<EntityAI*>(entity) && type && type->IsKindOfClass("Air")) {
    position.y += GScriptWorld().MakeAirborne(entity);
  }
  entity->SetPosition(position);
  return result;
}

const FunctionRow kPositionFunctions[] = {
    {&ARRAY, "getPos", GetPos, &OBJECT, "object",
     "The object's position [x, y, z], z the height above the surface (the terrain, or the waves over water).",
     "getPos player"},
    {&ARRAY, "position", GetPos, &OBJECT, "object", "The same as getPos.", "position player"},
    {&ARRAY, "visiblePosition", VisiblePosition, &OBJECT, "object",
     "The position the object is drawn at, in the form of getPos.", "visiblePosition player"},
    {&ARRAY, "getPosASL", GetPosASL, &OBJECT, "object",
     "The object's position with the height of its land contact above sea level.", "getPosASL player"},
    {&ARRAY, "getPosATL", GetPosATL, &OBJECT, "object",
     "The object's position with the height of its land contact above the terrain (water ignored).",
     "getPosATL player"},
};

const OperatorRow kPositionOperators[] = {
    {&NOTHING, "setPos", 4, SetPos, &OBJECT, &ARRAY, "object", "[x, y] or [x, y, z]",
     "Stand the object on the surface under the point, z metres above it.", "player setPos [1200, 900]"},
    {&NOTHING, "setPosASL", 4, SetPosASL, &OBJECT, &ARRAY, "object", "[x, y, z]",
     "Put the object's land contact at the height above sea level.", "player setPosASL [1200, 900, 12]"},
    {&NOTHING, "setPosATL", 4, SetPosATL, &OBJECT, &ARRAY, "object", "[x, y, z]",
     "Put the object's land contact at the height above the terrain.", "player setPosATL [1200, 900, 0]"},
    {&NOTHING, "setPosASL2", 4, Nothing, &OBJECT, &ARRAY, "object", "[x, y, z]", "Does nothing."},
    {&SCALAR, "distance", 4, Distance, &OBJECT_ARRAY, &OBJECT_ARRAY, "object or position", "object or position",
     "The distance in metres between two objects or positions (1e10 when one is nothing).",
     "player distance [1200, 900]"},
    {&NOTHING, "setVehiclePosition", 4, SetVehiclePosition, &OBJECT, &ARRAY, "object",
     "[position, markers, radius] or [position, markers, radius, special]",
     "Move the entity as creation places it: at a random one of the markers or the position, within the radius.",
     "car1 setVehiclePosition [getPos player, [], 10]"},
};

}  // namespace

CommandRows PositionCommandRows() {
  return {nullptr, 0, kPositionFunctions, RowCount(kPositionFunctions), kPositionOperators, RowCount(kPositionOperators)};
}
