/*
 * Emits cloudlets for smoke and weapon fire, and drives the light that goes with the fire.
 * CloudletSource holds the look of a particle, filled by constructors, configuration or a saved
 * game, and CreateCloudlet turns it into an entity. The Simulate methods of the smoke and weapon
 * sources count nextTime down, make a cloudlet each time it runs out and hand it to the damage
 * services as a visual effect. Colour types come from a shared bank keyed by class path, and that
 * path is also what a save stores.
 */
#include "sim/effects/particles/cloudlet_sources.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_value.hpp"
#include "core/math/random_generator.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity_services.hpp"
#include "render/scene.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/particles/particles.hpp"
#include "sim/soldier/cloudlet_shape_names.hpp"

namespace {

constexpr float kSmokeSourceMaxScale = 3.0f;
const Color kMuzzleLightDiffuse(1.0f, 0.85f, 0.4f, 1.0f);
const Color kMuzzleLightAmbient(0.0f, 0.0f, 0.0f, 1.0f);

// The spreads below are written for values from 0 to 1, such as 2 * r - 1 for -1 to 1.
float CloudletRandom() { return GRandGen.RandomValue(); }

// A zero or negative duration gives 0, so a fade without length needs no division by zero; 0.5 s
// gives 2.
float CloudletSourceInverse(float t) { return t > 0.0f ? 1.0f / t : 0.0f; }

EntityType* CloudletEntityType() { return VehicleTypes().New("#cloudlet"); }

// Lower case makes lookups ignore case: "A/B" and "a/b" share one entry. Null becomes the empty
// key, which belongs to the type of no class. The cast to unsigned char is needed because tolower
// is undefined for negative values.
std::string CloudletTypeKey(const char* name) {
  std::string key(name ? name : "");
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

// Built on first use, so it also works for callers that run during static initialization. Its
// references keep the types alive until ClearCloudletTypeBank.
std::map<std::string, Ref<CloudletType>>& CloudletTypeBank() {
  static std::map<std::string, Ref<CloudletType>> bank;
  return bank;
}

// "A/B/C" from the configuration's root down to the class.
RStringCT CloudletClassFullName(const ParamEntryPtr& cls) {
  std::vector<const ParamClass*> chain;
  // Climbs from the class towards the root and stops before the entry that has no parent, so the
  // root's own name is left out. The chain is innermost first and is therefore read backwards
  // below.
  for (const ParamClass* c = cls.GetClass(); c && c->GetParent(); c = c->GetParent()) chain.push_back(c);
  std::string name;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!name.empty()) name += '/';
    name += (*it)->GetName().CStr();
  }
  return RStringCT(name.c_str());
}

// A required key: the configuration reader reports a missing one and answers its error entry.
float RequiredFloat(const ParamEntryPtr& cls, const char* name) {
  const ParamEntryPtr e = cls >> name;
  // Anything but a plain value gives 0, so a missing key yields 0 and not the member's earlier
  // value.
  return e->IsError() || e->IsClass() || e->IsArray() ? 0.0f : e->GetFloat();
}

RStringCT RequiredText(const ParamEntryPtr& cls, const char* name) {
  const ParamEntryPtr e = cls >> name;
  return e->IsError() || e->IsClass() || e->IsArray() ? RStringCT() : e->GetValue();
}

Color RequiredColor(const ParamEntryPtr& cls, const char* name) {
  const ParamEntryPtr e = cls >> name;
  // Channels that the array does not give stay 0, alpha included: {1, 0.5} becomes (1, 0.5, 0, 0).
  // Elements after the fourth are ignored.
  float c[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  if (e->IsArray()) {
    for (int i = 0; i < 4 && i < e->GetSize(); i++) c[i] = (*e)[i].GetFloat();
  }
  return Color(c[0], c[1], c[2], c[3]);
}

// The colour as kept in 8 bits a channel.
float CloudletColorChannel(float value) {
  // Rounds to one of 256 levels: 0.5 becomes 128/255, about 0.502. Values outside 0..1 end at the
  // nearest bound.
  const float v = std::clamp(std::nearbyint(value * 255.0f), 0.0f, 255.0f);
  return v / 255.0f;
}

// An empty name gives a null shape, and a source without a shape makes no cloudlets.
Ref<LODShape> LoadCloudletShape(const RStringCT& name) {
  Ref<LODShape> shape;
  if (!name.IsEmpty()) LoadParticleShape(name, true, shape);
  return shape;
}

LODShape* SceneCloudletShape(CoreShape which) {
  const Scene* scene = GEntityServices().GetScene();
  return scene ? scene->GetCoreShape(which) : nullptr;
}

// Names read from a save are turned into objects under this test, so the lookup is done in the
// first loading pass and not repeated in later ones.
bool LoadingFirstPass(const ParamArchive& ar) { return ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst; }

}  // namespace

