/*
 * Turns one script value into a self-describing byte block and back: a type name, then a payload
 * whose form the type decides. The writer and the reader test the types in the same order, so a
 * branch changed on one side must be changed on the other. Both build their result in a local and
 * hand it over as the last step, which keeps the caller's buffer or variable intact on failure.
 * The installed reference handler is shared state that picks the types sent as network ids, so
 * both ends must agree on it.
 */
#include "session/script_value_transfer.hpp"

#include <cstring>
#include <string>

#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_kinds.hpp"

namespace {

// Not owned: nothing here deletes it, so a handler must be replaced before it is destroyed.
ScriptValueReferences* gReferences = nullptr;

// The low byte goes first whatever the machine's own byte order: 0x20001 becomes 01 00 02 00.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The caller must have checked that four bytes are there.
uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The one registered type of the value, or null (empty, nil or nothing values, compound types).
const GameTypeType* SingleType(const GameValue& value, const GameState& state) {
  if (value.IsEmpty() || value.IsNil()) return nullptr;
  const GameTypeType* type = value.GetType().GetSimpleType();
  if (!type || type == &GTypeNothing || type == &GTypeAny) return nullptr;
  // Types are compared by address. The value's type must be the very object registered under its
  // name, because the reader can find it by that name alone.
  return state.FindType(type->name) == type ? type : nullptr;
}

}  // namespace

ScriptValueReferences* SetScriptValueReferences(ScriptValueReferences* references) {
  ScriptValueReferences* previous = gReferences;
  gReferences = references;
  return previous;
}

bool WriteScriptValue(const GameValue& value, const GameState& state, std::vector<uint8_t>& out) {
  const GameTypeType* type = SingleType(value, state);
  if (!type) {
    ReportMessage("Transfer of uninitialized variables is not supported");
    return false;
  }
  std::vector<uint8_t> bytes;
  const size_t nameLength = std::strlen(type->name);
  PutU32(bytes, static_cast<uint32_t>(nameLength));
  bytes.insert(bytes.end(), type->name, type->name + nameLength);
  if (type == &GTypeScalar) {
    const float f = value.GetScalar();
    uint32_t bits;
    // The bit pattern is sent, not a converted number: 1.0 is 0x3F800000 and travels as 00 00 80
    // 3F.
    std::memcpy(&bits, &f, 4);
    PutU32(bytes, bits);
  } else if (type == &GTypeBool) {
    bytes.push_back(value.GetBool() ? 1 : 0);
  } else if (type == &GTypeString) {
    const RStringCT text = value.GetString();
    bytes.insert(bytes.end(), text.CStr(), text.CStr() + text.GetLength());
  } else if (gReferences && gReferences->IsReferenceType(*type)) {
    const NetworkId id = gReferences->GetReferenceId(value);
    PutU32(bytes, static_cast<uint32_t>(id.creator));
    PutU32(bytes, static_cast<uint32_t>(id.id));
  } else {
    ParamArchiveSave archive(kScriptValueArchiveVersion, const_cast<GameState*>(&state));
    // Serialize also loads values, so it is called on a copy and not on the const argument.
    GameValue copy = value;
    if (copy.Serialize(archive) != LSOK) return false;
    QOStrStream stream;
    if (!archive.SaveToStream(stream, true)) return false;
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(stream.str()),
                 reinterpret_cast<const uint8_t*>(stream.str()) + stream.pcount());
  }
  out.insert(out.end(), bytes.begin(), bytes.end());
  return true;
}

bool ReadScriptValue(const uint8_t* data, size_t size, const GameState& state, GameValue& variable) {
  if (!data || size < 4) {
    ReportMessage("Public variable refused: %u bytes hold no type name", static_cast<unsigned>(size));
    return false;
  }
  // Four bytes are known to be there, so size - 4 below cannot wrap. With a size of 10, a name of
  // 6 bytes still passes and leaves an empty payload.
  const uint32_t nameLength = GetU32(data);
  // Checked before the name is copied: a length from the wire allocates nothing.
  if (nameLength > kMaxScriptTypeName || nameLength > size - 4) {
    ReportMessage("Public variable refused: a type name of %u bytes in %u bytes", nameLength,
                  static_cast<unsigned>(size));
    return false;
  }
  const std::string name(reinterpret_cast<const char*>(data + 4), nameLength);
  // FindType stops at a zero byte, so BOOL followed by a zero and more text would match BOOL. A
  // name with a zero inside counts as unknown instead.
  const GameTypeType* type = name.find('\0') == std::string::npos ? state.FindType(name.c_str()) : nullptr;
  if (!type || type == &GTypeNothing || type == &GTypeAny) {
    ReportMessage("Unknown variable type %s", name.c_str());
    return false;
  }
  const uint8_t* payload = data + 4 + nameLength;
  const size_t left = size - 4 - nameLength;
  GameValue decoded;
  if (type == &GTypeScalar || type == &GTypeBool) {
    // Payload bytes past the needed ones are ignored.
    const size_t need = type == &GTypeScalar ? 4 : 1;
    if (left < need) {
      ReportMessage("Public variable of type %s refused: %u bytes of value", type->name, static_cast<unsigned>(left));
      return false;
    }
    if (type == &GTypeScalar) {
      const uint32_t bits = GetU32(payload);
      float f;
      std::memcpy(&f, &bits, 4);
      decoded = GameValue(f);
    } else {
      decoded = GameValue(payload[0] != 0);
    }
  } else if (type == &GTypeString) {
    // The std::string supplies the terminator the payload lacks. A zero byte inside the payload
    // ends the text there.
    decoded = GameValue(RStringCT(std::string(reinterpret_cast<const char*>(payload), left).c_str()));
  } else if (gReferences && gReferences->IsReferenceType(*type)) {
    if (left < 8) {
      ReportMessage("Public variable of type %s refused: %u bytes of network id", type->name,
                    static_cast<unsigned>(left));
      return false;
    }
    const NetworkId id{static_cast<int32_t>(GetU32(payload)), static_cast<int32_t>(GetU32(payload + 4))};
    // An id that resolves to nothing is still a successful read.
    decoded = gReferences->ResolveReference(*type, id);
  } else {
    QIStrStream stream(reinterpret_cast<const char*>(payload), static_cast<uint32_t>(left));
    ParamArchiveLoad archive;
    if (!archive.LoadStream(stream, true)) return false;
    archive.SetPass(ParamArchive::PassFirst);
    if (decoded.Serialize(archive) != LSOK) {
      // The failed first pass may have left something in the value, so the second pass starts from
      // a fresh one.
      decoded = GameValue();
      archive.SetPass(ParamArchive::PassSecond);
      if (decoded.Serialize(archive) != LSOK) return false;
    }
    // The archive names its own type: it must be the announced one.
    if (decoded.IsEmpty() || decoded.GetType().GetSimpleType() != type) {
      ReportMessage("Public variable of type %s refused: the archive holds another value", type->name);
      return false;
    }
  }
  variable = decoded;
  return true;
}
