/*
 * Turns configured weather tables and the current overcast into clouds, sky, rain, fog, wind,
 * lightning, light and temperature. Load fills the tables when the object is constructed,
 * SetOvercast looks up the cloud and sky values, and Simulate moves rain, fog distance and wind
 * forward and starts thunderbolts. The lighting and temperature queries work from the overcast
 * last applied to the sky. Load does not refresh the cloud and sky values itself; they change at
 * the next SetOvercast that is forced or brings a large enough change.
 */
#include "terrain/weather.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "config/main/config_value_helpers.hpp"
#include "config/main/main_config.hpp"
#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "model/lod_shape.hpp"
#include "model/materials/tex_material.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "render_base/texture_bank.hpp"
#include "terrain/landscape.hpp"
#include "terrain/thunderbolt.hpp"

namespace {

// A NaN fails both comparisons and passes through unchanged, which is why Serialize tests for
// finite values first.
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

Color Lerp(const Color& a, const Color& b, float f) { return a + (b - a) * f; }
float Lerp(float a, float b, float f) { return a + (b - a) * f; }

Color Max(const Color& a, const Color& b) {
  return Color(std::max(a.r, b.r), std::max(a.g, b.g), std::max(a.b, b.b), std::max(a.a, b.a));
}

// The two neighbours of a key in a table sorted as read: the first element whose key is greater
// than the value is found; below the first key and from the last key on one element alone
// (f = 0), else the element below, the one above and the blend factor between them.
struct KeySpan {
  int below = 0;
  int above = 0;
  float f = 0.0f;
};

// Scans from the start, so the keys must rise. With keys 0, 0.5 and 1, a value of 0.75 gives
// elements 1 and 2 with f = 0.5, and a value of 0.5 gives f = 0. For n = 0 it still returns index
// 0, so callers must rule out an empty table before indexing.
template <class KeyOf>
KeySpan FindSpan(int n, float value, KeyOf key) {
  KeySpan s;
  int i = 0;
  while (i < n && !(key(i) > value)) i++;
  if (i == 0) return s;
  if (i >= n) {
    s.below = s.above = n - 1;
    return s;
  }
  s.below = i - 1;
  s.above = i;
  const float k0 = key(i - 1);
  const float k1 = key(i);
  // The scan leaves k0 <= value < k1, so the divisor is above zero even when the table holds
  // duplicate keys.
  s.f = (value - k0) / (k1 - k0);
  return s;
}

// A configuration number of the class, else the fallback.
float WeatherNumber(const ParamEntry& cls, const char* name, float fallback) {
  ParamEntryPtr e = cls.FindEntry(name);
  if (e.IsNull() || e->IsClass() || e->IsArray()) return fallback;
  return e->GetFloat();
}

// A missing entry, a class or an array gives an empty text, which ReadThunderbolt takes as having
// no model.
RStringCT WeatherText(const ParamEntry& cls, const char* name) {
  ParamEntryPtr e = cls.FindEntry(name);
  if (e.IsNull() || e->IsClass() || e->IsArray()) return RStringCT();
  RStringCT text = e->GetValue();
  text.Lower();
  return text;
}

// A lighting colour: {r, g, b[, a]} or {{r, g, b[, a]}, brightness}, the second form scaled so
// that its brightness is the given number. Alpha is always 1.
Color LightingColour(const IParamArrayValue& item) {
  Color c(1.0f, 1.0f, 1.0f, 1.0f);
  if (item.GetItemCount() == 2 && item.GetItem(0) && item.GetItem(0)->IsArrayValue()) {
    ReadColor(*item.GetItem(0), c);
    const float wanted = item.GetItem(1) ? item.GetItem(1)->GetFloat() : 1.0f;
    const float have = c.Brightness();
    // Black has no brightness to scale and stays black. A colour of brightness 0.5 with 2 wanted
    // is multiplied by 4.
    if (have > 0.0f) c = c * (wanted / have);
  } else {
    ReadColor(item, c);
  }
  c.a = 1.0f;
  return c;
}

Color AtLeastZero(const Color& c) {
  return Color(std::max(c.r, 0.0f), std::max(c.g, 0.0f), std::max(c.b, 0.0f), std::max(c.a, 0.0f));
}

void ReadMonthly(const ParamEntry& cls, const char* name, AutoArray<float>& out) {
  out.Clear();
  ParamEntryPtr e = cls.FindEntry(name);
  if (e.IsNull() || !e->IsArray()) return;
  const int n = e->GetSize();
  // Another count is reported but still read, since Monthly spreads however many values there are
  // evenly over the year.
  if (n != 12) LogMessage("Warning: expected 12 values in the array %s, but only %d present", name, n);
  for (int i = 0; i < n; i++) {
    const IParamArrayValue& v = (*e)[i];
    if (v.IsArrayValue() || !(v.IsFloatValue() || v.IsIntValue())) {
      LogMessage("Error: unable to load content of the array %s", name);
      continue;
    }
    out.Add(v.GetFloat());
  }
}

void ReadThunderbolt(const ParamEntry& weather, const char* name, struct ThunderboltType& type) {
  ParamEntryPtr cls = weather.FindEntry(name);
  // Reset before the class is checked, so that loading a configuration without this class does not
  // keep the former model and sounds.
  type = ::ThunderboltType();
  if (cls.IsNull() || !cls->IsClass()) return;
  const RStringCT model = WeatherText(*cls, "model");
  if (!model.IsEmpty()) {
    type.model = ShapeBank::Global().New(model.CStr(), 0);
    // The bolt is drawn like a cloud: no shadow, no fog of its own.
    if (type.model.NotNull() && type.model->NLevels() > 0) {
      if (Shape* level = type.model->GetLevelLocked(0)) {
        for (ShapeSection& section : level->Sections()) section.special = 0x803d;
      }
    }
  }
  if (ParamEntryPtr far = cls->FindEntry("soundFar"); far.NotNull() && far->IsArray()) ReadSoundPars(*far, type.soundFar);
  if (ParamEntryPtr near = cls->FindEntry("soundNear"); near.NotNull() && near->IsArray())
    ReadSoundPars(*near, type.soundNear);
}

// A cyclic monthly value at year phase p: values belong to the middle of their month.
float Monthly(const AutoArray<float>& v, float p) {
  const int n = v.Size();
  if (n == 0) return 0.0f;
  // With 12 values, p = 0.125 gives x = 1, the second value alone; p = 0 gives x = -0.5, half of
  // the last value and half of the first.
  const float x = static_cast<float>(n) * p - 0.5f;
  const float fi = std::floor(x);
  const float f = x - fi;
  const int i = static_cast<int>(fi);
  // i can be -1 early in the year; adding n before the remainder keeps the index from going
  // negative.
  return (1.0f - f) * v[(i + n) % n] + f * v[(i + n + 1) % n];
}

// Rounds down and not towards zero, so a negative offset wraps too: -0.25 gives 0.75.
float Frac(float v) { return v - std::floor(v); }

}  // namespace

