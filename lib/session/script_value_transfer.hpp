#pragma once

// The byte form of a script value that a public variable carries to the other machines of a
// session (little-endian, no padding):
//   u32 type name length, the registered type name ("SCALAR", "BOOL", "STRING", ...), then
//   SCALAR       f32
//   BOOL         u8 (0 false, otherwise true)
//   STRING       the text's bytes up to the end (no length, no terminator)
//   references   (OBJECT, GROUP, TEAM_MEMBER) the network id: i32 creator, i32 id; {0, 0} for a
//                value that refers to nothing or to something without an id
//   other types  the value as a binary save archive (version 0x20001) up to the end
//
// Trust: the bytes come from another machine. The name length is checked against the bytes
// left and against kMaxScriptTypeName before anything is allocated; the name must be a
// registered type; an archive must decode to a value of that very type. Refused input is
// reported and leaves the variable unchanged.
//
// The reference kinds are defined above the session; the layer that defines them installs a
// ScriptValueReferences that gives and resolves their network ids. Without one, no type is
// sent or read as a reference. Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "entity/object.hpp"
#include "script/values/game_value.hpp"

class GameState;

inline constexpr uint32_t kMaxScriptTypeName = 256;
inline constexpr int kScriptValueArchiveVersion = 0x20001;

class ScriptValueReferences {
public:
  virtual ~ScriptValueReferences() = default;
  // True for a type whose values refer to an entity by network id.
  virtual bool IsReferenceType(const GameTypeType& type) const = 0;
  // The network id of what the value refers to; {0, 0} when nothing or no id.
  virtual NetworkId GetReferenceId(const GameValue& value) const = 0;
  // A value of the type for the id: the entity when it exists and is of that kind, else a
  // value of the type that refers to nothing.
  virtual GameValue ResolveReference(const GameTypeType& type, const NetworkId& id) const = 0;
};

// Installs the reference kinds' handler (null: none); the previous one.
ScriptValueReferences* SetScriptValueReferences(ScriptValueReferences* references);

// Appends the encoded value to `out`. False (reported) for a value without exactly one
// registered type ("Transfer of uninitialized variables is not supported") or when the archive
// cannot be written; `out` is then as it was.
bool WriteScriptValue(const GameValue& value, const GameState& state, std::vector<uint8_t>& out);
// Decodes `size` bytes into `variable`. False, reported ("Unknown variable type %s" for a name
// that is not registered), with `variable` unchanged, for refused input.
bool ReadScriptValue(const uint8_t* data, size_t size, const GameState& state, GameValue& variable);
