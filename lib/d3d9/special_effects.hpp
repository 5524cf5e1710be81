#pragma once

// The special effects that follow the state of the player's soldier: a short blur when he is
// hit, a radial blur while he moves fast and a colour and distortion change while he is tired.
// Each owns one or two custom post effects (by handle), feeds them parameters, commits and
// switches them; game code reaches them through Engine::SetSpecialEffectPars.
//
// Saved as classes inside the post-effect state: "active", "valid", "hndls", "timeStamp" and
// "lastTime" (times relative to the game time, left out when zero); the handles refer to the
// custom effect records loaded by the same call.
//
// Main thread only; "now" is the game time.

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "config/archive/param_archive.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/time_values.hpp"
#include "d3d9/engdd9.hpp"

class EngineDD9::ISpecialEffect : public RefCount, public SerializeClass {
public:
  explicit ISpecialEffect(EngineDD9& engine) : engine_(engine) {}
  ~ISpecialEffect() override { Reset(); }

  // Creates its custom effects.
  virtual void Start() = 0;
  // Once per frame.
  virtual void Update() {}
  virtual void SetPars(const float* values, int count) = 0;
  // Undoes Start: destroys its handles (while the engine holds any) and forgets its state.
  void Reset();

  LSError Serialize(ParamArchive& ar) override;

  AutoArray<int> hndls;
  // Every handle it asked for was made.
  bool valid = false;
  Time timeStamp;
  Time lastTime;
  bool active = false;

protected:
  // Creates the custom effects and sets `valid`.
  void CreateHandles(std::initializer_list<std::pair<int, int>> typesAndPriorities);
  EngineDD9& engine_;
};

// A dynamic blur (410) that jumps to the hit's strength and fades out over 1.25 s; off 2 s later.
class EngineDD9::HitSpecEffect : public EngineDD9::ISpecialEffect {
public:
  using ISpecialEffect::ISpecialEffect;
  void Start() override;
  void Update() override;
  // values[0]: the blur's strength.
  void SetPars(const float* values, int count) override;
};

// A radial blur (120) that grows with the speed above 3.5 m/s and fades out over 0.33 s.
class EngineDD9::MovementSpecEffect : public EngineDD9::ISpecialEffect {
public:
  using ISpecialEffect::ISpecialEffect;
  void Start() override;
  // values[0]: the speed in m/s.
  void SetPars(const float* values, int count) override;

  float list[4] = {0.0f, 0.0f, 0.25f, 0.25f};
};

// Colour corrections (1510) and a wet distortion (310) that grow with the tiredness above 0.25;
// refreshed at most every 0.1 s and switched off 0.2 s after the last refresh.
class EngineDD9::TiredSpecEffect : public EngineDD9::ISpecialEffect {
public:
  using ISpecialEffect::ISpecialEffect;
  void Start() override;
  void Update() override;
  // values[0]: the tiredness.
  void SetPars(const float* values, int count) override;

  float colors[15] = {};
  float wet[15] = {};

private:
  void SwitchOff();
};