Weather::Weather(Landscape* owner) : owner_(owner) {
  rainNextChange_ = Now();
  // Already in the past, so a stormy sky can strike on the first step, while the first wind change
  // waits five seconds.
  nextThunderbolt_ = Now() - 1.0f;
  nextWindChange_ = Now();
  gustEnd_ = Now();
  for (Color& c : override_) c = Color(1.0f, 1.0f, 1.0f, 1.0f);
  ParamEntryPtr cls = MainConfig().FindEntryPath("CfgWorlds/DefaultWorld/Weather");
  Load(cls.IsNull() ? nullptr : cls.GetPointer());
}

Weather::~Weather() = default;

// Without an owner there is no clock, and the timers see a default Time.
Time Weather::Now() const { return owner_ ? owner_->GetWorldLink().Now() : Time(); }

void Weather::Load(const ParamEntry* weatherClass) {
  ParamClass empty("Weather");
  // No class is treated as an empty one: the lookups below find nothing and the defaults further
  // down apply. The empty class must live as long as this reference.
  const ParamEntry& w = weatherClass ? *weatherClass : static_cast<const ParamEntry&>(empty);
  // 1. The overcast table.
  overcastTable_.Clear();
  ParamEntryPtr overcastClass = w.FindEntry("Overcast");
  if (overcastClass.NotNull() && overcastClass->IsClass()) {
    // Entries stay in configuration order. FindSpan relies on their overcast values rising in that
    // order.
    for (int i = 0; i < overcastClass->GetEntryCount(); i++) {
      ParamEntryPtr e = overcastClass->GetEntry(i);
      if (e.IsNull() || !e->IsClass()) continue;
      OvercastEntry entry;
      entry.overcast = WeatherNumber(*e, "overcast", 0.0f);
      const RStringCT sky = WeatherText(*e, "sky");
      const RStringCT skyR = WeatherText(*e, "skyR");
      const RStringCT horizon = WeatherText(*e, "horizon");
      entry.sky = LoadTextureByName(sky.CStr());
      entry.skyR = LoadTextureByName(skyR.CStr());
      entry.horizon = LoadTextureByName(horizon.CStr());
      // The sky textures load at the sky's usage; the sky's colours are sampled from its image.
      if (entry.sky.NotNull()) {
        entry.sky->SetUsageType(TextureUsageSky);
        entry.sky->RequestWhole(false);
        entry.skyTopColor = entry.sky->SampleColor(1.0f, 1.0f);
        entry.skyHorizonColor = (entry.sky->SampleColor(1.0f, 0.5f) + entry.sky->SampleColor(1.0f, 0.0f)) * 0.5f;
      }
      if (entry.horizon.NotNull()) {
        entry.horizon->SetUsageType(TextureUsageSky);
        entry.horizon->RequestWhole(false);
      }
      entry.alpha = WeatherNumber(*e, "alpha", 0.0f);
      entry.bright = WeatherNumber(*e, "bright", 0.0f);
      entry.speed = WeatherNumber(*e, "speed", 0.0f);
      // The fallback uses the brightness, which must therefore be read first: a brightness of 0.3
      // gives a height of 0.6.
      entry.height = WeatherNumber(*e, "height", Clamp(entry.bright, 0.6f, 1.0f));
      entry.size = WeatherNumber(*e, "size", 1.0f);
      entry.through = WeatherNumber(*e, "through", 0.0f);
      entry.cloudDiffuse = WeatherNumber(*e, "cloudDiffuse", 0.0f);
      entry.lightingOvercast = WeatherNumber(*e, "lightingOvercast", 0.0f);
      entry.waves = WeatherNumber(*e, "waves", 0.0f);
      overcastTable_.Add(entry);
    }
  }
  // 2. The lighting tables.
  lightingTables_.Clear();
  ParamEntryPtr lightingClass = w.FindEntry("Lighting");
  if (lightingClass.NotNull() && lightingClass->IsClass()) {
    for (int i = 0; i < lightingClass->GetEntryCount(); i++) {
      ParamEntryPtr t = lightingClass->GetEntry(i);
      if (t.IsNull() || !t->IsClass()) continue;
      LightingTable table;
      table.overcast = WeatherNumber(*t, "overcast", 0.0f);
      for (int k = 0; k < t->GetEntryCount(); k++) {
        ParamEntryPtr a = t->GetEntry(k);
        // A row needs eight elements: the sun angle, six colours and a number. Shorter arrays and
        // plain entries, such as the table's own overcast, are passed over.
        if (a.IsNull() || !a->IsArray() || a->GetSize() < 8) continue;
        LightingItem item;
        // The key is the sine of an angle in degrees, 30 giving 0.5, so callers must pass the sun
        // height as a sine as well.
        item.sunHeight = std::sin((*a)[0].GetFloat() * 0.017453292f);
        Color e[6];
        for (int c = 0; c < 6; c++) e[c] = LightingColour((*a)[c + 1]);
        item.c[0] = AtLeastZero(e[1]);
        // The first colour of a pair is the sum of direct and ambient light, the second the
        // ambient part. A sum of 0.9 with an ambient of 0.3 is stored as 0.3 and 0.6; an ambient
        // above the sum leaves 0 and no negative light.
        item.c[1] = AtLeastZero(e[0] - e[1]);
        item.c[2] = AtLeastZero(e[3]);
        item.c[3] = AtLeastZero(e[2] - e[3]);
        item.c[4] = e[4];
        item.c[5] = e[5];
        // Subtracting two colours of alpha 1 can leave an alpha of 0, so it is set again here.
        for (Color& c : item.c) c.a = 1.0f;
        item.value = (*a)[7].GetFloat();
        table.items.Add(item);
      }
      lightingTables_.Add(table);
    }
  }
  // 3. and 4. Defaults that keep the weather usable.
  if (overcastTable_.Size() == 0) {
    LogMessage("No weather defined in %s", w.GetContext("Overcast").CStr());
    OvercastEntry entry;
    entry.overcast = 0.5f;
    entry.alpha = entry.bright = entry.speed = entry.through = 0.5f;
    entry.cloudDiffuse = entry.waves = entry.lightingOvercast = 0.5f;
    entry.height = entry.size = 1.0f;
    // After this the table has at least one entry, which SetOvercast counts on when it indexes
    // without a test.
    overcastTable_.Add(entry);
  }
  if (lightingTables_.Size() == 0) {
    LogMessage("No lighting defined in %s", w.GetContext("Lighting").CStr());
    // A table without rows gives default lighting results and a white sky in the queries below.
    lightingTables_.Add(LightingTable());
  }
  // 5. The thunderbolt kinds.
  ReadThunderbolt(w, "ThunderboltNorm", thunderboltNorm_);
  ReadThunderbolt(w, "ThunderboltHeavy", thunderboltHeavy_);
  // 6. and 7. Temperatures.
  ReadMonthly(w, "temperatureDayMax", temperatureDayMax_);
  ReadMonthly(w, "temperatureDayMin", temperatureDayMin_);
  ReadMonthly(w, "temperatureNightMax", temperatureNightMax_);
  ReadMonthly(w, "temperatureNightMin", temperatureNightMin_);
  overcastTemperatureFactor_ = WeatherNumber(w, "overcastTemperatureFactor", 0.0f);
  blackSurfaceTemperatureDelta_ = WeatherNumber(w, "blackSurfaceTemperatureDelta", 0.0f);
  whiteSurfaceTemperatureDelta_ = WeatherNumber(w, "whiteSurfaceTemperatureDelta", 0.0f);
}

