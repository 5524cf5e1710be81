/*
 * Turns the client's requests to the owners of objects into network records and sends them to the
 * server. Each AskFor method fills a contents object on the stack and hands it to SendGameMessage;
 * the TransferMsg of that object writes its values into the record of its type. SendGameRecord is
 * the way in for a record that is already filled. Both paths test the client's state before
 * sending, take their flags from the server's state, and return false when the state refuses the
 * type or the send gives a negative id.
 */
#include "session/client_requests.hpp"

#include "core/math/matrix4p.hpp"
#include "entity/object.hpp"
#include "net/messages/entity_message_records.hpp"
#include "net/messages/network_message_codec.hpp"
#include "session/game_message_contents.hpp"
#include "session/network_client.hpp"

namespace {

// Sending only: nothing is resolved.
Object* NoObject(const NetworkIdField&) { return nullptr; }

// Null when the context is receiving or its message is another record type. The callers then
// return TMGeneric before they touch any field.
template <class Record>
Record* RecordOf(MessageTransferContext& context) {
  return context.IsSending() ? dynamic_cast<Record*>(context.GetMessage()) : nullptr;
}

}  // namespace

int AskForSetDamageMessage::TransferMsg(MessageTransferContext& context) {
  auto* m = RecordOf<NetworkMessageAskForSetDamage>(context);
  if (!m) return TMGeneric;
  TransferRef(context, m->who, who, NoObject);
  return context.TransferFloat(m->dammage, dammage);
}

int AskForHideBodyMessage::TransferMsg(MessageTransferContext& context) {
  auto* m = RecordOf<NetworkMessageAskForHideBody>(context);
  if (!m) return TMGeneric;
  return TransferRef(context, m->vehicle, vehicle, NoObject);
}

int AskForDeleteVehicleMessage::TransferMsg(MessageTransferContext& context) {
  auto* m = RecordOf<NetworkMessageAskForDeleteVehicle>(context);
  if (!m) return TMGeneric;
  return TransferRef(context, m->vehicle, vehicle, NoObject);
}

int AskForAddImpulseMessage::TransferMsg(MessageTransferContext& context) {
  auto* m = RecordOf<NetworkMessageAskForAddImpulse>(context);
  if (!m) return TMGeneric;
  TransferRef(context, m->vehicle, vehicle, NoObject);
  context.TransferVector3(m->force, force);
  return context.TransferVector3(m->torque, torque);
}

int AskForMoveMatrixMessage::TransferMsg(MessageTransferContext& context) {
  auto* m = RecordOf<NetworkMessageAskForMoveMatrix>(context);
  if (!m) return TMGeneric;
  TransferRef(context, m->vehicle, vehicle, NoObject);
  context.TransferVector3(m->pos, pos);
  return context.TransferMatrix(m->orient, orient);
}

// ---- the client's senders

bool NetworkClient::SendGameMessage(NetworkMessageContents& contents) {
  // The type is asked of the contents at run time, so one class can go out under two types, as
  // AskForSetDamageMessage does.
  const int32_t type = contents.GetNetworkMessageType();
  if (!ClientMaySendGameMessage(type, clientState_)) return false;
  return SendMsg(kNetworkServerPlayer, &contents, GameMessageSendFlags(type, serverState_)) >= 0;
}

bool NetworkClient::SendGameRecord(const NetworkMessage& record) {
  const int32_t type = record.GetNetworkMessageType();
  // The range is tested first, so a bad type number never reaches the state test, the format
  // lookup or the factory.
  if (type < 0 || type >= kMessageTypeCount || !ClientMaySendGameMessage(type, clientState_)) return false;
  const NetworkMessageFormatBase* format = LocalMessageFormat(type);
  Ref<NetworkMessage> copy = NetworkMessageFactory(type);
  // The caller's record is const and stays the caller's. A new record of the same type takes its
  // values and is the one sent, so the original can be reused or dropped afterwards.
  if (!format || !copy || !CopyMessageValues(*copy, record, *format)) return false;
  return SendMessage(kNetworkServerPlayer, copy, type, GameMessageSendFlags(type, serverState_)) >= 0;
}

// Both requests share one contents class and one record layout. Only the type tells the receiver
// whether `damage` is a total or a hit-zone value.
bool NetworkClient::AskForSetDamage(Object* who, float damage, bool largestHitZone) {
  AskForSetDamageMessage contents(largestHitZone ? NMTAskForSetMaxHitZoneDamage : NMTAskForSetDamage);
  contents.who = who;
  contents.dammage = damage;
  return SendGameMessage(contents);
}

bool NetworkClient::AskForHideBody(Object* body) {
  AskForHideBodyMessage contents;
  contents.vehicle = body;
  return SendGameMessage(contents);
}

bool NetworkClient::AskForDeleteVehicle(Object* vehicle) {
  AskForDeleteVehicleMessage contents;
  contents.vehicle = vehicle;
  return SendGameMessage(contents);
}

bool NetworkClient::AskForAddImpulse(Object* vehicle, const Vector3& force, const Vector3& torque) {
  AskForAddImpulseMessage contents;
  contents.vehicle = vehicle;
  contents.force = force;
  contents.torque = torque;
  return SendGameMessage(contents);
}

bool NetworkClient::AskForMoveMatrix(Object* vehicle, const Matrix4P& transform) {
  AskForMoveMatrixMessage contents;
  contents.vehicle = vehicle;
  // The transform goes as two fields, its position and its 3x3 orientation.
  contents.pos = transform.Position();
  contents.orient = transform.Orientation();
  return SendGameMessage(contents);
}
