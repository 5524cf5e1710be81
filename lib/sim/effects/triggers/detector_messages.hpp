#pragma once

// The creation message of a trigger (71) and its update (72). The server announces each trigger
// of the mission once; a client builds its own copy from the creation message, registers it in
// SensorsMap and in the synchronisation records of its ids, and compiles its statements. Only
// the server's messages are applied: a trigger's statements run on every machine (an update is
// applied only from the machine that announced the trigger).
//
// The trigger's effects travel as a nested effects message (178: condition, sound, voice,
// soundEnv, soundDet, track, titleType, titleEffect, title) after the trigger's own items.
//
// Main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/strings/rstring.hpp"
#include "net/messages/entity_message_records.hpp"
#include "net/messages/network_message_format.hpp"

class Detector;

constexpr int32_t NMTCreateDetector = 71;
constexpr int32_t NMTUpdateDetector = 72;
constexpr int32_t NMTEffects = 178;

// The effects of a trigger or a waypoint, as they travel inside another message.
class NetworkMessageEffects : public NetworkMessage {
public:
  int GetNetworkMessageType() const override { return NMTEffects; }
  RStringCT condition{"true"};
  RStringCT sound{"$NONE$"};
  RStringCT voice;
  RStringCT soundEnv;
  RStringCT soundDet;
  RStringCT track{"$NONE$"};
  int32_t titleType = 0;
  int32_t titleEffect = 0;
  RStringCT title;
};

class NetworkMessageCreateDetector : public NetworkMessageCreateVehicle {
public:
  int GetNetworkMessageType() const override { return NMTCreateDetector; }
  float a = 50.0f;
  float b = 50.0f;
  float sinAngle = 0.0f;
  float cosAngle = 1.0f;
  bool rectangular = false;
  int32_t activationBy = 0;
  int32_t activationType = 0;
  bool repeating = false;
  float timeoutMin = 50.0f;
  float timeoutMid = 50.0f;
  float timeoutMax = 50.0f;
  bool interruptable = false;
  int32_t action = 0;
  int32_t assignedStatic = -1;
  int32_t assignedVehicle = -1;
  RStringCT text;
  RStringCT expCond{"this"};
  RStringCT expActiv;
  RStringCT expDesactiv;
  AutoArray<int> synchronizations;
  // A NetworkMessageEffects; a received message always carries one.
  Ref<NetworkMessage> effects;
};

// The general update of a trigger: the entity's items, then "assignedGroup" (the group by its
// network id; none without a group). Its error is the entity's.
class NetworkMessageUpdateDetector : public NetworkMessageUpdateVehicle {
public:
  int GetNetworkMessageType() const override { return NMTUpdateDetector; }
  float CalculateError(const NetworkMessage& other) const override;

  NetworkIdField assignedGroup;
};

// The message's format: the entity creation items, then the trigger's, the effects nested.
const NetworkMessageFormatBase& DetectorCreateFormat();
// The nested effects message's format.
const NetworkMessageFormatBase& EffectsMessageFormat();
// The update's format: the entity update items, then "assignedGroup".
const NetworkMessageFormatBase& DetectorUpdateFormat();

// Fills the creation message of the trigger; false when its entity items cannot be written.
bool WriteDetectorMessage(Detector& detector, NetworkMessageCreateDetector& message);
// The trigger a received creation message announces, made through the entity factory from the
// message's type, listed in SensorsMap and given the message's items; null (reported) when the
// type makes no trigger or the items are refused.
Ref<Detector> CreateDetectorFromMessage(NetworkMessageCreateDetector& message);

class NetworkMessage;
class NetworkObjectFinder;

// The radio activation message (130): the trigger by network id.
const NetworkMessageFormatBase& DetectorActivationFormat();
// Applies a received radio activation: the server takes it from a machine of the session, a
// client from the server only, and the trigger's radio rules decide (Detector::
// RadioActivateFromNetwork); false (reported) when refused.
bool ReceiveDetectorActivation(NetworkMessage& message, const NetworkObjectFinder& finder);

// Lets the machines of a session send and receive triggers (message 71, from the server only,
// with its nested effects 178) and their radio activations (130).
void RegisterDetectorMessages();
