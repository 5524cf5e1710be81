// The hit, movement and tired special effects over custom post effects.

#include "d3d9/special_effects.hpp"

#include <algorithm>

#include "d3d9/post_effect_handles.hpp"
#include "d3d9/post_process_effects.hpp"

using namespace post_effects;

// ---- The common part

void EngineDD9::ISpecialEffect::Reset() {
  // Handles are destroyed only while a chain exists and still holds some. The fields are cleared
  // in either case, so a second Reset finds an empty list.
  const PostProcessChain* chain = engine_.ChainIfAny();
  if (chain && chain->handles.Size() > 0 && valid)
    for (int h : hndls)
      if (h != -1) engine_.DestroyPostEffect(h);
  hndls.Clear();
  valid = false;
  active = false;
  timeStamp = Time();
  lastTime = Time();
}

// A handle of -1 is stored too, so indexes keep matching the order of the list. One -1 makes the
// whole effect invalid, and the SetPars methods then return at once.
void EngineDD9::ISpecialEffect::CreateHandles(std::initializer_list<std::pair<int, int>> typesAndPriorities) {
  hndls.Clear();
  valid = true;
  for (const auto& [type, priority] : typesAndPriorities) {
    const int h = engine_.CreatePostEffect(type, priority);
    hndls.Add(h);
    if (h == -1) valid = false;
  }
}

LSError EngineDD9::ISpecialEffect::Serialize(ParamArchive& ar) {
  if (LSError e = ar.Serialize("active", active, 1)) return e;
  if (LSError e = ar.Serialize("valid", valid, 1)) return e;
  if (LSError e = ar.SerializeIntArray("hndls", hndls, 1)) return e;
  if (LSError e = ar.SerializeTimeDef("timeStamp", timeStamp, 1, Time())) return e;
  return ar.SerializeTimeDef("lastTime", lastTime, 1, Time());
}

// ---- Hit

void EngineDD9::HitSpecEffect::Start() {
  CreateHandles({{kTypeDynamicBlur, 410}});
  timeStamp = now;
  active = false;
}

void EngineDD9::HitSpecEffect::SetPars(const float* values, int count) {
  if (!valid || hndls.Size() != 1 || count < 1) return;
  const int h = hndls[0];
  engine_.EnablePostEffect(h, true);
  AutoArray<float> blur;
  blur.Add(values[0]);
  engine_.AdjustPostEffectArray(h, blur);
  // The zero-time commit puts the hit's strength in place at once, which gives the second commit a
  // value to fade from. In the opposite order the blur would stay on.
  engine_.CommitPostEffect(h, 0.0f);
  blur[0] = 0.0f;
  engine_.AdjustPostEffectArray(h, blur);
  engine_.CommitPostEffect(h, 1.25f);
  timeStamp = now;
  active = true;
}

void EngineDD9::HitSpecEffect::Update() {
  // Two seconds outlast the 1.25 s fade. A new hit moves timeStamp, so repeated hits put the
  // switch-off back.
  if (active && hndls.Size() == 1 && timeStamp.AddSeconds(2.0f) < now) {
    engine_.EnablePostEffect(hndls[0], false);
    active = false;
  }
}

// ---- Movement

void EngineDD9::MovementSpecEffect::Start() {
  CreateHandles({{kTypeRadialBlur, 120}});
  list[0] = list[1] = 0.0f;
  list[2] = list[3] = 0.25f;
  // SetPars needs timeStamp strictly before now; a start 0.2 s below zero passes that test even at
  // game time zero.
  timeStamp = Time().SubtractSeconds(0.2f);
  active = false;
}

