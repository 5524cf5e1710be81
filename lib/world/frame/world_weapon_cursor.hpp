#pragma once

// The weapon cursor the head-up display shows for the camera's unit: the current weapon of the
// seat its person holds (his own weapons on foot), when the vehicle shows the cursor in the
// camera type, no dialog is over the game and the difficulty shows weapon cursors; drawn where
// the weapon points, with the picture of the weapon's cursor record (else the interface's
// default weapon cursor).

#include "ingame_ui/weapon_cursor_mark.hpp"

class AIBrain;

// The aim point lies this far along the weapon's direction from its muzzle (metres), so the
// mark sits where the weapon points at any range the view shows.
inline constexpr float kWeaponCursorDistance = 1000.0f;

// The cursor for the unit in the camera type (0 internal, 1 gunner or optics, 2 external);
// not shown without a living unit, a seat with weapons or a weapon in the current slot.
WeaponCursorMark FindWeaponCursor(const AIBrain* unit, int cameraType, bool dialogOpen);
