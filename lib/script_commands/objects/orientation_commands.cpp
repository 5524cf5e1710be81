// Orientation, velocity and model-space commands: the heading ("getDir", "direction") and
// "setDir" (a pure turn about the vertical, any tilt lost), the direction and up vectors and
// their setters (a direction parallel to the up vector changes nothing), an entity's velocity
// and its forward speed in km/h, and conversions between an object's model space and the world
// with its bounding box, centre and named points. Script vectors are [x, north, up]; only this machine's copy
// changes.

#include <cmath>
#include <string>

#include "core/math/math_utils.hpp"
#include "entity/entity.hpp"
#include "entity/visual_state.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/conversions/argument_conversions.hpp"
#include "script_commands/game_data_object.hpp"
#include "script_commands/objects/object_placement.hpp"
#include "script_commands/tables/command_rows.hpp"
#include "sim/armed/entity_ai.hpp"
#include "terrain/landscape.hpp"

namespace {

constexpr float kDegrees = 57.295776f;
constexpr float kRadians = 0.017453292f;

// [x, north, up] of an engine vector (x, up, north).
GameValue ScriptVector(const Vector3& v) {
  GameArrayType a;
  a.Add(GameValue(v.x));
  a.Add(GameValue(v.z));
  a.Add(GameValue(v.y));
  return GameValue(a);
}

GameValue ZeroScriptVector() { return ScriptVector(Vector3(0.0f, 0.0f, 0.0f)); }

Entity* MovingEntityOf(const GameValue& value) { return DynCast<Entity>(GetObjectFromValue(value)); }

// All three components of the cross product exactly zero.
bool Parallel(const Vector3& a, const Vector3& b) {
  const Vector3 c = a.CrossProduct(b);
  return c.x == 0.0f && c.y == 0.0f && c.z == 0.0f;
}

// A turned armed entity is no longer at rest.
void WakeUp(Object& object) {
  if (auto* entity = DynCast<EntityAI>(&object)) entity->SetResting(false);
}

// An attached object turns relative to its carrier; any other in its current state.
void ApplyOrientation(Object& object, const Matrix3& orientation) {
  if (object.IsAttached()) {
    object.SetAttachOrientation(orientation);
  } else {
    object.SetOrientation(orientation);
  }
  WakeUp(object);
}

GameValue& GetDir(GameValue& result, GameState&, const GameValue& arg) {
  const Object* object = GetObjectFromValue(arg);
  if (!object) return result = GameValue(0.0f);
  const Vector3& dir = object->Orientation().Direction();
  float heading = std::atan2(dir.x, dir.z) * kDegrees;
  if (heading < 0.0f) heading += 360.0f;
  // A heading a rounding below 0 must not come out as 360.
  if (heading >= 360.0f) heading = 0.0f;
  return result = GameValue(heading);
}

GameValue& SetDir(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  Object* object = GetObjectFromValue(left);
  const float angle = right.GetScalar() * kRadians;
  if (!object || !std::isfinite(angle)) return result;
  Matrix3 orientation;
  orientation.SetDirectionAndUp(Vector3(std::sin(angle), 0.0f, std::cos(angle)), Vector3(0.0f, 1.0f, 0.0f));
  if (object->IsAttached()) {
    object->SetAttachOrientation(orientation);
  } else {
    object->SetOrientation(orientation);
    object->ResetVisualStateHistory();
  }
  return result;
}

GameValue& VectorDir(GameValue& result, GameState&, const GameValue& arg) {
  const Object* object = GetObjectFromValue(arg);
  return result = object ? ScriptVector(object->Orientation().Direction()) : ZeroScriptVector();
}

GameValue& VectorUp(GameValue& result, GameState&, const GameValue& arg) {
  const Object* object = GetObjectFromValue(arg);
  return result = object ? ScriptVector(object->Orientation().Up()) : ZeroScriptVector();
}

const Matrix3& CurrentOrientation(const Object& object) {
  return object.IsAttached() ? object.GetAttachOrientation() : object.Orientation();
}

GameValue& SetVectorUp(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  Vector3 up;
  if (!GetVector3FromValue(right, &state, up)) return result;
  Object* object = GetObjectFromValue(left);
  if (!object) return result;
  const Vector3 dir = CurrentOrientation(*object).Direction();
  if (Parallel(dir, up)) return result;
  Matrix3 orientation;
  orientation.SetUpAndDirection(up, dir);
  ApplyOrientation(*object, orientation);
  return result;
}

// The up vector turns about the vertical with the heading; the current state changes also for
// an attached object.
GameValue& SetVectorDir(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  Vector3 dir;
  if (!GetVector3FromValue(right, &state, dir)) return result;
  Object* object = GetObjectFromValue(left);
  if (!object) return result;
  const Matrix3& current = object->Orientation();
  const float turn = AngleDifference(std::atan2(dir.x, dir.z), std::atan2(current.Direction().x, current.Direction().z));
  const Vector3& up = current.Up();
  const float c = std::cos(turn), s = std::sin(turn);
  const Vector3 turnedUp(up.x * c + up.z * s, up.y, -up.x * s + up.z * c);
  if (Parallel(turnedUp, dir)) return result;
  Matrix3 orientation;
  orientation.SetUpAndDirection(turnedUp, dir);
  object->SetOrientation(orientation);
  WakeUp(*object);
  return result;
}

GameValue& SetVectorDirAndUp(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  const GameArrayType& a = right.GetArrayConst();
  if (a.Size() != 2) {
    state.SetError(EvalDim, {RStringCT(std::to_string(a.Size()).c_str()), RStringCT("2")});
    return result;
  }
  for (int i = 0; i < 2; i++) {
    if (a[i].GetType() != ARRAY) {
      state.TypeError(ARRAY, a[i].GetType());
      return result;
    }
  }
  Vector3 dir, up;
  if (!GetVector3FromValue(a[0], &state, dir) || !GetVector3FromValue(a[1], &state, up)) return result;
  Object* object = GetObjectFromValue(left);
  if (!object || Parallel(dir, up)) return result;
  Matrix3 orientation;
  orientation.SetDirectionAndUp(dir, up);
  ApplyOrientation(*object, orientation);
  return result;
}

GameValue& Velocity(GameValue& result, GameState&, const GameValue& arg) {
  const Entity* entity = MovingEntityOf(arg);
  return result = entity ? ScriptVector(entity->Speed()) : ZeroScriptVector();
}

GameValue& Speed(GameValue& result, GameState&, const GameValue& arg) {
  const Entity* entity = MovingEntityOf(arg);
  return result = GameValue(entity ? entity->CurrentState().ModelSpeed().z * 3.6f : 0.0f);
}

GameValue& SetVelocity(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  Entity* entity = MovingEntityOf(left);
  if (!entity) return result;
  Vector3 speed;
  if (GetVector3FromValue(right, &state, speed)) entity->SetSpeed(speed);
  return result;
}

// entity setVelocityTransformation [pos1, pos2, vel1, vel2, dir1, dir2, up1, up2, t]: each pair
// interpolated at t (not clamped); the position as setPosASL puts it, the velocity as setVelocity,
// the orientation unless direction and up come out parallel.
GameValue& SetVelocityTransformation(GameValue& result, GameState& state, const GameValue& left,
                                     const GameValue& right) {
  Entity* entity = MovingEntityOf(left);
  if (!entity || entity->GetKind() == KindPrimary || entity->GetKind() == KindRoad) return result;
  const GameArrayType& a = right.GetArrayConst();
  if (a.Size() != 9) {
    state.SetError(EvalDim, {RStringCT(std::to_string(a.Size()).c_str()), RStringCT("9")});
    return result;
  }
  for (int i = 0; i < 8; i++) {
    if (a[i].GetType() != ARRAY) {
      state.TypeError(ARRAY, a[i].GetType());
      return result;
    }
  }
  Vector3 v[8];
  for (int i = 0; i < 8; i++) {
    if (a[i].GetArrayConst().Size() != 3 || !GetVector3FromValue(a[i], nullptr, v[i])) return result;
  }
  const float t = a[8].GetScalar();
  auto mix = [t](const Vector3& from, const Vector3& to) { return from + (to - from) * t; };
  const Vector3 position = mix(v[0], v[1]), speed = mix(v[2], v[3]), dir = mix(v[4], v[5]), up = mix(v[6], v[7]);
  Matrix4P moved = entity->Transform();
  moved.SetPosition(position - moved.Up() * GetLandContactOffset(*entity).y);
  WakeUp(*entity);
  ScriptMoveObject(*entity, moved);
  entity->SetSpeed(speed);
  if (Parallel(dir, up)) return result;
  Matrix3 orientation;
  orientation.SetDirectionAndUp(dir, up);
  ApplyOrientation(*entity, orientation);
  return result;
}

float SurfaceHeightAt(float x, float z) { return TheLandscape ? TheLandscape->SurfaceYAboveWater(x, z) : 0.0f; }

GameValue& ModelToWorld(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  result = ZeroScriptVector();
  const Object* object = GetObjectFromValue(left);
  Vector3 point;
  if (!object || !GetPosAGLFromValue(right, &state, point)) return result;
  Vector3 world = object->Transform().TransformPoint(point);
  world.y -= SurfaceHeightAt(world.x, world.z);
  return result = ScriptVector(world);
}

GameValue& WorldToModel(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  result = ZeroScriptVector();
  const Object* object = GetObjectFromValue(left);
  Vector3 world;
  if (!object || !GetWorldPosFromValue(&state, world, right)) return result;
  return result = ScriptVector(object->GetVisualState()->GetInvTransform().TransformPoint(world));
}

GameValue& BoundingBox(GameValue& result, GameState&, const GameValue& arg) {
  Vector3 box[2] = {Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f)};
  if (const Object* object = GetObjectFromValue(arg)) object->GetBoundingInfo(*object->GetVisualState(), box, true);
  GameArrayType a;
  a.Add(ScriptVector(box[0]));
  a.Add(ScriptVector(box[1]));
  return result = GameValue(a);
}

