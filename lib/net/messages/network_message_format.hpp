#pragma once

// Message formats, message records and the transfer context of the network message catalogue,
// in the least form the object code needs: a format is an ordered list of items {name, data
// type, compression, default, offset of the bound field}; a message record is a counted object
// with a small header and one field per item; a transfer context moves an object's values into
// a record (sending) or back out of it (receiving) with the same code. The encoder, the
// decoder, the type registry and the records of the other message types are not here yet.
//
// Header-only, so that the object code below the network libraries can declare and fill its
// messages. Formats are built once and then only read; records and contexts belong to the
// thread that made them (the main thread).

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/containers/auto_array.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/matrix3.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"

// The data type of an item: what its field holds (the field types are named beside each).
enum NetworkDataType : int32_t {
  NDTBool = 0,         // bool
  NDTInteger = 1,      // int32_t
  NDTInt64 = 2,        // int64_t
  NDTFloat = 3,        // float
  NDTString = 4,       // RStringCT
  NDTRawData = 5,      // AutoArray<uint8_t>
  NDTTime = 6,         // int32_t milliseconds
  NDTVector = 7,       // Vector3
  NDTMatrix = 8,       // Matrix3 (aside, up, direction)
  NDTBoolArray = 9,    // AutoArray<bool>
  NDTIntArray = 10,    // AutoArray<int>
  NDTFloatArray = 11,  // AutoArray<float>
  NDTStringArray = 12, // AutoArray<RStringCT>
  NDTSentence = 13,    // AutoArray<NetworkSentenceWord>
  // Nested messages: one, always present; an array of them, each present or not; one that may
  // be absent. Their default is the nested message type (spec.defaultInt); their fields are a
  // Ref<NetworkMessage>, an AutoArray<Ref<NetworkMessage>> and a Ref<NetworkMessage>.
  NDTMessage = 14,
  NDTMessageArray = 15,
  NDTOptionalMessage = 16,
  NDTNetworkId = 17,               // NetworkIdField
  NDTNetworkIdArray = 18,          // AutoArray<NetworkIdField>
  NDTItemSpec = 19,                // NetworkMessageFormatItemSpec (the formats' own messages)
  NDTInt64Array = 20,              // AutoArray<int64_t>
  NDTRaw36 = 21,                   // NetworkRaw36
  NDTRaw16Array = 22,              // AutoArray<NetworkRaw16>
  NDTLocalizedString = 23,         // NetworkLocalizedString
  NDTLocalizedStringArray = 24,    // AutoArray<NetworkLocalizedString>
};
constexpr int32_t kNetworkDataTypeCount = 25;

// Field types of the data types that have no type of their own elsewhere.
struct NetworkSentenceWord {
  RStringCT word;
  float pause = 0.0f;
};
struct NetworkRaw36 {
  uint8_t bytes[36] = {};
};
struct NetworkRaw16 {
  uint8_t bytes[16] = {};
};
// The field of a network-id item (data type 17).
struct NetworkIdField {
  int32_t creator = 0;
  int32_t id = 0;
  bool operator==(const NetworkIdField& o) const { return creator == o.creator && id == o.id; }
};

struct NetworkLocalizedString {
  RStringCT text;
  int32_t kind = 0;
};

// How an item travels; the meaning depends on the data type.
enum NetworkCompression : int32_t {
  NCTNone = 0,
  NCTSmallUnsigned = 1,
  NCTSmallSigned = 2,
  NCTStringMove = 3,
  NCTFloat0To1 = 4,
  NCTFloat0To2 = 5,
  NCTFloatM1To1 = 6,
  NCTFloatAngle = 7,
  NCTFloatMostly0To1 = 8,
  NCTFloatMostlyAngle = 9,
  NCTVectorPosition = 10,
  NCTMatrixOrientation = 12,
};

// The kind of message wanted for a network object.
enum NetworkMessageClass : int32_t {
  NMCCreate = -1,
  NMCUpdateGeneric = 0,
  NMCUpdatePosition = 1,
  NMCUpdateDamage = 2,
};

// Message type ids of the object messages.
constexpr int32_t NMTCreateObject = 66;
constexpr int32_t NMTUpdateObject = 67;
constexpr int32_t NMTUpdateDamageObject = 125;

