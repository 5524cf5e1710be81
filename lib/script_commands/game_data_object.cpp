/*
 * Gives scripts a value that names a world object through a link. Text, comparison and lookup each
 * ask the link anew, so they see null once the object is gone.
 */
#include "script_commands/game_data_object.hpp"

#include "entity/archive/object_link.hpp"

GameTypeType GTypeObject{"OBJECT",  CreateGameDataObject, "@STR_EVAL_TYPEOBJECT",
                         "Object",  "A game object (like a soldier, vehicle or building).",
                         "General", 16};
constinit const GameType OBJECT(&GTypeObject);

GameData* CreateGameDataObject(ParamArchive*) { return new GameDataObject(); }

RStringCT GameDataObject::GetText() const {
  const Object* object = object_.GetLink();
  if (!object) return RStringCT("<NULL-object>");
  return object->GetDebugName();
}

bool GameDataObject::IsEqualTo(const GameData* other) const {
  const GameDataObject* o = dynamic_cast<const GameDataObject*>(other);
  return o != nullptr && o->GetObject() == GetObject();
}

LSError GameDataObject::Serialize(ParamArchive& ar) {
  if (LSError e = GameData::Serialize(ar)) return e;
  // No pass is tested here: restoring the link in the second pass is left to SerializeObjectLink.
  return SerializeObjectLink(ar, "value", object_);
}

GameValue CreateGameObject(Object* object) { return GameValue(new GameDataObject(object)); }

Object* GetObjectFromValue(const GameValue& value) {
  // A value without data is fine too: a null pointer casts to null.
  const GameDataObject* data = dynamic_cast<const GameDataObject*>(value.GetData());
  return data ? data->GetObject() : nullptr;
}
