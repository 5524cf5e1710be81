#pragma once

// The weapon-type and magazine-type banks: one shared type per configuration class name
// (compared without case), so that every entity that carries a weapon of a class refers to the
// same type. Least form: a type is made for any non-empty name and kept for the program's
// lifetime; the armed-entity subsystem grows them into the types loaded from CfgWeapons and
// CfgMagazines.
//
// Main thread only.

#include <string>
#include <unordered_map>

#include "armed/weapons_state.hpp"

template <class Type>
class NamedTypeBank {
public:
  // The type of that class name; null for an empty name.
  Ref<Type> New(const char* name);
  void Clear() { types_.clear(); }
  int Size() const { return static_cast<int>(types_.size()); }

private:
  std::unordered_map<std::string, Ref<Type>> types_;  // by lower-case name
};

using WeaponTypeBank = NamedTypeBank<WeaponType>;
using MagazineTypeBank = NamedTypeBank<MagazineType>;

WeaponTypeBank& WeaponTypes();
MagazineTypeBank& MagazineTypes();
