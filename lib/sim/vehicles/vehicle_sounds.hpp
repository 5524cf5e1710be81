#pragma once

// The continuous sounds and sound events of a crewed vehicle type, grouped for mixing: each
// group holds sounds of about the same loudness (within +-2.01 dB of the group's reference
// volume) that agree on having a cone. The volume and frequency of a continuous sound, and
// whether an event sounds, are formulas over the vehicle's sound inputs (kVehicleSoundInputs).
//
// Main thread only (loading compiles expressions).

#include <vector>

#include "config/main/sound_pars.hpp"
#include "config/tree/param_entry.hpp"
#include "script/simple_expr/simple_expression.hpp"

// The inputs of the sound formulas, in their order.
inline constexpr const char* kVehicleSoundInputs[] = {
    "rpm",       "randomizer", "speed", "thrust", "camPos", "engineOn", "rotorSpeed", "rotorThrust",
    "angVelocity", "gmeterZ",  "roughness", "dustness", "damper0", "rock", "sand", "grass",
    "mud",       "gravel",     "asphalt", "gear",   "flaps",  "rotPos",   "water"};
inline constexpr int kVehicleSoundInputCount = 23;

// A continuous sound: its parameters, its frequency and volume formulas and an optional cone
// (held as the cone array's third, fourth, first and second items).
struct SoundParsEx : SoundPars {
  SimpleExpression frequencyExpression;
  SimpleExpression volumeExpression;
  bool hasCone = false;
  float cone[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// A sound event: its parameters, its limit and the formula that drives it.
struct SoundEventPars : SoundPars {
  float limit = 0.0f;
  SimpleExpression expression;
};

// A group's key: the reference volume (at least 0.00001), the band of volumes within +-2.01 dB
// of it, and whether its sounds have a cone.
struct SubmixKey {
  float volume = 0.00001f;
  float minVolume = 0.0f;
  float maxVolume = 0.0f;
  bool cone = false;
  explicit SubmixKey(float v = 0.0f, bool withCone = false);
};

template <class Pars>
struct BaseSubmixGroup {
  SubmixKey key;
  std::vector<Pars> sounds;
};
using SubmixGroup = BaseSubmixGroup<SoundParsEx>;
using SubmixEventGroup = BaseSubmixGroup<SoundEventPars>;

// The groups of the subclasses of `sounds` (the vehicle's `Sounds` class; `vehicleClass` holds
// the entries a `sound` text names), in the order they were opened. A subclass with an empty
// file name is skipped; one whose formula does not compile is skipped with a message.
std::vector<SubmixGroup> LoadSubmixGroups(const ParamEntryPtr& sounds, const ParamEntryPtr& vehicleClass);
// The same for `SoundEvents`: `sound` always an array, a `limit` and one `expression`.
std::vector<SubmixEventGroup> LoadSubmixEventGroups(const ParamEntryPtr& events);