OvercastEntry Weather::OvercastAt(float value) const {
  const int n = overcastTable_.Size();
  if (n == 0) return OvercastEntry();
  const KeySpan s = FindSpan(n, value, [this](int i) { return overcastTable_[i].overcast; });
  const OvercastEntry& a = overcastTable_[s.below];
  const OvercastEntry& b = overcastTable_[s.above];
  // Copying the lower entry also supplies the textures, which are not blended here. The numbers
  // and colours are then overwritten with blends: alphas of 0.4 and 0.8 at f = 0.75 give 0.7.
  OvercastEntry r = a;
  const float f = s.f;
  r.overcast = Lerp(a.overcast, b.overcast, f);
  r.skyTopColor = Lerp(a.skyTopColor, b.skyTopColor, f);
  r.skyHorizonColor = Lerp(a.skyHorizonColor, b.skyHorizonColor, f);
  r.alpha = Lerp(a.alpha, b.alpha, f);
  r.bright = Lerp(a.bright, b.bright, f);
  r.speed = Lerp(a.speed, b.speed, f);
  r.height = Lerp(a.height, b.height, f);
  r.size = Lerp(a.size, b.size, f);
  r.through = Lerp(a.through, b.through, f);
  r.cloudDiffuse = Lerp(a.cloudDiffuse, b.cloudDiffuse, f);
  r.waves = Lerp(a.waves, b.waves, f);
  r.lightingOvercast = Lerp(a.lightingOvercast, b.lightingOvercast, f);
  return r;
}

