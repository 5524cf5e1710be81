#pragma once

// The script type OBJECT: a value that names an object of the world. Least form: the type
// record and the data kind holding a soft link, which reads null once the object is gone; the
// script command library grows it with the object commands and the saved form.
//
// Main thread only.

#include "entity/object.hpp"
#include "script/types/game_type.hpp"
#include "script/values/game_value.hpp"

extern const GameType OBJECT;

class GameDataObject : public GameData {
public:
  explicit GameDataObject(Object* object = nullptr) : object_(object) {}
  GameType GetType() const override { return OBJECT; }
  GameData* Clone() const override { return new GameDataObject(object_.GetLink()); }
  // "<NULL-object>" for a gone object, else the object's id text.
  RStringCT GetText() const override;
  bool IsEqualTo(const GameData* other) const override;
  const char* GetKindName() const override { return "object"; }

  Object* GetObject() const { return object_.GetLink(); }

private:
  OLinkObject object_;
};

// An OBJECT value of the object (null gives the null object).
GameValue CreateGameObject(Object* object);
// The object of an OBJECT value; null for a gone object and for values of other types.
Object* GetObjectFromValue(const GameValue& value);
