/*
 * Moves messages between game-side contents, the other role of the process and the transport, and
 * stores ids and messages in save archives. SendMessage picks the way out: the other role's inbox,
 * one of the virtual enqueue hooks, or an immediate encoded send ending in TransportSend. Bytes
 * coming in through Receive and messages taken from the inbox by ProcessLocalMessages end in the
 * same OnMessage. Sizing, encoding and decoding all use the table from Formats(), so both ends of
 * a connection have to agree on it; the save functions use the local formats instead.
 */
#include "session/network_component.hpp"

#include "app/diagnostics/freeze_watchdog.hpp"
#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/object.hpp"
#include "net/messages/message_encoding.hpp"
#include "net/transport/transport_config.hpp"
#include "session/network_manager.hpp"
#include "session/network_server.hpp"

namespace {

const LocalMessageFormats gLocalFormats;

// Hands what a received payload yields to the component as from one sender.
class ComponentSink final : public MessageSink {
public:
  // Holds a plain reference to the component, so it must not outlive it; Receive keeps the sink on
  // its stack for one decode.
  ComponentSink(NetworkComponent& component, int from) : component_(component), from_(from) {}
  void OnMessage(NetworkMessage& message, int32_t type) override { component_.OnMessage(from_, message, type); }

private:
  NetworkComponent& component_;
  int from_;
};

}  // namespace

NetworkComponent::NetworkComponent(NetworkManager* manager) : manager_(manager) {}

NetworkComponent::~NetworkComponent() = default;

// A table given through SetFormats replaces the local one as a whole. A type it lacks is not
// looked up locally, so GetFormat answers null and SendMessage refuses it.
const MessageFormatSource& NetworkComponent::Formats() const {
  return formats_ ? *formats_ : static_cast<const MessageFormatSource&>(gLocalFormats);
}

const NetworkMessageFormatBase* NetworkComponent::GetFormat(int32_t type) const { return Formats().GetFormat(type); }

int32_t NetworkComponent::SessionTime() const { return static_cast<int32_t>(AppTickCount()); }

// Finds the player's record by linear search, or appends a zeroed one on first use. The reference
// points into a vector and dies when another player is added, so callers finish with it before
// running code that may send or receive.
NetworkMessageStatistics& NetworkComponent::StatisticsOf(int player) {
  for (NetworkMessageStatistics& entry : statistics_) {
    if (entry.player == player) return entry;
  }
  NetworkMessageStatistics entry;
  entry.player = player;
  statistics_.push_back(entry);
  return statistics_.back();
}

int NetworkComponent::SendMessage(int to, const Ref<NetworkMessage>& message, int32_t type, int flags) {
  if (!message || !GetFormat(type)) return -1;
  // The host's own client and server meet in process.
  NetworkServer* server = manager_ ? manager_->GetServer() : nullptr;
  // The pointer comparison keeps the server from posting to itself. The receiver shares the
  // sender's record through the Ref, with no encoding, hence size 0.
  if (to == kNetworkServerPlayer && server && static_cast<NetworkComponent*>(server) != this) {
    message->size = 0;
    server->AddLocalMessage(kNetworkHostPlayer, type, message);
    return 0;
  }
  // The opposite direction: if the server sends to player 2 and IsLocalPlayer(2) is true, the
  // client gets the record as from player 1. Without a client component the message takes the
  // ordinary path below.
  if (to != kNetworkServerPlayer && IsLocalPlayer(to)) {
    NetworkComponent* client = manager_ ? manager_->GetClientComponent() : nullptr;
    if (client) {
      message->size = 0;
      client->AddLocalMessage(kNetworkServerPlayer, type, message);
      return 0;
    }
  }
  message->size = MessageSize(*message, type, Formats());
  // The guaranteed bit is tested first, so flags 2 (at once alone) still queues and returns 1.
  if (!(flags & kSendGuaranteed)) {
    EnqueueNonGuaranteed(to, message, type);
    return 1;
  }
  // Flags 3 leave as 7. The transport id is folded to 0 here; a caller that needs it must use
  // SendSingle.
  if (flags & kSendAtOnce) return SendSingle(to, *message, type, flags | kSendSingle) < 0 ? -1 : 0;
  EnqueueGuaranteed(to, message, type);
  return 0;
}