float Weather::GetCloudDiffuse() const { return OvercastAt(overcastSky_).cloudDiffuse; }
float Weather::GetWaves() const { return OvercastAt(overcastSky_).waves; }

// Applies the cloud values and the sky separately, each compared with the value it last took.
// Steps too small to count are not stored, so a slow drift adds up until it passes 0.001. Force is
// needed to apply changed tables at an unchanged overcast.
void Weather::SetOvercast(float value, bool force) {
  value = Clamp(value, 0.0f, 1.0f);
  if (std::fabs(overcast_ - value) > 0.001f || force) {
    overcast_ = value;
    const OvercastEntry e = OvercastAt(value);
    cloudAlpha_ = Clamp(e.alpha, 0.0f, 1.0f);
    cloudBright_ = Clamp(e.bright, 0.0f, 1.0f);
    cloudSpeed_ = e.speed;
    cloudHeight_ = e.height;
    cloudSize_ = e.size;
    cloudThrough_ = Clamp(e.through, 0.0f, 1.0f);
  }
  if (std::fabs(overcastSky_ - value) > 0.001f || force) {
    overcastSky_ = value;
    const int n = overcastTable_.Size();
    const KeySpan s = FindSpan(n, value, [this](int i) { return overcastTable_[i].overcast; });
    const OvercastEntry& lo = overcastTable_[s.below];
    const OvercastEntry& hi = overcastTable_[s.above];
    // The sky gets both entries and the factor, because a blended entry would carry the textures
    // of the lower one alone.
    if (owner_) owner_->ApplySkyTextures(lo, hi, s.f);
    if (owner_) {
      owner_->GetWorldLink().SetSkyColors(Lerp(lo.skyTopColor, hi.skyTopColor, s.f),
                                          Lerp(lo.skyHorizonColor, hi.skyHorizonColor, s.f));
    }
  }
}

void Weather::SetFog(float value) {
  value = Clamp(value, 0.0f, 1.0f);
  if (std::fabs(fog_ - value) >= 0.001f) fog_ = value;
}

