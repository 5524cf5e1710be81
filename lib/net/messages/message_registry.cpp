/*
 * Builds one table of message formats on first use and answers look-ups from it, letting a format
 * that a library registers take precedence over the table's entry. The factory, the default filler
 * and the copier all lean on the same pairing: a format's item offsets fit the record the factory
 * makes for that id, and fields are reached by raw offset with the item's data type choosing the
 * C++ type. On the receiving end a described format is rebuilt from its message, then given the
 * offsets of the local fields before it is stored by id. From then on decoding follows the
 * received item order while writing into local records.
 */
#include "net/messages/message_registry.hpp"

#include <array>

#include "core/diagnostics/app_frame_functions.hpp"
#include "net/messages/game_message_records.hpp"
#include "net/messages/message_encoding.hpp"
#include "net/messages/network_message_codec.hpp"
#include "net/messages/session_message_records.hpp"

namespace {

// The formats this library builds: the formats' own messages, the batch marker, the session's
// messages and the stand-ins.
struct MessageFormatTable {
  std::array<NetworkMessageFormatBase, kMessageTypeCount> formats;
  // Doubles as the built flag: any value above 0 makes RegisterMessageFormats return at once and
  // the look-ups skip the build.
  int filled = 0;
};

// The table is a function-local static, so it is constructed on the first call, even when that
// call comes from the initialisation of another static object.
MessageFormatTable& Table() {
  static MessageFormatTable table;
  return table;
}

// The item names given here are the keys by which the offsets are bound, so a name must be spelled
// alike in both calls.
void DeclareMsgFormatItem(NetworkMessageFormatBase& format) {
  format.AddString("name", NDTString, NCTSmallSigned, "", "", 0, 0.0f);
  format.Add("specs", NDTItemSpec, NCTNone, "", 0, 0.0f);
  format.BindItemOffset("name", MessageFieldOffset(&NetworkMessageMsgFormatItem::name));
  format.BindItemOffset("specs", MessageFieldOffset(&NetworkMessageMsgFormatItem::specs));
}

void DeclareMsgFormat(NetworkMessageFormatBase& format) {
  format.AddInt("index", NDTInteger, NCTSmallUnsigned, -1, "", 0, 0.0f);
  // For a nested item the integer default carries the type id of the nested records, here
  // NMTMsgFormatItem, not a value.
  format.AddRef("items", NDTMessageArray, NMTMsgFormatItem, "", 0, 0.0f);
  format.BindItemOffset("index", MessageFieldOffset(&NetworkMessageMsgFormat::index));
  format.BindItemOffset("items", MessageFieldOffset(&NetworkMessageMsgFormat::items));
}

// The field of an item in a record.
template <class T>
T& RecordField(NetworkMessage& message, int offset) {
  // Nothing checks the cast: T must be exactly the field's type, and the offset must count from
  // the NetworkMessage base and belong to this record's class.
  return *reinterpret_cast<T*>(reinterpret_cast<char*>(&message) + offset);
}

}  // namespace

void RegisterMessageFormats() {
  MessageFormatTable& table = Table();
  if (table.filled > 0) return;
  for (int32_t type = 0; type < kMessageTypeCount; type++) {
    NetworkMessageFormatBase& format = table.formats[static_cast<size_t>(type)];
    if (type == NMTMsgFormatItem) {
      DeclareMsgFormatItem(format);
    } else if (type == NMTMsgFormat) {
      DeclareMsgFormat(format);
    } else if (type != NMTMessages && !DeclareSessionMessageFormat(type, format) &&
               !DeclareGameMessageFormat(type, format)) {
      // Reached when neither the session nor the game declares the type. The batch marker fails
      // the first test of the condition, so its entry gets no items here.
      NetworkObject::DeclareFormat(NMCCreate, format);
      NetworkObject::BindFormat<NetworkMessageStandIn>(format);
    }
    // Set after each type, not once at the end. From type 1 on, a look-up made by a declaring
    // function therefore finds filled above 0 and does not start the build again; it may see
    // entries that are still empty.
    table.filled = type + 1;
  }
}

const NetworkMessageFormatBase* LocalMessageFormat(int32_t type) {
  if (type < 0 || type >= kMessageTypeCount) return nullptr;
  // Built on the first look-up, so that every machine of the process finds the table.
  if (Table().filled == 0) RegisterMessageFormats();
  // A type a library declares has its format there; the table holds the rest.
  if (type > NMTMessages) {
    // The libraries are asked before the table, so the answer may point outside it. The factory
    // relies on that difference in address.
    if (const NetworkMessageFormatBase* format = EntityMessageFormat(type)) return format;
    if (const NetworkMessageFormatBase* format = NestedMessageFormat(type)) return format;
  }
  return &Table().formats[static_cast<size_t>(type)];
}

