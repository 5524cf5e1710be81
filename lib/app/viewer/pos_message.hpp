#pragma once

// The messages of the viewer link: typed records in both directions between the program in
// viewer mode and an external terrain editor. On the wire a message is its 32-bit kind, then,
// for variable-length and array payloads only, a 32-bit length (payload bytes of a variable
// record, elements of an array), then the payload; all little-endian, no other framing. The
// records are read and written field by field.

#include <cstdint>
#include <string>
#include <vector>

#include "core/containers/ref_count.hpp"

// Message kinds (5, 16 and 19 to 22 are not used).
enum PosMessageKind : int32_t {
  PMQuit = 1,
  PMLandscapeReset = 2,
  PMSaveWorld = 3,
  PMIgnoredPath = 4,
  PMCursorMove = 6,
  PMSelectionClear = 7,
  PMSelectionSet = 8,
  PMTextureRegister = 9,
  PMNameOnly = 10,
  PMHeightSet = 11,
  PMTextureSet = 12,
  PMObjectCreate = 13,
  PMObjectDestroy = 14,
  PMObjectMove = 15,
  PMImportBegin = 17,
  PMImportEnd = 18,
  PMLandSelectionClear = 23,
  PMLandSelectionAdd = 24,
  PMObjectMoveBlock = 25,
  PMSelectionSetBlock = 26,
  PMLandSelectionAddBlock = 27,
  PMHeightSetBlock = 28,
  PMLinkVersion = 29,
  PMHeightGrid = 30,
  PMTextureGrid = 31,
  PMWaterGrid = 32,
};

// The link version the viewer announces after connecting.
constexpr int32_t kViewerLinkVersion = 5;
// The largest payload accepted from a peer, in bytes: a 4096 x 4096 grid of 32-bit values.
constexpr int64_t kMaxPosPayloadBytes = int64_t(64) << 20;

// Object id and transform (68 bytes). Row i of `transform` holds the i-th components of the
// aside, up and direction axes, then the i-th position coordinate.
struct SMoveObjectPosMessData {
  static constexpr int32_t kSize = 68;
  int32_t nID = 0;
  float transform[3][4] = {};
};

// An object record with its selection flag (72 bytes): 1 selected, 0 not.
struct SObjectPosMessData : SMoveObjectPosMessData {
  static constexpr int32_t kSize = 72;
  uint8_t nSelected = 0;
};

// Landscape sizes (24 bytes before the world class name).
struct SLandscapePosMessData {
  static constexpr int32_t kSize = 24;
  int32_t textureRangeX = 0;
  int32_t textureRangeZ = 0;
  int32_t landRangeX = 0;
  int32_t landRangeZ = 0;
  float landGridSize = 0;
  int32_t reserved = 0;
};

// Four 32-bit fields; their meaning depends on the kind (a height travels as float bits).
struct STexturePosMessData {
  static constexpr int32_t kSize = 16;
  int32_t nX = 0;
  int32_t nZ = 0;
  int32_t value = 0;
  int32_t value2 = 0;

  float Height() const;
  void SetHeight(float height);
};

// A rectangle in world metres.
struct SLandSelPosMessData {
  static constexpr int32_t kSize = 16;
  float xMin = 0, zMin = 0, xMax = 0, zMax = 0;
};

// How a kind's payload travels.
struct PosMessageLayout {
  enum Form { kNone, kFixed, kVarLength, kArray } form = kNone;
  int32_t size = 0;  // fixed: the record; var-length: the bytes before the text; array: one element
};

// The layout of a kind; false for kinds that are not used.
bool GetPosMessageLayout(int32_t kind, PosMessageLayout* layout);

// A message: its kind and payload. Variable-length payloads keep a record and a text (the name
// or path); arrays keep their elements.
class SPosMessage : public RefCount {
public:
  explicit SPosMessage(int32_t kind) : kind_(kind) {}

  int32_t Kind() const { return kind_; }
  // Payload bytes for a count (the length field's value), or for the message's own count.
  virtual int64_t PayloadSize(int32_t count) const = 0;
  int64_t PayloadSize() const { return PayloadSize(Count()); }
  // 0 for fixed payloads, 4 for variable-length and array payloads.
  virtual int32_t LengthFieldSize() const { return 0; }
  // The length field's value: payload bytes or elements; 0 for fixed payloads.
  virtual int32_t Count() const { return 0; }
  // Takes a received payload of `count` (the length field; ignored for fixed payloads); false
  // when the bytes cannot be such a payload.
  virtual bool SetPayload(const uint8_t* bytes, int32_t count) = 0;
  // Writes the payload (PayloadSize() bytes).
  virtual void CopyPayload(uint8_t* destination) const = 0;
  void WriteLengthField(uint8_t* destination) const;

private:
  int32_t kind_;
};

// A message without payload.
class SPosMessageEmpty : public SPosMessage {
public:
  using SPosMessage::SPosMessage;
  int64_t PayloadSize(int32_t) const override { return 0; }
  bool SetPayload(const uint8_t*, int32_t) override { return true; }
  void CopyPayload(uint8_t*) const override {}
};

