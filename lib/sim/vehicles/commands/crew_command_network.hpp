#pragma once

// Crew orders for a vehicle, or a crew member, kept by another machine: the order travels as its
// record (52 to 60, 182 to 184) and the machine that keeps the one who is to act on it gives it
// there through the same issuing function, so its own intercom merges it with what it already
// has queued.
//
// Main thread only.

class NetworkMessage;
class NetworkObjectFinder;
class RadioMessageVehicle;

// Hands the order to the session (nothing for an order without a vehicle).
void SendCrewOrder(const RadioMessageVehicle& order);
// Receipt of a crew order record. Refused (false) for another type, a vehicle not known here, a
// sender who neither made the vehicle nor has anybody aboard, and on a machine that does not keep
// the one the order is for (the vehicle; the gunner for a magazine order).
bool ReceiveCrewOrder(NetworkMessage& message, const NetworkObjectFinder& finder);
// Lets the session carry the crew order records (once however often it is called).
void RegisterCrewOrderMessages();
