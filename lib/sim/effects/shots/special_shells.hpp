#pragma once

// Shells fired for an effect rather than their impact: Flare (an illuminating shell that lights
// up two seconds after launch, flickers and sinks slowly, and tells the mission's "onFlare.sqs"),
// SmokeShell (a smoke grenade that starts
// smoking at its first armed hit handling and smokes until its life ends) and MarkerLightShell
// (a shell that places an infrared marker target of its shooter's side at its first hit
// handling, or 5 s after launch, carries it along while it moves and goes 10 s later) and
// CounterMessure (a decoy that burns for its thrust time and smokes while it falls, meeting
// only the ground, until its life ends).
//
// Main thread only.

#include <algorithm>

#include "core/containers/soft_link.hpp"
#include "core/math/color.hpp"
#include "core/math/time_values.hpp"
#include "sim/effects/effect_sets.hpp"
#include "sim/effects/shots/shot.hpp"

class SmokeShell : public ShotShell {
  SIM_CLASS_TOKEN(SmokeShell, ShotShell)
  SmokeShell(AmmoType* type, LODShape* shape);
  int GetClassSize() const override { return static_cast<int>(sizeof(SmokeShell)); }
  bool IsSmoking() const { return smoking_; }
  // The smoke's colour (the type's "smokeColor"), fed to the effect as colorR to colorA.
  const float* SmokeColor() const { return smokeColor_; }
  void Simulate(float deltaT, int precision) override;
  // The grenade starts smoking and stays where it stopped; it is not finished by the hit.
  bool OnHit(const CollisionInfo* record, const Vector3& point, const Vector3& normal, const Vector3& out) override;
  // "smoking" before the shell's keys.
  LSError Serialize(ParamArchive& ar) override;

private:
  DynamicEffects effects_;
  bool smoking_ = false;
  float smokeColor_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

class MarkerLightShell : public ShotShell {
  SIM_CLASS_TOKEN(MarkerLightShell, ShotShell)
  // The target is made this long (s) after launch when no hit made it earlier; the shell goes
  // this long after its launch or the target's creation.
  static constexpr float kTargetDelay = 5.0f;
  static constexpr float kLife = 10.0f;

  MarkerLightShell(AmmoType* type, LODShape* shape);
  int GetClassSize() const override { return static_cast<int>(sizeof(MarkerLightShell)); }
  Object* MarkerTarget() const { return nvTarget_.GetLink(); }
  // The marker target's class for the shooter's side: "NVG_TargetE" (east), "NVG_TargetW"
  // (west), else "NVG_TargetC".
  const char* TargetClassName() const;
  // Places the marker target once; true when the shell is done with the hit.
  bool CreateTarget();
  void Simulate(float deltaT, int precision) override;
  bool OnHit(const CollisionInfo* record, const Vector3& point, const Vector3& normal, const Vector3& out) override {
    return CreateTarget();
  }
  // Its position travels as any entity's.
  int GetNetworkMessageType(int messageClass) const override;
  // "nvTarget" and "activation" before the shell's keys.
  LSError Serialize(ParamArchive& ar) override;

private:
  SoftLink<Object> nvTarget_;
  Time activation_;
};

class LightPointOnVehicle;

class Flare : public ShotShell {
  SIM_CLASS_TOKEN(Flare, ShotShell)
  // The flare lights this long (s) after launch; burning, it takes this air friction.
  static constexpr float kLightDelay = 2.0f;
  static constexpr float kBurningFriction = -0.2f;

  Flare(AmmoType* type, LODShape* shape);
  ~Flare() override;
  int GetClassSize() const override { return static_cast<int>(sizeof(Flare)); }
  bool IsLit() const { return light_ != nullptr; }
  // The light while lit (its brightness and flare size from the type); null before.
  const LightPointOnVehicle* Light() const { return light_.GetRef(); }
  const Color& LightColor() const { return lightColor_; }
  // The light's colour in this step (it flickers between 60 % and 100 % of the flare's).
  Color CurrentLightColor() const;
  void Simulate(float deltaT, int precision) override;
  // Its position travels as any entity's.
  int GetNetworkMessageType(int messageClass) const override;
  // "lightColor" after the shell's keys.
  LSError Serialize(ParamArchive& ar) override;

private:
  Ref<LightPointOnVehicle> light_;
  Color lightColor_{1.0f, 1.0f, 1.0f, 1.0f};
  float brightness_ = 1.0f;
  float size_ = 1.0f;
};

class CounterMessure : public ShotShell {
  SIM_CLASS_TOKEN(CounterMessure, ShotShell)
  CounterMessure(AmmoType* type, LODShape* shape);
  int GetClassSize() const override { return static_cast<int>(sizeof(CounterMessure)); }
  // The smaller of the life left and the burn time left: a decoy that burnt out answers a
  // negative life while it still falls and smokes.
  float GetTimeToLive() const override { return std::min(timeToLive_, burnTime_); }
  float BurnTime() const { return burnTime_; }
  bool IsSmoking() const { return smoking_; }
  const DynamicEffects& Effects() const { return effects_; }
  // Burns and smokes (the effect's "time" is the time since launch) and falls onto the ground;
  // removed once its life ends.
  void Simulate(float deltaT, int precision) override;
  // "smoking" after the shell's keys.
  LSError Serialize(ParamArchive& ar) override;
  // Its position travels as any entity's.
  int GetNetworkMessageType(int messageClass) const override;

private:
  DynamicEffects effects_;
  bool smoking_ = true;
  float burnTime_;
  Time startTime_;
};