// Results of a transfer: 0 and 1 count as success, anything else ends the transfer.
enum TMError : int32_t { TMOK = 0, TMNotFound = 1, TMGeneric = 2 };

// The part of an item that travels with a format: data type, compression and default. The
// default holder keeps the scalar, string and matrix forms; the default of an array is empty.
struct NetworkMessageFormatItemSpec {
  int32_t type = -1;
  int32_t compression = NCTNone;
  bool defaultBool = false;
  int32_t defaultInt = 0;  // also the time, and the nested message type of data types 14-16
  int64_t defaultInt64 = 0;
  float defaultFloat = 0.0f;
  Vector3 defaultVector{0.0f, 0.0f, 0.0f};
  Matrix3 defaultMatrix;
  RStringCT defaultString;  // also the text of a localized string (its kind is defaultInt)
  int32_t defaultCreator = 0, defaultId = 0;  // a network id
};

struct NetworkMessageFormatItem {
  RStringCT name;
  NetworkMessageFormatItemSpec spec;
  // Byte offset of the bound field in the message record; -1 while unbound.
  int32_t offset = -1;
};

struct NetworkMessageCodecPlan;

class NetworkMessageFormatBase {
public:
  // The error parameters of one item (kind: 0 none, 1 coefficient when different, 2 coefficient
  // times the absolute difference, or times the nested message's own error; 4 coefficient times
  // the count of differing references; 6 the magazine list's own measure times the
  // coefficient); kept with the local format only.
  struct Params {
    int32_t errorKind = 0;
    float errorCoefficient = 0.0f;
  };

  // Appends an item without a default; its index. The description is not kept.
  int Add(const char* name, NetworkDataType type, NetworkCompression compression, const char* description,
          int intParam, float floatParam) {
    NetworkMessageFormatItem item;
    item.name = RStringCT(name ? name : "");
    item.spec.type = type;
    item.spec.compression = compression;
    params_.Add(Params{intParam, floatParam});
    codecPlan_.reset();
    return items_.Add(item);
  }
  int AddBool(const char* name, NetworkDataType type, NetworkCompression compression, bool def,
              const char* description, int intParam, float floatParam) {
    const int i = Add(name, type, compression, description, intParam, floatParam);
    items_[i].spec.defaultBool = def;
    return i;
  }
  int AddInt(const char* name, NetworkDataType type, NetworkCompression compression, int32_t def,
             const char* description, int intParam, float floatParam) {
    const int i = Add(name, type, compression, description, intParam, floatParam);
    items_[i].spec.defaultInt = def;
    return i;
  }
  int AddFloat(const char* name, NetworkDataType type, NetworkCompression compression, float def,
               const char* description, int intParam, float floatParam) {
    const int i = Add(name, type, compression, description, intParam, floatParam);
    items_[i].spec.defaultFloat = def;
    return i;
  }
  // A nested message item (data types 14, 15, 16): its default is the nested message type.
  int AddRef(const char* name, NetworkDataType type, int32_t nestedType, const char* description, int intParam,
                float floatParam) {
    return AddInt(name, type, NCTNone, nestedType, description, intParam, floatParam);
  }
  int AddVector3(const char* name, NetworkDataType type, NetworkCompression compression, const Vector3& def,
                 const char* description, int intParam, float floatParam) {
    const int i = Add(name, type, compression, description, intParam, floatParam);
    items_[i].spec.defaultVector = def;
    return i;
  }

