#pragma once

// The crew's orders as network messages, so that the crew on other machines hears and applies
// them: one record per order type (52 to 60, 182 to 184), its format (links as network ids),
// and the orders made from a record that a peer sent. Names a peer sends (weapon, muzzle) are
// only matched against the turret's own slots.
//
// Main thread only.

#include <cstdint>

#include "core/containers/ref_count.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "net/messages/entity_message_records.hpp"
#include "net/messages/network_message_format.hpp"

class NetworkObjectFinder;
class RadioMessageVehicle;

constexpr int32_t NMTMsgVTarget = 52;
constexpr int32_t NMTMsgVFire = 53;
constexpr int32_t NMTMsgVMove = 54;
constexpr int32_t NMTMsgVFormation = 55;
constexpr int32_t NMTMsgVSimpleCommand = 56;
constexpr int32_t NMTMsgVLoad = 57;
constexpr int32_t NMTMsgVAzimut = 58;
constexpr int32_t NMTMsgVStopTurning = 59;
constexpr int32_t NMTMsgVFireFailed = 60;
constexpr int32_t NMTMsgVLoadMagazine = 182;
constexpr int32_t NMTMsgVWatchTgt = 183;
constexpr int32_t NMTMsgVWatchPos = 184;

// The record of every crew order; each type's format reads and writes only its own items:
// "vehicle" always, then "receiver" (60: "sender"), "target", "destination" (54), "cmd" (56),
// "weapon" (57: the slot index; 182: the weapon's name), "azimut" (58, 59), "magazineCreator",
// "magazineId", "muzzle" (182) and "position" (184).
class NetworkMessageVMessage : public NetworkMessage {
public:
  explicit NetworkMessageVMessage(int type = -1) : type_(type) {}
  int GetNetworkMessageType() const override { return type_; }

  NetworkIdField vehicle;
  NetworkIdField receiver;
  NetworkIdField target;
  Vector3 position{0.0f, 0.0f, 0.0f};
  int32_t cmd = 0;
  int32_t weapon = 0;
  float azimut = 0.0f;
  int32_t magazineCreator = 0;
  int32_t magazineId = 0;
  RStringCT weaponName;
  RStringCT muzzle;

private:
  int32_t type_;
};

// The network type of a crew order's type id (256 to 267), -1 for another.
int CrewMessageNetworkType(int radioType);
// The format of a crew order's network type; null for another type.
const NetworkMessageFormatBase* CrewMessageFormat(int networkType);
// The record a crew order sends; null for a message without a vehicle.
Ref<NetworkMessageVMessage> CrewMessageRecord(const RadioMessageVehicle& message);
// The order a peer's record stands for, its links found among the objects the finder knows;
// null unless the vehicle is a known transport, and null when a receiver or target the order
// names is given but not known here.
Ref<RadioMessageVehicle> CrewMessageFromRecord(const NetworkMessageVMessage& record, const NetworkObjectFinder& find);