// ---- Cloudlet types

CloudletType::CloudletType(const ParamEntryPtr& cls)
    : name_(cls.NotNull() && cls->IsClass() ? CloudletClassFullName(cls) : RStringCT()), table_(LoadCloudletTable(cls)) {}

namespace {

// The bank's type of no class, which every source starts with (each weapon of every soldier and
// vehicle has three): its empty name need not be looked up each time. Reset with the bank.
Ref<CloudletType>& CloudletTypeOfNoClass() {
  static Ref<CloudletType> type;
  return type;
}

}  // namespace

// One type exists per class path: the first call builds it and its table, and later calls return
// the same object until the bank is cleared. A null, non-class or error entry gives the shared
// type of no class, so the result is never null.
Ref<CloudletType> FindCloudletType(const ParamEntryPtr& cls) {
  const bool valid = cls.NotNull() && cls->IsClass() && !cls->IsError();
  if (!valid) {
    Ref<CloudletType>& none = CloudletTypeOfNoClass();
    if (!none) {
      // The type of no class also sits in the bank under the empty key; the static reference is a
      // shortcut to that same object.
      Ref<CloudletType>& slot = CloudletTypeBank()[CloudletTypeKey("")];
      if (!slot) slot = new CloudletType(ParamEntryPtr());
      none = slot;
    }
    return none;
  }
  const RStringCT name = CloudletClassFullName(cls);
  // operator[] inserts a null reference for a new key, and the next line fills it through the
  // slot.
  Ref<CloudletType>& slot = CloudletTypeBank()[CloudletTypeKey(name.CStr())];
  if (!slot) slot = new CloudletType(cls);
  return slot;
}