// Fades the rain to the density over the given seconds: from 0.2 to 0.8 in 60 s is 0.01 per
// second. At an overcast of 0.6 or less, the next Simulate step replaces the target with 0.
void Weather::SetRain(float density, float time) {
  density = Clamp(density, 0.0f, 1.0f);
  // Keeps the division below away from zero; a time of 0 becomes a nearly immediate change.
  time = std::max(time, 0.001f);
  rainDensityWanted_ = density;
  rainDensitySpeed_ = std::fabs(density - rainDensity_) / time;
  // Holds back the random choice of a new density in Simulate until the fade is over.
  rainNextChange_ = Now() + time;
}

// A forced wind is left alone by the random walk and gets no addition for overcast, but gusts
// still act on it. An unforced one is just the point the walk goes on from.
void Weather::SetWind(const Vector3& wind, bool forced) {
  wind_ = wind;
  windForced_ = forced;
}

void Weather::ResetWeatherState() {
  rainDensity_ = rainDensityWanted_ = 0.0f;
  rainDensitySpeed_ = 1.0f;
  rainNextChange_ = Now();
  wind_ = windSmooth_ = windSlow_ = Vector3(0.0f, 0.0f, 0.0f);
  windForced_ = false;
  // Five seconds back, so the wind and gust are drawn again as soon as the clock moves on.
  nextWindChange_ = Now() - 5.0f;
}

// Places a bolt at the highest of ten random ground points around the camera, but at least 300 m
// away horizontally. It uses the owner without a test, so Simulate checks that first.
void Weather::MakeThunderbolt() {
  const LandscapeWorldLink& link = owner_->GetWorldLink();
  RandomGenerator& random = link.Random();
  // Runs from 0 at an overcast of 0.9 to about 1 at 1. At 0.95 it is about 0.5, so roughly half
  // the bolts are of the heavy kind.
  const float intensity = (overcast_ - 0.9f) * 9.999998f;
  const ::ThunderboltType& kind = random.RandomValue() < intensity ? thunderboltHeavy_ : thunderboltNorm_;
  const Vector3 camera = link.CameraPosition();
  // The side of the search square: with a 50 m land grid it is 3000 m, so points lie up to 1500 m
  // from the camera on each axis.
  const float spread = 60.0f * owner_->GetLandGrid();
  Vector3 best(0.0f, -FLT_MAX, 0.0f);
  for (int i = 0; i < 10; i++) {
    const float x = camera.x + (random.RandomValue() - 0.5f) * spread;
    const float z = camera.z + (random.RandomValue() - 0.5f) * spread;
    const float y = owner_->SurfaceY(x, z);
    if (y > best.y) best = Vector3(x, y, z);
  }
  float dx = best.x - camera.x;
  float dz = best.z - camera.z;
  const float d2 = dx * dx + dz * dz;
  if (d2 < 90000.0f) {
    // Closer than 300 m: moved out to 300 m in the same direction (straight ahead on the x
    // axis when it lies under the camera).
    const float d = std::sqrt(d2);
    if (d > 0.0f) {
      // An offset of 30 and 40 m has length 50 and is multiplied by 6, giving 180 and 240 m. The
      // ground height is read again at the new place.
      dx *= 300.0f / d;
      dz *= 300.0f / d;
    } else {
      dx = 300.0f;
      dz = 0.0f;
    }
    best = Vector3(camera.x + dx, owner_->SurfaceY(camera.x + dx, camera.z + dz), camera.z + dz);
  }
  const Vector3 toCamera = best - camera;
  // Beyond 1000 m the far sound is used. Unlike the 300 m test, this distance includes the height.
  const SoundPars& sound = toCamera.SquareSize() > 1000000.0f ? kind.soundFar : kind.soundNear;
  Ref<ThunderBolt> bolt(new ThunderBolt(kind.model.GetRef(), 5.0f, sound, &link));
  bolt->SetScale(5.0f);
  Vector3 offset(0.0f, 0.0f, 0.0f);
  if (kind.model.NotNull()) offset = kind.model->BoundingCenter();
  // The model's centre is multiplied by the same 5 as the scale above, so the two must change
  // together.
  bolt->SetPosition(best + offset * 5.0f);
  link.AddEntity(bolt.GetRef());
  // The wait is random, up to about 60 s at intensity 1 and 120 s at 0.5. The small addend avoids
  // a division by zero at an overcast of exactly 0.9.
  nextThunderbolt_ = Now() + random.RandomValue() * 60.0f / (intensity + 0.001f);
}

