#pragma once

// The crew's requests to the machine that keeps a vehicle: to let a soldier out (27: the
// soldier, the vehicle, the turret he leaves, the parachute and eject choices), taken only from
// the soldier's own machine for a soldier with a unit sitting in a vehicle kept here, who then
// gets out as his unit's get-out allows; and to change a soldier's seat (29): the soldier,
// the vehicle, the action type of the move (MoveToDriver ... MoveToTurret, 37 by default), the
// turret of a MoveToTurret and the cargo seat of a MoveToCargo (-1 by default). It goes to the
// owner of the vehicle or of the turret involved, which makes the change.
//
// A request is taken only for a move-to action type, for a soldier who sits in the vehicle, for a
// vehicle (or, for a move into a turret, the turret) kept here, from a machine that owns someone
// sitting in the vehicle; a turret is named by its own network id and must be the vehicle's, a
// cargo seat must exist.
//
// The request to wait for a unit to get out (28: the vehicle, the unit) goes to the owner of a
// vehicle kept elsewhere when a unit aboard is ordered out. A unit carries no network id of its
// own here, so it is named by the network id of its soldier. The owner takes it only from the
// machine of that soldier, for a soldier with a unit sitting in a vehicle kept here (both found
// among the objects it knows, never made), and then lists the unit to get out and has the
// driver stop for him.
//
// Main thread only; the format is built once.

#include <cstdint>

#include "net/messages/game_message_records.hpp"
#include "net/messages/network_message_format.hpp"
#include "sim/armed/actions/ui_actions.hpp"

class AIBrain;
class NetworkObjectFinder;
class Person;
class Transport;
class Turret;

// The records and their formats are the catalogue's (net/messages/game_message_records.hpp).

const NetworkMessageFormatBase& GetOutMessageFormat();
// Sends the get-out request to the session (nothing for a soldier or vehicle without a network
// id).
void AskForGetOut(Person* soldier, Transport* vehicle, Turret* turret, bool parachute, bool eject);
// Applies a received get-out request; false when it is refused.
bool ReceiveGetOut(NetworkMessage& message, const NetworkObjectFinder& finder);
const NetworkMessageFormatBase& WaitForGetOutMessageFormat();
// Sends the wait-for-get-out request to the session (nothing for a vehicle without a network id
// or a unit without a soldier that has one).
void AskWaitForGetOut(Transport* vehicle, AIBrain* unit);
// Applies a received wait-for-get-out request; false when it is refused.
bool ReceiveWaitForGetOut(NetworkMessage& message, const NetworkObjectFinder& finder);
const NetworkMessageFormatBase& ChangePositionMessageFormat();
// Sends the request to the session (nothing for a soldier or vehicle without a network id).
void AskForChangePosition(Person* soldier, Transport* vehicle, UIActionType type, Turret* turret, int cargoIndex);
// Applies a received request; false when it is refused.
bool ReceiveChangePosition(NetworkMessage& message, const NetworkObjectFinder& finder);
// Installs 27, 28 and 29 in the session's message table (idempotent).
void RegisterTransportPositionMessages();
