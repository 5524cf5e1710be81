#pragma once

// The particle script commands: "drop" (one particle described by a ParticleArray) and the
// particle source's "setParticleParams", "setParticleRandom", "setParticleCircle" and
// "setDropInterval". A source command whose left operand is no particle source does nothing.
//
// A ParticleArray has 19 to 21 elements: shape (a name, or [name, ntieth, index, frameCount]
// with an optional loop flag), animation name, "Billboard" or "SpaceObject", timer period, life
// time, position, velocity, spin, weight, volume, rubbing, size table, colour table, animation
// speed table, random direction period and intensity, on-timer and before-destroy scripts, the
// object the position is relative to (or any other value), and optionally the angle and the
// on-surface flag. Script vectors [x, y, z] (z up) become world vectors (x, z, y).
//
// RegisterParticleCommands adds them to a game state; a state that has them already is left as
// it is.
//
// Main thread only.

class GameState;
class GameValue;
struct ParticleParams;

// Fills params (and a new particle type) from a ParticleArray; false with the evaluator's error
// (or silently for an empty shape name or a gone object), params then unchanged.
bool ParseParticleArray(GameState& state, const GameValue& array, bool forSource, ParticleParams& params);

void RegisterParticleCommands(GameState& state);
