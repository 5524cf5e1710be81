#pragma once

// The weapon cursor of the head-up display: the picture that marks where the player's weapon
// points, drawn as a mark of the in-game interface at a place in the world. The world finds the
// place, the picture, its colour and its shadow each frame; this part projects the place onto
// the screen and draws it.
//
// Main thread only.

#include "ingame_ui/weapon_cursor_mark.hpp"
#include "render_base/engine.hpp"

class Camera;

// The weapon cursor's size in screen fractions before the aspect correction of the marks.
inline constexpr float kWeaponCursorWidth = 0.08f;
inline constexpr float kWeaponCursorHeight = 0.10667f;
// The marks' size factor of the display.
inline constexpr float kMarkerSizeFactor = 0.85f;

// The pixel rectangle of a mark of `width` x `height` (screen fractions before the aspect
// correction by the UI area) centred on the projection of the world point, on a 2-D area of
// `screenWidth` x `screenHeight` pixels. False when the point is behind the camera or the mark
// would not lie wholly on the screen (the weapon cursor is not pinned to the edge).
bool ProjectMarker(const Camera& camera, const Vector3& point, float width, float height, const UIArea& area,
                   float screenWidth, float screenHeight, Rect2D& rect);

// Draws the weapon cursor when it is shown, has a picture and lies wholly on the screen.
void DrawWeaponCursorMark(Engine& engine, const Camera& camera, const WeaponCursorMark& mark);
