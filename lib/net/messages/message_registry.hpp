#pragma once

// The message type ids, the factory that makes an empty record of a type, and the table of the
// local formats: one entry for each of the 276 ids. An id whose format a library registers (the
// creation, update, object and nested kinds of network_message_codec.hpp, and the entity's own
// formats) is found there; the formats' own messages (0, 1), the batch marker (3) and the
// session's messages (session_message_records.hpp) are built here; every other id has a stand-in, the items shared by every object message, until its
// library declares it.
//
// A host sends its formats to each client (NMTMsgFormat, one per id from 4 to 275); a client
// encodes and decodes with the host's formats, bound to its own fields by item name
// (ReceivedMessageFormats).
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "net/messages/network_message_format.hpp"

constexpr int32_t NMTMsgFormatItem = 0;
constexpr int32_t NMTMsgFormat = 1;
constexpr int32_t NMTPlayer = 2;
constexpr int32_t NMTMessages = 3;
constexpr int32_t NMTServerState = 4;
constexpr int32_t NMTLogin = 7;
constexpr int32_t NMTChat = 12;
// Ids 0..kMessageTypeCount-1.
constexpr int32_t kMessageTypeCount = 276;

// One item of a format as it travels.
class NetworkMessageMsgFormatItem : public NetworkMessage {
public:
  int GetNetworkMessageType() const override { return NMTMsgFormatItem; }

  RStringCT name;
  NetworkMessageFormatItemSpec specs;
};

// The format of one message type as it travels: the type and its items (NMTMsgFormatItem).
class NetworkMessageMsgFormat : public NetworkMessage {
public:
  int GetNetworkMessageType() const override { return NMTMsgFormat; }

  int32_t index = -1;
  AutoArray<Ref<NetworkMessage>> items;
};

// The record of an id that no library declares yet: the items shared by every object message.
class NetworkMessageStandIn : public NetworkMessageNetworkObject {
public:
  NetworkMessageStandIn() = default;
  explicit NetworkMessageStandIn(int32_t type) : type_(type) {}
  int GetNetworkMessageType() const override { return type_; }

private:
  int32_t type_ = -1;
};

// Builds the table of local formats; a second call does nothing. The first look-up builds it too.
void RegisterMessageFormats();
// The local format of an id (null for an id outside 0..275).
const NetworkMessageFormatBase* LocalMessageFormat(int32_t type);
// The format this table declares for an id (null outside 0..275), whatever a library registers:
// the libraries that apply a message of the catalogue register their receipts with it.
const NetworkMessageFormatBase* CatalogueMessageFormat(int32_t type);
// A new empty record of an id in 0..275; any other id logs "Unregistered message type Type_<id>"
// and answers null.
Ref<NetworkMessage> NetworkMessageFactory(int32_t type);
// Fills every bound item of the local format of `type` with its default (nested messages are
// left as they are).
void InitMessageDefaults(NetworkMessage& message, int32_t type);

// The formats' own transfer: a format into an NMTMsgFormat record (its items as new
// NMTMsgFormatItem records) and back (the items replaced, every one unbound). Reading back is
// false, with the format unchanged, when an item record is missing or of another type.
void TransferFormatToMessage(const NetworkMessageFormatBase& format, int32_t index, NetworkMessageMsgFormat& message);
bool TransferMessageToFormat(const NetworkMessageMsgFormat& message, NetworkMessageFormatBase& format);

// Where the codec finds the format of a type.
class MessageFormatSource {
public:
  virtual ~MessageFormatSource() = default;
  virtual const NetworkMessageFormatBase* GetFormat(int32_t type) const = 0;
  // A new empty record of the type that the format's items are bound to (the factory's).
  virtual Ref<NetworkMessage> NewMessage(int32_t type) const { return NetworkMessageFactory(type); }
  // Whether a decoded message of type 4 or above takes the local defaults first (a client's
  // records: a field the host's format does not carry keeps the local default).
  virtual bool FillsLocalDefaults() const { return false; }
};

// A host's formats: the local table.
class LocalMessageFormats final : public MessageFormatSource {
public:
  const NetworkMessageFormatBase* GetFormat(int32_t type) const override { return LocalMessageFormat(type); }
};

// A client's formats: ids 0 to 3 local, the others as the host described them.
class ReceivedMessageFormats final : public MessageFormatSource {
public:
  const NetworkMessageFormatBase* GetFormat(int32_t type) const override;
  bool FillsLocalDefaults() const override { return true; }
  // Takes the host's format of one id (4..275; any other is ignored): it replaces an earlier one
  // of that id, and each local field takes the first received item of its name (letter case
  // ignored) when the data types agree, and for nested messages the nested type too; any other
  // item is read into a scratch value and dropped. False when the format is ignored.
  bool Receive(const NetworkMessageMsgFormat& message);
  // Drops every received format (a new connection).
  void Clear() { received_.clear(); }

private:
  // Element i: the format of id i + 4 (null until it arrives).
  std::vector<std::unique_ptr<NetworkMessageFormatBase>> received_;
};
