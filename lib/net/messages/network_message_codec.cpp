#include "net/messages/network_message_codec.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "net/messages/entity_message_records.hpp"
#include "net/messages/network_compression.hpp"

// A format's items as the codec runs them: runs of fixed-width fields that lie side by side in
// the record (and on the wire) are copied in one go, the compressed forms have steps of their
// own, and every other item goes through the item reader and writer.
struct NetworkMessageCodecPlan {
  enum Op : uint8_t { kCopy, kBool, kFloatByte, kUnsignedGroups, kSignedGroups, kMoveName, kItem };
  struct Step {
    Op op = kItem;
    int32_t offset = 0;
    uint32_t bytes = 0;             // kCopy; for kFloatByte the count of floats side by side
    float low = 0.0f, high = 0.0f;  // kFloatByte
    const float* expanded = nullptr;  // kFloatByte: the value of each byte 0..254 (255 reads as bad)
    int32_t item = 0;               // the (first) item of the step
    // The most bytes this step and the bounded steps after it write (0 for an unbounded step).
    uint32_t runBound = 0;
  };
  // Steps whose bytes have a known bound: they are written and read with one room check.
  static bool Bounded(Op op) { return op <= kSignedGroups; }
  std::vector<Step> steps;
  // The most bytes the items take when every step is bounded or a move name (a record of plain
  // fields, written at once into room on the stack); 0 for a plan with any other step.
  uint32_t flatBound = 0;
};

namespace {

EntityMessageFormatsBinder gEntityFormatsBinder = nullptr;

// The entity's formats, bound once the entity library has installed its binder (empty until
// then: its types have no items, and nothing is kept of the unbound state).
const EntityMessageFormats& Formats() {
  static EntityMessageFormats formats;
  static bool bound = false;
  if (!bound && gEntityFormatsBinder) {
    gEntityFormatsBinder(formats);
    bound = true;
  }
  return formats;
}

// The kinds registered per message type: the catalogue's types (small numbers) are found by
// index, any other in a map. A kind keeps its place once registered.
template <class Kind>
class KindTable {
public:
  void Set(int type, const Kind& kind) {
    if (type < 0 || type >= kDirect) {
      others_[type] = kind;
      return;
    }
    if (direct_.size() <= static_cast<size_t>(type)) direct_.resize(static_cast<size_t>(type) + 1);
    std::unique_ptr<Kind>& slot = direct_[static_cast<size_t>(type)];
    if (slot) {
      *slot = kind;
    } else {
      slot = std::make_unique<Kind>(kind);
    }
  }
  const Kind* Find(int type) const {
    if (type >= 0 && type < kDirect) {
      return static_cast<size_t>(type) < direct_.size() ? direct_[static_cast<size_t>(type)].get() : nullptr;
    }
    auto it = others_.find(type);
    return it == others_.end() ? nullptr : &it->second;
  }

private:
  static constexpr int kDirect = 4096;
  std::vector<std::unique_ptr<Kind>> direct_;
  std::map<int, Kind> others_;
};

KindTable<CreateMessageKind>& CreateKinds() {
  static KindTable<CreateMessageKind> kinds;
  return kinds;
}

const CreateMessageKind* FindCreateKind(int messageType) { return CreateKinds().Find(messageType); }

KindTable<UpdateMessageKind>& UpdateKinds() {
  static KindTable<UpdateMessageKind> kinds;
  return kinds;
}

const UpdateMessageKind* FindUpdateKind(int messageType) { return UpdateKinds().Find(messageType); }

KindTable<ObjectMessageKind>& ObjectKinds() {
  static KindTable<ObjectMessageKind> kinds;
  return kinds;
}

const ObjectMessageKind* FindObjectKind(int messageType) { return ObjectKinds().Find(messageType); }

KindTable<NestedMessageKind>& NestedKinds() {
  static KindTable<NestedMessageKind> kinds;
  return kinds;
}

const NestedMessageKind* FindNestedKind(int messageType) { return NestedKinds().Find(messageType); }

Ref<NetworkMessage> NewRecord(int messageType) {
  if (const CreateMessageKind* kind = FindCreateKind(messageType)) {
    return kind->newRecord ? kind->newRecord() : Ref<NetworkMessage>();
  }
  if (const UpdateMessageKind* kind = FindUpdateKind(messageType)) {
    return kind->newRecord ? kind->newRecord() : Ref<NetworkMessage>();
  }
  if (const ObjectMessageKind* kind = FindObjectKind(messageType)) {
    return kind->newRecord ? kind->newRecord() : Ref<NetworkMessage>();
  }
  switch (messageType) {
    case NMTCreateVehicle:
      return Ref<NetworkMessage>(new NetworkMessageCreateVehicle());
    case NMTCreateDynSoundSource:
      return Ref<NetworkMessage>(new NetworkMessageCreateDynSoundSource());
    case NMTUpdateVehicle:
      return Ref<NetworkMessage>(new NetworkMessageUpdateVehicle());
    case NMTUpdatePositionVehicle:
      return Ref<NetworkMessage>(new NetworkMessageUpdatePositionVehicle());
    case NMTUpdateDamageVehicle:
      return Ref<NetworkMessage>(new NetworkMessageUpdateDamageVehicle());
    default:
      return Ref<NetworkMessage>();
  }
}

// Little-endian fields into the caller's buffer, from its start, which grows by doubling (its
// room is reused from one message to the next); on a little-endian machine a field is copied as
// it stands.
class ByteWriter {
public:
  // The bytes the buffer holds are room already: they are overwritten, not cleared.
  explicit ByteWriter(std::vector<uint8_t>& out) : buffer_(out) {}
  void U8(uint8_t v) {
    Room(1);
    buffer_[size_++] = v;
  }
  void U16(uint16_t v) {
    const uint8_t le[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    Append(le, 2);
  }
  void I32(int32_t v) {
    uint8_t le[4];
    Put32(le, static_cast<uint32_t>(v));
    Append(le, 4);
  }
  void F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    I32(static_cast<int32_t>(bits));
  }
  void Vec(const Vector3& v) {
    uint8_t le[12];
    for (int i = 0; i < 3; i++) {
      uint32_t bits;
      const float f = i == 0 ? v.x : i == 1 ? v.y : v.z;
      std::memcpy(&bits, &f, 4);
      Put32(le + 4 * i, bits);
    }
    Append(le, 12);
  }
  // Seven bits a byte, low groups first, the high bit set on all but the last.
  void Groups(uint32_t value) {
    uint8_t groups[5];
    size_t n = 0;
    while (value >= 0x80) {
      groups[n++] = static_cast<uint8_t>(value | 0x80);
      value >>= 7;
    }
    groups[n++] = static_cast<uint8_t>(value);
    Append(groups, n);
  }
  void Append(const void* data, size_t n) {
    Room(n);
    std::memcpy(buffer_.data() + size_, data, n);
    size_ += n;
  }
  // `n` bytes to be filled at once.
  uint8_t* Reserve(size_t n) {
    Room(n);
    uint8_t* at = buffer_.data() + size_;
    size_ += n;
    return at;
  }
  // Gives back the last `n` reserved bytes, unwritten.
  void Unreserve(size_t n) { size_ -= n; }
  // The buffer ends at the bytes written.
  void Finish() { buffer_.resize(size_); }

private:
  static void Put32(uint8_t* out, uint32_t u) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out, &u, 4);
    } else {
      out[0] = static_cast<uint8_t>(u), out[1] = static_cast<uint8_t>(u >> 8);
      out[2] = static_cast<uint8_t>(u >> 16), out[3] = static_cast<uint8_t>(u >> 24);
    }
  }
  void Room(size_t n) {
    if (buffer_.size() - size_ < n) Grow(size_ + n);
  }
  // Grows the buffer to at least `needed` bytes (twice the capacity when it is out of room) and
  // takes all of its capacity as room at once, so the items after it need not grow it again;
  // Finish trims it to the bytes written.
  [[gnu::noinline]] void Grow(size_t needed) {
    if (needed > buffer_.capacity()) buffer_.reserve(std::max({needed, buffer_.capacity() * 2, size_t{256}}));
    buffer_.resize(buffer_.capacity());
  }
  std::vector<uint8_t>& buffer_;
  size_t size_ = 0;
};

