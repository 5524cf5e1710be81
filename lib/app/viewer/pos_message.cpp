/*
 * Turns the link's message records into bytes and back, and ties each message kind to its payload
 * layout and its message class. Multi-byte fields pass through four little-endian helpers at fixed
 * offsets, so neither struct padding nor the host's byte order reaches the wire. The message
 * templates pick an EncodeRecord or DecodeRecord overload by record type and leave buffer sizes to
 * the caller, since nothing here checks them. Two switches over the kind, one giving the layout
 * and one giving the class, must stay in step: a kind added to one needs a matching entry in the
 * other.
 */
#include "app/viewer/pos_message.hpp"

#include <cstring>

namespace {

// The shifts work on the unsigned value, so negative numbers travel as two's complement: 2500
// (0x9C4) becomes C4 09 00 00, and -1 becomes FF FF FF FF.
void PutI32(uint8_t* out, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  out[0] = static_cast<uint8_t>(u);
  out[1] = static_cast<uint8_t>(u >> 8);
  out[2] = static_cast<uint8_t>(u >> 16);
  out[3] = static_cast<uint8_t>(u >> 24);
}

int32_t GetI32(const uint8_t* in) {
  // Each byte is widened to uint32_t before its shift; left as a promoted int, a top byte of 0x80
  // or more would be shifted into the sign bit.
  return static_cast<int32_t>(uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24);
}

// Sends the float's bit pattern, not a converted number: 1.0f is 0x3F800000 and goes out as 00 00
// 80 3F.
void PutF32(uint8_t* out, float v) {
  int32_t bits;
  std::memcpy(&bits, &v, 4);
  PutI32(out, bits);
}

float GetF32(const uint8_t* in) {
  const int32_t bits = GetI32(in);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

}  // namespace

// Reinterprets the bits in `value`, so 1065353216 reads as 1.0. This has meaning only where
// SetHeight, or a peer sending float bits, filled the field.
float STexturePosMessData::Height() const {
  float h;
  std::memcpy(&h, &value, 4);
  return h;
}

void STexturePosMessData::SetHeight(float height) { std::memcpy(&value, &height, 4); }

void EncodeRecord(const SMoveObjectPosMessData& r, uint8_t* out) {
  PutI32(out, r.nID);
  // Row by row after the id: element [i][j] sits at 4 + (i * 4 + j) * 4, so [2][3] starts at 48
  // and the matrix ends at 52.
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 4; j++) PutF32(out + 4 + (i * 4 + j) * 4, r.transform[i][j]);
  // Fills the record up to its 68 bytes. The decoder skips this tail, but it must still be
  // written, as the next record or the selection flag follows it.
  std::memset(out + 52, 0, 16);
}

void DecodeRecord(const uint8_t* in, SMoveObjectPosMessData& r) {
  r.nID = GetI32(in);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 4; j++) r.transform[i][j] = GetF32(in + 4 + (i * 4 + j) * 4);
}

void EncodeRecord(const SObjectPosMessData& r, uint8_t* out) {
  // The cast selects the base record's overload; without it the call would resolve to this same
  // function and recurse without end.
  EncodeRecord(static_cast<const SMoveObjectPosMessData&>(r), out);
  out[68] = r.nSelected;
  out[69] = out[70] = out[71] = 0;
}

void DecodeRecord(const uint8_t* in, SObjectPosMessData& r) {
  DecodeRecord(in, static_cast<SMoveObjectPosMessData&>(r));
  // The byte is kept as received, not reduced to 0 or 1.
  r.nSelected = in[68];
}

void EncodeRecord(const SLandscapePosMessData& r, uint8_t* out) {
  PutI32(out, r.textureRangeX);
  PutI32(out + 4, r.textureRangeZ);
  PutI32(out + 8, r.landRangeX);
  PutI32(out + 12, r.landRangeZ);
  PutF32(out + 16, r.landGridSize);
  // The reserved field goes out as zero whatever the struct holds, while decoding keeps the peer's
  // value.
  PutI32(out + 20, 0);
}

