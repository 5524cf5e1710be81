#pragma once

// The weapon-type and magazine-type banks: one shared type per configuration class name
// (compared without case), searched in bank order (each entry keeps the hash of its folded
// name, so only an entry of the same hash is compared letter by letter). New makes and loads a type for a name it
// does not hold yet (from CfgWeapons or CfgMagazines; a missing class still gives a stored type,
// its keys reported by the configuration layer) and puts it in the first empty entry. Names
// that arrive from another machine are resolved with Find, which never makes a type.
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"

#include <cstdint>
#include <vector>

template <class Type>
class NamedTypeBank {
public:
  // The type of that class name, made and loaded when the bank has none; null for an empty
  // name.
  Ref<Type> New(const char* name);
  // The type of that class name when the bank holds one; else null with one report line
  // naming the class.
  Ref<Type> Find(const char* name) const;
  // The held type without a report (null when none).
  Type* Peek(const char* name) const;
  void Clear() {
    types_.Clear();
    hashes_.clear();
  }
  int Size() const;

private:
  AutoArray<Ref<Type>> types_;
  // hashes_[i]: the folded hash of types_[i]'s name.
  std::vector<uint32_t> hashes_;
};

using WeaponTypeBank = NamedTypeBank<WeaponType>;
using MagazineTypeBank = NamedTypeBank<MagazineType>;

WeaponTypeBank& WeaponTypes();
MagazineTypeBank& MagazineTypes();
