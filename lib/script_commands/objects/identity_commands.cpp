// Commands on entities that exist already: their deletion ("deleteVehicle"), how a vehicle
// respawns in a multiplayer session ("respawnVehicle"), their variable names ("setVehicleVarName",
// "vehicleVarName"; no global variable changes), their mission ids ("setVehicleId" writes into
// VehiclesMap, ids 0 to 65,535), hiding ("hideObject", "deleteCollection", "hideBody") and
// attachment ("attachTo" keeps the offset given, or the object's place relative to its target
// when none is, "detach"). All act on this machine's copy.

#include <cmath>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/entity.hpp"
#include "entity/visual_state.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/conversions/argument_conversions.hpp"
#include "net/network_manager.hpp"
#include "script_commands/game_data_object.hpp"
#include "script_commands/objects/object_placement.hpp"
#include "script_commands/objects/script_world_services.hpp"
#include "script_commands/tables/command_rows.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/center/mission_objects.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/vehicles/transport/transport.hpp"

namespace {

// Null when the value holds no object or one that is not an EntityAI, so a caller tests one
// pointer for both cases. The name and id commands use it.
EntityAI* IdentityEntityOf(const GameValue& value) { return DynCast<EntityAI>(GetObjectFromValue(value)); }
// Casts to Entity rather than EntityAI, so deletion and hiding are not limited to armed entities;
// other objects give null and the command does nothing.
Entity* HiddenEntityOf(const GameValue& value) { return DynCast<Entity>(GetObjectFromValue(value)); }

// Here for this machine's entity, else asked of its owner.
GameValue& DeleteVehicle(GameValue& result, GameState&, const GameValue& arg) {
  Entity* entity = HiddenEntityOf(arg);
  if (!entity) return result;
  // Only the owner deletes directly. For a remote entity the request goes out through the network
  // manager, and without one nothing happens.
  if (entity->IsLocal()) {
    ScriptDeleteVehicle(*entity);
  } else if (INetworkManager* network = GetNetworkManager()) {
    network->AskForDeleteVehicle(entity);
  }
  return result;
}

// vehicle respawnVehicle [delay, count]: in a multiplayer session only; a missing or negative
// delay takes the session's, a missing count is 0 (no limit).
GameValue& RespawnVehicle(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  auto* vehicle = DynCast<Transport>(GetObjectFromValue(left));
  // A nonzero mission mode ends the command before the array is looked at, so a malformed argument
  // raises no error there.
  if (!vehicle || GScriptWorld().MissionMode() != 0) return result;
  const GameArrayType& a = right.GetArrayConst();
  if (a.Size() > 2) {
    state.SetError(EvalDim, {RStringCT(std::to_string(a.Size()).c_str()), RStringCT("2")});
    return result;
  }
  // Every element is type-checked before a field of the vehicle is written, so an error leaves its
  // respawn settings as they were. An empty array passes and takes both defaults.
  for (int i = 0; i < a.Size(); i++) {
    if (a[i].GetType() != SCALAR) {
      state.TypeError(SCALAR, a[i].GetType());
      return result;
    }
  }
  // The -1 stands for "not given" and leads to the session's delay below. Rounding comes first:
  // 10.4 becomes 10, and -0.3 becomes a zero that counts as a given delay.
  float delay = a.Size() > 0 ? std::nearbyint(a[0].GetScalar()) : -1.0f;
  const float count = a.Size() > 1 ? std::nearbyint(a[1].GetScalar()) : 0.0f;
  // Written as a negation so that NaN, which fails every comparison, takes the session's delay as
  // well.
  if (!(delay >= 0.0f)) {
    const INetworkManager* network = GetNetworkManager();
    delay = network ? network->GetRespawnDelay() : 0.0f;
  }
  const EntityAIType* type = vehicle->GetAIType();
  vehicle->respawnSide = type ? type->typicalSide : 4;
  vehicle->respawnDelay = delay;
  // 2147483520 is the largest float below 2^31. A count of that size or more, or NaN, could not be
  // cast to int reliably and becomes 0, which means no limit; a smaller negative count is stored
  // as it is.
  vehicle->respawnCount = std::fabs(count) < 2147483520.0f ? static_cast<int>(count) : 0;
  vehicle->respawning = false;
  return result;
}

GameValue& SetVehicleVarName(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (EntityAI* entity = IdentityEntityOf(left)) entity->SetVarName(right.GetString());
  return result;
}

GameValue& VehicleVarName(GameValue& result, GameState&, const GameValue& arg) {
  const EntityAI* entity = IdentityEntityOf(arg);
  // Gives an empty string, not an error, when the value holds no EntityAI.
  return result = GameValue(entity ? entity->GetVarName() : RStringCT());
}

// The entity takes the id's slot of VehiclesMap (the list grows to hold it); an id outside the
// mission's cap is refused with one line.
GameValue& SetVehicleId(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  EntityAI* entity = IdentityEntityOf(left);
  if (!entity) return result;
  // Rounds before the range check, so 4.6 means id 5 and -0.4 means id 0.
  const float id = std::nearbyint(right.GetScalar());
  // The negated test refuses NaN too, which keeps the int cast and the resize below within the
  // cap.
  if (!(id >= 0.0f && id < static_cast<float>(kMaxVehiclesMapEntries))) {
    LogMessage("setVehicleId: id %g is outside 0 .. %d", static_cast<double>(id), kMaxVehiclesMapEntries - 1);
    return result;
  }
  const int index = static_cast<int>(id);
  AutoArray<SoftLink<Object>>& map = GAIModuleTables().vehiclesMap;
  // Grows the list and never shrinks it: id 5 on a list of 3 makes it 6 long. CreateVehicleAt
  // takes its ids from the end of this list, so a high id set here also raises the ids of entities
  // created later.
  if (map.Size() <= index) map.Resize(index + 1);
  // Replaces whatever the slot linked to before. The slot is a SoftLink, not an owning Ref.
  map[index] = entity;
  return result;
}

// The two-operand form, which can also show the entity again with false.
GameValue& HideObjectAs(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (Entity* entity = HiddenEntityOf(left)) entity->SetInvisible(right.GetBool());
  return result;
}

// Serves both hideObject and deleteCollection, so deleteCollection only makes the entity invisible
// and deletes nothing.
GameValue& HideObject(GameValue& result, GameState&, const GameValue& arg) {
  if (Entity* entity = HiddenEntityOf(arg)) entity->SetInvisible(true);
  return result;
}

GameValue& HideBody(GameValue& result, GameState&, const GameValue& arg) {
  if (auto* man = DynCast<Man>(GetObjectFromValue(arg))) man->HideBody();
  return result;
}

RStringCT AttachCount(int n) { return RStringCT(std::to_string(n).c_str()); }

// The point of the target's memory level of the name; -1 without one.
int MemoryPointOf(const Object& target, const RStringCT& name) {
  // A missing shape, a missing memory level and an empty name all end in -1, so the caller needs
  // no checks of its own.
  const LODShape* shape = target.GetShape();
  const Shape* memory = shape ? shape->MemoryLevel() : nullptr;
  return memory && name.GetLength() > 0 ? memory->PointIndex(name.CStr()) : -1;
}

// object attachTo [target, offset, memory point]
GameValue& AttachTo(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  const GameArrayType& a = right.GetArrayConst();
  if (a.Size() < 1 || a.Size() > 3) {
    // The error names 3 as the expected size, though 1 and 2 elements are accepted too.
    state.SetError(EvalDim, {AttachCount(a.Size()), AttachCount(3)});
    return result;
  }
  Object* object = GetObjectFromValue(left);
  Object* target = GetObjectFromValue(a[0]);
  if (!object || !target) return result;
  Vector3 offset;
  if (a.Size() == 1) {
    // Takes the object's world position into the target's model space, so it stays where it is
    // when attached. With an unrotated target at (100, 0, 100) and the object at (100, 2, 103) the
    // offset is (0, 2, 3).
    offset = target->GetVisualState()->GetInvTransform().TransformPoint(object->Position());
  } else if (!GetVector3FromValue(a[1], &state, offset)) {
    return result;
  }
  // -1 means no memory point. It stays so when no name is given.
  int point = -1;
  if (a.Size() == 3) {
    if (a[2].GetType() != STRING) {
      state.TypeError(STRING, a[2].GetType());
      return result;
    }
    // A name the target does not have gives -1 and the attachment still goes ahead; only a value
    // that is not a string stops it.
    point = MemoryPointOf(*target, a[2].GetString());
  }
  object->AttachTo(target, offset, point, 0);
  return result;
}

GameValue& Detach(GameValue& result, GameState&, const GameValue& arg) {
  if (Object* object = GetObjectFromValue(arg)) object->Detach();
  return result;
}

// These take one operand on the right. hideObject stands here and among the operators: this form
// hides, the other takes a flag.
const FunctionRow kIdentityFunctions[] = {
    {&NOTHING, "deleteVehicle", DeleteVehicle, &OBJECT, "entity",
     "Deletes an entity the mission placed or created (its crew gets out first); not the player's soldier.",
     "deleteVehicle car1"},
    {&STRING, "vehicleVarName", VehicleVarName, &OBJECT, "object", "The variable name the vehicle was given.",
     "vehicleVarName car1"},
    {&NOTHING, "hideObject", HideObject, &OBJECT, "object", "Hides the entity.", "hideObject car1"},
    {&NOTHING, "deleteCollection", HideObject, &OBJECT, "object", "Hides the entity.", "deleteCollection car1"},
    {&NOTHING, "hideBody", HideBody, &OBJECT, "soldier", "The soldier's body starts to disappear.",
     "hideBody deadOne"},
    {&NOTHING, "detach", Detach, &OBJECT, "object", "Frees the object from the one it is attached to.",
     "detach box1"},
};

const OperatorRow kIdentityOperators[] = {
    {&NOTHING, "setVehicleVarName", 4, SetVehicleVarName, &OBJECT, &STRING, "vehicle", "name",
     "Sets the name vehicleVarName gives; no variable changes.", "car1 setVehicleVarName \"carOne\""},
    {&NOTHING, "setVehicleId", 4, SetVehicleId, &OBJECT, &SCALAR, "vehicle", "id",
     "Gives the vehicle the mission id (0 to 65535) that triggers and waypoints name it by.", "car1 setVehicleId 5"},
    {&NOTHING, "hideObject", 4, HideObjectAs, &OBJECT, &BOOL, "object", "hidden", "Hides or shows the entity.",
     "car1 hideObject false"},
    {&NOTHING, "respawnVehicle", 4, RespawnVehicle, &OBJECT, &ARRAY, "vehicle", "[delay, count]",
     "In a multiplayer session the vehicle respawns after the delay (the session's when missing), count times (0 "
     "without limit).",
     "car1 respawnVehicle [10, 2]"},
    {&NOTHING, "attachTo", 4, AttachTo, &OBJECT, &ARRAY, "object", "[target, offset, memory point]",
     "Attaches the object to the target at the offset in the target's model space (its place now when none is "
     "given).",
     "box1 attachTo [truck1, [0, -2, 1]]"},
};

}  // namespace

// The first pair is empty because no command here goes without operands. The tables are constants
// of static lifetime, so the pointers handed out stay valid.
CommandRows ObjectIdentityCommandRows() {
  return {nullptr, 0, kIdentityFunctions, RowCount(kIdentityFunctions), kIdentityOperators,
          RowCount(kIdentityOperators)};
}
