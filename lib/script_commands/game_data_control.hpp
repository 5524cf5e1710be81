#pragma once

// The script type CONTROL: a value that names a control of a dialog. Least form: the type
// record and a data kind that names no control (the dialogs have no controls a script can reach
// yet), so every CONTROL value reads "No control" and names no control.
//
// Main thread only.

#include "script/types/game_type.hpp"
#include "script/values/game_value.hpp"
#include "script/values/script_pool.hpp"

extern GameTypeType GTypeControl;
extern const GameType CONTROL;

class GameDataControl : public GameData {
  SIM_SCRIPT_POOLED(GameDataControl, "GameDataControl")

public:
  GameType GetType() const override { return CONTROL; }
  GameData* Clone() const override { return new GameDataControl(); }
  RStringCT GetText() const override { return RStringCT("No control"); }
  // No value names a control yet: all are the null control, and two null references are
  // equal here (the script's == is stricter).
  bool IsEqualTo(const GameData* other) const override { return other && other->GetType() == CONTROL; }
  const char* GetKindName() const override { return "control"; }
  bool CanSerialize() const override { return false; }
  // Only the type (no value names a control to be saved); it loads as no control.
};

GameData* CreateGameDataControl(ParamArchive* archive);