void DecodeRecord(const uint8_t* in, SLandscapePosMessData& r) {
  r.textureRangeX = GetI32(in);
  r.textureRangeZ = GetI32(in + 4);
  r.landRangeX = GetI32(in + 8);
  r.landRangeZ = GetI32(in + 12);
  r.landGridSize = GetF32(in + 16);
  r.reserved = GetI32(in + 20);
}

void EncodeRecord(const STexturePosMessData& r, uint8_t* out) {
  PutI32(out, r.nX);
  PutI32(out + 4, r.nZ);
  // Copied as an integer even when it carries a height, since the float's bits are already in
  // place.
  PutI32(out + 8, r.value);
  PutI32(out + 12, r.value2);
}

void DecodeRecord(const uint8_t* in, STexturePosMessData& r) {
  r.nX = GetI32(in);
  r.nZ = GetI32(in + 4);
  r.value = GetI32(in + 8);
  r.value2 = GetI32(in + 12);
}

// The corners are written as given; their order is not checked here.
void EncodeRecord(const SLandSelPosMessData& r, uint8_t* out) {
  PutF32(out, r.xMin);
  PutF32(out + 4, r.zMin);
  PutF32(out + 8, r.xMax);
  PutF32(out + 12, r.zMax);
}

void DecodeRecord(const uint8_t* in, SLandSelPosMessData& r) {
  r.xMin = GetF32(in);
  r.zMin = GetF32(in + 4);
  r.xMax = GetF32(in + 8);
  r.zMax = GetF32(in + 12);
}

// These bare-number overloads let the fixed and array message templates treat an int32_t or a
// float like any other record.
void EncodeRecord(const int32_t& r, uint8_t* out) { PutI32(out, r); }
void DecodeRecord(const uint8_t* in, int32_t& r) { r = GetI32(in); }
void EncodeRecord(const float& r, uint8_t* out) { PutF32(out, r); }
void DecodeRecord(const uint8_t* in, float& r) { r = GetF32(in); }

// The unit depends on the class: three STexturePosMessData elements give 3 for 48 payload bytes,
// while a three-letter SaveWorld path gives 4, its bytes plus the NUL.
void SPosMessage::WriteLengthField(uint8_t* destination) const { PutI32(destination, Count()); }

bool GetPosMessageLayout(int32_t kind, PosMessageLayout* layout) {
  using L = PosMessageLayout;
  L l;
  switch (kind) {
    case PMQuit:
    case PMSelectionClear:
    case PMImportEnd:
    case PMLandSelectionClear:
      l = {L::kNone, 0};
      break;
    case PMLandscapeReset:
      // The size counts only the bytes before the text; with a three-letter world class the sent
      // payload is 24 + 3 + 1 + 3 = 31 bytes.
      l = {L::kVarLength, SLandscapePosMessData::kSize};
      break;
    case PMSaveWorld:
    case PMIgnoredPath:
      l = {L::kVarLength, 0};
      break;
    case PMCursorMove:
    case PMObjectDestroy:
    case PMObjectMove:
      l = {L::kFixed, SMoveObjectPosMessData::kSize};
      break;
    case PMSelectionSet:
      l = {L::kFixed, SObjectPosMessData::kSize};
      break;
    case PMTextureRegister:
    // Even this kind carries the full 72-byte object record ahead of its name.
    case PMNameOnly:
    case PMObjectCreate:
      l = {L::kVarLength, SObjectPosMessData::kSize};
      break;
    case PMHeightSet:
    case PMTextureSet:
    case PMImportBegin:
      l = {L::kFixed, STexturePosMessData::kSize};
      break;
    case PMLandSelectionAdd:
      l = {L::kFixed, SLandSelPosMessData::kSize};
      break;
    case PMObjectMoveBlock:
    case PMSelectionSetBlock:
      l = {L::kArray, SMoveObjectPosMessData::kSize};
      break;
    case PMLandSelectionAddBlock:
      l = {L::kArray, SLandSelPosMessData::kSize};
      break;
    case PMHeightSetBlock:
      l = {L::kArray, STexturePosMessData::kSize};
      break;
    case PMLinkVersion:
      l = {L::kFixed, 4};
      break;
    case PMHeightGrid:
    case PMTextureGrid:
    case PMWaterGrid:
      l = {L::kArray, 4};
      break;
    default:
      return false;
  }
  // A caller may pass null to test only whether the kind is used; for an unused kind the caller's
  // layout stays untouched.
  if (layout) *layout = l;
  return true;
}

