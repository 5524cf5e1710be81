#include "script_commands/entity_framework_commands.hpp"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "render_base/engine.hpp"
#include "script/evaluator/game_state.hpp"
#include "script_commands/engine_value_types.hpp"
#include "script_commands/game_data_config.hpp"
#include "script_commands/game_data_display.hpp"
#include "script_commands/game_data_object.hpp"
#include "script_commands/objects/script_world_services.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "terrain/landscape.hpp"
#include "ui/controls/text_container.hpp"
#include "ui/framework/display.hpp"
#include "ui/multiplayer/display_multiplayer_host_mission.hpp"

namespace {

RStringCT Number(int n) { return RStringCT(std::to_string(n).c_str()); }

// [x, y]: the terrain height there, y being the map's second horizontal axis. Anything but an
// array of two numbers reads 0; an array whose first two items are not numbers also reports the
// type.
GameValue& TerrainHeightASL(GameValue& result, GameState& state, const GameValue& arg) {
  result = 0.0f;
  if (arg.GetType() != ARRAY) return result;
  const GameArrayType& a = arg.GetArrayConst();
  if (a.Size() < 2) return result;
  for (int i = 0; i < 2; i++) {
    if (a[i].GetType() != SCALAR) {
      state.TypeError(SCALAR, a[i].GetType());
      return result;
    }
  }
  result = TheLandscape ? TheLandscape->SurfaceY(a[0].GetScalar(), a[1].GetScalar()) : 0.0f;
  return result;
}

// [CONFIG, DISPLAY]: opens the host screen for the mission class over the display. Anything
// else does nothing and reports nothing.
GameValue& HostMission(GameValue& result, GameState&, const GameValue& arg) {
  const GameArrayType& a = arg.GetArrayConst();
  if (a.Size() != 2 || a[0].GetType() != CONFIG || a[1].GetType() != DISPLAY) return result;
  const ParamEntryPtr mission = GetConfigEntryFromValue(a[0]);
  Display* parent = GetDisplayFromValue(a[1]);
  if (mission.IsNull() || !mission->IsClass() || !parent) return result;
  HostMissionFromDisplay(*parent, mission);
  return result;
}

// [2D width, 2D height, viewport width, viewport height, aspect, UI scale]; six zeros without an
// engine (a dedicated server) or with an empty drawing area.
GameValue& ScreenResolution(GameValue& result, GameState&) {
  float values[6] = {};
  const Engine* engine = TheEngine;
  if (engine && engine->GetWidth2D() > 0) {
    values[0] = static_cast<float>(engine->GetWidth2D());
    values[1] = static_cast<float>(engine->GetHeight2D());
    values[2] = static_cast<float>(engine->GetViewportWidth());
    values[3] = static_cast<float>(engine->GetViewportHeight());
    values[4] = engine->HorizontalTangent() / engine->VerticalTangent();
    values[5] = engine->GetUIScale();
  }
  GameArrayType out;
  for (float v : values) out.Add(GameValue(v));
  result = GameValue(out);
  return result;
}

// The context a weaponState argument names; false (with the argument errors reported) when it
// names none.
bool WeaponStateContext(GameState& state, const GameValue& arg, TurretContext& context) {
  if (arg.GetType() == OBJECT) {
    const EntityAI* armed = DynCast<EntityAI>(GetObjectFromValue(arg));
    return armed && armed->GetPrimaryGunnerTurret(context);
  }
  const GameArrayType& a = arg.GetArrayConst();
  if (a.Size() != 2) {
    state.SetError(EvalDim, {Number(a.Size()), Number(2)});
    return false;
  }
  if (a[0].GetType() != OBJECT) {
    state.TypeError(OBJECT, a[0].GetType());
    return false;
  }
  if (a[1].GetType() != ARRAY) {
    state.TypeError(ARRAY, a[1].GetType());
    return false;
  }
  const GameArrayType& items = a[1].GetArrayConst();
  std::vector<int> path;
  for (int i = 0; i < items.Size(); i++) {
    if (items[i].GetType() != SCALAR) {
      state.TypeError(SCALAR, items[i].GetType());
      return false;
    }
    path.push_back(static_cast<int>(std::lrint(items[i].GetScalar())));
  }
  const Transport* vehicle = DynCast<Transport>(GetObjectFromValue(a[0]));
  if (!vehicle) return false;
  Turret* turret = vehicle->GetTurretByPath(path.data(), static_cast<int>(path.size()));
  if (!turret) return false;
  context = turret->Context();
  return true;
}

// [weapon, muzzle, mode, magazine, cartridges] of the selected slot of a soldier's or vehicle's
// primary gunner, or of the turret [vehicle, path]; nil when there is no such position.
GameValue& WeaponState(GameValue& result, GameState& state, const GameValue& arg) {
  TurretContext context;
  if (!WeaponStateContext(state, arg, context) || !context.weapons) return result;
  RStringCT names[4];
  int ammo = 0;
  if (const MagazineSlot* slot = context.weapons->CurrentSlot()) {
    if (slot->weapon) names[0] = slot->weapon->GetName();
    if (slot->muzzle) names[1] = slot->muzzle->GetName();
    if (slot->weaponMode) names[2] = slot->weaponMode->GetName();
    if (slot->magazine) {
      if (const MagazineType* type = slot->magazine->GetType()) names[3] = type->GetName();
      ammo = slot->magazine->GetAmmo();
    }
  }
  GameArrayType out;
  for (const RStringCT& name : names) out.Add(GameValue(name));
  out.Add(GameValue(static_cast<float>(ammo)));
  result = GameValue(out);
  return result;
}

// How much the vehicle's main weapons want reloading (0..1); 0 for what is not armed.
GameValue& NeedReload(GameValue& result, GameState& state, const GameValue& arg) {
  const auto* armed = DynCast<EntityAIFull>(GetObjectFromValue(arg));
  result = GameValue(armed ? armed->ReloadNeed() : 0.0f);
  return result;
}

// Starts reloading every main weapon that has a fuller magazine to take.
GameValue& ReloadWeapons(GameValue& result, GameState& state, const GameValue& arg) {
  if (auto* armed = DynCast<EntityAIFull>(GetObjectFromValue(arg))) armed->ReloadAllWeapons();
  return result;
}

// Takes the special items out of the unit's own weapons.
GameValue& RemoveAllItems(GameValue& result, GameState& state, const GameValue& arg) {
  if (auto* armed = DynCast<EntityAIFull>(GetObjectFromValue(arg))) armed->GetWeapons().RemoveAllItems();
  return result;
}

// Hands the flag texture to the entity (a flag pole shows it; an empty name takes the flag from
// its carrier). Entities that show no flag ignore it.
GameValue& SetFlagTextureCommand(GameValue& result, GameState&, const GameValue& left, const GameValue& right) {
  if (auto* entity = DynCast<EntityAI>(GetObjectFromValue(left))) entity->SetFlagTexture(right.GetString().CStr());
  return result;
}

constexpr int kFlagOperatorPriority = 4;

// Opens the dialog of a resource class over the innermost display of the world's top-level
// display; false when there is no top-level display or no such class.
// A dialog's own load handlers ("onLoad") cannot open another: the one being loaded is not yet
// on the stack, so the new one would replace it (and a handler opening its own class would do so
// without end).
int gDialogsLoading = 0;

GameValue& CreateDialog(GameValue& result, GameState&, const GameValue& name) {
  result = GameValue(false);
  Display* top = GScriptWorld().TopDisplay();
  ParamEntryPtr cls = MainConfig().FindEntry(name.GetString().CStr());
  if (!top || !cls || !cls->IsClass()) return result;
  if (gDialogsLoading > 0) {
    ReportMessage("createDialog %s: refused while a dialog is being loaded", name.GetString().CStr());
    return result;
  }
  Display* parent = top->Innermost();
  auto dialog = std::make_unique<Display>(parent);
  gDialogsLoading++;
  dialog->LoadFromEntry(*cls);
  gDialogsLoading--;
  parent->SetChild(std::move(dialog));
  result = GameValue(true);
  return result;
}

// [idc, text]: sets the text of the control idc (rounded half to even) of the innermost dialog
// over the world's top-level display, when it is a static, a button, an edit box or an active
// text. Anything else (another argument, no dialog, no such control, another type) does nothing
// and reports nothing.
GameValue& CtrlSetText(GameValue& result, GameState&, const GameValue& arg) {
  const GameArrayType& a = arg.GetArrayConst();
  if (a.Size() != 2 || a[0].GetType() != SCALAR || a[1].GetType() != STRING) return result;
  Display* top = GScriptWorld().TopDisplay();
  if (!top) return result;
  IControl* control = top->Innermost()->GetCtrl(static_cast<int>(std::nearbyint(a[0].GetScalar())));
  if (!control) return result;
  const int type = control->GetType();
  if (type != 0 && type != 1 && type != 2 && type != 11) return result;
  if (ITextContainer* text = GetTextContainer(control)) text->SetText(a[1].GetString());
  return result;
}

}  // namespace

