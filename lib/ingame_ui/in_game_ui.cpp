// The in-game interface's construction from CfgInGameUI and its accessors.

#include "ingame_ui/in_game_ui.hpp"

#include "config/main/config_value_helpers.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_entry.hpp"
#include "core/strings/path_utils.hpp"
#include "ingame_ui/weapon_marker.hpp"
#include "render_base/texture.hpp"
#include "render_base/texture_bank.hpp"

namespace {

// A required colour: reported when missing (then white); any other item count than 3 or 4 is
// white too.
PackedColor RequiredColor(const ParamEntryPtr& cls, const char* key) {
  const ParamEntryPtr e = cls >> key;
  return e->IsError() ? PackedColor(0xFFFFFFFFu) : GetPackedColor(*e);
}

}  // namespace

void InGameUI::TargetState::Load(const ParamEntryPtr& inGameUI) {
  cueTexture = nullptr;
  enemy = friendly = neutral = other = PackedColor(0xFFFFFFFFu);
  if (inGameUI.IsNull() || !inGameUI->IsClass()) return;
  const ParamEntryPtr section = inGameUI >> "PeripheralVision";
  if (section->IsError() || !section->IsClass()) return;
  const ParamEntryPtr texture = section >> "cueTexture";
  if (!texture->IsError() && !texture->GetValue().IsEmpty())
    cueTexture = LoadTextureUI(NormalizeTextureName(texture->GetValue()).CStr());
  other = RequiredColor(section, "cueColor");
  neutral = other;
  enemy = RequiredColor(section, "cueEnemyColor");
  friendly = RequiredColor(section, "cueFriendlyColor");
}

InGameUI::InGameUI() {
  const ParamEntryPtr config = MainConfig().FindEntry("CfgInGameUI");
  targetState_.Load(config);
  actionMenuLook_.Load(config);
}

InGameUI::~InGameUI() = default;

Texture* InGameUI::GetCueTexture() const { return targetState_.cueTexture.GetRef(); }

void InGameUI::DrawWeaponCursor(Engine& engine, const Camera& camera, const WeaponCursorMark& mark) {
  DrawWeaponCursorMark(engine, camera, mark);
}
