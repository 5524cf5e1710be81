#pragma once

// DisplayMiniMap: a mini-map display made from a resource class ("RscMiniMap",
// "RscMiniMapSmall"). Least form: the resource name and the one control such a class holds,
// the map control with idc 101. The map displays grow it into the display loaded from its class.
//
// Main thread only.

#include "core/strings/rstring.hpp"
#include "ui/framework/display.hpp"
#include "ui/map/static_map.hpp"

class DisplayMiniMap : public Display {
public:
  // The idc of the map control of the mini-map classes.
  static constexpr int kMapControl = 101;

  explicit DisplayMiniMap(const char* resource) : resource_(resource ? resource : "") {}

  const RStringCT& GetResource() const { return resource_; }
  // The control with that idc, or null.
  CStaticMap* GetCtrl(int idc) { return idc == kMapControl ? &map_ : nullptr; }

private:
  RStringCT resource_;
  CStaticMap map_;
};
