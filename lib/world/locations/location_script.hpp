#pragma once

// The script value LOCATION and the "Location" commands over it (SIDE is the command
// library's, script_commands/game_data_side.hpp).
//
// RegisterLocationScripting adds both types and the commands to a game state; it does nothing
// when the state already has the LOCATION type, so every World construction may call it.
//
// Main thread only.

#include "script/types/game_type.hpp"
#include "script/values/game_value.hpp"
#include "script_commands/game_data_side.hpp"
#include "world/locations/location.hpp"

class GameState;

extern GameTypeType GTypeLocation;
extern const GameType LOCATION;

class GameDataLocation : public GameData {
public:
  GameDataLocation() = default;
  explicit GameDataLocation(Location* location) : location_(location) {}
  GameType GetType() const override { return LOCATION; }
  GameData* Clone() const override { return new GameDataLocation(location_.GetRef()); }
  // The name when set, else "Location <type> at <x>, <z>"; "No location" for null.
  RStringCT GetText() const override;
  bool IsEqualTo(const GameData* other) const override;
  const char* GetKindName() const override { return "location"; }
  // "value": a location reference; a missing entry loads the null location.
  LSError Serialize(ParamArchive& ar) override;
  Location* GetLocation() const { return location_.GetRef(); }

private:
  Ref<Location> location_;
};


// The location of a LOCATION value, else null.
Location* GetLocationFromValue(const GameValue& value);
// A world position from a script position [x, y] or [x, y, height above the surface]; false for
// anything else.
bool GetWorldPosFromValue(const GameValue& value, Vector3& position);

void RegisterLocationScripting(GameState& state);
