// Feeds arbitrary bytes to the island readers of the environment: the bytes are parsed as
// configuration text, and every root class is read as an island (geography and map grid, the
// airport), as an "Ambient" class and as an environment-sounds class, whose loops are then
// measured, evaluated and asked for one-offs. Nothing may crash, leak or read outside its data.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "d3d9/engine_dummy.hpp"
#include "world/environment/airport.hpp"
#include "world/environment/amb_life.hpp"
#include "world/environment/env_sound_manager.hpp"
#include "world/world.hpp"
#include "world/time/world_times.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};

World& FuzzWorld() {
  // One world for the run, reachable from these statics until exit.
  static EngineDummy* const engine = new EngineDummy();
  static World* const world = new World(engine, false);
  return *world;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  World& world = FuzzWorld();
  ParamFile file;
  QIStrStream source(data, static_cast<uint32_t>(size));
  QIPreprocessedStream in(&source);
  in.SetSourceLocation(RStringCT("fuzz.cpp"), 1);
  file.SetName("fuzz.cpp");
  if (file.ParseStream(in) != 0) return 0;
  // Each input starts at game time 0 and moves it by saturating steps, so the counter stays in
  // range however many classes one input or the whole run holds.
  GWorldTimes.gameTime = 0;
  for (int i = 0; i < file.GetEntryCount(); i++) {
    ParamEntryPtr cls = file.GetEntry(i);
    if (cls.IsNull() || !cls->IsClass()) continue;
    world.LoadGeography(*cls);
    world.FindMapGrid(0.1f);
    world.ClearAirports();
    world.AddAirport(*cls);
    Vector3 runway[4], taxiway[4];
    world.GetAirportOutlines(0, runway, taxiway);
    world.GetTaxiInPath(Vector3(0, 0, 0));

    AmbLifeManager life;
    life.Init(*cls);
    for (int a = 0; a < life.AreaCount(); a++) {
      life.GetArea(a)->CostLimit(nullptr);
      life.GetArea(a)->RemovalWeight(nullptr, nullptr);
    }

    EnvSoundManager sounds(*cls);
    GWorldTimes.gameTime = AddSaturated(GWorldTimes.gameTime, 1000.0f);
    const int loops = sounds.Measure(Vector3(0, 0, 0));
    for (int l = 0; l < loops; l++) {
      float volume = 0.0f;
      sounds.GetVolume(l, volume);
      SoundPars pars;
      sounds.PickOneOff(l, pars);
    }
  }
  return 0;
}