class ByteReader {
public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool U8(uint8_t& v) {
    if (pos_ + 1 > size_) return false;
    v = data_[pos_++];
    return true;
  }
  bool U16(uint16_t& v) {
    if (pos_ + 2 > size_) return false;
    v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
  }
  bool I32(int32_t& v) {
    if (pos_ + 4 > size_) return false;
    uint32_t u = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&u, data_ + pos_, 4);
    } else {
      for (int i = 0; i < 4; i++) u |= static_cast<uint32_t>(data_[pos_ + i]) << (8 * i);
    }
    pos_ += 4;
    v = static_cast<int32_t>(u);
    return true;
  }
  bool F32(float& v) {
    int32_t bits = 0;
    if (!I32(bits)) return false;
    std::memcpy(&v, &bits, 4);
    return true;
  }
  bool Vec(Vector3& v) { return F32(v.x) && F32(v.y) && F32(v.z); }
  size_t Left() const { return size_ - pos_; }
  bool Groups(uint32_t& v) { return ReadUnsignedGroups(data_, size_, pos_, v); }
  // A text up to its terminating zero, at most kMaxMessageItems bytes before it.
  bool Text(std::string& text) {
    const size_t limit = std::min(Left(), static_cast<size_t>(kMaxMessageItems) + 1);
    const auto* end = static_cast<const uint8_t*>(std::memchr(data_ + pos_, 0, limit));
    if (!end) return false;
    text.assign(reinterpret_cast<const char*>(data_ + pos_), static_cast<size_t>(end - (data_ + pos_)));
    pos_ += text.size() + 1;
    return true;
  }
  // The bytes not read yet, and moving past `n` of them (which the caller has checked).
  const uint8_t* Cursor() const { return data_ + pos_; }
  void Skip(size_t n) { pos_ += n; }
  // The next `n` bytes, which the caller has checked are there.
  const uint8_t* Take(size_t n) {
    const uint8_t* at = data_ + pos_;
    pos_ += n;
    return at;
  }

private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// The field of an item in a record of the format's record type.
template <class T>
T& Field(NetworkMessage& message, int offset) {
  return *reinterpret_cast<T*>(reinterpret_cast<char*>(&message) + offset);
}
template <class T>
const T& Field(const NetworkMessage& message, int offset) {
  return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(&message) + offset);
}

// The compressed form of an item, for the items of formats that ask for it; false for an item
// whose data type has no compressed form (it travels as a fixed-width field).
bool WriteCompressedItem(ByteWriter& w, const NetworkMessage& m, const NetworkMessageFormatItem& item) {
  const int o = item.offset;
  const int compression = item.spec.compression;
  switch (item.spec.type) {
    case NDTFloat: {
      float low = 0.0f, high = 0.0f;
      if (compression == NCTNone) return false;
      if (!CompressedFloatRange(compression, low, high)) {
        ReportMessage("Unsupported compression method %d", compression);
        return false;
      }
      w.U8(CompressFloatByte(Field<float>(m, o), low, high));
      return true;
    }
    case NDTInteger: {
      const int32_t v = Field<int32_t>(m, o);
      if (compression == NCTSmallUnsigned) {
        w.Groups(static_cast<uint32_t>(v));
      } else if (compression == NCTSmallSigned) {
        w.Groups(SignedToGroups(v));
      } else {
        if (compression != NCTNone) ReportMessage("Unsupported compression method %d", compression);
        return false;
      }
      return true;
    }
    case NDTString: {
      if (compression != NCTStringMove) return false;
      const char* text = Field<RStringCT>(m, o).CStr();
      const int place = AnimationNameTable::Instance().Find(text);
      if (place >= 0) {
        w.Groups(static_cast<uint32_t>(place) + 1);
        return true;
      }
      w.U8(0);
      w.Append(text, std::min(std::strlen(text), static_cast<size_t>(kMaxMessageItems)));
      w.U8(0);
      return true;
    }
    default:
      return false;
  }
}