namespace {

// An empty tag that carries a class as a type, so the callback learns which class is meant without
// a message being built.
template <class T>
struct PosMessageClass {
  using type = T;
};

// Calls `f` with the message class of a kind (PosMessageClass<class>); false for kinds that
// are not used.
template <class F>
bool WithPosMessageClass(int32_t kind, F&& f) {
  switch (kind) {
    case PMQuit:
    case PMSelectionClear:
    case PMImportEnd:
    case PMLandSelectionClear:
      f(PosMessageClass<SPosMessageEmpty>());
      return true;
    case PMLandscapeReset:
      f(PosMessageClass<SLandscapePosMessage>());
      return true;
    case PMSaveWorld:
    case PMIgnoredPath:
      f(PosMessageClass<SLoadSavePosMessage>());
      return true;
    case PMCursorMove:
    case PMObjectDestroy:
    case PMObjectMove:
      f(PosMessageClass<SPosMessageEx<SMoveObjectPosMessData>>());
      return true;
    case PMSelectionSet:
      f(PosMessageClass<SPosMessageEx<SObjectPosMessData>>());
      return true;
    case PMTextureRegister:
    case PMNameOnly:
    case PMObjectCreate:
      f(PosMessageClass<SObjectNamePosMessage>());
      return true;
    case PMHeightSet:
    case PMTextureSet:
    case PMImportBegin:
      f(PosMessageClass<SPosMessageEx<STexturePosMessData>>());
      return true;
    case PMLandSelectionAdd:
      f(PosMessageClass<SPosMessageEx<SLandSelPosMessData>>());
      return true;
    case PMObjectMoveBlock:
    case PMSelectionSetBlock:
      f(PosMessageClass<SPosMessageMulti<SMoveObjectPosMessData>>());
      return true;
    case PMLandSelectionAddBlock:
      f(PosMessageClass<SPosMessageMulti<SLandSelPosMessData>>());
      return true;
    case PMHeightSetBlock:
      f(PosMessageClass<SPosMessageMulti<STexturePosMessData>>());
      return true;
    case PMLinkVersion:
      f(PosMessageClass<SPosMessageEx<int32_t>>());
      return true;
    case PMHeightGrid:
    case PMWaterGrid:
      f(PosMessageClass<SPosMessageMulti<float>>());
      return true;
    case PMTextureGrid:
      f(PosMessageClass<SPosMessageMulti<int32_t>>());
      return true;
    default:
      return false;
  }
}

}  // namespace

Ref<SPosMessage> CreatePosMessage(int32_t kind) {
  Ref<SPosMessage> message;
  // The generic lambda is instantiated once per class, and the tag's type names what to construct.
  // An unused kind never runs it, so the reference stays null. The new message holds default data
  // until SetPayload fills it.
  WithPosMessageClass(kind, [&](auto c) { message = new typename decltype(c)::type(kind); });
  return message;
}

bool PosMessageFitsKind(const SPosMessage& message) {
  bool fits = false;
  WithPosMessageClass(message.Kind(), [&](auto c) {
    // The kind is just a number given to the constructor, so the object's real class is tested. A
    // PMHeightGrid message built with int32_t elements fails, although its elements are also 4
    // bytes.
    fits = dynamic_cast<const typename decltype(c)::type*>(&message) != nullptr;
  });
  return fits;
}
