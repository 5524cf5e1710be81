#pragma once

// The soldier's two update messages: the body state (98, the person's brain update first) and
// the position with aiming and moves (99, the vehicle position first). Their own fields travel
// compressed: floats as one byte over their range, integers as 7-bit groups, move names as
// their place in the animation-name table.

#include <cstdint>

#include "core/strings/rstring.hpp"
#include "net/messages/entity_message_records.hpp"
#include "net/messages/network_message_format.hpp"
#include "sim/soldier/person.hpp"

constexpr int32_t NMTUpdateMan = 98;
constexpr int32_t NMTUpdatePositionMan = 99;

class NetworkMessageUpdateMan : public NetworkMessageUpdateVehicleBrain {
public:
  int GetNetworkMessageType() const override { return NMTUpdateMan; }
  // The brain update's error, then 100 for a changed flag or ladder building, 10 for a changed
  // "nvg", ladder index, IR laser or light, 0.1 per unit of hiding and 10 per unit of ladder
  // position. Fatigue, the wanted speeds and the unit positions add nothing.
  float CalculateError(const NetworkMessage& other) const override;

  float hideBodyWanted = 0.0f;
  float tired = 0.0f;
  float walkSpeedWanted = 0.0f;
  float sideSpeedWanted = 0.0f;
  int32_t unitPosCommanded = 3;
  int32_t unitPosScripted = 3;
  NetworkIdField flagCarrier;
  bool nvg = false;
  NetworkIdField ladderBuilding;
  int32_t ladderIndex = -1;
  float ladderPosition = 0.0f;
  bool irWanted = false;
  bool lightWanted = false;
};

// "Stand", the move a position update names until it is filled: one shared string, so a new
// record takes it without a copy.
const RStringCT& StandMoveName();

class NetworkMessageUpdatePositionMan : public NetworkMessageUpdatePositionVehicle {
public:
  int GetNetworkMessageType() const override { return NMTUpdatePositionMan; }
  // The vehicle position's error, 0.1 per radian of each of the nine angles, 100 for a changed
  // move or gesture (names compared without case).
  float CalculateError(const NetworkMessage& other) const override;

  float gunXRotWanted = 0.0f, gunYRotWanted = 0.0f;
  float headXRotWanted = 0.0f, headYRotWanted = 0.0f;
  float lookXRotWanted = 0.0f, lookYRotWanted = 0.0f;
  float headXRotWantedCont = 0.0f, headYRotWantedCont = 0.0f;
  float leanZRotWanted = 0.0f;
  RStringCT move = StandMoveName();
  RStringCT gesture;
};

const NetworkMessageFormatBase& ManUpdateFormat();
const NetworkMessageFormatBase& ManPositionFormat();
// Registers both with the message catalogue (idempotent).
void RegisterManMessages();
