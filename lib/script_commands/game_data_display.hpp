#pragma once

// The script type DISPLAY: a value that names a dialog. It holds a link, not the dialog, so a
// value outliving its dialog reads null. Never saved.
//
// Main thread only.

#include "core/containers/llink.hpp"
#include "script/types/game_type.hpp"
#include "script/values/game_value.hpp"
#include "script/values/script_pool.hpp"
#include "ui/framework/display.hpp"

extern GameTypeType GTypeDisplay;
extern const GameType DISPLAY;

class GameDataDisplay : public GameData {
  SIM_SCRIPT_POOLED(GameDataDisplay, "GameDataDisplay")

public:
  explicit GameDataDisplay(Display* display = nullptr) : display_(display) {}
  GameType GetType() const override { return DISPLAY; }
  GameData* Clone() const override { return new GameDataDisplay(display_.GetLink()); }
  // "Display #<idd>", or "No display" once the dialog is gone.
  RStringCT GetText() const override;
  bool IsEqualTo(const GameData* other) const override;
  const char* GetKindName() const override { return "display"; }
  bool CanSerialize() const override { return false; }
  LSError Serialize(ParamArchive& ar) override;

  Display* GetDisplay() const { return display_.GetLink(); }

private:
  LLink<Display> display_;
};

GameData* CreateGameDataDisplay(ParamArchive* archive);
// The dialog of a DISPLAY value; null for a gone dialog and for other values.
Display* GetDisplayFromValue(const GameValue& value);