const NetworkMessageFormatBase* CatalogueMessageFormat(int32_t type) {
  if (type < 0 || type >= kMessageTypeCount) return nullptr;
  if (Table().filled == 0) RegisterMessageFormats();
  return &Table().formats[static_cast<size_t>(type)];
}

Ref<NetworkMessage> NetworkMessageFactory(int32_t type) {
  if (type < 0 || type >= kMessageTypeCount) {
    LogMessage("Unregistered message type %s", ("Type_" + std::to_string(type)).c_str());
    return Ref<NetworkMessage>();
  }
  switch (type) {
    case NMTMsgFormatItem: return Ref<NetworkMessage>(new NetworkMessageMsgFormatItem());
    case NMTMsgFormat: return Ref<NetworkMessage>(new NetworkMessageMsgFormat());
    default: break;
  }
  // Each maker answers null for an id it does not know, which passes the id on to the next one;
  // the order decides who wins.
  if (Ref<NetworkMessage> record = NewSessionMessageRecord(type)) return record;
  if (type > NMTMessages) {
    // A record whose receipt a library registers is the catalogue's own record.
    if (Ref<NetworkMessage> record = NewGameMessageRecord(type)) return record;
    if (Ref<NetworkMessage> record = NewMessageRecord(type)) return record;
    if (Ref<NetworkMessage> record = NewNestedMessageRecord(type)) return record;
    // A declared format whose library makes no record: nothing can be read into it.
    if (LocalMessageFormat(type) != &Table().formats[static_cast<size_t>(type)]) return Ref<NetworkMessage>();
  }
  return Ref<NetworkMessage>(new NetworkMessageStandIn(type));
}

// The record must be the one the local format of this type is bound to, since the offsets are
// applied without looking at the record's own type.
void InitMessageDefaults(NetworkMessage& message, int32_t type) {
  const NetworkMessageFormatBase* format = LocalMessageFormat(type);
  if (!format) return;
  for (int k = 0; k < format->NItems(); k++) {
    const NetworkMessageFormatItem& item = format->GetItem(k);
    // A negative offset marks an item with no field in the record, so there is nowhere to write.
    if (item.offset < 0) continue;
    const NetworkMessageFormatItemSpec& s = item.spec;
    const int o = item.offset;
    switch (s.type) {
      case NDTBool: RecordField<bool>(message, o) = s.defaultBool; break;
      case NDTInteger: case NDTTime: RecordField<int32_t>(message, o) = s.defaultInt; break;
      case NDTInt64: RecordField<int64_t>(message, o) = s.defaultInt64; break;
      case NDTFloat: RecordField<float>(message, o) = s.defaultFloat; break;
      case NDTString: RecordField<RStringCT>(message, o) = s.defaultString; break;
      case NDTVector: RecordField<Vector3>(message, o) = s.defaultVector; break;
      case NDTMatrix: RecordField<Matrix3>(message, o) = s.defaultMatrix; break;
      case NDTNetworkId: RecordField<NetworkIdField>(message, o) = NetworkIdField{s.defaultCreator, s.defaultId}; break;
      // A localized string has no default of its own in the spec; it is put together from the
      // string and integer defaults.
      case NDTLocalizedString: RecordField<NetworkLocalizedString>(message, o) = {s.defaultString, s.defaultInt}; break;
      case NDTRawData: RecordField<AutoArray<uint8_t>>(message, o).Clear(); break;
      case NDTBoolArray: RecordField<AutoArray<bool>>(message, o).Clear(); break;
      case NDTIntArray: RecordField<AutoArray<int>>(message, o).Clear(); break;
      case NDTFloatArray: RecordField<AutoArray<float>>(message, o).Clear(); break;
      case NDTStringArray: RecordField<AutoArray<RStringCT>>(message, o).Clear(); break;
      case NDTSentence: RecordField<AutoArray<NetworkSentenceWord>>(message, o).Clear(); break;
      case NDTNetworkIdArray: RecordField<AutoArray<NetworkIdField>>(message, o).Clear(); break;
      case NDTInt64Array: RecordField<AutoArray<int64_t>>(message, o).Clear(); break;
      case NDTRaw36: RecordField<NetworkRaw36>(message, o) = NetworkRaw36{}; break;
      case NDTRaw16Array: RecordField<AutoArray<NetworkRaw16>>(message, o).Clear(); break;
      case NDTLocalizedStringArray: RecordField<AutoArray<NetworkLocalizedString>>(message, o).Clear(); break;
      // The integer default of these kinds is the nested type id, so it must not be stored as a
      // value.
      case NDTMessage: case NDTMessageArray: case NDTOptionalMessage: break;
      default: ReportMessage("Bad data type %d", s.type); break;
    }
  }
}