void RegisterEntityFrameworkCommands(GameState& state) {
  RegisterEngineValueTypes(state);
  if (state.FindNular("getresolution")) return;
  // Any argument reaches the handler: what is not a position reads 0 rather than failing.
  state.NewFunction(FunctionCommandRecord(SCALAR, "getTerrainHeightASL", TerrainHeightASL, ANY, "",
                                          "Returns terrain height above sea level.",
                                          " z = getTerrainHeightASL  [x,y]"));
  state.NewFunction(FunctionCommandRecord(
      NOTHING, "hostMission", HostMission, ARRAY, "",
      "Host the MP mission described by config class. Should be called as a reaction to some UI action in some dialog."));
  state.NewFunction(FunctionCommandRecord(BOOL, "createDialog", CreateDialog, STRING, "name",
                                          "Create a dialog which is defined in the main config.",
                                          "ok = createDialog \"RscSampleDialog\""));
  state.NewFunction(FunctionCommandRecord(NOTHING, "ctrlSetText", CtrlSetText, ARRAY, "[idc, text]",
                                          "Sets the text of a control of the current dialog.",
                                          "ctrlSetText [100, \"Hello world\"]"));
  state.NewNular(NularCommandRecord(ARRAY, "getResolution", ScreenResolution,
                                    "returns [width, height, 2D viewport Width, 2D viewport Height, aspect ration, UI scale]"));
  state.NewFunction(FunctionCommandRecord(
      ARRAY, "weaponState", WeaponState, OBJECT | ARRAY, "Gunner or [veh,turret path]",
      "Return the state of the selected weapon as [weapon, muzzle, mode, magazine].",
      "weaponState player or weaponState [vehicle player,[0]]"));
  state.NewFunction(FunctionCommandRecord(SCALAR, "needReload", NeedReload, OBJECT, "vehicle",
                                          "Return how much vehicle wants to reload its weapons.",
                                          "needReload vehicle player"));
  state.NewFunction(FunctionCommandRecord(NOTHING, "reload", ReloadWeapons, OBJECT, "unit", "Reload all weapons.",
                                          "reload player"));
  state.NewFunction(FunctionCommandRecord(NOTHING, "removeAllItems", RemoveAllItems, OBJECT, "unit",
                                          "Removes all special items from the unit.", "removeAllItems player"));
  state.NewOperator(OperatorCommandRecord(NOTHING, "setFlagTexture", kFlagOperatorPriority, SetFlagTextureCommand,
                                          OBJECT, STRING, "flag", "texture", "Set the texture the flag shows.",
                                          "flag1 setFlagTexture \"samples\\data\\flag_co.tac\""));
}