void Weather::Simulate(float deltaT) {
  const LandscapeWorldLink* link = owner_ ? &owner_->GetWorldLink() : nullptr;
  // Without an owner the global generator is used, and the thunder and fog steps are skipped.
  RandomGenerator& random = link ? link->Random() : GRandGen;
  const Time now = Now();
  // 1. Clouds drift.
  cloudPosition_ += deltaT * cloudSpeed_;
  // A step of no time leaves rain and thunder alone, while the fog distance and the wind timer
  // below are still handled.
  if (deltaT > 0.0f) {
    // 2a. Rain.
    const float limit = Clamp((overcast_ - 0.6f) * 2.5000002f, 0.0f, 1.0f);
    if (limit > 0.0f) {
      // A new density is chosen after the wait has passed and the old target has been reached, so
      // a fade is not cut short.
      if (!(now < rainNextChange_) && std::fabs(rainDensityWanted_ - rainDensity_) < 1e-6f) {
        const float r = random.RandomValue();
        // With a limit of 0.5, a draw of 1 gives 0.5 and draws of 0.625 or less give 0, so dry
        // spells come up even under heavy cloud.
        rainDensityWanted_ = Clamp(limit - 1.3333334f * (1.0f - r), 0.0f, limit);
        rainDensitySpeed_ = random.RandomValue() * 0.03f + 0.002f;
        // The wait is the time a full change from 0 to 1 would take at this speed, from about 31 s
        // to 500 s.
        rainNextChange_ = now + 1.0f / rainDensitySpeed_;
      }
    } else {
      rainDensityWanted_ = 0.0f;
      rainDensitySpeed_ = 1.0f / 30.0f;
      // Pushed on at each step, so once the overcast rises above 0.6 the next choice of rain still
      // waits up to 30 s.
      rainNextChange_ = now + 30.0f;
    }
    const float step = rainDensitySpeed_ * deltaT;
    if (rainDensity_ < rainDensityWanted_) {
      // Stopping exactly at the target avoids swinging around it and lets the test for a new
      // density succeed.
      rainDensity_ = std::min(rainDensity_ + step, rainDensityWanted_);
    } else {
      rainDensity_ = std::max(rainDensity_ - step, rainDensityWanted_);
    }
    rainDensity_ = Clamp(rainDensity_, 0.0f, 1.0f);
    // 2b. Thunder.
    if (overcast_ >= 0.9f && now > nextThunderbolt_ && owner_) MakeThunderbolt();
  }
  // 3. Fog distance.
  if (link) {
    const float b = Clamp(4.0f * link->SunMoonBrightness(), 0.75f, 1.0f);
    // Full rain shortens the range to 350 m, no rain leaves the view distance, and densities
    // between blend the two.
    const float range = rainDensity_ * 350.0f + (1.0f - rainDensity_) * link->ViewDistance();
    const float k = 1.0f - fog_ * 0.95f;
    float d = std::min(b * range, 900.0f) * k;
    if (k > 0.6f) {
      // Fades out the 900 m cap as fog clears. With b = 1 and a range of 2000 m, no fog gives 2000
      // m, k = 0.8 gives half of 1600 plus half of 720 = 1160 m, and a k of 0.6 or less keeps the
      // cap.
      const float s = (k - 0.6f) * 2.5000002f;
      d = s * (b * range * k) + (1.0f - s) * d;
    }
    d = Clamp(d, 0.1f, 1000000.0f);
    link->SetSceneFog(d, d);
  }
  // 4. The wind's random walk and the gusts.
  if (now - nextWindChange_ > 5.0f) {
    // Holds the time of the last change, despite its name; the test above adds the five seconds.
    nextWindChange_ = now;
    if (!windForced_) {
      const float most = overcast_ * 4.0f + 1.0f;
      // x draws first, then z (one statement each: argument order is unspecified).
      const float wx = Clamp(wind_.x + random.PlusMinus(0.0f, 1.0f), -most, most);
      const float wz = Clamp(wind_.z + random.PlusMinus(0.0f, 1.0f), -most, most);
      wind_ = Vector3(wx, wind_.y, wz);
    }
    // Drawn even for a forced wind. If the drawn length is not above zero, the gust has ended
    // before it starts and is not added below.
    gustEnd_ = now + random.PlusMinus(0.0f, overcast_ * 8.0f + 2.0f);
    const float gx = random.PlusMinus(0.0f, overcast_ * 4.0f + 0.2f);
    const float gy = random.PlusMinus(0.0f, overcast_ + 0.1f);
    const float gz = random.PlusMinus(0.0f, overcast_ * 4.0f + 0.2f);
    gust_ = Vector3(gx, gy, gz);
  }
  // 5. The target wind.
  Vector3 target = windForced_ ? wind_ : wind_ + Vector3(overcast_ * 4.0f, 0.0f, overcast_ * 2.0f);
  if (now < gustEnd_) target = target + gust_;
  // 6. The smooth and the slow wind follow it.
  if (deltaT > 0.0f) {
    // Moves a wind towards the target by at most the given length. Within that reach it takes the
    // target itself, which avoids both overshooting and dividing by a zero length.
    auto follow = [&target](Vector3& v, float most) {
      const Vector3 rest = target - v;
      const float len = rest.Size();
      if (len <= most) {
        v = target;
      } else {
        v = v + rest * (most / len);
      }
    };
    // A target 4 units away is reached in 2 s by the smooth wind and in 16 s by the slow one.
    follow(windSmooth_, 2.0f * deltaT);
    follow(windSlow_, 0.25f * deltaT);
  }
}