GameValue& BoundingCenter(GameValue& result, GameState&, const GameValue& arg) {
  const Object* object = GetObjectFromValue(arg);
  const LODShape* shape = object ? object->GetShape() : nullptr;
  return result = shape ? ScriptVector(shape->BoundingCenter()) : ZeroScriptVector();
}

// The named point of the model's first special level among memory, geometry, fire geometry, land
// contact and hit points, as the drawn state animates it; later levels are not searched.
GameValue& SelectionPosition(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  result = ZeroScriptVector();
  const Object* object = GetObjectFromValue(left);
  const LODShape* shape = object ? object->GetShape() : nullptr;
  if (!shape) return result;
  const int levels[] = {shape->FindMemoryLevel(), shape->FindGeometryLevel(), shape->FindFireGeometryLevel(),
                        shape->FindLandContactLevel(), shape->FindHitpoints()};
  for (int level : levels) {
    if (level < 0) continue;
    const ShapeUsed used = shape->LevelLocked(level);
    const int index = used.GetShape() ? used.GetShape()->PointIndex(right.GetString().CStr()) : -1;
    if (index >= 0) result = ScriptVector(object->AnimatePoint(object->RenderVisualState(), level, index));
    return result;
  }
  return result;
}

const FunctionRow kOrientationFunctions[] = {
    {&SCALAR, "getDir", GetDir, &OBJECT, "object", "The object's heading in degrees (0 north, 90 east).",
     "getDir player"},
    {&SCALAR, "direction", GetDir, &OBJECT, "object", "The object's heading in degrees (0 north, 90 east).",
     "direction player"},
    {&ARRAY, "vectorDir", VectorDir, &OBJECT, "object", "The object's direction vector [x, north, up].",
     "vectorDir player"},
    {&ARRAY, "vectorUp", VectorUp, &OBJECT, "object", "The object's up vector [x, north, up].", "vectorUp player"},
    {&ARRAY, "velocity", Velocity, &OBJECT, "object", "The entity's velocity [x, north, up] in m/s.",
     "velocity car1"},
    {&SCALAR, "speed", Speed, &OBJECT, "object", "The entity's forward speed in km/h (negative backwards).",
     "speed car1"},
    {&ARRAY, "boundingBox", BoundingBox, &OBJECT, "object", "The corners of the object's model box in model space.",
     "boundingBox car1"},
    {&ARRAY, "boundingCenter", BoundingCenter, &OBJECT, "object", "The centre of the object's model in model space.",
     "boundingCenter car1"},
};

