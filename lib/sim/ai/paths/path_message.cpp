/*
 * Describes, creates and fills the record that carries one path point. The format and the record
 * maker are handed over together as one nested message kind, and the transfer touches just
 * position and cost, so a received point keeps whatever road link, type and clearance it had.
 */
#include "sim/ai/paths/path_message.hpp"

#include "net/messages/network_message_codec.hpp"
#include "sim/ai/paths/path.hpp"

const NetworkMessageFormatBase& PathPointMessageFormat() {
  static const NetworkMessageFormatBase format = [] {
    using M = NetworkMessagePathPoint;
    NetworkMessageFormatBase f;
    f.AddVector3("pos", NDTVector, NCTNone, Vector3(0.0f, 0.0f, 0.0f), "", 0, 0.0f);
    f.AddFloat("cost", NDTFloat, NCTNone, 0.0f, "", 0, 0.0f);
    f.BindItemOffset("pos", MessageFieldOffset(&M::pos));
    f.BindItemOffset("cost", MessageFieldOffset(&M::cost));
    return f;
  }();
  return format;
}

TMError TransferPathPoint(const MessageTransferContext& context, OperInfoResult& point) {
  NetworkMessage* record = context.GetMessage();
  // The cast below relies on this type check; without a matching record the point stays untouched
  // and TMGeneric is returned.
  if (!record || record->GetNetworkMessageType() != NMTPathPoint) return TMGeneric;
  auto* message = static_cast<NetworkMessagePathPoint*>(record);
  context.TransferVector3(message->pos, point.pos);
  context.TransferFloat(message->cost, point.cost);
  return TMOK;
}

namespace {

Ref<NetworkMessage> NewPathPointRecord() { return Ref<NetworkMessage>(new NetworkMessagePathPoint()); }

}  // namespace

void RegisterPathMessages() {
  NestedMessageKind kind;
  kind.format = &PathPointMessageFormat();
  kind.newRecord = NewPathPointRecord;
  RegisterNestedMessageKind(NMTPathPoint, kind);
}
