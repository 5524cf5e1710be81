/*
 * Turns message records into bytes and back, driven by formats that list each item's type,
 * compression and field offset. A single message is a type id, a 32-bit time and its items in
 * format order; a batch has one time and a count, then an id and items for each member.
 * EncodeItems and DecodeItems walk the format and hand each field to EncodeValue or DecodeValue,
 * which come back to them for nested records, so the two switches must match byte for byte. The
 * wire holds no item names or lengths, so both ends need the same format and a failed item ends
 * the payload.
 */
#include "net/messages/message_encoding.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "net/messages/message_registry.hpp"
#include "net/messages/network_name_tables.hpp"

// Sends seven bits a byte, lowest first, with the top bit set on all but the last byte. 300 leaves
// 0x2C and then 2, so it goes as AC 02. Five groups hold 35 bits, enough for any 32-bit value, so
// the array cannot overflow.
void WriteUVarint(MessageBuffer& buffer, uint32_t value) {
  uint8_t groups[5];
  int n = 0;
  while (value >= 0x80) {
    groups[n++] = static_cast<uint8_t>(value | 0x80);
    value >>= 7;
  }
  groups[n++] = static_cast<uint8_t>(value);
  buffer.Write(groups, n);
}

// On failure the buffer returns to where the number began, but value may hold the bits read so
// far, so it counts only when the result is true. In a fifth byte just the low four bits fit;
// higher ones are shifted out unnoticed.
bool ReadUVarint(MessageBuffer& buffer, uint32_t& value) {
  // At most five bytes are read; a longer run is malformed and fails.
  value = 0;
  const int start = buffer.Position();
  for (int shift = 0; shift < 35; shift += 7) {
    uint8_t byte = 0;
    if (!buffer.ReadByte(byte)) break;
    value |= static_cast<uint32_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return true;
  }
  buffer.SetPosition(start);
  return false;
}

// The sign goes in bit 0 and the magnitude above it, so small numbers of either sign stay short: 5
// becomes 10 and -5 becomes 11. This is not the common zigzag mapping, which would send -5 as 9.
void WriteSVarint(MessageBuffer& buffer, int32_t value) {
  // The most negative value has no magnitude in 32 bits: it goes as 1, which reads back as 0.
  uint32_t u;
  if (value >= 0) {
    u = static_cast<uint32_t>(value) << 1;
  } else if (value == std::numeric_limits<int32_t>::min()) {
    u = 1;
  } else {
    u = (static_cast<uint32_t>(-value) << 1) | 1u;
  }
  WriteUVarint(buffer, u);
}

// After the shift the magnitude is at most 2147483647, so neither the cast nor the negation can
// overflow. An 11 splits into 5 and a set sign bit and gives -5.
bool ReadSVarint(MessageBuffer& buffer, int32_t& value) {
  uint32_t u = 0;
  if (!ReadUVarint(buffer, u)) return false;
  const auto half = static_cast<int32_t>(u >> 1);
  value = (u & 1) ? -half : half;
  return true;
}

int32_t RoundHalfEven(float x) {
  // Added to 1.5 * 2^23, the float's low mantissa bits hold the rounded integer.
  const float shifted = x + 12582912.0f;
  uint32_t bits;
  std::memcpy(&bits, &shifted, 4);
  // 0x4B400000 is the bit pattern of 12582912.0f itself, so the difference counts the steps above
  // or below it and comes out negative for negative x.
  return static_cast<int32_t>(bits - 0x4B400000u);
}

namespace {

constexpr float kPi = 3.14159265358979f;

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

}  // namespace

// Maps the range of the chosen compression onto 0 to 254 and leaves 255 unused. The number of
// steps is even, so the middle has a step of its own: 0 in the range -1 to 1 is exactly 127. There
// 0.5 gives 190.5, which rounds to 190 and reads back as about 0.496.
uint8_t EncodeFloatByte(float x, int compression) {
  float scaled = 0.0f;
  switch (compression) {
    case NCTFloat0To1: scaled = x * 254.0f; break;
    case NCTFloat0To2: scaled = x * 0.5f * 254.0f; break;
    case NCTFloatM1To1: scaled = (x + 1.0f) * 0.5f * 254.0f; break;
    case NCTFloatAngle: scaled = (x + kPi) / (2.0f * kPi) * 254.0f; break;
    default: return 0;
  }
  // Values outside the range end on the nearest limit, since a byte has no way to express them;
  // for example 1.2 as NCTFloat0To1 is sent as 254.
  return static_cast<uint8_t>(Clamp(RoundHalfEven(scaled), 0, 254));
}

// The inverse of EncodeFloatByte, accurate to half a step. The divisor 127 stands for a range two
// units wide in 254 steps.
float DecodeFloatByte(uint8_t b, int compression) {
  switch (compression) {
    case NCTFloat0To1: return static_cast<float>(b) / 254.0f;
    case NCTFloat0To2: return static_cast<float>(b) / 127.0f;
    case NCTFloatM1To1: return static_cast<float>(b) / 127.0f - 1.0f;
    case NCTFloatAngle: return static_cast<float>(b) * (2.0f * kPi / 254.0f) - kPi;
    default: return 0.0f;
  }
}

// Counts steps from the middle of the range so that values near it give small numbers: 0.5 is sent
// as 0. Nothing is clamped, so a value outside the usual range still travels: 2.0 gives 381, which
// reads back as (381 + 127) / 254 = 2.
int32_t EncodeFloatSteps(float x, int compression) {
  if (compression == NCTFloatMostlyAngle) return RoundHalfEven((x + kPi) / (2.0f * kPi) * 254.0f - 127.0f);
  return RoundHalfEven(x * 254.0f - 127.0f);
}

float DecodeFloatSteps(int32_t n, int compression) {
  // Widened to 64 bits because a received n can be near the largest int32_t, where adding 127
  // would overflow.
  const float steps = static_cast<float>(static_cast<int64_t>(n) + 127);
  if (compression == NCTFloatMostlyAngle) return steps * (2.0f * kPi / 254.0f) - kPi;
  return steps / 254.0f;
}