// Only name and spec go into the item records. The offset stays behind because it describes this
// process's record layout; the receiver binds its own.
void TransferFormatToMessage(const NetworkMessageFormatBase& format, int32_t index, NetworkMessageMsgFormat& message) {
  message.index = index;
  message.items.Resize(format.NItems());
  for (int k = 0; k < format.NItems(); k++) {
    Ref<NetworkMessageMsgFormatItem> item(new NetworkMessageMsgFormatItem());
    item->name = format.GetItem(k).name;
    item->specs = format.GetItem(k).spec;
    message.items[k] = item;
  }
}

bool TransferMessageToFormat(const NetworkMessageMsgFormat& message, NetworkMessageFormatBase& format) {
  for (int k = 0; k < message.items.Size(); k++) {
    // All items are checked before the format is touched. This pass also makes the static_cast in
    // the second loop valid.
    const NetworkMessage* item = message.items[k].GetRef();
    if (!item || item->GetNetworkMessageType() != NMTMsgFormatItem) return false;
  }
  format.Clear();
  for (int k = 0; k < message.items.Size(); k++) {
    const auto& item = static_cast<const NetworkMessageMsgFormatItem&>(*message.items[k]);
    format.AddSpec(item.name, item.specs);
  }
  return true;
}

const NetworkMessageFormatBase* ReceivedMessageFormats::GetFormat(int32_t type) const {
  if (type >= 0 && type <= NMTMessages) return LocalMessageFormat(type);
  // A type below 4 wraps to a huge unsigned value here, which is why the next line tests the type
  // as well as the place. Type 12 gives place 8.
  const size_t at = static_cast<size_t>(type) - NMTServerState;
  if (type < NMTServerState || at >= received_.size()) return nullptr;
  // The pointer holds until the format of this id is received again or Clear is called; growth of
  // the vector moves the owners, not the formats.
  return received_[at].get();
}

namespace {

bool IsNestedType(int32_t type) { return type == NDTMessage || type == NDTMessageArray || type == NDTOptionalMessage; }

}  // namespace

bool ReceivedMessageFormats::Receive(const NetworkMessageMsgFormat& message) {
  const int32_t index = message.index;
  if (index < NMTServerState || index >= kMessageTypeCount) return false;
  // Built apart from the stored formats, so a message that is turned down leaves an earlier format
  // of the id in use.
  auto format = std::make_unique<NetworkMessageFormatBase>();
  if (!TransferMessageToFormat(message, *format)) return false;
  // Each local field takes the first received item of its name, when the items agree on what
  // the field holds; the others stay unbound (read into scratch and dropped).
  if (const NetworkMessageFormatBase* local = LocalMessageFormat(index)) {
    for (int k = 0; k < local->NItems(); k++) {
      const NetworkMessageFormatItem& field = local->GetItem(k);
      if (field.offset < 0) continue;
      const int at = format->Find(field.name.CStr());
      if (at < 0) continue;
      const NetworkMessageFormatItemSpec& received = format->GetItem(at).spec;
      // Binding despite a different data type would make the decoder write one C++ type over a
      // field of another.
      if (received.type != field.spec.type) continue;
      if (IsNestedType(received.type) && received.defaultInt != field.spec.defaultInt) continue;
      // Only the offset comes from the local side; the received place, compression and default
      // stay. If a local field at place 2 is found at received place 5, item 5 is read in its turn
      // and lands in that field.
      format->BindItemIndex(at, field.offset);
    }
  }
  const size_t at = static_cast<size_t>(index - NMTServerState);
  // Formats may arrive in any order. With 3 elements held, index 12 needs place 8, so the vector
  // grows to 9 and places 3 to 7 stay null.
  if (received_.size() <= at) received_.resize(at + 1);
  received_[at] = std::move(format);
  return true;
}

namespace {

template <class T>
const T& SourceField(const NetworkMessage& message, int offset) {
  return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(&message) + offset);
}

