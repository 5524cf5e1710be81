#pragma once

// GroupMarkers: how the map draws a group: its icons (each a class of "cfgGroupIcons" with its
// texture, size and shadow, placed at an offset), the marker and waypoint colours (red, green,
// blue, alpha, each 0 .. 255), a text, a scale and whether the icon and the waypoint lines
// show. Scripts set them; the group's save keeps them under "groupIcons".
//
// Main thread only.

#include <cstdint>

#include "config/archive/param_archive.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"
#include "render_base/texture.hpp"

struct GroupIcon {
  Ref<Texture> texture;
  int32_t id = 0;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  float size = 1.0f;
  int32_t shadow = 0;
  // The class of "cfgGroupIcons" the icon is.
  RStringCT textureName;

  // Takes texture, size and shadow from the class of that name in "cfgGroupIcons" ("icon",
  // "size", "shadow"); a missing class leaves no texture, size 1 and no shadow.
  void LoadClass(const RStringCT& name);
  // "offsetX", "offsetY", "ID", "textureName"; loading takes the rest from the class.
  LSError Serialize(ParamArchive& ar);
};

class GroupMarkers : public SerializeClass {
public:
  using Colour = float[4];

  // A new icon of the "cfgGroupIcons" class `name`: the id counter grows by one and the icon
  // takes it; returns the id.
  int AddIcon(const RStringCT& name, float offsetX, float offsetY);
  // Replaces the class and offsets of the icon with that id; false when there is none.
  bool SetIcon(int id, const RStringCT& name, float offsetX, float offsetY);
  // Removes the icon with that id; false when there is none.
  bool RemoveIcon(int id);
  void SetParams(const Colour& markerColour, const Colour& waypointColour, const RStringCT& text, float scale,
                 bool showIcon, bool showWaypoints);

  const AutoArray<GroupIcon>& Icons() const { return icons_; }
  const GroupIcon* FindIcon(int id) const;
  const Colour& MarkerColour() const { return markerColour_; }
  const Colour& WaypointColour() const { return waypointColour_; }
  const RStringCT& Text() const { return text_; }
  float Scale() const { return scale_; }
  bool ShowIcon() const { return showIcon_; }
  bool ShowWaypoints() const { return showWaypoints_; }
  int IdCounter() const { return idCounter_; }

  // "showIcon", "IDcounter", "scale", "waypoints", "textures", "markerColor", "waypointColor",
  // "text"; a missing key loads its archive default (not the constructor's value).
  LSError Serialize(ParamArchive& ar) override;
  bool IsDefaultValue(ParamArchive& ar) const override;
  void LoadDefaultValues(ParamArchive& ar) override;

private:
  GroupIcon* Find(int id);

  bool showIcon_ = true;
  int32_t idCounter_ = 0;
  float scale_ = 1.0f;
  bool showWaypoints_ = false;
  AutoArray<GroupIcon> icons_;
  Colour markerColour_ = {255.0f, 255.0f, 255.0f, 255.0f};
  Colour waypointColour_ = {255.0f, 255.0f, 255.0f, 255.0f};
  RStringCT text_;
};
