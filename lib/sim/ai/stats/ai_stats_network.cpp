/*
 * Carries score table rows between machines as two messages: a creation with the player, role,
 * name and side, and an update with the counters. One transfer function both fills and reads these
 * messages, with the direction coming from the context. Received messages end in the mission part
 * of `GStats()`, where a row is found again by its network id, so a creation has to be accepted
 * before updates for that row can be. Registration ties each message type to its format, its
 * record factory and its receiver.
 */
#include "sim/ai/stats/ai_stats_network.hpp"

#include <cstdlib>

#include "core/diagnostics/app_frame_functions.hpp"
#include "net/messages/network_message_codec.hpp"

namespace {

// The downcast requires a record derived from `NetworkMessageNetworkObject`, which both row
// messages must be.
NetworkId RowId(const NetworkMessage& message) {
  const auto& object = static_cast<const NetworkMessageNetworkObject&>(message);
  return NetworkId{object.objectCreator, object.objectId};
}

AIStatsMPRow* FindRowById(const NetworkId& id) {
  // A null id finds nothing, even when a row in the table holds a null id itself.
  if (id.IsNull()) return nullptr;
  const RefArray<AIStatsMPRow>& rows = GStats().mission.Rows();
  for (int i = 0; i < rows.Size(); i++) {
    if (rows[i] && rows[i]->GetNetworkId() == id) return rows[i].GetRef();
  }
  return nullptr;
}

template <class Record>
Ref<NetworkMessage> NewRecord() {
  return Ref<NetworkMessage>(new Record());
}

// `Record` is not used in the body; it gives each message its own static format. The format is
// built on the first call, so `messageClass` counts only then, and its address stays valid for the
// pointer kept at registration.
template <class Record>
const NetworkMessageFormatBase& RowFormat(int messageClass) {
  static const NetworkMessageFormatBase format = [messageClass] {
    NetworkMessageFormatBase f;
    DeclareAIStatsMPRowFormat(messageClass, f);
    return f;
  }();
  return format;
}

}  // namespace

float NetworkMessageAIStatsMPRowUpdate::CalculateError(const NetworkMessage& last) const {
  float error = NetworkMessageNetworkObject::CalculateError(last);
  // The type check guards the downcast below; against another message type only the base error
  // counts.
  if (last.GetNetworkMessageType() != NMTAIStatsMPRowUpdate) return error;
  const auto& old = static_cast<const NetworkMessageAIStatsMPRowUpdate&>(last);
  // Widening to 64 bits first keeps the difference of two extreme counters from overflowing.
  auto diff = [](int32_t a, int32_t b) { return static_cast<float>(std::llabs(static_cast<int64_t>(a) - b)); };
  // Two more infantry kills and one more armour kill give 2 * 100 + 1 * 300 = 500 on top of the
  // base error. A change in `killsPlayers` alone adds nothing. The weights repeat those in the
  // update format, so change both together.
  return error + diff(killsInfantry, old.killsInfantry) * 100.0f + diff(killsSoft, old.killsSoft) * 200.0f +
         diff(killsArmor, old.killsArmor) * 300.0f + diff(killsAir, old.killsAir) * 500.0f +
         diff(customScore, old.customScore) * 100.0f + diff(liveStats, old.liveStats) * 100.0f +
         diff(killed, old.killed) * 100.0f;
}

// Item names must be the same in the add and bind calls, since binding looks up by name. Classes
// other than creation and generic update get the base items only.
void DeclareAIStatsMPRowFormat(int messageClass, NetworkMessageFormatBase& format) {
  NetworkObject::DeclareFormat(messageClass, format);
  if (messageClass == NMCCreate) {
    using M = NetworkMessageAIStatsMPRowCreate;
    format.AddInt("dpnid", NDTInteger, NCTNone, 0, "", 0, 0.0f);
    format.AddInt("role", NDTInteger, NCTSmallSigned, -1, "", 0, 0.0f);
    format.Add("name", NDTString, NCTNone, "", 0, 0.0f);
    format.AddInt("side", NDTInteger, NCTSmallUnsigned, 1, "", 0, 0.0f);
    NetworkObject::BindFormat<M>(format);
    format.BindItemOffset("dpnid", MessageFieldOffset(&M::dpnid));
    format.BindItemOffset("role", MessageFieldOffset(&M::role));
    format.BindItemOffset("name", MessageFieldOffset(&M::name));
    format.BindItemOffset("side", MessageFieldOffset(&M::side));
  } else if (messageClass == NMCUpdateGeneric) {
    using M = NetworkMessageAIStatsMPRowUpdate;
    format.AddInt("killsInfantry", NDTInteger, NCTSmallSigned, 0, "", 2, 100.0f);
    format.AddInt("killsSoft", NDTInteger, NCTSmallSigned, 0, "", 2, 200.0f);
    format.AddInt("killsArmor", NDTInteger, NCTSmallSigned, 0, "", 2, 300.0f);
    format.AddInt("killsAir", NDTInteger, NCTSmallSigned, 0, "", 2, 500.0f);
    format.AddInt("killsPlayers", NDTInteger, NCTSmallSigned, 0, "", 0, 0.0f);
    format.AddInt("customScore", NDTInteger, NCTSmallSigned, 0, "", 2, 100.0f);
    format.AddInt("liveStats", NDTInteger, NCTSmallSigned, 0, "", 2, 100.0f);
    format.AddInt("killed", NDTInteger, NCTSmallSigned, 0, "", 2, 100.0f);
    NetworkObject::BindFormat<M>(format);
    format.BindItemOffset("killsInfantry", MessageFieldOffset(&M::killsInfantry));
    format.BindItemOffset("killsSoft", MessageFieldOffset(&M::killsSoft));
    format.BindItemOffset("killsArmor", MessageFieldOffset(&M::killsArmor));
    format.BindItemOffset("killsAir", MessageFieldOffset(&M::killsAir));
    format.BindItemOffset("killsPlayers", MessageFieldOffset(&M::killsPlayers));
    format.BindItemOffset("customScore", MessageFieldOffset(&M::customScore));
    format.BindItemOffset("liveStats", MessageFieldOffset(&M::liveStats));
    format.BindItemOffset("killed", MessageFieldOffset(&M::killed));
  }
}