  int AddInt64(const char* name, NetworkDataType type, NetworkCompression compression, int64_t def,
               const char* description, int intParam, float floatParam) {
    const int i = Add(name, type, compression, description, intParam, floatParam);
    items_[i].spec.defaultInt64 = def;
    return i;
  }
  int AddString(const char* name, NetworkDataType type, NetworkCompression compression, const char* def,
                const char* description, int intParam, float floatParam) {
    const int i = Add(name, type, compression, description, intParam, floatParam);
    items_[i].spec.defaultString = RStringCT(def);
    return i;
  }
  int AddMatrix(const char* name, NetworkDataType type, NetworkCompression compression, const Matrix3& def,
                const char* description, int intParam, float floatParam) {
    const int i = Add(name, type, compression, description, intParam, floatParam);
    items_[i].spec.defaultMatrix = def;
    return i;
  }
  int AddNetworkId(const char* name, NetworkDataType type, NetworkCompression compression, int32_t creator,
                   int32_t id, const char* description, int intParam, float floatParam) {
    const int i = Add(name, type, compression, description, intParam, floatParam);
    items_[i].spec.defaultCreator = creator;
    items_[i].spec.defaultId = id;
    return i;
  }
  // An item with its data type, compression and default (a format received from a host):
  // unbound until bound.
  int AddSpec(const RStringCT& name, const NetworkMessageFormatItemSpec& spec) {
    NetworkMessageFormatItem item;
    item.name = name;
    item.spec = spec;
    params_.Add(Params{});
    codecPlan_.reset();
    return items_.Add(item);
  }
  // Binds an item to a field by its index (a received format bound to the local fields).
  void BindItemIndex(int index, int offset) {
    if (index >= 0 && index < items_.Size()) items_[index].offset = offset;
    codecPlan_.reset();
  }

  // The first item of the name (compared without case) gets the offset; no match changes
  // nothing.
  void BindItemOffset(const char* name, int offset) {
    const int i = Find(name);
    if (i >= 0) items_[i].offset = offset;
    codecPlan_.reset();
  }

  // The index of the first item of the name (compared without case), or -1.
  int Find(const char* name) const {
    for (int i = 0; i < items_.Size(); i++) {
      if (CompareNoCase(items_[i].name.CStr(), name) == 0) return i;
    }
    return -1;
  }

  // Items from this index on travel in their compressed form (network_compression.hpp); the
  // items before it, and every item of a format that never sets it, as fixed-width fields.
  void CompressFrom(int index) {
    compressedFrom_ = index;
    codecPlan_.reset();
  }
  bool IsCompressed(int index) const { return index >= compressedFrom_; }

  int NItems() const { return items_.Size(); }
  const NetworkMessageFormatItem& GetItem(int i) const { return items_[i]; }
  const Params& GetParams(int i) const { return params_[i]; }
  void Clear() {
    items_.Clear();
    params_.Clear();
    codecPlan_.reset();
  }
  // The byte codec's compiled form of the items (in_process_network.cpp): made on first use,
  // dropped whenever the items change.
  const NetworkMessageCodecPlan* GetCodecPlan() const { return codecPlan_.get(); }
  void SetCodecPlan(std::shared_ptr<const NetworkMessageCodecPlan> plan) const { codecPlan_ = std::move(plan); }

private:
  static int CompareNoCase(const char* a, const char* b) {
    for (;; a++, b++) {
      const int ca = *a >= 'A' && *a <= 'Z' ? *a + ('a' - 'A') : *a;
      const int cb = *b >= 'A' && *b <= 'Z' ? *b + ('a' - 'A') : *b;
      if (ca != cb || ca == 0) return ca - cb;
    }
  }

  AutoArray<NetworkMessageFormatItem> items_;
  AutoArray<Params> params_;
  int compressedFrom_ = 0x7FFFFFFF;
  mutable std::shared_ptr<const NetworkMessageCodecPlan> codecPlan_;
};

// The in-memory record of one message: a header, then one field per format item in the derived
// record classes.
class NetworkMessage : public RefCount {
public:
  virtual int GetNetworkMessageType() const { return -1; }
  // The error of this message against the last one sent of its kind.
  virtual float CalculateError(const NetworkMessage& last) const { return 0.0f; }

  int32_t time = 0;
  int32_t size = 0;
};

// The items every create and update message of a network object starts with.
class NetworkMessageNetworkObject : public NetworkMessage {
public:
  int32_t objectCreator = 0;
  int32_t objectId = 0;
  Vector3 objectPosition{0.0f, 0.0f, 0.0f};
  bool guaranteed = false;
};

// The byte offset of a record's field, for BindItemOffset.
template <class Record, class Field>
int MessageFieldOffset(Field Record::*field) {
  static const Record probe;
  return static_cast<int>(reinterpret_cast<const char*>(&(probe.*field)) - reinterpret_cast<const char*>(&probe));
}

