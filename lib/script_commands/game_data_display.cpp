#include "script_commands/game_data_display.hpp"

#include <cstdio>

#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "script_commands/game_data_control.hpp"
#include "ui/controls/ui_services.hpp"

GameData* CreateGameDataDisplay(ParamArchive*) { return new GameDataDisplay(); }

GameTypeType GTypeDisplay{"DISPLAY", CreateGameDataDisplay, "Display (dialog)", "Display", "Display UI object.",
                          "General", 26};
constinit const GameType DISPLAY(&GTypeDisplay);

namespace {

// The arguments the handlers of dialogs and controls receive name them with these values.
GameValue DisplayValueOf(ControlsContainer* container) {
  return GameValue(new GameDataDisplay(dynamic_cast<Display*>(container)));
}
GameValue ControlValueOf(IControl*) { return GameValue(new GameDataControl()); }

[[maybe_unused]] const bool GUIValueMakersInstalled = (SetUIScriptValueMakers(DisplayValueOf, ControlValueOf), true);

}  // namespace

RStringCT GameDataDisplay::GetText() const {
  const Display* display = display_.GetLink();
  if (!display) return RStringCT("No display");
  char text[32];
  std::snprintf(text, sizeof(text), "Display #%d", display->GetIDD());
  return RStringCT(text);
}

bool GameDataDisplay::IsEqualTo(const GameData* other) const {
  const GameDataDisplay* data = dynamic_cast<const GameDataDisplay*>(other);
  return data != nullptr && data->GetDisplay() == GetDisplay();
}

Display* GetDisplayFromValue(const GameValue& value) {
  // By the data's class: a nil of type DISPLAY holds no link.
  const GameDataDisplay* data = dynamic_cast<const GameDataDisplay*>(value.GetData());
  return data ? data->GetDisplay() : nullptr;
}

LSError GameDataDisplay::Serialize(ParamArchive& ar) {
  // A dialog does not outlive a save: only the type is written, and it loads as no display.
  if (ar.IsSaving() && GetDisplay()) LogMessage("Serialization of Display variables is not implemented");
  return GameData::Serialize(ar);
}