// Results up to `TMNotFound` let the transfer go on; anything above it stops at that field and is
// returned to the caller.
int TransferAIStatsMPRowMsg(AIStatsMPRow& row, MessageTransferContext& context) {
  // The id is a constant copy, so receiving never changes the row's identity here; the creation
  // receiver sets it.
  const NetworkId id = row.GetNetworkId();
  if (int e = NetworkObject::TransferMsg(context, id.creator, id.id, Vector3(0, 0, 0)); e > TMNotFound) return e;
  if (context.GetClass() == NMCCreate) {
    auto* message = static_cast<NetworkMessageAIStatsMPRowCreate*>(context.GetMessage());
    if (int e = context.TransferInt(message->dpnid, row.dpid); e > TMNotFound) return e;
    if (int e = context.TransferInt(message->role, row.role); e > TMNotFound) return e;
    if (context.IsSending()) {
      message->name = row.name;
    } else {
      row.name = message->name;
    }
    return context.TransferInt(message->side, row.side);
  }
  if (context.GetClass() != NMCUpdateGeneric) return TMOK;
  auto* message = static_cast<NetworkMessageAIStatsMPRowUpdate*>(context.GetMessage());
  // The two arrays are paired by index, so a new counter must take the same position in both.
  int32_t* fields[8] = {&message->killsInfantry, &message->killsSoft,    &message->killsArmor,  &message->killsAir,
                        &message->killsPlayers,  &message->customScore, &message->liveStats, &message->killed};
  int* values[8] = {&row.killsInfantry, &row.killsSoft,   &row.killsArmor, &row.killsAir,
                    &row.killsPlayers,  &row.customScore, &row.liveStats,  &row.killed};
  for (int i = 0; i < 8; i++) {
    if (int e = context.TransferInt(*fields[i], *values[i]); e > TMNotFound) return e;
  }
  // The total is not sent, so the receiver derives it: 2 infantry, 1 armour and a custom score of
  // -1 give 2 + 3 - 1 = 4.
  if (!context.IsSending()) row.UpdateTotal();
  return TMOK;
}

bool ReceiveAIStatsMPRowCreate(NetworkMessage& message, const NetworkObjectFinder& finder) {
  const NetworkId id = RowId(message);
  if (!finder.SenderIsServer()) {
    LogMessage("Score row %d:%d refused: not from the server", id.creator, id.id);
    return false;
  }
  // A repeated creation is dropped, which keeps the counters the existing row has already
  // received.
  if (id.IsNull() || FindRowById(id)) return false;
  Ref<AIStatsMPRow> row(new AIStatsMPRow());
  MessageTransferContext context(&message, NMCCreate, false);
  // The fields are read into a fresh row, so a failed transfer leaves the table untouched.
  if (TransferAIStatsMPRowMsg(*row, context) > TMNotFound) return false;
  // The id and the remote mark are set before the row enters the table: updates look it up by this
  // id and are refused for local rows.
  row->SetNetworkId(id);
  row->SetLocal(false);
  GStats().mission.ApplyRowCreate(row);
  return true;
}

bool ReceiveAIStatsMPRowUpdate(NetworkMessage& message, const NetworkObjectFinder& finder) {
  const NetworkId id = RowId(message);
  AIStatsMPRow* row = FindRowById(id);
  if (!row) {
    LogMessage("Update of unknown score row %d:%d", id.creator, id.id);
    return false;
  }
  // Only the machine whose creator id is in the row's id may update it, and a row owned here takes
  // no updates from the network.
  if (id.creator != finder.SenderCreator() || row->IsLocal()) {
    LogMessage("Update of score row %d:%d refused: not from its owner", id.creator, id.id);
    return false;
  }
  MessageTransferContext context(&message, NMCUpdateGeneric, false);
  if (TransferAIStatsMPRowMsg(*row, context) > TMNotFound) return false;
  // New counters can change the total and with it the order, so row indices taken earlier may no
  // longer fit.
  GStats().mission.SortTable();
  return true;
}

void RegisterAIStatsMessages() {
  ObjectMessageKind kind;
  kind.format = &RowFormat<NetworkMessageAIStatsMPRowCreate>(NMCCreate);
  kind.newRecord = NewRecord<NetworkMessageAIStatsMPRowCreate>;
  kind.messageClass = NMCCreate;
  kind.receive = ReceiveAIStatsMPRowCreate;
  RegisterObjectMessageKind(NMTAIStatsMPRowCreate, kind);
  // The same `kind` is reused, so all four members must be assigned again; one left out would keep
  // its creation value.
  kind.format = &RowFormat<NetworkMessageAIStatsMPRowUpdate>(NMCUpdateGeneric);
  kind.newRecord = NewRecord<NetworkMessageAIStatsMPRowUpdate>;
  kind.messageClass = NMCUpdateGeneric;
  kind.receive = ReceiveAIStatsMPRowUpdate;
  RegisterObjectMessageKind(NMTAIStatsMPRowUpdate, kind);
}