// Reads an item written by WriteCompressedItem: `handled` is false for an item that travels
// as a fixed-width field; the result is false when the bytes are no valid item.
bool ReadCompressedItem(ByteReader& r, NetworkMessage& m, const NetworkMessageFormatItem& item, bool& handled) {
  const int o = item.offset;
  const int compression = item.spec.compression;
  handled = true;
  switch (item.spec.type) {
    case NDTFloat: {
      float low = 0.0f, high = 0.0f;
      if (!CompressedFloatRange(compression, low, high)) break;
      uint8_t byte = 0;
      if (!r.U8(byte) || byte > 254) return false;
      Field<float>(m, o) = ExpandFloatByte(byte, low, high);
      return true;
    }
    case NDTInteger: {
      if (compression != NCTSmallUnsigned && compression != NCTSmallSigned) break;
      uint32_t coded = 0;
      if (!r.Groups(coded)) return false;
      Field<int32_t>(m, o) = compression == NCTSmallSigned ? GroupsToSigned(coded) : static_cast<int32_t>(coded);
      return true;
    }
    case NDTString: {
      if (compression != NCTStringMove) break;
      uint32_t coded = 0;
      if (!r.Groups(coded)) return false;
      if (coded > 0) {
        // A place the table does not hold names no move: the name is left empty.
        const char* name = AnimationNameTable::Instance().At(coded - 1);
        Field<RStringCT>(m, o) = RStringCT(name ? name : "");
        return true;
      }
      std::string text;
      if (!r.Text(text)) return false;
      Field<RStringCT>(m, o) = RStringCT(text.c_str());
      return true;
    }
    default:
      break;
  }
  handled = false;
  return true;
}

void WriteRecordItems(ByteWriter& w, const NetworkMessage& m, const NetworkMessageFormatBase& format, int depth);
bool ReadRecordItems(ByteReader& r, NetworkMessage& m, const NetworkMessageFormatBase& format, int depth);

// A nested record's items after its presence byte (when `optional`); an absent record of an
// item that is always present goes out as an empty record of its type.
void WriteNested(ByteWriter& w, const NetworkMessage* nested, int nestedType, bool optional, int depth) {
  const NestedMessageKind* kind = FindNestedKind(nestedType);
  const bool present = nested && kind && kind->format && nested->GetNetworkMessageType() == nestedType &&
                       depth < kMaxNestedDepth;
  if (optional) w.U8(present ? 1 : 0);
  if (present) {
    WriteRecordItems(w, *nested, *kind->format, depth + 1);
  } else if (!optional && kind && kind->format && kind->newRecord && depth < kMaxNestedDepth) {
    Ref<NetworkMessage> empty = kind->newRecord();
    if (empty) WriteRecordItems(w, *empty, *kind->format, depth + 1);
  }
}

bool ReadNested(ByteReader& r, Ref<NetworkMessage>& nested, int nestedType, bool optional, int depth) {
  nested = Ref<NetworkMessage>();
  if (optional) {
    uint8_t present = 0;
    if (!r.U8(present) || present > 1) return false;
    if (present == 0) return true;
  }
  const NestedMessageKind* kind = FindNestedKind(nestedType);
  if (!kind || !kind->format || !kind->newRecord || depth >= kMaxNestedDepth) return false;
  Ref<NetworkMessage> record = kind->newRecord();
  if (!record || !ReadRecordItems(r, *record, *kind->format, depth + 1)) return false;
  nested = record;
  return true;
}

void WriteText(ByteWriter& w, const RStringCT& s) {
  const size_t n = std::strlen(s.CStr());
  const uint16_t count = static_cast<uint16_t>(n > kMaxMessageItems ? kMaxMessageItems : n);
  w.U16(count);
  w.Append(s.CStr(), count);
}

bool ReadText(ByteReader& r, RStringCT& out) {
  uint16_t count = 0;
  if (!r.U16(count) || count > kMaxMessageItems || count > r.Left()) return false;
  char text[kMaxMessageItems + 1];
  std::memcpy(text, r.Take(count), count);
  if (std::memchr(text, 0, count)) return false;  // a text never holds a zero byte
  text[count] = 0;
  out = RStringCT(text);
  return true;
}

