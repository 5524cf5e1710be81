#pragma once

// The cursor of a weapon's muzzle: the picture that marks where the weapon points, read from a
// class of CfgWeaponCursors (or, for a name no class defines, a texture of that path). A muzzle
// keeps one record per cursor key and fills it while the weapon's model is bound; the head-up
// display draws it.
//
// Main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/color.hpp"
#include "core/strings/rstring.hpp"

class Texture;

struct WeaponCursor {
  // A piece of the picture (its texture rectangle, 0..1) and how far it moves apart at full
  // spread, in cursor sizes.
  struct Section {
    float uMin = 0.0f, vMin = 0.0f, uMax = 0.0f, vMax = 0.0f;
    float xOffset = 0.0f, yOffset = 0.0f;
  };

  Ref<Texture> texture;
  // The lowest opacity factor of the drawn cursor ("fade").
  float fade = 1.0f;
  PackedColor colour{0xFFFFFFFFu};
  // 0 no shadow, 1 a black copy one pixel right and down, 2 the engine's shadow.
  int32_t shadow = 2;
  AutoArray<Section> sections;
  RStringCT name;

  // Fills the record from CfgWeaponCursors >> name: `texture` and `fade` (required), `color` and
  // `shadowEnabled` when given, one section per class of `Sections`. A name that no class
  // defines is taken as a texture path (fade 1, no sections; colour and shadow kept).
  void Load(const char* cursorName);
};
