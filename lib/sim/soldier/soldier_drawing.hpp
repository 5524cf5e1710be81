// The soldier's drawing rules that need no model: the red flash after a pain scream, the
// sinking of a distant soldier into grass, the goggles' texture frame and the weapons a seat
// inside a vehicle hides.
#pragma once

#include <cstdint>

// The pain flash's strength (0..1) `since` seconds after the scream: it starts 0.3 s after,
// peaks 0.3 s later and fades out by 2.6 s; 0 outside that window. The overlay's alpha is 0.2
// times it.
float PainFlashStrength(float since);
inline constexpr float kPainFlashAlpha = 0.2f;

// How far a soldier `distance` metres from the camera is drawn lower in grass `grassHeight`
// high: 0 up to the near clutter distance, 0.7 of the grass (at most 0.35 m) fading in toward
// the smaller of the far and the current clutter draw distance. No camera: pass distance < 0.
float CoverGrassWanted(float distance, float grassHeight, float nearDist, float farDist, float drawDist);
// One step of the drawn sinking toward the wanted one: (wanted - current)·dt, at most 0.07 m.
float CoverGrassStep(float current, float wanted, float deltaT);

// The alpha (0..1) of the weapon's optics drawn over the view between the camera types
// `previous` and `current` at the camera's `blend`: only while the gunner view is or was one of
// them and the move allows optics; the visibility fades over its last 0.4 (0.15 when neither is
// the internal view).
float OpticsOverlayAlpha(int previous, int current, float blend, bool allowed);

// The goggles' texture frame at world time `ms` (milliseconds): five frames of 50 ms each.
int NightVisionFrame(int64_t ms);

// Whether a soldier's weapons are hidden in his vehicle seat: the driver by `hideDriver`, a
// turret's crew by `hideGunner`, cargo by `hideCargo`.
enum class SeatKind { kDriver, kTurret, kCargo };
bool SeatHidesWeapons(SeatKind seat, bool hideDriver, bool hideGunner, bool hideCargo);
