#pragma once

// The weapon cursor the head-up display shows in one frame, as the world finds it: whether it
// shows, its picture, colour and shadow, and the place the weapon points at.

#include <cstdint>

#include "core/math/color.hpp"
#include "core/math/vector3.hpp"

class Texture;

// The weapon cursor of one frame: shown only when `shown` is set and it has a picture (the
// picture is the weapon's, held by its cursor record, or the interface's default one).
struct WeaponCursorMark {
  bool shown = false;
  Texture* texture = nullptr;
  PackedColor colour{0xFFFFFFFFu};
  // 0 no shadow, 1 a black copy one pixel right and down, 2 the engine's shadow.
  int32_t shadow = 2;
  // The place the weapon points at (world space).
  Vector3 point{0.0f, 0.0f, 0.0f};
};
