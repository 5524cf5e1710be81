#include "script_commands/game_data_object.hpp"

#include "core/containers/object_id_text.hpp"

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
  return ObjectIdText(object->GetObjectId());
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