void WriteItem(ByteWriter& w, const NetworkMessage& m, const NetworkMessageFormatItem& item, int depth) {
  const int o = item.offset;
  switch (item.spec.type) {
    case NDTBool:
      w.U8(Field<bool>(m, o) ? 1 : 0);
      break;
    case NDTInteger:
      w.I32(Field<int32_t>(m, o));
      break;
    case NDTFloat:
      w.F32(Field<float>(m, o));
      break;
    case NDTString:
      WriteText(w, Field<RStringCT>(m, o));
      break;
    case NDTStringArray: {
      const AutoArray<RStringCT>& a = Field<AutoArray<RStringCT>>(m, o);
      const int count = a.Size() > kMaxMessageItems ? kMaxMessageItems : a.Size();
      w.U16(static_cast<uint16_t>(count));
      for (int i = 0; i < count; i++) WriteText(w, a[i]);
      break;
    }
    case NDTBoolArray: {
      const AutoArray<bool>& a = Field<AutoArray<bool>>(m, o);
      const int count = a.Size() > kMaxMessageItems ? kMaxMessageItems : a.Size();
      w.U16(static_cast<uint16_t>(count));
      for (int i = 0; i < count; i++) w.U8(a[i] ? 1 : 0);
      break;
    }
    case NDTNetworkIdArray: {
      const AutoArray<NetworkIdField>& a = Field<AutoArray<NetworkIdField>>(m, o);
      const int count = a.Size() > kMaxMessageItems ? kMaxMessageItems : a.Size();
      w.U16(static_cast<uint16_t>(count));
      for (int i = 0; i < count; i++) {
        w.I32(a[i].creator);
        w.I32(a[i].id);
      }
      break;
    }
    case NDTMessage:
    case NDTOptionalMessage:
      WriteNested(w, Field<Ref<NetworkMessage>>(m, o).GetRef(), item.spec.defaultInt,
                  item.spec.type == NDTOptionalMessage, depth);
      break;
    case NDTMessageArray: {
      const AutoArray<Ref<NetworkMessage>>& a = Field<AutoArray<Ref<NetworkMessage>>>(m, o);
      const int count = a.Size() > kMaxMessageItems ? kMaxMessageItems : a.Size();
      w.U16(static_cast<uint16_t>(count));
      for (int i = 0; i < count; i++) WriteNested(w, a[i].GetRef(), item.spec.defaultInt, true, depth);
      break;
    }
    case NDTVector:
      w.Vec(Field<Vector3>(m, o));
      break;
    case NDTMatrix: {
      const Matrix3& mat = Field<Matrix3>(m, o);
      w.Vec(mat.Aside());
      w.Vec(mat.Up());
      w.Vec(mat.Direction());
      break;
    }
    case NDTFloatArray: {
      const AutoArray<float>& a = Field<AutoArray<float>>(m, o);
      const int count = a.Size() > kMaxMessageItems ? kMaxMessageItems : a.Size();
      w.U16(static_cast<uint16_t>(count));
      for (int i = 0; i < count; i++) w.F32(a[i]);
      break;
    }
    case NDTIntArray: {
      const AutoArray<int>& a = Field<AutoArray<int>>(m, o);
      const int count = a.Size() > kMaxMessageItems ? kMaxMessageItems : a.Size();
      w.U16(static_cast<uint16_t>(count));
      for (int i = 0; i < count; i++) w.I32(a[i]);
      break;
    }
    case NDTNetworkId: {
      const NetworkIdField& id = Field<NetworkIdField>(m, o);
      w.I32(id.creator);
      w.I32(id.id);
      break;
    }
    default:
      break;
  }
}

bool ReadItem(ByteReader& r, NetworkMessage& m, const NetworkMessageFormatItem& item, int depth) {
  const int o = item.offset;
  switch (item.spec.type) {
    case NDTBool: {
      uint8_t v = 0;
      if (!r.U8(v) || v > 1) return false;
      Field<bool>(m, o) = v != 0;
      return true;
    }
    case NDTInteger:
      return r.I32(Field<int32_t>(m, o));
    case NDTFloat:
      return r.F32(Field<float>(m, o));
    case NDTString:
      return ReadText(r, Field<RStringCT>(m, o));
    case NDTStringArray: {
      // Each text takes at least its two count bytes.
      uint16_t count = 0;
      if (!r.U16(count) || count > kMaxMessageItems || count * size_t{2} > r.Left()) return false;
      AutoArray<RStringCT>& a = Field<AutoArray<RStringCT>>(m, o);
      a.Resize(count);
      for (int i = 0; i < count; i++) {
        if (!ReadText(r, a[i])) return false;
      }
      return true;
    }
    case NDTBoolArray: {
      uint16_t count = 0;
      if (!r.U16(count) || count > kMaxMessageItems || count > r.Left()) return false;
      AutoArray<bool>& a = Field<AutoArray<bool>>(m, o);
      a.Resize(count);
      for (int i = 0; i < count; i++) {
        uint8_t v = 0;
        r.U8(v);
        if (v > 1) return false;
        a[i] = v != 0;
      }
      return true;
    }
    case NDTNetworkIdArray: {
      uint16_t count = 0;
      if (!r.U16(count) || count > kMaxMessageItems || count * size_t{8} > r.Left()) return false;
      AutoArray<NetworkIdField>& a = Field<AutoArray<NetworkIdField>>(m, o);
      a.Resize(count);
      for (int i = 0; i < count; i++) {
        r.I32(a[i].creator);
        r.I32(a[i].id);
      }
      return true;
    }
    case NDTMessage:
    case NDTOptionalMessage:
      return ReadNested(r, Field<Ref<NetworkMessage>>(m, o), item.spec.defaultInt, item.spec.type == NDTOptionalMessage,
                        depth);
    case NDTMessageArray: {
      // Each entry takes at least its presence byte.
      uint16_t count = 0;
      if (!r.U16(count) || count > kMaxMessageItems || count > r.Left()) return false;
      AutoArray<Ref<NetworkMessage>>& a = Field<AutoArray<Ref<NetworkMessage>>>(m, o);
      a.Resize(count);
      for (int i = 0; i < count; i++) {
        if (!ReadNested(r, a[i], item.spec.defaultInt, true, depth)) return false;
      }
      return true;
    }
    case NDTVector:
      return r.Vec(Field<Vector3>(m, o));
    case NDTMatrix: {
      Vector3 a, u, d;
      if (!r.Vec(a) || !r.Vec(u) || !r.Vec(d)) return false;
      Field<Matrix3>(m, o) = Matrix3(a, u, d);
      return true;
    }
    case NDTFloatArray: {
      uint16_t count = 0;
      if (!r.U16(count) || count > kMaxMessageItems || count * size_t{4} > r.Left()) return false;
      AutoArray<float>& a = Field<AutoArray<float>>(m, o);
      a.Resize(count);
      for (int i = 0; i < count; i++) r.F32(a[i]);
      return true;
    }
    case NDTIntArray: {
      uint16_t count = 0;
      if (!r.U16(count) || count > kMaxMessageItems || count * size_t{4} > r.Left()) return false;
      AutoArray<int>& a = Field<AutoArray<int>>(m, o);
      a.Resize(count);
      for (int i = 0; i < count; i++) r.I32(a[i]);
      return true;
    }
    case NDTNetworkId: {
      NetworkIdField& id = Field<NetworkIdField>(m, o);
      return r.I32(id.creator) && r.I32(id.id);
    }
    default:
      return false;
  }
}