// Blends by sun height inside the two lighting tables nearest to the overcast, then between those
// tables. The blend argument mixes the two ambient and diffuse pairs of a row. An override above
// zero bypasses the tables.
WeatherLightingResult Weather::GetLighting(float sunHeight, float blend) const {
  WeatherLightingResult r;
  if (lightingOverride_ > 0.0f) {
    r.ambient = Lerp(override_[0], override_[2], blend);
    r.diffuse = Lerp(override_[1], override_[3], blend);
    r.third = r.diffuse;
    r.value = 1.0f;
    return r;
  }
  auto evaluate = [sunHeight, blend](const LightingTable& t) {
    WeatherLightingResult e;
    const int n = t.items.Size();
    if (n == 0) return e;
    const KeySpan s = FindSpan(n, sunHeight, [&t](int i) { return t.items[i].sunHeight; });
    const LightingItem& a = t.items[s.below];
    if (s.below == s.above || s.f == 0.0f) {
      e.ambient = Lerp(a.c[0], a.c[2], blend);
      e.diffuse = Lerp(a.c[1], a.c[3], blend);
      e.third = a.c[1];
      e.value = a.value;
      return e;
    }
    const LightingItem& b = t.items[s.above];
    const float d = s.f;
    e.ambient = Lerp(Lerp(a.c[0], a.c[2], blend), Lerp(b.c[0], b.c[2], blend), d);
    e.diffuse = Lerp(Lerp(a.c[1], a.c[3], blend), Lerp(b.c[1], b.c[3], blend), d);
    // Takes the larger value in each channel and ignores the blend argument: 0.2 against 0.4 gives
    // 0.4.
    e.third = Max(Lerp(a.c[1], b.c[1], d), Lerp(a.c[5], b.c[5], d));
    e.value = Lerp(a.value, b.value, d);
    return e;
  };
  // The tables are keyed by lightingOvercast, not by the overcast itself, so the value first goes
  // through the overcast table.
  const float o = OvercastAt(overcastSky_).lightingOvercast;
  const int n = lightingTables_.Size();
  if (n == 0) return r;
  const KeySpan s = FindSpan(n, o, [this](int i) { return lightingTables_[i].overcast; });
  const WeatherLightingResult a = evaluate(lightingTables_[s.below]);
  if (s.below == s.above) return a;
  const WeatherLightingResult b = evaluate(lightingTables_[s.above]);
  r.ambient = Lerp(a.ambient, b.ambient, s.f);
  r.diffuse = Lerp(a.diffuse, b.diffuse, s.f);
  r.third = Lerp(a.third, b.third, s.f);
  r.value = Lerp(a.value, b.value, s.f);
  return r;
}

// Follows the same two steps as GetLighting for the last two colours of a row. An empty table
// counts as white.
void Weather::GetSkyLighting(float sunHeight, Color& first, Color& second) const {
  if (lightingOverride_ > 0.0f) {
    first = override_[4];
    second = override_[5];
    return;
  }
  auto evaluate = [sunHeight](const LightingTable& t, Color& c4, Color& c5) {
    const int n = t.items.Size();
    if (n == 0) {
      c4 = c5 = Color(1.0f, 1.0f, 1.0f, 1.0f);
      return;
    }
    const KeySpan s = FindSpan(n, sunHeight, [&t](int i) { return t.items[i].sunHeight; });
    const LightingItem& a = t.items[s.below];
    const LightingItem& b = t.items[s.above];
    c4 = Lerp(a.c[4], b.c[4], s.f);
    c5 = Lerp(a.c[5], b.c[5], s.f);
  };
  first = second = Color(1.0f, 1.0f, 1.0f, 1.0f);
  const int n = lightingTables_.Size();
  if (n == 0) return;
  const float o = OvercastAt(overcastSky_).lightingOvercast;
  const KeySpan s = FindSpan(n, o, [this](int i) { return lightingTables_[i].overcast; });
  Color a4, a5, b4, b5;
  evaluate(lightingTables_[s.below], a4, a5);
  evaluate(lightingTables_[s.above], b4, b5);
  first = Lerp(a4, b4, s.f);
  second = Lerp(a5, b5, s.f);
}

