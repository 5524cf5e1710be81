/*
 * Draws a respawn countdown as a background box with shadowed, centred text over it, and tells
 * whether the mission wants the respawn dialog. Two static drawers, one for the player and one for
 * vehicles, take their remaining seconds from the network manager on each call. Each reads its
 * layout and font on its first visible draw and keeps them, so later configuration changes have no
 * effect on it.
 */
#include "world/displays/respawn_message.hpp"

#include <cmath>

#include "config/files/param_file.hpp"
#include "config/main/config_value_helpers.hpp"
#include "config/main/main_config.hpp"
#include "config/strings/localized_format.hpp"
#include "config/strings/stringtable.hpp"
#include "mission/mission_state.hpp"
#include "net/network_manager.hpp"
#include "render_base/engine.hpp"

namespace {

constexpr uint32_t kShadowColor = 0xFF000000u;  // opaque black under the text
constexpr float kShadowOffsetX = 0.075f;        // of the text size
constexpr float kShadowOffsetY = 0.1f;

// Rounds to whole pixels: 0.1 of 1024 gives 102.
float Pixels(float fraction, int extent) { return std::nearbyint(fraction * static_cast<float>(extent)); }

}  // namespace

void RespawnMessageDrawer::ReadLayout() {
  layoutRead_ = true;
  // Missing classes and entries are reported by the configuration and read as 0.
  const ParamEntryPtr cls = ParamEntryPtr(&MainConfig()) >> "CfgInGameUI" >> "MPTable" >> "RespawnMessage";
  layout_.y = (cls >> "y")->GetFloat();
  layout_.size = (cls >> "size")->GetFloat();
  layout_.font = (cls >> "font")->GetValue();
  layout_.color = GetPackedColor(*(cls >> "color")).Value();
  layout_.xBg = (cls >> "xBg")->GetFloat();
  layout_.yBg = (cls >> "yBg")->GetFloat();
  layout_.wBg = (cls >> "wBg")->GetFloat();
  layout_.hBg = (cls >> "hBg")->GetFloat();
  layout_.colorBg = GetPackedColor(*(cls >> "colorBg")).Value();
  // With the flag off the entry is not even looked up, so its absence is not reported.
  layout_.shadow = readShadow_ ? (cls >> "shadow")->GetInt() : 0;
}

bool RespawnMessageDrawer::Draw(Engine& engine, float seconds) {
  // Decided on the rounded value, so the message goes before the time runs out: 0.6 still draws,
  // 0.4 does not. The negated test also turns away NaN.
  if (!(std::nearbyint(seconds) > 0.0f)) return false;
  if (!layoutRead_) {
    ReadLayout();
    font_ = engine.LoadFont(GetFontID(layout_.font.CStr()));
  }
  const int w = engine.UIAreaWidth();
  const int h = engine.UIAreaHeight();
  // The box is given in pixels, while the text below stays in fractions of the interface area.
  engine.Draw2D(Pixels(layout_.xBg, w), Pixels(layout_.yBg, h), Pixels(layout_.wBg, w), Pixels(layout_.hBg, h),
                layout_.colorBg, layout_.shadow);

  const RStringCT format = LocalizeString(textKey_);
  const RStringCT text = FormatLocalizedNumber(format.CStr(), seconds);
  const char* font = font_ ? font_->Name().CStr() : "";
  // Centres the text alone, without its shadow: a width of 0.3 starts at 0.35.
  const float x = 0.5f - engine.TextWidth(layout_.size, font, text.CStr()) * 0.5f;
  // Drawn first so the text covers it; a size of 0.04 moves it 0.003 right and 0.004 down.
  engine.DrawText(x + kShadowOffsetX * layout_.size, layout_.y + kShadowOffsetY * layout_.size, layout_.size, font,
                  kShadowColor, text.CStr());
  engine.DrawText(x, layout_.y, layout_.size, font, layout_.color, text.CStr());
  return true;
}

void DrawRespawnMessage(Engine& engine) {
  static RespawnMessageDrawer drawer("STR_RESPAWN_MESSAGE", true);
  drawer.Draw(engine, GetNetworkManager()->GetRespawnRemainingTime());
}

void DrawVehicleRespawnMessage(Engine& engine) {
  static RespawnMessageDrawer drawer("STR_RESPAWN_VEHICLE_MESSAGE", false);
  drawer.Draw(engine, GetNetworkManager()->GetVehicleRespawnRemainingTime());
}

bool RespawnDialogEnabled() {
  const ParamEntryPtr entry = MissionDescription().FindEntry("respawnDialog");
  // A mission without the entry gets the dialog; only an explicit 0 turns it off.
  return entry.IsNull() || entry->GetInt() != 0;
}