// Sends x and y of the up and direction vectors in steps of 1/16384, plus the sign of each z. The
// reader rebuilds z from unit length and the third column from the other two, so the matrix must
// be a rotation without scale; 36 bytes shrink to 10.
void PackOrientation(const Matrix3& m, uint8_t out[10]) {
  const Vector3& up = m.Up();
  const Vector3& dir = m.Direction();
  // Written as a negated comparison so that a direction containing NaN also lands here. Ten zero
  // bytes stand for no orientation: a direction shorter than 0.5 is not worth packing.
  if (!(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z >= 0.25f)) {
    std::memset(out, 0, 10);
    return;
  }
  const auto q = [](float v) {
    const float scaled = v * 16384.0f;
    // The limit is tested before rounding because RoundHalfEven works only in a bounded range. A
    // component of 0.6 gives 9830.4, rounds to 9830 (0x2666) and is stored as 66 26.
    const int32_t r = std::fabs(scaled) <= 16384.0f ? RoundHalfEven(scaled) : (scaled < 0.0f ? -16384 : 16384);
    return static_cast<uint16_t>(static_cast<int16_t>(Clamp(r, -16384, 16384)));
  };
  const uint16_t words[4] = {q(up.x), q(up.y), q(dir.x), q(dir.y)};
  for (int i = 0; i < 4; i++) {
    out[2 * i] = static_cast<uint8_t>(words[i]);
    out[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
  }
  // The sign bytes are 1 or 0xFF and never 0, which leaves a zero in byte 8 free to mark the
  // packing without orientation.
  out[8] = static_cast<uint8_t>(up.z >= 0.0f ? 1 : -1);
  out[9] = static_cast<uint8_t>(dir.z >= 0.0f ? 1 : -1);
}

// Rebuilds both vectors from PackOrientation's ten bytes, so the result is close to the packed
// matrix but not bit for bit equal.
Matrix3 UnpackOrientation(const uint8_t in[10]) {
  if (in[8] == 0) return Matrix3();
  const auto word = [&](int i) {
    return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(in[2 * i] | (in[2 * i + 1] << 8)))) /
           16384.0f;
  };
  const auto column = [](float x, float y, int8_t sign) {
    // Rounding can push x * x + y * y slightly over 1, and received words can reach 2 in size, so
    // the difference is held at 0 before the root. With x 0.6, y 0 and a negative sign, z becomes
    // -0.8.
    return Vector3(x, y, static_cast<float>(sign) * std::sqrt(std::max(0.0f, 1.0f - x * x - y * y)));
  };
  const Vector3 up = column(word(0), word(1), static_cast<int8_t>(in[8]));
  const Vector3 dir = column(word(2), word(3), static_cast<int8_t>(in[9]));
  Matrix3 m;
  m.SetDirectionAndUp(dir, up);
  return m;
}

namespace {

// One value of every data type: the default of an unbound item being written, and the scratch
// value an unbound item is read into.
struct ItemValue {
  bool b = false;
  int32_t i = 0;
  int64_t l = 0;
  float f = 0.0f;
  RStringCT s;
  AutoArray<uint8_t> raw;
  Vector3 v{0.0f, 0.0f, 0.0f};
  Matrix3 m;
  AutoArray<bool> bools;
  AutoArray<int> ints;
  AutoArray<float> floats;
  AutoArray<RStringCT> strings;
  AutoArray<NetworkSentenceWord> sentence;
  Ref<NetworkMessage> message;
  AutoArray<Ref<NetworkMessage>> messages;
  NetworkIdField id;
  AutoArray<NetworkIdField> ids;
  NetworkMessageFormatItemSpec spec;
  AutoArray<int64_t> longs;
  NetworkRaw36 raw36;
  AutoArray<NetworkRaw16> raw16;
  NetworkLocalizedString localized;
  AutoArray<NetworkLocalizedString> localizedArray;

