#pragma once

// The script type OBJECT: a value that names an object of the world. It holds a pinned soft
// link, never the object: the link reads null once the object is gone, and is restored by the
// object's id when the object is unloaded and loaded again. Saved as a link to the object
// (restored in the second loading pass, once every object exists).
//
// Main thread only.

#include "core/containers/soft_link.hpp"
#include "entity/object.hpp"
#include "script/types/game_type.hpp"
#include "script/values/game_value.hpp"
#include "script/values/script_pool.hpp"

extern GameTypeType GTypeObject;
extern const GameType OBJECT;

class GameDataObject : public GameData {
  SIM_SCRIPT_POOLED(GameDataObject, "GameDataObject")

public:
  explicit GameDataObject(Object* object = nullptr) : object_(object) {}
  GameType GetType() const override { return OBJECT; }
  GameData* Clone() const override { return new GameDataObject(object_.GetLink()); }
  // The object's debug name; "<NULL-object>" for a gone object.
  RStringCT GetText() const override;
  // The same object behind both (two null links are equal here; the script's == is stricter).
  bool IsEqualTo(const GameData* other) const override;
  const char* GetKindName() const override { return "object"; }
  LSError Serialize(ParamArchive& ar) override;

  Object* GetObject() const { return object_.GetLink(); }

private:
  PinnedSoftLink<Object> object_;
};

// An OBJECT value of the object (null gives the null object).
GameValue CreateGameObject(Object* object);
// The creator of the type's registration: an OBJECT with a null link.
GameData* CreateGameDataObject(ParamArchive* archive);
// The object of an OBJECT value; null for a gone object and for values of other types.
Object* GetObjectFromValue(const GameValue& value);