// Walks the path from the main configuration: for "A/B" it finds A at the root, then B inside A. A
// part that is missing or not a class ends the walk with the type of no class, as does a null or
// empty path. A saved source thus still loads when its class has gone.
Ref<CloudletType> FindCloudletType(const char* fullName) {
  ParamEntryPtr cls;
  const std::string path(fullName ? fullName : "");
  size_t start = 0;
  while (!path.empty() && start <= path.size()) {
    const size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    cls = cls.IsNull() ? MainConfig().FindEntry(part.c_str()) : cls->FindEntry(part.c_str());
    if (cls.IsNull() || !cls->IsClass()) return FindCloudletType(ParamEntryPtr());
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return FindCloudletType(cls);
}

void ClearCloudletTypeBank() {
  // This reference lives outside the map, so clearing the map alone would leave the old type in
  // use.
  CloudletTypeOfNoClass() = nullptr;
  CloudletTypeBank().clear();
}

// ---- CloudletSource

CloudletSource::CloudletSource(float interval, LODShape* shape)
    : interval(interval), shape(shape), colorType(FindCloudletType(ParamEntryPtr())) {}

// Limits the scale to 1..limit: with limit 3, 5 becomes 3 and 0.4 becomes 1. The outer max wins
// even over a limit below 1, so distance never makes a source emit more often than its interval.
float CloudletSource::DistanceScale(const Vector3& position, float limit) {
  return std::max(std::min(GEntityServices().EffectDistanceScale(position), limit), 1.0f);
}

// A null or non-class entry leaves the source as it was. A valid one overwrites every value read
// here, with 0 for missing keys, so constructor defaults do not survive as fallbacks.
// cloudletSpeed is not read.
void CloudletSource::Load(const ParamEntryPtr& cls) {
  if (cls.IsNull() || !cls->IsClass()) return;
  interval = RequiredFloat(cls, "interval");
  const RStringCT shapeName = RequiredText(cls, "cloudletShape");
  shape = LoadCloudletShape(NormalizeParticleShapeName(ResolveCloudletShapeName(shapeName).CStr()));
  cloudletDuration = RequiredFloat(cls, "cloudletDuration");
  cloudletAnimPeriod = RequiredFloat(cls, "cloudletAnimPeriod");
  cloudletSize = RequiredFloat(cls, "cloudletSize");
  cloudletAlpha = RequiredFloat(cls, "cloudletAlpha");
  cloudletGrowUp = RequiredFloat(cls, "cloudletGrowUp");
  cloudletFadeIn = RequiredFloat(cls, "cloudletFadeIn");
  cloudletFadeOut = RequiredFloat(cls, "cloudletFadeOut");
  cloudletAccY = RequiredFloat(cls, "cloudletAccY");
  cloudletMinYSpeed = RequiredFloat(cls, "cloudletMinYSpeed");
  cloudletMaxYSpeed = RequiredFloat(cls, "cloudletMaxYSpeed");
  initT = RequiredFloat(cls, "initT");
  deltaT = RequiredFloat(cls, "deltaT");
  cloudletColor = RequiredColor(cls, "cloudletColor");
  colorType = FindCloudletType(cls);
}

// Returns a null Ref when the source has no shape, which callers must test. The given speed is
// added to cloudletSpeed, and scale multiplies the size only. The cloudlet is not yet in the
// world; the caller adds it.
Ref<Cloudlet> CloudletSource::CreateCloudlet(const Vector3& position, const Vector3& speed, float scale) const {
  if (!shape) return Ref<Cloudlet>();
  Ref<Cloudlet> cloudlet = new Cloudlet(CloudletEntityType(), cloudletAnimPeriod, cloudletDuration, shape.GetRef());
  cloudlet->SetFade(cloudletFadeIn, cloudletFadeOut);
  cloudlet->SetGrowUp(cloudletGrowUp, cloudletSize * scale);
  cloudlet->SetAlpha(cloudletAlpha);
  cloudlet->SetSpeed(cloudletSpeed + speed);
  cloudlet->SetVertical(cloudletAccY, cloudletMinYSpeed, cloudletMaxYSpeed);
  cloudlet->SetCloudletColor(Color(CloudletColorChannel(cloudletColor.r), CloudletColorChannel(cloudletColor.g),
                                   CloudletColorChannel(cloudletColor.b), CloudletColorChannel(cloudletColor.a)));
  CloudletTTable* table = colorType ? colorType->GetTable() : nullptr;
  // Varies the step through the colour table by 0.7 to 1.3, so that cloudlets born together do not
  // change colour in unison: a deltaT of 100 becomes 70 to 130.
  cloudlet->SetColorTable(initT, deltaT * (0.7f + 0.6f * CloudletRandom()), table);
  cloudlet->SetPosition(position);
  cloudlet->SetScale(0.0f);
  return cloudlet;
}

// The first error ends the work and is returned. Shape and colour type are stored by name and
// looked up again on loading.
LSError CloudletSource::Serialize(ParamArchive& ar) {
  if (LSError e = ar.Serialize("interval", interval, 1)) return e;
  if (LSError e = ar.Serialize("nextTime", nextTime, 1)) return e;
  RStringCT shapeName = shape ? shape->GetName() : RStringCT();
  if (LSError e = ar.Serialize("cloudletShape", shapeName, 1)) return e;
  if (LoadingFirstPass(ar)) shape = LoadCloudletShape(shapeName);
  RStringCT config = colorType ? colorType->GetName() : RStringCT();
  if (LSError e = ar.Serialize("config", config, 1)) return e;
  if (LoadingFirstPass(ar)) colorType = FindCloudletType(config.CStr());
  if (LSError e = ar.Serialize("cloudletDuration", cloudletDuration, 1)) return e;
  if (LSError e = ar.Serialize("cloudletAnimPeriod", cloudletAnimPeriod, 1)) return e;
  if (LSError e = ar.Serialize("cloudletSize", cloudletSize, 1)) return e;
  if (LSError e = ar.Serialize("cloudletAlpha", cloudletAlpha, 1)) return e;
  if (LSError e = ar.Serialize("cloudletGrowUp", cloudletGrowUp, 1)) return e;
  if (LSError e = ar.Serialize("cloudletFadeIn", cloudletFadeIn, 1)) return e;
  if (LSError e = ar.Serialize("cloudletFadeOut", cloudletFadeOut, 1)) return e;
  if (LSError e = ar.Serialize("cloudletAccY", cloudletAccY, 1)) return e;
  if (LSError e = ar.Serialize("cloudletMinYSpeed", cloudletMinYSpeed, 1)) return e;
  if (LSError e = ar.Serialize("cloudletMaxYSpeed", cloudletMaxYSpeed, 1)) return e;
  if (LSError e = ar.SerializeVector4("cloudletColor", cloudletColor, 1)) return e;
  if (LSError e = ar.SerializeVector3("cloudletSpeed", cloudletSpeed, 1)) return e;
  // Saved under names of their own, apart from the configuration's "initT" and "deltaT".
  if (LSError e = ar.SerializeFloatDef("cloudletInitT", initT, 1, 0.0f)) return e;
  return ar.SerializeFloatDef("cloudletDeltaT", deltaT, 1, 0.0f);
}

// ---- SmokeSource

SmokeSource::SmokeSource() : CloudletSource(0.3f, nullptr) {}

// The key names are crossed: size comes from "cloudletSize", while sourceSize, the spread of the
// source, comes from "size". DustSource::Load reads its two members from keys of the same names.
void SmokeSource::Load(const ParamEntryPtr& cls) {
  if (cls.IsNull() || !cls->IsClass()) return;
  CloudletSource::Load(cls);
  density = RequiredFloat(cls, "density");
  size = RequiredFloat(cls, "cloudletSize");
  sourceSize = RequiredFloat(cls, "size");
  timeToLive = RequiredFloat(cls, "timeToLive");
  SetIn(RequiredFloat(cls, "in"));
  SetOut(RequiredFloat(cls, "out"));
  speed.y = RequiredFloat(cls, "initYSpeed");
}

void SmokeSource::SetIn(float t) {
  in = inTime = t;
  // Kept so that Simulate can turn the time left into a fraction by multiplying.
  inCoef = CloudletSourceInverse(t);
}

void SmokeSource::SetOut(float t) {
  out = outTime = t;
  outCoef = CloudletSourceInverse(t);
}

// Particle size stops growing at 1.5 while the source spreads on: s = 2 gives sourceSize 2,
// speed.y 5.5 and size 1.5.
void SmokeSource::SetSize(float s) {
  sourceSize = s;
  speed.y = 2.0f * s + 1.5f;
  size = cloudletSize = std::min(s, 1.5f);
}

// Density also sets the rate: 2 halves the interval to 0.15 s. Zero and negative values are
// ignored, which keeps the division valid.
void SmokeSource::SetDensity(float x) {
  if (x <= 0.0f) return;
  density = x;
  interval = 0.3f / x;
}

// Runs through fade-in, full strength and fade-out, one phase a call, and returns true once all
// three times are used up. With a fade-in of 2 s and 0.5 s of it left, inOutDensity is 1 - 0.5 *
// 0.5 = 0.75.
bool SmokeSource::Simulate(const Vector3& position, const Vector3& speedNow, float dt) {
  if (inTime > 0.0f) {
    inTime -= dt;
    inOutDensity = 1.0f - inTime * inCoef;
  } else if (timeToLive > 0.0f) {
    timeToLive -= dt;
    inOutDensity = 1.0f;
  } else if (outTime > 0.0f) {
    outTime -= dt;
    inOutDensity = outTime * outCoef;
  } else {
    return true;
  }
  // The phase times have already advanced, so an unseen source still ages and ends. nextTime
  // stands still meanwhile, so no burst of overdue cloudlets follows when it comes into view.
  if (!GEntityServices().IsWithinCameraView(position)) return false;
  nextTime -= dt;
  // Makes up for long steps: from nextTime 0, a step of 0.7 s with a wait of 0.3 s makes three
  // cloudlets and leaves 0.2 s.
  while (nextTime <= 0.0f) {
    const float d = DistanceScale(position, kSmokeSourceMaxScale);
    // Cloudlets are d times larger at a distance, so they come d * d times less often: at d = 2 an
    // interval of 0.3 s becomes 1.2 s.
    const float wait = d * d * interval;
    nextTime += wait;
    const Vector3 wind = GEntityServices().WindAt(position) * 0.5f;
    // Half the width of the random range, which centres the sideways spread on speedNow: a
    // sourceSize of 1 gives -1 to 1.
    const float u = sourceSize * 0.5f + 0.5f;
    Vector3 v;
    v.x = CloudletRandom() * (sourceSize + 1.0f) - u + speedNow.x;
    v.y = CloudletRandom() - 0.5f + speedNow.y;
    v.z = CloudletRandom() * (sourceSize + 1.0f) - u + speedNow.z;
    Vector3 offset;
    offset.x = (2.0f * CloudletRandom() - 1.0f) * sourceSize;
    offset.y = (2.0f * CloudletRandom() - 1.0f) * sourceSize;
    offset.z = (2.0f * CloudletRandom() - 1.0f) * sourceSize;
    // Both members are rewritten for each cloudlet, so values set from outside do not last. The
    // size is 4 to 6 times size.
    cloudletSize = (CloudletRandom() + 2.0f) * size * 2.0f;
    cloudletAlpha = inOutDensity * density * 0.7f;
    if (Ref<Cloudlet> cloudlet = CreateCloudlet(position + offset, v, d)) {
      // Replaces the speed CreateCloudlet gave, so cloudletSpeed plays no part in smoke; half the
      // wind is added instead.
      cloudlet->SetSpeed(v + wind);
      GDamageServices().AddVisualEffect(cloudlet.GetRef());
    }
    // A source without a wait between cloudlets makes one a step, never an endless run.
    if (!(wait > 0.0f)) break;
  }
  return false;
}

// Full durations and remaining times are saved separately, so a fade interrupted by a save resumes
// at the same point.
LSError SmokeSource::Serialize(ParamArchive& ar) {
  if (LSError e = CloudletSource::Serialize(ar)) return e;
  if (LSError e = ar.SerializeVector3("speed", speed, 1)) return e;
  if (LSError e = ar.Serialize("density", density, 1)) return e;
  if (LSError e = ar.Serialize("size", size, 1)) return e;
  if (LSError e = ar.SerializeFloatDef("sourceSize", sourceSize, 1, 0.0f)) return e;
  if (LSError e = ar.SerializeFloatDef("inOutDensity", inOutDensity, 1, 1.0f)) return e;
  if (LSError e = ar.Serialize("timeToLive", timeToLive, 1)) return e;
  if (LSError e = ar.Serialize("in", in, 1)) return e;
  if (LSError e = ar.Serialize("inTime", inTime, 1)) return e;
  if (LSError e = ar.Serialize("out", out, 1)) return e;
  if (LSError e = ar.Serialize("outTime", outTime, 1)) return e;
  if (LoadingFirstPass(ar)) {
    // The coefficients follow from the durations read back.
    inCoef = CloudletSourceInverse(in);
    outCoef = CloudletSourceInverse(out);
  }
  return LSOK;
}

// ---- DustSource

DustSource::DustSource(float interval, LODShape* shape) : CloudletSource(interval, shape) {
  // These values serve a source that is never loaded from configuration; Load overwrites each of
  // them.
  cloudletAccY = -2.0f;
  cloudletMinYSpeed = -3.0f;
  cloudletMaxYSpeed = 3.0f;
  cloudletColor = Color(0.51f, 0.46f, 0.33f, 1.0f);
  cloudletGrowUp = 0.2f;
  cloudletFadeIn = 0.2f;
  cloudletFadeOut = 1.0f;
  cloudletDuration = 0.5f;
  cloudletAnimPeriod = 1.0f;
  cloudletAlpha = 0.6f;
}

void DustSource::Load(const ParamEntryPtr& cls) {
  if (cls.IsNull() || !cls->IsClass()) return;
  CloudletSource::Load(cls);
  size = RequiredFloat(cls, "size");
  sourceSize = RequiredFloat(cls, "sourceSize");
}

LSError DustSource::Serialize(ParamArchive& ar) {
  if (LSError e = CloudletSource::Serialize(ar)) return e;
  if (LSError e = ar.Serialize("size", size, 1)) return e;
  if (LSError e = ar.Serialize("sourceSize", sourceSize, 1)) return e;
  if (LSError e = ar.Serialize("maxGeneralize", maxGeneralize, 1)) return e;
  return ar.Serialize("windCoef", windCoef, 1);
}

// ---- WeaponCloudsSource

WeaponCloudsSource::WeaponCloudsSource(LODShape* shape, float interval) : DustSource(interval, shape) {
  // The DustSource constructor has already run, so these replace its values. Colour and opacity
  // are not set here and stay those of dust.
  spareFactor = 2.0f;
  size = 0.2f;
  sourceSize = 0.2f;
  cloudletMinYSpeed = 0.2f;
  cloudletMaxYSpeed = 0.8f;
  cloudletGrowUp = 0.1f;
  cloudletFadeIn = 0.01f;
  cloudletFadeOut = 0.3f;
  cloudletDuration = 0.3f;
  cloudletAccY = 0.4f;
  cloudletAnimPeriod = 1.0f;
}

// The shape is taken from the scene at construction. A source built before there is a scene has
// none and makes no clouds until it is given one.
WeaponCloudsSource::WeaponCloudsSource(float interval)
    : WeaponCloudsSource(SceneCloudletShape(CoreShape::cloudletBasic), interval) {}

// Emits only while timeToLive is not negative. A density below 0.01 stops the clouds but not the
// clock, so a weak source still runs out.
void WeaponCloudsSource::Simulate(const Vector3& position, const Vector3& speedNow, float density, float dt) {
  if (timeToLive < 0.0f) return;
  timeToLive -= dt;
  if (density < 0.01f) return;
  nextTime -= dt;
  while (nextTime <= 0.0f) {
    const float d = DistanceScale(position, maxGeneralize);
    const float wait = interval * d * d;
    nextTime += wait;
    Vector3 offset;
    offset.x = (2.0f * CloudletRandom() - 1.0f) * sourceSize;
    offset.y = (2.0f * CloudletRandom() - 1.0f) * sourceSize;
    offset.z = (2.0f * CloudletRandom() - 1.0f) * sourceSize;
    const float m = std::max(size, 3.0f * size * density);
    cloudletSize = (CloudletRandom() + 2.0f) * m;
    if (Ref<Cloudlet> cloudlet = CreateCloudlet(position + offset, speedNow, d)) {
      // Replaces the size set in CreateCloudlet with 0.5 to 1.5 times size, enlarged by distance:
      // 0.1 to 0.3 for a size of 0.2 close by.
      cloudlet->SetGrowUp(cloudletGrowUp, (CloudletRandom() + 0.5f) * size * d);
      Vector3 away = cloudlet->Position() - position;
      // Blows the cloud outward from the source but never downward. The push is 4 times the
      // distance from the source, at most 25: a cloudlet 0.2 away gains 0.8.
      if (away.y < 0.0f) away.y = 0.0f;
      const float length = away.Size();
      // A cloudlet exactly at the source has no outward direction, and the division below would
      // fail.
      if (length > 0.0f) {
        const float push = std::min(length * 4.0f, 25.0f);
        cloudlet->SetSpeed(cloudlet->Speed() + away * (push / length));
      }
      // Denser fire makes the clouds rise harder: cloudletAccY 0.4 at density 1 gives 0.6.
      cloudlet->SetVertical(cloudletAccY * density * 1.5f, cloudletMinYSpeed, cloudletMaxYSpeed);
      cloudlet->SetFriction(1.5f, 1.5f);
      GDamageServices().AddVisualEffect(cloudlet.GetRef());
    }
    // With an interval of 0 nextTime would never rise above 0 and the loop would not end.
    if (!(wait > 0.0f)) break;
  }
}

LSError WeaponCloudsSource::Serialize(ParamArchive& ar) {
  if (LSError e = DustSource::Serialize(ar)) return e;
  return ar.Serialize("timeToLive", timeToLive, 1);
}

// ---- WeaponLightSource

void WeaponLightSource::Start(float time, float intensity, bool flickering) {
  // The light lasts three times the given time: 0.1 s of fire gives 0.3 s of light.
  timeToLight = 3.0f * time;
  invTotalTimeToLight = CloudletSourceInverse(3.0f * time);
  lightIntensity = intensity;
  flicker = flickering;
}

// The light is made on the first step and reused, then released on the first call that finds the
// time already negative. Simulate must therefore go on being called after the fire has stopped.
void WeaponLightSource::Simulate(const Vector3& position, float dt) {
  if (timeToLight < 0.0f) {
    light.Free();
    return;
  }
  timeToLight -= dt;
  if (!light) {
    light = new LightPoint(kMuzzleLightDiffuse, kMuzzleLightAmbient);
    if (Scene* scene = GEntityServices().GetScene()) scene->AddLight(light.GetRef());
  }
  const float c = lightIntensity;
  // Without flicker the brightness is a triangle over the light's life: 0 at the start, the square
  // of the intensity halfway, and 0 at the end. Intensity 2 peaks at 4 and is at 2 with a quarter
  // of the time left. With flicker it is a random value around 0.8 times the intensity.
  float brightness = flicker ? c * GRandGen.PlusMinus(0.8f, 0.2f)
                             : c * (c * (0.5f - std::fabs(invTotalTimeToLight * timeToLight - 0.5f))) * 2.0f;
  // The last step can carry timeToLight below zero, which makes the triangle negative.
  if (brightness < 0.0f) brightness = 0.0f;
  light->SetPosition(position);
  light->SetBrightness(brightness);
}

float WeaponLightSource::Brightness() const { return light ? light->GetRange() / 50.0f : 0.0f; }

// The light object itself is not saved; Simulate creates one again while there is time left.
LSError WeaponLightSource::Serialize(ParamArchive& ar) {
  if (LSError e = ar.Serialize("timeToLight", timeToLight, 1)) return e;
  if (LSError e = ar.Serialize("invTotalTimeToLight", invTotalTimeToLight, 1)) return e;
  return ar.Serialize("lightIntensity", lightIntensity, 1);
}

// ---- WeaponFireSource

WeaponFireSource::WeaponFireSource(float interval)
    : WeaponCloudsSource(SceneCloudletShape(CoreShape::cloudletFire), interval) {
  // Runs after the dust and weapon cloud constructors and replaces their values; colour and
  // opacity are still those of dust.
  cloudletAccY = 0.4f;
  cloudletMaxYSpeed = 0.8f;
  spareFactor = 1.0f;
  size = 0.5f;
  sourceSize = 0.5f;
  cloudletMinYSpeed = 0.2f;
  cloudletGrowUp = 0.2f;
  cloudletFadeIn = 0.01f;
  cloudletFadeOut = 0.5f;
  cloudletDuration = 0.2f;
  cloudletAnimPeriod = 1.0f;
}

// The clouds stop after the given time, while the light goes on for three times as long.
void WeaponFireSource::Start(float time, float lightIntensity, bool flickering) {
  timeToLive = time;
  light.Start(time, lightIntensity, flickering);
}

void WeaponFireSource::Simulate(const Vector3& position, const Vector3& speedNow, float density, float dt) {
  // Kept apart from the clouds' own step, which returns early when they have run out or the
  // density is low; the light must still fade and be released then.
  light.Simulate(position, dt);
  WeaponCloudsSource::Simulate(position, speedNow, density, dt);
}

LSError WeaponFireSource::Serialize(ParamArchive& ar) {
  if (LSError e = WeaponCloudsSource::Serialize(ar)) return e;
  return ar.Serialize("light", light, 1);
}
