#pragma once

// Script types.
//
// A GameTypeType is one registered type record (SCALAR, BOOL, ...), made once at start-up and
// never freed. A GameType is a set of records: the simple type (one record), a compound type
// (two or more records, kept in a CompoundGameType), the empty type (none), or ANY (the simple
// type of the ANY record). Every operation leaves its result in that normal form, so equality
// is a record comparison or an element-by-element set comparison.
//
// Arguments are accepted where declared and actual types intersect; exact equality is used
// only where one precise type is required. ANY is the neutral element of intersection and
// absorbs union.
//
// Thread affinity: records and constants are read-only after start-up; GameType values belong
// to whoever holds them (sets are owned, never shared).

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/io/lserror.hpp"
#include "core/strings/rstring.hpp"

class GameData;
class ParamArchive;

// Makes a default data object of a type; given the archive being loaded, or null.
using CreateGameDataFunction = GameData* (*)(ParamArchive* archive);

// One type record. Texts are plain constants so that records can be constant-initialised and
// used from any static initialiser.
struct GameTypeType {
  const char* name;                  // TYPE name in capitals ("SCALAR")
  CreateGameDataFunction createFunction;  // may be null
  const char* localizedName;         // "@KEY" of the string tables, or a plain short name
  const char* readableName;          // English name for the help pages
  const char* description;           // English help text (help markup allowed)
  const char* category;              // help category
  // The fixed order of members in compound sets; unique per record.
  int order;
};

// A set of two or more records, ordered by GameTypeType::order, each at most once.
class CompoundGameType {
public:
  CompoundGameType() = default;
  CompoundGameType(const CompoundGameType& src) { members_ = src.members_; }
  CompoundGameType& operator=(const CompoundGameType& src) {
    members_ = src.members_;
    return *this;
  }

  int Size() const { return members_.Size(); }
  const GameTypeType* operator[](int i) const { return members_[i]; }
  bool Contains(const GameTypeType* record) const;
  // Inserts at the record's place in the order; nothing when present.
  void Insert(const GameTypeType* record);
  bool operator==(const CompoundGameType& other) const;
  // Number of sets alive, for leak checks.
  static int Instances();

  ~CompoundGameType();

private:
  AutoArray<const GameTypeType*> members_;
};

extern GameTypeType GTypeAny;

class GameType {
public:
  // The empty type.
  constexpr GameType() = default;
  // The simple type of one record.
  constexpr explicit GameType(const GameTypeType* record) : type_(record) {}
  GameType(const GameType& src) : type_(src.type_), compound_(src.compound_ ? CopySet(src.compound_) : nullptr) {}
  GameType(GameType&& src) noexcept : type_(src.type_), compound_(src.compound_) {
    src.type_ = nullptr;
    src.compound_ = nullptr;
  }
  GameType& operator=(const GameType& src);
  GameType& operator=(GameType&& src) noexcept;
  constexpr ~GameType() {
    if (compound_) FreeSet(compound_);
  }

  // Exact equality of the sets.
  bool operator==(const GameType& other) const;
  bool operator!=(const GameType& other) const { return !(*this == other); }
  GameType operator|(const GameType& other) const;
  GameType& operator|=(const GameType& other);
  GameType operator&(const GameType& other) const {
    // Two simple types meet without building a set.
    if (type_ && other.type_) {
      if (type_ == &GTypeAny) return other;
      if (other.type_ == &GTypeAny || type_ == other.type_) return *this;
      return GameType();
    }
    return Intersect(other);
  }

  bool IsEmpty() const { return !type_ && !compound_; }
  bool IsSimple() const { return type_ != nullptr; }
  // Members: 1 for a simple type, the set size for a compound, 0 for the empty type.
  int GetMemberCount() const;
  const GameTypeType* GetMember(int index) const;
  // The record of a simple type, else null.
  const GameTypeType* GetSimpleType() const { return type_; }
  // "type": the array of member type names (serialization/value_serialization.cpp).
  LSError Serialize(ParamArchive& ar);

private:
  static void FreeSet(CompoundGameType* set);
  static CompoundGameType* CopySet(const CompoundGameType* set);
  GameType Intersect(const GameType& other) const;
  // Normal form from a set: 0 members empty, 1 member simple.
  static GameType FromSet(CompoundGameType* set);
  bool HasMember(const GameTypeType* record) const;

  const GameTypeType* type_ = nullptr;
  CompoundGameType* compound_ = nullptr;
};

// The core type records, in registration order.
extern GameTypeType GTypeScalar;
extern GameTypeType GTypeBool;
extern GameTypeType GTypeArray;
extern GameTypeType GTypeString;
extern GameTypeType GTypeNothing;
extern GameTypeType GTypeAny;
extern GameTypeType GTypeNamespace;
extern GameTypeType GTypeIf;
extern GameTypeType GTypeWhile;
extern GameTypeType GTypeFor;
extern GameTypeType GTypeSwitch;
extern GameTypeType GTypeException;
extern GameTypeType GTypeWith;
extern GameTypeType GTypeCode;

// The core records in registration order (14 entries).
const GameTypeType* const* CoreGameTypes(int& count);

// One constant per core record, named by its TYPE name. Constant-initialised (address
// constants), so safe to use from any static initialiser.
extern const GameType SCALAR;
extern const GameType BOOL;
extern const GameType ARRAY;
extern const GameType STRING;
extern const GameType NOTHING;
extern const GameType ANY;
extern const GameType NAMESPACE;
extern const GameType IF;
extern const GameType WHILE;
extern const GameType FOR;
extern const GameType SWITCH;
extern const GameType EXCEPTION;
extern const GameType WITH;
extern const GameType CODE;

// Compound constants used by the core commands and the check-only assignment test.
const GameType& GameStringOrArray();
const GameType& GameCodeOrString();
// IF | WHILE | FOR | SWITCH | EXCEPTION | WITH.
const GameType& GameControlStructureTypes();
