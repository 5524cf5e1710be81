#pragma once

// Cloudlet sources: plain records that owners (soldiers, vehicles, burning wrecks, weapons)
// embed and step with a position and a speed. They drop Cloudlet entities into the world at a
// rate that falls with the distance from the camera, and make them larger the farther they are.
//
// CloudletSource holds the look of the cloudlets; SmokeSource adds a smoke column with fade-in,
// life and fade-out; DustSource a size and spread, used by WeaponCloudsSource (gun smoke and
// fire clouds started for a time) and WeaponFireSource (fire clouds and a muzzle light,
// WeaponLightSource).
//
// The world is reached through the entity services (camera view, distance scale, wind, scene)
// and the damage services (the cloudlets made); tests install their own.
//
// Main thread only.

#include "config/archive/param_archive.hpp"
#include "config/tree/param_entry.hpp"
#include "core/containers/llink.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/color.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "model/lod_shape.hpp"
#include "render_base/light.hpp"
#include "sim/effects/particles/smoke.hpp"

// The colour-over-time look of a configuration class (its "Table"), shared through a bank.
class CloudletType : public RemoveLLinks {
public:
  // Null class: an empty table (white) and an empty name.
  explicit CloudletType(const ParamEntryPtr& cls);
  // The class's full name from the configuration's root, "A/B/C".
  const RStringCT& GetName() const { return name_; }
  CloudletTTable* GetTable() const { return table_.GetRef(); }

private:
  RStringCT name_;
  Ref<CloudletTTable> table_;
};

// The bank's type of the class (made on first request; the same one after).
Ref<CloudletType> FindCloudletType(const ParamEntryPtr& cls);
// The bank's type of the class of that full name in the main configuration (the type of no
// class when it names none).
Ref<CloudletType> FindCloudletType(const char* fullName);
void ClearCloudletTypeBank();

class CloudletSource : public SerializeClass {
public:
  CloudletSource(float interval, LODShape* shape);

  // Every key is required: a missing one is reported ("No entry '...'.") and reads as empty.
  void Load(const ParamEntryPtr& cls);
  // A cloudlet of the source's look at the position, with the speed added to the source's and
  // the size times `scale`; null without a shape. Not yet in the world.
  Ref<Cloudlet> CreateCloudlet(const Vector3& position, const Vector3& speed, float scale) const;
  LSError Serialize(ParamArchive& ar) override;

  float interval;
  float nextTime = 0.0f;
  Ref<LODShape> shape;
  float cloudletDuration = 1.0f;
  float cloudletAnimPeriod = 3.0f;
  float cloudletSize = 1.0f;
  float cloudletAlpha = 1.0f;
  float cloudletGrowUp = 1.0f;
  float cloudletFadeIn = 0.5f;
  float cloudletFadeOut = 2.0f;
  float cloudletAccY = 0.0f;
  float cloudletMinYSpeed = -10.0f;
  float cloudletMaxYSpeed = 10.0f;
  float initT = 0.0f;
  float deltaT = 0.0f;
  Color cloudletColor{1.0f, 1.0f, 1.0f, 1.0f};
  Vector3 cloudletSpeed{0.0f, 0.0f, 0.0f};
  Ref<CloudletType> colorType;

protected:
  // The distance scale at the position: at least 1, at most `limit`.
  static float DistanceScale(const Vector3& position, float limit);
};

// A smoke column: rises to full strength over `in` seconds, holds `timeToLive`, fades over
// `out`.
class SmokeSource : public CloudletSource {
public:
  SmokeSource();
  void Load(const ParamEntryPtr& cls);
  void SetIn(float t);
  void SetOut(float t);
  // sourceSize = s; a rising speed of 2 s + 1.5; cloudlets of at most 1.5.
  void SetSize(float s);
  // Cloudlets 0.3 / x seconds apart (nothing for x not above 0).
  void SetDensity(float x);
  // Steps the phases and drops the cloudlets due; true once the smoke is over.
  bool Simulate(const Vector3& position, const Vector3& speed, float dt);
  LSError Serialize(ParamArchive& ar) override;

  Vector3 speed{0.0f, 0.0f, 0.0f};
  float density = 0.0f;
  float size = 0.0f;
  float sourceSize = 0.0f;
  // The current strength of the phases, 0..1.
  float inOutDensity = 1.0f;
  float timeToLive = 0.0f;
  float in = 0.0f;
  float inTime = 0.0f;
  float inCoef = 0.0f;
  float out = 0.0f;
  float outTime = 0.0f;
  float outCoef = 0.0f;
};

class DustSource : public CloudletSource {
public:
  DustSource(float interval, LODShape* shape);
  void Load(const ParamEntryPtr& cls);
  LSError Serialize(ParamArchive& ar) override;

  float size = 0.5f;
  float sourceSize = 0.5f;
  // Read by owners (a multiplier of their own).
  float spareFactor = 1.0f;
  // The most the distance scale may reach.
  float maxGeneralize = 3.0f;
  float windCoef = 0.5f;
};

// Gun smoke and fire clouds, emitted for the time last started.
class WeaponCloudsSource : public DustSource {
public:
  WeaponCloudsSource(LODShape* shape, float interval);
  // The scene's basic cloudlet model (none without a scene).
  explicit WeaponCloudsSource(float interval);
  void SetTimeToLive(float time) { timeToLive = time; }
  bool IsActive() const { return timeToLive >= 0.0f; }
  void Simulate(const Vector3& position, const Vector3& speed, float density, float dt);
  LSError Serialize(ParamArchive& ar) override;

  // Seconds left; below 0 the source is inactive.
  float timeToLive = -1.0f;
};

// A muzzle light that lasts three times the fire's time, brightest in its middle (or
// flickering).
class WeaponLightSource : public SerializeClass {
public:
  void Start(float time, float intensity, bool flicker);
  void Simulate(const Vector3& position, float dt);
  bool IsActive() const { return timeToLight >= 0.0f || light.NotNull(); }
  // The light's brightness now; 0 without a light.
  float Brightness() const;
  LSError Serialize(ParamArchive& ar) override;

  float timeToLight = -1.0f;
  float invTotalTimeToLight = -1.0f;
  float lightIntensity = 0.0f;
  bool flicker = false;
  Ref<LightPoint> light;
};

class WeaponFireSource : public WeaponCloudsSource {
public:
  // Fire clouds of the scene's fire cloudlet model, `interval` seconds apart near the camera.
  explicit WeaponFireSource(float interval);
  void Start(float time, float lightIntensity, bool flicker);
  void Simulate(const Vector3& position, const Vector3& speed, float density, float dt);
  bool IsActive() const { return timeToLive >= 0.0f || light.IsActive(); }
  LSError Serialize(ParamArchive& ar) override;

  WeaponLightSource light;
};
