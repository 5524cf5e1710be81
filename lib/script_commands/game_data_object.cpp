#include "script_commands/game_data_object.hpp"

#include <cstdio>

namespace {
GameData* CreateObject(ParamArchive*) { return new GameDataObject(); }
}  // namespace

GameTypeType GTypeObject{"OBJECT",  CreateObject, "@STR_EVAL_TYPEOBJECT",
                         "Object",  "Game object (like a soldier, vehicle or building).",
                         "Default", 16};
constinit const GameType OBJECT(&GTypeObject);

RStringCT GameDataObject::GetText() const {
  const Object* object = object_.GetLink();
  if (!object) return RStringCT("<NULL-object>");
  const ObjectId id = object->GetObjectId();
  char text[64];
  if (id.IsStatic()) {
    std::snprintf(text, sizeof(text), "Obj-%d,%d:%d", id.CellColumn(), id.CellRow(), id.IndexInCell());
  } else {
    std::snprintf(text, sizeof(text), "Veh-%d", id.Value() - 1);
  }
  return RStringCT(text);
}

bool GameDataObject::IsEqualTo(const GameData* other) const {
  const GameDataObject* o = dynamic_cast<const GameDataObject*>(other);
  return o != nullptr && o->GetObject() == GetObject();
}

GameValue CreateGameObject(Object* object) { return GameValue(new GameDataObject(object)); }

Object* GetObjectFromValue(const GameValue& value) {
  const GameDataObject* data = dynamic_cast<const GameDataObject*>(value.GetData());
  return data ? data->GetObject() : nullptr;
}
