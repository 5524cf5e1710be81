#pragma once

// The creation messages of craters (76) and of craters on vehicles (77): the machine that makes a
// crater sends it once so that every machine shows it; craters are never updated or moved by the
// network afterwards. The records add their fields after those of the entity creation record.
//
// Main thread only.

#include <cstdint>

#include "net/messages/entity_message_records.hpp"
#include "sim/effects/particles/smoke.hpp"

constexpr int32_t NMTCreateCrater = 76;
constexpr int32_t NMTCreateCraterOnVehicle = 77;

class NetworkMessageCreateCrater : public NetworkMessageCreateVehicle {
public:
  int GetNetworkMessageType() const override { return NMTCreateCrater; }
  float timeToLive = 20.0f;
  float size = 1.0f;
  RStringCT effectsType;
  float effectsTimeToLive = 0.0f;
  float alpha = 1.0f;
};

class NetworkMessageCreateCraterOnVehicle : public NetworkMessageCreateCrater {
public:
  int GetNetworkMessageType() const override { return NMTCreateCraterOnVehicle; }
  NetworkIdField vehicle;
  Vector3 pos{0.0f, 0.0f, 0.0f};
  Vector3 dir{0.0f, 1.0f, 0.0f};
};

// Fills the creation message of a crater (of a crater on a vehicle, when it is one and the
// record is the vehicle form); false for a record of another kind.
bool WriteCraterMessage(Crater& crater, NetworkMessageCreateCrater& message);
// The crater a received creation message describes, built through the entity factory from the
// message's type, placed by it and given its life, alpha and effects; null when the type makes
// no crater (or none at all). `vehicle` is the object the message's vehicle id names (null when
// none is known: the crater stays where the message puts it).
Ref<Crater> CreateCraterFromMessage(const NetworkMessageCreateCrater& message, Object* vehicle);

// The formats of the two messages: the entity creation items, then "timeToLive", "size",
// "effectsType", "effectsTimeToLive" and "alpha"; 77 adds "vehicle", "pos" and "dir".
const NetworkMessageFormatBase& CraterCreateFormat(bool onVehicle);
// Lets the machines of a session send and receive craters (76 and 77): a received crater is
// listed by the message's list type.
void RegisterCraterMessages();