// Field-by-field encoding of each record type.
void EncodeRecord(const SMoveObjectPosMessData& r, uint8_t* out);
void DecodeRecord(const uint8_t* in, SMoveObjectPosMessData& r);
void EncodeRecord(const SObjectPosMessData& r, uint8_t* out);
void DecodeRecord(const uint8_t* in, SObjectPosMessData& r);
void EncodeRecord(const SLandscapePosMessData& r, uint8_t* out);
void DecodeRecord(const uint8_t* in, SLandscapePosMessData& r);
void EncodeRecord(const STexturePosMessData& r, uint8_t* out);
void DecodeRecord(const uint8_t* in, STexturePosMessData& r);
void EncodeRecord(const SLandSelPosMessData& r, uint8_t* out);
void DecodeRecord(const uint8_t* in, SLandSelPosMessData& r);
void EncodeRecord(const int32_t& r, uint8_t* out);
void DecodeRecord(const uint8_t* in, int32_t& r);
void EncodeRecord(const float& r, uint8_t* out);
void DecodeRecord(const uint8_t* in, float& r);

template <class T>
struct PosRecordSize {
  static constexpr int32_t value = T::kSize;
};
template <>
struct PosRecordSize<int32_t> {
  static constexpr int32_t value = 4;
};
template <>
struct PosRecordSize<float> {
  static constexpr int32_t value = 4;
};

// One fixed record.
template <class T>
class SPosMessageEx : public SPosMessage {
public:
  SPosMessageEx(int32_t kind, const T& data = T()) : SPosMessage(kind), data(data) {}
  int64_t PayloadSize(int32_t) const override { return PosRecordSize<T>::value; }
  bool SetPayload(const uint8_t* bytes, int32_t) override {
    DecodeRecord(bytes, data);
    return true;
  }
  void CopyPayload(uint8_t* destination) const override { EncodeRecord(data, destination); }

  T data;
};

// One record (of `RecordBytes` on the wire) followed by a text, its NUL and `Tail` unused bytes.
// A received payload holds at least the record and one byte more; its text ends at its first
// NUL, or at the payload's end.
template <class T, int32_t RecordBytes, int32_t Tail>
class SPosMessageVarLength : public SPosMessage {
public:
  explicit SPosMessageVarLength(int32_t kind, const T& data = T(), std::string text = std::string())
      : SPosMessage(kind), data(data), text(std::move(text)) {}
  int64_t PayloadSize(int32_t count) const override { return count; }
  int32_t LengthFieldSize() const override { return 4; }
  // -1 for a text too long to send.
  int32_t Count() const override {
    const int64_t bytes = int64_t(RecordBytes) + int64_t(text.size()) + 1 + Tail;
    return bytes > kMaxPosPayloadBytes ? -1 : static_cast<int32_t>(bytes);
  }
  bool SetPayload(const uint8_t* bytes, int32_t count) override {
    if (count <= RecordBytes) return false;
    if constexpr (RecordBytes > 0) DecodeRecord(bytes, data);
    const char* begin = reinterpret_cast<const char*>(bytes) + RecordBytes;
    const int32_t left = count - RecordBytes;
    int32_t n = 0;
    while (n < left && begin[n] != '\0') n++;
    text.assign(begin, static_cast<size_t>(n));
    return true;
  }
  void CopyPayload(uint8_t* destination) const override;

  T data;
  std::string text;
};

// The path of SaveWorld and IgnoredPath (no record before the text).
struct SLoadSavePosMessData {
  static constexpr int32_t kSize = 0;
};
inline void EncodeRecord(const SLoadSavePosMessData&, uint8_t*) {}
inline void DecodeRecord(const uint8_t*, SLoadSavePosMessData&) {}

template <class T, int32_t RecordBytes, int32_t Tail>
void SPosMessageVarLength<T, RecordBytes, Tail>::CopyPayload(uint8_t* destination) const {
  if constexpr (RecordBytes > 0) EncodeRecord(data, destination);
  uint8_t* p = destination + RecordBytes;
  for (char c : text) *p++ = static_cast<uint8_t>(c);
  for (int32_t i = 0; i < 1 + Tail; i++) *p++ = 0;
}

// Object record, then a name (model file, surface file). The record's bytes after the id and
// transform are unused in these messages.
using SObjectNamePosMessage = SPosMessageVarLength<SObjectPosMessData, SObjectPosMessData::kSize, 3>;
using SLandscapePosMessage = SPosMessageVarLength<SLandscapePosMessData, SLandscapePosMessData::kSize, 3>;
using SLoadSavePosMessage = SPosMessageVarLength<SLoadSavePosMessData, 0, 0>;

// An array of records.
template <class T>
class SPosMessageMulti : public SPosMessage {
public:
  explicit SPosMessageMulti(int32_t kind, std::vector<T> items = {}) : SPosMessage(kind), items(std::move(items)) {}
  int64_t PayloadSize(int32_t count) const override { return int64_t(count) * PosRecordSize<T>::value; }
  int32_t LengthFieldSize() const override { return 4; }
  int32_t Count() const override { return static_cast<int32_t>(items.size()); }
  bool SetPayload(const uint8_t* bytes, int32_t count) override {
    if (count < 0) return false;
    items.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; i++) DecodeRecord(bytes + int64_t(i) * PosRecordSize<T>::value, items[i]);
    return true;
  }
  void CopyPayload(uint8_t* destination) const override {
    for (size_t i = 0; i < items.size(); i++) EncodeRecord(items[i], destination + i * PosRecordSize<T>::value);
  }

  std::vector<T> items;
};

// A message object for a received kind; null for kinds that are not used.
Ref<SPosMessage> CreatePosMessage(int32_t kind);
// Whether a message is of the class its kind travels in (the class CreatePosMessage makes for
// the kind, or one derived from it); false for kinds that are not used. Only such a message is
// sent or dispatched: its payload is the record its kind names.
bool PosMessageFitsKind(const SPosMessage& message);
