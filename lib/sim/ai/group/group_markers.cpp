/*
 * Keeps a group's map icons, colours, text and scale, and moves them to and from the archive. An
 * icon is stored by class name, id and offsets; its texture, size and shadow are looked up in the
 * config again on loading. Ids come from a counter that is saved along with the icons, so
 * numbering continues after a load. The defaults used by Serialize, IsDefaultValue and
 * LoadDefaultValues have to agree.
 */
#include "sim/ai/group/group_markers.hpp"

#include <algorithm>

#include "config/archive/param_archive_forms.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_entry.hpp"
#include "core/strings/path_utils.hpp"
#include "render_base/texture_bank.hpp"

namespace {

constexpr float kFullColour = 255.0f;

// Yields a null entry if the name is empty, the config has no "cfgGroupIcons" class, or the name
// isn't a class in it, so callers test just once.
ParamEntryPtr GroupIconClass(const RStringCT& name) {
  if (name.IsEmpty()) return ParamEntryPtr();
  const ParamEntryPtr icons = MainConfig().FindEntry("cfgGroupIcons");
  if (icons.IsNull() || !icons->IsClass()) return ParamEntryPtr();
  const ParamEntryPtr cls = icons->FindEntry(name.CStr());
  return cls.NotNull() && cls->IsClass() ? cls : ParamEntryPtr();
}

bool SameColour(const float (&a)[4], float value) {
  return std::all_of(a, a + 4, [value](float c) { return c == value; });
}

// A colour of the archive, or `fallback` in each channel when the key is missing.
LSError SerializeMarkerColour(ParamArchive& ar, const char* name, float (&colour)[4], float fallback) {
  // Tested only in the first loading pass; in every other case the vector goes through the archive
  // call below.
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst && !ar.HasEntry(name)) {
    std::fill(colour, colour + 4, fallback);
    return LSOK;
  }
  return ar.SerializeVector4(name, colour, 1);
}

}  // namespace

void GroupIcon::LoadClass(const RStringCT& name) {
  // The name is kept even when no such class exists, so saving writes it back unchanged. The other
  // fields are reset before the lookup so that nothing of a previous class remains when SetIcon
  // reuses the icon.
  textureName = name;
  texture = nullptr;
  size = 1.0f;
  shadow = 0;
  const ParamEntryPtr cls = GroupIconClass(name);
  if (cls.IsNull()) return;
  if (const ParamEntryPtr icon = cls->FindEntry("icon"); icon.NotNull() && !icon->IsClass()) {
    const RStringCT path = icon->GetValue();
    if (!path.IsEmpty()) texture = LoadTextureByName(NormalizeTextureName(path).CStr());
  }
  if (const ParamEntryPtr e = cls->FindEntry("size"); e.NotNull() && !e->IsClass()) size = e->GetFloat();
  if (const ParamEntryPtr e = cls->FindEntry("shadow"); e.NotNull() && !e->IsClass()) shadow = e->GetInt();
}

LSError GroupIcon::Serialize(ParamArchive& ar) {
  if (LSError e = ar.SerializeFloatDef("offsetX", offsetX, 1, 0.0f)) return e;
  if (LSError e = ar.SerializeFloatDef("offsetY", offsetY, 1, 0.0f)) return e;
  if (LSError e = ar.SerializeIntDef("ID", id, 1, 0)) return e;
  RStringCT name = textureName;
  if (LSError e = ar.SerializeStringDef("textureName", name, 1, RStringCT())) return e;
  // Texture, size and shadow are not in the archive, so they are rebuilt here, once, in the pass
  // that reads the name.
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) LoadClass(name);
  return LSOK;
}

GroupIcon* GroupMarkers::Find(int id) {
  for (int i = 0; i < icons_.Size(); i++) {
    if (icons_[i].id == id) return &icons_[i];
  }
  return nullptr;
}

// Find changes nothing, so casting const away for the shared search is harmless.
const GroupIcon* GroupMarkers::FindIcon(int id) const { return const_cast<GroupMarkers*>(this)->Find(id); }

int GroupMarkers::AddIcon(const RStringCT& name, float offsetX, float offsetY) {
  GroupIcon icon;
  // Counts up before use, so the first icon gets id 1. Removing an icon doesn't lower the counter:
  // after adding 1, 2, 3 and removing 3, the next icon is 4.
  icon.id = ++idCounter_;
  icon.LoadClass(name);
  icon.offsetX = offsetX;
  icon.offsetY = offsetY;
  icons_.Add(icon);
  return icon.id;
}

bool GroupMarkers::SetIcon(int id, const RStringCT& name, float offsetX, float offsetY) {
  // The icon is changed in place and keeps its id and its position in the list.
  GroupIcon* icon = Find(id);
  if (!icon) return false;
  icon->LoadClass(name);
  icon->offsetX = offsetX;
  icon->offsetY = offsetY;
  return true;
}

bool GroupMarkers::RemoveIcon(int id) {
  for (int i = 0; i < icons_.Size(); i++) {
    if (icons_[i].id == id) {
      icons_.Delete(i);
      return true;
    }
  }
  return false;
}

void GroupMarkers::SetParams(const Colour& markerColour, const Colour& waypointColour, const RStringCT& text,
                             float scale, bool showIcon, bool showWaypoints) {
  std::copy(markerColour, markerColour + 4, markerColour_);
  std::copy(waypointColour, waypointColour + 4, waypointColour_);
  text_ = text;
  scale_ = scale;
  showIcon_ = showIcon;
  showWaypoints_ = showWaypoints;
}

LSError GroupMarkers::Serialize(ParamArchive& ar) {
  if (LSError e = ar.SerializeBoolDef("showIcon", showIcon_, 1, false)) return e;
  int counter = idCounter_;
  if (LSError e = ar.SerializeIntDef("IDcounter", counter, 1, 0)) return e;
  idCounter_ = counter;
  if (LSError e = ar.SerializeFloatDef("scale", scale_, 1, 1.0f)) return e;
  if (LSError e = ar.SerializeBoolDef("waypoints", showWaypoints_, 1, false)) return e;
  if (LSError e = ar.SerializeValueArray("textures", icons_, 1)) return e;
  if (LSError e = SerializeMarkerColour(ar, "markerColor", markerColour_, kFullColour)) return e;
  if (LSError e = SerializeMarkerColour(ar, "waypointColor", waypointColour_, 0.0f)) return e;
  return ar.SerializeStringDef("text", text_, 1, RStringCT());
}

// Tests against the archive defaults, not the member initialisers. A newly built object is
// therefore not default: its icon is shown and its waypoint colour is 255 in each channel, where
// the archive defaults are hidden and 0.
bool GroupMarkers::IsDefaultValue(ParamArchive&) const {
  return !showIcon_ && idCounter_ == 0 && scale_ == 1.0f && !showWaypoints_ && icons_.Size() == 0 &&
         SameColour(markerColour_, kFullColour) && SameColour(waypointColour_, 0.0f) && text_.IsEmpty();
}

// Must produce exactly the state that IsDefaultValue accepts.
void GroupMarkers::LoadDefaultValues(ParamArchive&) {
  showIcon_ = false;
  idCounter_ = 0;
  scale_ = 1.0f;
  showWaypoints_ = false;
  icons_.Clear();
  std::fill(markerColour_, markerColour_ + 4, kFullColour);
  std::fill(waypointColour_, waypointColour_ + 4, 0.0f);
  text_ = RStringCT();
}