// The values of the bytes 0..254 of a one-byte float range, as ExpandFloatByte gives them, and
// a 256th entry for the byte no sender writes; one table per range, made once.
const float* ExpandedFloatBytes(float low, float high) {
  struct Table {
    float low, high;
    float values[256];
  };
  static std::mutex lock;
  static std::vector<std::unique_ptr<Table>> tables;
  const std::lock_guard<std::mutex> hold(lock);
  for (const std::unique_ptr<Table>& table : tables) {
    if (table->low == low && table->high == high) return table->values;
  }
  auto table = std::make_unique<Table>();
  table->low = low, table->high = high;
  for (int b = 0; b < 255; b++) table->values[b] = ExpandFloatByte(static_cast<uint8_t>(b), low, high);
  table->values[255] = 0.0f;
  tables.push_back(std::move(table));
  return tables.back()->values;
}

// `n` bytes from the record into room the caller took: in 16-byte pieces (the last one may
// overlap the one before it), so the short runs a record holds need no call.
inline void CopyRun(uint8_t* out, const char* in, uint32_t n) {
  if (n >= 16) {
    uint32_t i = 0;
    for (; i + 16 <= n; i += 16) std::memcpy(out + i, in + i, 16);
    if (i < n) std::memcpy(out + n - 16, in + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(out, in, 8);
    std::memcpy(out + n - 8, in + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(out, in, 4);
    std::memcpy(out + n - 4, in + n - 4, 4);
  } else {
    for (uint32_t i = 0; i < n; i++) out[i] = static_cast<uint8_t>(in[i]);
  }
}

// Whether a matrix lies in memory as its aside, up and direction columns, as it travels.
bool MatrixIsThreeColumns() {
  const Matrix3 m(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9));
  const float columns[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  return sizeof(Matrix3) == sizeof(columns) && std::memcmp(&m, columns, sizeof(columns)) == 0;
}

std::shared_ptr<const NetworkMessageCodecPlan> BuildCodecPlan(const NetworkMessageFormatBase& format) {
  using Plan = NetworkMessageCodecPlan;
  static_assert(sizeof(Vector3) == 12 && sizeof(NetworkIdField) == 8, "fields copied as they travel");
  static const bool matrixColumns = MatrixIsThreeColumns();
  constexpr bool little = std::endian::native == std::endian::little;
  auto plan = std::make_shared<Plan>();
  for (int i = 0; i < format.NItems(); i++) {
    const NetworkMessageFormatItem& item = format.GetItem(i);
    if (item.offset < 0) continue;
    Plan::Step step;
    step.offset = item.offset;
    step.item = i;
    const int compression = format.IsCompressed(i) ? item.spec.compression : NCTNone;
    uint32_t fixed = 0;
    switch (item.spec.type) {
      case NDTFloat:
        // An unknown compression is reported by the item writer as it goes.
        if (compression == NCTNone) fixed = 4;
        else if (CompressedFloatRange(compression, step.low, step.high)) step.op = Plan::kFloatByte;
        if (step.op == Plan::kFloatByte) {
          step.expanded = ExpandedFloatBytes(step.low, step.high);
          // Floats of one range side by side in the record go as one run.
          Plan::Step* last = plan->steps.empty() ? nullptr : &plan->steps.back();
          if (last && last->op == Plan::kFloatByte && last->low == step.low && last->high == step.high &&
              last->offset + 4 * static_cast<int32_t>(last->bytes) == step.offset) {
            last->bytes++;
            continue;
          }
          step.bytes = 1;
        }
        break;
      case NDTInteger:
        if (compression == NCTNone) fixed = 4;
        else if (compression == NCTSmallUnsigned) step.op = Plan::kUnsignedGroups;
        else if (compression == NCTSmallSigned) step.op = Plan::kSignedGroups;
        break;
      case NDTString:
        if (compression == NCTStringMove) step.op = Plan::kMoveName;
        break;
      case NDTBool: step.op = Plan::kBool; break;
      case NDTVector: fixed = 12; break;
      case NDTMatrix: fixed = matrixColumns ? 36 : 0; break;
      case NDTNetworkId: fixed = 8; break;
      default: break;
    }
    if (fixed > 0 && little) {
      Plan::Step* last = plan->steps.empty() ? nullptr : &plan->steps.back();
      if (last && last->op == Plan::kCopy && last->offset + static_cast<int32_t>(last->bytes) == step.offset) {
        last->bytes += fixed;
        continue;
      }
      step.op = Plan::kCopy;
      step.bytes = fixed;
    }
    plan->steps.push_back(step);
  }
  uint32_t flat = 0;
  for (const Plan::Step& step : plan->steps) {
    if (step.op == Plan::kMoveName) {
      flat += kMaxMessageItems + 2;
    } else if (!Plan::Bounded(step.op)) {
      flat = 0;
      break;
    } else {
      flat += step.op == Plan::kCopy || step.op == Plan::kFloatByte ? step.bytes : step.op == Plan::kBool ? 1u : 5u;
    }
  }
  plan->flatBound = flat;
  uint32_t run = 0;
  for (size_t i = plan->steps.size(); i-- > 0;) {
    Plan::Step& step = plan->steps[i];
    if (!Plan::Bounded(step.op)) {
      run = 0;
      continue;
    }
    const uint32_t own = step.op == Plan::kCopy || step.op == Plan::kFloatByte ? step.bytes
                         : step.op == Plan::kBool                               ? 1u
                                                                                : 5u;
    run += own;
    step.runBound = run;
  }
  return plan;
}

// The format's plan, made on first use (the format keeps it).
const NetworkMessageCodecPlan& CodecPlanOf(const NetworkMessageFormatBase& format) {
  if (const NetworkMessageCodecPlan* plan = format.GetCodecPlan()) return *plan;
  format.SetCodecPlan(BuildCodecPlan(format));
  return *format.GetCodecPlan();
}

// Seven bits a byte, low groups first, the high bit set on all but the last (ByteWriter::Groups).
uint8_t* PutGroups(uint8_t* out, uint32_t value) {
  while (value >= 0x80) {
    *out++ = static_cast<uint8_t>(value | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<uint8_t>(value);
  return out;
}

// A move name as its place in the animation-name table + 1, or 0 and the name itself (at most
// kMaxMessageItems bytes) and its zero; at most kMaxMessageItems + 2 bytes.
uint8_t* PutMoveName(uint8_t* out, const RStringCT& name) {
  const char* text = name.CStr();
  const int place = AnimationNameTable::Instance().Find(text);
  if (place >= 0) return PutGroups(out, static_cast<uint32_t>(place) + 1);
  const size_t n = std::min(std::strlen(text), static_cast<size_t>(kMaxMessageItems));
  out[0] = 0;
  std::memcpy(out + 1, text, n);
  out[n + 1] = 0;
  return out + n + 2;
}

// A bounded step's bytes; past them.
inline uint8_t* PutBoundedStep(uint8_t* out, const NetworkMessageCodecPlan::Step& step, const NetworkMessage& m) {
  using Plan = NetworkMessageCodecPlan;
  switch (step.op) {
    case Plan::kCopy:
      CopyRun(out, reinterpret_cast<const char*>(&m) + step.offset, step.bytes);
      return out + step.bytes;
    case Plan::kBool:
      *out = Field<bool>(m, step.offset) ? 1 : 0;
      return out + 1;
    case Plan::kFloatByte:
      CompressFloatBytes(&Field<float>(m, step.offset), step.bytes, step.low, step.high, out);
      return out + step.bytes;
    case Plan::kUnsignedGroups:
      return PutGroups(out, static_cast<uint32_t>(Field<int32_t>(m, step.offset)));
    default:
      return PutGroups(out, SignedToGroups(Field<int32_t>(m, step.offset)));
  }
}

// The items of a flat plan (see flatBound) into `out`, which has room for them; past them.
uint8_t* PutFlatRecordItems(uint8_t* out, const NetworkMessage& m, const NetworkMessageCodecPlan& plan) {
  for (const NetworkMessageCodecPlan::Step& step : plan.steps) {
    out = step.op == NetworkMessageCodecPlan::kMoveName ? PutMoveName(out, Field<RStringCT>(m, step.offset))
                                                        : PutBoundedStep(out, step, m);
  }
  return out;
}

void WriteRecordItems(ByteWriter& w, const NetworkMessage& m, const NetworkMessageFormatBase& format, int depth) {
  using Plan = NetworkMessageCodecPlan;
  const std::vector<Plan::Step>& steps = CodecPlanOf(format).steps;
  for (size_t i = 0; i < steps.size();) {
    if (steps[i].op == Plan::kMoveName) {
      uint8_t* const start = w.Reserve(kMaxMessageItems + 2);
      w.Unreserve(kMaxMessageItems + 2 -
                  static_cast<size_t>(PutMoveName(start, Field<RStringCT>(m, steps[i].offset)) - start));
      i++;
      continue;
    }
    if (!Plan::Bounded(steps[i].op)) {
      const NetworkMessageFormatItem& item = format.GetItem(steps[i].item);
      if (!format.IsCompressed(steps[i].item) || !WriteCompressedItem(w, m, item)) WriteItem(w, m, item, depth);
      i++;
      continue;
    }
    // A run of bounded steps into room taken at once, through a local cursor.
    const uint32_t bound = steps[i].runBound;
    uint8_t* const start = w.Reserve(bound);
    uint8_t* out = start;
    for (; i < steps.size() && Plan::Bounded(steps[i].op); i++) out = PutBoundedStep(out, steps[i], m);
    w.Unreserve(bound - static_cast<uint32_t>(out - start));
  }
}

bool ReadRecordItems(ByteReader& r, NetworkMessage& m, const NetworkMessageFormatBase& format, int depth) {
  using Plan = NetworkMessageCodecPlan;
  char* record = reinterpret_cast<char*>(&m);
  for (const Plan::Step& step : CodecPlanOf(format).steps) {
    bool ok = true;
    switch (step.op) {
      case Plan::kCopy:
        ok = r.Left() >= step.bytes;
        if (ok) CopyRun(reinterpret_cast<uint8_t*>(record + step.offset), reinterpret_cast<const char*>(r.Take(step.bytes)), step.bytes);
        break;
      case Plan::kBool: {
        uint8_t v = 0;
        ok = r.U8(v) && v <= 1;
        if (ok) Field<bool>(m, step.offset) = v != 0;
        break;
      }
      case Plan::kFloatByte: {
        ok = r.Left() >= step.bytes;
        if (!ok) break;
        const uint8_t* in = r.Cursor();
        float* values = &Field<float>(m, step.offset);
        uint8_t largest = 0;
        for (uint32_t k = 0; k < step.bytes; k++) {
          largest = std::max(largest, in[k]);
          values[k] = step.expanded[in[k]];
        }
        ok = largest <= 254;
        if (!ok) break;
        r.Skip(step.bytes);
        break;
      }
      case Plan::kUnsignedGroups:
      case Plan::kSignedGroups: {
        uint32_t coded = 0;
        ok = r.Groups(coded);
        if (ok) {
          Field<int32_t>(m, step.offset) =
              step.op == Plan::kSignedGroups ? GroupsToSigned(coded) : static_cast<int32_t>(coded);
        }
        break;
      }
      case Plan::kMoveName: {
        uint32_t coded = 0;
        ok = r.Groups(coded);
        if (!ok) break;
        RStringCT& name = Field<RStringCT>(m, step.offset);
        if (coded > 0) {
          // A place the table does not hold names no move: the name is left empty.
          const RStringCT* known = AnimationNameTable::Instance().SharedAt(coded - 1);
          name = known ? *known : RStringCT();
          break;
        }
        // The name itself, up to its terminating zero (at most kMaxMessageItems bytes before it).
        const size_t limit = std::min(r.Left(), static_cast<size_t>(kMaxMessageItems) + 1);
        const auto* text = r.Cursor();
        const auto* end = static_cast<const uint8_t*>(std::memchr(text, 0, limit));
        ok = end != nullptr;
        if (!ok) break;
        const auto n = static_cast<int>(end - text);
        name = n > 0 ? RStringCT(reinterpret_cast<const char*>(text), n) : RStringCT();
        r.Skip(static_cast<size_t>(n) + 1);
        break;
      }
      default: {
        const NetworkMessageFormatItem& item = format.GetItem(step.item);
        bool handled = false;
        const bool read = format.IsCompressed(step.item) ? ReadCompressedItem(r, m, item, handled) : true;
        ok = read && (handled || ReadItem(r, m, item, depth));
        break;
      }
    }
    if (!ok) {
      LogMessage("Network message %d: bad item %s", m.GetNetworkMessageType(), format.GetItem(step.item).name.CStr());
      return false;
    }
  }
  return true;
}

}  // namespace

const NetworkMessageFormatBase* EntityMessageFormat(int messageType) {
  switch (messageType) {
    case NMTCreateVehicle:
      return &Formats().create;
    case NMTCreateDynSoundSource:
      return &Formats().dynSoundCreate;
    case NMTUpdateVehicle:
      return &Formats().update;
    case NMTUpdatePositionVehicle:
      return &Formats().position;
    case NMTUpdateDamageVehicle:
      return &Formats().damage;
    default:
      if (const CreateMessageKind* kind = FindCreateKind(messageType)) return kind->format;
      if (const UpdateMessageKind* kind = FindUpdateKind(messageType)) return kind->format;
      if (const ObjectMessageKind* kind = FindObjectKind(messageType)) return kind->format;
      return nullptr;
  }
}

namespace {

// The class of the entity's own message types, built in; -2 for another type.
int EntityMessageClassOfBuiltIn(int messageType) {
  switch (messageType) {
    case NMTCreateVehicle:
    case NMTCreateDynSoundSource:
      return NMCCreate;
    case NMTUpdateVehicle:
      return NMCUpdateGeneric;
    case NMTUpdatePositionVehicle:
      return NMCUpdatePosition;
    case NMTUpdateDamageVehicle:
      return NMCUpdateDamage;
    default:
      return -2;
  }
}

}  // namespace

int EntityMessageClass(int messageType) {
  const int builtIn = EntityMessageClassOfBuiltIn(messageType);
  if (builtIn != -2) return builtIn;
  if (const UpdateMessageKind* kind = FindUpdateKind(messageType)) return kind->messageClass;
  if (const ObjectMessageKind* kind = FindObjectKind(messageType)) return kind->messageClass;
  return FindCreateKind(messageType) ? NMCCreate : -2;
}

std::vector<uint8_t> EncodeEntityMessage(const NetworkMessage& message) {
  std::vector<uint8_t> out;
  EncodeEntityMessage(message, out);
  return out;
}

namespace {

// The record's bytes after its type and time.
void EncodeRecord(const NetworkMessage& message, int32_t type, const NetworkMessageFormatBase& format,
                  std::vector<uint8_t>& out) {
  // A record of plain fields is written on the stack and copied out in one go (no growth of the
  // caller's buffer and no clearing of its room).
  constexpr size_t kLocalBytes = 4096;
  const NetworkMessageCodecPlan& plan = CodecPlanOf(format);
  if (std::endian::native == std::endian::little && plan.flatBound > 0 && plan.flatBound <= kLocalBytes - 8) {
    alignas(16) uint8_t local[kLocalBytes];
    const int32_t header[2] = {type, message.time};
    std::memcpy(local, header, sizeof(header));
    const uint8_t* end = PutFlatRecordItems(local + sizeof(header), message, plan);
    out.assign(static_cast<const uint8_t*>(local), end);
    return;
  }
  ByteWriter w(out);
  if constexpr (std::endian::native == std::endian::little) {
    const int32_t header[2] = {type, message.time};
    w.Append(header, sizeof(header));
  } else {
    w.I32(type);
    w.I32(message.time);
  }
  WriteRecordItems(w, message, format, 0);
  w.Finish();
}

// Reads the items after the type and time into a record of that type.
bool DecodeRecord(const uint8_t* data, size_t size, const NetworkMessageFormatBase& format, NetworkMessage& record) {
  ByteReader r(data, size);
  int32_t type = 0, time = 0;
  if (!r.I32(type) || !r.I32(time)) {
    LogMessage("Network message of %d bytes too short", static_cast<int>(size));
    return false;
  }
  record.time = time;
  if (!ReadRecordItems(r, record, format, 0)) {
    LogMessage("Network message %d: bad item", type);
    return false;
  }
  record.size = static_cast<int32_t>(size);
  return true;
}

// The format and a new record of a registered kind; false when the kind is not there.
template <class Kind>
bool TakeKind(const Kind* kind, const NetworkMessageFormatBase*& format, Ref<NetworkMessage>& record) {
  if (!kind) return false;
  format = kind->format;
  if (kind->newRecord) record = kind->newRecord();
  return true;
}

}  // namespace

bool EncodeEntityMessage(const NetworkMessage& message, std::vector<uint8_t>& out) {
  const int32_t type = message.GetNetworkMessageType();
  const NetworkMessageFormatBase* format = EntityMessageFormat(type);
  if (!format) {
    out.clear();
    return false;
  }
  EncodeRecord(message, type, *format, out);
  return true;
}

std::vector<uint8_t> EncodeMessage(const NetworkMessage& message, const NetworkMessageFormatBase& format) {
  std::vector<uint8_t> out;
  EncodeMessage(message, format, out);
  return out;
}

void EncodeMessage(const NetworkMessage& message, const NetworkMessageFormatBase& format, std::vector<uint8_t>& out) {
  EncodeRecord(message, message.GetNetworkMessageType(), format, out);
}

bool DecodeMessage(const uint8_t* data, size_t size, const NetworkMessageFormatBase& format, NetworkMessage& record) {
  ByteReader r(data, size);
  int32_t type = 0;
  if (size >= 8 && r.I32(type) && type != record.GetNetworkMessageType()) {
    LogMessage("Network message of type %d where %d was expected", type, record.GetNetworkMessageType());
    return false;
  }
  return DecodeRecord(data, size, format, record);
}

void RegisterCreateMessageKind(int messageType, const CreateMessageKind& kind) { CreateKinds().Set(messageType, kind); }
void RegisterUpdateMessageKind(int messageType, const UpdateMessageKind& kind) { UpdateKinds().Set(messageType, kind); }
void RegisterObjectMessageKind(int messageType, const ObjectMessageKind& kind) { ObjectKinds().Set(messageType, kind); }
void RegisterNestedMessageKind(int messageType, const NestedMessageKind& kind) { NestedKinds().Set(messageType, kind); }
const NetworkMessageFormatBase* NestedMessageFormat(int messageType) {
  const NestedMessageKind* kind = FindNestedKind(messageType);
  return kind ? kind->format : nullptr;
}
Ref<NetworkMessage> NewNestedMessageRecord(int messageType) {
  const NestedMessageKind* kind = FindNestedKind(messageType);
  return kind && kind->newRecord ? kind->newRecord() : Ref<NetworkMessage>();
}

namespace {
CenterAnnouncer gCenterAnnouncer = nullptr;
std::vector<EntityPartsAnnouncer>& PartsAnnouncers() {
  static std::vector<EntityPartsAnnouncer> announcers;
  return announcers;
}
WeaponsUpdateBuilder gWeaponsUpdateBuilder = nullptr;
PersonEntityOf gPersonEntityOf = nullptr;
}  // namespace

void SetCenterAnnouncer(CenterAnnouncer announcer) { gCenterAnnouncer = announcer; }

void AddEntityPartsAnnouncer(EntityPartsAnnouncer announcer) {
  std::vector<EntityPartsAnnouncer>& all = PartsAnnouncers();
  if (announcer && std::find(all.begin(), all.end(), announcer) == all.end()) all.push_back(announcer);
}

void SetWeaponsUpdateBuilder(WeaponsUpdateBuilder builder) { gWeaponsUpdateBuilder = builder; }

void SetPersonEntityOf(PersonEntityOf of) { gPersonEntityOf = of; }

Ref<NetworkMessage> DecodeEntityMessage(const uint8_t* data, size_t size) {
  ByteReader r(data, size);
  int32_t type = 0;
  if (!r.I32(type)) {
    LogMessage("Network message of %d bytes too short", static_cast<int>(size));
    return Ref<NetworkMessage>();
  }
  // The entity's own types are built in; any other is found once in the registered kinds, in
  // the order EntityMessageFormat and NewRecord ask them.
  const NetworkMessageFormatBase* format = nullptr;
  Ref<NetworkMessage> message;
  if (EntityMessageClassOfBuiltIn(type) != -2) {
    format = EntityMessageFormat(type);
    message = NewRecord(type);
  } else if (!TakeKind(FindCreateKind(type), format, message) && !TakeKind(FindUpdateKind(type), format, message)) {
    TakeKind(FindObjectKind(type), format, message);
  }
  if (!format || !message) {
    LogMessage("Network message of unknown type %d", type);
    return Ref<NetworkMessage>();
  }
  if (!DecodeRecord(data, size, *format, *message)) return Ref<NetworkMessage>();
  return message;
}

void SetEntityMessageFormatsBinder(EntityMessageFormatsBinder binder) { gEntityFormatsBinder = binder; }

const CreateMessageKind* FindCreateMessageKind(int messageType) { return FindCreateKind(messageType); }
const UpdateMessageKind* FindUpdateMessageKind(int messageType) { return FindUpdateKind(messageType); }
const ObjectMessageKind* FindObjectMessageKind(int messageType) { return FindObjectKind(messageType); }
Ref<NetworkMessage> NewMessageRecord(int messageType) { return NewRecord(messageType); }
CenterAnnouncer InstalledCenterAnnouncer() { return gCenterAnnouncer; }
const std::vector<EntityPartsAnnouncer>& EntityPartsAnnouncers() { return PartsAnnouncers(); }
WeaponsUpdateBuilder InstalledWeaponsUpdateBuilder() { return gWeaponsUpdateBuilder; }
PersonEntityOf InstalledPersonEntityOf() { return gPersonEntityOf; }