WeatherTemperature Weather::GetTemperature(float dayOffset) {
  // Without an owner these stand for the start of the year at noon.
  float yearFraction = 0.0f, dayFraction = 0.5f;
  if (owner_) owner_->GetWorldLink().ClockFractions(yearFraction, dayFraction);
  // One day moves the year phase by 1/365.25, and Frac wraps it past the year's end.
  const float p = Frac(dayOffset * 0.0027378509f + yearFraction);
  const float dayMax = Monthly(temperatureDayMax_, p);
  const float dayMin = Monthly(temperatureDayMin_, p);
  const float nightMax = Monthly(temperatureNightMax_, p);
  const float nightMin = Monthly(temperatureNightMin_, p);
  const float t = Frac(Frac(dayOffset) + dayFraction);
  // A triangle over the day: 0 at midnight, 0.5 at a quarter of the day and 1 at noon. It is
  // stored in the object, so this query is not const.
  dayFactor_ = 1.0f - std::fabs(2.0f * t - 1.0f);
  const float a = (1.0f - dayFactor_) * nightMax + dayFactor_ * dayMax;
  const float b = (1.0f - dayFactor_) * nightMin + dayFactor_ * dayMin;
  const float c = overcastTemperatureFactor_ * (1.0f - overcastSky_);
  // A clear sky pulls the low value up by day, and the next line pulls the high value down by
  // night. With a = 20, b = 10 and c = 0.5, noon gives 17.5 and midnight 12.5; a full overcast
  // makes c zero and gives 15 for both.
  const float b2 = b + (a - b) * dayFactor_ * c;
  const float a2 = a - (a - b2) * (1.0f - dayFactor_) * c;
  WeatherTemperature r;
  r.air = (a2 + b2) * 0.5f;
  // Surfaces differ from the air in the half of the day around noon, and less so as the overcast
  // grows.
  const float s = dayFactor_ > 0.5f ? 1.0f : 0.0f;
  r.blackSurface = r.air + (1.0f - overcastSky_) * blackSurfaceTemperatureDelta_ * s;
  r.whiteSurface = r.air + (1.0f - overcastSky_) * whiteSurfaceTemperatureDelta_ * s;
  return r;
}

LSError Weather::Serialize(ParamArchive& ar) {
  if (LSError e = ar.SerializeFloatDef("rainDensity", rainDensity_, 1, 0.0f)) return e;
  if (LSError e = ar.SerializeFloatDef("rainDensityWanted", rainDensityWanted_, 1, 0.0f)) return e;
  if (LSError e = ar.SerializeFloatDef("rainDensitySpeed", rainDensitySpeed_, 1, 1.0f)) return e;
  // Kept relative to now, so a save loads into any clock.
  const Time now = Now();
  // A change due at 130 s and saved at 100 s is stored as 30; loaded at 500 s it falls due at 530
  // s.
  float relative = rainNextChange_ - now;
  if (LSError e = ar.SerializeFloatDef("rainNextChange", relative, 1, 0.0f)) return e;
  if (ar.IsLoading()) {
    // A save comes from outside: its values are brought back into the ranges the rain keeps
    // (densities in [0, 1], a speed that is not negative), so the fog and the rain drawing
    // never see a density they cannot use.
    const auto unit = [](float v) { return std::isfinite(v) ? Clamp(v, 0.0f, 1.0f) : 0.0f; };
    rainDensity_ = unit(rainDensity_);
    rainDensityWanted_ = unit(rainDensityWanted_);
    // With a negative speed, the step in Simulate would carry the density away from its target.
    if (!std::isfinite(rainDensitySpeed_) || rainDensitySpeed_ < 0.0f) rainDensitySpeed_ = 1.0f;
    if (!std::isfinite(relative)) relative = 0.0f;
    rainNextChange_ = now + relative;
  }
  return LSOK;
}

// A value above zero switches the tables off in both lighting queries; zero or less brings them
// back. The pointer must lead to six colours: ambient and diffuse for each end of the blend, then
// two for the sky.
void Weather::SetLightingOverride(float value, const Color colours[6]) {
  lightingOverride_ = value;
  for (int i = 0; i < 6; i++) override_[i] = colours[i];
}