  // Without defaults the members keep their plain start values, as a scratch target needs. Arrays
  // and nested messages take no default from a spec and stay empty. A localized string has no
  // default field of its own and borrows defaultString for its text and defaultInt for its kind.
  explicit ItemValue(const NetworkMessageFormatItemSpec* defaults = nullptr) {
    if (!defaults) return;
    b = defaults->defaultBool;
    i = defaults->defaultInt;
    l = defaults->defaultInt64;
    f = defaults->defaultFloat;
    s = defaults->defaultString;
    v = defaults->defaultVector;
    m = defaults->defaultMatrix;
    id = NetworkIdField{defaults->defaultCreator, defaults->defaultId};
    localized.text = defaults->defaultString;
    localized.kind = defaults->defaultInt;
  }
  // Returns the member whose C++ type is the one EncodeValue and DecodeValue cast to for that data
  // type; the three switches have to agree, or a value is read through the wrong type. The pointer
  // is good only while this object lives, and an unknown type gives null.
  void* For(int type) {
    switch (type) {
      case NDTBool: return &b;
      case NDTInteger: case NDTTime: return &i;
      case NDTInt64: return &l;
      case NDTFloat: return &f;
      case NDTString: return &s;
      case NDTRawData: return &raw;
      case NDTVector: return &v;
      case NDTMatrix: return &m;
      case NDTBoolArray: return &bools;
      case NDTIntArray: return &ints;
      case NDTFloatArray: return &floats;
      case NDTStringArray: return &strings;
      case NDTSentence: return &sentence;
      case NDTMessage: case NDTOptionalMessage: return &message;
      case NDTMessageArray: return &messages;
      case NDTNetworkId: return &id;
      case NDTNetworkIdArray: return &ids;
      case NDTItemSpec: return &spec;
      case NDTInt64Array: return &longs;
      case NDTRaw36: return &raw36;
      case NDTRaw16Array: return &raw16;
      case NDTLocalizedString: return &localized;
      case NDTLocalizedStringArray: return &localizedArray;
      default: return nullptr;
    }
  }
};

std::string TypeName(int32_t type) { return "Type_" + std::to_string(type); }

// Returns false so that callers can log and fail in one return statement.
bool Unsupported(int compression) {
  LogMessage("Unsupported compression method %d", compression);
  return false;
}

// The bytes are taken by shifting, so the order on the wire is lowest first on any machine:
// 0x12345678 goes as 78 56 34 12.
void Write32(MessageBuffer& buffer, uint32_t v) {
  const uint8_t le[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                         static_cast<uint8_t>(v >> 24)};
  buffer.Write(le, 4);
}
// Assembles the value only after all four bytes were read, so v is untouched on failure.
bool Read32(MessageBuffer& buffer, uint32_t& v) {
  uint8_t le[4];
  if (!buffer.Read(le, 4)) return false;
  v = static_cast<uint32_t>(le[0]) | (static_cast<uint32_t>(le[1]) << 8) | (static_cast<uint32_t>(le[2]) << 16) |
      (static_cast<uint32_t>(le[3]) << 24);
  return true;
}
// Copies the bits through memcpy, which avoids reading a float through an integer pointer and
// keeps values such as -0.0 and NaN as they are.
void WriteF32(MessageBuffer& buffer, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  Write32(buffer, bits);
}
bool ReadF32(MessageBuffer& buffer, float& f) {
  uint32_t bits = 0;
  if (!Read32(buffer, bits)) return false;
  std::memcpy(&f, &bits, 4);
  return true;
}
void WriteVec(MessageBuffer& buffer, const Vector3& v) {
  WriteF32(buffer, v.x);
  WriteF32(buffer, v.y);
  WriteF32(buffer, v.z);
}
// Reading stops at the first missing component, and those before it have already been stored in v.
bool ReadVec(MessageBuffer& buffer, Vector3& v) {
  return ReadF32(buffer, v.x) && ReadF32(buffer, v.y) && ReadF32(buffer, v.z);
}

// --- Writing values ---------------------------------------------------------------------------

bool WriteBool(MessageBuffer& buffer, bool v, int c) {
  if (c != NCTNone && c != NCTSmallSigned) return Unsupported(c);
  buffer.WriteByte(v ? 1 : 0);
  return true;
}

// The compression decides the cost of negative numbers: -1 is four bytes plain, five as
// NCTSmallUnsigned, where it is seen as 0xFFFFFFFF, and one byte (03) as NCTSmallSigned.
bool WriteInt(MessageBuffer& buffer, int32_t v, int c) {
  switch (c) {
    case NCTNone: Write32(buffer, static_cast<uint32_t>(v)); return true;
    case NCTSmallUnsigned: WriteUVarint(buffer, static_cast<uint32_t>(v)); return true;
    case NCTSmallSigned: WriteSVarint(buffer, v); return true;
    default: return Unsupported(c);
  }
}

// The byte forms clamp to their range, while the two step forms cost one byte near the middle of
// the range and more away from it.
bool WriteFloat(MessageBuffer& buffer, float v, int c) {
  switch (c) {
    case NCTNone: case NCTSmallSigned: WriteF32(buffer, v); return true;
    case NCTFloat0To1: case NCTFloat0To2: case NCTFloatM1To1: case NCTFloatAngle:
      buffer.WriteByte(EncodeFloatByte(v, c));
      return true;
    case NCTFloatMostly0To1: case NCTFloatMostlyAngle: WriteSVarint(buffer, EncodeFloatSteps(v, c)); return true;
    default: return Unsupported(c);
  }
}

// The terminating zero is sent too, and it is the only thing that marks the end for ReadText. A
// string with a zero inside is cut there.
void WriteText(MessageBuffer& buffer, const char* text) {
  buffer.Write(text, static_cast<int>(std::strlen(text)) + 1);
}

// Names found in a shared table go as their index plus one, and 0 announces plain text: index 4 is
// sent as the byte 05. Both ends must hold the same table in the same order, or a number turns
// into another name.
bool WriteString(MessageBuffer& buffer, const RStringCT& v, int c) {
  const char* text = v.CStr();
  if (c == NCTNone) {
    WriteText(buffer, text);
    return true;
  }
  if (c != NCTSmallSigned && c != NCTStringMove) return Unsupported(c);
  const NetworkNameTable& table = c == NCTSmallSigned ? CommonNameTable() : MoveNameTable();
  const int index = table.Find(text);
  if (index >= 0) {
    WriteUVarint(buffer, static_cast<uint32_t>(index) + 1);
  } else {
    WriteUVarint(buffer, 0);
    WriteText(buffer, text);
  }
  return true;
}

// The halves are sent as unsigned numbers under both supported compressions, so small ids take a
// byte each and a negative half takes five.
bool WriteId(MessageBuffer& buffer, const NetworkIdField& id, int c) {
  if (c != NCTNone && c != NCTSmallSigned) return Unsupported(c);
  WriteUVarint(buffer, static_cast<uint32_t>(id.creator));
  WriteUVarint(buffer, static_cast<uint32_t>(id.id));
  return true;
}

bool WriteLocalized(MessageBuffer& buffer, const NetworkLocalizedString& v, int c) {
  WriteUVarint(buffer, static_cast<uint32_t>(v.kind));
  return WriteString(buffer, v.text, c);
}

// Stops at the first element that fails. The count and the earlier elements are then already in
// the buffer, so the callers that own it throw the whole output away.
template <class T, class Each>
bool WriteArray(MessageBuffer& buffer, const AutoArray<T>& a, Each each) {
  WriteUVarint(buffer, static_cast<uint32_t>(a.Size()));
  for (int k = 0; k < a.Size(); k++) {
    if (!each(a[k])) return false;
  }
  return true;
}

bool EncodeValue(MessageBuffer& buffer, const void* value, const NetworkMessageFormatItemSpec& spec,
                 const MessageFormatSource& formats, int32_t time, int depth);

// A nested message's items (no type, no time): an absent one as a new empty record of its type.
bool WriteNested(MessageBuffer& buffer, const NetworkMessage* nested, int32_t type, const MessageFormatSource& formats,
                 int32_t time, int depth) {
  // A nested record sits one level below its holder, so depth + 1 may reach the limit but not pass
  // it. This bounds the recursion even when formats name each other in a circle.
  if (depth + 1 > kMaxMessageNesting) {
    ReportMessage("Nested message %s deeper than %d", TypeName(type).c_str(), kMaxMessageNesting);
    return false;
  }
  const NetworkMessageFormatBase* format = formats.GetFormat(type);
  if (!format) {
    ReportMessage("No format for nested message %s", TypeName(type).c_str());
    return false;
  }
  // Declared outside the branch so that the new record stays alive until EncodeItems has used the
  // raw pointer to it.
  Ref<NetworkMessage> empty;
  if (!nested) {
    empty = formats.NewMessage(type);
    if (!empty) return false;
    nested = empty.GetRef();
  }
  // The nested message travels with the time of the message holding it.
  const_cast<NetworkMessage*>(nested)->time = time;
  return EncodeItems(buffer, *nested, *format, formats, depth + 1);
}

// The value must point to the C++ type that spec.type stands for, since nothing here can check it.
// time and depth matter only to nested messages. On false, part of the value may already have been
// written.
bool EncodeValue(MessageBuffer& buffer, const void* value, const NetworkMessageFormatItemSpec& spec,
                 const MessageFormatSource& formats, int32_t time, int depth) {
  const int c = spec.compression;
  switch (spec.type) {
    case NDTBool: return WriteBool(buffer, *static_cast<const bool*>(value), c);
    case NDTInteger: return WriteInt(buffer, *static_cast<const int32_t*>(value), c);
    case NDTInt64: {
      if (c != NCTNone) return Unsupported(c);
      const auto v = static_cast<uint64_t>(*static_cast<const int64_t*>(value));
      // The low word goes first, so the eight bytes form one little-endian 64-bit number.
      Write32(buffer, static_cast<uint32_t>(v));
      Write32(buffer, static_cast<uint32_t>(v >> 32));
      return true;
    }
    case NDTFloat: return WriteFloat(buffer, *static_cast<const float*>(value), c);
    case NDTString: return WriteString(buffer, *static_cast<const RStringCT*>(value), c);
    case NDTRawData: {
      if (c != NCTNone && c != NCTSmallSigned) return Unsupported(c);
      const auto& a = *static_cast<const AutoArray<uint8_t>*>(value);
      WriteUVarint(buffer, static_cast<uint32_t>(a.Size()));
      buffer.Write(a.Data(), a.Size());
      return true;
    }
    case NDTTime:
      if (c != NCTNone && c != NCTSmallSigned) return Unsupported(c);
      Write32(buffer, static_cast<uint32_t>(*static_cast<const int32_t*>(value)));
      return true;
    case NDTVector: {
      const Vector3& v = *static_cast<const Vector3*>(value);
      if (c == NCTNone || c == NCTSmallSigned) {
        WriteVec(buffer, v);
      } else if (c == NCTFloat0To1) {
        Write32(buffer, PackDirection(v));
      } else if (c == NCTVectorPosition) {
        Write32(buffer, PackPosition(v));
      } else {
        return Unsupported(c);
      }
      return true;
    }
    case NDTMatrix: {
      const Matrix3& m = *static_cast<const Matrix3*>(value);
      if (c == NCTNone || c == NCTSmallSigned) {
        // The column order is part of the wire form, and DecodeValue hands the three vectors to
        // the matrix in this same order.
        WriteVec(buffer, m.Aside());
        WriteVec(buffer, m.Up());
        WriteVec(buffer, m.Direction());
      } else if (c == NCTMatrixOrientation) {
        uint8_t packed[10];
        PackOrientation(m, packed);
        buffer.Write(packed, 10);
      } else {
        return Unsupported(c);
      }
      return true;
    }
    case NDTBoolArray:
      return WriteArray(buffer, *static_cast<const AutoArray<bool>*>(value),
                        [&](bool v) { return WriteBool(buffer, v, c); });
    case NDTIntArray:
      return WriteArray(buffer, *static_cast<const AutoArray<int>*>(value),
                        [&](int v) { return WriteInt(buffer, v, c); });
    case NDTFloatArray:
      return WriteArray(buffer, *static_cast<const AutoArray<float>*>(value),
                        [&](float v) { return WriteFloat(buffer, v, c); });
    case NDTStringArray:
      return WriteArray(buffer, *static_cast<const AutoArray<RStringCT>*>(value),
                        [&](const RStringCT& v) { return WriteString(buffer, v, c); });
    case NDTSentence:
      return WriteArray(buffer, *static_cast<const AutoArray<NetworkSentenceWord>*>(value),
                        [&](const NetworkSentenceWord& v) {
                          // One compression serves both halves of a word, so it must suit strings
                          // and floats alike: NCTNone or NCTSmallSigned. Under the latter the word
                          // may go as a table number, while the pause is still a plain four-byte
                          // float.
                          return WriteString(buffer, v.word, c) && WriteFloat(buffer, v.pause, c);
                        });
    case NDTMessage:
      // For message items spec.defaultInt is not a default value but the id of the nested type.
      return WriteNested(buffer, static_cast<const Ref<NetworkMessage>*>(value)->GetRef(), spec.defaultInt, formats,
                         time, depth);
    case NDTOptionalMessage: {
      const NetworkMessage* nested = static_cast<const Ref<NetworkMessage>*>(value)->GetRef();
      // The presence byte lets an absent record stay absent, whereas an NDTMessage item has no way
      // to say so and sends an empty record.
      if (!WriteBool(buffer, nested != nullptr, c)) return false;
      return !nested || WriteNested(buffer, nested, spec.defaultInt, formats, time, depth);
    }
    case NDTMessageArray:
      return WriteArray(buffer, *static_cast<const AutoArray<Ref<NetworkMessage>>*>(value),
                        [&](const Ref<NetworkMessage>& v) {
                          if (!WriteBool(buffer, v.GetRef() != nullptr, c)) return false;
                          return !v.GetRef() || WriteNested(buffer, v.GetRef(), spec.defaultInt, formats, time, depth);
                        });
    case NDTNetworkId: return WriteId(buffer, *static_cast<const NetworkIdField*>(value), c);
    case NDTNetworkIdArray:
      return WriteArray(buffer, *static_cast<const AutoArray<NetworkIdField>*>(value),
                        [&](const NetworkIdField& v) { return WriteId(buffer, v, c); });
    case NDTItemSpec: {
      // Sends the description of another item: its type, its compression and then its default
      // value in the item's own form. This is how a format can itself travel as a message.
      const auto& s = *static_cast<const NetworkMessageFormatItemSpec*>(value);
      WriteUVarint(buffer, static_cast<uint32_t>(s.type));
      WriteUVarint(buffer, static_cast<uint32_t>(s.compression));
      // Message items have no default value to send; the nested type's id takes its place.
      if (s.type == NDTMessage || s.type == NDTMessageArray || s.type == NDTOptionalMessage) {
        WriteUVarint(buffer, static_cast<uint32_t>(s.defaultInt));
        return true;
      }
      // A spec that describes a spec ends after the two numbers. DecodeValue reads nothing more
      // for it either, so the two sides stay in step.
      if (s.type == NDTItemSpec) {
        LogMessage("%s", "Unsupported");
        return true;
      }
      // Filled from the described spec s, not from the spec of the item being written, and then
      // encoded under s as well. A compression in s that does not fit its type makes the whole
      // item fail.
      ItemValue def(&s);
      void* field = def.For(s.type);
      if (!field) {
        ReportMessage("Bad data type %d", s.type);
        return false;
      }
      return EncodeValue(buffer, field, s, formats, time, depth);
    }
    case NDTInt64Array: {
      if (c != NCTNone) return Unsupported(c);
      return WriteArray(buffer, *static_cast<const AutoArray<int64_t>*>(value), [&](int64_t v) {
        Write32(buffer, static_cast<uint32_t>(static_cast<uint64_t>(v)));
        Write32(buffer, static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
        return true;
      });
    }
    case NDTRaw36:
      if (c != NCTNone) return Unsupported(c);
      buffer.Write(static_cast<const NetworkRaw36*>(value)->bytes, 36);
      return true;
    case NDTRaw16Array: {
      if (c != NCTNone) return Unsupported(c);
      return WriteArray(buffer, *static_cast<const AutoArray<NetworkRaw16>*>(value), [&](const NetworkRaw16& v) {
        buffer.Write(v.bytes, 16);
        return true;
      });
    }
    case NDTLocalizedString: return WriteLocalized(buffer, *static_cast<const NetworkLocalizedString*>(value), c);
    case NDTLocalizedStringArray:
      return WriteArray(buffer, *static_cast<const AutoArray<NetworkLocalizedString>*>(value),
                        [&](const NetworkLocalizedString& v) { return WriteLocalized(buffer, v, c); });
    default:
      ReportMessage("Bad data type %d", spec.type);
      return false;
  }
}

// --- Reading values ---------------------------------------------------------------------------

// What a failing read reports: the item and its message ("Type_<id>").
struct ReadPlace {
  int32_t type;
  // Borrowed from the format item's name and not copied, so it may be used only while that format
  // is alive.
  const char* itemName;
};

// v is set before the byte is judged. With 2 on the wire an ordinary boolean fails although v is
// already true, while a presence flag is reported and accepted.
bool ReadBool(MessageBuffer& buffer, bool& v, int c, bool presence = false) {
  if (c != NCTNone && c != NCTSmallSigned) return Unsupported(c);
  uint8_t byte = 0;
  if (!buffer.ReadByte(byte)) return false;
  v = byte != 0;
  if (byte > 1) {
    ReportMessage("Received %d, expected bool", byte);
    // A presence byte above 1 counts as present.
    return presence;
  }
  return true;
}

bool ReadInt(MessageBuffer& buffer, int32_t& v, int c) {
  switch (c) {
    case NCTNone: {
      uint32_t u = 0;
      if (!Read32(buffer, u)) return false;
      v = static_cast<int32_t>(u);
      return true;
    }
    // A negative number sent this way comes back through the cast: FF FF FF FF 0F reads as
    // 0xFFFFFFFF and becomes -1.
    case NCTSmallUnsigned: {
      uint32_t u = 0;
      if (!ReadUVarint(buffer, u)) return false;
      v = static_cast<int32_t>(u);
      return true;
    }
    case NCTSmallSigned: return ReadSVarint(buffer, v);
    default: return Unsupported(c);
  }
}

// Mirrors WriteFloat. The byte and step forms return the nearest step, so a value written and read
// back can differ slightly from the first.
bool ReadFloat(MessageBuffer& buffer, float& v, int c) {
  switch (c) {
    case NCTNone: case NCTSmallSigned: return ReadF32(buffer, v);
    case NCTFloat0To1: case NCTFloat0To2: case NCTFloatM1To1: case NCTFloatAngle: {
      uint8_t b = 0;
      if (!buffer.ReadByte(b)) return false;
      v = DecodeFloatByte(b, c);
      return true;
    }
    case NCTFloatMostly0To1: case NCTFloatMostlyAngle: {
      int32_t n = 0;
      if (!ReadSVarint(buffer, n)) return false;
      v = DecodeFloatSteps(n, c);
      return true;
    }
    default: return Unsupported(c);
  }
}

// A text up to its terminating zero, which must lie inside the payload.
bool ReadText(MessageBuffer& buffer, RStringCT& v) {
  const int left = buffer.Left();
  const uint8_t* at = buffer.Data() + buffer.Position();
  // The search covers only the bytes left, so a text without its zero fails instead of running
  // past the payload. The test for left also keeps memchr from being called with nothing to
  // search.
  const auto* end = left > 0 ? static_cast<const uint8_t*>(std::memchr(at, 0, static_cast<size_t>(left))) : nullptr;
  if (!end) return false;
  const auto n = static_cast<int>(end - at);
  v = n > 0 ? RStringCT(reinterpret_cast<const char*>(at), n) : RStringCT();
  // The extra one skips the terminating zero: the text "ab" has n 2 and moves the position by 3.
  buffer.SetPosition(buffer.Position() + n + 1);
  return true;
}

// Follows WriteString: a zero means that plain text comes next, and any other number is a table
// index plus one.
bool ReadString(MessageBuffer& buffer, RStringCT& v, int c) {
  if (c == NCTNone) return ReadText(buffer, v);
  if (c != NCTSmallSigned && c != NCTStringMove) return Unsupported(c);
  uint32_t n = 0;
  if (!ReadUVarint(buffer, n)) return false;
  if (n == 0) return ReadText(buffer, v);
  const NetworkNameTable& table = c == NCTSmallSigned ? CommonNameTable() : MoveNameTable();
  // n is at least 1 here, so n - 1 cannot wrap. A table of 100 names accepts 1 to 100 and refuses
  // 101, clearing v so that no earlier text is left in it.
  if (n - 1 >= static_cast<uint32_t>(table.Size())) {
    ReportMessage("String id out of range %d / %d", static_cast<int>(n - 1), table.Size() - 1);
    v = RStringCT();
    return false;
  }
  v = table.GetName(static_cast<int>(n - 1));
  return true;
}

bool ReadId(MessageBuffer& buffer, NetworkIdField& id, int c) {
  if (c != NCTNone && c != NCTSmallSigned) return Unsupported(c);
  uint32_t creator = 0, value = 0;
  // Both halves are read into locals first, so a payload that ends between them leaves id
  // unchanged.
  if (!ReadUVarint(buffer, creator) || !ReadUVarint(buffer, value)) return false;
  id.creator = static_cast<int32_t>(creator);
  id.id = static_cast<int32_t>(value);
  return true;
}

// The kind is stored as soon as it is read, so v may be half changed when the text then fails.
bool ReadLocalized(MessageBuffer& buffer, NetworkLocalizedString& v, int c) {
  uint32_t kind = 0;
  if (!ReadUVarint(buffer, kind)) return false;
  v.kind = static_cast<int32_t>(kind);
  return ReadString(buffer, v.text, c);
}

// An array's count, refused when the bytes left cannot hold that many elements of `least` bytes
// or it passes the cap; only then is the array sized.
template <class T>
bool ReadCount(MessageBuffer& buffer, AutoArray<T>& a, int least, const ReadPlace& place) {
  uint32_t count = 0;
  if (!ReadUVarint(buffer, count)) return false;
  // The product is taken in 64 bits so that a large count cannot wrap to a small size. With 9
  // bytes left, 5 elements of at least 2 bytes need 10 and are refused before any memory is taken.
  if (count > static_cast<uint32_t>(kMaxMessageArrayCount) ||
      static_cast<uint64_t>(count) * static_cast<uint64_t>(least) > static_cast<uint64_t>(buffer.Left())) {
    ReportMessage("Unexpected array size (size=%d message %s, item %s)", static_cast<int>(count),
                  TypeName(place.type).c_str(), place.itemName);
    return false;
  }
  a.Resize(static_cast<int>(count));
  return true;
}

// least is the smallest number of bytes one element can take on the wire. If it were set higher
// than that, arrays that are in order would be refused near the end of a payload. After a failed
// element the array keeps its full size with the rest at their start values.
template <class T, class Each>
bool ReadArray(MessageBuffer& buffer, AutoArray<T>& a, int least, const ReadPlace& place, Each each) {
  if (!ReadCount(buffer, a, least, place)) return false;
  for (int k = 0; k < a.Size(); k++) {
    if (!each(a[k])) return false;
  }
  return true;
}

bool DecodeValue(MessageBuffer& buffer, void* value, const NetworkMessageFormatItemSpec& spec,
                 const MessageFormatSource& formats, int32_t time, int depth, const ReadPlace& place);

// The holder's reference is emptied first and filled only once all items were decoded, so a failed
// read leaves null and not a half-filled record.
bool ReadNested(MessageBuffer& buffer, Ref<NetworkMessage>& nested, int32_t type, const MessageFormatSource& formats,
                int32_t time, int depth) {
  nested.Free();
  if (depth + 1 > kMaxMessageNesting) {
    ReportMessage("Nested message %s deeper than %d", TypeName(type).c_str(), kMaxMessageNesting);
    return false;
  }
  const NetworkMessageFormatBase* format = formats.GetFormat(type);
  if (!format) return false;
  Ref<NetworkMessage> record = formats.NewMessage(type);
  if (!record) return false;
  // Set before the items are decoded, because DecodeItems passes the record's time on to whatever
  // is nested inside it.
  record->time = time;
  if (!DecodeItems(buffer, *record, type, *format, formats, depth + 1)) return false;
  nested = record;
  return true;
}

// The counterpart of EncodeValue, taking the same bytes in the same order for each type and
// compression. On false the buffer may stand in the middle of the value and the target may be
// partly changed, so the caller cannot go on to the next item.
bool DecodeValue(MessageBuffer& buffer, void* value, const NetworkMessageFormatItemSpec& spec,
                 const MessageFormatSource& formats, int32_t time, int depth, const ReadPlace& place) {
  const int c = spec.compression;
  switch (spec.type) {
    case NDTBool: return ReadBool(buffer, *static_cast<bool*>(value), c);
    case NDTInteger: return ReadInt(buffer, *static_cast<int32_t*>(value), c);
    case NDTInt64: {
      if (c != NCTNone) return Unsupported(c);
      uint32_t low = 0, high = 0;
      // Checked for all eight bytes at once, which is why the results of the two reads that follow
      // can be ignored.
      if (buffer.Left() < 8) return false;
      Read32(buffer, low);
      Read32(buffer, high);
      *static_cast<int64_t*>(value) = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
      return true;
    }
    case NDTFloat: return ReadFloat(buffer, *static_cast<float*>(value), c);
    case NDTString: return ReadString(buffer, *static_cast<RStringCT*>(value), c);
    case NDTRawData: {
      if (c != NCTNone && c != NCTSmallSigned) return Unsupported(c);
      auto& a = *static_cast<AutoArray<uint8_t>*>(value);
      if (!ReadCount(buffer, a, 1, place)) return false;
      // ReadCount has already shown that this many bytes are left and has sized the array to
      // match.
      return buffer.Read(a.Data(), a.Size());
    }
    case NDTTime: {
      if (c != NCTNone && c != NCTSmallSigned) return Unsupported(c);
      uint32_t u = 0;
      if (!Read32(buffer, u)) return false;
      *static_cast<int32_t*>(value) = static_cast<int32_t>(u);
      return true;
    }
    case NDTVector: {
      Vector3& v = *static_cast<Vector3*>(value);
      if (c == NCTNone || c == NCTSmallSigned) return ReadVec(buffer, v);
      if (c != NCTFloat0To1 && c != NCTVectorPosition) return Unsupported(c);
      uint32_t word = 0;
      if (!Read32(buffer, word)) return false;
      v = c == NCTFloat0To1 ? UnpackDirection(word) : UnpackPosition(word);
      return true;
    }
    case NDTMatrix: {
      Matrix3& m = *static_cast<Matrix3*>(value);
      if (c == NCTNone || c == NCTSmallSigned) {
        Vector3 a, u, d;
        // All three columns are read into locals first, so m changes only when the whole matrix
        // has arrived.
        if (!ReadVec(buffer, a) || !ReadVec(buffer, u) || !ReadVec(buffer, d)) return false;
        m = Matrix3(a, u, d);
        return true;
      }
      if (c != NCTMatrixOrientation) return Unsupported(c);
      uint8_t packed[10];
      if (!buffer.Read(packed, 10)) return false;
      m = UnpackOrientation(packed);
      return true;
    }
    case NDTBoolArray:
      return ReadArray(buffer, *static_cast<AutoArray<bool>*>(value), 1, place,
                       [&](bool& v) { return ReadBool(buffer, v, c); });
    case NDTIntArray:
      return ReadArray(buffer, *static_cast<AutoArray<int>*>(value), 1, place,
                       [&](int& v) { return ReadInt(buffer, v, c); });
    case NDTFloatArray:
      return ReadArray(buffer, *static_cast<AutoArray<float>*>(value), 1, place,
                       [&](float& v) { return ReadFloat(buffer, v, c); });
    case NDTStringArray:
      return ReadArray(buffer, *static_cast<AutoArray<RStringCT>*>(value), 1, place,
                       [&](RStringCT& v) { return ReadString(buffer, v, c); });
    case NDTSentence:
      // Two bytes are the lower bound for a word, at least one for its text and one for its pause.
      return ReadArray(buffer, *static_cast<AutoArray<NetworkSentenceWord>*>(value), 2, place,
                       [&](NetworkSentenceWord& v) { return ReadString(buffer, v.word, c) && ReadFloat(buffer, v.pause, c); });
    case NDTMessage:
      return ReadNested(buffer, *static_cast<Ref<NetworkMessage>*>(value), spec.defaultInt, formats, time, depth);
    case NDTOptionalMessage: {
      auto& nested = *static_cast<Ref<NetworkMessage>*>(value);
      bool present = false;
      // The last argument makes this a presence flag, so a byte above 1 still leads on to reading
      // the nested record.
      if (!ReadBool(buffer, present, c, true)) return false;
      if (!present) {
        nested.Free();
        return true;
      }
      return ReadNested(buffer, nested, spec.defaultInt, formats, time, depth);
    }
    case NDTMessageArray:
      return ReadArray(buffer, *static_cast<AutoArray<Ref<NetworkMessage>>*>(value), 1, place,
                       [&](Ref<NetworkMessage>& v) {
                         bool present = false;
                         if (!ReadBool(buffer, present, c, true)) return false;
                         if (!present) {
                           v.Free();
                           return true;
                         }
                         return ReadNested(buffer, v, spec.defaultInt, formats, time, depth);
                       });
    case NDTNetworkId: return ReadId(buffer, *static_cast<NetworkIdField*>(value), c);
    // An id is two variable-length numbers of at least one byte each, hence the 2.
    case NDTNetworkIdArray:
      return ReadArray(buffer, *static_cast<AutoArray<NetworkIdField>*>(value), 2, place,
                       [&](NetworkIdField& v) { return ReadId(buffer, v, c); });
    case NDTItemSpec: {
      auto& s = *static_cast<NetworkMessageFormatItemSpec*>(value);
      uint32_t type = 0, compression = 0;
      if (!ReadUVarint(buffer, type) || !ReadUVarint(buffer, compression)) return false;
      // Tested while still unsigned, so a huge number cannot become a negative type and slip under
      // the limit.
      if (type >= static_cast<uint32_t>(kNetworkDataTypeCount)) {
        ReportMessage("Bad data type %d", static_cast<int>(type));
        return false;
      }
      // Built up in a local and copied to s only at the end, so s keeps its old contents when a
      // part fails.
      NetworkMessageFormatItemSpec received;
      received.type = static_cast<int32_t>(type);
      received.compression = static_cast<int32_t>(compression);
      if (type == NDTMessage || type == NDTMessageArray || type == NDTOptionalMessage) {
        uint32_t nested = 0;
        if (!ReadUVarint(buffer, nested)) return false;
        received.defaultInt = static_cast<int32_t>(nested);
      } else if (type != NDTItemSpec) {
        // The default travels in the item's own form; an array's elements are read and dropped.
        ItemValue def;
        // Reads the default with the type and compression that have just arrived. The nested kinds
        // were handled above, so this does not descend into another message.
        if (!DecodeValue(buffer, def.For(received.type), received, formats, time, depth, place)) return false;
        received.defaultBool = def.b;
        // A localized string keeps its kind in defaultInt and its text in defaultString, the same
        // two fields the ItemValue constructor takes them from.
        received.defaultInt = type == NDTLocalizedString ? def.localized.kind : def.i;
        received.defaultInt64 = def.l;
        received.defaultFloat = def.f;
        received.defaultString = type == NDTLocalizedString ? def.localized.text : def.s;
        received.defaultVector = def.v;
        received.defaultMatrix = def.m;
        received.defaultCreator = def.id.creator;
        received.defaultId = def.id.id;
      }
      s = received;
      return true;
    }
    case NDTInt64Array:
      if (c != NCTNone) return Unsupported(c);
      return ReadArray(buffer, *static_cast<AutoArray<int64_t>*>(value), 8, place, [&](int64_t& v) {
        uint32_t low = 0, high = 0;
        if (!Read32(buffer, low) || !Read32(buffer, high)) return false;
        v = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
        return true;
      });
    case NDTRaw36:
      if (c != NCTNone) return Unsupported(c);
      return buffer.Read(static_cast<NetworkRaw36*>(value)->bytes, 36);
    case NDTRaw16Array:
      if (c != NCTNone) return Unsupported(c);
      return ReadArray(buffer, *static_cast<AutoArray<NetworkRaw16>*>(value), 16, place,
                       [&](NetworkRaw16& v) { return buffer.Read(v.bytes, 16); });
    case NDTLocalizedString: return ReadLocalized(buffer, *static_cast<NetworkLocalizedString*>(value), c);
    case NDTLocalizedStringArray:
      return ReadArray(buffer, *static_cast<AutoArray<NetworkLocalizedString>*>(value), 2, place,
                       [&](NetworkLocalizedString& v) { return ReadLocalized(buffer, v, c); });
    default:
      return false;
  }
}

// The bytes from `from` to `to` as " %02x" each, after a title.
void ReportBytes(const char* title, const MessageBuffer& buffer, int from, int to) {
  std::string line;
  char hex[8];
  for (int k = from; k < to && k < buffer.Size(); k++) {
    std::snprintf(hex, sizeof(hex), " %02x", buffer.Data()[k]);
    line += hex;
  }
  ReportMessage("%s (0x%08x):%s", title, static_cast<unsigned>(from), line.c_str());
}

}  // namespace

// Writes the items in format order, so the order in the format is the order on the wire. Offsets
// count from the start of the NetworkMessage object, and a negative one marks an item with no
// field in this record.
bool EncodeItems(MessageBuffer& buffer, const NetworkMessage& message, const NetworkMessageFormatBase& format,
                 const MessageFormatSource& formats, int depth) {
  const char* record = reinterpret_cast<const char*>(&message);
  for (int k = 0; k < format.NItems(); k++) {
    const NetworkMessageFormatItem& item = format.GetItem(k);
    bool ok;
    if (item.offset >= 0) {
      ok = EncodeValue(buffer, record + item.offset, item.spec, formats, message.time, depth);
    } else {
      // Unbound: the default (a null nested message, an empty array).
      ItemValue def(&item.spec);
      void* value = def.For(item.spec.type);
      ok = value && EncodeValue(buffer, value, item.spec, formats, message.time, depth);
      if (!value) ReportMessage("Bad data type %d", item.spec.type);
    }
    if (!ok) return false;
  }
  return true;
}

bool DecodeItems(MessageBuffer& buffer, NetworkMessage& message, int32_t type, const NetworkMessageFormatBase& format,
                 const MessageFormatSource& formats, int depth) {
  // Runs before the items so that values from the wire overwrite the defaults, and fields for
  // which no item comes keep them. Done later, it would wipe out what was received.
  if (formats.FillsLocalDefaults() && type >= NMTServerState) InitMessageDefaults(message, type);
  char* record = reinterpret_cast<char*>(&message);
  for (int k = 0; k < format.NItems(); k++) {
    const NetworkMessageFormatItem& item = format.GetItem(k);
    // The type is checked before it is used to choose a value, and the report can still name the
    // message and the item.
    if (item.spec.type < 0 || item.spec.type >= kNetworkDataTypeCount) {
      ReportMessage("Bad data type %d in message %s, item %s", item.spec.type, TypeName(type).c_str(),
                    item.name.CStr());
      return false;
    }
    // Kept so that a failure can be reported with the bytes before the item and those it consumed.
    const int start = buffer.Position();
    const ReadPlace place{type, item.name.CStr()};
    bool ok;
    if (item.offset >= 0) {
      ok = DecodeValue(buffer, record + item.offset, item.spec, formats, message.time, depth, place);
    } else {
      // An item without a field is still read in full and then dropped, since only reading it
      // shows where the next one begins.
      ItemValue scratch;
      ok = DecodeValue(buffer, scratch.For(item.spec.type), item.spec, formats, message.time, depth, place);
    }
    if (!ok) {
      ReportMessage("Unexpected message data (message %s, item %s)", TypeName(type).c_str(), item.name.CStr());
      // Shows at most 32 bytes of what came before; for an item starting at 10 the range is 0 to
      // 10.
      ReportBytes("Before", buffer, std::max(0, start - 32), start);
      // A failed number puts the position back to its start, so the end is held at no less than
      // start and the range can be empty but not reversed.
      ReportBytes("Current", buffer, start, std::max(start, buffer.Position()));
      return false;
    }
  }
  return true;
}

// Writes one complete payload: id, time and items. A message 231 has 2 + 4 bytes ahead of its
// items. An unknown format or a failed item leaves out empty, so a caller does not get part of a
// message.
bool EncodeSingleMessage(const NetworkMessage& message, int32_t type, const MessageFormatSource& formats,
                         std::vector<uint8_t>& out) {
  out.clear();
  const NetworkMessageFormatBase* format = formats.GetFormat(type);
  if (!format) return false;
  // The caller's vector is moved into the buffer and handed back by TakeBytes, so that call has to
  // happen on failure too.
  MessageBuffer buffer(std::move(out));
  WriteUVarint(buffer, static_cast<uint32_t>(type));
  Write32(buffer, static_cast<uint32_t>(message.time));
  const bool written = EncodeItems(buffer, message, *format, formats);
  // The record learns its full encoded size, header included, or 0 on failure. The cast means that
  // encoding changes a message passed as const, which matters if other code is reading it at the
  // same time.
  const_cast<NetworkMessage&>(message).size = written ? buffer.Size() : 0;
  buffer.TakeBytes(out);
  if (!written) out.clear();
  return written;
}

// The members share the one time given here, and their own times are not sent. Each member is just
// its id and its items.
bool EncodeMessageBatch(const MessageToSend* messages, int count, int32_t time, const MessageFormatSource& formats,
                        std::vector<uint8_t>& out) {
  MessageBuffer buffer(std::move(out));
  WriteUVarint(buffer, static_cast<uint32_t>(NMTMessages));
  Write32(buffer, static_cast<uint32_t>(time));
  // The count goes out before the members are known to encode, so one failure makes it wrong and
  // the whole batch has to be dropped.
  WriteUVarint(buffer, static_cast<uint32_t>(count < 0 ? 0 : count));
  bool written = true;
  for (int k = 0; k < count && written; k++) {
    const NetworkMessageFormatBase* format = formats.GetFormat(messages[k].type);
    // A member without a record or without a format fails the batch; it is not skipped. Unlike
    // EncodeSingleMessage, this loop does not set the size of the members.
    written = format && messages[k].message;
    if (!written) break;
    WriteUVarint(buffer, static_cast<uint32_t>(messages[k].type));
    written = EncodeItems(buffer, *messages[k].message, *format, formats);
  }
  buffer.TakeBytes(out);
  if (!written) out.clear();
  return written;
}

// Runs the real encoder over a counting buffer, so the result follows any change to the wire form.
// -1 means the items could not be encoded; 0 is a valid size for a format without items.
int ItemsSize(const NetworkMessage& message, const NetworkMessageFormatBase& format, const MessageFormatSource& formats) {
  MessageBuffer counter = MessageBuffer::Counting();
  return EncodeItems(counter, message, format, formats) ? counter.Size() : -1;
}

// Adds the id and the four time bytes to the items, which matches a payload from
// EncodeSingleMessage, but leaves the record's size field alone.
int MessageSize(const NetworkMessage& message, int32_t type, const MessageFormatSource& formats) {
  const NetworkMessageFormatBase* format = formats.GetFormat(type);
  if (!format) return -1;
  MessageBuffer counter = MessageBuffer::Counting();
  WriteUVarint(counter, static_cast<uint32_t>(type));
  Write32(counter, static_cast<uint32_t>(message.time));
  return EncodeItems(counter, message, *format, formats) ? counter.Size() : -1;
}

namespace {

// One message of a payload: false when it ends the payload (no format, no record, bad items).
bool DecodeOne(MessageBuffer& buffer, int32_t type, int32_t time, const MessageFormatSource& formats,
               MessageSink& sink) {
  // A batch inside a batch is refused, which keeps the decoding to one level of members.
  if (type == NMTMessages) return false;
  const NetworkMessageFormatBase* format = formats.GetFormat(type);
  if (!format) return false;
  Ref<NetworkMessage> message = formats.NewMessage(type);
  if (!message) return false;
  // The record must have its time before its items are read, as nested records take theirs from
  // it.
  message->time = time;
  if (!DecodeItems(buffer, *message, type, *format, formats)) return false;
  // The sink sees a message only once all its items were read. The local reference goes away on
  // return, so a sink that wants the record for longer has to take its own.
  sink.OnMessage(*message, type);
  return true;
}

}  // namespace

// Returns how many messages reached the sink, with 0 for a payload whose header cannot be read.
// Bytes left after the last message are ignored.
int DecodeMessagePayload(const uint8_t* data, int size, const MessageFormatSource& formats, MessageSink& sink) {
  MessageBuffer buffer(data, size);
  uint32_t type = 0, time = 0;
  if (!ReadUVarint(buffer, type) || !Read32(buffer, time)) return 0;
  if (type >= static_cast<uint32_t>(kMessageTypeCount)) return 0;
  if (type != NMTMessages) {
    return DecodeOne(buffer, static_cast<int32_t>(type), static_cast<int32_t>(time), formats, sink) ? 1 : 0;
  }
  uint32_t count = 0;
  if (!ReadUVarint(buffer, count)) return 0;
  int delivered = 0;
  // The count is not checked against the size, but each member takes at least one byte for its id,
  // so the loop ends when the data does.
  for (uint32_t k = 0; k < count; k++) {
    uint32_t member = 0;
    if (!ReadUVarint(buffer, member) || member >= static_cast<uint32_t>(kMessageTypeCount)) break;
    // Without a length for each member there is no way to find the next one after a failure. Those
    // already delivered stay delivered: with a count of 3 and a broken second member the sink gets
    // one message and the result is 1.
    if (!DecodeOne(buffer, static_cast<int32_t>(member), static_cast<int32_t>(time), formats, sink)) break;
    delivered++;
  }
  return delivered;
}
