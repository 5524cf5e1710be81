#pragma once

// The aim-input model of an armed entity: the weapon's inertia between the user's aim rates and
// the rates the weapon turns at. A weapon of dexterity 1 follows a change of the input with a
// time constant of kAimInertiaTime; a more dexterous weapon follows faster, a heavier one slower;
// when the input stops the weapon coasts to rest the same way.
//
// Main thread only.

// The rates (rad/s) the weapon follows now; one per player-controlled aim.
struct AimInputContext {
  float horizontal = 0.0f;
  float vertical = 0.0f;
};

// The time constant (s) of a weapon of dexterity 1.
inline constexpr float kAimInertiaTime = 0.1f;
// Dexterities below this count as this (a weapon never stops following).
inline constexpr float kAimInertiaMinDexterity = 0.1f;

// Filters the two aim rates through the inertia of a weapon of `dexterity`: inputs within
// ±`deadZone` count as none, the context's rates move toward the inputs by 1 - e^(-dt / tau),
// tau = kAimInertiaTime / dexterity, and the inputs become the new rates. Nothing for dt <= 0.
void FilterAimInput(AimInputContext& context, float& horizontal, float& vertical, float dt, float deadZone,
                    float dexterity);
