#pragma once

// Environment sounds: the island's bed of looping sounds (wind, insects, sea, birds) whose
// volumes follow environment expressions at the listener, and the one-off sounds picked now and
// then from a list attached to a loop.
//
// Built from the island's environment-sounds class: every subclass with a "volume" entry is a
// loop ({sound[], volume, random[]}); the names in "random" are entries of the same subclass,
// each a sound array that, with exactly 8 items, also gives the one-off's probability and its
// minimum, middle and maximum delay in seconds until the next one.
//
// Random draws come from GRandGen; times are game time (GWorldTimes). Main thread only.

#include <cstdint>

#include "config/main/sound_pars.hpp"
#include "core/containers/auto_array.hpp"
#include "script/simple_expr/simple_expression.hpp"
#include "world/environment/env_variables.hpp"

class ParamEntry;

// The functions in their slot order.
class IEnvSoundManager {
public:
  // Measures the variables the loops use at the listener's position; the number of loops.
  virtual int Measure(const Vector3& listener) = 0;
  // The volume of loop i over the last measurement; the loop's sound parameters.
  virtual const SoundPars& GetVolume(int i, float& volume) const = 0;
  // When a one-off of loop i is due, picks one, schedules the next and copies its parameters.
  virtual bool PickOneOff(int i, SoundPars& pars) = 0;
  virtual ~IEnvSoundManager() = default;
};

class EnvSoundManager : public IEnvSoundManager {
public:
  struct OneOff {
    SoundPars sound;
    float probability = 0.0f;
    float minDelay = 0.0f;
    float midDelay = 0.0f;
    float maxDelay = 0.0f;
  };
  struct Loop {
    SoundPars sound;
    SimpleExpression volume;
    int32_t nextOneOffTime = 0;  // game time (ms) before which no one-off plays
    AutoArray<OneOff> oneOffs;
  };

  explicit EnvSoundManager(const ParamEntry& cls);
  ~EnvSoundManager() override = default;

  int Measure(const Vector3& listener) override;
  const SoundPars& GetVolume(int i, float& volume) const override;
  bool PickOneOff(int i, SoundPars& pars) override;

  int LoopCount() const { return loops_.Size(); }
  const Loop& GetLoop(int i) const { return loops_[i]; }
  const AutoArray<int32_t>& GetInputs() const { return inputs_; }

private:
  AutoArray<int32_t> inputs_;
  AutoArray<Loop> loops_;
  float values_[kEnvVariableCount] = {};
};