// An oversized plain message with flags 4 leaves with 13 (4 + 1 + 8). One that was already
// guaranteed keeps its flags whatever its length.
int NetworkComponent::SendSingle(int to, const NetworkMessage& message, int32_t type, int flags) {
  std::vector<uint8_t> bytes;
  if (!EncodeSingleMessage(message, type, Formats(), bytes)) return -1;
  // A plain message longer than a packet cannot go unreliably: it leaves guaranteed, in
  // fragments.
  if (bytes.size() > MaxTransportPayload() && !(flags & kSendGuaranteed)) flags |= kSendGuaranteed | kSendOversized;
  return TransportSend(to, bytes, flags);
}

int NetworkComponent::SendAggregate(int to, const NetworkMessageQueue& queue, int first, int end, int flags) {
  if (first < 0 || end > static_cast<int>(queue.items.size()) || first >= end) return -1;
  if (end - first == 1) {
    const NetworkMessageQueueItem& item = queue.items[first];
    if (!item.message) return -1;
    return SendSingle(to, *item.message, item.type, flags | kSendSingle);
  }
  std::vector<MessageToSend> messages;
  messages.reserve(static_cast<size_t>(end - first));
  // These are borrowed pointers: the queue's Refs must keep the messages alive until the batch is
  // encoded.
  for (int i = first; i < end; i++) messages.push_back(MessageToSend{queue.items[i].message.GetRef(), queue.items[i].type});
  std::vector<uint8_t> bytes;
  if (!EncodeMessageBatch(messages.data(), static_cast<int>(messages.size()), SessionTime(), Formats(), bytes)) {
    return -1;
  }
  return TransportSend(to, bytes, flags);
}

int NetworkComponent::TransportSend(int to, const std::vector<uint8_t>& bytes, int flags) {
  NetworkMessageStatistics& entry = StatisticsOf(to);
  // Counted before the attempt, so a send that fails is included, and a batch counts as one.
  entry.sent++;
  entry.sentBytes += static_cast<int32_t>(bytes.size());
  uint32_t id = 0;
  FreezeWatchdog& watchdog = GlobalFreezeWatchdog();
  watchdog.Disable();
  const bool sent = SendRaw(to, bytes.data(), static_cast<int>(bytes.size()), id, flags);
  // Resumed before the result is checked, so the failure return cannot leave the watchdog paused.
  watchdog.Enable();
  if (!sent) {
    const std::string name = IdentityName(to);
    LogMessage("Message not sent - error %x, message ID = %x, to %d (%s)", 1u, id, to,
               name.empty() ? "<no>" : name.c_str());
    return -1;
  }
  // Clearing the top bit keeps an id from looking like an error: 0xFFFFFFFF would read as -1 but
  // comes back as 0x7FFFFFFF.
  return static_cast<int>(id & 0x7FFFFFFF);
}

int NetworkComponent::SendMsg(int to, NetworkMessageContents* contents, int flags) {
  if (!contents) return -1;
  const int32_t type = contents->GetNetworkMessageType();
  Ref<NetworkMessage> message = NetworkMessageFactory(type);
  if (!message) return -1;
  message->time = contents->GetUpdateTime();
  MessageTransferContext context(message.GetRef(), 0, true);
  if (!TransferSucceeded(contents->TransferMsg(context))) return -1;
  return SendMessage(to, message, type, flags);
}

// Nulls have to stop here, because ProcessLocalMessages dereferences each entry without a check.
void NetworkComponent::AddLocalMessage(int from, int32_t type, const Ref<NetworkMessage>& message) {
  if (!message) {
    LogMessage("AddLocalMessage called with NULL NetworkMessage*, from: %d, type: %d", from, type);
    return;
  }
  localInbox_.push_back(NetworkLocalMessage{from, type, message});
}

