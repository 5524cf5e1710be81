// Script commands over triggers and the effects that triggers and waypoints share:
// "createTrigger" and "createGuardedPoint", the trigger setters ("setTriggerArea",
// "setTriggerActivation", "setTriggerTimeout", "setTriggerStatements", "setTriggerText",
// "setTriggerType", "triggerAttachObject", "triggerAttachVehicle"), their getters
// ("triggerArea", "triggerActivation", "triggerTimeout", "triggerStatements", "triggerText",
// "triggerType", "triggerAttachedVehicle", "triggerActivated", "list") and the effect setters
// ("setEffectCondition", "setSoundEffect", "setMusicEffect", "setTitleEffect").
//
// A value that is not a trigger is no error: setters leave it alone, getters give their empty
// answer. A malformed argument records DIM or TYPE and changes nothing. Only createTrigger
// tells other machines (it announces the new entity); the setters change this machine's
// trigger alone.

#include <cmath>

#include "config/strings/enum_names.hpp"
#include "mission/arcade_enums.hpp"
#include "mission/arcade_template.hpp"
#include "model/lod_shape.hpp"
#include "net/network_manager.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_kinds.hpp"
#include "script/values/game_value.hpp"
#include "script_commands/conversions/argument_conversions.hpp"
#include "script_commands/game_data_object.hpp"
#include "script_commands/game_data_side.hpp"
#include "script_commands/objects/script_world_services.hpp"
#include "script_commands/tables/command_rows.hpp"
#include "script_commands/tables/type_unions.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/triggers/detector.hpp"
#include "terrain/landscape.hpp"