void EngineDD9::MovementSpecEffect::SetPars(const float* values, int count) {
  if (!valid || hndls.Size() != 1 || count < 1 || !(timeStamp < now)) return;
  const int h = hndls[0];
  const float speed = values[0];
  if (speed > 3.5f) {
    // The factor is 0.01 / 6.5, so the ramp meets the cap without a jump: 6.75 m/s gives 3.25 x
    // 0.0015384615 = 0.005 and 10 m/s gives 0.01.
    const float p = speed > 10.0f ? 0.01f : (speed - 3.5f) * 0.0015384615f;
    list[0] = list[1] = p;
    engine_.AdjustPostEffect(h, list, 4);
    engine_.CommitPostEffect(h, 0.0f);
    engine_.EnablePostEffect(h, true);
    timeStamp = now.AddSeconds(0.1f);
    active = true;
  } else if (active) {
    // Fades out.
    list[0] = list[1] = 0.0f;
    engine_.AdjustPostEffect(h, list, 4);
    engine_.CommitPostEffect(h, 0.33f);
    // Calls during the fade are ignored, so nothing cuts it short. The first slow call after it
    // finds active false and disables the effect.
    timeStamp = now.AddSeconds(0.33f);
    active = false;
  } else {
    engine_.EnablePostEffect(h, false);
  }
}

// ---- Tired

void EngineDD9::TiredSpecEffect::Start() {
  CreateHandles({{kTypeColors, 1510}, {kTypeWetDistort, 310}});
  timeStamp = Time();
  lastTime = Time();
  active = false;
  static constexpr float kColors[15] = {1, 1, 0, 0, 0, 0, 0, 0.9f, 0.8f, 0.7f, 0.75f, 0.199f, 0.587f, 0.144f, 0};
  static constexpr float kWet[15] = {0.1f,    0.15f,   0,       2.1f,    3.7f, 2.5f, 1.85f, 0.0051f,
                                     0.0051f, 0.0051f, 0.0051f, 0.5f,    0.3f, 10,   4};
  std::copy(std::begin(kColors), std::end(kColors), colors);
  std::copy(std::begin(kWet), std::end(kWet), wet);
}

// Indexes both handles unchecked, so callers test the list size first.
void EngineDD9::TiredSpecEffect::SwitchOff() {
  engine_.EnablePostEffect(hndls[0], false);
  engine_.EnablePostEffect(hndls[1], false);
  active = false;
}

void EngineDD9::TiredSpecEffect::SetPars(const float* values, int count) {
  if (!valid || hndls.Size() != 2 || count < 1) return;
  const float t = values[0];
  if (t > 0.25f) {
    if (!(timeStamp < now)) return;
    const bool atLimit = t > 1.0f;
    // u runs from 0 to 0.75 and the ramps end at their limit values, so nothing jumps at t = 1.
    // For t = 0.625, u is 0.375, colors[1] 1.25, colors[9] 0.85 and wet[0] 0.05.
    const float u = t - 0.25f;
    colors[1] = atLimit ? 1.5f : 1.0f + u * 0.6666667f;
    colors[7] = atLimit ? 0.9f : 1.0f - u * 0.13333337f;
    colors[8] = atLimit ? 0.8f : 1.0f - u * 0.26666665f;
    colors[9] = atLimit ? 0.7f : 1.0f - u * 0.4f;
    colors[10] = atLimit ? 0.75f : 1.0f - u * 0.33333334f;
    wet[0] = atLimit ? 0.1f : u * 0.13333334f;
    wet[1] = atLimit ? 0.15f : u * 0.2f;
    for (int i = 0; i < 2; i++) {
      engine_.AdjustPostEffect(hndls[i], i == 0 ? colors : wet, 15);
      engine_.CommitPostEffect(hndls[i], 0.0f);
      engine_.EnablePostEffect(hndls[i], true);
    }
    timeStamp = now.AddSeconds(0.1f);
    // The deadline is twice the refresh gap, so regular calls keep the effect on.
    lastTime = now.AddSeconds(0.2f);
    active = true;
  } else if (active) {
    // This path skips the timeStamp test, so recovery shows at once.
    SwitchOff();
  }
}

void EngineDD9::TiredSpecEffect::Update() {
  if (active && hndls.Size() == 2 && lastTime < now) SwitchOff();
}
