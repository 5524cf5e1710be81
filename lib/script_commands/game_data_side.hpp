#pragma once

// The script type SIDE: a side number (SideId), named by the configuration's side-name table
// ("EAST", "WEST", "GUER", "CIV", "UNKNOWN", ...) in its text and saved form.
//
// Main thread only.

#include <cstdint>

#include "script/types/game_type.hpp"
#include "script/values/game_value.hpp"
#include "script/values/script_pool.hpp"

extern GameTypeType GTypeSide;
extern const GameType SIDE;

// The side numbers of SIDE values.
enum SideId : int32_t {
  SideEast = 0,
  SideWest = 1,
  SideGuerrila = 2,
  SideCivilian = 3,
  SideUnknown = 4,
  SideEnemy = 5,
  SideFriendly = 6,
  SideLogic = 7,
  SideEmpty = 8,
  SideAmbientLife = 9,
};

class GameDataSide : public GameData {
  SIM_SCRIPT_POOLED(GameDataSide, "GameDataSide")

public:
  explicit GameDataSide(int side = SideUnknown) : side_(side) {}
  GameType GetType() const override { return SIDE; }
  GameData* Clone() const override { return new GameDataSide(side_); }
  // The side's name in the side-name table; empty for a number outside it.
  RStringCT GetText() const override;
  bool IsEqualTo(const GameData* other) const override;
  const char* GetKindName() const override { return "side"; }
  // "value": the side's name.
  LSError Serialize(ParamArchive& ar) override;
  int GetSide() const { return side_; }

private:
  int32_t side_;
};

GameData* CreateGameDataSide(ParamArchive* archive);
GameValue CreateSideValue(int side);
// The side of a SIDE value, else SideUnknown.
int GetSideFromValue(const GameValue& value);
// The side's name in the side-name table; empty when absent.
RStringCT GetSideName(int side);
// "East", "West", "Resistance", "Civilian"; "Unknown" for every other number.
const char* SideToText(int side);
