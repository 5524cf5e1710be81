#pragma once

// One path point as it travels inside other messages (114): its position, then its cost. The
// point's road link, type and clearance stay on the owner's machine.
//
// Main thread only.

#include <cstdint>

#include "net/messages/network_message_format.hpp"

struct OperInfoResult;

constexpr int32_t NMTPathPoint = 114;

class NetworkMessagePathPoint : public NetworkMessage {
public:
  int GetNetworkMessageType() const override { return NMTPathPoint; }
  Vector3 pos{0.0f, 0.0f, 0.0f};
  float cost = 0.0f;
};

// The record's format ("pos" with the zero vector as its default, "cost" with 0), built once.
const NetworkMessageFormatBase& PathPointMessageFormat();
// Moves the point's position and cost into the context's record (sending) or out of it.
TMError TransferPathPoint(const MessageTransferContext& context, OperInfoResult& point);
// Registers the record as a nested message kind (it is never sent alone).
void RegisterPathMessages();
