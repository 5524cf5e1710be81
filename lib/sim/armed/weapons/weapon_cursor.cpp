/*
 * Fills a cursor record by one of two paths: a config class found under the name supplies picture,
 * fade and sections, otherwise the name itself is loaded as a texture. Both paths replace those
 * three fields, whatever an earlier load left there.
 */
#include "sim/armed/weapons/weapon_cursor.hpp"

#include "config/main/config_value_helpers.hpp"
#include "config/main/main_config.hpp"
#include "core/strings/path_utils.hpp"
#include "render_base/texture.hpp"
#include "render_base/texture_bank.hpp"
#include "sim/armed/types/config_reads.hpp"

void WeaponCursor::Load(const char* cursorName) {
  using namespace armed_config;
  name = cursorName ? cursorName : "";
  const ParamEntryPtr cursors = MainConfig().FindEntry("CfgWeaponCursors");
  const ParamEntryPtr cls = cursors.NotNull() && cursors->IsClass() ? cursors->FindEntry(name.CStr()) : ParamEntryPtr();
  if (cls.IsNull() || !cls->IsClass()) {
    texture = LoadTextureByName(NormalizeTextureName(name).CStr());
    fade = 1.0f;
    sections.Clear();
    return;
  }
  const RStringCT path = ReqString(cls, "texture");
  texture = LoadTextureByName(NormalizeTextureName(path).CStr());
  fade = ReqFloat(cls, "fade");
  // Without this entry the record keeps the colour it already had, the default or that of an
  // earlier load; the shadow below follows the same rule.
  if (const ParamEntryPtr color = cls->FindEntry("color"); color.NotNull() && !color->IsClass()) {
    colour = GetPackedColor(*color);
  }
  if (const ParamEntryPtr s = cls->FindEntry("shadowEnabled"); s.NotNull() && !s->IsClass()) shadow = s->GetInt();
  // Emptied before the list is checked, so a class without sections ends with none and a repeated
  // load does not append to old ones.
  sections.Clear();
  const ParamEntryPtr list = cls >> "Sections";
  if (list->IsError() || !list->IsClass()) return;
  for (int i = 0; i < list->GetEntryCount(); i++) {
    const ParamEntryPtr entry = list->GetEntry(i);
    if (entry.IsNull() || !entry->IsClass()) continue;
    Section& section = sections.Append();
    section.uMin = ReqFloat(entry, "uMin");
    section.vMin = ReqFloat(entry, "vMin");
    section.uMax = ReqFloat(entry, "uMax");
    section.vMax = ReqFloat(entry, "vMax");
    section.xOffset = ReqFloat(entry, "xOffset");
    section.yOffset = ReqFloat(entry, "yOffset");
  }
}