// Copies every bound item of the format from one record to another by its data type (the
// header's time and size too); the records must be of the type the format was bound to. A nested
// message is copied into a new record of its type (message_registry.cpp), at most
// kMaxMessageNesting levels deep; a null one stays null. False when the nesting goes deeper.
bool CopyMessageValues(NetworkMessage& destination, const NetworkMessage& source,
                       const NetworkMessageFormatBase& format, int depth = 0);

// A transfer step's status: 0 and 1 count as success, anything else ends the transfer.
inline bool TransferSucceeded(int status) { return status == TMOK || status == TMNotFound; }

// What one transfer works on: the record, its class and the direction.
class MessageTransferContext {
public:
  MessageTransferContext(NetworkMessage* message, int messageClass, bool sending)
      : message_(message), class_(messageClass), sending_(sending) {}
  // The context of a nested message: the same class and both flags.
  MessageTransferContext(const MessageTransferContext& outer, NetworkMessage* nested)
      : message_(nested),
        class_(outer.class_),
        sending_(outer.sending_),
        guaranteed_(outer.guaranteed_),
        initialUpdate_(outer.initialUpdate_) {}

  NetworkMessage* GetMessage() const { return message_; }
  int GetClass() const { return class_; }
  bool IsSending() const { return sending_; }
  bool IsGuaranteed() const { return guaranteed_; }
  void SetGuaranteed(bool guaranteed) { guaranteed_ = guaranteed; }
  // Whether the sender builds the object's first update for the receiver.
  bool IsInitialUpdate() const { return initialUpdate_; }
  void SetInitialUpdate(bool initial) { initialUpdate_ = initial; }

  // Sending copies the object's value into the message field, receiving the other way.
  int TransferBool(bool& field, bool& value) const { return Move(field, value); }
  int TransferInt(int32_t& field, int32_t& value) const { return Move(field, value); }
  int TransferFloat(float& field, float& value) const { return Move(field, value); }
  int TransferVector3(Vector3& field, Vector3& value) const { return Move(field, value); }
  int TransferInt64(int64_t& field, int64_t& value) const { return Move(field, value); }
  int TransferMatrix(Matrix3& field, Matrix3& value) const { return Move(field, value); }
  // The string's buffer is shared, not copied.
  int TransferString(RStringCT& field, RStringCT& value) const { return Move(field, value); }
  int TransferRawData(AutoArray<uint8_t>& field, AutoArray<uint8_t>& value) const { return Move(field, value); }
  int TransferIntArray(AutoArray<int>& field, AutoArray<int>& value) const { return Move(field, value); }
  int TransferFloatArray(AutoArray<float>& field, AutoArray<float>& value) const { return Move(field, value); }
  int TransferInt64Array(AutoArray<int64_t>& field, AutoArray<int64_t>& value) const { return Move(field, value); }
  int TransferRaw16Array(AutoArray<NetworkRaw16>& field, AutoArray<NetworkRaw16>& value) const {
    return Move(field, value);
  }
  int TransferLocalizedString(NetworkLocalizedString& field, NetworkLocalizedString& value) const {
    return Move(field, value);
  }
  int TransferSentence(AutoArray<NetworkSentenceWord>& field, AutoArray<NetworkSentenceWord>& value) const {
    return Move(field, value);
  }
  // Network ids as they are (no object behind them is looked up).
  int TransferPair(NetworkIdField& field, NetworkIdField& value) const { return Move(field, value); }
  int TransferIdArray(AutoArray<NetworkIdField>& field, AutoArray<NetworkIdField>& value) const {
    return Move(field, value);
  }

private:
  template <class T>
  int Move(T& field, T& value) const {
    if (sending_) {
      field = value;
    } else {
      value = field;
    }
    return TMOK;
  }

  NetworkMessage* message_;
  int class_;
  bool sending_;
  bool guaranteed_ = false;
  bool initialUpdate_ = false;
};

