#pragma once

// The receipts of the gear hand-over messages (sim/armed/messages/gear_transfer_messages.hpp): a request is
// taken only by the container's owner from the soldier's owner, a hand-over only by the soldier's
// owner from the container's owner, a return only by the container's owner.

#include "sim/armed/messages/gear_transfer_messages.hpp"

class NetworkObjectFinder;

// Applies a received gear transfer message with the objects and sender the finder names; false
// (nothing changed) when it is refused.
bool ReceiveGearTransfer(NetworkMessage& message, const NetworkObjectFinder& finder);

// Installs 154-162, and the cargo changes 40-45, in the session's message table (idempotent).
void RegisterGearTransferMessages();