void NetworkComponent::ProcessLocalMessages() {
  // Handling may queue further messages: those wait for the next pass.
  std::vector<NetworkLocalMessage> inbox;
  // The swap also keeps the loop valid, since AddLocalMessage may grow localInbox_ meanwhile. With
  // A and B queued and A's handler adding C, this pass handles A and B and leaves C.
  inbox.swap(localInbox_);
  for (NetworkLocalMessage& item : inbox) OnMessage(item.from, *item.message, item.type);
}

void NetworkComponent::Receive(int from, const uint8_t* data, int size) {
  if (!data || size <= 0) return;
  NetworkMessageStatistics& entry = StatisticsOf(from);
  // Counts payloads, not messages: a batch of five adds one. This comes before decoding, whose
  // handlers may add statistics records and invalidate the reference.
  entry.received++;
  entry.receivedBytes += size;
  ComponentSink sink(*this, from);
  DecodeMessagePayload(data, size, Formats(), sink);
}

LSError SerializeNetworkId(ParamArchive& ar, const char* name, NetworkId& id) {
  const int version = ar.GetArVersion();
  // Leaves before the reset below, so loading such an archive keeps the id the caller passed in.
  if (version >= 0x10000 && version <= 0x1FFFF) return LSOK;
  if (ar.IsSaving()) {
    // An id {1, 7} writes nothing and therefore loads back as the default id.
    if (id.creator == 0 || id.creator == 1) return LSOK;
    ParamArchive child;
    if (!ar.OpenSubclass(name, child)) return ar.OnError(ParamArchive::NoEntryError(), name);
    LSError result = child.Serialize("creator", id.creator, 1);
    if (result == LSOK) result = child.Serialize("id", id.id, 1);
    ar.CloseSubclass(child);
    return result;
  }
  ParamArchive child;
  id = NetworkId{};
  if (!ar.OpenSubclass(name, child)) return LSOK;
  if (!child.GetEntry() || !child.GetEntry()->IsClass()) {
    ar.CloseSubclass(child);
    return LSOK;
  }
  // Read into a temporary so that a failure after "creator" leaves the default id, not half of a
  // new one.
  NetworkId value;
  LSError result = child.Serialize("creator", value.creator, 1);
  if (result == LSOK) result = child.Serialize("id", value.id, 1);
  ar.CloseSubclass(child);
  if (result == LSOK) id = value;
  return result;
}

// Checked on both saving and loading. Each bound item of a type listed here needs a case in
// SerializeMessageItems, or its save fails with a structure error.
bool IsSavedMessageType(int32_t type) {
  static const int32_t kSaved[] = {10,  231, 235, 142, 223, 40,  41,  42,  45,  43,  44,  46,  232,
                                   213, 214, 215, 216, 217, 248, 249, 218, 251, 253, 254, 255, 204};
  for (const int32_t saved : kSaved) {
    if (saved == type) return true;
  }
  return false;
}