// The shared items of every network object's create and update messages.
struct NetworkObject {
  static void DeclareFormat(int messageClass, NetworkMessageFormatBase& format) {
    format.AddInt("objectCreator", NDTInteger, NCTSmallUnsigned, 0, "", 0, 0.0f);
    format.AddInt("objectId", NDTInteger, NCTSmallUnsigned, 0, "", 0, 0.0f);
    format.AddVector3("objectPosition", NDTVector, NCTVectorPosition, Vector3(0.0f, 0.0f, 0.0f), "", 0, 0.0f);
    format.AddBool("guaranteed", NDTBool, NCTNone, false, "", 0, 0.0f);
  }
  template <class Record>
  static void BindFormat(NetworkMessageFormatBase& format) {
    format.BindItemOffset("objectCreator", MessageFieldOffset(&Record::objectCreator));
    format.BindItemOffset("objectId", MessageFieldOffset(&Record::objectId));
    format.BindItemOffset("objectPosition", MessageFieldOffset(&Record::objectPosition));
    format.BindItemOffset("guaranteed", MessageFieldOffset(&Record::guaranteed));
  }
  // Sending writes the id and the current position; receiving changes nothing here (the
  // receiving component creates and places the object).
  static int TransferMsg(MessageTransferContext& context, int32_t creator, int32_t id, const Vector3& position) {
    auto* message = static_cast<NetworkMessageNetworkObject*>(context.GetMessage());
    if (!message) return TMGeneric;
    if (context.IsSending()) {
      message->objectCreator = creator;
      message->objectId = id;
      message->objectPosition = position;
    }
    return TMOK;
  }
};

// The object messages.
class NetworkMessageCreateObject : public NetworkMessageNetworkObject {
public:
  int GetNetworkMessageType() const override { return NMTCreateObject; }
};

class NetworkMessageUpdateObject : public NetworkMessageNetworkObject {
public:
  int GetNetworkMessageType() const override { return NMTUpdateObject; }

  bool canSmoke = true;
  float destroyed = 0.0f;
};

class NetworkMessageUpdateDamageObject : public NetworkMessageNetworkObject {
public:
  int GetNetworkMessageType() const override { return NMTUpdateDamageObject; }
  // The change of damage weighs 100 per unit; a change of the destroyed flag adds 10000.
  float CalculateError(const NetworkMessage& last) const override {
    float error = NetworkMessageNetworkObject::CalculateError(last);
    if (last.GetNetworkMessageType() != NMTUpdateDamageObject) return error;
    const auto& old = static_cast<const NetworkMessageUpdateDamageObject&>(last);
    error += std::fabs(dammage - old.dammage) * 100.0f;
    if (isDestroyed != old.isDestroyed) error += 10000.0f;
    return error;
  }

  bool isDestroyed = false;
  float dammage = 0.0f;
};

// A link to a network object as it travels: its network id. Sending writes the linked object's
// id ({0, 0} for an empty link); an object without one (creator 0) logs "Ref to nonnetwork
// object <debug name>" and goes as that null id. Receiving gives an empty link for a null id
// (creator 0, whatever the id word holds), else what `resolve` (id) -> T* answers: the machine's
// object of that id when it is of class T, else null. The status is 0 in every case. T has
// GetNetworkId() (creator and id) and GetDebugName() (a string with CStr()).
template <class T, class Resolve>
int TransferRef(const MessageTransferContext& context, NetworkIdField& field, T*& link, Resolve&& resolve) {
  if (context.IsSending()) {
    field = NetworkIdField{};
    if (link) {
      const auto id = link->GetNetworkId();
      if (id.creator == 0) {
        LogMessage("Ref to nonnetwork object %s", link->GetDebugName().CStr());
      } else {
        field = NetworkIdField{id.creator, id.id};
      }
    }
    return TMOK;
  }
  link = field.creator == 0 ? nullptr : resolve(field);
  return TMOK;
}

// How much an object's update error weighs for a client whose camera is at `camera`: 1 when the
// camera is unknown (x the lowest float) or within 20 m, else 400 over the squared distance.
inline float ErrorDistanceFactor(const Vector3& object, const Vector3& camera) {
  if (camera.x == -3.4028235e38f) return 1.0f;
  const float dx = object.x - camera.x, dy = object.y - camera.y, dz = object.z - camera.z;
  const float squared = dx * dx + dy * dy + dz * dz;
  return squared <= 400.0f ? 1.0f : 400.0f / squared;
}

// A received message kept for later delivery (to an object's new owner, once the change of
// owner is settled): the message and its type.
class WaitingMessageInfo : public RefCount {
public:
  WaitingMessageInfo(NetworkMessage* message, int32_t type) : message(message), type(type) {}

  Ref<NetworkMessage> message;
  int32_t type;
};
