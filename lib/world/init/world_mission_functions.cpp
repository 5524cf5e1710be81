// What the mission model asks of the world (world name, add-on activation, mission namespace,
// resets and the start of a mission), answered by one world. Main thread only.

#include "world/init/world_mission_functions.hpp"

#include <vector>

#include "app/startup_options.hpp"
#include "mission/arcade_template.hpp"
#include "mission/mission_world_functions.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"
#include "terrain/landscape.hpp"
#include "world/init/mission_intel.hpp"
#include "world/world.hpp"

namespace {

class WorldMissionFunctions final : public MissionWorldFunctions {
public:
  explicit WorldMissionFunctions(World& world) : world_(world) {}

  RStringCT GetWorldName() const override { return RStringCT(GStartupOptions.WorldName.c_str()); }

  void ActivateAddons(const AutoArray<RStringCT>& addOns, const RStringCT& worldName) override {
    std::vector<RStringCT> names;
    names.reserve(static_cast<size_t>(addOns.Size()));
    for (int i = 0; i < addOns.Size(); i++) names.push_back(addOns[i]);
    world_.ActivateAddons(names, worldName.CStr());
  }

  GameDataNamespace* GetMissionNamespace() const override { return world_.GetMissionNamespace(); }

  void GroupLeaderPositions(std::vector<Vector3>& positions) const override {
    positions.clear();
    for (const int side : {1, 0, 2, 3}) {
      const AICenter* center = world_.GetCenter(side);
      for (int i = 0; center && i < center->GroupCount(); i++) {
        const AIGroup* group = center->GetGroup(i);
        const AIBrain* leader = group ? group->GetLeader() : nullptr;
        for (int u = 0; group && !leader && u < group->UnitSlotCount(); u++) leader = group->GetUnit(u);
        if (const Entity* vehicle = leader ? leader->GetVehicle() : nullptr) positions.push_back(vehicle->Position());
      }
    }
  }

  void SetPlayerRoles(const std::vector<MissionPlayerRole>& roles) override { world_.GetMissionRoles() = roles; }

  // The unit of the role is found among the centres' units by its role index.
  bool RolePersonId(int roleIndex, int& creator, int& id) const override {
    if (roleIndex < 0) return false;
    for (const int side : {World::kSideWest, World::kSideEast, World::kSideGuerrila, World::kSideCivilian, World::kSideLogic}) {
      const AICenter* center = world_.GetCenter(side);
      for (int i = 0; center && i < center->UnitCount(); i++) {
        const AIBrain* unit = center->GetUnit(i);
        const Entity* person = unit && unit->GetRoleIndex() == roleIndex ? unit->GetPerson() : nullptr;
        if (!person) continue;
        const NetworkId network = person->GetNetworkId();
        if (network.creator == 0) return false;
        creator = network.creator;
        id = network.id;
        return true;
      }
    }
    return false;
  }

  int GetMissionEnd() const override { return world_.GetEndMission(); }

  // The highest roadway or ground under the point, raised to the water over water.
  bool SurfaceHeight(float x, float z, float& y) const override {
    const Landscape* landscape = world_.GetScene().GetLandscape();
    if (!landscape) return false;
    y = landscape->RoadSurfaceYAboveWaterXZ(x, z);
    return true;
  }

  // The world's lists, its camera links and centres and the mission namespace's variables go
  // with ClearAndReset; the landscape's objects return to their initial state, those that are
  // simulated back in the world's lists.
  void ResetWorld() override {
    world_.ClearAndReset();
    if (Landscape* landscape = world_.GetScene().GetLandscape()) {
      landscape->ResetObjects();
      landscape->RegisterStaticEntities();
    }
  }

  void ClearMissionData() override { world_.ClearMissionData(); }

  void SwitchLandscape(const RStringCT& worldName) override { world_.SwitchLandscape(worldName.CStr()); }

  bool PrepareNetworkGame() override { return world_.PrepareNetworkGame(); }

  void ApplyIntel(const ArcadeIntel& intel) override {
    MissionIntel weather;
    weather.startWeather = intel.weather;
    weather.startFog = intel.fog;
    weather.forecastWeather = intel.weatherForecast;
    weather.forecastFog = intel.fogForecast;
    weather.year = intel.year;
    weather.month = intel.month;
    weather.day = intel.day;
    weather.hour = intel.hour;
    weather.minute = intel.minute;
    world_.ApplyIntel(weather);
  }

  // The mission model's modes are the world's: 0 a multiplayer mission, 1 a single mission,
  // 2 an intro or outro.
  bool InitMission(int mode, const ArcadeTemplate& mission) override { return world_.InitMission(mode, mission); }

private:
  World& world_;
};

}  // namespace

std::unique_ptr<MissionWorldFunctions> MakeWorldMissionFunctions(World& world) {
  return std::make_unique<WorldMissionFunctions>(world);
}
