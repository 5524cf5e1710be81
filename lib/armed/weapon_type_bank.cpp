/*
 * Folds a class name to lower case and returns the one shared type under that key, building it on
 * first request.
 */
#include "armed/weapon_type_bank.hpp"

template <class Type>
Ref<Type> NamedTypeBank<Type>::New(const char* name) {
  if (!name || !*name) return nullptr;
  std::string key(name);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  Ref<Type>& type = types_[key];
  // The type is built with the first caller's spelling, not the folded key.
  if (type.IsNull()) type = new Type(name);
  return type;
}

template class NamedTypeBank<WeaponType>;
template class NamedTypeBank<MagazineType>;

WeaponTypeBank& WeaponTypes() {
  static WeaponTypeBank bank;
  return bank;
}

MagazineTypeBank& MagazineTypes() {
  static MagazineTypeBank bank;
  return bank;
}
