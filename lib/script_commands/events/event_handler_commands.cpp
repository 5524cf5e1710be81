// An entity's own event handlers: "addEventHandler" appends a handler (code or its text) to the
// entity's list of an event kind, named as the kinds are ("Killed", "Hit", "HandleHeal", ...; any
// case), and answers its index in that list; "removeEventHandler" takes one out by index (the
// later ones move down); "removeAllEventHandlers" empties a list. The MP forms do the same for
// the multiplayer lists ("MPKilled", "MPHit", "MPRespawn") and send the changed list to the
// other machines. An object that is no AI entity, or an unknown kind, gives -1 and changes
// nothing. "onPreloadStarted" and "onPreloadFinished" set the world's preload handlers.

#include <cmath>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "net/network_manager.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/game_data_object.hpp"
#include "script_commands/objects/script_world_services.hpp"
#include "script_commands/tables/command_rows.hpp"
#include "script_commands/tables/type_unions.hpp"
#include "sim/armed/entity_ai.hpp"

namespace {

// The entity event of a name (any case); NEntityEvent for none.
int EntityEventOf(const GameValue& value) {
  const RStringCT name = value.GetString();
  for (int kind = 0; kind < NEntityEvent; kind++) {
    if (CompareNoCase(name.CStr(), EntityEventNames[kind]) == 0) return kind;
  }
  return NEntityEvent;
}

// The multiplayer event of a name (any case); kMPEventKinds for none.
int MPEventOf(const GameValue& value) {
  static const char* const kNames[EntityAI::kMPEventKinds] = {"MPKilled", "MPHit", "MPRespawn"};
  const RStringCT name = value.GetString();
  for (int kind = 0; kind < EntityAI::kMPEventKinds; kind++) {
    if (CompareNoCase(name.CStr(), kNames[kind]) == 0) return kind;
  }
  return EntityAI::kMPEventKinds;
}

RStringCT Count(int n) { return RStringCT(std::to_string(n).c_str()); }

// [name, second]: exactly two elements, a STRING, then the second type (a handler: STRING or
// CODE, reported as STRING expected).
bool PairChecked(GameState& state, const GameValue& right, bool handler) {
  const GameArrayType& a = right.GetArrayConst();
  if (a.Size() != 2) {
    state.SetError(EvalDim, {Count(a.Size()), Count(2)});
    return false;
  }
  if (a[0].GetType() != STRING) {
    state.TypeError(STRING, a[0].GetType());
    return false;
  }
  const GameType second = a[1].GetType();
  const bool fits = handler ? (second == STRING || second == CODE) : second == SCALAR;
  if (!fits) {
    state.TypeError(handler ? STRING : SCALAR, second);
    return false;
  }
  return true;
}

EntityAI* EntityOf(const GameValue& value) { return DynCast<EntityAI>(GetObjectFromValue(value)); }

int IndexOf(const GameValue& value) { return static_cast<int>(std::nearbyint(value.GetScalar())); }

// The multiplayer list of the kind goes to the other machines after every change.
void SendMPHandlers(EntityAI& entity, int kind) {
  if (INetworkManager* network = GetNetworkManager()) {
    network->VehMPEventHandlers(&entity, kind, entity.GetMPEventHandlers(kind));
  }
}

GameValue& AddEventHandler(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  result = GameValue(-1.0f);
  if (!PairChecked(state, right, true)) return result;
  const GameArrayType& a = right.GetArrayConst();
  EntityAI* entity = EntityOf(left);
  const int kind = EntityEventOf(a[0]);
  if (entity && kind < NEntityEvent) result = GameValue(static_cast<float>(entity->AddEventHandler(kind, a[1].GetString())));
  return result;
}

GameValue& RemoveEventHandler(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  if (!PairChecked(state, right, false)) return result;
  const GameArrayType& a = right.GetArrayConst();
  EntityAI* entity = EntityOf(left);
  const int kind = EntityEventOf(a[0]);
  const int index = IndexOf(a[1]);
  if (!entity || kind >= NEntityEvent || index < 0) return result;
  if (!entity->RemoveEventHandler(kind, index)) LogMessage("Array index out of range");
  return result;
}

GameValue& RemoveAllEventHandlers(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  EntityAI* entity = EntityOf(left);
  const int kind = EntityEventOf(right);
  if (entity && kind < NEntityEvent) entity->RemoveAllEventHandlers(kind);
  return result;
}

GameValue& AddMPEventHandler(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  result = GameValue(-1.0f);
  if (!PairChecked(state, right, true)) return result;
  const GameArrayType& a = right.GetArrayConst();
  EntityAI* entity = EntityOf(left);
  const int kind = MPEventOf(a[0]);
  if (!entity || kind >= EntityAI::kMPEventKinds) return result;
  result = GameValue(static_cast<float>(entity->AddMPEventHandler(kind, a[1].GetString())));
  SendMPHandlers(*entity, kind);
  return result;
}

GameValue& RemoveMPEventHandler(GameValue& result, GameState& state, const GameValue& left, const GameValue& right) {
  if (!PairChecked(state, right, false)) return result;
  const GameArrayType& a = right.GetArrayConst();
  EntityAI* entity = EntityOf(left);
  const int kind = MPEventOf(a[0]);
  if (!entity || kind >= EntityAI::kMPEventKinds) return result;
  if (!entity->RemoveMPEventHandler(kind, IndexOf(a[1]))) LogMessage("Array index out of range");
  SendMPHandlers(*entity, kind);
  return result;
}

GameValue& RemoveAllMPEventHandlers(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  EntityAI* entity = EntityOf(left);
  const int kind = MPEventOf(right);
  if (!entity || kind >= EntityAI::kMPEventKinds) return result;
  entity->RemoveAllMPEventHandlers(kind);
  SendMPHandlers(*entity, kind);
  return result;
}

// A handler given as code is kept as its text.
GameValue& OnPreloadStarted(GameValue& result, GameState&, const GameValue& arg) {
  GScriptWorld().SetPreloadHandler(false, arg.GetString().CStr());
  return result;
}

GameValue& OnPreloadFinished(GameValue& result, GameState&, const GameValue& arg) {
  GScriptWorld().SetPreloadHandler(true, arg.GetString().CStr());
  return result;
}

const FunctionRow kEventFunctions[] = {
    {&NOTHING, "onPreloadStarted", OnPreloadStarted, &CODE_STRING, "handler",
     "Sets the handler run when the preload screen starts.", "onPreloadStarted {hint \"loading\"}"},
    {&NOTHING, "onPreloadFinished", OnPreloadFinished, &CODE_STRING, "handler",
     "Sets the handler run when the preload screen ends.", "onPreloadFinished {hint \"loaded\"}"},
};

const OperatorRow kEventOperators[] = {
    {&SCALAR, "addEventHandler", 4, AddEventHandler, &OBJECT, &ARRAY, "object", "[type, command]",
     "Adds an event handler to the object; its index in the object's list of the type (-1 when none was added).",
     "player addEventHandler [\"Killed\", {hint \"dead\"}]"},
    {&NOTHING, "removeEventHandler", 4, RemoveEventHandler, &OBJECT, &ARRAY, "object", "[type, index]",
     "Removes the object's event handler of the type at the index; the later ones move down.",
     "player removeEventHandler [\"Killed\", 0]"},
    {&NOTHING, "removeAllEventHandlers", 4, RemoveAllEventHandlers, &OBJECT, &STRING, "object", "type",
     "Removes all the object's event handlers of the type.", "player removeAllEventHandlers \"Killed\""},
    {&SCALAR, "addMPEventHandler", 4, AddMPEventHandler, &OBJECT, &ARRAY, "object", "[type, command]",
     "Adds a multiplayer event handler (\"MPKilled\", \"MPHit\" or \"MPRespawn\"), run on every machine; its index "
     "(-1 when none was added).",
     "player addMPEventHandler [\"MPRespawn\", {[0, 0, 0]}]"},
    {&NOTHING, "removeMPEventHandler", 4, RemoveMPEventHandler, &OBJECT, &ARRAY, "object", "[type, index]",
     "Removes the object's multiplayer event handler of the type at the index.",
     "player removeMPEventHandler [\"MPKilled\", 0]"},
    {&NOTHING, "removeAllMPEventHandlers", 4, RemoveAllMPEventHandlers, &OBJECT, &STRING, "object", "type",
     "Removes all the object's multiplayer event handlers of the type.",
     "player removeAllMPEventHandlers \"MPKilled\""},
};

}  // namespace

CommandRows EventHandlerCommandRows() {
  return {nullptr, 0, kEventFunctions, RowCount(kEventFunctions), kEventOperators, RowCount(kEventOperators)};
}
