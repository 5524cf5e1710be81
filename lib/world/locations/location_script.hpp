#pragma once

// The script values LOCATION and SIDE and the "Location" commands over them.
//
// RegisterLocationScripting adds both types and the commands to a game state; it does nothing
// when the state already has the LOCATION type, so every World construction may call it.
//
// Main thread only.

#include "script/types/game_type.hpp"
#include "script/values/game_value.hpp"
#include "world/locations/location.hpp"

class GameState;

extern GameTypeType GTypeLocation;
extern GameTypeType GTypeSide;
extern const GameType LOCATION;
extern const GameType SIDE;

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

class GameDataSide : public GameData {
public:
  explicit GameDataSide(int side = Location::kNoSide) : side_(side) {}
  GameType GetType() const override { return SIDE; }
  GameData* Clone() const override { return new GameDataSide(side_); }
  RStringCT GetText() const override;
  bool IsEqualTo(const GameData* other) const override;
  const char* GetKindName() const override { return "side"; }
  LSError Serialize(ParamArchive& ar) override;
  int GetSide() const { return side_; }

private:
  int32_t side_;
};

// The location of a LOCATION value, else null.
Location* GetLocationFromValue(const GameValue& value);
// The side of a SIDE value, else 4.
int GetSideFromValue(const GameValue& value);
// A world position from a script position [x, y] or [x, y, height above the surface]; false for
// anything else.
bool GetWorldPosFromValue(const GameValue& value, Vector3& position);

void RegisterLocationScripting(GameState& state);
