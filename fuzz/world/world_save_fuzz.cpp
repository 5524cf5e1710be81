// Loads arbitrary bytes as a saved game (saves live in the player's folder and may be damaged
// or handed around): the bytes are written to a scratch file and read by World::Load, which
// takes text and binarized saves alike. What loads is saved again, and that save must load.
// Saved entities name their types: the internal ones ("#crater", ...) are made by name, and
// "FuzzTruck" (one hit point, no configuration class) is in the type bank from the start, so
// that seeds can hold plain entities with their hit points, links and attachments; so are a
// house ("FuzzHouse", whose save holds the variant that replaced it) and a flag pole
// ("FuzzFlagPole", its flag's owners, texture and side).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/addon_loading.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/engine_dummy.hpp"
#include "entity/entity_type.hpp"
#include "platform/os/process.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/effects/effect_kinds.hpp"
#include "terrain/landscape.hpp"
#include "world/world.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

struct Fixture {
  Fixture() {
    world = new World(&engine, false);
    TheWorld = world;
    landscape = new Landscape(&engine, world);
    TheScene->SetLandscape(landscape);
    TheLandscape = landscape;
    // The add-on the seed saves name, so that their loads go past the add-on check.
    AddonRegistry()["a1"] = AddonRegistryEntry{"a1", "a1\\"};
    Ref<EntityType> truck(new EntityType("FuzzTruck"));
    truck->AddHitPoint("engine", 1.0f, 0);
    VehicleTypes().Add(truck);
    Ref<BuildingType> house(new BuildingType("FuzzHouse"));
    house->SetSimulationName("house");
    house->AddHitPoint("walls", 1.0f, 0);
    VehicleTypes().Add(house);
    Ref<FlagCarrierType> pole(new FlagCarrierType("FuzzFlagPole"));
    pole->SetSimulationName("flagcarrier");
    VehicleTypes().Add(pole);
    const std::string base = (std::filesystem::temp_directory_path() / "world_save_fuzz_").string() +
                             std::to_string(platform::CurrentProcessId());
    input = base + ".fps";
    again = base + "_again.fps";
  }
  EngineDummy engine;
  // Kept for the process's life (reachable from this static).
  World* world = nullptr;
  Landscape* landscape = nullptr;
  std::string input, again;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static Fixture* fixture = new Fixture();
  {
    std::ofstream out(fixture->input, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  if (fixture->world->Load(fixture->input.c_str(), true) != 0) return 0;
  if (!fixture->world->Save(fixture->again.c_str())) std::abort();
  if (fixture->world->Load(fixture->again.c_str(), true) != 0) std::abort();
  return 0;
}