namespace {

// The bound items of the format into or out of the class, each by its data type.
LSError SerializeMessageItems(ParamArchive& body, NetworkMessage& message, const NetworkMessageFormatBase& format) {
  // Item offsets count from the start of the record, so the format must be the one of the
  // message's own type; another would make the casts below touch the wrong memory.
  char* record = reinterpret_cast<char*>(&message);
  for (int i = 0; i < format.NItems(); i++) {
    const NetworkMessageFormatItem& item = format.GetItem(i);
    // A negative offset marks an item with no field in the record; it is skipped in both
    // directions.
    if (item.offset < 0) continue;
    void* field = record + item.offset;
    const char* name = item.name.CStr();
    LSError result = LSOK;
    switch (item.spec.type) {
      case NDTBool:
        result = body.Serialize(name, *static_cast<bool*>(field), 1);
        break;
      case NDTInteger:
      case NDTTime:
        result = body.Serialize(name, *static_cast<int32_t*>(field), 1);
        break;
      case NDTFloat:
        result = body.Serialize(name, *static_cast<float*>(field), 1);
        break;
      case NDTString:
        result = body.Serialize(name, *static_cast<RStringCT*>(field), 1);
        break;
      case NDTVector:
        result = body.SerializeVector3(name, *static_cast<Vector3*>(field), 1);
        break;
      case NDTIntArray:
        result = body.SerializeIntArray(name, *static_cast<AutoArray<int>*>(field), 1);
        break;
      case NDTRawData: {
        auto& bytes = *static_cast<AutoArray<uint8_t>*>(field);
        // The bytes pass through a char array for the archive; 0xFF becomes a char and returns as
        // 0xFF. The field is replaced only after a successful read.
        AutoArray<char> chars;
        if (body.IsSaving()) {
          for (int k = 0; k < bytes.Size(); k++) chars.Add(static_cast<char>(bytes[k]));
        }
        result = body.Serialize(name, chars, 1);
        if (result == LSOK && body.IsLoading()) {
          bytes.Clear();
          for (int k = 0; k < chars.Size(); k++) bytes.Add(static_cast<uint8_t>(chars[k]));
        }
        break;
      }
      case NDTNetworkId: {
        auto& ref = *static_cast<NetworkIdField*>(field);
        NetworkId id{ref.creator, ref.id};
        result = SerializeNetworkId(body, name, id);
        if (result == LSOK && body.IsLoading()) ref = NetworkIdField{id.creator, id.id};
        break;
      }
      default:
        // Matrices, nested messages and the other arrays have no form in the archive.
        return body.OnError(ParamArchive::StructureError(), name);
    }
    // Stops at the first error; items already loaded stay in the record, which the caller then
    // discards.
    if (result != LSOK) return result;
  }
  return LSOK;
}

}  // namespace

LSError SerializeNetworkMessage(ParamArchive& ar, const char* name, Ref<NetworkMessage>& message) {
  ParamArchive child;
  if (ar.IsSaving()) {
    if (!message) return LSOK;
    int type = message->GetNetworkMessageType();
    const NetworkMessageFormatBase* format = LocalMessageFormat(type);
    // Refused before the class is opened, so an unsupported type leaves no empty class behind.
    if (!IsSavedMessageType(type) || !format) return ar.OnError(ParamArchive::StructureError(), name);
    if (!ar.OpenSubclass(name, child)) return ar.OnError(ParamArchive::NoEntryError(), name);
    LSError result = child.Serialize("type", type, 1);
    ParamArchive body;
    if (result == LSOK) {
      if (!child.OpenSubclass("MsgBody", body)) {
        result = child.OnError(ParamArchive::NoEntryError(), "MsgBody");
      } else {
        result = SerializeMessageItems(body, *message, *format);
        child.CloseSubclass(body);
      }
    }
    ar.CloseSubclass(child);
    return result;
  }
  // Cleared first, so every early return below leaves null. A missing class is no error, matching
  // a null message that saved nothing.
  message = nullptr;
  if (!ar.OpenSubclass(name, child)) return LSOK;
  if (!child.GetEntry() || !child.GetEntry()->IsClass()) {
    ar.CloseSubclass(child);
    return ar.OnError(ParamArchive::StructureError(), name);
  }
  int type = -1;
  LSError result = child.Serialize("type", type, 1);
  const NetworkMessageFormatBase* format = result == LSOK ? LocalMessageFormat(type) : nullptr;
  // The type comes from the archive, so it is checked before the factory and the format are used.
  if (result == LSOK && (!IsSavedMessageType(type) || !format)) result = child.OnError(ParamArchive::StructureError(), "type");
  Ref<NetworkMessage> loaded;
  if (result == LSOK) {
    loaded = NetworkMessageFactory(type);
    ParamArchive body;
    if (!loaded) {
      result = child.OnError(ParamArchive::StructureError(), "type");
    } else if (!child.OpenSubclass("MsgBody", body)) {
      result = child.OnError(ParamArchive::NoEntryError(), "MsgBody");
    } else {
      if (!body.GetEntry() || !body.GetEntry()->IsClass()) {
        result = child.OnError(ParamArchive::StructureError(), "MsgBody");
      } else {
        result = SerializeMessageItems(body, *loaded, *format);
      }
      child.CloseSubclass(body);
    }
  }
  ar.CloseSubclass(child);
  // The caller sees the message only once all its items have loaded.
  if (result == LSOK) message = loaded;
  return result;
}
