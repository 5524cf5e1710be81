#pragma once

// The session's mission header and roles as the server builds them from a mission: the
// description's header items (game type, respawn, the mission parameters), the playable slots
// of the template's units (a vehicle's commander seats, its driver's place, its gunner seats),
// and the automatic choice of a slot for a player.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "net/messages/session_message_records.hpp"
#include "session/network_server.hpp"

class ArcadeTemplate;
class ParamEntry;

// The respawn modes of the header.
enum RespawnMode { kRespawnNone = 0, kRespawnBird = 1, kRespawnInstant = 2, kRespawnBase = 3, kRespawnGroup = 4, kRespawnSide = 5 };

// One turret seat of a vehicle type, in the order of the type's turret walk.
struct VehicleSeat {
  std::vector<int> path;
  bool hasGunner = true;
  bool armed = false;  // the turret has at least one weapon
  bool primaryObserver = false;
  float commanding = 0.0f;
};
// The seats of a vehicle type; false when the name is no vehicle type (a soldier, unknown).
using VehicleSeatLookup = std::function<bool(const std::string& type, std::vector<VehicleSeat>& seats)>;
// The seats from the main configuration's "CfgVehicles" class of the type: its "Turrets"
// classes, depth first ("hasGunner", "weapons", "primaryObserver", "commanding").
bool ConfigVehicleSeats(const std::string& type, std::vector<VehicleSeat>& seats);

// The mission parameters as the flow keeps them: the two numbered ones (the largest float: not
// set) and the flattened list.
struct MissionParameters {
  float param1 = 3.4028235e38f;
  float param2 = 3.4028235e38f;
  std::vector<float> paramsArray;
};

// The header items a mission description gives (its "Header" class, "respawn" and its delays,
// "disabledAI", "aiKills", the parameters 1 and 2 and the "Params" classes); `description` may
// be null (every default).
void FillHeaderFromDescription(const ParamEntry* description, NetworkMessageMissionHeader& header,
                               MissionParameters& parameters);
// The respawn mode of a "respawn" entry (a mode name or a number; out of range: 0).
int RespawnModeOf(const ParamEntry& entry);

// The roles of the template's playable units: groups of sides 0-3 numbered per side, their
// units numbered within the group, then the vehicles without a group (side 9, group -1).
void BuildRolesFromTemplate(const ArcadeTemplate& mission, bool disabledAI, const VehicleSeatLookup& seats,
                            std::vector<NetworkPlayerRole>& roles);

// The automatic choice of a slot for the player (see NetworkServer::ChooseRole); `unrecognized`
// gets the indices of slots of another side.
int ChooseRoleFor(const std::vector<NetworkPlayerRole>& roles,
                  const std::vector<std::pair<std::string, int>>& savedPlayerNames, const std::string& name,
                  int player, std::vector<int>* unrecognized = nullptr);

// The CRC of a mission bank's bytes: polynomial 0x04C11DB7, most significant bit first, the
// register starting at all ones, the result complemented.
uint32_t MissionBankCrc(const uint8_t* data, size_t size);

// A mission name from a vote or a command: one path component "name.world" (no separators, no
// "..", a dot with text on both sides).
bool IsMissionTemplateName(const std::string& name);
