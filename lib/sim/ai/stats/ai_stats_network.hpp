#pragma once

// The network messages of the score table's rows: creation 148 (player id, role, name, side)
// and update 149 (the eight counters). A creation is applied only when it comes from the
// session's server, an update only from the machine that owns the row (its id's creator).
//
// Main thread only.

#include <cstdint>

#include "net/messages/network_message_format.hpp"
#include "sim/ai/stats/ai_stats.hpp"

class NetworkObjectFinder;

class NetworkMessageAIStatsMPRowCreate : public NetworkMessageNetworkObject {
public:
  int GetNetworkMessageType() const override { return NMTAIStatsMPRowCreate; }
  int32_t dpnid = 0;
  int32_t role = -1;
  RStringCT name;
  int32_t side = 1;
};

class NetworkMessageAIStatsMPRowUpdate : public NetworkMessageNetworkObject {
public:
  int GetNetworkMessageType() const override { return NMTAIStatsMPRowUpdate; }
  // The base error plus |difference| times each counter's weight ("killsPlayers" weighs nothing).
  float CalculateError(const NetworkMessage& last) const override;
  int32_t killsInfantry = 0;
  int32_t killsSoft = 0;
  int32_t killsArmor = 0;
  int32_t killsAir = 0;
  int32_t killsPlayers = 0;
  int32_t customScore = 0;
  int32_t liveStats = 0;
  int32_t killed = 0;
};

// The formats of a message class (create -1, update 0; another class the shared items only).
void DeclareAIStatsMPRowFormat(int messageClass, NetworkMessageFormatBase& format);
// Sending fills the record from the row, receiving the row from the record.
int TransferAIStatsMPRowMsg(AIStatsMPRow& row, MessageTransferContext& context);

// The receipts, against the statistics' table; false (nothing changed) when refused.
bool ReceiveAIStatsMPRowCreate(NetworkMessage& message, const NetworkObjectFinder& finder);
bool ReceiveAIStatsMPRowUpdate(NetworkMessage& message, const NetworkObjectFinder& finder);
// Registers 148 and 149 with the network's object messages.
void RegisterAIStatsMessages();