const OperatorRow kOrientationOperators[] = {
    {&ARRAY, "selectionPosition", 4, SelectionPosition, &OBJECT, &STRING, "object", "name",
     "The named point of the object's model in model space ([0, 0, 0] when the first special level lacks it).",
     "truck1 selectionPosition \"pilot\""},
    {&NOTHING, "setDir", 4, SetDir, &OBJECT, &SCALAR, "object", "heading",
     "Turns the object to the heading in degrees, upright.", "player setDir 90"},
    {&NOTHING, "setVectorDir", 4, SetVectorDir, &OBJECT, &ARRAY, "object", "[x, north, up]",
     "Turns the object to the direction.", "car1 setVectorDir [0, 1, 0]"},
    {&NOTHING, "setVectorUp", 4, SetVectorUp, &OBJECT, &ARRAY, "object", "[x, north, up]",
     "Tilts the object to the up vector.", "car1 setVectorUp [0, 0, 1]"},
    {&NOTHING, "setVectorDirAndUp", 4, SetVectorDirAndUp, &OBJECT, &ARRAY, "object", "[direction, up]",
     "Turns the object to the direction and up vectors.", "car1 setVectorDirAndUp [[0, 1, 0], [0, 0, 1]]"},
    {&NOTHING, "setVelocityTransformation", 4, SetVelocityTransformation, &OBJECT, &ARRAY, "entity",
     "[pos1, pos2, vel1, vel2, dir1, dir2, up1, up2, t]",
     "Puts the entity where the pairs of positions (ASL), velocities, directions and up vectors take it at t.",
     "car1 setVelocityTransformation [p1, p2, v1, v2, d1, d2, u1, u2, 0.5]"},
    {&NOTHING, "setVelocity", 4, SetVelocity, &OBJECT, &ARRAY, "entity", "[x, north, up]",
     "Sets the entity's velocity in m/s.", "car1 setVelocity [0, 10, 0]"},
    {&ARRAY, "modelToWorld", 4, ModelToWorld, &OBJECT, &ARRAY, "object", "model point",
     "The world position [x, y, height above the surface] of a point of the object's model.",
     "car1 modelToWorld [0, 5, 0]"},
    {&ARRAY, "worldToModel", 4, WorldToModel, &OBJECT, &ARRAY, "object", "position",
     "The point of the object's model space at the position.", "car1 worldToModel getPos player"},
};

}  // namespace

CommandRows OrientationCommandRows() {
  return {nullptr, 0, kOrientationFunctions, RowCount(kOrientationFunctions), kOrientationOperators,
          RowCount(kOrientationOperators)};
}