namespace trigger_commands {
namespace {

// Turns script values into calls on Detector objects and back. A handler with an array operand
// validates it first, then resolves the object through TriggerOf or EffectsOf, and writes last, so
// a refused argument leaves the trigger as it was. Getters and setters share enum tables and
// element order, which lets an array read from one trigger be passed to the matching setter of
// another. Guarded points and target ages go to the AI centres of the sides instead. The two row
// tables near the end bind script names to handlers, and TriggerCommandRows hands them out.
constexpr float kDegreesPerRadian = 57.295776f;
constexpr int kTriggerOperatorPriority = 4;

// Null for a value that holds no Detector, whether it is a null object or a vehicle. Callers test
// this pointer and need no separate type test, which is how a wrong object becomes a quiet no-op.
Detector* TriggerOf(const GameValue& value) { return DynCast<Detector>(GetObjectFromValue(value)); }

// The array getters set this first, so an early return still answers with the ARRAY type their
// rows declare.
GameValue EmptyArray() { return GameValue(GameArrayType()); }

// The array operand when it has `count` elements of the given types (DIM or TYPE recorded for
// the first that fails, in element order); null otherwise.
const GameArrayType* CheckedArray(GameState& state, const GameValue& value, std::initializer_list<GameType> types) {
  // Held by reference: the pointer returned below points into the operand, so it may be used only
  // while that operand lives. The handlers use it within their own call.
  const GameArrayType& a = value.GetArrayConst();
  // The number of listed types is also the size required: {STRING, STRING, BOOL} asks for three
  // elements. Testing the size first keeps a[i++] below inside the array.
  if (!CheckArraySize(state, a, static_cast<int>(types.size()))) return nullptr;
  int i = 0;
  for (const GameType& type : types) {
    if (!CheckGameValueType(state, a[i++], type)) return nullptr;
  }
  return &a;
}

// A position operand: an object's position, or [x, y] / [x, y, z] with z above the ground;
// the height then is the surface's (roads included, never below the water) at x, y.
bool GroundPosition(const GameValue& value, Vector3& position) {
  if (value.GetType() == OBJECT) {
    Object* object = GetObjectFromValue(value);
    if (!object) return false;
    position = object->Position();
  } else if (!GetWorldPosFromValueSilent(position, value)) {
    // Refused quietly: neither this function nor the conversion is given a state, so the callers
    // return without recording an error for a bad position.
    return false;
  }
  // Replaces the height whatever its source. An object at height 200 over a surface at 35 gives
  // 35, and a z given in the array has no effect while a landscape exists. The y axis points up in
  // Vector3, so the script's x and y are position.x and position.z. Without a landscape the height
  // found above is kept.
  if (TheLandscape) position.y = TheLandscape->RoadSurfaceYAboveWaterXZ(position.x, position.z);
  return true;
}

// The effects record of a trigger (OBJECT) or of a waypoint [group, index] (ARRAY); TYPE for
// any other value.
ArcadeEffects* EffectsOf(GameState& state, const GameValue& value) {
  // The pointer returned leads into the trigger or waypoint itself, so an assignment by a setter
  // changes the live record and nothing has to be written back. An object that is no trigger gives
  // null without an error; only a value of neither type reaches the TypeError below.
  if (value.GetType() == OBJECT) {
    Detector* trigger = TriggerOf(value);
    return trigger ? &trigger->Effects() : nullptr;
  }
  if (value.GetType() == ARRAY) {
    AIGroup* group = nullptr;
    int index = -1;
    GroupWaypoint* waypoint = GetWaypointFromValue(value, &state, group, index);
    return waypoint ? &waypoint->effects : nullptr;
  }
  state.TypeError(OBJECT | ARRAY, value.GetType());
  return nullptr;
}

// ---- Creation

GameValue& CreateTrigger(GameValue& result, GameState& state, const GameValue& argument) {
  // Set before the first check, so that each early return below answers with a null object instead
  // of whatever the result held.
  result = CreateGameObject(nullptr);
  const GameArrayType& a = argument.GetArrayConst();
  if (!CheckArraySize(state, a, 2) || !CheckGameValueType(state, a[0], STRING)) return result;
  Vector3 position;
  if (!GroundPosition(a[1], position)) return result;
  const RStringCT name = a[0].GetString();
  if (name.IsEmpty()) return result;
  Ref<EntityType> type = VehicleTypes().New(name.CStr());
  if (!type) return result;
  // The Ref keeps the new entity alive while the raw pointer taken from it is used in the steps
  // below.
  Ref<Entity> made = GScriptWorld().CreateEntity(type.GetRef());
  Entity* entity = made.GetRef();
  if (!entity) return result;
  // Moves the entity by its shape's bounding centre. The offset can be added without turning it,
  // because the orientation set below is that of the world axes (forward along z, up along y). A
  // different orientation would need the offset rotated first.
  if (LODShape* shape = entity->GetShape()) position += shape->BoundingCenter();
  Matrix4P transform;
  transform.SetDirectionAndUp(Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 1.0f, 0.0f));
  transform.SetPosition(position);
  // The transform has to be complete before the next steps: the world and then the network are
  // given the entity itself, and they should find it at its final place.
  entity->SetTransform(transform);
  GScriptWorld().AddSimulated(entity);
  // Announced in mission mode 0 only. In the other modes the entity is still simulated, listed and
  // returned, on this machine alone.
  if (GScriptWorld().MissionMode() == 0) GetNetworkManager()->CreateVehicle(entity, 6, RStringCT(), -1);
  // The table takes a link to the entity, as the simulation has it already. The entry is added at
  // the end of sensorsMap, so the indices of earlier entries stay as they are.
  GAIModuleTables().sensorsMap.Add(SoftLink<Object>(entity));
  result = CreateGameObject(entity);
  return result;
}

// Finds one point from three sources and adds it to the side's centre. The static id decides
// first, the vehicle counts only when the id is negative, and the given position remains when the
// chosen source yields no object. With [east, [0, 0], 12, objNull] the point is that of static
// object 12 if it is found, otherwise [0, 0].
GameValue& CreateGuardedPoint(GameValue& result, GameState& state, const GameValue& argument) {
  const GameArrayType& a = argument.GetArrayConst();
  if (!CheckArraySize(state, a, 4) || !CheckGameValueType(state, a[0], SIDE)) return result;
  Vector3 position;
  // The position must be valid even when an object will replace it below: a bad one ends the
  // command before the id and the vehicle are looked at.
  if (!GroundPosition(a[1], position)) return result;
  if (!CheckGameValueType(state, a[2], SCALAR) || !CheckGameValueType(state, a[3], OBJECT)) return result;
  // A side without a centre has nobody to guard the point, so the command ends quietly.
  AICenter* center = GScriptWorld().CenterOf(GetSideFromValue(a[0]));
  if (!center) return result;
  // Rounds to the nearest whole number, halves away from zero: 11.6 gives 12, -0.4 gives 0 and so
  // still names a static object, -0.5 gives -1 and turns to the vehicle.
  const int idStatic = static_cast<int>(std::lround(a[2].GetScalar()));
  if (idStatic >= 0) {
    if (TheLandscape) {
      // An id that resolves to no object leaves the grounded position in place; the vehicle is not
      // tried then. An object's position is taken with its own height, without the surface
      // adjustment of GroundPosition.
      if (Object* object = TheLandscape->StaticObjectLink(ObjectId(idStatic)).GetLink()) position = object->Position();
    }
  } else if (EntityAI* entity = DynCast<EntityAI>(GetObjectFromValue(a[3]))) {
    position = entity->Position();
  }
  // The centre is given coordinates and not the object, so a vehicle that drives off later does
  // not take the guarded point with it.
  center->AddGuardingPoint(position);
  return result;
}

// The ages (s) of the names setTargetAge takes; any other name is 0.
float TargetAgeSeconds(const char* name) {
  // Minutes are turned into seconds here: "15 MIN" is 15 * 60 = 900. "UNKNOWN" shares the 7200 of
  // "120 MIN", so the two have the same effect.
  static const struct {
    const char* name;
    float seconds;
  } kAges[] = {{"ACTUAL", 0.0f},     {"5 MIN", 300.0f},   {"10 MIN", 600.0f},   {"15 MIN", 900.0f},
               {"30 MIN", 1800.0f},  {"60 MIN", 3600.0f}, {"120 MIN", 7200.0f}, {"UNKNOWN", 7200.0f}};
  // Compared without regard to case but otherwise in full: "10 min" gives 600, while "10MIN"
  // without the space matches nothing and falls through to 0, the same as "ACTUAL".
  for (const auto& age : kAges) {
    if (CompareNoCase(name, age.name) == 0) return age.seconds;
  }
  return 0.0f;
}

// Hands the same entity and age to the centre of each of the four sides, the entity's own side
// included. An unlisted age name is no error; it counts as a fresh sighting.
GameValue& SetTargetAge(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  EntityAI* entity = DynCast<EntityAI>(GetObjectFromValue(left));
  if (!entity) return result;
  const float age = TargetAgeSeconds(right.GetString().CStr());
  for (const int side : {TWest, TEast, TGuerrila, TCivilian}) {
    // A mission need not have a centre for each side, so a missing one is skipped and the loop
    // goes on.
    if (AICenter* center = GScriptWorld().CenterOf(side)) center->AddKnownTarget(entity, age);
  }
  return result;
}

// ---- Getters

GameValue& TriggerArea(GameValue& result, GameState&, const GameValue& argument) {
  result = EmptyArray();
  const Detector* t = TriggerOf(argument);
  if (!t) return result;
  GameArrayType a;
  a.Add(GameValue(t->A()));
  a.Add(GameValue(t->B()));
  // The trigger gives its direction as sine and cosine, so the angle is rebuilt with atan2 and
  // turned into degrees (180 / pi is about 57.2958). The result lies between -180 and 180: sine -1
  // with cosine 0 gives -90, not 270. A script should not expect to read back the very number it
  // set.
  a.Add(GameValue(std::atan2(t->SinAngle(), t->CosAngle()) * kDegreesPerRadian));
  a.Add(GameValue(t->IsRectangular()));
  result = GameValue(a);
  return result;
}

GameValue& TriggerActivation(GameValue& result, GameState&, const GameValue& argument) {
  result = EmptyArray();
  const Detector* t = TriggerOf(argument);
  if (!t) return result;
  GameArrayType a;
  // The name comes from the same table in which SetTriggerActivation looks names up, so what is
  // read here is accepted there.
  a.Add(GameValue(RStringCT(FindEnumName(GetEnumNames(ArcadeSensorActivation{}), t->GetActivationBy()).CStr())));
  a.Add(GameValue(
      RStringCT(FindEnumName(GetEnumNames(ArcadeSensorActivationType{}), t->GetActivationKind()).CStr())));
  a.Add(GameValue(t->IsRepeating()));
  result = GameValue(a);
  return result;
}

GameValue& TriggerTimeout(GameValue& result, GameState&, const GameValue& argument) {
  result = EmptyArray();
  const Detector* t = TriggerOf(argument);
  if (!t) return result;
  // GetTimeout fills all three through references; the zeros only give them a defined start.
  float min = 0.0f, mid = 0.0f, max = 0.0f;
  t->GetTimeout(min, mid, max);
  GameArrayType a;
  a.Add(GameValue(min));
  a.Add(GameValue(mid));
  a.Add(GameValue(max));
  a.Add(GameValue(t->IsInterruptable()));
  result = GameValue(a);
  return result;
}

// Returns the statements as text, in the order SetTriggerStatements takes them. Nothing is
// evaluated here.
GameValue& TriggerStatements(GameValue& result, GameState&, const GameValue& argument) {
  result = EmptyArray();
  const Detector* t = TriggerOf(argument);
  if (!t) return result;
  GameArrayType a;
  a.Add(GameValue(t->GetCondition()));
  a.Add(GameValue(t->GetActivationStatement()));
  a.Add(GameValue(t->GetDeactivationStatement()));
  result = GameValue(a);
  return result;
}

// An empty string is the answer both for a value that is no trigger and for a trigger without
// text; a script cannot tell the two apart from this command.
GameValue& TriggerText(GameValue& result, GameState&, const GameValue& argument) {
  const Detector* t = TriggerOf(argument);
  result = GameValue(t ? t->GetText() : RStringCT());
  return result;
}

GameValue& TriggerType(GameValue& result, GameState&, const GameValue& argument) {
  const Detector* t = TriggerOf(argument);
  result = GameValue(t ? RStringCT(FindEnumName(GetEnumNames(ArcadeSensorType{}), t->GetAction()).CStr()) : RStringCT());
  return result;
}

GameValue& TriggerAttachedVehicle(GameValue& result, GameState&, const GameValue& argument) {
  const Detector* t = TriggerOf(argument);
  result = CreateGameObject(t ? t->GetAttachedVehicle() : nullptr);
  return result;
}

// The null test comes first and stops the evaluation, so a value that is no trigger answers false.
GameValue& TriggerActivated(GameValue& result, GameState&, const GameValue& argument) {
  const Detector* t = TriggerOf(argument);
  result = GameValue(t != nullptr && t->IsActive());
  return result;
}

// The objects of the trigger's last check, as an array of objects; an empty array for a value
// that is no trigger.
GameValue& List(GameValue& result, GameState&, const GameValue& argument) {
  GameArrayType a;
  if (const Detector* t = TriggerOf(argument)) {
    // Copies the entries into a new array. A later check of the trigger does not change an array
    // that a script already holds.
    for (int i = 0; i < t->ThisListCount(); i++) a.Add(CreateGameObject(t->ThisListItem(i)));
  }
  result = GameValue(a);
  return result;
}

// ---- Setters

GameValue& SetTriggerArea(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  // The argument is checked before the trigger is resolved, so a malformed array records its error
  // even when the left operand is no trigger. SetTriggerTimeout and SetTriggerStatements keep the
  // same order.
  const GameArrayType* a = CheckedArray(state, right, {SCALAR, SCALAR, SCALAR, BOOL});
  Detector* t = TriggerOf(left);
  if (a && t) t->SetArea((*a)[0].GetScalar(), (*a)[1].GetScalar(), (*a)[2].GetScalar(), (*a)[3].GetBool());
  return result;
}

// A name of a trigger table: its value, or kEnumValueNotFound with nothing changed.
int TableValue(const ValueNameEntry* table, const GameValue& name) {
  return FindEnumValue(table, name.GetString());
}

GameValue& SetTriggerActivation(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  const GameArrayType* a = CheckedArray(state, right, {STRING, STRING, BOOL});
  Detector* t = TriggerOf(left);
  if (!a || !t) return result;
  // Both names are looked up before anything is set, so one bad name cannot leave the trigger with
  // half of the new activation.
  const int by = TableValue(GetEnumNames(ArcadeSensorActivation{}), (*a)[0]);
  const int type = TableValue(GetEnumNames(ArcadeSensorActivationType{}), (*a)[1]);
  // A name outside the tables is refused: the trigger keeps a setting it can test.
  if (by == kEnumValueNotFound || type == kEnumValueNotFound) return result;
  t->SetActivation(by, type, (*a)[2].GetBool());
  return result;
}

GameValue& SetTriggerTimeout(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  const GameArrayType* a = CheckedArray(state, right, {SCALAR, SCALAR, SCALAR, BOOL});
  Detector* t = TriggerOf(left);
  if (a && t) t->SetTimeout((*a)[0].GetScalar(), (*a)[1].GetScalar(), (*a)[2].GetScalar(), (*a)[3].GetBool());
  return result;
}

GameValue& SetTriggerStatements(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  const GameArrayType* a = CheckedArray(state, right, {STRING, STRING, STRING});
  Detector* t = TriggerOf(left);
  if (a && t) t->SetStatements((*a)[0].GetString(), (*a)[1].GetString(), (*a)[2].GetString());
  return result;
}

GameValue& SetTriggerText(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (Detector* t = TriggerOf(left)) t->SetText(right.GetString());
  return result;
}

// An unknown type name is dropped without an error and the trigger keeps its action, so a misspelt
// name shows up only through "triggerType".
GameValue& SetTriggerType(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  Detector* t = TriggerOf(left);
  const int action = TableValue(GetEnumNames(ArcadeSensorType{}), right);
  if (t && action != kEnumValueNotFound) t->SetAction(action);
  return result;
}

GameValue& TriggerAttachObject(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  // The script number is rounded to a whole id, halves away from zero: 1233.7 attaches object
  // 1234.
  if (Detector* t = TriggerOf(left)) t->AttachStatic(static_cast<int>(std::lround(right.GetScalar())));
  return result;
}

// Accepts two sizes, which CheckedArray cannot express: an empty array detaches, one element
// attaches. The sizes are therefore tested by hand.
GameValue& TriggerAttachVehicle(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  const GameArrayType& a = right.GetArrayConst();
  if (a.Size() > 1) {
    // Called for its error alone: with more than one element the size is wrong already, and 1 is
    // reported as the size expected.
    CheckArraySize(state, a, 1);
    return result;
  }
  if (a.Size() == 1 && !CheckGameValueType(state, a[0], OBJECT)) return result;
  Detector* t = TriggerOf(left);
  if (!t) return result;
  // Null is passed for [] and also for an element that holds no EntityAI, so [objNull] works like
  // [].
  t->AttachVehicle(a.Size() == 1 ? DynCast<EntityAI>(GetObjectFromValue(a[0])) : nullptr);
  return result;
}

// ---- Effects

GameValue& SetEffectCondition(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  // The left operand may be a trigger or a [group, index] waypoint. EffectsOf settles which, and
  // the text is stored as given.
  if (ArcadeEffects* e = EffectsOf(state, left)) e->condition = right.GetString();
  return result;
}

GameValue& SetSoundEffect(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  const GameArrayType* a = CheckedArray(state, right, {STRING, STRING, STRING, STRING});
  // Returning here also means that a bad array and a bad left operand together record only the
  // array's error, as EffectsOf has not run yet.
  if (!a) return result;
  if (ArcadeEffects* e = EffectsOf(state, left)) {
    e->sound = (*a)[0].GetString();
    e->voice = (*a)[1].GetString();
    e->soundEnv = (*a)[2].GetString();
    e->soundDet = (*a)[3].GetString();
  }
  return result;
}

GameValue& SetMusicEffect(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  if (ArcadeEffects* e = EffectsOf(state, left)) e->track = right.GetString();
  return result;
}

GameValue& SetTitleEffect(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  const GameArrayType* a = CheckedArray(state, right, {STRING, STRING, STRING});
  if (!a) return result;
  // Type and effect come from two different tables, and both must be found before the record is
  // touched. ["TEXT", "PLAIN DOWN", "Hello"] sets all three fields; with an unknown effect name
  // the old title stays whole.
  const int type = TableValue(GetEnumNames(TitleType{}), (*a)[0]);
  const int effect = TableValue(GetEnumNames(TitEffectName{}), (*a)[1]);
  if (type == kEnumValueNotFound || effect == kEnumValueNotFound) return result;
  if (ArcadeEffects* e = EffectsOf(state, left)) {
    e->titleType = type;
    e->titleEffect = effect;
    e->title = (*a)[2].GetString();
  }
  return result;
}

}  // namespace
}  // namespace trigger_commands