// A nested record copied into a new one of its type; null stays null.
bool CopyNested(Ref<NetworkMessage>& to, const Ref<NetworkMessage>& from, int32_t type, int depth) {
  // Emptied first, so that a failure further down leaves null and not the earlier record.
  to.Free();
  if (!from) return true;
  // Counting from depth 0 at the outer record, nested records at depths 1 to 4 are copied and one
  // at depth 5 is refused.
  if (depth + 1 > kMaxMessageNesting) {
    ReportMessage("Nested message Type_%d deeper than %d", type, kMaxMessageNesting);
    return false;
  }
  // The local format matches what the factory makes, so the source record must be of that same
  // class; its type is not compared here.
  const NetworkMessageFormatBase* format = LocalMessageFormat(type);
  Ref<NetworkMessage> copy = NetworkMessageFactory(type);
  if (!format || !copy) return false;
  if (!CopyMessageValues(*copy, *from, *format, depth + 1)) return false;
  // Handed over once the whole subtree is copied, so a half-copied nested record is never
  // attached.
  to = copy;
  return true;
}

}  // namespace

bool CopyMessageValues(NetworkMessage& destination, const NetworkMessage& source,
                       const NetworkMessageFormatBase& format, int depth) {
  // Time and size belong to the base record and are not reached through the format, so they are
  // copied by hand.
  destination.time = source.time;
  destination.size = source.size;
  for (int k = 0; k < format.NItems(); k++) {
    const NetworkMessageFormatItem& item = format.GetItem(k);
    if (item.offset < 0) continue;
    const int o = item.offset;
// One T serves both sides, which holds because destination and source must both have the layout
// this format is bound to.
#define SIM_COPY_FIELD(T) RecordField<T>(destination, o) = SourceField<T>(source, o)
    switch (item.spec.type) {
      case NDTBool: SIM_COPY_FIELD(bool); break;
      case NDTInteger: case NDTTime: SIM_COPY_FIELD(int32_t); break;
      case NDTInt64: SIM_COPY_FIELD(int64_t); break;
      case NDTFloat: SIM_COPY_FIELD(float); break;
      case NDTString: SIM_COPY_FIELD(RStringCT); break;
      case NDTRawData: SIM_COPY_FIELD(AutoArray<uint8_t>); break;
      case NDTVector: SIM_COPY_FIELD(Vector3); break;
      case NDTMatrix: SIM_COPY_FIELD(Matrix3); break;
      case NDTBoolArray: SIM_COPY_FIELD(AutoArray<bool>); break;
      case NDTIntArray: SIM_COPY_FIELD(AutoArray<int>); break;
      case NDTFloatArray: SIM_COPY_FIELD(AutoArray<float>); break;
      case NDTStringArray: SIM_COPY_FIELD(AutoArray<RStringCT>); break;
      case NDTSentence: SIM_COPY_FIELD(AutoArray<NetworkSentenceWord>); break;
      case NDTNetworkId: SIM_COPY_FIELD(NetworkIdField); break;
      case NDTNetworkIdArray: SIM_COPY_FIELD(AutoArray<NetworkIdField>); break;
      case NDTItemSpec: SIM_COPY_FIELD(NetworkMessageFormatItemSpec); break;
      case NDTInt64Array: SIM_COPY_FIELD(AutoArray<int64_t>); break;
      case NDTRaw36: SIM_COPY_FIELD(NetworkRaw36); break;
      case NDTRaw16Array: SIM_COPY_FIELD(AutoArray<NetworkRaw16>); break;
      case NDTLocalizedString: SIM_COPY_FIELD(NetworkLocalizedString); break;
      case NDTLocalizedStringArray: SIM_COPY_FIELD(AutoArray<NetworkLocalizedString>); break;
      case NDTMessage:
      case NDTOptionalMessage:
        if (!CopyNested(RecordField<Ref<NetworkMessage>>(destination, o), SourceField<Ref<NetworkMessage>>(source, o),
                        item.spec.defaultInt, depth)) {
          // Fields copied before the failure stay in the destination, so after false the caller
          // must not take it for a full copy.
          return false;
        }
        break;
      case NDTMessageArray: {
        const auto& from = SourceField<AutoArray<Ref<NetworkMessage>>>(source, o);
        auto& to = RecordField<AutoArray<Ref<NetworkMessage>>>(destination, o);
        // Sized up front so that element e of the copy matches element e of the source, null
        // elements included.
        to.Resize(from.Size());
        for (int e = 0; e < from.Size(); e++) {
          if (!CopyNested(to[e], from[e], item.spec.defaultInt, depth)) return false;
        }
        break;
      }
      // An unknown data type is reported and its field left alone; the remaining items are still
      // copied.
      default: ReportMessage("Bad data type %d", item.spec.type); break;
    }
#undef SIM_COPY_FIELD
  }
  return true;
}
