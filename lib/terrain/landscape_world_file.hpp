#pragma once

// The binary world file ("QTRW", versions 3 and 15 to 24) as Landscape::LoadBinaryWorld reads
// it (terrain/landscape_world_file.cpp), and what the load keeps besides the landscape's grids.

#include <cstdint>

#include "core/math/vector3.hpp"
#include "core/strings/rstring_pool.hpp"
#include "entity/entity_type.hpp"
#include "entity/object.hpp"

// A class entry of an AI type as the landscape keeps it after the load: the static object its
// id names, the type, the position, and a further reference the building's entity may hold.
struct LandscapeBuildingEntry {
  OLinkObject object;
  Ref<EntityType> type;
  Vector3 position{0.0f, 0.0f, 0.0f};
  Ref<RefCount> extra;
};

// A static object of the file that also stands for an entity type: the class of the vehicle
// types, its model, its position and its id in the file.
struct WorldClassEntry {
  RStringPooled className;
  RStringPooled modelName;
  Vector3 position{0.0f, 0.0f, 0.0f};
  int32_t objectId = -1;
};

// The local date the load sees (month 1..12, day 1..31): the festive model replacement of the
// model names depends on it. Tests install their own clock; null restores the system's.
struct WorldFileDate {
  int month = 1;
  int day = 1;
};
using WorldFileClock = WorldFileDate (*)();
void SetWorldFileClock(WorldFileClock clock);

// The version of an editable world file's magic ("2WVK" .. "8WVK"), 0 for any other start.
int EditableWorldVersion(const char magic[4]);

// The environment byte of a land cell: type t (0 sea, 1 forest, 2 meadow, 3 houses) in bits 2t
// and 2t + 1, its weight level / 3. Another type logs "Bad EnvType" (reads 0, changes nothing).
float EnvironmentWeight(uint8_t byte, int type);
uint8_t SetEnvironmentWeight(uint8_t byte, int type, float weight);
