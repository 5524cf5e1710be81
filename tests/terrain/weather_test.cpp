// The weather: its tables read from a world's Weather class, the overcast and its cloud values,
// rain, wind, gusts and thunder over simulated time from a fixed seed (against a golden trace),
// the lighting lookups and blends, the monthly temperatures and the rain's save state.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "core/io/qo_stream.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "terrain/thunderbolt.hpp"
#include "terrain/weather.hpp"
#include "tests/terrain/weather_fixture.hpp"

namespace {

using weather_test::ConfigTest;
using weather_test::kWeatherClass;

std::string World(const std::string& body) {
  return std::string("class CfgWorlds { class DefaultWorld { ") + body + " }; };";
}

class WeatherTest : public ConfigTest {};

TEST_F(WeatherTest, ReadsTheOvercastAndLightingTablesInClassOrder) {
  UseConfig(World(kWeatherClass));
  auto land = MakeLandscape();
  const Weather& w = land->GetWeather();
  ASSERT_EQ(w.OvercastTable().Size(), 3);
  const OvercastEntry& first = w.OvercastTable()[0];
  EXPECT_STREQ(first.sky->GetName().CStr(), "sky_clear.taa");  // folded to lower case
  // The sky and horizon textures load at the sky's usage.
  EXPECT_EQ(first.sky->GetUsageType(), TextureUsageSky);
  EXPECT_EQ(first.horizon->GetUsageType(), TextureUsageSky);
  EXPECT_EQ(first.skyR->GetUsageType(), TextureUsageDefault);
  EXPECT_EQ(first.size, 0.5f);
  // Defaults: height is bright limited to [0.6, 1], size 1.
  EXPECT_EQ(w.OvercastTable()[1].height, 0.6f);
  EXPECT_EQ(w.OvercastTable()[1].size, 1.0f);
  // Without a sky texture both colours are white.
  EXPECT_EQ(w.OvercastTable()[2].skyTopColor.r, 1.0f);

  ASSERT_EQ(w.LightingTables().Size(), 2);
  const LightingTable& clear = w.LightingTables()[0];
  ASSERT_EQ(clear.items.Size(), 2);
  const LightingItem& noon = clear.items[1];
  EXPECT_NEAR(noon.sunHeight, 0.5f, 1e-6f);  // sin 30 degrees
  EXPECT_FLOAT_EQ(noon.c[0].r, 0.4f);        // E2
  EXPECT_FLOAT_EQ(noon.c[1].r, 0.6f);        // E1 - E2
  EXPECT_FLOAT_EQ(noon.c[2].r, 0.3f);        // E4
  EXPECT_FLOAT_EQ(noon.c[3].r, 0.5f);        // E3 - E4
  EXPECT_FLOAT_EQ(noon.c[4].b, 1.0f);
  EXPECT_FLOAT_EQ(noon.c[5].g, 2.0f);
  EXPECT_EQ(noon.value, 1.0f);
  // {colour, brightness}: scaled to that brightness.
  const LightingItem& only = w.LightingTables()[1].items[0];
  EXPECT_NEAR(0.299f * (only.c[0].r + only.c[1].r) + 0.587f * (only.c[0].g + only.c[1].g), 0.5f, 1e-5f);
  EXPECT_EQ(only.c[1].a, 1.0f);
  EXPECT_EQ(w.TemperatureDayMax().Size(), 12);
  EXPECT_TRUE(log_.Logs().empty());
}

TEST_F(WeatherTest, MissingTablesAndShortArraysAreReportedAndDefaulted) {
  UseConfig(World("class Weather { temperatureDayMax[] = {1, 2, 3}; temperatureDayMin[] = {1, {2}, 3}; };"));
  auto land = MakeLandscape();
  const Weather& w = land->GetWeather();
  ASSERT_EQ(w.OvercastTable().Size(), 1);
  EXPECT_EQ(w.OvercastTable()[0].overcast, 0.5f);
  EXPECT_EQ(w.OvercastTable()[0].height, 1.0f);
  EXPECT_EQ(w.OvercastTable()[0].waves, 0.5f);
  ASSERT_EQ(w.LightingTables().Size(), 1);
  EXPECT_EQ(w.LightingTables()[0].items.Size(), 0);
  EXPECT_TRUE(log_.AnyContains("No weather defined in "));
  EXPECT_TRUE(log_.AnyContains("No lighting defined in "));
  EXPECT_TRUE(log_.AnyContains("Warning: expected 12 values in the array temperatureDayMax, but only 3 present"));
  EXPECT_TRUE(log_.AnyContains("Error: unable to load content of the array temperatureDayMin"));
  EXPECT_EQ(w.TemperatureDayMax().Size(), 3);
  // An empty lighting table lights white.
  const WeatherLightingResult lit = w.GetLighting(0.3f, 0.5f);
  EXPECT_EQ(lit.ambient.g, 1.0f);
  EXPECT_EQ(lit.value, 1.0f);
}

TEST_F(WeatherTest, ThunderboltModelsAreDrawnLikeClouds) {
  UseConfig(World("class Weather { class ThunderboltHeavy { model = \"Sky\\Bolt.t3d\";"
                  " soundFar[] = {\"far\", 1, 1, 3000}; soundNear[] = {\"near\", 1, 1, 1000}; }; };"));
  Ref<LODShapeWithShadow> bolt = ShapeBank::Global().New("sky\\bolt.t3d", 0);
  if (bolt->NLevels() == 0) {
    Ref<Shape> level = new Shape;
    for (int i = 0; i < 3; i++) level->AddVertex(Vector3(float(i), 0, float(1 - i)), Vector3(0, 1, 0), 0, 0, 0);
    for (int i = 0; i < 2; i++) {
      ShapeSection section;
      section.special = 0x20;
      level->Sections().Add(section);
    }
    bolt->AddShape(level.GetRef(), 0.0f);
  }
  auto land = MakeLandscape();
  const ThunderboltType& heavy = land->GetWeather().ThunderboltHeavy();
  ASSERT_EQ(heavy.model.GetRef(), bolt.GetRef());
  for (const ShapeSection& section : bolt->GetLevelLocked(0)->Sections()) EXPECT_EQ(section.special, 0x803du);
  EXPECT_STREQ(heavy.soundNear.name.CStr(), "near.wss");
  EXPECT_TRUE(land->GetWeather().ThunderboltNorm().model.IsNull());
  bolt = Ref<LODShapeWithShadow>();
  land.reset();
  ShapeBank::Global().ReleaseAll();
}

TEST_F(WeatherTest, OvercastTakesTheTablesCloudValuesAndIgnoresTinyChanges) {
  UseConfig(World(kWeatherClass));
  auto land = MakeLandscape();
  Weather& w = land->GetWeather();
  w.SetOvercast(0.25f, false);  // halfway between the first two rows
  EXPECT_FLOAT_EQ(w.GetCloudAlpha(), 0.25f);
  EXPECT_FLOAT_EQ(w.GetCloudSpeed(), 0.3f);
  EXPECT_FLOAT_EQ(w.GetCloudSize(), 0.75f);
  EXPECT_FLOAT_EQ(w.GetCloudHeight(), 0.8f);
  EXPECT_FLOAT_EQ(w.GetWaves(), 0.2f);
  EXPECT_FLOAT_EQ(w.GetCloudDiffuse(), 0.75f);
  EXPECT_EQ(link_.sky.r, 1.0f);  // the plain textures sample white
  // Within 0.001 nothing changes unless forced; values clamp to [0, 1].
  w.SetOvercast(0.2505f, false);
  EXPECT_EQ(w.GetOvercast(), 0.25f);
  w.SetOvercast(0.2505f, true);
  EXPECT_EQ(w.GetOvercast(), 0.2505f);
  w.SetOvercast(7.0f, false);
  EXPECT_EQ(w.GetOvercast(), 1.0f);
  EXPECT_FLOAT_EQ(w.GetCloudBright(), 0.2f);
  EXPECT_FLOAT_EQ(w.GetWaves(), 1.1f);
}

TEST_F(WeatherTest, RainFollowsSetRainAndDiesOutUnderAClearSky) {
  UseConfig(World(kWeatherClass));
  auto land = MakeLandscape();
  Weather& w = land->GetWeather();
  w.SetOvercast(1.0f, true);
  w.SetRain(0.5f, 0.0f);  // the time becomes 0.001 s: reached within one frame
  w.Simulate(0.02f);
  EXPECT_FLOAT_EQ(w.GetRainDensity(), 0.5f);
  // Overcast at 0.6 or below: the wanted density is 0 and the rain falls by 1/30 per second.
  w.SetOvercast(0.6f, true);
  link_.entities.Clear();
  for (int i = 0; i < 10; i++) {
    link_.now += 0.5f;
    w.Simulate(0.5f);
  }
  EXPECT_NEAR(w.GetRainDensity(), 0.5f - 5.0f / 30.0f, 1e-5f);
  EXPECT_EQ(w.GetRainDensityWanted(), 0.0f);
  EXPECT_TRUE(link_.entities.Size() == 0);  // no thunder below 0.9
}

// One line of the trace: the state the weather's draws shape.
std::string TraceLine(int step, const Weather& w, const weather_test::TestLink& link) {
  char line[256];
  std::snprintf(line, sizeof line, "%d rain=%.5f wanted=%.5f wind=%.4f,%.4f smooth=%.4f,%.4f,%.4f gust=%.4f,%.4f,%.4f bolts=%d\n",
                step, w.GetRainDensity(), w.GetRainDensityWanted(), w.GetWindWalk().x, w.GetWindWalk().z,
                w.GetWind().x, w.GetWind().y, w.GetWind().z, w.GetGust().x, w.GetGust().y, w.GetGust().z,
                link.entities.Size());
  return line;
}

TEST_F(WeatherTest, StormFromAFixedSeedMatchesItsGoldenTrace) {
  UseConfig(World(kWeatherClass));
  auto land = MakeLandscape();
  Weather& w = land->GetWeather();
  link_.camera = Vector3(1000.0f, 0.0f, 2000.0f);
  w.ResetWeatherState();
  w.SetOvercast(0.97f, true);
  w.SetFog(0.3f);
  std::string trace;
  float mostWind = 0.0f;
  for (int step = 0; step < 1200; step++) {
    link_.now += 0.5f;
    w.Simulate(0.5f);
    // Invariants of every step.
    ASSERT_GE(w.GetRainDensity(), 0.0f);
    ASSERT_LE(w.GetRainDensity(), 0.925f + 1e-5f);  // the limit (0.97 - 0.6) x 2.5
    mostWind = std::fmax(mostWind, std::fmax(std::fabs(w.GetWindWalk().x), std::fabs(w.GetWindWalk().z)));
    if (step % 40 == 0) trace += TraceLine(step, w, link_);
  }
  EXPECT_LE(mostWind, 0.97f * 4.0f + 1.0f);
  // Thunder came, every bolt at least 300 m from the camera, heavy ones most of the time.
  ASSERT_GT(link_.entities.Size(), 0);
  for (const Ref<Entity>& e : link_.entities) {
    const Vector3 d = e->Position() - link_.camera;
    EXPECT_GE(std::sqrt(d.x * d.x + d.z * d.z), 300.0f - 0.01f);
    EXPECT_EQ(e->Scale(), 5.0f);
  }
  // The fog: k = 1 - 0.3 x 0.95 = 0.715, blended towards the unlimited distance by
  // (k - 0.6) x 2.5; the rain pulls the range towards 350 m.
  const float rain = w.GetRainDensity();
  const float range = rain * 350.0f + (1.0f - rain) * link_.viewDistance;
  const float k = 0.715f, s = (k - 0.6f) * 2.5f;
  EXPECT_NEAR(link_.fog, s * range * k + (1.0f - s) * std::fmin(range, 900.0f) * k, 0.01f);
  EXPECT_EQ(link_.fog, link_.fogForDistances);

  const std::string path = std::string(TERRAIN_GOLDEN_DIR) + "/weather_storm_trace.txt";
  if (std::getenv("SIM_UPDATE_GOLDEN")) {
    std::ofstream(path) << trace;
    GTEST_SKIP() << "golden written: " << path;
  }
  std::ifstream in(path);
  ASSERT_TRUE(in.good()) << path;
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(trace, golden.str());
}

TEST_F(WeatherTest, ThunderboltPointsAreMovedOutTo300MetresAndFarOnesSoundFar) {
  UseConfig(World(kWeatherClass));
  auto land = MakeLandscape();
  Weather& w = land->GetWeather();
  w.SetOvercast(1.0f, true);
  // A landscape of 50 m cells spreads the points over 3 km around the camera.
  int near = 0, far = 0;
  for (int i = 0; i < 400 && link_.entities.Size() < 60; i++) {
    link_.now += 1.0f;
    w.Simulate(1.0f);
  }
  ASSERT_GE(link_.entities.Size(), 10);
  for (const Ref<Entity>& e : link_.entities) {
    auto* bolt = static_cast<ThunderBolt*>(e.GetRef());
    const float d = bolt->Position().Size();
    EXPECT_GE(d, 299.99f);
    const std::string name = bolt->GetSound().name.CStr();
    // Overcast 1: the heavy kind with probability near 1.
    EXPECT_EQ(name.rfind("heavy", 0), 0u) << name;
    if (d > 1000.0f) {
      EXPECT_NE(name.find("far"), std::string::npos) << d;
      far++;
    } else {
      EXPECT_NE(name.find("near"), std::string::npos) << d;
      near++;
    }
  }
  EXPECT_GT(near, 0);
  EXPECT_GT(far, 0);
}

TEST_F(WeatherTest, ForcedWindIsFollowedAtTwoAndAQuarterMetresPerSecond) {
  UseConfig(World(kWeatherClass));
  auto land = MakeLandscape();
  Weather& w = land->GetWeather();
  w.SetOvercast(0.0f, true);
  w.ResetWeatherState();
  w.SetWind(Vector3(10.0f, 0.0f, 0.0f), true);
  link_.now += 0.1f;
  w.Simulate(0.1f);  // the walk is off; the first gust may add to the target
  const Vector3 target = link_.now < w.GetGustEnd() ? Vector3(10.0f, 0.0f, 0.0f) + w.GetGust() : Vector3(10.0f, 0.0f, 0.0f);
  EXPECT_NEAR(w.GetWind().Size(), 0.2f, 1e-5f);
  EXPECT_NEAR(w.GetWindSlow().Size(), 0.025f, 1e-6f);
  EXPECT_NEAR(w.GetWind().x / 0.2f, target.x / target.Size(), 1e-4f);
  EXPECT_EQ(w.GetWindWalk().x, 10.0f);
}

TEST_F(WeatherTest, LightingBlendsItemsAndTablesAndJumpsAtAKey) {
  UseConfig(World(kWeatherClass));
  auto land = MakeLandscape();
  Weather& w = land->GetWeather();
  w.SetOvercast(0.0f, true);  // lightingOvercast 0: the Clear table alone
  // Below the first item and beyond the last: that item.
  WeatherLightingResult low = w.GetLighting(-1.0f, 0.0f);
  EXPECT_FLOAT_EQ(low.ambient.r, 0.05f);
  EXPECT_FLOAT_EQ(low.third.r, 0.05f);  // its C1
  WeatherLightingResult high = w.GetLighting(1.0f, 1.0f);
  EXPECT_FLOAT_EQ(high.ambient.r, 0.3f);  // C2 with blend 1
  EXPECT_FLOAT_EQ(high.diffuse.r, 0.5f);  // C3
  EXPECT_EQ(high.value, 1.0f);
  // Halfway between the items (sun heights -0.5 and 0.5).
  WeatherLightingResult mid = w.GetLighting(0.0f, 0.5f);
  EXPECT_FLOAT_EQ(mid.ambient.r, 0.5f * (0.5f * (0.05f + 0.1f)) + 0.5f * (0.5f * (0.4f + 0.3f)));
  EXPECT_FLOAT_EQ(mid.value, 0.5f);
  // The third colour between items is the larger of the diffuse C1 and the sky colour C5; on
  // the key itself it is C1 alone, so it jumps from about 2 to 0.6 as the sun reaches 30 degrees.
  const float key = std::sin(30.0f * 0.017453292f);
  const WeatherLightingResult before = w.GetLighting(std::nextafter(key, 0.0f), 0.0f);
  const WeatherLightingResult on = w.GetLighting(key, 0.0f);
  EXPECT_NEAR(before.third.r, 2.0f, 1e-4f);
  EXPECT_FLOAT_EQ(on.third.r, 0.6f);
  // Sky lighting: C4 and C5 blended the same way.
  Color c1, c2;
  w.GetSkyLighting(0.0f, c1, c2);
  EXPECT_FLOAT_EQ(c1.b, 0.5f * 0.1f + 0.5f * 1.0f);
  EXPECT_FLOAT_EQ(c2.g, 0.5f * 0.0f + 0.5f * 2.0f);
  // Overcast 1 uses the one-item Cloudy table: every sun height gives that item.
  w.SetOvercast(1.0f, true);
  for (float h : {-1.0f, 0.0f, 0.7f}) {
    EXPECT_FLOAT_EQ(w.GetLighting(h, 0.0f).diffuse.r, w.LightingTables()[1].items[0].c[1].r) << h;
    w.GetSkyLighting(h, c1, c2);
    EXPECT_FLOAT_EQ(c1.r, 0.3f) << h;
  }
  // Halfway overcast blends the two tables.
  w.SetOvercast(0.5f, true);
  w.GetSkyLighting(1.0f, c1, c2);
  EXPECT_FLOAT_EQ(c1.r, 0.5f * 0.5f + 0.5f * 0.3f);
  // The override replaces the tables.
  const Color fixed[6] = {Color(0, 0, 0), Color(1, 0, 0), Color(0, 0, 1), Color(0, 1, 0), Color(0.1f, 0, 0),
                          Color(0.2f, 0, 0)};
  w.SetLightingOverride(1.0f, fixed);
  const WeatherLightingResult o = w.GetLighting(0.0f, 0.5f);
  EXPECT_FLOAT_EQ(o.ambient.b, 0.5f);
  EXPECT_FLOAT_EQ(o.third.g, 0.5f);
  w.GetSkyLighting(0.0f, c1, c2);
  EXPECT_FLOAT_EQ(c2.r, 0.2f);
}

TEST_F(WeatherTest, TemperaturesFollowTheMonthsAndTheDay) {
  UseConfig(World(kWeatherClass));
  auto land = MakeLandscape();
  Weather& w = land->GetWeather();
  w.SetOvercast(1.0f, true);
  struct Case {
    float year, day;
    float air, black;
  };
  // The middle of March (index 2) at noon and at midnight, with overcast 1 (no sun on the
  // surfaces, no overcast correction); the start of January blends December and January.
  const Case cases[] = {
      {2.5f / 12.0f, 0.5f, (3.0f + 2.0f) / 2.0f, (3.0f + 2.0f) / 2.0f},
      {2.5f / 12.0f, 0.0f, (1.0f - 1.0f) / 2.0f, 0.0f},
      {0.0f, 0.5f, 0.5f * (1 + 12) * 0.5f + 0.5f * (0 + 11) * 0.5f, 6.0f},
  };
  for (const Case& c : cases) {
    link_.year = c.year;
    link_.day = c.day;
    const WeatherTemperature t = w.GetTemperature(0.0f);
    EXPECT_NEAR(t.air, c.air, 1e-4f) << c.year << " " << c.day;
    EXPECT_NEAR(t.blackSurface, c.black, 1e-4f) << c.year << " " << c.day;
  }
  // A day offset of half a day turns noon into midnight.
  link_.year = 2.5f / 12.0f;
  link_.day = 0.5f;
  EXPECT_NEAR(w.GetTemperature(0.5f).air, 0.0f, 0.02f);
  EXPECT_EQ(w.GetDayFactor(), 0.0f);
  // A clear noon: the overcast factor pulls the night value up and the sun heats the surfaces.
  w.SetOvercast(0.0f, true);
  link_.day = 0.5f;
  const WeatherTemperature clear = w.GetTemperature(0.0f);
  EXPECT_NEAR(clear.air, (3.0f + (2.0f + (3.0f - 2.0f) * 0.5f)) / 2.0f, 1e-4f);
  EXPECT_NEAR(clear.blackSurface - clear.air, 20.0f, 1e-4f);
  EXPECT_NEAR(clear.whiteSurface - clear.air, 10.0f, 1e-4f);
}

TEST_F(WeatherTest, TheLandscapeSaveKeepsTheObjectIdAndTheRainState) {
  UseConfig(World(kWeatherClass));
  auto land = MakeLandscape();
  land->AdvanceObjectId();
  land->AdvanceObjectId();
  land->GetWeather().SetOvercast(1.0f, true);
  land->SetRain(0.8f, 20.0f);
  land->SimulateWeather(5.0f);
  ParamArchiveSave save(1);
  ASSERT_EQ(save.Serialize("Landscape", *land, 1), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  const std::string text(out.str(), out.pcount());
  EXPECT_NE(text.find("lastObjectID=2"), std::string::npos) << text;

  auto loaded = MakeLandscape();
  link_.now += 100.0f;  // a save loads into another clock: the change stays 15 s ahead
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, text), 0);
  ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> "Landscape"));
  ar.SetArVersion(1);
  ASSERT_EQ(loaded->Serialize(ar), LSOK);
  EXPECT_EQ(loaded->NextObjectId(), 2);
  EXPECT_FLOAT_EQ(loaded->GetRainDensity(), land->GetRainDensity());
  EXPECT_FLOAT_EQ(loaded->GetWeather().GetRainDensityWanted(), 0.8f);
  // Same speed: both reach the wanted density at the same moment.
  loaded->GetWeather().SetOvercast(1.0f, true);
  land->GetWeather().SetOvercast(1.0f, true);
  loaded->SimulateWeather(14.0f);
  land->SimulateWeather(14.0f);
  EXPECT_NEAR(loaded->GetRainDensity(), land->GetRainDensity(), 1e-5f);
}

// A damaged or edited save cannot put the rain outside its ranges.
TEST_F(WeatherTest, RainValuesOfASaveAreKeptInTheirRanges) {
  UseConfig(World(kWeatherClass));
  auto land = MakeLandscape();
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, "class Landscape { lastObjectID=0; rainDensity=5; rainDensityWanted=-2; "
                                         "rainDensitySpeed=-1; rainNextChange=10; };"),
            0);
  ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> "Landscape"));
  ar.SetArVersion(1);
  ASSERT_EQ(land->Serialize(ar), LSOK);
  EXPECT_EQ(land->GetRainDensity(), 1.0f);
  EXPECT_EQ(land->GetWeather().GetRainDensityWanted(), 0.0f);
  // A negative speed becomes the default one: under a storm (which keeps the speed until the
  // wanted density is reached) the rain falls from 1 towards 0 at 1 a second.
  land->GetWeather().SetOvercast(1.0f, true);
  land->SimulateWeather(0.25f);
  EXPECT_NEAR(land->GetRainDensity(), 0.75f, 1e-5f);
}

}  // namespace
