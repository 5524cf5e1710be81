#pragma once

// The creation message of a shot (74): the machine that fires sends it once, and every other
// machine flies its own remote copy of the shot from it. Shots send no updates.
//
// Main thread only.

#include <cstdint>

#include "core/math/matrix3.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "network/messages/entity_message_records.hpp"
#include "network/messages/network_message_format.hpp"

class Entity;
class Shot;

constexpr int32_t NMTCreateShot = 74;

class NetworkMessageCreateShot : public NetworkMessageNetworkObject {
public:
  int GetNetworkMessageType() const override { return NMTCreateShot; }
  RStringCT type;
  NetworkIdField parent;
  float timeToLive = 10.0f;
  Vector3 createPos{0.0f, 0.0f, 0.0f};
  Vector3 createSpeed{0.0f, 0.0f, 0.0f};
  Matrix3 createOrient = M3Identity;
};

// The message's format: the shared object items, then "type", "parent", "timeToLive",
// "createPos", "createSpeed" and "createOrient".
const NetworkMessageFormatBase& ShotCreateFormat();

// Lets the machines of a session send and receive shots (message 74): the received shot
// (Shot::CreateFromMessage) goes to the world's fast list with the supersonic-crack check.
void RegisterShotMessages();
