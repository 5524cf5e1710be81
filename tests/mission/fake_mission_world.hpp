#pragma once

// A stand-in world for the mission tests: it records the player side and answers static-object
// questions from a small table. Installed for its lifetime; the previous world functions come
// back when it is destroyed.

#include <map>
#include <set>
#include <string>
#include <utility>

#include "mission/mission_world_functions.hpp"

namespace mission_test {

class FakeMissionWorld : public MissionWorldFunctions {
public:
  FakeMissionWorld() : previous_(SetMissionWorldFunctions(this)) {}
  ~FakeMissionWorld() override { SetMissionWorldFunctions(previous_); }
  FakeMissionWorld(const FakeMissionWorld&) = delete;
  FakeMissionWorld& operator=(const FakeMissionWorld&) = delete;

  int StaticObjectIdOf(int objectId) const override {
    auto it = objects.find(objectId);
    return it == objects.end() ? -1 : it->second;
  }
  int FindStaticObjectId(int staticId, const Vector3& position) const override {
    for (const auto& [objectId, id] : objects) {
      if (id == staticId) return objectId;
    }
    return 0;
  }
  int MaxGroupsPerSide() const override { return maxGroups; }
  bool IsAIVehicleType(const char* vehicleClass) const override { return nonAITypes.count(vehicleClass) == 0; }
  RStringCT GetWorldName() const override { return worldName; }
  void ResetWorld() override { resets++; }

  // object id -> static id of the landscape's static objects.
  std::map<int, int> objects;
  int maxGroups = 1 << 30;
  // Vehicle classes that make no AI vehicle type.
  std::set<std::string> nonAITypes;
  int resets = 0;
  RStringCT worldName;

private:
  MissionWorldFunctions* previous_;
};

}  // namespace mission_test