namespace trigger_commands {
namespace {

// A short alias that keeps the operator rows below readable. All of them share this one priority,
// so changing it changes how each of these operators binds.
constexpr int P = kTriggerOperatorPriority;

// A row gives the result type, the script name, the handler, the operand type, the operand's name,
// a description and an example. Types are given by address, so they must be objects that live as
// long as the table.
const FunctionRow kTriggerFunctions[] = {
    {&OBJECT, "createTrigger", CreateTrigger, &ARRAY, "[type, position]",
     "Creates a trigger of the given class at the position.",
     "_trigger = createTrigger [\"EmptyDetector\", getPos player]"},
    {&NOTHING, "createGuardedPoint", CreateGuardedPoint, &ARRAY, "[side, position, idStatic, vehicle]",
     "Adds a point the side's AI guards: a static object's position, a vehicle's, or the position given.",
     "createGuardedPoint [east, [0, 0], 12, objNull]"},
    {&ARRAY, "triggerArea", TriggerArea, &OBJECT, "trigger", "Returns the trigger's area as [a, b, angle, rectangle].",
     "_area = triggerArea trigger"},
    {&ARRAY, "triggerActivation", TriggerActivation, &OBJECT, "trigger",
     "Returns the trigger's activation as [by, type, repeating].", "_activation = triggerActivation trigger"},
    {&ARRAY, "triggerTimeout", TriggerTimeout, &OBJECT, "trigger",
     "Returns the trigger's countdown as [min, mid, max, interruptable].", "_timeout = triggerTimeout trigger"},
    {&ARRAY, "triggerStatements", TriggerStatements, &OBJECT, "trigger",
     "Returns the trigger's statements as [condition, activation, deactivation].",
     "_statements = triggerStatements trigger"},
    {&STRING, "triggerText", TriggerText, &OBJECT, "trigger", "Returns the trigger's text.",
     "_text = triggerText trigger"},
    {&STRING, "triggerType", TriggerType, &OBJECT, "trigger", "Returns the trigger's type.",
     "_type = triggerType trigger"},
    {&OBJECT, "triggerAttachedVehicle", TriggerAttachedVehicle, &OBJECT, "trigger",
     "Returns the vehicle the trigger is attached to.", "_vehicle = triggerAttachedVehicle trigger"},
    {&BOOL, "triggerActivated", TriggerActivated, &OBJECT, "trigger", "Whether the trigger has been activated.",
     "triggerActivated trigger"},
    {&ARRAY, "list", List, &OBJECT, "trigger", "Returns the objects that caused the trigger's last result.",
     "_list = list trigger"},
};

// Operator rows add the priority and a second operand. Handlers read their operands by the types
// declared here, for example GetArrayConst on an ARRAY without a test. Widening a type in a row
// therefore needs a handler that tests it, as EffectsOf does for OBJECT_ARRAY.
const OperatorRow kTriggerOperators[] = {
    {&NOTHING, "setTargetAge", P, SetTargetAge, &OBJECT, &STRING, "object", "age",
     "Makes every side know the object as if seen that long ago (\"ACTUAL\", \"5 MIN\", \"10 MIN\", \"15 MIN\", "
     "\"30 MIN\", \"60 MIN\", \"120 MIN\" or \"UNKNOWN\"); a side that knows it already keeps what it knows.",
     "tank1 setTargetAge \"10 MIN\""},
    {&NOTHING, "setTriggerArea", P, SetTriggerArea, &OBJECT, &ARRAY, "trigger", "[a, b, angle, rectangle]",
     "Sets the trigger's area: half axes a and b in metres, the angle in degrees.",
     "trigger setTriggerArea [100, 50, 45, false]"},
    {&NOTHING, "setTriggerActivation", P, SetTriggerActivation, &OBJECT, &ARRAY, "trigger", "[by, type, repeating]",
     "Sets who activates the trigger and how.", "trigger setTriggerActivation [\"WEST\", \"EAST D\", true]"},
    {&NOTHING, "setTriggerTimeout", P, SetTriggerTimeout, &OBJECT, &ARRAY, "trigger",
     "[min, mid, max, interruptable]", "Sets the trigger's countdown.", "trigger setTriggerTimeout [5, 10, 7, false]"},
    {&NOTHING, "setTriggerStatements", P, SetTriggerStatements, &OBJECT, &ARRAY, "trigger",
     "[condition, activation, deactivation]", "Sets the trigger's condition, activation and deactivation statements.",
     "trigger setTriggerStatements [\"this\", \"hint \\\"on\\\"\", \"hint \\\"off\\\"\"]"},
    {&NOTHING, "setTriggerText", P, SetTriggerText, &OBJECT, &STRING, "trigger", "text", "Sets the trigger's text.",
     "trigger setTriggerText \"Call in\""},
    {&NOTHING, "setTriggerType", P, SetTriggerType, &OBJECT, &STRING, "trigger", "type", "Sets the trigger's type.",
     "trigger setTriggerType \"END1\""},
    {&NOTHING, "triggerAttachObject", P, TriggerAttachObject, &OBJECT, &SCALAR, "trigger", "objectId",
     "Attaches a static object to the trigger: it then activates by that object.", "trigger triggerAttachObject 1234"},
    {&NOTHING, "triggerAttachVehicle", P, TriggerAttachVehicle, &OBJECT, &ARRAY, "trigger", "[] or [vehicle]",
     "Attaches a vehicle to the trigger; [] detaches it.", "trigger triggerAttachVehicle [player]"},
    {&NOTHING, "setEffectCondition", P, SetEffectCondition, &OBJECT_ARRAY, &STRING, "trigger", "statement",
     "Sets the condition on which the effects of a trigger or waypoint start.",
     "trigger setEffectCondition \"alive player\""},
    {&NOTHING, "setSoundEffect", P, SetSoundEffect, &OBJECT_ARRAY, &ARRAY, "trigger", "[sound, voice, soundEnv, soundDet]",
     "Sets the sound effects of a trigger or waypoint.", "trigger setSoundEffect [\"Alarm\", \"\", \"\", \"\"]"},
    {&NOTHING, "setMusicEffect", P, SetMusicEffect, &OBJECT_ARRAY, &STRING, "trigger", "track",
     "Sets the music track of a trigger or waypoint.", "trigger setMusicEffect \"Track1\""},
    {&NOTHING, "setTitleEffect", P, SetTitleEffect, &OBJECT_ARRAY, &ARRAY, "trigger", "[type, effect, text]",
     "Sets the title effect of a trigger or waypoint.",
     "trigger setTitleEffect [\"TEXT\", \"PLAIN DOWN\", \"Hello\"]"},
};

}  // namespace
}  // namespace trigger_commands

// The first pair is empty because there are no rows of that kind here. The pointers stay valid
// after the return, since both tables have static storage.
CommandRows TriggerCommandRows() {
  using namespace trigger_commands;
  return {nullptr, 0, kTriggerFunctions, RowCount(kTriggerFunctions), kTriggerOperators, RowCount(kTriggerOperators)};
}
